// The resampler: accepted reports in, samples on a steady grid out.
//
// State is the first accepted time t0, the last two accepted reports (mapped,
// at their places; the one before the last is only kept up to date while
// grid samples are pending, which is the only time it is read) and the grid
// clock of the next grid time to write. Grid times up to the last accepted
// report are pending until written. A new report is only taken once nothing
// is pending, so every pending grid time lies after the previous accepted
// report and at or before the last one.
//
// Every report, on every path, goes through one rule, admit(): whether it is
// accepted, where it is placed, and what it counts.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "input_internal.h"

namespace pexlan_sports {

namespace {

constexpr std::uint64_t microsecondsPerSecond = 1000000;  // us
constexpr std::uint64_t maxSpanUs = INT64_MAX;            // us: latest place - t0

// b - a for a <= b, exact over the whole int64 range.
std::uint64_t elapsedUs(std::int64_t a, std::int64_t b) {
    return static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// a + offset, for results known to fit an int64.
std::int64_t advancedUs(std::int64_t a, std::uint64_t offset) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + offset);
}

// The latest place a stream starting at t0 accepts: t0 + maxSpanUs, or the
// largest int64 where that does not fit. Keeping every span within int64
// keeps every grid offset, count and time in range.
std::int64_t lastAllowedUs(std::int64_t t0) {
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    return advancedUs(t0, std::min(maxSpanUs, elapsedUs(t0, largest)));
}

// a + (b - a) * fraction in double, rounded once to float. Which operand's
// NaN the hardware passes on depends on the operand order the compiler
// picked; naming it here keeps the bits the same on every build.
float interpolate(float a, float b, double fraction) {
    const double from = a;
    const double to = b;
    const double result = from + (to - from) * fraction;
    if (!std::isnan(result)) {
        return static_cast<float>(result);
    }
    if (std::isnan(a)) {
        return detail::quieted(a);
    }
    if (std::isnan(b)) {
        return detail::quieted(b);
    }
    return static_cast<float>(result);
}

}  // namespace

InputStatus ResamplerConfig::check() const {
    if (rateHz < 1 || rateHz > GridClock::maxRateHz) {
        return InputStatus::badRate;
    }
    if (maxGapUs < 0) {
        return InputStatus::badMaxGap;
    }
    if (sharedTimeStepUs < 0) {
        return InputStatus::badSharedTimeStep;
    }
    return InputStatus::ok;
}

Resampler::Resampler(const ResamplerConfig& config) : config_(config) {
    const InputStatus status = config.check();
    if (status != InputStatus::ok) {
        throw std::invalid_argument(inputStatusMessage(status));
    }
    reset();
}

void Resampler::reset() {
    const GridSample none = {0, 0.0f, 0.0f, 0.0f};
    started_ = false;
    identityAxes_ = detail::AxisMapSteps::isIdentity(config_.axes);
    t0_ = 0;
    lastAllowedUs_ = 0;
    lastSourceUs_ = 0;
    previous_ = none;
    latest_ = none;
    grid_ = GridClock(config_.rateHz);
    counters_ = InputCounters();
}

std::uint64_t Resampler::pending() const {
    if (!started_) {
        return 0;
    }
    return grid_.countUpTo(elapsedUs(t0_, latest_.tUs)) - grid_.index();
}

InputCounters Resampler::counters() const {
    InputCounters counters = counters_;
    if (counters.accepted >= 2) {
        const double spanUs = static_cast<double>(elapsedUs(counters.firstUs, counters.lastUs));
        counters.inputRateHz =
            static_cast<double>(counters.accepted - 1) * microsecondsPerSecond / spanUs;
    }
    return counters;
}

// The steps of process(), kept out of the class so that the library exports
// only the public interface. The loops work on local copies of the state and
// store it back once: stores into the caller's arrays could otherwise alias
// the state's 64-bit fields and force a reload on every round.
struct detail::ResamplerSteps {
    // What the accept rule reads and writes, copied out of the resampler for
    // a run of reports so that it stays in registers.
    struct Admission {
        std::int64_t lastUs;        // place of the last accepted report
        std::int64_t lastSourceUs;  // the time the source gave it
        std::uint64_t dropped;
        std::uint64_t heldGaps;
        std::uint64_t nonFinite;
        std::uint64_t sharedTime;
    };

    static Admission admissionOf(const Resampler& r) {
        return Admission{r.latest_.tUs, r.lastSourceUs_, 0, 0, 0, 0};
    }

    // Adds what a run of reports counted; `taken` reports were consumed.
    static void store(Resampler& r, const Admission& a, std::size_t taken) {
        r.lastSourceUs_ = a.lastSourceUs;
        r.counters_.accepted += taken - a.dropped;
        r.counters_.dropped += a.dropped;
        r.counters_.heldGaps += a.heldGaps;
        r.counters_.nonFinite += a.nonFinite;
        r.counters_.sharedTime += a.sharedTime;
        r.counters_.lastUs = a.lastUs;
    }

    // The one accept rule. Returns whether `report` is accepted, and if so
    // places it at a.lastUs and counts its gap and finiteness. MappedCheck:
    // the map scales up, so finiteness is checked on the mapped values.
    template <bool MappedCheck>
    static bool admit(const Resampler& r, Admission& a, const Report& report) {
        std::int64_t place = report.tUs;
        if (report.tUs == a.lastSourceUs) {
            ++a.sharedTime;
            const std::uint64_t step = static_cast<std::uint64_t>(r.config_.sharedTimeStepUs);
            if (step == 0 || elapsedUs(a.lastUs, r.lastAllowedUs_) < step) {
                ++a.dropped;
                return false;
            }
            place = advancedUs(a.lastUs, step);
        } else if (place <= a.lastUs || place > r.lastAllowedUs_) {
            ++a.dropped;
            return false;
        }
        a.heldGaps += elapsedUs(a.lastUs, place) > static_cast<std::uint64_t>(r.config_.maxGapUs);
        a.nonFinite +=
            MappedCheck ? mapsToNonFinite(r, report) : anyNonFinite(report.x, report.y, report.z);
        a.lastUs = place;
        a.lastSourceUs = report.tUs;
        return true;
    }

    // The report's values through the map, into `into`, at `place`.
    static void keepMapped(const Resampler& r, GridSample& into, const Report& report,
                           std::int64_t place) {
        if (r.identityAxes_) {
            keep(into, place, AxisMapSteps::unchanged(report.x), AxisMapSteps::unchanged(report.y),
                 AxisMapSteps::unchanged(report.z));
            return;
        }
        const float source[3] = {report.x, report.y, report.z};
        const AxisMap& axes = r.config_.axes;
        keep(into, place, AxisMapSteps::value(axes, source, 0),
             AxisMapSteps::value(axes, source, 1), AxisMapSteps::value(axes, source, 2));
    }

    // Whether any of three floats is a NaN or an infinity, without a branch:
    // v - v is +0 for every finite v and NaN otherwise.
    static bool anyNonFinite(float x, float y, float z) {
        const float probe = (x - x) + (y - y) + (z - z);
        return probe != probe;
    }

    // Whether the mapped report holds a NaN or an infinity. Dividing by at
    // least 1 keeps finite values finite and non-finite ones non-finite, so
    // only maps that scale up need the mapped values.
    static bool mapsToNonFinite(const Resampler& r, const Report& report) {
        if (AxisMapSteps::scalesUp(r.config_.axes)) {
            GridSample mapped;
            keepMapped(r, mapped, report, report.tUs);
            return anyNonFinite(mapped.x, mapped.y, mapped.z);
        }
        return anyNonFinite(report.x, report.y, report.z);
    }

    // The first report starts the stream: it is always accepted, at its time.
    static void takeFirst(Resampler& r, const Report& report) {
        r.started_ = true;
        r.t0_ = report.tUs;
        r.lastAllowedUs_ = lastAllowedUs(report.tUs);
        r.lastSourceUs_ = report.tUs;
        r.counters_.firstUs = report.tUs;
        r.counters_.lastUs = report.tUs;
        ++r.counters_.accepted;
        r.counters_.nonFinite += mapsToNonFinite(r, report) ? 1 : 0;
        keepMapped(r, r.latest_, report, report.tUs);
        keep(r.previous_, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
    }

    // process() for one report with no room, when nothing is pending: the
    // report is counted and kept, and the bracket of what it releases too.
    static void takeNext(Resampler& r, const Report& report) {
        Admission a = admissionOf(r);
        const bool accepted = AxisMapSteps::scalesUp(r.config_.axes) ? admit<true>(r, a, report)
                                                                     : admit<false>(r, a, report);
        if (accepted) {
            if (elapsedUs(r.t0_, a.lastUs) >= r.grid_.offsetUs()) {
                keep(r.previous_, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
            }
            keepMapped(r, r.latest_, report, a.lastUs);
        }
        store(r, a, 1);
    }

    // Takes reports from reports[done.reportsUsed] on, and writes the grid
    // samples each releases as soon as it is taken, until the reports run
    // out or a report releases more samples than fit. Only the reports that
    // bracket a grid time are mapped and kept: the others only count.
    static void scanAndEmit(Resampler& r, const Report* reports, std::size_t count,
                            GridSample* samples, std::size_t capacity, Progress& done) {
        const std::size_t first = done.reportsUsed;
        Admission a = admissionOf(r);
        done.reportsUsed = AxisMapSteps::scalesUp(r.config_.axes)
                               ? scanRun<true>(r, a, reports, count, samples, capacity, done)
                               : scanRun<false>(r, a, reports, count, samples, capacity, done);
        store(r, a, done.reportsUsed - first);
    }

    // Keeps the bracket of the grid times `report` releases (the accepted
    // report before it, `last` at `lastPlace` when that is not kept yet, and
    // itself at `place`) and writes those samples; returns the next grid
    // offset. Out of line, so that the scan's loop keeps its few values in
    // registers.
    [[gnu::noinline]] static std::uint64_t release(Resampler& r, const Report* last,
                                                   std::int64_t lastPlace, const Report& report,
                                                   std::int64_t place, GridSample* samples,
                                                   std::size_t capacity, Progress& done) {
        if (last != nullptr) {
            keepMapped(r, r.previous_, *last, lastPlace);
        } else {
            keep(r.previous_, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
        }
        keepMapped(r, r.latest_, report, place);
        done.samplesWritten +=
            emit(r, samples + done.samplesWritten, capacity - done.samplesWritten);
        return r.grid_.offsetUs();
    }

    // The loop of scanAndEmit(); returns the index after the last report
    // taken.
    template <bool MappedCheck>
    static std::size_t scanRun(Resampler& r, Admission& a, const Report* reports, std::size_t count,
                               GridSample* samples, std::size_t capacity, Progress& done) {
        Admission local = a;  // in registers while the loop runs
        const std::int64_t t0 = r.t0_;
        std::uint64_t releaseOffsetUs = r.grid_.offsetUs();
        const Report* last = nullptr;  // last accepted report, when not yet kept in latest_
        std::int64_t lastPlace = 0;    // its place
        std::size_t i = done.reportsUsed;
        while (i < count) {
            const Report& report = reports[i++];
            if (!admit<MappedCheck>(r, local, report)) {
                continue;
            }
            const std::int64_t place = local.lastUs;
            if (elapsedUs(t0, place) < releaseOffsetUs) {
                last = &report;
                lastPlace = place;
                continue;
            }
            releaseOffsetUs = release(r, last, lastPlace, report, place, samples, capacity, done);
            last = nullptr;
            if (releaseOffsetUs <= elapsedUs(t0, place)) {
                break;  // out of room: the rest stay pending
            }
        }
        if (last != nullptr) {
            keepMapped(r, r.latest_, *last, lastPlace);
        }
        a = local;
        return i;
    }

    // Field by field: a whole-struct copy of values just stored one by one
    // would wait for the stores to drain, every report.
    static void keep(GridSample& into, std::int64_t tUs, float x, float y, float z) {
        into.tUs = tUs;
        into.x = x;
        into.y = y;
        into.z = z;
    }

    // Writes pending grid samples, at most capacity; returns how many. Only
    // called with samples pending. Every pending grid time t lies in
    // (previous, latest], or equals both at the first report, so one bracket
    // serves them all: held when it is longer than the maximum gap, else
    // interpolated, and latest's own values where t reaches it.
    static std::size_t emit(Resampler& r, GridSample* samples, std::size_t capacity) {
        const GridSample a = r.previous_;
        const GridSample b = r.latest_;
        const std::int64_t t0 = r.t0_;
        const std::uint64_t endOffsetUs = elapsedUs(t0, b.tUs);
        const std::uint64_t spanUs = elapsedUs(a.tUs, b.tUs);
        const bool hold = spanUs > static_cast<std::uint64_t>(r.config_.maxGapUs);
        const double span = static_cast<double>(spanUs);
        GridClock grid = r.grid_;
        std::size_t n = 0;
        while (n < capacity && grid.offsetUs() <= endOffsetUs) {
            const std::int64_t t = advancedUs(t0, grid.offsetUs());
            GridSample& out = samples[n++];
            if (t == b.tUs) {
                keep(out, t, b.x, b.y, b.z);
            } else if (hold) {
                keep(out, t, a.x, a.y, a.z);
            } else {
                const double fraction = static_cast<double>(elapsedUs(a.tUs, t)) / span;
                keep(out, t, interpolate(a.x, b.x, fraction), interpolate(a.y, b.y, fraction),
                     interpolate(a.z, b.z, fraction));
            }
            grid.advance();
        }
        r.grid_ = grid;
        r.counters_.samples += n;
        return n;
    }
};

Progress Resampler::process(const Report* reports, std::size_t count, GridSample* samples,
                            std::size_t capacity) {
    using Steps = detail::ResamplerSteps;
    Progress done = {0, 0};
    if (hasPending()) {
        done.samplesWritten = Steps::emit(*this, samples, capacity);
        if (hasPending()) {
            return done;
        }
    }
    if (count == 0) {
        return done;
    }
    if (!started_) {
        Steps::takeFirst(*this, reports[done.reportsUsed++]);
        done.samplesWritten +=
            Steps::emit(*this, samples + done.samplesWritten, capacity - done.samplesWritten);
        if (hasPending()) {
            return done;
        }
    }
    Steps::scanAndEmit(*this, reports, count, samples, capacity, done);
    return done;
}

bool Resampler::take(const Report& report) {
    using Steps = detail::ResamplerSteps;
    if (hasPending()) {
        return false;
    }
    if (started_) {
        Steps::takeNext(*this, report);
    } else {
        Steps::takeFirst(*this, report);
    }
    return true;
}

}  // namespace pexlan_sports
