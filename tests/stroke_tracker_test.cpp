// Stroke start, baseline choice, end, and the held direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tracker_test_support.h"

namespace pexlan::test {
namespace {

using synth::Direction;
using synth::MotionSynth;

// A length of 1 - 0.8 (exactly representable) gives a deviation of exactly
// 0.8, the least that starts a stroke.
constexpr float joltLength = 0.19999998807907104f;  // g

TEST(StrokeTracker, StartsAtADeviationOfExactly0_8) {
    struct Case {
        float z;  // g, second sample
        bool starts;
    };
    const Case cases[] = {{joltLength, true}, {0.2001f, false}};
    for (const Case& c : cases) {
        auto tracker = std::make_unique<PexlanSports>();
        feed(*tracker, {0, 0, 1});
        const Output out = feed(*tracker, {0, 0, c.z});
        if (c.starts) {
            EXPECT_EQ(out.deviation, 0.8f);
        }
        EXPECT_EQ(tracker->tracking, c.starts) << c.z;
    }
}

// On the first three samples there is no baseline window yet; the stroke
// keeps the initial baseline, sample 0.
TEST(StrokeTracker, EarlyStrokeUsesSampleZeroAsBaseline) {
    auto tracker = std::make_unique<PexlanSports>();
    feed(*tracker, {0.25f, 0.5f, 1});
    feed(*tracker, {0, 0, joltLength});
    ASSERT_TRUE(tracker->tracking);
    EXPECT_EQ(tracker->baselineIndex, 0);
    EXPECT_EQ(tracker->baseX, 0.25f);
    EXPECT_EQ(tracker->baseY, 0.5f);
    EXPECT_EQ(tracker->baseZ, 1.0f);
}

// The baseline is the oldest of the last eight samples whose deviation does
// not exceed the jolt's.
TEST(StrokeTracker, BaselineIsTheOldestCalmSampleInTheWindow) {
    auto tracker = std::make_unique<PexlanSports>();
    feedAll(*tracker, repeated({0, 0, 1}, 20));
    feedAll(*tracker, repeated({0, 0, 3}, 2));  // smoothed z 1.67, then 2.33: the jolt
    ASSERT_TRUE(tracker->tracking);
    EXPECT_EQ(tracker->baselineIndex, 21 - 7);
    EXPECT_EQ(tracker->baseZ, 1.0f);
}

// When every sample in the window was further from 1 g than the jolt, the
// jolt itself is the baseline and its first integration step moves nothing.
TEST(StrokeTracker, BaselineFallsBackToTheJoltItself) {
    auto tracker = std::make_unique<PexlanSports>();
    feedAll(*tracker, repeated({0, 0, 5}, 30));  // a stroke starts and ends
    ASSERT_FALSE(tracker->tracking);
    ASSERT_FALSE(tracker->moving);
    const Output out = feed(*tracker, {1, 0, 3});  // x rises, deviation falls to 3.35
    ASSERT_TRUE(tracker->tracking);
    EXPECT_EQ(tracker->baselineIndex, 30);
    EXPECT_EQ(tracker->sidePosition, 0.0f);
    EXPECT_EQ(tracker->liftPosition, 0.0f);
    EXPECT_EQ(out.action, ActionNone);
}

// A stroke ends on the 11th call after its last rise, however hard the
// controller falls meanwhile, and once ended a still controller does not
// start another one, however far from 1 g it reads.
TEST(StrokeTracker, EndsOnTheEleventhStillCall) {
    auto tracker = std::make_unique<PexlanSports>();
    std::vector<Sample> stream = {{0, 0, 3}};  // rise and jolt: starts on sample 0
    for (int i = 1; i <= 10; ++i) {
        stream.push_back({0, 0, 3.0f - 0.1f * static_cast<float>(i)});  // falls only
    }
    stream.push_back({0, 0, 1.9f});
    stream.push_back({0, 0, 1.9f});
    stream.push_back({0, 0, 1.9f});
    for (size_t i = 0; i < stream.size(); ++i) {
        feed(*tracker, stream[i]);
        EXPECT_EQ(tracker->tracking, i < 11) << "sample " << i;
    }
}

TEST(StrokeTracker, NeverEndsWhileYIsAtLeastOneG) {
    auto tracker = std::make_unique<PexlanSports>();
    feed(*tracker, {0, 0, 1});
    feedAll(*tracker, repeated({0, 1.5f, 1.5f}, 100));
    EXPECT_TRUE(tracker->tracking);
    EXPECT_FALSE(tracker->moving);
    // Once y is lowered the stroke ends, after the activity this caused.
    feedAll(*tracker, repeated({0, 0.5f, 1.5f}, 15));
    EXPECT_FALSE(tracker->tracking);
}

// The call that ends a stroke reports 0 even when a thrust starts on it.
TEST(StrokeTracker, EndingCallReportsNoneDuringAThrust) {
    auto tracker = std::make_unique<PexlanSports>();
    feedAll(*tracker, repeated({0, 0, 3}, 11));  // stroke with ten still calls
    ASSERT_TRUE(tracker->tracking);
    // Smoothed (0, -1.17, 2.76): y is a push after a quiet sample, and the
    // deviation stays at 2, so this is the eleventh still call.
    const Output out = feed(*tracker, {0, -3.5f, 2.29f});
    EXPECT_TRUE(tracker->thrustActive);
    EXPECT_FALSE(tracker->tracking);
    EXPECT_EQ(out.action, ActionNone);
}

TEST(StrokeTracker, NoStrokeStartsDuringAThrust) {
    auto tracker = std::make_unique<PexlanSports>();
    MotionSynth motion;
    motion.restAt(0, 0, 20).thrust(3, 4, false);
    for (const Output& out : feedAll(*tracker, motion.samples())) {
        EXPECT_FALSE(tracker->tracking);
        (void)out;
    }
    ASSERT_TRUE(tracker->thrustActive);
    motion.swing(Direction::SidePositive, 3, 8);
    feedAll(*tracker, motion.samples());
    EXPECT_FALSE(tracker->tracking);
}

// The direction is decided on the first five calls and then held, even when
// the controller turns to another direction within the same stroke.
TEST(StrokeTracker, DirectionIsHeldFromTheSixthCall) {
    MotionSynth motion;
    motion.restAt(0, 0, 20)
        .swing(Direction::SidePositive, 3, 8)
        .pump(Direction::LiftPositive, 3, 10, 3)
        .rest(30);
    auto tracker = std::make_unique<PexlanSports>();
    bool sawStroke = false;
    for (const Output& out : feedAll(*tracker, motion.samples())) {
        EXPECT_TRUE(out.action == ActionNone || out.action == ActionSidePositive) << out.action;
        sawStroke = sawStroke || out.action == ActionSidePositive;
    }
    EXPECT_TRUE(sawStroke);
    EXPECT_EQ(tracker->repeatState, 0);
}

}  // namespace
}  // namespace pexlan::test
