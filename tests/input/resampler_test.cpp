// The resampler's rules, each as a table of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "input_test_support.h"

namespace pexlan::input_test {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

ResamplerConfig configOf(int rateHz, std::int64_t maxGapUs = ResamplerConfig::defaultMaxGapUs) {
    ResamplerConfig config;
    config.rateHz = rateHz;
    config.maxGapUs = maxGapUs;
    return config;
}

// Grid time k as written: t0 + floor((k * 1000000 + rate / 2) / rate), in
// exact integer arithmetic (rate / 2 may be a half).
std::int64_t gridTime(std::int64_t t0, std::int64_t k, std::int64_t rate) {
    return t0 + (2 * k * 1000000 + rate) / (2 * rate);
}

struct StreamCase {
    const char* name;
    int rateHz;             // grid rate, Hz
    int reportHz;           // nominal report rate, Hz
    double jitter;          // share of a report period
    double drops;           // share of reports left out
    std::int64_t maxGapUs;  // us
};

const StreamCase streamCases[] = {
    {"steady 100 into 100", 100, 100, 0.0, 0.0, 50000},
    {"1000 jittered into 100", 100, 1000, 0.3, 0.05, 50000},
    {"250 jittered into 100", 100, 250, 0.3, 0.05, 50000},
    {"60 jittered into 100", 100, 60, 0.3, 0.05, 50000},
    {"200 into odd 7", 7, 200, 0.3, 0.2, 50000},
    {"90 into 333, all held", 333, 90, 0.3, 0.05, 0},
    {"1000 into 1000000", 1000000, 1000, 0.3, 0.05, 50000},
    {"1000 into 1", 1, 1000, 0.3, 0.5, 50000},
};

// ctest lists each case by its name, not by a dump of its bytes.
void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class GridTimes : public ::testing::TestWithParam<StreamCase> {};

// Every grid time up to the last accepted report, and no other, whatever the
// rate, jitter or drops.
TEST_P(GridTimes, AreExactlyTheFormulaUpToTheLastReport) {
    const StreamCase& c = GetParam();
    const std::vector<Report> reports = jitteredReports(11, c.reportHz, c.jitter, c.drops, 400);
    Resampler resampler(configOf(c.rateHz, c.maxGapUs));
    const std::vector<GridSample> out = resampled(resampler, reports);

    const std::int64_t t0 = reports.front().tUs;
    const std::int64_t last = reports.back().tUs;
    std::int64_t k = 0;
    for (; gridTime(t0, k, c.rateHz) <= last; ++k) {
        ASSERT_LT(static_cast<std::size_t>(k), out.size());
        ASSERT_EQ(out[k].tUs, gridTime(t0, k, c.rateHz)) << "k " << k;
    }
    EXPECT_EQ(out.size(), static_cast<std::size_t>(k));
    EXPECT_EQ(resampler.counters().samples, out.size());
    EXPECT_EQ(resampler.pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, GridTimes, ::testing::ValuesIn(streamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// floor((k * 1000000 + rate / 2) / rate) exactly, for any k an int64 span
// reaches.
__extension__ typedef unsigned __int128 Wide;  // no k of an int64 span overflows it

std::uint64_t formulaOffsetUs(std::uint64_t k, std::uint64_t rate) {
    const Wide twice = Wide{2} * k * 1000000 + rate;
    return static_cast<std::uint64_t>(twice / (Wide{2} * rate));
}

// Steps `steps` times from clock, checking every offset and the count of grid
// times up to it and just before it.
void expectFormula(pexlan_sports::GridClock clock, int steps) {
    const std::uint64_t rate = static_cast<std::uint64_t>(clock.rateHz());
    for (int i = 0; i < steps; ++i, clock.advance()) {
        const std::uint64_t k = clock.index();
        ASSERT_EQ(clock.offsetUs(), formulaOffsetUs(k, rate)) << rate << " Hz, k " << k;
        ASSERT_EQ(clock.countUpTo(clock.offsetUs()), k + 1) << rate << " Hz, k " << k;
        if (k > 0) {
            ASSERT_EQ(clock.countUpTo(clock.offsetUs() - 1), k) << rate << " Hz, k " << k;
        }
    }
}

// Grid indices far into a stream at `rate`, up to the last an int64 span
// reaches.
std::vector<std::uint64_t> farIndices(std::uint64_t rate) {
    const std::uint64_t lastIndex = rate * (std::numeric_limits<std::int64_t>::max() / 1000000);
    return {1ull << 20, rate << 33, lastIndex / 3 + 12345, lastIndex - 3 * rate - 3};
}

// The grid clock steps without a division, carrying a remainder; it must
// agree with the formula for every rate a device may have, at the start of a
// stream and far into it.
TEST(GridClock, IsTheFormulaForEveryRateAndIndex) {
    using pexlan_sports::GridClock;
    for (int rate = 1; rate <= 1000; ++rate) {
        expectFormula(GridClock(rate), 2 * rate + 3);
        if (rate % 37 == 1) {
            for (const std::uint64_t k : farIndices(static_cast<std::uint64_t>(rate))) {
                expectFormula(GridClock::at(rate, k), 2 * rate + 3);
            }
        }
    }
    const int spread[] = {1001, 1024, 4096, 44100, 65537, 99991, 128000, 524288, 999999, 1000000};
    for (const int rate : spread) {
        expectFormula(GridClock(rate), 3000);
        for (const std::uint64_t k : farIndices(static_cast<std::uint64_t>(rate))) {
            expectFormula(GridClock::at(rate, k), 500);
        }
    }
}

// One expected stream: the reports, the grid samples they give.
struct ExactCase {
    const char* name;
    ResamplerConfig config;
    std::vector<Report> reports;
    std::vector<GridSample> expected;
};

std::vector<ExactCase> exactCases() {
    return {
        {"grid time on a report takes it exactly",
         configOf(100),
         {{0, 0.1f, 0.2f, 0.3f}, {10000, 0.7f, -0.9f, 1.1f}},
         {{0, 0.1f, 0.2f, 0.3f}, {10000, 0.7f, -0.9f, 1.1f}}},
        {"exact slope: a quarter of the way",
         configOf(100),
         {{5, 0.0f, 1.0f, -2.0f}, {8005, 0.0f, 1.0f, -2.0f}, {40005, 4.0f, -3.0f, 2.0f}},
         {{5, 0.0f, 1.0f, -2.0f},
          {10005, 0.25f, 0.75f, -1.75f},
          {20005, 1.5f, -0.5f, -0.5f},
          {30005, 2.75f, -1.75f, 0.75f},
          {40005, 4.0f, -3.0f, 2.0f}}},
        {"interpolation rounds once from double",
         configOf(100),
         {{0, 0.0f, 0.0f, 0.0f}, {5000, 0.0f, 0.0f, 0.0f}, {35000, 0.1f, 1.0f, 3.0f}},
         {{0, 0.0f, 0.0f, 0.0f},
          {10000, static_cast<float>(0.0 + (static_cast<double>(0.1f) - 0.0) * (5000.0 / 30000.0)),
           static_cast<float>(5000.0 / 30000.0), 0.5f},
          {20000, static_cast<float>(static_cast<double>(0.1f) * (15000.0 / 30000.0)), 0.5f, 1.5f},
          {30000, static_cast<float>(static_cast<double>(0.1f) * (25000.0 / 30000.0)),
           static_cast<float>(25000.0 / 30000.0), 2.5f}}},
        {"a gap of exactly the maximum is bridged",
         configOf(100, 50000),
         {{0, 0.0f, 0.0f, 1.0f}, {50000, 1.0f, 0.0f, 1.0f}},
         {{0, 0.0f, 0.0f, 1.0f},
          {10000, 0.2f, 0.0f, 1.0f},
          {20000, 0.4f, 0.0f, 1.0f},
          {30000, static_cast<float>(0.6), 0.0f, 1.0f},
          {40000, 0.8f, 0.0f, 1.0f},
          {50000, 1.0f, 0.0f, 1.0f}}},
        {"one microsecond more is held",
         configOf(100, 50000),
         {{0, 0.0f, 0.0f, 1.0f}, {50001, 1.0f, 0.0f, 1.0f}},
         {{0, 0.0f, 0.0f, 1.0f},
          {10000, 0.0f, 0.0f, 1.0f},
          {20000, 0.0f, 0.0f, 1.0f},
          {30000, 0.0f, 0.0f, 1.0f},
          {40000, 0.0f, 0.0f, 1.0f},
          {50000, 0.0f, 0.0f, 1.0f}}},
        {"repeated and backwards times are dropped",
         configOf(100),
         {{0, 0.0f, 0.0f, 1.0f},
          {0, 9.0f, 9.0f, 9.0f},
          {-20000, 9.0f, 9.0f, 9.0f},
          {20000, 2.0f, 0.0f, 1.0f},
          {20000, 9.0f, 9.0f, 9.0f}},
         {{0, 0.0f, 0.0f, 1.0f}, {10000, 1.0f, 0.0f, 1.0f}, {20000, 2.0f, 0.0f, 1.0f}}},
        {"odd rate rounds half up: 3 Hz",
         configOf(3),
         {{0, 0.0f, 0.0f, 0.0f}, {1000000, 3.0f, 0.0f, 0.0f}},
         {{0, 0.0f, 0.0f, 0.0f},
          {0, 0.0f, 0.0f, 0.0f},
          {0, 0.0f, 0.0f, 0.0f},
          {1000000, 3.0f, 0.0f, 0.0f}}},
        {"between two negative zeros the formula gives +0",
         configOf(100),
         {{0, -0.0f, -0.0f, -0.0f}, {20000, -0.0f, -0.0f, -0.0f}},
         {{0, -0.0f, -0.0f, -0.0f}, {10000, 0.0f, 0.0f, 0.0f}, {20000, -0.0f, -0.0f, -0.0f}}},
        {"a NaN travels only between its neighbours",
         configOf(100),
         {{0, 1.0f, 1.0f, 1.0f},
          {10000, 1.0f, 1.0f, 1.0f},
          {15000, nan, 1.0f, -inf},
          {20000, 1.0f, 1.0f, 1.0f},
          {30000, 1.0f, 1.0f, 1.0f}},
         {{0, 1.0f, 1.0f, 1.0f},
          {10000, 1.0f, 1.0f, 1.0f},
          {20000, 1.0f, 1.0f, 1.0f},
          {30000, 1.0f, 1.0f, 1.0f}}},
        {"a NaN within reach of the grid",
         configOf(100),
         {{0, 1.0f, 1.0f, 1.0f},
          {5000, 1.0f, 1.0f, 1.0f},
          {12000, nan, 1.0f, inf},
          {25000, 2.0f, 3.0f, 1.0f},
          {30000, 2.0f, 3.0f, 1.0f}},
         {{0, 1.0f, 1.0f, 1.0f},
          {10000, nan, 1.0f, inf},
          {20000, nan, static_cast<float>(1.0 + 2.0 * (8000.0 / 13000.0)), nan},
          {30000, 2.0f, 3.0f, 1.0f}}},
    };
}

// The odd-rate case's grid times, computed by the formula rather than typed.
std::vector<GridSample> withGridTimes(std::vector<GridSample> samples, int rateHz) {
    for (std::size_t k = 0; k < samples.size(); ++k) {
        samples[k].tUs = gridTime(samples.front().tUs, static_cast<std::int64_t>(k), rateHz);
    }
    return samples;
}

TEST(ResamplerRules, ExactCases) {
    for (ExactCase c : exactCases()) {
        if (c.config.rateHz == 3) {
            c.expected = withGridTimes(c.expected, 3);
            ASSERT_EQ(c.expected[1].tUs, 333333);
            ASSERT_EQ(c.expected[2].tUs, 666667);
        }
        const std::vector<GridSample> out = resampled(c.config, c.reports);
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const GridSample& got = out[i];
            const GridSample& want = c.expected[i];
            EXPECT_EQ(got.tUs, want.tUs) << c.name << " sample " << i;
            // NaN compares by kind; every other value by its bits.
            for (const auto& pair : {std::make_pair(got.x, want.x), std::make_pair(got.y, want.y),
                                     std::make_pair(got.z, want.z)}) {
                if (std::isnan(pair.second)) {
                    EXPECT_TRUE(std::isnan(pair.first)) << c.name << " sample " << i;
                } else {
                    EXPECT_EQ(bitsOf(pair.first), bitsOf(pair.second))
                        << c.name << " sample " << i << ": " << pair.first << " vs " << pair.second;
                }
            }
        }
    }
}

// A steady stream on the grid's own rate comes out unchanged, bit for bit.
TEST(ResamplerRules, SteadyInputAtTheGridRateComesOutUnchanged) {
    for (int rateHz : {100, 250, 60}) {
        std::vector<Report> reports = jitteredReports(3, rateHz, 0.0, 0.0, 500, -777777);
        for (std::size_t i = 0; i < reports.size(); ++i) {
            reports[i].tUs = gridTime(reports.front().tUs, static_cast<std::int64_t>(i), rateHz);
        }
        const std::vector<GridSample> out = resampled(configOf(rateHz), reports);
        ASSERT_EQ(out.size(), reports.size()) << rateHz;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const GridSample expected = {reports[i].tUs, reports[i].x, reports[i].y, reports[i].z};
            ASSERT_TRUE(sameBits(out[i], expected)) << rateHz << " Hz, sample " << i;
        }
    }
}

// Interpolating between equal values gives that value exactly, whatever the
// timing, so a controller at rest reads the same as on a steady feed.
TEST(ResamplerRules, ConstantInputStaysExact) {
    for (const float value : {0.1f, -0.7f, 1.3f, 1e-30f, 0.0f}) {
        std::vector<Report> reports = jitteredReports(5, 250, 0.3, 0.05, 300);
        for (Report& r : reports) {
            r.x = r.y = r.z = value;
        }
        for (const GridSample& s : resampled(configOf(100), reports)) {
            ASSERT_EQ(bitsOf(s.x), bitsOf(value));
            ASSERT_EQ(bitsOf(s.y), bitsOf(value));
            ASSERT_EQ(bitsOf(s.z), bitsOf(value));
        }
    }
}

// Non-finite values affect exactly the grid times strictly between the
// non-finite report's neighbours (and the report's own time).
TEST(ResamplerRules, NonFiniteReportsStayWithinTheirNeighbours) {
    std::vector<Report> reports = jitteredReports(8, 1000, 0.3, 0.05, 2000);
    const float poison[] = {nan, inf, -inf};
    std::uint64_t poisoned = 0;
    for (std::size_t i = 50; i + 1 < reports.size(); i += 137, ++poisoned) {
        reports[i].y = poison[poisoned % 3];
    }
    Resampler resampler(configOf(100));
    for (const GridSample& s : resampled(resampler, reports)) {
        bool touched = false;
        for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
            const bool poisoned = !std::isfinite(reports[i].y);
            touched =
                touched || (poisoned && s.tUs > reports[i - 1].tUs && s.tUs < reports[i + 1].tUs);
        }
        EXPECT_EQ(!std::isfinite(s.y), touched) << s.tUs;
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.z)) << s.tUs;
    }
    EXPECT_EQ(resampler.counters().nonFinite, poisoned);
}

// However the reports are split into calls, and however little room each
// call has, the concatenated output is the same.
TEST(ResamplerRules, BatchingDoesNotChangeTheOutput) {
    std::vector<Report> reports = jitteredReports(21, 250, 0.3, 0.05, 3000);
    reports[700].tUs = reports[699].tUs;             // a repeat
    reports[900].tUs = reports[800].tUs;             // backwards
    reports[1500].tUs = reports[1499].tUs + 200000;  // a dropout (shifts the rest)
    for (std::size_t i = 1501; i < reports.size(); ++i) {
        reports[i].tUs += 200000;
    }
    const std::vector<GridSample> oneByOne = resampled(configOf(100), reports);

    std::mt19937_64 random(4);
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        Resampler resampler(configOf(100));
        std::vector<GridSample> out;
        std::vector<GridSample> buffer(capacity);
        std::size_t next = 0;
        while (next < reports.size() || resampler.pending() > 0) {
            const std::size_t batch = std::min<std::size_t>(random() % 40, reports.size() - next);
            const pexlan_sports::Progress done =
                resampler.process(reports.data() + next, batch, buffer.data(), capacity);
            out.insert(out.end(), buffer.data(), buffer.data() + done.samplesWritten);
            next += done.reportsUsed;
        }
        EXPECT_TRUE(sameBits(out, oneByOne)) << "capacity " << capacity;
    }

    Resampler whole(configOf(100));
    std::vector<GridSample> out;
    whole.push(reports.data(), reports.size(), [&out](const GridSample& s) { out.push_back(s); });
    EXPECT_TRUE(sameBits(out, oneByOne)) << "one push";
}

// A report that releases more samples than fit is consumed; the rest wait.
TEST(ResamplerRules, PendingSamplesWaitForRoom) {
    Resampler resampler(configOf(100, 0));
    const Report reports[] = {{0, 0.0f, 0.0f, 1.0f}, {1000000, 1.0f, 0.0f, 1.0f}};
    GridSample buffer[40];
    pexlan_sports::Progress done = resampler.process(reports, 2, buffer, 40);
    EXPECT_EQ(done.reportsUsed, 2u);
    EXPECT_EQ(done.samplesWritten, 40u);
    EXPECT_EQ(resampler.pending(), 61u);
    done = resampler.process(reports, 0, buffer, 40);
    EXPECT_EQ(done.samplesWritten, 40u);
    EXPECT_EQ(resampler.pending(), 21u);
}

// The two ways in: process() over a batch, and the single-report push()
// that take() serves. Both must apply the same rules and counts.
using Feed = std::vector<GridSample> (*)(Resampler&, const std::vector<Report>&);

std::vector<GridSample> fedInOneBatch(Resampler& resampler, const std::vector<Report>& reports) {
    std::vector<GridSample> out;
    resampler.push(reports.data(), reports.size(),
                   [&out](const GridSample& s) { out.push_back(s); });
    return out;
}

std::vector<GridSample> fedOneByOne(Resampler& resampler, const std::vector<Report>& reports) {
    std::vector<GridSample> out;
    for (const Report& r : reports) {
        resampler.push(r.tUs, r.x, r.y, r.z, [&out](const GridSample& s) { out.push_back(s); });
    }
    return out;
}

const Feed bothFeeds[] = {fedInOneBatch, fedOneByOne};

TEST(ResamplerRules, CountsWhatItSees) {
    const std::vector<Report> reports = {{1000, 0.0f, 0.0f, 1.0f},   {5000, 0.0f, nan, 1.0f},
                                         {5000, 0.0f, 0.0f, 1.0f},   {9000, inf, 0.0f, 1.0f},
                                         {4000, 0.0f, 0.0f, 1.0f},   {109000, 0.0f, 0.0f, 1.0f},
                                         {159000, 0.0f, 0.0f, 1.0f}, {209001, 0.0f, 0.0f, 1.0f}};
    for (const Feed feed : bothFeeds) {
        Resampler resampler(configOf(100));
        feed(resampler, reports);
        const pexlan_sports::InputCounters c = resampler.counters();
        EXPECT_EQ(c.accepted, 6u);
        EXPECT_EQ(c.dropped, 2u);
        EXPECT_EQ(c.heldGaps, 2u);  // 9000 to 109000 and 159000 to 209001
        EXPECT_EQ(c.nonFinite, 2u);
        EXPECT_EQ(c.sharedTime, 1u);  // the second report at 5000
        EXPECT_EQ(c.samples, 21u);
        EXPECT_EQ(c.firstUs, 1000);
        EXPECT_EQ(c.lastUs, 209001);
        EXPECT_DOUBLE_EQ(c.inputRateHz, 5 * 1e6 / 208001);

        resampler.reset();
        const pexlan_sports::InputCounters fresh = resampler.counters();
        EXPECT_EQ(fresh.accepted + fresh.dropped + fresh.samples + fresh.sharedTime, 0u);
        EXPECT_EQ(fresh.inputRateHz, 0.0);
    }
}

struct SharedTimeCase {
    const char* name;
    std::int64_t stepUs;
    std::vector<Report> reports;
    std::vector<std::int64_t> accepted;  // the places of the accepted reports, us
    std::uint64_t sharedTime;
};

// Reports stamped alike are dropped, or, with a step, spread from the last
// accepted report's place; a spread that reaches the next time is dropped.
// Each report's x is its number and gaps are held, not bridged, so the 1 ms
// grid's x changes exactly at the accepted reports' places.
TEST(ResamplerRules, SharedTimesAreDroppedOrSpread) {
    const SharedTimeCase cases[] = {
        {"without a step, all but the first of a packet are dropped",
         0,
         {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}, {15000, 4, 0, 0}, {15000, 5, 0, 0}},
         {0, 15000},
         3},
        {"packets of three at 200 Hz spread to a steady 200 Hz",
         5000,
         {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}, {15000, 4, 0, 0}, {15000, 5, 0, 0}},
         {0, 5000, 10000, 15000, 20000},
         3},
        {"a spread that reaches the next packet's time drops it",
         8000,
         {{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}, {15000, 4, 0, 0}, {25000, 5, 0, 0}},
         {0, 8000, 16000, 25000},
         2},
        {"shared with the last accepted report, not with a dropped one",
         1000,
         {{10, 1, 0, 0}, {5, 2, 0, 0}, {5, 3, 0, 0}, {10, 4, 0, 0}},
         {10, 1010},
         1},
    };
    for (const SharedTimeCase& c : cases) {
        for (const Feed feed : bothFeeds) {
            ResamplerConfig config = configOf(1000, 0);
            config.sharedTimeStepUs = c.stepUs;
            Resampler resampler(config);
            std::vector<std::int64_t> places;
            float lastX = 0.0f;
            for (const GridSample& s : feed(resampler, c.reports)) {
                if (s.x != lastX) {
                    places.push_back(s.tUs);
                    lastX = s.x;
                }
            }
            EXPECT_EQ(places, c.accepted) << c.name;
            const pexlan_sports::InputCounters counters = resampler.counters();
            EXPECT_EQ(counters.sharedTime, c.sharedTime) << c.name;
            EXPECT_EQ(counters.accepted, c.accepted.size()) << c.name;
            EXPECT_EQ(counters.dropped, c.reports.size() - c.accepted.size()) << c.name;
        }
    }
}

// A map that scales up can turn a finite report infinite; that counts too.
TEST(ResamplerRules, CountsReportsTheMapMakesInfinite) {
    ResamplerConfig config = configOf(100);
    const int axes[3] = {0, 1, 2};
    const int signs[3] = {1, 1, 1};
    ASSERT_EQ(pexlan_sports::AxisMap::custom(axes, signs, 1e-3, config.axes),
              pexlan_sports::InputStatus::ok);
    Resampler resampler(config);
    const std::vector<GridSample> out =
        resampled(resampler,
                  {{0, 1e-3f, 0.0f, 1e-3f}, {4000, 3e38f, 0.0f, 0.0f}, {10000, 0.0f, 0.0f, 1e-3f}});
    EXPECT_EQ(resampler.counters().nonFinite, 1u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 1.0f);
    EXPECT_EQ(out[1].z, 1.0f);
}

// Times anywhere in the int64 range, including across zero and near the ends.
TEST(ResamplerRules, TimesNearTheEndsOfTheRange) {
    const std::int64_t high = std::numeric_limits<std::int64_t>::max();
    const std::int64_t low = std::numeric_limits<std::int64_t>::min();
    for (const std::int64_t t0 : {low, std::int64_t{-15000}, high - 30000}) {
        const std::vector<Report> reports = {
            {t0, 0.0f, 0.0f, 1.0f}, {t0 + 15000, 1.5f, 0.0f, 1.0f}, {t0 + 30000, 3.0f, 0.0f, 1.0f}};
        const std::vector<GridSample> out = resampled(configOf(100), reports);
        ASSERT_EQ(out.size(), 4u) << t0;
        EXPECT_EQ(out[3].tUs, t0 + 30000);
        EXPECT_EQ(out[2].x, 2.0f);
    }
}

// Extreme times: a table of report times, what is accepted, and how many
// grid samples they release. A process() call never does more than its
// capacity, however many samples a jump releases.
struct ExtremeTimesCase {
    const char* name;
    int rateHz;                       // Hz
    std::vector<std::int64_t> times;  // us, the reports in order
    std::uint64_t accepted;
    std::uint64_t dropped;
    std::uint64_t released;  // grid samples the accepted reports release
    std::int64_t stepUs;     // us between the first two grid times
};

TEST(ResamplerRules, ExtremeTimesStayInRangeAndBounded) {
    const std::int64_t high = std::numeric_limits<std::int64_t>::max();
    const std::int64_t low = std::numeric_limits<std::int64_t>::min();
    const std::uint64_t maxSpanSamplesAt100Hz = static_cast<std::uint64_t>(high) / 10000 + 1;
    const ExtremeTimesCase cases[] = {
        {"both ends: a span beyond 2^63 - 1 is dropped", 100, {low, high}, 1, 1, 1, 0},
        {"nearly both ends", 100, {low + 1, high - 1}, 1, 1, 1, 0},
        {"a jump of 2^63 across zero is dropped", 100, {-(high / 2) - 1, high / 2 + 1}, 1, 1, 1, 0},
        {"a span of exactly 2^63 - 1 from the bottom",
         100,
         {low, -1},
         2,
         0,
         maxSpanSamplesAt100Hz,
         10000},
        {"a span of exactly 2^63 - 1 from zero",
         100,
         {0, high},
         2,
         0,
         maxSpanSamplesAt100Hz,
         10000},
        {"2^63 samples at 1 MHz", 1000000, {low, -1}, 2, 0, std::uint64_t{1} << 63, 1},
        {"after an out-of-range report, in-range ones still count",
         100,
         {low, high, low + 20000},
         2,
         1,
         3,
         10000},
        {"at the very top", 100, {high - 20000, high - 10000, high, high}, 3, 1, 3, 10000},
    };
    constexpr std::size_t capacity = 4;  // samples per call
    for (const ExtremeTimesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Report> reports;
        for (const std::int64_t t : c.times) {
            reports.push_back({t, 0.0f, 0.5f, 1.0f});
        }
        Resampler resampler(configOf(c.rateHz));
        GridSample out[capacity];
        const pexlan_sports::Progress done =
            resampler.process(reports.data(), reports.size(), out, capacity);
        const std::uint64_t written = std::min<std::uint64_t>(capacity, c.released);
        EXPECT_EQ(done.reportsUsed, reports.size());
        EXPECT_EQ(done.samplesWritten, written);
        EXPECT_EQ(resampler.pending(), c.released - written);
        EXPECT_EQ(resampler.counters().accepted, c.accepted);
        EXPECT_EQ(resampler.counters().dropped, c.dropped);
        EXPECT_EQ(out[0].tUs, c.times.front());
        EXPECT_EQ(out[0].z, 1.0f);
        if (written > 1) {
            EXPECT_EQ(out[1].tUs - out[0].tUs, c.stepUs);
        }
        const pexlan_sports::Progress drained = resampler.process(nullptr, 0, out, capacity);
        EXPECT_EQ(drained.samplesWritten, std::min<std::uint64_t>(capacity, c.released - written));
    }
}

// Fields in the order a config names them, to keep the table readable; a
// few bytes of padding in a test table do not matter.
struct ConfigCase {  // NOLINT(clang-analyzer-optin.performance.Padding)
    int rateHz;
    std::int64_t maxGapUs;
    pexlan_sports::InputStatus expected;
    std::int64_t sharedTimeStepUs = 0;
};

TEST(ResamplerRules, RefusesConfigsOutsideTheirRange) {
    using pexlan_sports::InputStatus;
    const ConfigCase cases[] = {
        {1, 0, InputStatus::ok},
        {1000000, 1, InputStatus::ok},
        {0, 50000, InputStatus::badRate},
        {-100, 50000, InputStatus::badRate},
        {1000001, 50000, InputStatus::badRate},
        {100, -1, InputStatus::badMaxGap},
        {100, 0, InputStatus::ok, 5000},
        {100, 0, InputStatus::badSharedTimeStep, -1},
    };
    for (const ConfigCase& c : cases) {
        ResamplerConfig config = configOf(c.rateHz, c.maxGapUs);
        config.sharedTimeStepUs = c.sharedTimeStepUs;
        EXPECT_EQ(config.check(), c.expected) << c.rateHz << " " << c.maxGapUs;
        if (c.expected == InputStatus::ok) {
            EXPECT_NO_THROW(Resampler{config});
        } else {
            try {
                Resampler refused(config);
                ADD_FAILURE() << "accepted " << c.rateHz << " " << c.maxGapUs;
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), pexlan_sports::inputStatusMessage(c.expected));
            }
        }
    }
}

}  // namespace
}  // namespace pexlan::input_test
