// Stage functions of the per-sample pipeline. Internal: nothing here is
// exported from the shared library.
//
// Every stage reads and writes only the tracker's members and the values of
// the current call passed to it. Arithmetic is carried out in double and
// rounded to float exactly where the comments say: those rounding points
// decide the output bits, so keep them when editing.
#ifndef PEXLAN_SPORTS_INTERNAL_H
#define PEXLAN_SPORTS_INTERNAL_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "pexlan_sports.h"

namespace pexlan_sports::detail {

// Widening and rounding, named so the rounding points stand out in formulas.
inline double wide(float v) {
    return static_cast<double>(v);
}
inline float narrow(double v) {
    return static_cast<float>(v);
}

// When both operands of an operation are NaN, the hardware returns one of
// them, and which one depends on the operand order the compiler chose: it may
// swap the operands of + and *. PinnedDouble fixes the choice to the left
// operand as written (quieted), so NaN payloads and signs come out the same
// on every build. A NaN the operation itself creates (inf - inf, 0 * inf) is
// the hardware's default NaN either way.
struct PinnedDouble {
    double value;
};

inline double quieted(double nan) {
    constexpr std::uint64_t quietBit = std::uint64_t{1} << 51;
    std::uint64_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    bits |= quietBit;
    std::memcpy(&nan, &bits, sizeof bits);
    return nan;
}

inline PinnedDouble pinned(double result, double left, double right) {
    if (!std::isnan(result)) {
        return {result};
    }
    if (std::isnan(left)) {
        return {quieted(left)};
    }
    if (std::isnan(right)) {
        return {quieted(right)};
    }
    return {result};
}

inline PinnedDouble operator+(PinnedDouble a, PinnedDouble b) {
    return pinned(a.value + b.value, a.value, b.value);
}
inline PinnedDouble operator-(PinnedDouble a, PinnedDouble b) {
    return pinned(a.value - b.value, a.value, b.value);
}
inline PinnedDouble operator*(PinnedDouble a, PinnedDouble b) {
    return pinned(a.value * b.value, a.value, b.value);
}
inline PinnedDouble operator/(PinnedDouble a, PinnedDouble b) {
    return pinned(a.value / b.value, a.value, b.value);
}
inline PinnedDouble operator*(double a, PinnedDouble b) {
    return PinnedDouble{a} * b;
}
inline PinnedDouble operator*(PinnedDouble a, double b) {
    return a * PinnedDouble{b};
}
inline PinnedDouble operator/(PinnedDouble a, double b) {
    return a / PinnedDouble{b};
}

inline double valueOf(double v) {
    return v;
}
inline double valueOf(PinnedDouble v) {
    return v.value;
}

// Evaluates `formula` (a generic lambda over its operands) in double and
// rounds the result to float. Only when the result is NaN is the formula
// evaluated again with the NaN choice pinned, so ordinary samples pay one test.
template <typename Formula, typename... Operands>
float roundedResult(Formula formula, Operands... operands) {
    const double fast = valueOf(formula(static_cast<double>(operands)...));
    if (!std::isnan(fast)) {
        return narrow(fast);
    }
    return narrow(valueOf(formula(PinnedDouble{static_cast<double>(operands)}...)));
}

struct Vector3 {
    float x, y, z;  // g
};

// --- sample step (sample_step.cpp) ---

// Keeps sampleCount below the history length, renumbering the index members
// with the entries they belong to. Returns the index of this call's sample.
int compactHistories(PexlanSports& tracker);

// Three-sample mean of the raw inputs; the raw sample itself for the first
// three samples of a tracker's life.
Vector3 smoothSample(const PexlanSports& tracker, int index, float x, float y, float z);

float deviationFromOneG(Vector3 smoothed);           // g
float pitchOf(float smoothedY);                      // rad
float rollOf(Vector3 smoothed, float previousRoll);  // rad

void recordSample(PexlanSports& tracker, int index, Vector3 smoothed, float deviation, float roll);

// Remembers this call's values for the next call and advances sampleCount.
void finishSample(PexlanSports& tracker, float x, float y, float z, float deviation, float roll,
                  short action);

// --- recognisers ---

// Returns ActionThrust while a thrust is in progress, ActionNone otherwise.
short detectThrust(PexlanSports& tracker, int index, float smoothedY, float deviation);

// Runs the activity test and the stroke state machine. May overwrite action;
// sets lift to this call's lift component when a stroke is running.
void trackStroke(PexlanSports& tracker, int index, Vector3 smoothed, float deviation, short& action,
                 float& lift);

// Returns ActionRepeat once a lift stroke has been pumped three times,
// otherwise action unchanged.
short countRepeats(PexlanSports& tracker, short action, float lift);

}  // namespace pexlan_sports::detail

#endif  // PEXLAN_SPORTS_INTERNAL_H
