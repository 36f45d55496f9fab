// How long after a movement starts a game hears of it: for each bundled
// session's script, the time from the start of each scripted motion to the
// onset of the event it gives, per action, fed steadily at 100 Hz and as a
// device reporting at 60, 250 and 1000 Hz would deliver it; how long the
// adapter holds a grid sample until the report that releases it arrives; and
// what the session costs per report pushed, the library's share of a live
// tool's handling time.
//
//   pexlan_sports_latency SCRIPT.synth...
//
// Times are the script's: a report's timestamp is taken as its arrival, so
// transport is not counted. Every latency runs from the start of the
// motion: a swing, a push, or a pumped stroke for its first event and for
// its repeat (which a pump too gentle to count never gives).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "motion_script.h"
#include "pexlan_sports_c.h"
#include "pexlan_sports_input.h"

namespace {

using pexlan::synth::Motion;
using pexlan::synth::Script;

constexpr double microsecondsPerSample = 10000;  // the scripts' 100 Hz
constexpr int deviceRates[] = {60, 250, 1000};   // Hz
constexpr int seedsPerRate = 5;
constexpr double deviceJitter = 0.3;  // share of a report period
constexpr double deviceDrops = 0.05;  // share of reports lost

// A motion that should give an event: the action and when it starts, us.
struct Expected {
    short action;
    double startUs;
    double endUs;  // the motion's end, for matching
};

short swingAction(pexlan::synth::Direction direction) {
    switch (direction) {
        case pexlan::synth::Direction::SideNegative:
            return ActionSideNegative;
        case pexlan::synth::Direction::SidePositive:
            return ActionSidePositive;
        case pexlan::synth::Direction::LiftNegative:
            return ActionLiftNegative;
        case pexlan::synth::Direction::LiftPositive:
            return ActionLiftPositive;
    }
    return ActionNone;
}

std::vector<Expected> expectedEvents(const Script& script) {
    std::vector<Expected> expected;
    double startUs = 0;
    for (const Motion& motion : script.motions) {
        const double lengthUs =
            static_cast<double>(pexlan::synth::samplesOf(motion)) * microsecondsPerSample;
        const double endUs = startUs + lengthUs;
        if (motion.kind == Motion::Kind::Swing || motion.kind == Motion::Kind::Pump) {
            expected.push_back({swingAction(motion.direction), startUs, endUs});
        } else if (motion.kind == Motion::Kind::Thrust) {
            expected.push_back({ActionThrust, startUs, endUs});
        }
        const bool lift = motion.direction == pexlan::synth::Direction::LiftNegative ||
                          motion.direction == pexlan::synth::Direction::LiftPositive;
        if (motion.kind == Motion::Kind::Pump && lift) {
            expected.push_back({ActionRepeat, startUs, endUs});
        }
        startUs = endUs;
    }
    return expected;
}

// An event's onset and when the report that released its first sample came.
struct Onset {
    short action;
    double atUs;
};

// Latencies per action, ms.
using Latencies = std::map<short, std::vector<double>>;

// Matches each expected motion with the first onset of its action within
// the motion (or shortly after it), and adds the latency.
void match(const std::vector<Expected>& expected, const std::vector<Onset>& onsets,
           Latencies& latencies) {
    constexpr double slackUs = 500000;  // an event may start after its motion ends
    for (const Expected& e : expected) {
        for (const Onset& onset : onsets) {
            if (onset.action == e.action && onset.atUs >= e.startUs &&
                onset.atUs <= e.endUs + slackUs) {
                latencies[e.action].push_back((onset.atUs - e.startUs) / 1000.0);
                break;
            }
        }
    }
}

std::vector<Onset> steadyOnsets(const std::vector<pexlan::synth::Sample>& samples) {
    auto session = std::make_unique<pexlan_sports::Session>();
    std::vector<Onset> onsets;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const pexlan_sports::Report sample = {0, samples[i].x, samples[i].y, samples[i].z};
        session->pushSteady(sample, [&](const pexlan_sports::Event& e) {
            if (e.phase == pexlan_sports::EventPhase::onset) {
                onsets.push_back({e.action, static_cast<double>(i) * microsecondsPerSample});
            }
        });
    }
    return onsets;
}

struct DeviceRun {
    std::vector<Onset> onsets;
    std::vector<double> holdsUs;        // per grid sample: release - grid time
    std::vector<double> pushNs;         // per report: the session's push()
};

DeviceRun deviceRun(const std::vector<pexlan::synth::Sample>& samples, int rateHz,
                    std::uint64_t seed) {
    pexlan::synth::ReportPlan plan;
    plan.rate = rateHz;
    plan.jitter = deviceJitter;
    plan.drop = deviceDrops;
    const std::vector<pexlan::synth::Report> reports =
        pexlan::synth::renderReports(samples, plan, seed);
    auto session = std::make_unique<pexlan_sports::Session>();
    DeviceRun run;
    for (const pexlan::synth::Report& r : reports) {
        const double arrivalUs = static_cast<double>(r.time);
        const auto before = std::chrono::steady_clock::now();
        session->push(
            {r.time, r.value.x, r.value.y, r.value.z},
            [&](const pexlan_sports::Event& e) {
                if (e.phase == pexlan_sports::EventPhase::onset) {
                    run.onsets.push_back({e.action, arrivalUs});
                }
            },
            [&](const pexlan_sports::TrackedSample& s) {
                run.holdsUs.push_back(arrivalUs - static_cast<double>(s.tUs));
            });
        const auto after = std::chrono::steady_clock::now();
        run.pushNs.push_back(
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(after - before)
                                    .count()));
    }
    return run;
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

void printLatencies(const char* feed, const Latencies& latencies) {
    for (const auto& [action, ms] : latencies) {
        std::printf("%-16s %-8s %6zu %8.0f %8.0f %8.0f\n", feed, pexlan_sports_action_name(action),
                    ms.size(), quantile(ms, 0.0), quantile(ms, 0.5), quantile(ms, 1.0));
    }
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s SCRIPT.synth...\n", argv[0]);
        return 2;
    }
    std::vector<std::pair<std::vector<Expected>, std::vector<pexlan::synth::Sample>>> sessions;
    for (int i = 1; i < argc; ++i) {
        auto parsed = pexlan::synth::parseScript(readFile(argv[i]));
        if (const auto* error = std::get_if<pexlan::synth::ScriptError>(&parsed)) {
            std::fprintf(stderr, "%s:%zu:%zu: %s\n", argv[i], error->line, error->column,
                         error->message.c_str());
            return 2;
        }
        const Script& script = std::get<Script>(parsed);
        sessions.emplace_back(expectedEvents(script), pexlan::synth::synthesize(script));
    }

    std::printf("%-16s %-8s %6s %8s %8s %8s\n", "feed", "action", "events", "min ms",
                "median", "max ms");
    Latencies steady;
    for (const auto& [expected, samples] : sessions) {
        match(expected, steadyOnsets(samples), steady);
    }
    printLatencies("steady 100 Hz", steady);
    std::vector<std::pair<int, DeviceRun>> runs;
    for (const int rate : deviceRates) {
        Latencies device;
        DeviceRun all;
        for (const auto& [expected, samples] : sessions) {
            for (std::uint64_t seed = 1; seed <= seedsPerRate; ++seed) {
                DeviceRun run = deviceRun(samples, rate, seed);
                match(expected, run.onsets, device);
                all.holdsUs.insert(all.holdsUs.end(), run.holdsUs.begin(), run.holdsUs.end());
                all.pushNs.insert(all.pushNs.end(), run.pushNs.begin(), run.pushNs.end());
            }
        }
        printLatencies(("device " + std::to_string(rate) + " Hz").c_str(), device);
        runs.emplace_back(rate, std::move(all));
    }
    std::printf("(from the start of the scripted motion to the event's onset; device: %d seeds, "
                "jitter %.0f %%, %.0f %% of reports lost)\n\n",
                seedsPerRate, 100 * deviceJitter, 100 * deviceDrops);

    std::printf("%-10s %14s %14s %14s %16s %16s\n", "reports", "hold median", "hold p99",
                "hold max", "push median ns", "push p99 ns");
    for (const auto& [rate, run] : runs) {
        std::printf("%-10s %11.2f ms %11.2f ms %11.2f ms %16.0f %16.0f\n",
                    (std::to_string(rate) + " Hz").c_str(), quantile(run.holdsUs, 0.5) / 1000,
                    quantile(run.holdsUs, 0.99) / 1000, quantile(run.holdsUs, 1.0) / 1000,
                    quantile(run.pushNs, 0.5), quantile(run.pushNs, 0.99));
    }
    std::printf("(hold: how long a grid sample waits for the report that releases it; push: "
                "the session's push() of one report, with its handlers, wall time)\n");
    return 0;
}
