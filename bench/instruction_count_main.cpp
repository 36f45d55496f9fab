// Runs one loop over one stream, once, for callgrind to count:
//   pexlan_sports_instructions tracker|floor|cbatch STREAM
//   pexlan_sports_instructions adapter-push|adapter-batch STREAM@RATEHz
//   pexlan_sports_instructions session-steady STREAM
// and prints the number of samples made. scripts/instructions.sh collects
// only inside trackerPass, floorPass, pexlan_sports_process_batch,
// adapterPushPass, adapterBatchPass or sessionBatchPass, so building the
// stream and setting up do not count.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "adapter_reports.h"
#include "bench_streams.h"
#include "pexlan_sports_c.h"
#include "sample_loops.h"

namespace {

using namespace pexlan::bench;

// The adapter's passes; false for a mode or stream it does not know.
bool runAdapter(const char* mode, const char* name) {
    const ReportStream* stream = findReportStream(name);
    const bool push = std::strcmp(mode, "adapter-push") == 0;
    if (!stream || (!push && std::strcmp(mode, "adapter-batch") != 0)) {
        return false;
    }
    pexlan_sports::Resampler resampler;
    std::vector<pexlan_sports::GridSample> grid(stream->gridSamples);
    const std::size_t made =
        push ? adapterPushPass(resampler, stream->reports, grid.data())
             : adapterBatchPass(resampler, stream->reports, grid.data(), grid.size());
    std::printf("%zu\n", made);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strncmp(argv[1], "adapter-", 8) == 0) {
        if (runAdapter(argv[1], argv[2])) {
            return 0;
        }
        std::fprintf(stderr, "usage: %s adapter-push|adapter-batch STREAM@RATEHz\n", argv[0]);
        return 2;
    }
    const Stream* stream = argc == 3 ? findStream(argv[2]) : nullptr;
    const bool tracker = argc == 3 && std::strcmp(argv[1], "tracker") == 0;
    const bool floor = argc == 3 && std::strcmp(argv[1], "floor") == 0;
    const bool cBatch = argc == 3 && std::strcmp(argv[1], "cbatch") == 0;
    const bool session = argc == 3 && std::strcmp(argv[1], "session-steady") == 0;
    if (!stream || (!tracker && !floor && !cBatch && !session)) {
        std::fprintf(stderr, "usage: %s tracker|floor|cbatch|session-steady STREAM\n", argv[0]);
        return 2;
    }
    const std::vector<Sample>& samples = stream->samples;
    if (session) {
        auto instance = std::make_unique<pexlan_sports::Session>();
        const std::vector<pexlan_sports::Report> steady = steadySamples(*stream);
        std::vector<pexlan_sports::TrackedSample> tracked(steady.size());
        sessionBatchPass(*instance, steady, tracked.data(), tracked.size(), true);
    } else if (tracker) {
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
