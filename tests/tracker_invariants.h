// The ranges every call's outputs and a tracker's index members stay within,
// whatever the input. Shared by the fuzz target, the soak and the threaded
// test, so all of them hold the library to the same promise.
#ifndef PEXLAN_TRACKER_INVARIANTS_H
#define PEXLAN_TRACKER_INVARIANTS_H

#include <cmath>

#include "tracker_test_support.h"

namespace pexlan::test {

constexpr float pitchLimit = 1.570795f;  // rad, the pitch reported at the clamps
constexpr float rollLimit = 3.14159f;    // rad, the roll of the lower quadrants' edge

inline bool withinOrNaN(float value, float limit) {
    return std::isnan(value) || (value >= -limit && value <= limit);
}

// Null when the call's output and the tracker after it keep every invariant,
// otherwise a description of the first one broken.
inline const char* invariantViolation(const Output& out, const PexlanSports& tracker) {
    if (out.action < ActionNone || out.action > ActionRepeat) {
        return "action outside 0 to 6";
    }
    if (!withinOrNaN(out.pitch, pitchLimit)) {
        return "pitch outside +-1.570795";
    }
    if (!withinOrNaN(out.roll, rollLimit)) {
        return "roll outside +-3.14159";
    }
    if (!(std::isnan(out.deviation) || out.deviation >= 0.0f)) {
        return "negative deviation";
    }
    if (tracker.sampleCount < 0 || tracker.sampleCount > PexlanSports::historyLength) {
        return "sampleCount outside 0 to 4096";
    }
    if (tracker.baselineIndex < 0 || tracker.baselineIndex >= PexlanSports::historyLength) {
        return "baselineIndex outside 0 to 4095";
    }
    return nullptr;
}

}  // namespace pexlan::test

#endif  // PEXLAN_TRACKER_INVARIANTS_H
