// Runs one loop over one stream, once, for callgrind to count:
//   pexlan_sports_instructions tracker|floor|cbatch STREAM
// scripts/instructions.sh collects only inside trackerPass, floorPass or
// pexlan_sports_process_batch, so building the stream and setting up do not
// count.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_streams.h"
#include "pexlan_sports_c.h"
#include "sample_loops.h"

int main(int argc, char** argv) {
    using namespace pexlan::bench;
    const Stream* stream = argc == 3 ? findStream(argv[2]) : nullptr;
    const bool tracker = argc == 3 && std::strcmp(argv[1], "tracker") == 0;
    const bool floor = argc == 3 && std::strcmp(argv[1], "floor") == 0;
    const bool cBatch = argc == 3 && std::strcmp(argv[1], "cbatch") == 0;
    if (!stream || (!tracker && !floor && !cBatch)) {
        std::fprintf(stderr, "usage: %s tracker|floor|cbatch STREAM\n", argv[0]);
        return 2;
    }
    const std::vector<Sample>& samples = stream->samples;
    if (tracker) {
        auto instance = std::make_unique<PexlanSports>();
        std::vector<TrackerOutput> outputs(samples.size());
        trackerPass(*instance, samples.data(), samples.size(), outputs.data());
    } else if (cBatch) {
        std::vector<float> values;
        for (const Sample& s : samples) {
            values.insert(values.end(), {s.x, s.y, s.z});
        }
        std::vector<PexlanSportsResult> results(samples.size());
        PexlanSportsTracker* instance = pexlan_sports_create();
        pexlan_sports_process_batch(instance, values.data(), samples.size(), results.data());
        pexlan_sports_destroy(instance);
    } else {
        std::vector<FloorOutput> outputs(samples.size());
        floorPass(samples.data(), samples.size(), outputs.data());
    }
    std::printf("%zu\n", samples.size());
    return 0;
}
