// Runs report streams from stdin through the resampler and writes its grid
// samples and counters to stdout, for the model comparison in
// differential_test.py. Each stream is split into calls of random sizes with
// random output room, so the comparison also covers batching.
//
// Input, one item per line:
//   stream RATE MAX_GAP_US MAP SEED   starts a stream (MAP: remote, browser, sdl)
//   T X Y Z                           one report: time in us, float bits in hex
//   end                               ends the stream
// Output per stream: one line "T X Y Z" per grid sample (bits in hex), then
// "counters ACCEPTED DROPPED HELD NON_FINITE SAMPLES FIRST LAST".
// Malformed input gives exit status 2.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pexlan_sports_input.h"

namespace {

using pexlan_sports::GridSample;
using pexlan_sports::Report;

const int kExitMalformed = 2;

float floatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void writeSamples(const std::vector<GridSample>& samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::printf("%" PRId64 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 "\n", samples[i].tUs,
                    bitsOf(samples[i].x), bitsOf(samples[i].y), bitsOf(samples[i].z));
    }
}

// Pushes the stream in calls of 0 to 20 reports with room for 1 to 50 samples.
void run(pexlan_sports::Resampler& resampler, const std::vector<Report>& reports,
         std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<GridSample> room(50);
    std::size_t next = 0;
    while (next < reports.size() || resampler.pending() > 0) {
        const std::size_t batch = std::min<std::size_t>(random() % 21, reports.size() - next);
        const std::size_t capacity = 1 + random() % room.size();
        const pexlan_sports::Progress done =
            resampler.process(reports.data() + next, batch, room.data(), capacity);
        writeSamples(room, done.samplesWritten);
        next += done.reportsUsed;
    }
    const pexlan_sports::InputCounters c = resampler.counters();
    std::printf("counters %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64
                " %" PRId64 "\n",
                c.accepted, c.dropped, c.heldGaps, c.nonFinite, c.samples, c.firstUs, c.lastUs);
}

}  // namespace

int main() {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        int rate = 0;
        std::int64_t maxGap = 0;
        char mapName[16] = {0};
        unsigned long long seed = 0;
        if (std::sscanf(line, "stream %d %" SCNd64 " %15s %llu", &rate, &maxGap, mapName, &seed) !=
            4) {
            return kExitMalformed;
        }
        pexlan_sports::ResamplerConfig config;
        config.rateHz = rate;
        config.maxGapUs = maxGap;
        if (config.check() != pexlan_sports::InputStatus::ok ||
            pexlan_sports::AxisMap::byName(mapName, config.axes) !=
                pexlan_sports::InputStatus::ok) {
            return kExitMalformed;
        }
        std::vector<Report> reports;
        while (std::fgets(line, sizeof line, stdin) && std::strncmp(line, "end", 3) != 0) {
            std::int64_t t = 0;
            std::uint32_t x = 0, y = 0, z = 0;
            if (std::sscanf(line, "%" SCNd64 " %" SCNx32 " %" SCNx32 " %" SCNx32, &t, &x, &y, &z) !=
                4) {
                return kExitMalformed;
            }
            reports.push_back(Report{t, floatFromBits(x), floatFromBits(y), floatFromBits(z)});
        }
        pexlan_sports::Resampler resampler(config);
        run(resampler, reports, seed);
    }
    return 0;
}
