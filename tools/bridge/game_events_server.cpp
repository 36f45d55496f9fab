#include "game_events_server.h"

#include "ws_connections.h"

namespace pexlan::bridge {

namespace {
const char* const eventsPath = "/events";
const char* const loopback = "127.0.0.1";
constexpr std::size_t maxQueuedToGame = 1024;
constexpr std::size_t rxBufferBytes = 1024;
}  // namespace

struct GameEventsServer::Game {
    explicit Game(lws* connection) : wsi(connection) {}

    lws* wsi;
    OutgoingText outgoing{maxQueuedToGame};
    bool tooSlow = false;
};

GameEventsServer::GameEventsServer(EventLoop& loop, int port) : loop_(loop), requestedPort_(port) {
    protocols_[0] = {"pexlan-events", callback, sizeof(Connection), rxBufferBytes, 0, this, 0};
    protocols_[1] = {nullptr, nullptr, 0, 0, 0, nullptr, 0};
}

GameEventsServer::~GameEventsServer() = default;

bool GameEventsServer::start(std::string& error) {
    lws_context_creation_info info{};
    info.port = requestedPort_;
    listenOn(info, loopback);
    info.protocols = protocols_;
    info.vhost_name = "games";
    vhost_ = lws_create_vhost(loop_.context(), &info);
    if (vhost_ == nullptr) {
        error = "cannot listen on 127.0.0.1 port " + std::to_string(requestedPort_) + " (in use?)";
        return false;
    }
    port_ = lws_get_vhost_listen_port(vhost_);
    return true;
}

int GameEventsServer::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                               std::size_t len) {
    const lws_protocols* protocol = lws_get_protocol(wsi);
    if (user == nullptr || protocol == nullptr || protocol->user == nullptr) {
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
    auto* server = static_cast<GameEventsServer*>(protocol->user);
    Game*& game = static_cast<Connection*>(user)->game;
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            return requestPath(wsi) == eventsPath ? 0 : 1;
        case LWS_CALLBACK_ESTABLISHED:
            game = new Game(wsi);
            server->games_.insert(game);
            ++server->connections_;
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE:
            if (game == nullptr) {
                return 0;
            }
            if (game->tooSlow) {
                lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, nullptr, 0);
                return -1;
            }
            return game->outgoing.writeOne(wsi) ? 0 : -1;
        case LWS_CALLBACK_CLOSED:
            if (game != nullptr) {
                server->games_.erase(game);
                delete game;
                game = nullptr;
            }
            return 0;
        default:
            return lws_callback_http_dummy(wsi, reason, nullptr, in, len);
    }
}

void GameEventsServer::playerEvent(const PlayerEvent& event) {
    for (Game* game : games_) {
        if (!game->tooSlow && !game->outgoing.push(game->wsi, event.json)) {
            game->tooSlow = true;
            ++disconnectedSlow_;
            lws_callback_on_writable(game->wsi);
        }
    }
}

}  // namespace pexlan::bridge
