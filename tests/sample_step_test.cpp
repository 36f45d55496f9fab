// Smoothing, deviation, pitch, roll and history compaction, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "tracker_test_support.h"

namespace pexlan::test {
namespace {

// The tests compare outputs with this value bit for bit, so the literal must be exactly the float
// the tracker reports at the pitch and roll limits.
constexpr float halfPi = 1.570795f;  // rad, the reported pitch and roll limit
constexpr float pi = 3.14159f;       // rad, the reported roll limit

struct FirstSampleCase {
    const char* name;
    Sample in;
    float deviation, pitch, roll;
};

// What a fresh tracker reports for its first sample, which is used unsmoothed.
TEST(SampleStep, FirstSampleKnownAnswers) {
    // Deviation is how far the vector's length lies from 1 g. For example, (0, 0, 2) gives 1, (0,
    // 0, 0) gives 1, (0, -1.5, 0) gives 0.5, and (1e6, 0, 1) gives 999999.
    const FirstSampleCase cases[] = {
        {"flat at rest", {0, 0, 1}, 0.0f, -0.0f, 0.0f},
        {"two g up", {0, 0, 2}, 1.0f, -0.0f, 0.0f},
        {"free fall holds the initial roll", {0, 0, 0}, 1.0f, -0.0f, 0.0f},
        {"upside down, +0 x", {0, 0, -1}, 0.0f, -0.0f, -0.0f},
        {"upside down, -0 x", {-0.0f, 0, -1}, 0.0f, -0.0f, 0.0f},
        {"y exactly 1", {0, 1, 0}, 0.0f, -halfPi, 0.0f},
        {"y exactly -1", {0, -1, 0}, 0.0f, halfPi, 0.0f},
        {"y half a g", {0, 0.5f, 0}, 0.5f, -0.5235988f, 0.0f},
        {"roll clamps high", {1e6f, 0, 1}, 999999.0f, -0.0f, halfPi},
        {"roll clamps low", {-1e6f, 0, 1}, 999999.0f, -0.0f, -halfPi},
        {"length one and a half", {0, -1.5f, 0}, 0.5f, halfPi, 0.0f},
    };
    for (const FirstSampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tracker for each case, so each input really is a first sample and is used
        // unsmoothed.
        auto tracker = std::make_unique<PexlanSports>();
        const Output out = feed(*tracker, c.in);
        EXPECT_EQ(bitsOf(out.deviation), bitsOf(c.deviation));
        EXPECT_EQ(bitsOf(out.pitch), bitsOf(c.pitch));
        EXPECT_EQ(bitsOf(out.roll), bitsOf(c.roll));
        EXPECT_EQ(out.action, ActionNone);
    }
}

// With z below zero the roll lies beyond the half-circle limit, and its sign follows x. A huge x
// approaches halfPi from outside, so the bound allows 1e-6 of rounding there.
TEST(SampleStep, RollQuadrantsCoverTheWholeCircle) {
    const Sample upperRight[] = {{1, 0, -1}, {1e-6f, 0, -1}, {1e6f, 0, -1}, {0.3f, 0.2f, -0.9f}};
    const Sample upperLeft[] = {{-1, 0, -1}, {-1e-6f, 0, -1}, {-1e6f, 0, -1}};
    for (const Sample& s : upperRight) {
        auto tracker = std::make_unique<PexlanSports>();
        const float roll = feed(*tracker, s).roll;
        EXPECT_GE(roll, halfPi - 1e-6f);
        EXPECT_LE(roll, pi);
    }
    for (const Sample& s : upperLeft) {
        auto tracker = std::make_unique<PexlanSports>();
        const float roll = feed(*tracker, s).roll;
        EXPECT_GE(roll, -pi);
        EXPECT_LE(roll, -halfPi + 1e-6f);
    }
}

TEST(SampleStep, ZeroZHoldsThePreviousRoll) {
    auto tracker = std::make_unique<PexlanSports>();
    // Both components are equal at 1, so the roll is a quarter turn, 0.7853982 rad.
    const float tilted = feed(*tracker, {1, 0, 1}).roll;
    EXPECT_EQ(bitsOf(tilted), bitsOf(0.7853982f));
    // The second sample is still used raw. Its z of 0 leaves the roll unchanged, while y of 1
    // drives the pitch to its negative limit.
    const Output upright = feed(*tracker, {0, 1, 0});
    EXPECT_EQ(bitsOf(upright.roll), bitsOf(tilted));
    EXPECT_EQ(bitsOf(upright.pitch), bitsOf(-halfPi));
}

TEST(SampleStep, SmoothsOverTheLastThreeRawSamples) {
    auto tracker = std::make_unique<PexlanSports>();
    const float rawZ[] = {1, 2, 4, 7, 1};
    for (float z : rawZ) {
        feed(*tracker, {0, 0, z});
    }
    // The second index picks the component, and 2 is z, the only axis that varies here.
    const auto& history = tracker->smoothHistory;
    EXPECT_EQ(history[0][2], 1.0f);  // the first three are used as they come
    EXPECT_EQ(history[1][2], 2.0f);
    EXPECT_EQ(history[2][2], 4.0f);
    EXPECT_EQ(history[3][2], static_cast<float>(13.0 / 3.0));  // (2 + 4 + 7) / 3
    EXPECT_EQ(history[4][2], 4.0f);  // (4 + 7 + 1) / 3: raw inputs, not smoothed ones
}

TEST(SampleStep, The4097thCallCompactsTheHistories) {
    auto tracker = std::make_unique<PexlanSports>();
    constexpr int length = PexlanSports::historyLength;
    // A slow, steady roll so that every entry is different.
    for (int i = 0; i < length; ++i) {
        const double angle = 0.001 * i;  // rad
        feed(*tracker,
             {static_cast<float>(std::sin(angle)), 0.1f, static_cast<float>(std::cos(angle))});
    }
    ASSERT_EQ(tracker->sampleCount, length);
    // The copy keeps the state from before the compacting call, so each shifted entry can be
    // checked against the place it came from.
    auto before = std::make_unique<PexlanSports>(*tracker);

    const Output out = feed(*tracker, {0, 0, 1});

    EXPECT_EQ(tracker->sampleCount, 51);
    for (int i = 0; i < 50; ++i) {
        // Entry i takes the one that was 50 from the end. For example, i = 0 reads entry length -
        // 50 and i = 49 reads entry length - 1.
        const int from = length - 50 + i;
        EXPECT_EQ(bitsOf(tracker->rollHistory[i]), bitsOf(before->rollHistory[from])) << i;
        EXPECT_EQ(bitsOf(tracker->deviationHistory[i]), bitsOf(before->deviationHistory[from]));
        EXPECT_EQ(bitsOf(tracker->smoothHistory[i][0]), bitsOf(before->smoothHistory[from][0]));
    }
    // The new sample is index 50, and the entries above it are left alone.
    EXPECT_EQ(bitsOf(tracker->rollHistory[50]), bitsOf(out.roll));
    EXPECT_EQ(bitsOf(tracker->deviationHistory[50]), bitsOf(out.deviation));
    for (int i = 51; i < length; ++i) {
        // ASSERT stops at the first stale entry instead of reporting thousands of failures.
        ASSERT_EQ(bitsOf(tracker->rollHistory[i]), bitsOf(before->rollHistory[i])) << i;
    }
}

}  // namespace
}  // namespace pexlan::test
