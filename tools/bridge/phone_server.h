// --phones: the page over HTTPS, and the phones' motion over a WebSocket at
// /motion (phone_messages.h), on every interface or on one address, with
// the certificate of certificate.h. A phone must open with a hello that
// carries the pairing code; it is then a controller of the session,
// identified by its stored id, and gets its player's events back.
//
// What a phone sends is bounded: a message over 1280 bytes (64 reports) is
// dropped, as is anything beyond 240 messages or 2000 reports a second per
// connection; a connection that sends no hello within 10 s is closed, and
// no more than 16 connections are open at once. Every message dropped is
// counted.
#ifndef PEXLAN_BRIDGE_PHONE_SERVER_H
#define PEXLAN_BRIDGE_PHONE_SERVER_H

#include <libwebsockets.h>

#include <cstdint>
#include <map>
#include <string>

#include "event_loop.h"
#include "motion_sink.h"

namespace pexlan::bridge {

struct PhoneServerSettings {
    int port = 0;             // 0: any free port
    std::string address;      // an IPv4 address to listen on; empty: every interface
    std::string siteFolder;   // the page's files; empty: no page
    std::string certificate;  // PEM files
    std::string key;
    std::string pairingCode;
};

class PhoneServer : public EventListener {
  public:
    PhoneServer(EventLoop& loop, MotionSink& sink, PhoneServerSettings settings);
    ~PhoneServer() override;
    PhoneServer(const PhoneServer&) = delete;
    PhoneServer& operator=(const PhoneServer&) = delete;

    bool start(std::string& error);
    int port() const { return port_; }

    // A player's event goes back to that player's phone.
    void playerEvent(const PlayerEvent& event) override;
    // From now on, phones that leave are not reported: the session is over.
    void quiet() { quiet_ = true; }

    struct Counters {
        std::uint64_t connections = 0;  // opened
        std::uint64_t paired = 0;       // of them, accepted
        std::uint64_t refused = 0;      // refused: wrong code, bad hello, too many
        std::uint64_t dropped = 0;      // messages malformed, oversized or over the rate
        std::uint64_t reports = 0;      // reports handed on
    };
    const Counters& counters() const { return counters_; }

  private:
    struct Phone;
    // What libwebsockets keeps per connection for us.
    struct Connection {
        Phone* phone;
    };
    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                        std::size_t len);
    int handle(lws* wsi, lws_callback_reasons reason, Phone*& phone, void* in, std::size_t len);
    void receive(lws* wsi, Phone& phone, const std::uint8_t* data, std::size_t size);
    void hello(lws* wsi, Phone& phone, const std::string& text);
    void reports(Phone& phone, const std::uint8_t* data, std::size_t size);
    void refuse(lws* wsi, Phone& phone, const std::string& reason);
    void leave(Phone& phone);

    EventLoop& loop_;
    MotionSink& sink_;
    PhoneServerSettings settings_;
    lws_protocols protocols_[2];
    lws_http_mount mount_{};
    lws_protocol_vhost_options mimeTypes_[4];
    lws_vhost* vhost_ = nullptr;
    int port_ = 0;
    int open_ = 0;  // connections open now
    bool quiet_ = false;
    std::map<ControllerId, Phone*> streaming_;  // paired phones, by controller
    Counters counters_;
};

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_PHONE_SERVER_H
