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
constexpr double stepDivisor = 10.0;    // stepScale is in tenths of a call

bool risesSincePreviousCall(const PexlanSports& tracker, Vector3 s, float deviation) {
    const double threshold = wide(tracker.motionThreshold);
    return wide(s.x) - wide(tracker.prevX) > threshold ||
           wide(s.y) - wide(tracker.prevY) > threshold ||
           wide(s.z) - wide(tracker.prevZ) > threshold ||
           wide(deviation) - wide(tracker.prevDeviation) > threshold;
}

void updateActivity(PexlanSports& tracker, Vector3 smoothed, float deviation) {
    if (risesSincePreviousCall(tracker, smoothed, deviation)) {
        tracker.moving = true;
        tracker.stillCount = 0;
        return;
    }
    // Stop counting once past the limit, so a controller left still forever
    // never overflows the count.
    if (tracker.stillCount <= stillLimit) {
        tracker.stillCount += 1;
    }
    if (tracker.stillCount > stillLimit) {
        tracker.moving = false;
    }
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

void endStroke(PexlanSports& tracker, short& action) {
    tracker.tracking = false;
    action = ActionNone;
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
SideLift sideLiftSinceBaseline(const PexlanSports& tracker, Vector3 s) {
    const auto difference = [](auto a, auto b) { return a - b; };
    const float u = roundedResult(difference, tracker.baseX, s.x);
    const float w = roundedResult(difference, s.z, tracker.baseZ);
    const double roll = wide(tracker.rollHistory[tracker.baselineIndex]);
    const float c = narrow(std::cos(roll));
    const float sn = narrow(std::sin(roll));
    const auto turned = [](auto a, auto b, auto c, auto d) { return a * b - c * d; };
    const auto combined = [](auto a, auto b, auto c, auto d) { return a * b + c * d; };
    const float lift = roundedResult(turned, c, w, sn, u);
    const float side = roundedResult(combined, w, sn, c, u);
    return {side, lift};
}

// One step of each integral; the step is stepScale / 10 calls, written out so
// that the roundings are the ones a plain running sum would not show.
void integrate(PexlanSports& tracker, SideLift component) {
    const double step = wide(static_cast<float>(tracker.stepScale));
    const auto scaledRate = [step](auto rate, auto integral) {
        return step * rate / stepDivisor + integral;
    };
    const auto scaledIntegral = [step](auto rate, auto integral) {
        return rate * step / stepDivisor + integral;
    };
    tracker.sideVelocity = roundedResult(scaledRate, component.side, tracker.sideVelocity);
    tracker.liftVelocity = roundedResult(scaledRate, component.lift, tracker.liftVelocity);
    tracker.sidePosition =
        roundedResult(scaledIntegral, tracker.sideVelocity, tracker.sidePosition);
    tracker.liftPosition =
        roundedResult(scaledIntegral, tracker.liftVelocity, tracker.liftPosition);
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

void advanceStroke(PexlanSports& tracker, Vector3 smoothed, short& action, float& lift) {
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

void trackStroke(PexlanSports& tracker, int index, Vector3 smoothed, float deviation, short& action,
                 float& lift) {
    updateActivity(tracker, smoothed, deviation);
    if (!tracker.tracking && !tracker.thrustActive && tracker.moving &&
        deviation >= joltDeviation) {
        startStroke(tracker, index, deviation);
    }
    if (tracker.tracking && smoothed.y < levelLimit && !tracker.moving) {
        endStroke(tracker, action);
    }
    if (tracker.tracking) {
        advanceStroke(tracker, smoothed, action, lift);
    }
}

}  // namespace pexlan_sports::detail
