// The session: one controller's reports through the axis map, the resampler
// and the tracker, and the tracker's action codes cut into events.
#include <algorithm>
#include <cmath>
#include <new>

#include "input_internal.h"

namespace pexlan_sports {

namespace {

constexpr std::size_t gridChunk = 64;  // grid samples resampled per round, samples

Event noEvent() {
    const Event none = {EventPhase::end, ActionNone, 0, 0, 0, 0, 0.0f, 0.0f};
    return none;
}

}  // namespace

// The steps every way of feeding a session shares, kept out of the class so
// that the library exports only the public interface.
struct detail::SessionSteps {
    // Tracks one grid sample into out and writes the events it gives into
    // events; returns how many. The lift is not among the tracker's outputs:
    // it is measured from the stroke's baseline, turned by the baseline's
    // roll, which only the tracker's state holds. It is read off
    // liftVelocity, the integral of the lift over calls: with the fixed step
    // of one call, its change over this call is this call's lift, rounded as
    // the integral rounds it. A stroke's integrals are 0 before its first
    // step, and a finished stroke's lift is 0.
    static std::size_t track(Session& s, const GridSample& sample, TrackedSample& out,
                             Event* events) {
        PexlanSports& t = s.tracker_;
        const double liftVelocityBefore = t.liftVelocity;
        out.index = s.nextIndex_++;
        out.tUs = sample.tUs;
        out.x = sample.x;
        out.y = sample.y;
        out.z = sample.z;
        t.pexlanSpors(out.x, out.y, out.z, out.deviation, out.action, out.pitch, out.roll);
        out.absLift =
            t.tracking ? static_cast<float>(std::fabs(t.liftVelocity - liftVelocityBefore)) : 0.0f;
        return cut(s.open_, out, events);
    }

    // The event definition: a maximal run of samples with one nonzero code.
    // Extends the open event with `sample`, or ends it and opens the next.
    static std::size_t cut(Event& open, const TrackedSample& sample, Event* events) {
        std::size_t count = 0;
        if (open.action != ActionNone) {
            if (sample.action == open.action) {
                extend(open, sample);
                return 0;
            }
            events[count] = open;
            events[count++].phase = EventPhase::end;
            open.action = ActionNone;
        }
        if (sample.action != ActionNone) {
            open = Event{EventPhase::onset, sample.action, sample.index,     sample.index,
                         sample.tUs,        sample.tUs,    sample.deviation, sample.absLift};
            events[count++] = open;
        }
        return count;
    }

    // fmax ignores a NaN, so one bad sample does not hide the event's peak.
    static void extend(Event& open, const TrackedSample& sample) {
        open.lastIndex = sample.index;
        open.lastUs = sample.tUs;
        open.peakDeviation = std::fmax(open.peakDeviation, sample.deviation);
        open.peakAbsLift = std::fmax(open.peakAbsLift, sample.absLift);
    }

    // How many samples one round may track: within the budget left, and with
    // room for the two events each may give.
    static std::size_t room(std::size_t chunk, const SessionProgress& done, const Event* events,
                            std::size_t eventCapacity, std::size_t maxSamples) {
        std::size_t samples = std::min(chunk, maxSamples - done.samplesTracked);
        if (events != nullptr) {
            samples = std::min(samples, (eventCapacity - done.eventsWritten) / eventsPerSample);
        }
        return samples;
    }

    // Tracks `count` grid samples, writing them and their events where the
    // caller asked for them.
    static void trackAll(Session& s, const GridSample* grid, std::size_t count, Event* events,
                         TrackedSample* samples, SessionProgress& done) {
        TrackedSample unwritten;
        Event unwrittenEvents[eventsPerSample];
        for (std::size_t i = 0; i < count; ++i) {
            TrackedSample& out = samples != nullptr ? samples[done.samplesTracked] : unwritten;
            Event* into = events != nullptr ? events + done.eventsWritten : unwrittenEvents;
            const std::size_t given = track(s, grid[i], out, into);
            done.eventsWritten += events != nullptr ? given : 0;
            ++done.samplesTracked;
        }
    }

    static const std::size_t eventsPerSample = Session::eventsPerSample;
};

Session::Session(const ResamplerConfig& config)
    : resampler_(config), nextIndex_(0), open_(noEvent()), tracker_() {}

// The tracker is rebuilt in place: assigning a fresh one would put a second
// 82 KB tracker on the caller's stack.
void Session::reset() {
    resampler_.reset();
    nextIndex_ = 0;
    open_ = noEvent();
    tracker_.~PexlanSports();
    new (&tracker_) PexlanSports();
}

std::size_t Session::track(const GridSample& sample, TrackedSample& out, Event events[2]) {
    return detail::SessionSteps::track(*this, sample, out, events);
}

SessionProgress Session::process(const Report* reports, std::size_t count, Event* events,
                                 std::size_t eventCapacity, TrackedSample* samples,
                                 std::size_t maxSamples) {
    using Steps = detail::SessionSteps;
    SessionProgress done = {0, 0, 0};
    if (events != nullptr && eventCapacity < eventsPerSample) {
        return done;
    }
    GridSample grid[gridChunk];
    for (;;) {
        const std::size_t room = Steps::room(gridChunk, done, events, eventCapacity, maxSamples);
        const Progress step =
            resampler_.process(reports + done.reportsUsed, count - done.reportsUsed, grid, room);
        Steps::trackAll(*this, grid, step.samplesWritten, events, samples, done);
        done.reportsUsed += step.reportsUsed;
        if (step.reportsUsed == 0 && step.samplesWritten == 0) {
            return done;
        }
    }
}

SessionProgress Session::processSteady(const Report* samples, std::size_t count, Event* events,
                                       std::size_t eventCapacity, TrackedSample* tracked,
                                       std::size_t maxSamples) {
    using Steps = detail::SessionSteps;
    SessionProgress done = {0, 0, 0};
    if (events != nullptr && eventCapacity < eventsPerSample) {
        return done;
    }
    GridSample grid[gridChunk];
    for (;;) {
        const std::size_t room =
            std::min(Steps::room(gridChunk, done, events, eventCapacity, maxSamples),
                     count - done.reportsUsed);
        if (room == 0) {
            return done;
        }
        for (std::size_t i = 0; i < room; ++i) {
            grid[i] = detail::AxisMapSteps::mapped(config().axes, samples[done.reportsUsed + i]);
        }
        Steps::trackAll(*this, grid, room, events, tracked, done);
        done.reportsUsed += room;
    }
}

bool Session::finish(Event& end) {
    if (open_.action == ActionNone) {
        return false;
    }
    end = open_;
    end.phase = EventPhase::end;
    open_ = noEvent();
    return true;
}

}  // namespace pexlan_sports
