// The tracker object and the per-sample pipeline that runs its stages in order.
#include "pexlan_sports_internal.h"

using namespace pexlan_sports::detail;

const int PexlanSports::historyLength;
const int PexlanSports::compactionKeep;

namespace {
constexpr float initialMotionThreshold = 0.2f;  // g
constexpr int initialStepScale = 10;            // tenths of a call
}  // namespace

PexlanSports::PexlanSports()
    : prevX(0),
      prevY(0),
      prevZ(0),
      prev2X(0),
      prev2Y(0),
      prev2Z(0),
      smoothHistory(),
      deviationHistory(),
      lastRoll(0),
      rollHistory(),
      thrustActive(false),
      quietIndex(0),
      reboundSeen(false),
      motionThreshold(initialMotionThreshold),
      prevDeviation(0),
      moving(false),
      stillCount(0),
      tracking(false),
      baselineIndex(0),
      sideVelocity(0),
      liftVelocity(0),
      sidePosition(0),
      liftPosition(0),
      strokeSteps(0),
      prevSidePosition(0),
      prevLiftPosition(0),
      lastAction(ActionNone),
      repeatState(0),
      stepScale(initialStepScale),
      baseX(0),
      baseY(0),
      baseZ(0),
      sampleCount(0) {}

// Defined here rather than in the header so that the library exports them and
// every host copies trackers with the same code.
PexlanSports::PexlanSports(const PexlanSports& other) = default;
PexlanSports& PexlanSports::operator=(const PexlanSports& other) = default;
PexlanSports::~PexlanSports() = default;

void PexlanSports::pexlanSpors(float x, float y, float z, float& deviation, short& action,
                               float& pitch, float& roll) {
    const int index = compactHistories(*this);
    const Vector3 smoothed = smoothSample(*this, index, x, y, z);
    const float sampleDeviation = deviationFromOneG(smoothed);
    const float samplePitch = pitchOf(smoothed.y);
    const float sampleRoll = rollOf(smoothed, lastRoll);
    recordSample(*this, index, smoothed, sampleDeviation, sampleRoll);

    short sampleAction = detectThrust(*this, index, smoothed.y, sampleDeviation);
    float lift = 0;
    trackStroke(*this, index, smoothed, sampleDeviation, sampleAction, lift);
    sampleAction = countRepeats(*this, sampleAction, lift);

    finishSample(*this, x, y, z, sampleDeviation, sampleRoll, sampleAction);

    // Written last, and once each, so a host passing one variable for two
    // outputs gets a defined result.
    deviation = sampleDeviation;
    action = sampleAction;
    pitch = samplePitch;
    roll = sampleRoll;
}
