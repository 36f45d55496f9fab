// Repeat counter: a lift stroke whose lift component swings past 2 g three
// times, with weaker samples in between (strong, weak, strong, weak, strong).
#include <cmath>

#include "pexlan_sports_internal.h"

namespace pexlan_sports::detail {

namespace {
constexpr float strongLift = 2.0f;  // g, |lift| at or above counts as strong
constexpr short pumpedState = 5;    // state reached after the third strong sample

bool isLiftAction(short action) {
    return action == ActionLiftNegative || action == ActionLiftPositive;
}

// Even states wait for a strong sample, odd ones (below 5) for a weak one.
// NaN is neither strong nor weak and never advances the count.
void advance(short& state, float liftMagnitude) {
    if (state < 0 || state >= pumpedState) {
        return;
    }
    const bool waitsForStrong = state % 2 == 0;
    if (waitsForStrong ? liftMagnitude >= strongLift : liftMagnitude < strongLift) {
        state += 1;
    }
}
}  // namespace

short countRepeats(PexlanSports& tracker, short action, float lift) {
    if (!isLiftAction(action)) {
        return action;
    }
    advance(tracker.repeatState, std::fabs(lift));
    return tracker.repeatState == pumpedState ? static_cast<short>(ActionRepeat) : action;
}

}  // namespace pexlan_sports::detail
