// Stroke tracker: an activity test, then a stroke that starts at a jolt,
// integrates the change of acceleration since a calm baseline sample twice in
// a frame turned by the baseline's roll, and reports the direction of that
// displacement until the controller has been still long enough.
#include <algorithm>
#include <cmath>

#include "pexlan_sports_internal.h"

namespace pexlan_sports::detail {

namespace {
constexpr int stillLimit = 10;          // calls without a rise before activity ends
constexpr float joltDeviation = 0.8f;   // g, deviation at or above which a stroke starts
constexpr int baselineWindowCap = 10;   // samples; the window holds min(n, cap) - 2 of them
constexpr float levelLimit = 1.0f;      // g, a stroke ends only while y is below this
constexpr int classificationSteps = 5;  // calls that decide the direction afresh

bool risesSincePreviousCall(const PexlanSports& tracker, Vector3 s, float deviation) {
    const double threshold = wide(tracker.motionThreshold);
    // All four tests, combined without short-circuit branches.
    const bool riseX = wide(s.x) - wide(tracker.prevX) > threshold;
    const bool riseY = wide(s.y) - wide(tracker.prevY) > threshold;
    const bool riseZ = wide(s.z) - wide(tracker.prevZ) > threshold;
    const bool riseDeviation = wide(deviation) - wide(tracker.prevDeviation) > threshold;
    return riseX | riseY | riseZ | riseDeviation;
}

// Written without early exits: during motion the rise and the still count
// change from call to call in no pattern a branch predictor could follow.
void updateActivity(PexlanSports& tracker, Vector3 smoothed, float deviation) {
    const bool rise = risesSincePreviousCall(tracker, smoothed, deviation);
    // Stop counting once past the limit, so a controller left still forever
    // never overflows the count.
    const int stillCount =
        tracker.stillCount <= stillLimit ? tracker.stillCount + 1 : tracker.stillCount;
    tracker.stillCount = rise ? 0 : stillCount;
    tracker.moving = rise || (tracker.moving && stillCount <= stillLimit);
}

// The oldest recent sample whose deviation does not exceed the current one:
// the calmest point just before the jolt. An empty window (the first three
// samples of a tracker's life) keeps the previous baseline.
void chooseBaseline(PexlanSports& tracker, int index, float deviation) {
    const int oldest = index - std::min(index, baselineWindowCap) + 3;
    for (int i = index; i >= oldest; --i) {
        if (tracker.deviationHistory[i] <= deviation) {
            tracker.baselineIndex = i;
        }
    }
    const float* base = tracker.smoothHistory[tracker.baselineIndex];
    tracker.baseX = base[0];
    tracker.baseY = base[1];
    tracker.baseZ = base[2];
}

void startStroke(PexlanSports& tracker, int index, float deviation) {
    tracker.tracking = true;
    chooseBaseline(tracker, index, deviation);
}

void endStroke(PexlanSports& tracker) {
    tracker.tracking = false;
    tracker.sideVelocity = 0;
    tracker.liftVelocity = 0;
    tracker.sidePosition = 0;
    tracker.liftPosition = 0;
    tracker.repeatState = 0;
    tracker.strokeSteps = 0;
}

struct SideLift {
    float side, lift;  // g
};

// The change of acceleration since the baseline, turned by the baseline's
// roll: side is the fall of x and lift the rise of z at zero roll.
SideLift sideLiftSinceBaseline(PexlanSports& tracker, Vector3 s) {
    const float roll = tracker.rollHistory[tracker.baselineIndex];
    // The entry changes only at a new stroke or when the stream overwrites a
    // dropped baseline's entry; the cache holds the rotation for its exact bits.
    if (bitsOf(roll) != bitsOf(tracker.cachedRoll)) {
        cacheBaselineRotation(tracker, roll);
    }
    const double c = wide(tracker.cachedRollCos);
    const double sn = wide(tracker.cachedRollSin);
    const double u = wide(narrow(wide(tracker.baseX) - wide(s.x)));
    const double w = wide(narrow(wide(s.z) - wide(tracker.baseZ)));
    const float side = narrow(w * sn + c * u);
    const float lift = narrow(c * w - sn * u);
    return {side, lift};
}

// One step of each integral. The step is stepScale / 10 calls, and only the
// constructor sets stepScale, to 10: step * v / 10 is then v itself (a float
// times 10 is exact in double, and dividing that by 10 gives v back), so the
// integrals are plain running sums. The positions integrate the new, rounded
// velocities.
void integrate(PexlanSports& tracker, SideLift component) {
    tracker.sideVelocity = narrow(wide(component.side) + wide(tracker.sideVelocity));
    tracker.liftVelocity = narrow(wide(component.lift) + wide(tracker.liftVelocity));
    tracker.sidePosition = narrow(wide(tracker.sideVelocity) + wide(tracker.sidePosition));
    tracker.liftPosition = narrow(wide(tracker.liftVelocity) + wide(tracker.liftPosition));
}

// The dominant direction of this call's movement. Keeps action when there
// was no movement, or when a non-finite value makes it undecidable.
void classifyDirection(const PexlanSports& tracker, short& action) {
    const double side = wide(tracker.sidePosition) - wide(tracker.prevSidePosition);
    const double lift = wide(tracker.liftPosition) - wide(tracker.prevLiftPosition);
    const float sideMagnitude = narrow(std::fabs(side));
    const float liftMagnitude = narrow(std::fabs(lift));
    if (liftMagnitude < sideMagnitude) {
        if (side > 0) {
            action = ActionSidePositive;
        } else if (side < 0) {
            action = ActionSideNegative;
        }
    } else if (liftMagnitude >= sideMagnitude) {
        if (lift > 0) {
            action = ActionLiftPositive;
        } else if (lift < 0) {
            action = ActionLiftNegative;
        }
    }
}

void integrateStroke(PexlanSports& tracker, Vector3 smoothed, short& action, float& lift) {
    const SideLift component = sideLiftSinceBaseline(tracker, smoothed);
    // Stop counting once the direction is held, so a stroke held forever never
    // overflows the count.
    if (tracker.strokeSteps <= classificationSteps) {
        tracker.strokeSteps += 1;
    }
    integrate(tracker, component);
    if (tracker.strokeSteps > classificationSteps) {
        action = tracker.lastAction;
    } else {
        classifyDirection(tracker, action);
    }
    lift = component.lift;
}
}  // namespace

short startOrEndStroke(PexlanSports& tracker, int index, Vector3 smoothed, float deviation,
                       short action) {
    updateActivity(tracker, smoothed, deviation);
    if (!tracker.tracking && !tracker.thrustActive && tracker.moving &&
        deviation >= joltDeviation) {
        startStroke(tracker, index, deviation);
    }
    if (tracker.tracking && smoothed.y < levelLimit && !tracker.moving) {
        endStroke(tracker);
        return ActionNone;
    }
    return action;
}

short advanceStroke(PexlanSports& tracker, Vector3 smoothed, short action, float& lift) {
    lift = 0;
    if (tracker.tracking) {
        integrateStroke(tracker, smoothed, action, lift);
    }
    return action;
}

void cacheBaselineRotation(PexlanSports& tracker, float roll) {
    tracker.cachedRoll = roll;
    tracker.cachedRollCos = narrow(std::cos(wide(roll)));
    tracker.cachedRollSin = narrow(std::sin(wide(roll)));
}

}  // namespace pexlan_sports::detail
