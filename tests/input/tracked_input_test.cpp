// The tracked input: a resampler feeding a tracker, sample by sample.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "input_test_support.h"

namespace pexlan::input_test {
namespace {

using pexlan_sports::TrackedInput;
using pexlan_sports::TrackedSample;

// Compares every field of two samples: the time and the action directly, and each float through
// bitsOf rather than ==. The tests demand identical output through this, so any difference in any
// field fails.
bool sameBits(const TrackedSample& a, const TrackedSample& b) {
    return a.tUs == b.tUs && bitsOf(a.x) == bitsOf(b.x) && bitsOf(a.y) == bitsOf(b.y) &&
           bitsOf(a.z) == bitsOf(b.z) && bitsOf(a.deviation) == bitsOf(b.deviation) &&
           a.action == b.action && bitsOf(a.pitch) == bitsOf(b.pitch) &&
           bitsOf(a.roll) == bitsOf(b.roll);
}

// A swing and a thrust, reported at 250 Hz with jitter and drops.
std::vector<Report> movingReports() {
    std::vector<Report> reports = jitteredReports(31, 250, 0.3, 0.05, 2500);
    for (Report& r : reports) {
        // Report times are microseconds, so a report at tUs 2,000,000 is evaluated at s = 2.0.
        const double s = static_cast<double>(r.tUs) * 1e-6;
        r.x = static_cast<float>(0.8 * std::sin(6.0 * s) * std::sin(0.7 * s));
        // The comparison yields a bool that multiplies as 0 or 1, so y moves only while sin(0.3 s)
        // exceeds 0.5. At s = 2, sin(0.6) ≈ 0.56 and y follows sin(9 s). At s = 1, sin(0.3) ≈ 0.30
        // and y is zero.
        r.y = static_cast<float>(-1.5 * std::sin(9.0 * s) * (std::sin(0.3 * s) > 0.5));
        // z stays between 0.8 and 1.2, so one axis always carries a steady pull near 1 while x and
        // y move.
        r.z = static_cast<float>(1.0 + 0.2 * std::cos(4.0 * s));
    }
    return reports;
}

// Pushes all reports in a single call and keeps every sample the callback gets, in the order it
// gets them.
std::vector<TrackedSample> tracked(TrackedInput& input, const std::vector<Report>& reports) {
    std::vector<TrackedSample> out;
    input.push(reports.data(), reports.size(),
               [&out](const TrackedSample& s) { out.push_back(s); });
    return out;
}

// Each output is the resampler's grid sample and what a tracker fed those
// samples reports for it.
TEST(TrackedInput, FeedsTheTrackerTheResampledStream) {
    const std::vector<Report> reports = movingReports();
    // The expected grid is computed independently, with a default ResamplerConfig, from the same
    // reports.
    const std::vector<GridSample> grid = resampled(ResamplerConfig(), reports);
    auto input = std::make_unique<TrackedInput>();
    const std::vector<TrackedSample> out = tracked(*input, reports);

    // A separate tracker is fed the grid samples in order, since its state carries from one sample
    // to the next. Its output must match what the TrackedInput's own tracker produced.
    auto tracker = std::make_unique<PexlanSports>();
    ASSERT_EQ(out.size(), grid.size());
    bool sawAction = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The fields after z are zeroed before pexlanSpors receives them, so expected differs from
        // out only in what pexlanSpors writes.
        TrackedSample expected = {grid[i].tUs, grid[i].x, grid[i].y, grid[i].z, 0, 0, 0, 0};
        tracker->pexlanSpors(expected.x, expected.y, expected.z, expected.deviation,
                             expected.action, expected.pitch, expected.roll);
        ASSERT_TRUE(sameBits(out[i], expected)) << i;
        // Guards against a trivial pass: if the stream never produced an action, matching outputs
        // would prove little.
        sawAction = sawAction || out[i].action != ActionNone;
    }
    EXPECT_TRUE(sawAction) << "the stream should move the tracker";
    // Both trackers must have consumed the same number of samples, and the input's sample counter
    // must match what reached the callback.
    EXPECT_EQ(input->tracker().sampleCount, tracker->sampleCount);
    EXPECT_EQ(input->counters().samples, out.size());
}

TEST(TrackedInput, OutputDoesNotDependOnRoomPerCall) {
    const std::vector<Report> reports = movingReports();
    auto reference = std::make_unique<TrackedInput>();
    const std::vector<TrackedSample> expected = tracked(*reference, reports);
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{500}}) {
        auto input = std::make_unique<TrackedInput>();
        std::vector<TrackedSample> out;
        std::vector<TrackedSample> buffer(capacity);
        std::size_t next = 0;
        // The loop keeps calling process after every report has been consumed, while samples are
        // still pending, so a small buffer is drained completely.
        while (next < reports.size() || input->pending() > 0) {
            // At most 13 reports are offered per call. Once next reaches the end this is 0, and
            // the call only empties what is pending.
            const std::size_t batch = std::min<std::size_t>(13, reports.size() - next);
            const pexlan_sports::Progress done =
                input->process(reports.data() + next, batch, buffer.data(), capacity);
            out.insert(out.end(), buffer.data(), buffer.data() + done.samplesWritten);
            // Advances only by the reports process actually took, which can be fewer than offered
            // when the buffer of capacity 1 or 7 fills first.
            next += done.reportsUsed;
        }
        ASSERT_EQ(out.size(), expected.size()) << capacity;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(sameBits(out[i], expected[i])) << capacity << " " << i;
        }
    }
}

// A copy is a snapshot; reset starts over with a fresh tracker.
TEST(TrackedInput, CopiesAndResets) {
    const std::vector<Report> reports = movingReports();
    const std::size_t half = reports.size() / 2;
    auto input = std::make_unique<TrackedInput>();
    const std::vector<TrackedSample> whole = tracked(*input, reports);

    // Reset after the whole run, so the half run below starts from a fresh tracker rather than
    // continuing the first stream.
    input->reset();
    tracked(*input, std::vector<Report>(reports.data(), reports.data() + half));
    // The copy is taken after the first half, and only the copy is fed the rest. Its output must
    // continue exactly where the original would have gone.
    auto copy = std::make_unique<TrackedInput>(*input);
    const std::vector<TrackedSample> rest =
        tracked(*copy, std::vector<Report>(reports.data() + half, reports.data() + reports.size()));
    // The copy's outputs are the last ones of the whole run. If whole had 1000 samples and rest
    // 480, rest[0] is compared with whole[520].
    const std::size_t offset = whole.size() - rest.size();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        ASSERT_TRUE(sameBits(rest[i], whole[offset + i])) << i;
    }
}

}  // namespace
}  // namespace pexlan::input_test
