// Counting what a long run went through: samples, history compactions and the
// events recognised, for the reports of the cross-build driver and the soak.
#ifndef PEXLAN_RUN_TALLY_H
#define PEXLAN_RUN_TALLY_H

#include <array>
#include <cstdint>
#include <string>

#include "tracker_test_support.h"

namespace pexlan::test {

struct RunTally {
    std::uint64_t samples = 0;
    std::uint64_t compactions = 0;
    // events[code]: runs of consecutive samples reporting that action code.
    std::array<std::uint64_t, ActionRepeat + 1> events{};
    short previousAction = ActionNone;

    void count(const Output& out, bool compacted) {
        samples += 1;
        compactions += compacted ? 1 : 0;
        if (out.action != previousAction && out.action > ActionNone && out.action <= ActionRepeat) {
            events[static_cast<std::size_t>(out.action)] += 1;
        }
        previousAction = out.action;
    }

    void add(const RunTally& other) {
        samples += other.samples;
        compactions += other.compactions;
        for (std::size_t code = 0; code < events.size(); ++code) {
            events[code] += other.events[code];
        }
    }

    std::uint64_t totalEvents() const {
        std::uint64_t total = 0;
        for (std::uint64_t n : events) {
            total += n;
        }
        return total;
    }

    std::string describeEvents() const {
        static const char* const names[] = {"none",  "side-",  "side+", "lift-",
                                            "lift+", "thrust", "repeat"};
        std::string text;
        for (std::size_t code = ActionSideNegative; code < events.size(); ++code) {
            text += (text.empty() ? "" : ", ") + std::string(names[code]) + " " +
                    std::to_string(events[code]);
        }
        return text;
    }
};

// Feeds one sample and counts it, noting whether the call had to compact the
// histories first.
inline Output feedCounted(PexlanSports& tracker, Sample s, RunTally& tally) {
    const bool compacts = tracker.sampleCount >= PexlanSports::historyLength;
    const Output out = feed(tracker, s);
    tally.count(out, compacts);
    return out;
}

}  // namespace pexlan::test

#endif  // PEXLAN_RUN_TALLY_H
