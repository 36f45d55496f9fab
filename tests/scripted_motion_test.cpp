// Every action code arises from the motion it names, and ends when the
// controller settles.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tracker_test_support.h"

namespace pexlan::test {
namespace {

using synth::Direction;
using synth::MotionSynth;

struct MotionCase {
    const char* name;
    MotionSynth motion;
    short code;    // the action the motion must produce
    short leadIn;  // an action allowed before `code` in the same event
};

MotionSynth settled(MotionSynth motion) {
    motion.rest(40);
    return motion;
}

std::vector<MotionCase> motionCases() {
    const double roll = 0.4;  // rad: strokes are judged in the roll-turned frame
    return {
        {"swing to negative side",
         settled(MotionSynth().restAt(0.1, roll, 20).swing(Direction::SideNegative, 3, 8)),
         ActionSideNegative, ActionNone},
        {"swing to positive side",
         settled(MotionSynth().restAt(0.1, roll, 20).swing(Direction::SidePositive, 3, 8)),
         ActionSidePositive, ActionNone},
        {"swing down",
         settled(MotionSynth().restAt(0.1, roll, 20).swing(Direction::LiftNegative, 1.5, 12)),
         ActionLiftNegative, ActionNone},
        {"swing up",
         settled(MotionSynth().restAt(0.1, roll, 20).swing(Direction::LiftPositive, 3, 8)),
         ActionLiftPositive, ActionNone},
        {"thrust", settled(MotionSynth().restAt(0.1, roll, 20).thrust(3, 3)), ActionThrust,
         ActionNone},
        {"pumped lift",
         settled(MotionSynth().restAt(0.1, roll, 20).pump(Direction::LiftPositive, 3, 10, 3)),
         ActionRepeat, ActionLiftPositive},
        {"noisy swing, upside down",
         settled(
             MotionSynth(7).noise(0.03).restAt(-0.3, 2.6, 20).swing(Direction::SideNegative, 3, 8)),
         ActionSideNegative, ActionNone},
    };
}

// Actions as a compact string such as "0000022220000", to show in failures.
std::string trace(const std::vector<short>& actions) {
    std::string s;
    for (short a : actions) {
        s += static_cast<char>('0' + a);
    }
    return s;
}

TEST(ScriptedMotion, EachMotionProducesItsActionAndSettles) {
    for (const MotionCase& c : motionCases()) {
        SCOPED_TRACE(c.name);
        auto tracker = std::make_unique<PexlanSports>();
        const std::vector<short> actions = actionsOf(feedAll(*tracker, c.motion.samples()));
        const std::string shown = trace(actions);

        const auto begin =
            std::find_if(actions.begin(), actions.end(), [](short a) { return a != ActionNone; });
        const auto end = std::find(begin, actions.end(), ActionNone);
        ASSERT_NE(begin, actions.end()) << shown;
        // One event: the expected code (after its allowed lead-in), then nothing.
        const auto leadEnd = std::find_if(begin, end, [&](short a) { return a != c.leadIn; });
        EXPECT_TRUE(std::all_of(leadEnd, end, [&](short a) { return a == c.code; })) << shown;
        EXPECT_NE(leadEnd, end) << shown;
        EXPECT_TRUE(std::all_of(end, actions.end(), [](short a) { return a == ActionNone; }))
            << shown;
        EXPECT_FALSE(tracker->tracking);
        EXPECT_FALSE(tracker->thrustActive);
    }
}

}  // namespace
}  // namespace pexlan::test
