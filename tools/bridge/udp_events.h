// --udp HOST:PORT: every event of every player as one datagram holding its
// JSON object (event_json.h), sent the moment the event happens. A datagram
// that cannot be sent at once (a full socket buffer) is dropped and counted,
// never waited for: the session must not stall for a game.
#ifndef PEXLAN_BRIDGE_UDP_EVENTS_H
#define PEXLAN_BRIDGE_UDP_EVENTS_H

#include <cstdint>
#include <string>

#include "motion_sink.h"
#include "socket_address.h"

namespace pexlan::bridge {

class UdpEvents : public EventListener {
  public:
    explicit UdpEvents(const SocketAddress& target);
    ~UdpEvents() override;
    UdpEvents(const UdpEvents&) = delete;
    UdpEvents& operator=(const UdpEvents&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    void playerEvent(const PlayerEvent& event) override;

    std::uint64_t sent() const { return sent_; }
    std::uint64_t dropped() const { return dropped_; }

  private:
    SocketAddress target_;
    int fd_;
    std::string error_;
    std::uint64_t sent_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_UDP_EVENTS_H
