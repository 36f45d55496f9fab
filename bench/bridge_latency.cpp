// pexlan-live's own overhead as a bridge, on loopback: the time from a
// report's datagram leaving a DSU server to the datagram of the event it
// releases reaching a game. The benchmark plays both: a DSU server
// streaming the bundled sessions to four players at once (each report's
// device time 10 ms after the last, sent every millisecond), and a game
// listening for --udp datagrams. The report that releases an event is the
// first whose device time reaches the event's edge: its first sample for an
// onset, the sample after its last for an end.
//
//   pexlan_bridge_latency PEXLAN-LIVE SESSIONS-FOLDER [ROUNDS]
//
// The times include both hops over loopback and the tool's wake-up; they
// are an upper bound on what the tool adds. Goal: p99 at most 1 ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dsu_codec.h"

namespace {

namespace dsu = pexlan::bridge::dsu;
using Clock = std::chrono::steady_clock;

constexpr int players = 4;
constexpr std::int64_t sampleUs = 10000;  // the bundled sessions' 100 Hz
constexpr std::int64_t deviceStartUs = 1000000;
constexpr std::chrono::microseconds sendPeriod(1000);  // between rounds of reports
constexpr double goalP99Us = 1000;
const char* const sessions[players] = {"mixed_session.csv", "pump_workout.csv", "tennis_rally.csv",
                                       "mixed_session.csv"};

struct Sample {
    float x, y, z;
};

// A bundled session: x, y, z in the tracker's axes, g.
std::vector<Sample> loadSession(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);  // header
    std::vector<Sample> samples;
    while (std::getline(file, line)) {
        Sample s{};
        if (std::sscanf(line.c_str(), "%f,%f,%f", &s.x, &s.y, &s.z) == 3) {
            samples.push_back(s);
        }
    }
    return samples;
}

int boundUdpSocket(sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("pexlan_bridge_latency: socket");
        std::exit(1);
    }
    return fd;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[at];
}

}  // namespace

// Only std::bad_alloc, or JSON the tool did not write, can leave main:
// std::terminate then ends the benchmark, as it should.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pexlan_bridge_latency PEXLAN-LIVE SESSIONS-FOLDER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 4;  // each session this many times
    std::vector<std::vector<Sample>> streams;
    for (const char* name : sessions) {
        streams.push_back(loadSession(std::string(argv[2]) + "/" + name));
    }

    sockaddr_in serverAddress{};
    sockaddr_in gameAddress{};
    const int server = boundUdpSocket(serverAddress);
    const int game = boundUdpSocket(gameAddress);
    const std::string dsuTarget = "127.0.0.1:" + std::to_string(ntohs(serverAddress.sin_port));
    const std::string udpTarget = "127.0.0.1:" + std::to_string(ntohs(gameAddress.sin_port));

    const pid_t live = ::fork();
    if (live == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        ::setenv("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT", "0x0000/0x0000", 1);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::execl(argv[1], argv[1], "--events", "--dsu", dsuTarget.c_str(), "--udp",
                udpTarget.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }

    // The tool's subscription says where to send.
    sockaddr_in client{};
    socklen_t clientLength = sizeof client;
    std::uint8_t request[dsu::maxPacketSize];
    ::recvfrom(server, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&client),
               &clientLength);

    // When each player's reports were sent, by device time.
    std::vector<std::map<std::int64_t, Clock::time_point>> sent(players);
    std::vector<double> latenciesUs;
    std::uint32_t packetNumber = 0;
    // Takes the events that arrive until `until`, each timed as it arrives.
    const auto receiveEvents = [&](Clock::time_point until) {
        pollfd ready{game, POLLIN, 0};
        for (;;) {
            const auto left = std::max(Clock::duration::zero(), until - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            const timespec timeout{static_cast<time_t>(ns / 1000000000),
                                   static_cast<long>(ns % 1000000000)};
            if (::ppoll(&ready, 1, &timeout, nullptr) <= 0) {
                return;
            }
            char datagram[2048];
            const ssize_t size = ::recv(game, datagram, sizeof datagram, 0);
            const Clock::time_point arrived = Clock::now();
            const nlohmann::json event = nlohmann::json::parse(
                datagram, datagram + std::max<ssize_t>(size, 0), nullptr, false);
            if (event.is_discarded()) {
                continue;
            }
            const int player = event["player"].get<int>() - 1;
            const std::int64_t edgeUs = event["phase"] == "onset"
                                            ? event["first_t_us"].get<std::int64_t>()
                                            : event["last_t_us"].get<std::int64_t>() + sampleUs;
            const auto released = sent[static_cast<std::size_t>(player)].lower_bound(edgeUs);
            if (released != sent[static_cast<std::size_t>(player)].end()) {
                latenciesUs.push_back(
                    std::chrono::duration<double, std::micro>(arrived - released->second).count());
            }
        }
    };

    std::size_t longest = 0;
    for (const auto& stream : streams) {
        longest = std::max(longest, stream.size());
    }
    Clock::time_point next = Clock::now();
    for (std::size_t step = 0; step < longest * static_cast<std::size_t>(rounds); ++step) {
        for (int player = 0; player < players; ++player) {
            const auto& stream = streams[static_cast<std::size_t>(player)];
            const Sample& s = stream[step % stream.size()];
            dsu::PadData pad;
            pad.info = {static_cast<std::uint8_t>(player),
                        2,
                        2,
                        2,
                        {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(player + 1)},
                        5};
            pad.connected = true;
            pad.packetNumber = packetNumber++;
            const std::int64_t deviceUs =
                deviceStartUs + static_cast<std::int64_t>(step) * sampleUs;
            pad.motionUs = static_cast<std::uint64_t>(deviceUs);
            // The inverse of the dsu map: a DualShock 4's axes, the pull of gravity.
            pad.accelG[0] = s.x;
            pad.accelG[1] = -s.z;
            pad.accelG[2] = -s.y;
            const std::vector<std::uint8_t> packet = dsu::padDataPacket(1, pad);
            sent[static_cast<std::size_t>(player)][deviceUs] = Clock::now();
            ::sendto(server, packet.data(), packet.size(), 0,
                     reinterpret_cast<const sockaddr*>(&client), clientLength);
        }
        next += sendPeriod;
        receiveEvents(next);
    }
    receiveEvents(Clock::now() + std::chrono::milliseconds(100));
    ::kill(live, SIGINT);
    ::waitpid(live, nullptr, 0);

    if (latenciesUs.empty()) {
        std::fprintf(stderr, "pexlan_bridge_latency: no event came back\n");
        return 1;
    }
    const double p99 = percentile(latenciesUs, 0.99);
    std::printf(
        "report datagram sent -> event datagram received, loopback, %d players, %zu events:\n"
        "  p50 %.0f us, p90 %.0f us, p99 %.0f us, max %.0f us (goal: p99 <= %.0f us) %s\n",
        players, latenciesUs.size(), percentile(latenciesUs, 0.5), percentile(latenciesUs, 0.9),
        p99, percentile(latenciesUs, 1.0), goalP99Us, p99 <= goalP99Us ? "met" : "NOT MET");
    return 0;
}
