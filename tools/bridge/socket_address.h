// HOST:PORT as the command line gives it ("127.0.0.1:9000", "[::1]:9000",
// "localhost:9000"), resolved for UDP.
#ifndef PEXLAN_BRIDGE_SOCKET_ADDRESS_H
#define PEXLAN_BRIDGE_SOCKET_ADDRESS_H

#include <sys/socket.h>

#include <optional>
#include <string>

namespace pexlan::bridge {

struct SocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string text;  // as given, for messages
};

// Resolves `text`; `defaultPort` applies when it names no port (0: a port is
// required). Nullopt, with `error` saying why, when it cannot be resolved.
std::optional<SocketAddress> resolveUdp(const std::string& text, int defaultPort,
                                        std::string& error);

// A non-blocking UDP socket of the address's family, or -1 with `error`.
int udpSocket(const SocketAddress& address, std::string& error);

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_SOCKET_ADDRESS_H
