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

    static void extend(Event& open, const TrackedSample& sample) {
        open.lastIndex = sample.index;
        open.lastUs = sample.tUs;
        raisePeak(open.peakDeviation, sample.deviation);
        raisePeak(open.peakAbsLift, sample.absLift);
    }

    // peak = fmax(peak, value), inline: a NaN is ignored, so one bad sample
    // does not hide the event's peak. (Both values are magnitudes, never -0.)
    static void raisePeak(float& peak, float value) {
        if (value > peak || peak != peak) {
            peak = value;
        }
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

    // Tracks `count` samples, sampleAt(i) giving the i-th, writing them and
    // their events where the caller asked for them.
    template <typename SampleAt>
    static void trackAll(Session& s, std::size_t count, const SampleAt& sampleAt, Event* events,
                         TrackedSample* samples, SessionProgress& done) {
        if (events != nullptr) {
            trackRun<true>(s, count, sampleAt, events, samples, done);
        } else {
            trackRun<false>(s, count, sampleAt, events, samples, done);
        }
    }

    // trackAll() with the choice of writing events made once, outside the
    // loop; a null `samples` writes each sample over one on the stack.
    template <bool WriteEvents, typename SampleAt>
    static void trackRun(Session& s, std::size_t count, const SampleAt& sampleAt, Event* events,
                         TrackedSample* samples, SessionProgress& done) {
        TrackedSample unwritten;
        Event unwrittenEvents[eventsPerSample];
        std::size_t tracked = done.samplesTracked;
        std::size_t written = done.eventsWritten;
        for (std::size_t i = 0; i < count; ++i) {
            TrackedSample& out = samples != nullptr ? samples[tracked] : unwritten;
            if (WriteEvents) {
                written += track(s, sampleAt(i), out, events + written);
            } else {
                track(s, sampleAt(i), out, unwrittenEvents);
            }
            ++tracked;
        }
        done.samplesTracked = tracked;
        done.eventsWritten = written;
    }

    // A steady source's sample through the map. The identity map passes
    // finite values as they are; only a NaN needs its quiet bit set.
    static GridSample steadySample(const AxisMap& axes, bool identity, const Report& sample) {
        const float probe = (sample.x - sample.x) + (sample.y - sample.y) + (sample.z - sample.z);
        if (identity && probe == probe) {
            const GridSample same = {sample.tUs, sample.x, sample.y, sample.z};
            return same;
        }
        return AxisMapSteps::mapped(axes, sample);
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
        Steps::trackAll(
            *this, step.samplesWritten, [&grid](std::size_t i) { return grid[i]; }, events, samples,
            done);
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
    const AxisMap& axes = config().axes;
    const bool identity = detail::AxisMapSteps::isIdentity(axes);
    for (;;) {
        const std::size_t room =
            std::min(Steps::room(gridChunk, done, events, eventCapacity, maxSamples),
                     count - done.reportsUsed);
        if (room == 0) {
            return done;
        }
        const Report* from = samples + done.reportsUsed;
        Steps::trackAll(
            *this, room,
            [from, &axes, identity](std::size_t i) {
                return Steps::steadySample(axes, identity, from[i]);
            },
            events, tracked, done);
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
