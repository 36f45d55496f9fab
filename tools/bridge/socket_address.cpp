#include "socket_address.h"

#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pexlan::bridge {

namespace {
constexpr int maxPort = 65535;

// Splits "host:port", "[v6]:port" or "host" (port then empty).
void splitHostPort(const std::string& text, std::string& host, std::string& port) {
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        host = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        port = close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':'
                   ? text.substr(close + 2)
                   : "";
        return;
    }
    const std::size_t colon = text.rfind(':');
    // More than one colon without brackets: a bare IPv6 address.
    if (colon == std::string::npos || text.find(':') != colon) {
        host = text;
        port.clear();
        return;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
}

bool validPort(const std::string& port) {
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(port);
    return value >= 1 && value <= maxPort;
}
}  // namespace

std::optional<SocketAddress> resolveUdp(const std::string& text, int defaultPort,
                                        std::string& error) {
    std::string host;
    std::string port;
    splitHostPort(text, host, port);
    if (port.empty() && defaultPort > 0) {
        port = std::to_string(defaultPort);
    }
    if (host.empty() || !validPort(port)) {
        error = "'" + text + "' is not HOST:PORT with a port from 1 to 65535";
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (status != 0 || found == nullptr) {
        error = "cannot resolve '" + host + "': " + ::gai_strerror(status);
        return std::nullopt;
    }
    SocketAddress address;
    std::memcpy(&address.address, found->ai_addr, found->ai_addrlen);
    address.length = found->ai_addrlen;
    address.text = text;
    ::freeaddrinfo(found);
    return address;
}

int udpSocket(const SocketAddress& address, std::string& error) {
    const int fd =
        ::socket(address.address.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
    }
    return fd;
}

}  // namespace pexlan::bridge
