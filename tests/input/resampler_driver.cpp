// Runs report streams from stdin through the resampler and writes its grid
// samples and counters to stdout, for the model comparison in
// differential_test.py. Each stream goes in one of three ways: in batches of
// random sizes with random output room, one report at a time through the
// single-report push(), or a random mix of take() and process().
//
// Input, one item per line:
//   stream RATE MAX_GAP_US MAP SEED SHARED_STEP_US MODE
//                                     starts a stream (MAP: a map's text;
//                                     MODE: batch, single or mixed)
//   T X Y Z                           one report: time in us, float bits in hex
//   end                               ends the stream
// Output per stream: one line "T X Y Z" per grid sample (bits in hex), then
// "counters ACCEPTED DROPPED HELD NON_FINITE SAMPLES FIRST LAST SHARED".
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

constexpr std::size_t maxRoom = 50;  // samples per process() call at most

// One process() call of 0 to 20 reports (none when `drainOnly`) with room
// for 1 to maxRoom samples; returns the reports it used.
std::size_t processSome(pexlan_sports::Resampler& resampler, const Report* reports,
                        std::size_t left, std::mt19937_64& random, bool drainOnly) {
    std::vector<GridSample> room(maxRoom);
    const std::size_t batch = drainOnly ? 0 : std::min<std::size_t>(random() % 21, left);
    const std::size_t capacity = 1 + random() % maxRoom;
    const pexlan_sports::Progress done = resampler.process(reports, batch, room.data(), capacity);
    writeSamples(room, done.samplesWritten);
    return done.reportsUsed;
}

void run(pexlan_sports::Resampler& resampler, const std::vector<Report>& reports,
         std::uint64_t seed, const std::string& mode) {
    std::mt19937_64 random(seed);
    std::size_t next = 0;
    while (next < reports.size() || resampler.pending() > 0) {
        const Report* from = reports.data() + next;
        const std::size_t left = reports.size() - next;
        if (mode == "single") {
            resampler.push(from->tUs, from->x, from->y, from->z, [](const GridSample& s) {
                writeSamples(std::vector<GridSample>{s}, 1);
            });
            ++next;
        } else if (mode == "mixed" && left > 0 && random() % 2 == 0) {
            if (resampler.take(*from)) {
                ++next;
            } else {
                processSome(resampler, from, left, random, true);
            }
        } else {
            next += processSome(resampler, from, left, random, false);
        }
    }
    const pexlan_sports::InputCounters c = resampler.counters();
    std::printf("counters %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64
                " %" PRId64 " %" PRIu64 "\n",
                c.accepted, c.dropped, c.heldGaps, c.nonFinite, c.samples, c.firstUs, c.lastUs,
                c.sharedTime);
}

}  // namespace

int main() {
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        int rate = 0;
        std::int64_t maxGap = 0;
        char mapText[32] = {0};
        char mode[16] = {0};
        unsigned long long seed = 0;
        std::int64_t sharedStep = 0;
        if (std::sscanf(line, "stream %d %" SCNd64 " %31s %llu %" SCNd64 " %15s", &rate, &maxGap,
                        mapText, &seed, &sharedStep, mode) != 6) {
            return kExitMalformed;
        }
        pexlan_sports::ResamplerConfig config;
        config.rateHz = rate;
        config.maxGapUs = maxGap;
        config.sharedTimeStepUs = sharedStep;
        if (config.check() != pexlan_sports::InputStatus::ok ||
            pexlan_sports::AxisMap::parse(mapText, 1.0, config.axes) !=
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
        run(resampler, reports, seed, mode);
    }
    return 0;
}
