// The native side of the bindings' event tests: renders a bundled session as
// a device would report it, and gives the events the library finds in
// reports, so a binding's events can be compared with the library's bit for
// bit.
//
//   events_driver render SESSION.csv REPORT_HZ PHASE JITTER DROPS SEED
//       writes the session's reports (see session_feed.h) as t_us,x,y,z
//       lines, the values printed so that they read back as the same floats
//   events_driver events RATE_HZ MAX_GAP_US AXES
//       reads t_us,x,y,z lines (a first line that is not a report is a
//       header) from standard input, pushes them one report at a time
//       through a session, finishes it, and writes one line per event, onsets
//       and ends in order:
//       phase,action,first_index,last_index,first_us,last_us,duration_samples,
//       peak_deviation_bits,peak_abs_lift_bits
//       where the peaks are the float32's bits in hexadecimal.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "session_feed.h"

namespace {

using pexlan::input_test::Rendering;
using pexlan_sports::Event;

constexpr int usageStatus = 2;

std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int render(char** argv) {
    const Rendering rendering = {std::atoi(argv[3]), std::strtod(argv[4], nullptr),
                                 std::strtod(argv[5], nullptr), std::strtod(argv[6], nullptr),
                                 std::strtoull(argv[7], nullptr, 10)};
    const auto reports =
        pexlan::input_test::renderReports(pexlan::input_test::loadSession(argv[2]), rendering);
    std::printf("t_us,x,y,z\n");
    for (const pexlan_sports::Report& r : reports) {
        // 17 significant digits: the float's exact value, which reads back
        // as the same float in C (strtof) and in double-first readers alike.
        std::printf("%" PRId64 ",%.17g,%.17g,%.17g\n", r.tUs, static_cast<double>(r.x),
                    static_cast<double>(r.y), static_cast<double>(r.z));
    }
    return 0;
}

void writeEvent(const Event& e) {
    std::printf("%d,%d,%" PRIu64 ",%" PRIu64 ",%" PRId64 ",%" PRId64 ",%" PRIu64 ",%08" PRIx32
                ",%08" PRIx32 "\n",
                static_cast<int>(e.phase), e.action, e.firstIndex, e.lastIndex, e.firstUs, e.lastUs,
                e.durationSamples(), bitsOf(e.peakDeviation), bitsOf(e.peakAbsLift));
}

int events(char** argv) {
    pexlan_sports::ResamplerConfig config;
    config.rateHz = std::atoi(argv[2]);
    config.maxGapUs = std::strtoll(argv[3], nullptr, 10);
    if (pexlan_sports::AxisMap::parse(argv[4], 1.0, config.axes) !=
        pexlan_sports::InputStatus::ok) {
        std::fprintf(stderr, "events_driver: bad axis map %s\n", argv[4]);
        return usageStatus;
    }
    auto session = std::make_unique<pexlan_sports::Session>(config);
    std::string line;
    bool first = true;
    while (std::getline(std::cin, line)) {
        pexlan_sports::Report report{};
        const int fields = std::sscanf(line.c_str(), "%" SCNd64 ",%f,%f,%f", &report.tUs, &report.x,
                                       &report.y, &report.z);
        if (fields != 4) {
            if (first) {
                first = false;
                continue;  // the header
            }
            std::fprintf(stderr, "events_driver: not a report: %s\n", line.c_str());
            return usageStatus;
        }
        first = false;
        session->push(report, writeEvent);
    }
    session->finish(writeEvent);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], "render") == 0) {
        return render(argv);
    }
    if (argc == 5 && std::strcmp(argv[1], "events") == 0) {
        return events(argv);
    }
    std::fprintf(stderr,
                 "usage: events_driver render SESSION.csv REPORT_HZ PHASE JITTER DROPS SEED\n"
                 "       events_driver events RATE_HZ MAX_GAP_US AXES < reports.csv\n");
    return usageStatus;
}
