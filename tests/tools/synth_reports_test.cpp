// Timestamped reports from a motion script: what the rate, jitter, losses and
// packets of a reports line do to the times and values written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "motion_script.h"
#include "motion_synth.h"
#include "script_test_support.h"
#include "tracker_test_support.h"

namespace pexlan::synth {
namespace {

using pexlan::test::sameBits;

// About 23.5 s of motion: strokes, then a long rest.
const std::string motionLines =
    "noise 0.02\nrest 100 pitch=0.1\nswing side+ 3 8\nrest 200\npump lift+ 3 10 x4\n"
    "thrust 3 4\nrest 2000\n";

std::int64_t lastSampleTime(const std::vector<Sample>& samples) {
    return static_cast<std::int64_t>(samples.size() - 1) * samplePeriodUs;
}

// Reports at 100 Hz with nothing else asked are the samples themselves, bit
// for bit, one per sample period.
TEST(SynthReports, SteadyHundredHertzReportsAreTheSamples) {
    const Script script = scriptOf("seed 5\nreports rate=100\n" + motionLines);
    const std::vector<Sample> samples = synthesize(script);
    const std::vector<Report> reports = renderReports(samples, *script.reports, script.seed);
    ASSERT_EQ(reports.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(reports[i].time, static_cast<std::int64_t>(i) * samplePeriodUs);
        EXPECT_TRUE(sameBits(reports[i].value, samples[i])) << i;
    }
}

TEST(SynthReports, SameScriptSameBytes) {
    const std::string text =
        "seed 9\nreports rate=250 jitter=0.3 drop=0.05 burst=3 unit=s\n" + motionLines;
    const std::string first = reportsCsv(scriptOf(text));
    EXPECT_EQ(reportsCsv(scriptOf(text)), first);
    EXPECT_EQ(first.rfind("t_s,x,y,z\n", 0), 0u);
    // The seed draws the jitter and the losses too.
    EXPECT_NE(reportsCsv(scriptOf("seed 10" + text.substr(6))), first);
}

TEST(SynthReports, TimeColumnIsExactInEveryUnit) {
    const struct {
        const char* unit;
        const char* firstLines;
    } cases[] = {
        {"s", "t_s,x,y,z\n0.004000,"},
        {"ms", "t_ms,x,y,z\n4.000,"},
        {"us", "t_us,x,y,z\n4000,"},
        {"ns", "t_ns,x,y,z\n4000000,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const std::string csv = reportsCsv(
            scriptOf(std::string("reports rate=125 phase=0.5 unit=") + c.unit + "\nrest 10"));
        EXPECT_EQ(csv.rfind(c.firstLines, 0), 0u) << csv.substr(0, 40);
    }
}

// A table row, written in the order a reader reads it; its padding costs nothing.
struct PlanCase {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* line;
    int rate;       // Hz
    double jitter;  // report periods
    double drop;    // chance
    int burst;      // reports per packet
};

// The rate, jitter, losses and packets asked for show in the reports: their
// count, the spread of their times about the grid, the runs of one time.
TEST(SynthReports, PlanShowsInTheReports) {
    const PlanCase cases[] = {
        {"reports rate=250", 250, 0, 0, 1},
        {"reports rate=1000 jitter=0.3", 1000, 0.3, 0, 1},
        {"reports rate=200 jitter=0.3 drop=0.05", 200, 0.3, 0.05, 1},
        {"reports rate=250 drop=0.2 burst=3", 250, 0, 0.2, 3},
        {"reports rate=60 jitter=0.1 burst=4", 60, 0.1, 0, 4},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.line);
        const Script script = scriptOf(std::string(c.line) + "\n" + motionLines);
        const std::vector<Sample> samples = synthesize(script);
        const std::vector<Report> reports = renderReports(samples, *script.reports, script.seed);
        const double period = 1e6 / c.rate;  // µs
        const double slots = std::floor(static_cast<double>(lastSampleTime(samples)) / period) + 1;

        // As many reports as the rate gives over the motion, less the lost
        // ones, within five standard deviations of the losses.
        const double expected = slots * (1 - c.drop);
        const double tolerance = 5 * std::sqrt(slots * c.drop * (1 - c.drop)) + 2;
        EXPECT_NEAR(static_cast<double>(reports.size()), expected, tolerance);

        // Runs of one time: packets of `burst`, fewer only where reports
        // were lost or at the ends.
        std::vector<std::size_t> runs{1};
        for (std::size_t i = 1; i < reports.size(); ++i) {
            ASSERT_GE(reports[i].time, reports[i - 1].time);  // no jitter past half a period
            if (reports[i].time == reports[i - 1].time) {
                ++runs.back();
            } else {
                runs.push_back(1);
            }
        }
        EXPECT_EQ(*std::max_element(runs.begin(), runs.end()), static_cast<std::size_t>(c.burst));
        if (c.drop == 0) {
            EXPECT_LE(std::count_if(
                          runs.begin(), runs.end(),
                          [&](std::size_t n) { return n != static_cast<std::size_t>(c.burst); }),
                      2);
        }

        // Without packets, each time lies within the jitter of its grid
        // time, and the jitter reaches out to nearly its limit.
        if (c.burst == 1) {
            double farthest = 0;  // report periods
            for (const Report& r : reports) {
                const double periods = static_cast<double>(r.time) / period;
                const double offset = periods - std::round(periods);
                EXPECT_LE(std::fabs(offset), c.jitter + 0.5 / period);
                farthest = std::max(farthest, std::fabs(offset));
            }
            EXPECT_GE(farthest, 0.9 * c.jitter);
        }
    }
}

// Each report carries the motion at its own time: the sample itself on a
// sample's time, and between the two samples around it otherwise.
TEST(SynthReports, ValuesAreTheMotionAtTheReportTime) {
    const Script script = scriptOf("reports rate=333 jitter=0.4\n" + motionLines);
    const std::vector<Sample> samples = synthesize(script);
    const std::vector<Report> reports = renderReports(samples, *script.reports, script.seed);
    const auto between = [](float v, float a, float b) {
        return std::min(a, b) <= v && v <= std::max(a, b);
    };
    int onSamples = 0;
    for (const Report& r : reports) {
        ASSERT_GE(r.time, 0);
        ASSERT_LE(r.time, lastSampleTime(samples));
        const auto index = static_cast<std::size_t>(r.time / samplePeriodUs);
        if (r.time % samplePeriodUs == 0) {
            EXPECT_TRUE(sameBits(r.value, samples[index])) << r.time;
            ++onSamples;
            continue;
        }
        const Sample& a = samples[index];
        const Sample& b = samples[index + 1];
        EXPECT_TRUE(between(r.value.x, a.x, b.x) && between(r.value.y, a.y, b.y) &&
                    between(r.value.z, a.z, b.z))
            << r.time;
    }
    EXPECT_GT(onSamples, 0);
}

// A jitter beyond half a period lets times repeat or go backwards, as some
// host clocks do; times always stay within the motion.
TEST(SynthReports, LargeJitterSendsTimesBackwards) {
    const Script script = scriptOf("reports rate=500 jitter=0.9\n" + motionLines);
    const std::vector<Sample> samples = synthesize(script);
    const std::vector<Report> reports = renderReports(samples, *script.reports, script.seed);
    std::size_t backwards = 0;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        backwards += reports[i].time <= reports[i - 1].time ? 1 : 0;
    }
    EXPECT_GT(backwards, reports.size() / 20);
    for (const Report& r : reports) {
        EXPECT_GE(r.time, 0);
        EXPECT_LE(r.time, lastSampleTime(samples));
    }
}

}  // namespace
}  // namespace pexlan::synth
