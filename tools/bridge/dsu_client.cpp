#include "dsu_client.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

namespace pexlan::bridge {

namespace {
constexpr std::int64_t refreshUs = 1000000;  // between subscriptions
constexpr std::int64_t silentUs = 3000000;   // a slot this quiet is gone
constexpr int receiveBufferBytes = 1 << 20;  // room for bursts after a stall
constexpr int maxDatagramsPerWake = 4096;    // then the loop serves the others

std::int64_t steadyUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isZero(const dsu::Mac& mac) {
    for (const std::uint8_t byte : mac) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

std::string macText(const dsu::Mac& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    return text;
}
}  // namespace

DsuClient::DsuClient(EventLoop& loop, MotionSink& sink, const SocketAddress& server,
                     const pexlan_sports::AxisMap& axes)
    : loop_(loop), sink_(sink), server_(server), axes_(axes), refreshTimer_([this] {
          refresh();
      }) {}

bool DsuClient::start(std::string& error) {
    fd_ = udpSocket(server_, error);
    if (fd_ < 0) {
        return false;
    }
    // Only the server's datagrams are read.
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&server_.address), server_.length) != 0) {
        error = std::strerror(errno);
        ::close(fd_);
        return false;
    }
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    // A fresh id each run, as the protocol asks; any value will do.
    if (::getrandom(&clientId_, sizeof clientId_, 0) != sizeof clientId_) {
        clientId_ = static_cast<std::uint32_t>(::getpid());
    }
    if (!loop_.watch(fd_, [this] { readable(); })) {
        error = "cannot watch its socket";
        ::close(fd_);
        return false;
    }
    refresh();
    return true;
}

void DsuClient::send(const std::vector<std::uint8_t>& packet) {
    // A server not up yet refuses; the next refresh tries again.
    (void)::send(fd_, packet.data(), packet.size(), MSG_DONTWAIT);
}

void DsuClient::refresh() {
    send(dsu::portsRequest(clientId_));
    send(dsu::padDataRequest(clientId_));
    const std::int64_t now = steadyUs();
    for (Slot& slot : slots_) {
        if (slot.present && now - slot.lastHeardUs > silentUs) {
            remove(slot);
        }
    }
    loop_.schedule(refreshTimer_, refreshUs);
}

void DsuClient::readable() {
    std::uint8_t datagram[dsu::maxPacketSize];
    for (int i = 0; i < maxDatagramsPerWake; ++i) {
        const ssize_t size = ::recv(fd_, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC);
        if (size < 0) {
            // Nothing more, or the server's port refused an earlier request.
            return;
        }
        ++counters_.packets;
        dsu::ServerMessage message;
        if (static_cast<std::size_t>(size) > sizeof datagram ||
            dsu::parseServerMessage(datagram, static_cast<std::size_t>(size), message) !=
                dsu::ParseStatus::ok) {
            ++counters_.refused;
            continue;
        }
        if (message.type == dsu::MessageType::padData) {
            take(message.pad, steadyUs());
        }
    }
}

void DsuClient::take(const dsu::PadData& pad, std::int64_t nowUs) {
    Slot& slot = slots_[pad.info.slot];
    const bool connected = pad.connected && pad.info.state == 2;
    if (slot.present && (!connected || pad.info.mac != slot.mac)) {
        remove(slot);
    }
    if (!connected) {
        return;
    }
    if (!slot.present) {
        add(slot, pad, nowUs);
    }
    slot.lastHeardUs = nowUs;
    if (slot.anyMotion && pad.motionUs == slot.lastMotionUs) {
        return;  // the same accelerometer reading, sent again with other input
    }
    if (pad.motionUs > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        ++counters_.refused;
        return;
    }
    slot.anyMotion = true;
    slot.lastMotionUs = pad.motionUs;
    ++counters_.reports;
    sink_.accelerometerReport(slot.id, static_cast<std::int64_t>(pad.motionUs), pad.accelG);
}

void DsuClient::add(Slot& slot, const dsu::PadData& pad, std::int64_t nowUs) {
    slot = Slot();
    slot.present = true;
    slot.id = newControllerId();
    slot.mac = pad.info.mac;
    slot.lastHeardUs = nowUs;
    ControllerInfo info;
    const std::string slotName = "slot " + std::to_string(pad.info.slot);
    // Without a MAC the server and slot are all there is to go by.
    info.identity = isZero(pad.info.mac) ? "dsu:" + server_.text + "/" + slotName
                                         : "dsu:" + macText(pad.info.mac);
    info.name = "DSU " + slotName + (isZero(pad.info.mac) ? "" : " " + macText(pad.info.mac));
    info.source = "dsu";
    info.axes = axes_;
    sink_.controllerAdded(slot.id, info);
}

void DsuClient::remove(Slot& slot) {
    slot.present = false;
    sink_.controllerRemoved(slot.id);
}

}  // namespace pexlan::bridge
