// Runs the native library over a stream so the web tests can compare the
// browser build against it, bit for bit.
//
// Mode "outputs": reads raw little-endian float32 triples x, y, z (g) from
// standard input and writes one 16-byte record per sample: deviation, pitch,
// roll (float32) and action (int32).
//
// Mode "reports RATE_HZ MAX_GAP_US AXES": reads PexlanSportsReport records
// (24 bytes: int64 time in us, float32 x, y, z, 4 bytes of padding), feeds them
// through the input adapter and its tracker (pexlan_sports_input_c.h), and
// writes one PexlanSportsTrackedSample (40 bytes) per grid sample, then the
// adapter's PexlanSportsInputCounters (64 bytes).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pexlan_sports.h"
#include "pexlan_sports_input_c.h"

namespace {

struct Output {
    float deviation, pitch, roll;
    std::int32_t action;
};
static_assert(sizeof(Output) == 16, "records are read back as 16 bytes");

template <typename PerSample>
bool forEachSample(PerSample perSample) {
    constexpr std::size_t chunkSamples = 4096;
    static float samples[chunkSamples * 3];
    auto tracker = std::make_unique<PexlanSports>();
    long index = 0;
    std::size_t floats;
    while ((floats = std::fread(samples, sizeof(float), chunkSamples * 3, stdin)) > 0) {
        if (floats % 3 != 0) {
            std::fprintf(stderr, "native_driver: input ends inside a sample\n");
            return false;
        }
        for (std::size_t i = 0; i < floats; i += 3) {
            Output out{};
            short action = ActionNone;
            tracker->pexlanSpors(samples[i], samples[i + 1], samples[i + 2], out.deviation, action,
                                 out.pitch, out.roll);
            out.action = action;
            perSample(index++, out);
        }
    }
    return true;
}

int writeOutputs() {
    return forEachSample([](long, const Output& out) { std::fwrite(&out, sizeof out, 1, stdout); })
               ? 0
               : 1;
}

struct InputDeleter {
    void operator()(PexlanSportsTrackedInput* input) const {
        pexlan_sports_tracked_input_destroy(input);
    }
};
using TrackedInputPointer = std::unique_ptr<PexlanSportsTrackedInput, InputDeleter>;

// The adapter as the arguments configure it, or null after saying why.
TrackedInputPointer createInput(const char* rateHz, const char* maxGapUs, const char* axes) {
    PexlanSportsResamplerConfig config;
    pexlan_sports_resampler_config_init(&config);
    config.rate_hz = static_cast<std::int32_t>(std::strtol(rateHz, nullptr, 10));
    config.max_gap_us = std::strtoll(maxGapUs, nullptr, 10);
    PexlanSportsInputStatus status = pexlan_sports_axis_map_by_name(axes, &config.axes);
    TrackedInputPointer input;
    if (status == PEXLAN_SPORTS_INPUT_OK) {
        input.reset(pexlan_sports_tracked_input_create(&config, &status));
    }
    if (!input) {
        std::fprintf(stderr, "native_driver: %s\n", pexlan_sports_input_status_message(status));
    }
    return input;
}

void writeTrackedSample(void*, const PexlanSportsTrackedSample* sample) {
    std::fwrite(sample, sizeof *sample, 1, stdout);
}

// Pushes the reports in chunks through the callback interface, a different
// path from the one the JavaScript layer takes, so the comparison also shows
// that the output does not depend on how reports reach the adapter.
int writeTrackedReports(const char* rateHz, const char* maxGapUs, const char* axes) {
    TrackedInputPointer input = createInput(rateHz, maxGapUs, axes);
    if (!input) {
        return 1;
    }
    constexpr std::size_t chunkReports = 1000;
    static PexlanSportsReport reports[chunkReports];
    std::size_t count;
    while ((count = std::fread(reports, sizeof reports[0], chunkReports, stdin)) > 0) {
        pexlan_sports_tracked_input_push_batch(input.get(), reports, count, writeTrackedSample,
                                               nullptr);
    }
    PexlanSportsInputCounters counters;
    pexlan_sports_tracked_input_counters(input.get(), &counters);
    std::fwrite(&counters, sizeof counters, 1, stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "outputs") == 0) {
        return writeOutputs();
    }
    if (argc == 5 && std::strcmp(argv[1], "reports") == 0) {
        return writeTrackedReports(argv[2], argv[3], argv[4]);
    }
    std::fprintf(stderr,
                 "usage: native_driver outputs < samples.f32\n"
                 "       native_driver reports RATE_HZ MAX_GAP_US AXES < reports.bin\n");
    return 2;
}
