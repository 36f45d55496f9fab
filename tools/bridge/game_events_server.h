// --ws PORT: every event of every player, as the JSON text messages of
// event_json.h, to each browser game connected to ws://127.0.0.1:PORT/events.
// Loopback only: games run on this machine. A game that does not read its
// messages (1024 waiting) is disconnected rather than let the process grow;
// what a game sends is read and ignored.
#ifndef PEXLAN_BRIDGE_GAME_EVENTS_SERVER_H
#define PEXLAN_BRIDGE_GAME_EVENTS_SERVER_H

#include <libwebsockets.h>

#include <cstdint>
#include <set>
#include <string>

#include "event_loop.h"
#include "motion_sink.h"

namespace pexlan::bridge {

class GameEventsServer : public EventListener {
  public:
    GameEventsServer(EventLoop& loop, int port);
    ~GameEventsServer() override;
    GameEventsServer(const GameEventsServer&) = delete;
    GameEventsServer& operator=(const GameEventsServer&) = delete;

    bool start(std::string& error);
    int port() const { return port_; }

    void playerEvent(const PlayerEvent& event) override;

    std::uint64_t connections() const { return connections_; }
    std::uint64_t disconnectedSlow() const { return disconnectedSlow_; }

  private:
    struct Game;
    // What libwebsockets keeps per connection for us.
    struct Connection {
        Game* game;
    };
    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                        std::size_t len);

    EventLoop& loop_;
    int requestedPort_;
    int port_ = 0;
    lws_protocols protocols_[2];
    lws_vhost* vhost_ = nullptr;
    std::set<Game*> games_;
    std::uint64_t connections_ = 0;
    std::uint64_t disconnectedSlow_ = 0;
};

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_GAME_EVENTS_SERVER_H
