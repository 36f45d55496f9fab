// The timeline picture read back as text: what a long recording and a
// hostile one draw, checked on the SVG's labels, lanes and notes.
#include "timeline_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tracker_test_support.h"

namespace pexlan::replay {
namespace {

// The text of every <text> element of one class.
std::vector<std::string> textsOfClass(const std::string& svg, const std::string& name) {
    std::vector<std::string> texts;
    const std::regex element("<text class=\"" + name + "\"[^>]*>([^<]*)</text>");
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), element);
         m != std::sregex_iterator(); ++m) {
        texts.push_back((*m)[1]);
    }
    return texts;
}

struct Lanes {
    std::map<int, int> rectangles;               // per action code
    std::map<int, std::set<std::string>> fills;  // per action code
};

Lanes lanesOf(const std::string& svg) {
    Lanes lanes;
    const std::regex rect(
        "<rect class=\"action-lane\" data-action=\"([0-9]+)\"[^>]* fill=\"([^\"]*)\"");
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), rect); m != std::sregex_iterator();
         ++m) {
        const int action = std::stoi((*m)[1]);
        ++lanes.rectangles[action];
        lanes.fills[action].insert((*m)[2]);
    }
    return lanes;
}

// No tick label runs long, and the value axes stay within `reach`.
void expectReadableTicks(const std::string& svg, double reach) {
    constexpr std::size_t longestLabel = 7;  // characters, as in "-2.5e30"
    for (const char* name : {"value-tick", "sample-tick"}) {
        const std::vector<std::string> labels = textsOfClass(svg, name);
        EXPECT_FALSE(labels.empty()) << name;
        for (const std::string& label : labels) {
            EXPECT_LE(label.size(), longestLabel) << name << " " << label;
        }
    }
    for (const std::string& label : textsOfClass(svg, "value-tick")) {
        if (label.find("\u03c0") == std::string::npos) {
            EXPECT_LE(std::fabs(std::stod(label)), reach) << label;
        }
    }
    // Coordinates of clipped points are held at the panel's edge, not
    // written out with thirty digits.
    EXPECT_FALSE(std::regex_search(svg, std::regex("[0-9.]{12}")));
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

// Five million samples of a pumped stroke repeating, with fifty short events
// of the other five kinds among them: each kind keeps its own marks in the
// action strip, where the most frequent kind used to paint over them all.
TEST(TimelinePicture, LongRecordingShowsEveryKindOfEvent) {
    constexpr std::uint64_t samples = 5000000;
    constexpr std::uint64_t firstEvent = 50000;
    constexpr std::uint64_t eventSpacing = 100000;  // samples, many columns apart
    constexpr std::uint64_t eventLength = 20;       // samples
    constexpr int otherKinds = ActionRepeat - 1;
    constexpr int eventsPerKind = 10;
    Timeline timeline;
    TimelineSample s{};
    s.smoothed[2] = 1;
    for (std::uint64_t i = 0; i < samples; ++i) {
        const std::uint64_t sinceFirst = i - firstEvent;
        const bool inEvent = i >= firstEvent && sinceFirst % eventSpacing < eventLength;
        s.action = inEvent ? static_cast<short>(1 + sinceFirst / eventSpacing % otherKinds)
                           : static_cast<short>(ActionRepeat);
        s.smoothed[0] = static_cast<float>(i % 200) / 100 - 1;
        timeline.add(s);
    }
    const std::string svg = timeline.svg("long.csv", ActionTally{});

    const Lanes lanes = lanesOf(svg);
    std::set<std::string> colours;
    for (short action = 1; action <= ActionRepeat; ++action) {
        SCOPED_TRACE(actionName(action));
        const int expected = action == ActionRepeat ? 1 : eventsPerKind;
        EXPECT_EQ(lanes.rectangles.count(action) ? lanes.rectangles.at(action) : 0, expected);
        ASSERT_EQ(lanes.fills.count(action), 1u);
        ASSERT_EQ(lanes.fills.at(action).size(), 1u);
        colours.insert(*lanes.fills.at(action).begin());
    }
    EXPECT_EQ(colours.size(), static_cast<std::size_t>(ActionRepeat));  // one colour per kind
    EXPECT_NE(svg.find("5000000 samples"), std::string::npos);
    const std::vector<std::string> sampleTicks = textsOfClass(svg, "sample-tick");
    ASSERT_FALSE(sampleTicks.empty());
    EXPECT_EQ(sampleTicks.front(), "0");
    EXPECT_EQ(sampleTicks.back(), "5.0M");
    EXPECT_TRUE(textsOfClass(svg, "omitted-note").empty());
    expectReadableTicks(svg, 2);
}

// Every value of a curve far from 1 still gets short labels.
TEST(TimelinePicture, HugeValuesGetShortLabels) {
    Timeline timeline;
    TimelineSample s{};
    for (std::uint64_t i = 0; i < 500; ++i) {
        s.smoothed[1] = -3e30f * static_cast<float>(i % 7);
        timeline.add(s);
    }
    const std::string svg = timeline.svg("huge.csv", ActionTally{});
    EXPECT_TRUE(textsOfClass(svg, "omitted-note").empty());  // typical values are not outliers
    expectReadableTicks(svg, 2e31);
}

struct HostileCase {
    const char* name;
    std::map<std::size_t, synth::Sample> replaced;  // sample index to the sample put there
    const char* note;                               // a part of the expected note, or none
};

// A session of every kind of stroke through the tracker, with some samples
// replaced: the axes fit the session, not the glitches, and the picture says
// what it left out.
TEST(TimelinePicture, HostileSamplesAreClippedAndCounted) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const HostileCase cases[] = {
        {"a clean session", {}, nullptr},
        {"one sample of 1e30", {{150, {1e30f, 0, 1}}}, "values outside the range are clipped"},
        {"one sample of -1e30", {{150, {0, -1e30f, 1}}}, "values outside the range are clipped"},
        {"NaN and infinities",
         {{120, {nan, 0, 1}}, {200, {inf, 0, 1}}, {260, {0, -inf, 1}}},
         "values not finite are not drawn"},
    };
    const std::vector<synth::Sample> motion = test::mixedSession(3, 400);
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Timeline timeline;
        const auto session = std::make_unique<pexlan_sports::Session>();
        for (std::size_t i = 0; i < motion.size(); ++i) {
            const auto replaced = c.replaced.find(i);
            const synth::Sample& m = replaced != c.replaced.end() ? replaced->second : motion[i];
            session->pushSteady({0, m.x, m.y, m.z}, pexlan_sports::detail::Ignore(),
                                [&](const pexlan_sports::TrackedSample& tracked) {
                                    timeline.add(timelineSampleOf(tracked, session->tracker()));
                                });
        }
        const std::string svg = timeline.svg("hostile.csv", ActionTally{});
        const std::vector<std::string> notes = textsOfClass(svg, "omitted-note");
        if (c.note == nullptr) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_FALSE(notes.empty());
            EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
        }
        expectReadableTicks(svg, 8);
    }
}

// However long the stream, the timeline keeps at most plotWidth columns, and
// merging them keeps every extreme and every action count.
TEST(Timeline, StaysBoundedAndKeepsExtremes) {
    Timeline timeline;
    const std::uint64_t samples = 5 * Timeline::plotWidth + 7;
    for (std::uint64_t i = 0; i < samples; ++i) {
        TimelineSample s{};
        s.action = i == 4321 ? ActionThrust : ActionNone;
        s.deviation = static_cast<float>(i % 100) / 100;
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
