// The tracker object and the per-sample pipeline that runs its stages in order.
#include <cstddef>
#include <cstring>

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
      sampleCount(0),
      cachedRoll(0),
      cachedRollCos(0),
      cachedRollSin(0) {
    cacheBaselineRotation(*this, cachedRoll);
}

// Defined here rather than in the header so that the library exports them and
// every host copies trackers with the same code.
PexlanSports::PexlanSports(const PexlanSports& other) = default;

// The assignment below names every member, and so does the constructor. A
// member added to the class changes its size: this assertion then stops the
// build until both lists, and the number, have been brought up to date.
constexpr std::size_t memberBytes = 82048;  // bytes after the virtual table pointer
static_assert(sizeof(PexlanSports) == sizeof(void*) + memberBytes,
              "a member was added or removed: update operator=, the constructor and memberBytes");

// Memberwise, exactly as the implicit assignment, but with each history copied
// as one block: the implicit assignment copies arrays element by element,
// guarded against overlap, at about one and a half times the cost of a block
// copy. Copying a member onto itself changes nothing, so self-assignment is
// simply skipped.
PexlanSports& PexlanSports::operator=(const PexlanSports& other) {
    if (this == &other) {
        return *this;
    }
    prevX = other.prevX;
    prevY = other.prevY;
    prevZ = other.prevZ;
    prev2X = other.prev2X;
    prev2Y = other.prev2Y;
    prev2Z = other.prev2Z;
    std::memcpy(smoothHistory, other.smoothHistory, sizeof smoothHistory);
    std::memcpy(deviationHistory, other.deviationHistory, sizeof deviationHistory);
    lastRoll = other.lastRoll;
    std::memcpy(rollHistory, other.rollHistory, sizeof rollHistory);
    thrustActive = other.thrustActive;
    quietIndex = other.quietIndex;
    reboundSeen = other.reboundSeen;
    motionThreshold = other.motionThreshold;
    prevDeviation = other.prevDeviation;
    moving = other.moving;
    stillCount = other.stillCount;
    tracking = other.tracking;
    baselineIndex = other.baselineIndex;
    sideVelocity = other.sideVelocity;
    liftVelocity = other.liftVelocity;
    sidePosition = other.sidePosition;
    liftPosition = other.liftPosition;
    strokeSteps = other.strokeSteps;
    prevSidePosition = other.prevSidePosition;
    prevLiftPosition = other.prevLiftPosition;
    lastAction = other.lastAction;
    repeatState = other.repeatState;
    stepScale = other.stepScale;
    baseX = other.baseX;
    baseY = other.baseY;
    baseZ = other.baseZ;
    sampleCount = other.sampleCount;
    cachedRoll = other.cachedRoll;
    cachedRollCos = other.cachedRollCos;
    cachedRollSin = other.cachedRollSin;
    return *this;
}

PexlanSports::~PexlanSports() = default;

// The stages run in the order the library documents, except where two are
// independent: the roll, the only stage besides the pitch that calls into the
// math library, runs once everything that does not need it is done, and the
// pitch, which nothing else reads, comes last. Across those calls the
// compiler must save every live value, so this keeps few of them alive.
void PexlanSports::pexlanSpors(float x, float y, float z, float& deviation, short& action,
                               float& pitch, float& roll) {
    const int index = compactHistories(*this);
    const Vector3 smoothed = smoothSample(*this, index, x, y, z);
    const float sampleDeviation = deviationFromOneG(smoothed);
    recordSmoothed(*this, index, smoothed, sampleDeviation);

    short sampleAction = detectThrust(*this, index, smoothed.y, sampleDeviation);
    sampleAction = startOrEndStroke(*this, index, smoothed, sampleDeviation, sampleAction);
    rememberInputs(*this, x, y, z, sampleDeviation);

    recordRoll(*this, index, rollOf(smoothed, lastRoll));
    float lift = 0;
    sampleAction = advanceStroke(*this, smoothed, sampleAction, lift);
    sampleAction = countRepeats(*this, sampleAction, lift);
    finishSample(*this, sampleAction);

    // Written last, once each and in this order, so a host passing one
    // variable for two outputs gets a defined result. The members just
    // remembered for the next call hold this call's values.
    deviation = prevDeviation;
    action = lastAction;
    pitch = pitchOf(smoothed.y);
    roll = lastRoll;
}
