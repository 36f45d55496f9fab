// The ranges every call's outputs and a tracker's index members stay within,
// whatever the input. Shared by the fuzz target, the soak and the threaded
// test, so all of them hold the library to the same promise.
#ifndef PEXLAN_TRACKER_INVARIANTS_H
#define PEXLAN_TRACKER_INVARIANTS_H

#include <cstdint>

#include "tracker_test_support.h"

namespace pexlan::test {

constexpr float pitchLimit = 1.570795f;  // rad, the pitch reported at the clamps
constexpr float rollLimit = 3.14159f;    // rad, the roll of the lower quadrants' edge

// The one NaN the tracker reports: positive, quiet, payload 0.
constexpr std::uint32_t canonicalNaNBits = 0x7fc00000u;

inline bool withinOrCanonicalNaN(float value, float limit) {
    return bitsOf(value) == canonicalNaNBits || (value >= -limit && value <= limit);
}

// Null when the call's output and the tracker after it keep every invariant,
// otherwise a description of the first one broken.
inline const char* invariantViolation(const Output& out, const PexlanSports& tracker) {
    if (out.action < ActionNone || out.action > ActionRepeat) {
        return "action outside 0 to 6";
    }
    if (!withinOrCanonicalNaN(out.pitch, pitchLimit)) {
        return "pitch outside +-1.570795 and not the canonical NaN";
    }
    if (!withinOrCanonicalNaN(out.roll, rollLimit)) {
        return "roll outside +-3.14159 and not the canonical NaN";
    }
    if (!(bitsOf(out.deviation) == canonicalNaNBits || out.deviation >= 0.0f)) {
        return "negative deviation, or a NaN other than the canonical one";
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
