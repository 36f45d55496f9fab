// Sample step: history compaction, smoothing, deviation, pitch, roll and the
// bookkeeping that ends every call.
#include <cmath>
#include <cstring>

#include "pexlan_sports_internal.h"

namespace pexlan_sports::detail {

namespace {
constexpr int firstKeptIndex = PexlanSports::historyLength - PexlanSports::compactionKeep;
constexpr int droppedQuietIndex = -1;  // further back than any recency window
constexpr int unsmoothedSamples = 3;   // samples 0 to 2 have no full window yet

constexpr float halfPi = 1.570795f;          // rad, as reported at the clamps
constexpr float rollClampLimit = 1.570481f;  // rad, arc tangent beyond this clamps
constexpr float pi = 3.14159f;               // rad, added or removed for the lower quadrants
}  // namespace

int compactHistories(PexlanSports& tracker) {
    if (tracker.sampleCount < PexlanSports::historyLength) {
        return tracker.sampleCount;
    }
    const int keep = PexlanSports::compactionKeep;
    std::memcpy(tracker.smoothHistory, tracker.smoothHistory + firstKeptIndex,
                keep * sizeof tracker.smoothHistory[0]);
    std::memcpy(tracker.deviationHistory, tracker.deviationHistory + firstKeptIndex,
                keep * sizeof tracker.deviationHistory[0]);
    std::memcpy(tracker.rollHistory, tracker.rollHistory + firstKeptIndex,
                keep * sizeof tracker.rollHistory[0]);

    // The quiet sample moves with its entry, or is forgotten when dropped.
    tracker.quietIndex = tracker.quietIndex >= firstKeptIndex ? tracker.quietIndex - firstKeptIndex
                                                              : droppedQuietIndex;
    // A dropped baseline keeps its index: the roll entry there still holds the
    // baseline's roll until the renumbered stream overwrites it.
    if (tracker.baselineIndex >= firstKeptIndex) {
        tracker.baselineIndex -= firstKeptIndex;
    }
    tracker.sampleCount = keep;
    return keep;
}

Vector3 smoothSample(const PexlanSports& tracker, int index, float x, float y, float z) {
    if (index < unsmoothedSamples) {
        return {x, y, z};
    }
    const auto mean = [](float previous, float current, float beforePrevious) {
        return narrow((wide(previous) + wide(current) + wide(beforePrevious)) / 3.0);
    };
    return {mean(tracker.prevX, x, tracker.prev2X), mean(tracker.prevY, y, tracker.prev2Y),
            mean(tracker.prevZ, z, tracker.prev2Z)};
}

float deviationFromOneG(Vector3 s) {
    const float sumOfSquares =
        narrow(wide(s.x) * wide(s.x) + wide(s.y) * wide(s.y) + wide(s.z) * wide(s.z));
    const float length = narrow(std::sqrt(wide(sumOfSquares)));
    const float offset = narrow(wide(length) - 1.0);
    return canonical(narrow(std::fabs(wide(offset))));
}

float pitchOf(float smoothedY) {
    if (smoothedY >= 1.0f) {
        return -halfPi;
    }
    if (smoothedY <= -1.0f) {
        return halfPi;
    }
    return canonical(-narrow(std::asin(wide(smoothedY))));
}

float rollOf(Vector3 s, float previousRoll) {
    // With z exactly zero the quotient says nothing; hold the previous roll.
    if (s.z == 0.0f) {
        return previousRoll;
    }
    const float quotient = narrow(wide(s.x) / wide(s.z));
    const float angle = narrow(std::atan(wide(quotient)));
    float roll = angle;
    if (angle > rollClampLimit) {
        roll = halfPi;
    } else if (angle < -rollClampLimit) {
        roll = -halfPi;
    }
    if (s.x < 0.0f && s.z < 0.0f) {
        roll = narrow(wide(roll) - wide(pi));
    } else if (s.x > 0.0f && s.z < 0.0f) {
        roll = narrow(wide(roll) + wide(pi));
    }
    return canonical(roll);
}

void recordSmoothed(PexlanSports& tracker, int index, Vector3 smoothed, float deviation) {
    tracker.smoothHistory[index][0] = smoothed.x;
    tracker.smoothHistory[index][1] = smoothed.y;
    tracker.smoothHistory[index][2] = smoothed.z;
    tracker.deviationHistory[index] = deviation;
}

void rememberInputs(PexlanSports& tracker, float x, float y, float z, float deviation) {
    tracker.prev2X = tracker.prevX;
    tracker.prev2Y = tracker.prevY;
    tracker.prev2Z = tracker.prevZ;
    tracker.prevX = x;
    tracker.prevY = y;
    tracker.prevZ = z;
    tracker.prevDeviation = deviation;
}

void recordRoll(PexlanSports& tracker, int index, float roll) {
    tracker.rollHistory[index] = roll;
    tracker.lastRoll = roll;
}

void finishSample(PexlanSports& tracker, short action) {
    tracker.prevSidePosition = tracker.sidePosition;
    tracker.prevLiftPosition = tracker.liftPosition;
    tracker.sampleCount += 1;
    tracker.lastAction = action;
}

}  // namespace pexlan_sports::detail
