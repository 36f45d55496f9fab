// Thrust detection: quiet sample, push, recency and deviation limits, rebound
// and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "tracker_test_support.h"

namespace pexlan::test {
namespace {

std::vector<Sample> operator+(std::vector<Sample> a, const std::vector<Sample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct TriggerCase {
    const char* name;
    std::vector<Sample> stream;  // the last sample is the push under test
    bool triggers;
};

// The first three samples are used unsmoothed, and a constant raw run
// smooths to itself, so these streams put exact values where the limits are.
// A fresh tracker counts sample 0 as its last quiet sample.
TEST(ThrustDetector, TriggerLimits) {
    const Sample neither{0, -0.9f, 0};  // neither quiet nor a push
    const Sample lifted{0, 3, 0};       // not quiet; smooths the push below back up
    const TriggerCase cases[] = {
        {"push of exactly -1.1", {{1.5f, -1.1f, 0}}, true},
        {"push just short of -1.1", {{1.5f, std::nextafter(-1.1f, 0.0f), 0}}, false},
        {"deviation of exactly 0.5", {{0, -1.5f, 0}}, false},
        {"deviation just over 0.5", {{0, std::nextafter(-1.5f, -2.0f), 0}}, true},
        {"five samples after the quiet one", repeated(neither, 5) + repeated({0, -3, 0}, 1), true},
        {"six samples after the quiet one", repeated(neither, 6) + repeated({0, -3, 0}, 1), false},
        {"quiet at exactly 0.6 five samples before",
         repeated(neither, 2) + repeated({0, 0.6f, 0}, 1) + repeated(lifted, 4) +
             repeated({0, -12, 0}, 1),
         true},
        {"quiet at exactly -0.6 five samples before",
         repeated(neither, 2) + repeated({0, -0.6f, 0}, 1) + repeated(lifted, 4) +
             repeated({0, -12, 0}, 1),
         true},
        {"just over 0.6 is not quiet",
         repeated(neither, 2) + repeated({0, std::nextafter(0.6f, 1.0f), 0}, 1) +
             repeated(lifted, 4) + repeated({0, -12, 0}, 1),
         false},
        {"quiet six samples before",
         repeated(neither, 2) + repeated({0, 0.6f, 0}, 1) + repeated(lifted, 5) +
             repeated({0, -14, 0}, 1),
         false},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto tracker = std::make_unique<PexlanSports>();
        const std::vector<Output> out = feedAll(*tracker, c.stream);
        for (size_t i = 0; i + 1 < out.size(); ++i) {
            ASSERT_EQ(out[i].action, ActionNone) << "sample " << i;
        }
        EXPECT_EQ(out.back().action, c.triggers ? ActionThrust : ActionNone);
        EXPECT_EQ(tracker->thrustActive, c.triggers);
    }
}

// Push, rebound past +1 g, release below 0.5 g: every sample from the trigger
// to the release reports the thrust, and so does a second thrust later on.
TEST(ThrustDetector, EveryThrustLastsUntilItsOwnRebound) {
    const std::vector<Sample> thrust = repeated({0, 0, 1}, 10) + repeated({0, -3, 1}, 3) +
                                       repeated({0, 2, 1}, 3) + repeated({0, 0, 1}, 10);
    auto tracker = std::make_unique<PexlanSports>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::vector<short> actions = actionsOf(feedAll(*tracker, thrust));
        // Smoothed y: the push reaches -2 on sample 11, the rebound +2 on 15,
        // and y falls below 0.5 again on 18.
        std::vector<short> expected(thrust.size(), ActionNone);
        std::fill(expected.begin() + 11, expected.begin() + 19, ActionThrust);
        EXPECT_EQ(actions, expected);
        EXPECT_FALSE(tracker->thrustActive);
        EXPECT_FALSE(tracker->reboundSeen);
    }
}

TEST(ThrustDetector, WithoutReboundTheThrustGoesOn) {
    auto tracker = std::make_unique<PexlanSports>();
    feedAll(*tracker, repeated({0, 0, 1}, 10) + repeated({0, -3, 1}, 3));
    for (const Output& out : feedAll(*tracker, repeated({0, 0, 1}, 100))) {
        ASSERT_EQ(out.action, ActionThrust);
    }
}

// The histories are compacted on the 4097th call; a quiet sample from before
// the kept entries must not make a push right after it look recent.
TEST(ThrustDetector, CompactionForgetsQuietSamplesItDrops) {
    const Sample quiet{0, 0, 1};
    const Sample busy{0, -0.9f, 0.4f};
    const Sample push{0, -3, 1};
    struct Case {
        const char* name;
        int lastQuiet;  // sample index of the last quiet sample before compaction
        bool triggers;
    };
    const Case cases[] = {
        {"quiet sample dropped by the compaction", 4000, false},
        {"quiet sample kept by the compaction", 4094, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tracker = std::make_unique<PexlanSports>();
        const int busyCount = PexlanSports::historyLength - c.lastQuiet - 1;
        feedAll(*tracker, repeated(quiet, c.lastQuiet + 1) + repeated(busy, busyCount));
        ASSERT_EQ(tracker->sampleCount, PexlanSports::historyLength);
        feedAll(*tracker, repeated(push, 3));
        EXPECT_EQ(tracker->thrustActive, c.triggers);
        EXPECT_GE(tracker->quietIndex, -1);
    }
}

TEST(ThrustDetector, ThrustCarriesOnAcrossCompaction) {
    auto tracker = std::make_unique<PexlanSports>();
    const int restCount = PexlanSports::historyLength - 12;
    feedAll(*tracker, repeated({0, 0, 1}, restCount) + repeated({0, -3, 1}, 8));
    ASSERT_TRUE(tracker->thrustActive);
    const std::vector<Output> held = feedAll(*tracker, repeated({0, -3, 1}, 8));
    EXPECT_LT(tracker->sampleCount, PexlanSports::historyLength);
    for (const Output& out : held) {
        EXPECT_EQ(out.action, ActionThrust);
    }
    feedAll(*tracker, repeated({0, 2, 1}, 3) + repeated({0, 0, 1}, 3));
    EXPECT_FALSE(tracker->thrustActive);
}

}  // namespace
}  // namespace pexlan::test
