// The two loops every stream is measured with: the tracker itself, and the
// floor, the math that any implementation of the tracker has to do per sample.
// Kept out of line (in their own translation unit) so that timing and
// instruction counting see exactly one call per stream pass.
#ifndef PEXLAN_BENCH_SAMPLE_LOOPS_H
#define PEXLAN_BENCH_SAMPLE_LOOPS_H

#include <cstddef>

#include "motion_synth.h"
#include "pexlan_sports.h"

namespace pexlan::bench {

struct TrackerOutput {
    float deviation;  // g
    short action;
    float pitch;  // rad
    float roll;   // rad
};

struct FloorOutput {
    float deviation;  // g
    float pitch;      // rad
    float roll;       // rad
};

// Feeds `count` samples to the tracker, one pexlanSpors() call each.
void trackerPass(PexlanSports& tracker, const synth::Sample* samples, std::size_t count,
                 TrackerOutput* outputs);

// For each sample only what a call cannot avoid: the three-sample mean, the
// length of the mean and its distance from 1 g, asin for the pitch, the
// quotient and atan for the roll, with the tracker's double arithmetic and
// float roundings. No clamps, quadrants, histories or recognisers.
void floorPass(const synth::Sample* samples, std::size_t count, FloorOutput* outputs);

}  // namespace pexlan::bench

#endif  // PEXLAN_BENCH_SAMPLE_LOOPS_H
