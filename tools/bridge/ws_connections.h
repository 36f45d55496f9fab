// What the WebSocket servers share: a connection's queue of text messages
// waiting for libwebsockets to say the socket is writable, bounded so that
// a peer that does not read cannot grow the process.
#ifndef PEXLAN_BRIDGE_WS_CONNECTIONS_H
#define PEXLAN_BRIDGE_WS_CONNECTIONS_H

#include <libwebsockets.h>

#include <cstddef>
#include <deque>
#include <string>

namespace pexlan::bridge {

class OutgoingText {
  public:
    explicit OutgoingText(std::size_t limit) : limit_(limit) {}

    // Queues `text` and asks for a writable callback; false, queueing
    // nothing, when the queue is full.
    bool push(lws* wsi, std::string text);
    // Writes the oldest message, when there is one; false when the write
    // failed and the connection must close.
    bool writeOne(lws* wsi);
    bool empty() const { return queue_.empty(); }

  private:
    std::size_t limit_;
    std::deque<std::string> queue_;
};

// The path a WebSocket connection asked for, "" when unknown.
std::string requestPath(lws* wsi);

// Makes a vhost listen on `address` (IPv4, dotted) alone. libwebsockets
// given an address for `iface` on an IPv6 socket binds every interface
// instead (it finds no interface of that name), so IPv6 is turned off for
// the vhost: its socket is then bound to the address itself.
void listenOn(lws_context_creation_info& info, const char* address);

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_WS_CONNECTIONS_H
