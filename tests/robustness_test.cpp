// Hostile input: non-finite bursts and extreme values never crash the tracker,
// and it recovers once finite samples resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tracker_invariants.h"

namespace pexlan::test {
namespace {

using synth::Direction;
using synth::MotionSynth;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

bool allFinite(const Output& out) {
    return std::isfinite(out.deviation) && std::isfinite(out.pitch) && std::isfinite(out.roll);
}

bool validAction(short action) {
    return action >= ActionNone && action <= ActionRepeat;
}

const std::vector<Sample> bursts[] = {
    {{nan, nan, nan}},
    {{nan, 0, 1}, {0, nan, 1}, {0, 0, nan}},
    {{inf, -inf, inf}, {inf, inf, inf}},
    {{0, -inf, 1}, {-inf, 0, -inf}, {nan, inf, 0}},
    {{3e38f, -3e38f, 3e38f}, {-3e38f, 3e38f, -3e38f}},
};

// Feeds `lead`, a burst, then a fresh swing; the tracker must report finite
// values within the smoothing window and recognise the swing.
void expectRecovery(const MotionSynth& lead, const std::vector<Sample>& burst) {
    auto tracker = std::make_unique<PexlanSports>();
    feedAll(*tracker, lead.samples());
    for (const Output& out : feedAll(*tracker, burst)) {
        EXPECT_TRUE(validAction(out.action));
    }
    MotionSynth after;
    after.restAt(0, 0.3, 40).swing(Direction::SidePositive, 3, 8).rest(40);
    const std::vector<Output> out = feedAll(*tracker, after.samples());
    int strokeSamples = 0;
    for (size_t i = 2; i < out.size(); ++i) {
        EXPECT_TRUE(allFinite(out[i])) << "sample " << i << " after the burst";
        EXPECT_TRUE(validAction(out[i].action));
        strokeSamples += out[i].action == ActionSidePositive;
    }
    EXPECT_GT(strokeSamples, 5);
    EXPECT_EQ(out.back().action, ActionNone);
}

TEST(Robustness, RecoversFromBurstsAtRest) {
    for (const auto& burst : bursts) {
        expectRecovery(MotionSynth().restAt(0, 0, 30), burst);
    }
}

TEST(Robustness, RecoversFromBurstsInsideAStroke) {
    for (const auto& burst : bursts) {
        MotionSynth lead;
        lead.restAt(0, 0, 30).swing(Direction::LiftPositive, 3, 4);
        expectRecovery(lead, burst);
    }
}

TEST(Robustness, RecoversFromBurstsInsideAThrust) {
    for (const auto& burst : bursts) {
        MotionSynth lead;
        lead.restAt(0, 0, 30).thrust(3, 2, false);
        auto tracker = std::make_unique<PexlanSports>();
        feedAll(*tracker, lead.samples());
        ASSERT_TRUE(tracker->thrustActive);
        feedAll(*tracker, burst);
        // A later rebound still ends the thrust.
        MotionSynth rebound;
        rebound.restAt(0, 0, 0).thrust(2.5, 3).rest(10);
        feedAll(*tracker, rebound.samples());
        EXPECT_FALSE(tracker->thrustActive);
    }
}

float fromBits(std::uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// NaNs of either sign, quiet and signalling, with payloads; where two meet in
// one operation, which one wins depends on the processor and the compiler.
// Every NaN the tracker reports is the canonical one all the same.
TEST(Robustness, EveryNaNOutputIsTheCanonicalNaN) {
    const std::uint32_t nans[][2] = {
        {0x7fc00001u, 0xffc00002u}, {0xff800001u, 0x7fa00000u}, {0xffffffffu, 0x7fc0beefu}};
    for (const auto& pair : nans) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << pair[0] << " " << pair[1] << " axis " << axis);
            auto tracker = std::make_unique<PexlanSports>();
            feedAll(*tracker, std::vector<Sample>(3, Sample{0, 0, 1}));
            for (std::uint32_t bits : pair) {
                float xyz[3] = {0, 0, 1};
                xyz[axis] = fromBits(bits);
                const Output out = feed(*tracker, {xyz[0], xyz[1], xyz[2]});
                EXPECT_EQ(bitsOf(out.deviation), canonicalNaNBits);
                // Pitch reads only y, roll only x and z.
                EXPECT_EQ(bitsOf(out.pitch), axis == 1 ? canonicalNaNBits : bitsOf(-0.0f));
                EXPECT_EQ(bitsOf(out.roll), axis == 1 ? bitsOf(0.0f) : canonicalNaNBits);
            }
        }
    }
}

// A stroke running across the compaction keeps its direction, and so does
// a stroke starting right after it.
TEST(Robustness, StrokesSpanTheCompaction) {
    for (int offset : {-6, -2, 0, 3}) {
        SCOPED_TRACE(offset);
        MotionSynth motion;
        motion.restAt(0, 0.2, PexlanSports::historyLength - 20 + offset)
            .swing(Direction::SideNegative, 3, 8)
            .rest(40);
        auto tracker = std::make_unique<PexlanSports>();
        const std::vector<short> actions = actionsOf(feedAll(*tracker, motion.samples()));
        const auto begin =
            std::find_if(actions.begin(), actions.end(), [](short a) { return a != 0; });
        const auto end = std::find(begin, actions.end(), ActionNone);
        ASSERT_NE(begin, end);
        EXPECT_TRUE(std::all_of(begin, end, [](short a) { return a == ActionSideNegative; }));
        EXPECT_TRUE(std::all_of(end, actions.end(), [](short a) { return a == ActionNone; }));
        EXPECT_GE(tracker->baselineIndex, 0);
        EXPECT_LT(tracker->baselineIndex, PexlanSports::historyLength);
    }
}

}  // namespace
}  // namespace pexlan::test
