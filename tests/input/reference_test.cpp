// The resampler's fast paths against the rules as written
// (reference_resampler.h), over ten million grid samples of hostile streams:
// NaN payloads, infinities, huge and tiny values, gaps, repeated, backwards
// and packet-stamped times, with and without spreading, every map, and the
// reports split into calls at random in every way the library takes them.
// PEXLAN_REFERENCE_SAMPLES sets how many grid samples to compare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "input_test_support.h"
#include "reference_resampler.h"

namespace pexlan::input_test {
namespace {

constexpr std::uint64_t defaultSamples = 10000000;  // grid samples compared
constexpr std::size_t reportsPerStream = 40000;

std::uint64_t samplesWanted() {
    const char* text = std::getenv("PEXLAN_REFERENCE_SAMPLES");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : defaultSamples;
}

// Mostly ordinary values, some of every awkward kind.
float hostileValue(std::mt19937_64& random) {
    const std::uint32_t special[] = {0x7fc00000u, 0xffc12345u, 0x7f800001u, 0x7f800000u,
                                     0xff800000u, 0x00000001u, 0x80000000u, 0x7f7fffffu};
    const std::uint64_t roll = random() % 1000;
    if (roll < 4) {
        return fromBits(special[random() % 8]);
    }
    if (roll < 6) {
        return fromBits(static_cast<std::uint32_t>(random()));
    }
    return static_cast<float>(std::uniform_real_distribution<double>(-30.0, 30.0)(random));
}

pexlan_sports::ResamplerConfig hostileConfig(std::mt19937_64& random) {
    const int rates[] = {60, 100, 100, 125, 250, 333, 1000};
    const std::int64_t gaps[] = {0, 4000, 50000, 50000, 1000000};
    const char* maps[] = {"remote", "remote", "browser", "sdl", "ios", "browser:opposite"};
    pexlan_sports::ResamplerConfig config;
    config.rateHz = rates[random() % 7];
    config.maxGapUs = gaps[random() % 5];
    config.sharedTimeStepUs =
        random() % 3 == 0 ? 1000 + static_cast<std::int64_t>(random() % 4000) : 0;
    const std::string map = maps[random() % 6];
    if (random() % 8 == 0) {  // a map that scales up, so that finite values can overflow
        const int axes[3] = {0, 1, 2};
        const int signs[3] = {1, -1, -1};
        pexlan_sports::AxisMap::custom(axes, signs, 1e-37, config.axes);
    } else {
        pexlan_sports::AxisMap::parse(map.c_str(), 1.0, config.axes);
    }
    return config;
}

std::vector<Report> hostileReports(std::mt19937_64& random) {
    const double periods[] = {1e6 / 60, 1e6 / 200, 1e6 / 250, 1e6 / 1000, 1e6 / 2000};
    const double period = periods[random() % 5];
    std::vector<Report> reports;
    double t =
        static_cast<double>(static_cast<std::int64_t>(random() % 2000000000000) - 1000000000000);
    for (std::size_t i = 0; i < reportsPerStream; ++i) {
        const std::uint64_t roll = random() % 1000;
        std::int64_t tUs = static_cast<std::int64_t>(t);
        if (roll < 20 && !reports.empty()) {
            tUs = reports.back().tUs;  // a repeat, or a packet stamped alike
        } else if (roll < 30) {
            tUs -= static_cast<std::int64_t>(random() % 20000);  // backwards
        } else {
            if (roll < 35) {
                t += static_cast<double>(50000 + random() % 250000);  // a dropout
            }
            t += period * std::uniform_real_distribution<double>(0.6, 1.4)(random);
            tUs = static_cast<std::int64_t>(t);
        }
        reports.push_back({tUs, hostileValue(random), hostileValue(random), hostileValue(random)});
    }
    return reports;
}

// Feeds the reports in one of the library's ways, chosen at random for each
// stretch: process() in batches with little room, the single-report push(),
// or take() with process() draining what it leaves pending.
std::vector<GridSample> fedAtRandom(Resampler& resampler, const std::vector<Report>& reports,
                                    std::mt19937_64& random) {
    std::vector<GridSample> out;
    std::vector<GridSample> room(64);
    auto collect = [&out](const GridSample& s) { out.push_back(s); };
    std::size_t next = 0;
    while (next < reports.size() || resampler.pending() > 0) {
        const std::uint64_t way = random() % 3;
        const Report* from = reports.data() + next;
        if (way == 0 || next == reports.size()) {
            const std::size_t batch = std::min<std::size_t>(random() % 300, reports.size() - next);
            const std::size_t capacity = 1 + random() % room.size();
            const pexlan_sports::Progress done =
                resampler.process(from, batch, room.data(), capacity);
            out.insert(out.end(), room.data(), room.data() + done.samplesWritten);
            next += done.reportsUsed;
        } else if (way == 1) {
            resampler.push(from->tUs, from->x, from->y, from->z, collect);
            ++next;
        } else if (resampler.take(*from)) {
            ++next;
        } else {
            resampler.push(nullptr, 0, collect);
        }
    }
    return out;
}

TEST(ResamplerAgainstTheRules, EveryGridSampleOfHostileStreams) {
    const std::uint64_t wanted = samplesWanted();
    std::mt19937_64 random(20261215);
    std::uint64_t compared = 0;
    for (int stream = 0; compared < wanted; ++stream) {
        const pexlan_sports::ResamplerConfig config = hostileConfig(random);
        const std::vector<Report> reports = hostileReports(random);
        ReferenceResampler reference(config);
        std::vector<GridSample> expected;
        for (const Report& r : reports) {
            reference.add(r, expected);
        }
        Resampler resampler(config);
        const std::vector<GridSample> got = fedAtRandom(resampler, reports, random);
        ASSERT_EQ(got.size(), expected.size()) << "stream " << stream;
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(sameBits(got[i], expected[i]))
                << "stream " << stream << ", sample " << i << " at " << got[i].tUs << " us";
        }
        compared += got.size();
    }
    EXPECT_GE(compared, wanted);
}

}  // namespace
}  // namespace pexlan::input_test
