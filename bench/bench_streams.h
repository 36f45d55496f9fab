// The sample streams every benchmark and instruction count runs on: scripted
// controller motion from the synthesizer, each long enough to cross several
// history compactions.
#ifndef PEXLAN_BENCH_STREAMS_H
#define PEXLAN_BENCH_STREAMS_H

#include <string>
#include <vector>

#include "motion_synth.h"

namespace pexlan::bench {

using synth::Sample;

struct Stream {
    std::string name;
    std::vector<Sample> samples;
};

// rest, swinging, thrusts, pumped, hostile; built once, in that order.
const std::vector<Stream>& benchmarkStreams();

// The stream called `name`, or nullptr.
const Stream* findStream(const std::string& name);

}  // namespace pexlan::bench

#endif  // PEXLAN_BENCH_STREAMS_H
