// The session: a device's reports through the axis map, the resampler and the
// tracker, cut into events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "input_test_support.h"
#include "session_feed.h"

namespace pexlan::input_test {
namespace {

using pexlan_sports::EventPhase;
using pexlan_sports::Session;
using pexlan_sports::SessionProgress;
using pexlan_sports::TrackedSample;

bool sameSample(const TrackedSample& a, const TrackedSample& b) {
    return a.index == b.index && a.tUs == b.tUs && bitsOf(a.x) == bitsOf(b.x) &&
           bitsOf(a.y) == bitsOf(b.y) && bitsOf(a.z) == bitsOf(b.z) &&
           bitsOf(a.deviation) == bitsOf(b.deviation) && a.action == b.action &&
           bitsOf(a.pitch) == bitsOf(b.pitch) && bitsOf(a.roll) == bitsOf(b.roll) &&
           bitsOf(a.absLift) == bitsOf(b.absLift);
}

bool sameEvent(const Event& a, const Event& b) {
    return a.phase == b.phase && a.action == b.action && a.firstIndex == b.firstIndex &&
           a.lastIndex == b.lastIndex && a.firstUs == b.firstUs && a.lastUs == b.lastUs &&
           bitsOf(a.peakDeviation) == bitsOf(b.peakDeviation) &&
           bitsOf(a.peakAbsLift) == bitsOf(b.peakAbsLift);
}

// What a session delivered, in order: each event with the number of samples
// delivered before it.
struct Delivered {
    std::vector<TrackedSample> samples;
    std::vector<Event> events;
    std::vector<std::size_t> samplesBefore;

    void sample(const TrackedSample& s) { samples.push_back(s); }
    void event(const Event& e) {
        events.push_back(e);
        samplesBefore.push_back(samples.size());
    }
};

Delivered pushed(Session& session, const std::vector<Report>& reports, bool steady = false) {
    Delivered out;
    auto onEvent = [&out](const Event& e) { out.event(e); };
    auto onSample = [&out](const TrackedSample& s) { out.sample(s); };
    for (const Report& r : reports) {
        if (steady) {
            session.pushSteady(r, onEvent, onSample);
        } else {
            session.push(r, onEvent, onSample);
        }
    }
    session.finish(onEvent);
    return out;
}

// A swing and a thrust, reported at 250 Hz with jitter and drops.
std::vector<Report> movingReports() {
    std::vector<Report> reports = jitteredReports(31, 250, 0.3, 0.05, 2500);
    for (Report& r : reports) {
        const double s = static_cast<double>(r.tUs) * 1e-6;
        r.x = static_cast<float>(0.8 * std::sin(6.0 * s) * std::sin(0.7 * s));
        r.y = static_cast<float>(-1.5 * std::sin(9.0 * s) * (std::sin(0.3 * s) > 0.5));
        r.z = static_cast<float>(1.0 + 0.2 * std::cos(4.0 * s));
    }
    return reports;
}

std::string sessionPath(const std::string& name) {
    return std::string(PEXLAN_SESSIONS_DIR) + "/" + name + ".csv";
}

// The mixed session as a controller at 250 Hz would report it, with jitter
// and drops: every kind of event.
std::vector<Report> renderedReports() {
    const Rendering at250 = {250, 0.0, 0.3, 0.05, 7};
    return renderReports(loadSession(sessionPath("mixed_session")), at250);
}

// A bundled session as steady samples, untimed.
std::vector<Report> steadySamples(const std::string& name) {
    std::vector<Report> samples;
    for (const Vec3& v : loadSession(sessionPath(name))) {
        samples.push_back({0, v.x, v.y, v.z});
    }
    return samples;
}

// Each sample is the resampler's grid sample and what a tracker fed those
// samples reports for it, numbered from 0.
TEST(Session, TracksTheResampledStream) {
    const std::vector<Report> reports = movingReports();
    const std::vector<GridSample> grid = resampled(ResamplerConfig(), reports);
    auto session = std::make_unique<Session>();
    const Delivered out = pushed(*session, reports);

    auto tracker = std::make_unique<PexlanSports>();
    ASSERT_EQ(out.samples.size(), grid.size());
    bool sawAction = false;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const TrackedSample& s = out.samples[i];
        float deviation, pitch, roll;
        short action;
        tracker->pexlanSpors(grid[i].x, grid[i].y, grid[i].z, deviation, action, pitch, roll);
        ASSERT_EQ(s.index, i);
        ASSERT_TRUE(sameBits(GridSample{s.tUs, s.x, s.y, s.z}, grid[i])) << i;
        ASSERT_EQ(bitsOf(s.deviation), bitsOf(deviation)) << i;
        ASSERT_EQ(s.action, action) << i;
        ASSERT_EQ(bitsOf(s.pitch), bitsOf(pitch)) << i;
        ASSERT_EQ(bitsOf(s.roll), bitsOf(roll)) << i;
        ASSERT_TRUE(tracker->tracking || s.absLift == 0.0f) << i;
        sawAction = sawAction || action != ActionNone;
    }
    EXPECT_TRUE(sawAction) << "the stream should move the tracker";
    EXPECT_EQ(session->samplesTracked(), grid.size());
}

// The definition: an event is a maximal run of samples with one nonzero code,
// its onset delivered right after its first sample, its end right after the
// first sample with another code (or at finish), the end of one before the
// onset of the next.
TEST(Session, EventsAreRunsOfOneNonzeroCode) {
    auto session = std::make_unique<Session>();
    const Delivered out = pushed(*session, renderedReports());
    std::vector<Event> runs;  // the runs, found from the samples alone
    for (const TrackedSample& s : out.samples) {
        if (!runs.empty() && runs.back().lastIndex + 1 == s.index &&
            runs.back().action == s.action) {
            Event& run = runs.back();
            run.lastIndex = s.index;
            run.lastUs = s.tUs;
            run.peakDeviation = std::fmax(run.peakDeviation, s.deviation);
            run.peakAbsLift = std::fmax(run.peakAbsLift, s.absLift);
        } else if (s.action != ActionNone) {
            runs.push_back(Event{EventPhase::end, s.action, s.index, s.index, s.tUs, s.tUs,
                                 s.deviation, s.absLift});
        }
    }
    ASSERT_GE(runs.size(), 7u);
    ASSERT_EQ(out.events.size(), 2 * runs.size());
    std::size_t run = 0;
    for (std::size_t i = 0; i < out.events.size(); ++i) {
        const Event& e = out.events[i];
        if (e.phase == EventPhase::onset) {
            const TrackedSample& first = out.samples[e.firstIndex];
            EXPECT_EQ(out.samplesBefore[i], e.firstIndex + 1) << "onset " << i;
            EXPECT_EQ(e.lastIndex, e.firstIndex);
            EXPECT_EQ(e.action, runs[run].action);
            EXPECT_EQ(e.firstIndex, runs[run].firstIndex);
            EXPECT_EQ(e.firstUs, first.tUs);
            EXPECT_EQ(bitsOf(e.peakDeviation), bitsOf(first.deviation));
        } else {
            EXPECT_TRUE(sameEvent(e, runs[run])) << "end " << i;
            const std::size_t endsAt = std::min(e.lastIndex + 2, out.samples.size());
            EXPECT_EQ(out.samplesBefore[i], endsAt) << "end " << i;
            ++run;
        }
    }
}

struct GoldenEvent {
    short action;
    std::uint64_t first, last, duration;
    float peakDeviation, peakAbsLift;
};

// tests/golden/NAME.events.csv, as pexlan-replay --events writes it.
std::vector<GoldenEvent> goldenEvents(const std::string& name) {
    std::ifstream file(std::string(PEXLAN_GOLDEN_DIR) + "/" + name + ".events.csv");
    std::string line;
    std::getline(file, line);  // the header
    std::vector<GoldenEvent> events;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string field[7];
        for (std::string& f : field) {
            std::getline(fields, f, ',');
        }
        events.push_back({static_cast<short>(std::stoi(field[1])), std::stoull(field[2]),
                          std::stoull(field[3]), std::stoull(field[4]),
                          std::strtof(field[5].c_str(), nullptr),
                          std::strtof(field[6].c_str(), nullptr)});
    }
    return events;
}

class GoldenSession : public ::testing::TestWithParam<const char*> {};

TEST_P(GoldenSession, GivesTheGoldenEvents) {
    auto session = std::make_unique<Session>();
    const Delivered out = pushed(*session, steadySamples(GetParam()), true);
    std::vector<Event> ends;
    for (const Event& e : out.events) {
        if (e.phase == EventPhase::end) {
            ends.push_back(e);
        }
    }
    const std::vector<GoldenEvent> golden = goldenEvents(GetParam());
    ASSERT_EQ(ends.size(), golden.size());
    ASSERT_GE(golden.size(), 5u);
    for (std::size_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(ends[i].action, golden[i].action) << i;
        EXPECT_EQ(ends[i].firstIndex, golden[i].first) << i;
        EXPECT_EQ(ends[i].lastIndex, golden[i].last) << i;
        EXPECT_EQ(ends[i].durationSamples(), golden[i].duration) << i;
        EXPECT_EQ(bitsOf(ends[i].peakDeviation), bitsOf(golden[i].peakDeviation)) << i;
        EXPECT_EQ(bitsOf(ends[i].peakAbsLift), bitsOf(golden[i].peakAbsLift)) << i;
    }
}

// A stream cut in the middle of each event gives that event, as far as it
// got, at the end of the stream; samples after finish() start a new event.
TEST_P(GoldenSession, CutStreamEndsItsOpenEvent) {
    const std::vector<Report> samples = steadySamples(GetParam());
    for (const GoldenEvent& cutEvent : goldenEvents(GetParam())) {
        const std::uint64_t cut = (cutEvent.first + cutEvent.last) / 2;
        auto session = std::make_unique<Session>();
        const Delivered out =
            pushed(*session, std::vector<Report>(samples.data(), samples.data() + cut + 1), true);
        ASSERT_FALSE(out.events.empty());
        const Event& last = out.events.back();
        EXPECT_EQ(last.phase, EventPhase::end);
        EXPECT_EQ(last.action, cutEvent.action);
        EXPECT_EQ(last.firstIndex, cutEvent.first);
        EXPECT_EQ(last.lastIndex, cut);
        EXPECT_EQ(session->openEvent(), nullptr);

        std::vector<Event> resumed;
        session->pushSteady(samples[cut + 1], [&resumed](const Event& e) { resumed.push_back(e); });
        if (cut + 1 <= cutEvent.last) {
            ASSERT_EQ(resumed.size(), 1u);
            EXPECT_EQ(resumed[0].phase, EventPhase::onset);
            EXPECT_EQ(resumed[0].action, cutEvent.action);
            EXPECT_EQ(resumed[0].firstIndex, cut + 1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bundled, GoldenSession,
                         ::testing::Values("mixed_session", "pump_workout", "tennis_rally"));

// Everything process() gives, split into calls of `batch` reports with the
// given room; samples not asked for when sampleRoom is 0.
Delivered processed(Session& session, const std::vector<Report>& reports, bool steady,
                    std::size_t batch, std::size_t maxSamples, std::size_t eventRoom,
                    bool wantSamples) {
    Delivered out;
    std::vector<TrackedSample> samples(maxSamples);
    std::vector<Event> events(eventRoom);
    std::size_t next = 0;
    for (;;) {
        const std::size_t count = std::min(batch, reports.size() - next);
        const Report* from = reports.data() + next;
        TrackedSample* into = wantSamples ? samples.data() : nullptr;
        const SessionProgress done =
            steady ? session.processSteady(from, count, events.data(), eventRoom, into, maxSamples)
                   : session.process(from, count, events.data(), eventRoom, into, maxSamples);
        out.samples.insert(out.samples.end(), samples.data(),
                           samples.data() + (wantSamples ? done.samplesTracked : 0));
        out.events.insert(out.events.end(), events.data(), events.data() + done.eventsWritten);
        next += done.reportsUsed;
        if (next == reports.size() && done.samplesTracked == 0 && done.reportsUsed == 0) {
            break;
        }
    }
    Event end;
    if (session.finish(end)) {
        out.events.push_back(end);
    }
    return out;
}

struct SplitCase {
    const char* name;
    std::size_t batch;       // reports per call
    std::size_t maxSamples;  // samples tracked per call at most
    std::size_t eventRoom;   // event slots per call
    bool wantSamples;
};

const SplitCase splitCases[] = {
    {"one report, one sample, two event slots", 1, 1, 2, true},
    {"odd batches, tight event room", 13, 7, 3, true},
    {"large batches, no samples wanted", 500, 64, 500, false},
    {"one sample per call from whole stream", 100000, 1, 2, false},
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionSplit : public ::testing::TestWithParam<SplitCase> {};

// How reports are split into calls, and how much room each call has, never
// changes the samples or the events; for both kinds of feed.
TEST_P(SessionSplit, GivesWhatPushGives) {
    const SplitCase& c = GetParam();
    const std::vector<Report> inputs[] = {renderedReports(), steadySamples("pump_workout")};
    for (const bool steady : {false, true}) {
        const std::vector<Report>& reports = inputs[steady ? 1 : 0];
        auto reference = std::make_unique<Session>();
        const Delivered expected = pushed(*reference, reports, steady);
        auto session = std::make_unique<Session>();
        const Delivered out =
            processed(*session, reports, steady, c.batch, c.maxSamples, c.eventRoom, c.wantSamples);
        ASSERT_EQ(out.events.size(), expected.events.size()) << steady;
        for (std::size_t i = 0; i < out.events.size(); ++i) {
            ASSERT_TRUE(sameEvent(out.events[i], expected.events[i])) << steady << " event " << i;
        }
        if (c.wantSamples) {
            ASSERT_EQ(out.samples.size(), expected.samples.size()) << steady;
            for (std::size_t i = 0; i < out.samples.size(); ++i) {
                ASSERT_TRUE(sameSample(out.samples[i], expected.samples[i])) << steady << " " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Splits, SessionSplit, ::testing::ValuesIn(splitCases));

// Reports that fall on the grid resample to themselves, so the two kinds of
// feed agree exactly.
TEST(Session, ReportsOnTheGridTrackAsSteadySamples) {
    std::vector<Report> reports = steadySamples("mixed_session");
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i].tUs = 5000 + static_cast<std::int64_t>(i) * sessionPeriodUs;
    }
    auto resampledSession = std::make_unique<Session>();
    auto steadySession = std::make_unique<Session>();
    const Delivered viaGrid = pushed(*resampledSession, reports);
    const Delivered asIs = pushed(*steadySession, reports, true);
    ASSERT_EQ(viaGrid.samples.size(), asIs.samples.size());
    for (std::size_t i = 0; i < asIs.samples.size(); ++i) {
        ASSERT_TRUE(sameSample(viaGrid.samples[i], asIs.samples[i])) << i;
    }
    ASSERT_EQ(viaGrid.events.size(), asIs.events.size());
}

// A batch of steady samples is mapped as pushSteady() maps each one, under
// the identity map (whose batch path passes values through unless one is a
// NaN) and under others, with NaNs of every kind, infinities of both signs
// together and minus zero among the motion.
TEST(Session, SteadyBatchesMapAsSingleSamplesDo) {
    std::vector<Report> samples = steadySamples("pump_workout");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float hostile[][3] = {
        {fromBits(0x7f800001u), 0.5f, 1.0f},  // a signalling NaN
        {0.0f, fromBits(0xffc12345u), 1.0f},  // a negative NaN with a payload
        {0.0f, 0.0f, nan},
        {inf, -inf, 1.0f},  // their sum is a NaN, though none is
        {inf, 0.0f, 1.0f},
        {-0.0f, -0.0f, -0.0f},
    };
    for (std::size_t i = 0; i < sizeof hostile / sizeof hostile[0]; ++i) {
        Report& r = samples[300 + 40 * i];
        r.x = hostile[i][0];
        r.y = hostile[i][1];
        r.z = hostile[i][2];
    }
    const pexlan_sports::AxisMap maps[] = {pexlan_sports::AxisMap::remote(),
                                           pexlan_sports::AxisMap::sdl(),
                                           pexlan_sports::AxisMap::ios()};
    for (const pexlan_sports::AxisMap& axes : maps) {
        pexlan_sports::ResamplerConfig config;
        config.axes = axes;
        auto single = std::make_unique<Session>(config);
        auto batch = std::make_unique<Session>(config);
        const Delivered expected = pushed(*single, samples, true);
        const Delivered out = processed(*batch, samples, true, samples.size(), samples.size(),
                                        samples.size() * 2, true);
        ASSERT_EQ(out.samples.size(), expected.samples.size());
        for (std::size_t i = 0; i < out.samples.size(); ++i) {
            ASSERT_TRUE(sameSample(out.samples[i], expected.samples[i])) << i;
        }
        ASSERT_EQ(out.events.size(), expected.events.size());
        for (std::size_t i = 0; i < out.events.size(); ++i) {
            ASSERT_TRUE(sameEvent(out.events[i], expected.events[i])) << i;
        }
    }
}

// A copy taken in the middle of an event continues it as the original does;
// reset starts over with a fresh tracker and no open event.
TEST(Session, CopiesAndResets) {
    const std::vector<Report> reports = renderedReports();
    auto session = std::make_unique<Session>();
    const Delivered whole = pushed(*session, reports);
    const Event& someEnd = whole.events[1];
    ASSERT_EQ(someEnd.phase, EventPhase::end);

    session->reset();
    EXPECT_EQ(session->samplesTracked(), 0u);
    std::size_t half = 0;
    while (session->samplesTracked() <= someEnd.firstIndex) {
        session->push(reports[half++], [](const Event&) {});
    }
    ASSERT_NE(session->openEvent(), nullptr);
    EXPECT_EQ(session->openEvent()->firstIndex, someEnd.firstIndex);
    auto copy = std::make_unique<Session>(*session);
    const std::vector<Report> rest(reports.begin() + static_cast<std::ptrdiff_t>(half),
                                   reports.end());
    const Delivered fromCopy = pushed(*copy, rest);
    const Delivered fromOriginal = pushed(*session, rest);
    ASSERT_FALSE(fromCopy.events.empty());
    EXPECT_TRUE(sameEvent(fromCopy.events[0], someEnd));
    ASSERT_EQ(fromCopy.events.size(), fromOriginal.events.size());
    for (std::size_t i = 0; i < fromCopy.events.size(); ++i) {
        EXPECT_TRUE(sameEvent(fromCopy.events[i], fromOriginal.events[i])) << i;
    }
}

TEST(Session, NeedsRoomForTwoEvents) {
    auto session = std::make_unique<Session>();
    const Report report = {0, 0.0f, 0.0f, 1.0f};
    Event one[1];
    const SessionProgress done = session->process(&report, 1, one, 1, nullptr, 10);
    EXPECT_EQ(done.reportsUsed, 0u);
    EXPECT_EQ(done.samplesTracked, 0u);
    EXPECT_EQ(session->process(&report, 1, nullptr, 0, nullptr, 10).samplesTracked, 1u);
}

}  // namespace
}  // namespace pexlan::input_test
