// A long, varied and reproducible sample stream for the checks that run a
// tracker far beyond what a unit test scripts by hand: the cross-build
// comparison, the soak and the threaded test.
#ifndef PEXLAN_GENERATED_STREAM_H
#define PEXLAN_GENERATED_STREAM_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "motion_synth.h"

namespace pexlan::test {

// At least `samples` samples (the last episode runs to its end), the same for
// a seed on every build. Episodes, chosen at random: rests at assorted
// orientations with and without noise, strokes in all four directions,
// thrusts, pumped lift strokes, holds at exact threshold values, non-finite
// and extreme bursts (NaN payloads, infinities, subnormals, signed zeros,
// the largest floats) and raw random bit patterns.
std::vector<synth::Sample> generatedStream(std::size_t samples, std::uint64_t seed);

}  // namespace pexlan::test

#endif  // PEXLAN_GENERATED_STREAM_H
