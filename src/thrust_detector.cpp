// Thrust detector: a sharp push along the controller's negative y axis that
// comes within a few samples of a quiet one (y near 0 g), lasting until the
// controller rebounds past +1 g and settles again.
#include <cmath>

#include "pexlan_sports_internal.h"

namespace pexlan_sports::detail {

namespace {
constexpr float quietLimit = 0.6f;      // g, |y| at or below marks a quiet sample
constexpr float pushLimit = -1.1f;      // g, y at or below can trigger a thrust
constexpr int recencyWindow = 5;        // samples allowed since the last quiet one
constexpr float deviationFloor = 0.5f;  // g, the deviation must exceed this
constexpr float reboundLimit = 1.0f;    // g, y above marks the rebound
constexpr float releaseLimit = 0.5f;    // g, y below after the rebound ends the thrust

bool startsThrust(const PexlanSports& tracker, int index, float smoothedY, float deviation) {
    return smoothedY <= pushLimit && index - tracker.quietIndex <= recencyWindow &&
           deviation > deviationFloor;
}
}  // namespace

short detectThrust(PexlanSports& tracker, int index, float smoothedY, float deviation) {
    if (!tracker.thrustActive) {
        if (std::fabs(smoothedY) <= quietLimit) {
            tracker.quietIndex = index;
        }
        tracker.thrustActive = startsThrust(tracker, index, smoothedY, deviation);
    }
    if (!tracker.thrustActive) {
        return ActionNone;
    }
    if (smoothedY > reboundLimit) {
        tracker.reboundSeen = true;
    }
    if (tracker.reboundSeen && smoothedY < releaseLimit) {
        // Clearing the rebound here gives the next thrust a rebound of its own.
        tracker.thrustActive = false;
        tracker.reboundSeen = false;
    }
    // The sample that ends the thrust still reports it.
    return ActionThrust;
}

}  // namespace pexlan_sports::detail
