// Stage functions of the per-sample pipeline. Internal: nothing here is
// exported from the shared library.
//
// Every stage reads and writes only the tracker's members and the values of
// the current call passed to it. Arithmetic is carried out in double and
// rounded to float exactly where the comments say: those rounding points
// decide the output bits, so keep them when editing.
//
// The library is built with link-time optimisation where the toolchain
// supports it, so these calls are inlined into pexlanSpors() although each
// stage keeps its own source file.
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

// A NaN result carries no number, only bits that depend on the processor and
// on the operand order the compiler chose: x86-64 propagates an operand's
// payload, WebAssembly leaves the sign open, other processors return a
// default NaN of their own. Every NaN the tracker reports is therefore this
// one, the same bits on every build.
inline float canonicalNaN() {
    constexpr std::uint32_t quietNaNBits = 0x7fc00000u;  // positive, quiet, payload 0
    float nan;
    std::memcpy(&nan, &quietNaNBits, sizeof nan);
    return nan;
}

// v, or the canonical NaN when v is any NaN.
inline float canonical(float v) {
    return std::isnan(v) ? canonicalNaN() : v;
}

// The exact bits of a float: tells +0 from -0 and one NaN from another, where
// == cannot.
inline std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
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

// The three reported values; a NaN among them is the canonical one.
float deviationFromOneG(Vector3 smoothed);           // g
float pitchOf(float smoothedY);                      // rad
float rollOf(Vector3 smoothed, float previousRoll);  // rad

// Stores the smoothed sample and its deviation at index.
void recordSmoothed(PexlanSports& tracker, int index, Vector3 smoothed, float deviation);

// Remembers the raw sample and the deviation for the next call's smoothing
// and activity test. Runs after the activity test has read the old values.
void rememberInputs(PexlanSports& tracker, float x, float y, float z, float deviation);

// Stores the roll at index and remembers it for the next call.
void recordRoll(PexlanSports& tracker, int index, float roll);

// Remembers the stroke positions and the final action for the next call and
// advances sampleCount.
void finishSample(PexlanSports& tracker, short action);

// --- recognisers ---

// Returns ActionThrust while a thrust is in progress, ActionNone otherwise.
short detectThrust(PexlanSports& tracker, int index, float smoothedY, float deviation);

// The activity test, stroke start and stroke end. Returns action, or
// ActionNone on the call that ends a stroke. Reads the previous call's inputs,
// so it runs before rememberInputs(); the thrust detector has already run.
short startOrEndStroke(PexlanSports& tracker, int index, Vector3 smoothed, float deviation,
                       short action);

// Integration and direction of a running stroke; returns action unchanged
// when no stroke runs. Reads the roll of the baseline sample, which may be
// this call's own, so it runs after recordRoll(). Sets lift to this call's
// lift component (0 when no stroke runs).
short advanceStroke(PexlanSports& tracker, Vector3 smoothed, short action, float& lift);

// Fills the cache of the cosine and sine of the baseline roll for roll; the
// constructor calls it so that the cache is never empty.
void cacheBaselineRotation(PexlanSports& tracker, float roll);

// Returns ActionRepeat once a lift stroke has been pumped three times,
// otherwise action unchanged.
short countRepeats(PexlanSports& tracker, short action, float lift);

}  // namespace pexlan_sports::detail

#endif  // PEXLAN_SPORTS_INTERNAL_H
