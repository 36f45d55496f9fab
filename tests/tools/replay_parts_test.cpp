// The replay tool's parts beyond reading: events cut from action codes, the
// lift it reports, and the bounded timeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "event_log.h"
#include "motion_synth.h"
#include "timeline_svg.h"
#include "tracker_run.h"

namespace pexlan::replay {
namespace {

using synth::Direction;
using synth::MotionSynth;

TrackedSample sampleWith(std::uint64_t index, short action, float deviation = 0,
                         float absLift = 0) {
    TrackedSample s{};
    s.index = index;
    s.action = action;
    s.deviation = deviation;
    s.absLift = absLift;
    return s;
}

std::vector<Event> eventsOf(const std::vector<TrackedSample>& samples) {
    EventSegmenter segmenter;
    std::vector<Event> events;
    for (const TrackedSample& s : samples) {
        if (const auto event = segmenter.add(s)) {
            events.push_back(*event);
        }
    }
    if (const auto event = segmenter.finish()) {
        events.push_back(*event);
    }
    return events;
}

TEST(EventSegmenter, AnEventIsARunOfOneNonzeroCode) {
    const short actions[] = {0, 2, 2, 0, 4, 4, 6, 6, 6, 0, 0, 5};
    std::vector<TrackedSample> samples;
    for (std::uint64_t i = 0; i < std::size(actions); ++i) {
        samples.push_back(sampleWith(i, actions[i]));
    }
    const std::vector<Event> events = eventsOf(samples);
    ASSERT_EQ(events.size(), 4u);
    const struct {
        short action;
        std::uint64_t first, last;
    } expected[] = {{2, 1, 2}, {4, 4, 5}, {6, 6, 8}, {5, 11, 11}};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].action, expected[i].action) << i;
        EXPECT_EQ(events[i].first, expected[i].first) << i;
        EXPECT_EQ(events[i].last, expected[i].last) << i;
        EXPECT_EQ(events[i].durationSamples(), expected[i].last - expected[i].first + 1) << i;
    }
}

TEST(EventSegmenter, PeaksIgnoreNan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Event> events =
        eventsOf({sampleWith(0, 1, nan, 0.5f), sampleWith(1, 1, 1.5f, nan),
                  sampleWith(2, 1, 0.7f, 2.5f), sampleWith(3, 1, nan, 0.1f)});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].peakDeviation, 1.5f);
    EXPECT_EQ(events[0].peakAbsLift, 2.5f);
}

TEST(ActionTally, CountsSamplesAndEventsPerAction) {
    ActionTally tally;
    const short actions[] = {0, 0, 3, 3, 7, -1};
    for (const short action : actions) {
        tally.addSample(action);
    }
    tally.addEvent(Event{3, 2, 3, 0, 0});
    EXPECT_EQ(tally.samples, 6u);
    EXPECT_EQ(tally.samplesPerAction[0], 2u);
    EXPECT_EQ(tally.samplesPerAction[3], 2u);
    EXPECT_EQ(tally.eventsPerAction[3], 1u);
    EXPECT_STREQ(actionName(6), "repeat");
    EXPECT_STREQ(actionName(7), "unknown");
}

// The reported lift is what the repeat counter judges: a pump that repeats
// peaks past 2 g, a gentle one that does not repeat stays below, and
// outside strokes the lift is zero.
TEST(TrackerRun, LiftIsTheQuantityTheRepeatCounterJudges) {
    const struct {
        double peak;  // g
        bool repeats;
    } cases[] = {{3, true}, {1.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        MotionSynth motion;
        motion.restAt(0.1, 0, 30).pump(Direction::LiftPositive, c.peak, 12, 4).rest(40);
        TrackerRun run;
        float peakLift = 0;
        bool repeated = false;
        for (const auto& s : motion.samples()) {
            const TrackedSample tracked = run.step({s.x, s.y, s.z});
            peakLift = std::max(peakLift, tracked.absLift);
            repeated = repeated || tracked.action == ActionRepeat;
            if (tracked.index < 30) {
                EXPECT_EQ(tracked.absLift, 0.0f);
            }
        }
        EXPECT_EQ(repeated, c.repeats);
        EXPECT_EQ(peakLift >= 2.0f, c.repeats) << peakLift;
    }
}

// However long the stream, the timeline keeps at most plotWidth columns, and
// merging them keeps every extreme and every action count.
TEST(Timeline, StaysBoundedAndKeepsExtremes) {
    Timeline timeline;
    const std::uint64_t samples = 5 * Timeline::plotWidth + 7;
    for (std::uint64_t i = 0; i < samples; ++i) {
        TrackedSample s =
            sampleWith(i, i == 4321 ? ActionThrust : ActionNone, static_cast<float>(i % 100) / 100);
        s.smoothed[1] = i == 1234 ? -9.0f : 0.5f;
        timeline.add(s);
    }
    const auto& columns = timeline.columns();
    EXPECT_LE(columns.size(), static_cast<std::size_t>(Timeline::plotWidth));
    EXPECT_EQ(timeline.samplesPerColumn(), 8u);
    EXPECT_EQ(timeline.samples(), samples);

    float lowestY = 0;
    std::uint64_t thrustColumns = 0;
    std::uint64_t counted = 0;
    for (const Timeline::Column& column : columns) {
        lowestY = std::min(lowestY, column.series[Timeline::SmoothY].low);
        thrustColumns += column.shownAction() == ActionThrust ? 1 : 0;
        for (const std::uint64_t n : column.actionSamples) {
            counted += n;
        }
    }
    EXPECT_EQ(lowestY, -9.0f);
    EXPECT_EQ(thrustColumns, 1u);  // one thrust sample still colours its column
    EXPECT_EQ(counted, samples);

    const std::string svg = timeline.svg("session <1>.csv", ActionTally{});
    EXPECT_NE(svg.find("session &lt;1&gt;.csv"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
}

}  // namespace
}  // namespace pexlan::replay
