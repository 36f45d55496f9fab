// --dsu HOST[:PORT]: a client of a DSU server (cemuhook protocol). It asks
// for the server's slots and subscribes to every controller's pad data,
// again every second (servers drop a client they have not heard from for a
// few seconds). Each connected slot is a controller whose identity is its
// MAC; its reports carry the protocol's microsecond motion timestamp, and a
// packet whose timestamp has not moved (a button press) is no new report.
// A slot the server reports disconnected, or that goes silent for 3 s, is
// removed.
//
// Datagrams come from the network: only the server's are read (the socket
// is connected to it), every one is parsed by the codec, and the ones it
// refuses are counted and dropped.
#ifndef PEXLAN_BRIDGE_DSU_CLIENT_H
#define PEXLAN_BRIDGE_DSU_CLIENT_H

#include <array>
#include <cstdint>
#include <string>

#include "dsu_codec.h"
#include "event_loop.h"
#include "motion_sink.h"
#include "socket_address.h"

namespace pexlan::bridge {

class DsuClient {
  public:
    DsuClient(EventLoop& loop, MotionSink& sink, const SocketAddress& server,
              const pexlan_sports::AxisMap& axes);
    DsuClient(const DsuClient&) = delete;
    DsuClient& operator=(const DsuClient&) = delete;

    // Opens the socket and subscribes; false, with `error`, when it cannot.
    bool start(std::string& error);

    struct Counters {
        std::uint64_t packets = 0;  // datagrams read
        std::uint64_t refused = 0;  // of them, malformed or hostile
        std::uint64_t reports = 0;  // accelerometer reports handed on
    };
    const Counters& counters() const { return counters_; }
    const std::string& server() const { return server_.text; }

  private:
    struct Slot {
        bool present = false;
        ControllerId id = 0;
        dsu::Mac mac{};
        std::uint64_t lastMotionUs = 0;
        bool anyMotion = false;
        std::int64_t lastHeardUs = 0;  // steady clock
    };

    void readable();
    void refresh();
    void take(const dsu::PadData& pad, std::int64_t nowUs);
    void add(Slot& slot, const dsu::PadData& pad, std::int64_t nowUs);
    void remove(Slot& slot);
    void send(const std::vector<std::uint8_t>& packet);

    EventLoop& loop_;
    MotionSink& sink_;
    SocketAddress server_;
    pexlan_sports::AxisMap axes_;
    int fd_ = -1;  // owned by the loop once watched
    std::uint32_t clientId_ = 0;
    std::array<Slot, dsu::slotCount> slots_{};
    EventLoop::Timer refreshTimer_;
    Counters counters_;
};

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_DSU_CLIENT_H
