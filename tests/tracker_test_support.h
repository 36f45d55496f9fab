// Small helpers shared by the tracker tests: feeding samples and comparing
// outputs bit for bit.
#ifndef PEXLAN_TRACKER_TEST_SUPPORT_H
#define PEXLAN_TRACKER_TEST_SUPPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "motion_synth.h"
#include "pexlan_sports.h"

namespace pexlan::test {

using synth::Sample;

inline std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Bit for bit: tells +0 from -0 and one NaN from another, where == would not.
inline bool sameBits(float a, float b) {
    return bitsOf(a) == bitsOf(b);
}

inline bool sameBits(const Sample& a, const Sample& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z);
}

inline bool sameBits(const std::vector<Sample>& a, const std::vector<Sample>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Sample& p, const Sample& q) { return sameBits(p, q); });
}

struct Output {
    float deviation;  // g
    short action;
    float pitch;  // rad
    float roll;   // rad

    bool sameBits(const Output& other) const {
        return bitsOf(deviation) == bitsOf(other.deviation) && action == other.action &&
               bitsOf(pitch) == bitsOf(other.pitch) && bitsOf(roll) == bitsOf(other.roll);
    }
};

// Rest, a side stroke, a thrust and a pumped lift stroke, over and over until
// there are at least minSamples: every recogniser runs, and a long session
// passes the history compaction.
inline std::vector<Sample> mixedSession(std::uint64_t seed, std::size_t minSamples) {
    synth::MotionSynth motion(seed);
    motion.noise(0.02);
    while (motion.samples().size() < minSamples) {
        motion.restAt(0.2, -0.5, 25)
            .swing(synth::Direction::SideNegative, 3, 8)
            .rest(30)
            .thrust(3, 3)
            .rest(30)
            .pump(synth::Direction::LiftPositive, 3, 10, 4)
            .rest(30);
    }
    return motion.samples();
}

inline std::vector<Sample> repeated(Sample s, int count) {
    return std::vector<Sample>(count, s);
}

inline Output feed(PexlanSports& tracker, Sample s) {
    Output out{};
    tracker.pexlanSpors(s.x, s.y, s.z, out.deviation, out.action, out.pitch, out.roll);
    return out;
}

inline std::vector<Output> feedAll(PexlanSports& tracker, const std::vector<Sample>& samples) {
    std::vector<Output> outputs;
    outputs.reserve(samples.size());
    for (const Sample& s : samples) {
        outputs.push_back(feed(tracker, s));
    }
    return outputs;
}

inline std::vector<short> actionsOf(const std::vector<Output>& outputs) {
    std::vector<short> actions;
    actions.reserve(outputs.size());
    for (const Output& out : outputs) {
        actions.push_back(out.action);
    }
    return actions;
}

}  // namespace pexlan::test

#endif  // PEXLAN_TRACKER_TEST_SUPPORT_H
