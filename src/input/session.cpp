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
    // step, and a finished stroke's lift is 0. The next index is passed apart
    // from the session so that a batch can keep it in a register: through the
    // session it is loaded and stored around every call into the tracker.
    static std::size_t track(PexlanSports& t, std::uint64_t& nextIndex, Event& open,
                             const GridSample& sample, TrackedSample& out, Event* events) {
        const double liftVelocityBefore = t.liftVelocity;
        out.index = nextIndex++;
        out.tUs = sample.tUs;
        out.x = sample.x;
        out.y = sample.y;
        out.z = sample.z;
        t.pexlanSpors(out.x, out.y, out.z, out.deviation, out.action, out.pitch, out.roll);
        out.absLift =
            t.tracking ? static_cast<float>(std::fabs(t.liftVelocity - liftVelocityBefore)) : 0.0f;
        return cut(open, out, events);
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
            trackAllInto<true>(s, count, sampleAt, events, samples, done);
        } else {
            trackAllInto<false>(s, count, sampleAt, events, samples, done);
        }
    }

    // trackAll() once the choice of writing events is made.
    template <bool WriteEvents, typename SampleAt>
    static void trackAllInto(Session& s, std::size_t count, const SampleAt& sampleAt, Event* events,
                             TrackedSample* samples, SessionProgress& done) {
        if (samples != nullptr) {
            trackRun<WriteEvents, true>(s, count, sampleAt, events, samples, done);
        } else {
            trackRun<WriteEvents, false>(s, count, sampleAt, events, samples, done);
        }
    }

    // trackAll() with the choices of writing events and samples made once,
    // outside the loop; what is not written goes to scratch on the stack.
    // The next index lives in a local for the run. (The open event stays in
    // the session: copied to a local, it cost more than it saved.)
    template <bool WriteEvents, bool WriteSamples, typename SampleAt>
    static void trackRun(Session& s, std::size_t count, const SampleAt& sampleAt, Event* events,
                         TrackedSample* samples, SessionProgress& done) {
        TrackedSample scratchSample;
        Event scratchEvents[eventsPerSample];
        TrackedSample* out = WriteSamples ? samples + done.samplesTracked : &scratchSample;
        Event* written = WriteEvents ? events + done.eventsWritten : scratchEvents;
        std::uint64_t nextIndex = s.nextIndex_;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t given =
                track(s.tracker_, nextIndex, s.open_, sampleAt(i), *out, written);
            if (WriteSamples) {
                ++out;
            }
            if (WriteEvents) {
                written += given;
            }
        }
        s.nextIndex_ = nextIndex;
        done.samplesTracked += count;
        if (WriteEvents) {
            done.eventsWritten = static_cast<std::size_t>(written - events);
        }
    }

    // A steady source's sample under the identity map: its values as they
    // are, unless one is a NaN, whose quiet bit the map sets. Their sum is a
    // NaN when any of them is (or when infinities of both signs meet, which
    // the map then passes unchanged).
    static GridSample unmappedSample(const AxisMap& axes, const Report& sample) {
        const float probe = sample.x + sample.y + sample.z;
        if (probe == probe) {
            const GridSample same = {sample.tUs, sample.x, sample.y, sample.z};
            return same;
        }
        return AxisMapSteps::mapped(axes, sample);
    }

    // processSteady() with each sample through toGrid(sample): the choice
    // of map made once, outside the loop.
    template <typename ToGrid>
    static SessionProgress trackSteady(Session& s, const Report* samples, std::size_t count,
                                       Event* events, std::size_t eventCapacity,
                                       TrackedSample* tracked, std::size_t maxSamples,
                                       const ToGrid& toGrid) {
        SessionProgress done = {0, 0, 0};
        for (;;) {
            const std::size_t round = std::min(
                room(gridChunk, done, events, eventCapacity, maxSamples), count - done.reportsUsed);
            if (round == 0) {
                return done;
            }
            const Report* from = samples + done.reportsUsed;
            trackAll(
                s, round, [from, &toGrid](std::size_t i) { return toGrid(from[i]); }, events,
                tracked, done);
            done.reportsUsed += round;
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
    return detail::SessionSteps::track(tracker_, nextIndex_, open_, sample, out, events);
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
    if (events != nullptr && eventCapacity < eventsPerSample) {
        const SessionProgress none = {0, 0, 0};
        return none;
    }
    const AxisMap& axes = config().axes;
    if (detail::AxisMapSteps::isIdentity(axes)) {
        return Steps::trackSteady(
            *this, samples, count, events, eventCapacity, tracked, maxSamples,
            [&axes](const Report& sample) { return Steps::unmappedSample(axes, sample); });
    }
    return Steps::trackSteady(
        *this, samples, count, events, eventCapacity, tracked, maxSamples,
        [&axes](const Report& sample) { return detail::AxisMapSteps::mapped(axes, sample); });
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
