#include "udp_events.h"

#include <sys/socket.h>
#include <unistd.h>

namespace pexlan::bridge {

UdpEvents::UdpEvents(const SocketAddress& target)
    : target_(target), fd_(udpSocket(target, error_)) {}

UdpEvents::~UdpEvents() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void UdpEvents::playerEvent(const PlayerEvent& event) {
    const ssize_t written =
        ::sendto(fd_, event.json.data(), event.json.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&target_.address), target_.length);
    if (written == static_cast<ssize_t>(event.json.size())) {
        ++sent_;
    } else {
        ++dropped_;
    }
}

}  // namespace pexlan::bridge
