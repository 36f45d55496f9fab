// The repeat counter: strong, weak, strong, weak, strong lift samples within a
// lift stroke report ActionRepeat until the stroke ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tracker_test_support.h"

namespace pexlan::test {
namespace {

// At roll 0 from a rest baseline of (0, 0, 1) the lift component is exactly
// the smoothed z less 1, so a raw z held at `strongZ` for three samples gives
// a lift of exactly strongZ - 1, and z held at 1 a lift of 0.
std::vector<Sample> pumpedLiftStream(float strongZ) {
    std::vector<Sample> stream(20, Sample{0, 0, 1});
    for (int pump = 0; pump < 3; ++pump) {
        stream.insert(stream.end(), 3, Sample{0, 0, strongZ});
        stream.insert(stream.end(), 3, Sample{0, 0, 1});
    }
    stream.insert(stream.end(), 20, Sample{0, 0, 1});
    return stream;
}

TEST(RepeatCounter, ThirdStrongLiftReportsRepeat) {
    struct Case {
        const char* name;
        float strongZ;  // g
        bool repeats;
    };
    const Case cases[] = {
        {"lift of exactly 2 g is strong", 3.0f, true},
        {"lift just below 2 g is weak", 2.9999998f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tracker = std::make_unique<PexlanSports>();
        const std::vector<short> actions =
            actionsOf(feedAll(*tracker, pumpedLiftStream(c.strongZ)));
        const auto firstRepeat = std::find(actions.begin(), actions.end(), ActionRepeat);
        if (!c.repeats) {
            EXPECT_EQ(firstRepeat, actions.end());
            continue;
        }
        // The third strong sample is the last of the third raw run of 3 g.
        ASSERT_NE(firstRepeat, actions.end());
        EXPECT_EQ(firstRepeat - actions.begin(), 20 + 2 * 6 + 2);
        // Held until the stroke ends, then nothing, and the counter is reset.
        const auto firstAfter = std::find(firstRepeat, actions.end(), ActionNone);
        ASSERT_NE(firstAfter, actions.end());
        EXPECT_TRUE(
            std::all_of(firstRepeat, firstAfter, [](short a) { return a == ActionRepeat; }));
        EXPECT_TRUE(
            std::all_of(firstAfter, actions.end(), [](short a) { return a == ActionNone; }));
        EXPECT_EQ(tracker->repeatState, 0);
    }
}

// Two pumps make no repeat, and a stroke's count does not carry into the next.
TEST(RepeatCounter, CountStartsAfreshWithEveryStroke) {
    std::vector<Sample> twoPumps(20, Sample{0, 0, 1});
    for (int pump = 0; pump < 2; ++pump) {
        twoPumps.insert(twoPumps.end(), 3, Sample{0, 0, 3});
        twoPumps.insert(twoPumps.end(), 3, Sample{0, 0, 1});
    }
    twoPumps.insert(twoPumps.end(), 20, Sample{0, 0, 1});
    auto tracker = std::make_unique<PexlanSports>();
    for (int stroke = 0; stroke < 3; ++stroke) {
        const std::vector<short> actions = actionsOf(feedAll(*tracker, twoPumps));
        EXPECT_EQ(std::count(actions.begin(), actions.end(), ActionRepeat), 0) << stroke;
        EXPECT_GT(std::count(actions.begin(), actions.end(), ActionLiftPositive), 0) << stroke;
    }
}

}  // namespace
}  // namespace pexlan::test
