// Runs the native library over a stream so the web tests can compare the
// browser build against it, bit for bit.
//
// Mode "outputs": reads raw little-endian float32 triples x, y, z (g) from
// standard input and writes one 16-byte record per sample: deviation, pitch,
// roll (float32) and action (int32).
//
// Mode "reports RATE_HZ MAX_GAP_US AXES": reads PexlanSportsReport records
// (24 bytes: int64 time in us, float32 x, y, z, 4 bytes of padding), feeds them
// through a session (pexlan_sports_input_c.h), finishes it, and writes the
// number of tracked samples (uint64) and one PexlanSportsTrackedSample
// (48 bytes) each, the number of events (uint64) and one PexlanSportsEvent
// (56 bytes) each, then the adapter's PexlanSportsInputCounters (72 bytes).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

struct SessionDeleter {
    void operator()(PexlanSportsSession* session) const { pexlan_sports_session_destroy(session); }
};
using SessionPointer = std::unique_ptr<PexlanSportsSession, SessionDeleter>;

// The session as the arguments configure it, or null after saying why.
SessionPointer createSession(const char* rateHz, const char* maxGapUs, const char* axes) {
    PexlanSportsResamplerConfig config;
    pexlan_sports_resampler_config_init(&config);
    config.rate_hz = static_cast<std::int32_t>(std::strtol(rateHz, nullptr, 10));
    config.max_gap_us = std::strtoll(maxGapUs, nullptr, 10);
    PexlanSportsInputStatus status = pexlan_sports_axis_map_parse(axes, 1.0, &config.axes);
    SessionPointer session;
    if (status == PEXLAN_SPORTS_INPUT_OK) {
        session.reset(pexlan_sports_session_create(&config, &status));
    }
    if (!session) {
        std::fprintf(stderr, "native_driver: %s\n", pexlan_sports_input_status_message(status));
    }
    return session;
}

struct Collected {
    std::vector<PexlanSportsTrackedSample> samples;
    std::vector<PexlanSportsEvent> events;
};

void collectSample(void* context, const PexlanSportsTrackedSample* sample) {
    static_cast<Collected*>(context)->samples.push_back(*sample);
}

void collectEvent(void* context, const PexlanSportsEvent* event) {
    static_cast<Collected*>(context)->events.push_back(*event);
}

template <typename Record>
void writeCounted(const std::vector<Record>& records) {
    const std::uint64_t count = records.size();
    std::fwrite(&count, sizeof count, 1, stdout);
    std::fwrite(records.data(), sizeof(Record), records.size(), stdout);
}

// Pushes the reports one at a time through the callback interface, a
// different path from the one the JavaScript layer takes, so the comparison
// also shows that the output does not depend on how reports reach the
// session.
int writeTrackedReports(const char* rateHz, const char* maxGapUs, const char* axes) {
    SessionPointer session = createSession(rateHz, maxGapUs, axes);
    if (!session) {
        return 1;
    }
    Collected collected;
    PexlanSportsReport report;
    while (std::fread(&report, sizeof report, 1, stdin) == 1) {
        pexlan_sports_session_push(session.get(), report.t_us, report.x, report.y, report.z,
                                   collectEvent, collectSample, &collected);
    }
    PexlanSportsEvent end;
    int ended = 0;
    pexlan_sports_session_finish(session.get(), &end, &ended);
    if (ended != 0) {
        collected.events.push_back(end);
    }
    writeCounted(collected.samples);
    writeCounted(collected.events);
    PexlanSportsInputCounters counters;
    pexlan_sports_session_counters(session.get(), &counters);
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
