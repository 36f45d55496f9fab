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

// A span of at most 2^63 - 1 us as a double: through int64, which converts
// in one instruction where uint64 takes several, to the same value.
double wideUs(std::uint64_t spanUs) {
    return static_cast<double>(static_cast<std::int64_t>(spanUs));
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
    counters.samples = grid_.index();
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
    // Where the last accepted report went, as the accept rule reads it.
    struct Placement {
        std::int64_t lastUs;        // place of the last accepted report
        std::int64_t lastSourceUs;  // the time the source gave it
    };

    static Placement placementOf(const Resampler& r) {
        return Placement{r.latest_.tUs, r.lastSourceUs_};
    }

    // What a run of reports counted, kept in registers while it runs; the
    // accept rule counts into it, or straight into the resampler's counters
    // for a single report.
    struct RunCounts {
        std::uint64_t dropped;
        std::uint64_t heldGaps;
        std::uint64_t nonFinite;
        std::uint64_t sharedTime;
    };

    // Stores a run's placement and adds what it counted; `taken` reports
    // were consumed.
    static void store(Resampler& r, const Placement& p, const RunCounts& c, std::size_t taken) {
        r.lastSourceUs_ = p.lastSourceUs;
        r.counters_.lastUs = p.lastUs;
        r.counters_.accepted += taken - c.dropped;
        r.counters_.dropped += c.dropped;
        r.counters_.heldGaps += c.heldGaps;
        r.counters_.nonFinite += c.nonFinite;
        r.counters_.sharedTime += c.sharedTime;
    }

    // What the accept rule made of a report.
    enum class Verdict { dropped, finite, nonFinite };

    // The one accept rule. Says whether `report` is accepted, and if so
    // places it at p.lastUs and counts its gap and finiteness. MappedCheck:
    // the map scales up, so finiteness is checked on the mapped values.
    // A report at or before the last place, or past the last allowed one, is
    // the rare case, handled out of line; a report that shares the last
    // accepted report's time is one of them, since that time is at or
    // before its place.
    template <bool MappedCheck, typename Counts>
    static Verdict admit(const Resampler& r, Placement& p, Counts& counts, const Report& report) {
        std::int64_t place = report.tUs;
        if (place <= p.lastUs || place > r.lastAllowedUs_) {
            place = placeOutOfOrder(r, p, counts, report.tUs);
            if (place == p.lastUs) {
                return Verdict::dropped;
            }
        }
        if (elapsedUs(p.lastUs, place) > static_cast<std::uint64_t>(r.config_.maxGapUs)) {
            ++counts.heldGaps;
        }
        p.lastUs = place;
        p.lastSourceUs = report.tUs;
        const bool finite =
            MappedCheck ? !mapsToNonFinite(r, report) : !anyNonFinite(report.x, report.y, report.z);
        if (finite) {
            return Verdict::finite;
        }
        ++counts.nonFinite;
        return Verdict::nonFinite;
    }

    // admit() for a report whose time is not after the last place, or past
    // the last allowed one: the place of one that shares the last accepted
    // report's time and is spread, or, for one that is dropped and counted,
    // the last place itself.
    template <typename Counts>
    [[gnu::noinline]] static std::int64_t placeOutOfOrder(const Resampler& r, const Placement& p,
                                                          Counts& counts, std::int64_t tUs) {
        const std::uint64_t step = static_cast<std::uint64_t>(r.config_.sharedTimeStepUs);
        if (tUs == p.lastSourceUs) {
            ++counts.sharedTime;
            if (step != 0 && elapsedUs(p.lastUs, r.lastAllowedUs_) >= step) {
                return advancedUs(p.lastUs, step);
            }
        }
        ++counts.dropped;
        return p.lastUs;
    }

    // The report's values through the map, into `into`, at `place`. The
    // identity map passes finite values as they are.
    static void keepMapped(const Resampler& r, GridSample& into, const Report& report,
                           std::int64_t place, bool finite = false) {
        if (r.identityAxes_ && finite) {
            keep(into, place, report.x, report.y, report.z);
            return;
        }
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
        Placement p = placementOf(r);
        const Verdict verdict = AxisMapSteps::scalesUp(r.config_.axes)
                                    ? admit<true>(r, p, r.counters_, report)
                                    : admit<false>(r, p, r.counters_, report);
        if (verdict == Verdict::dropped) {
            return;
        }
        ++r.counters_.accepted;
        r.counters_.lastUs = p.lastUs;
        r.lastSourceUs_ = p.lastSourceUs;
        if (elapsedUs(r.t0_, p.lastUs) >= r.grid_.offsetUs()) {
            keep(r.previous_, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
        }
        keepMapped(r, r.latest_, report, p.lastUs, verdict == Verdict::finite);
    }

    // Takes reports from reports[done.reportsUsed] on, and writes the grid
    // samples each releases as soon as it is taken, until the reports run
    // out or a report releases more samples than fit. Only the reports that
    // bracket a grid time are mapped and kept: the others only count.
    static void scanAndEmit(Resampler& r, const Report* reports, std::size_t count,
                            GridSample* samples, std::size_t capacity, Progress& done) {
        const std::size_t first = done.reportsUsed;
        Placement p = placementOf(r);
        RunCounts counts = {0, 0, 0, 0};
        done.reportsUsed =
            AxisMapSteps::scalesUp(r.config_.axes)
                ? scanRun<true>(r, p, counts, reports, count, samples, capacity, done)
                : scanRun<false>(r, p, counts, reports, count, samples, capacity, done);
        store(r, p, counts, done.reportsUsed - first);
    }

    // The loop of scanAndEmit(); returns the index after the last report
    // taken. Its state stays in registers: the grid clock, the last accepted
    // report mapped (`latest`), and the last accepted report not yet mapped
    // (`last`, when the reports after `latest` released nothing).
    template <bool MappedCheck>
    static std::size_t scanRun(Resampler& r, Placement& placement, RunCounts& runCounts,
                               const Report* reports, std::size_t count, GridSample* samples,
                               std::size_t capacity, Progress& done) {
        Placement local = placement;
        RunCounts counts = runCounts;
        const std::int64_t t0 = r.t0_;
        GridClock grid = r.grid_;
        GridSample latest = r.latest_;
        bool latestFinite = !anyNonFinite(latest.x, latest.y, latest.z);
        const Report* last = nullptr;
        std::int64_t lastPlace = 0;
        bool lastFinite = false;
        std::size_t written = done.samplesWritten;
        std::size_t i = done.reportsUsed;
        while (i < count) {
            if (!MappedCheck) {
                const std::size_t quietEnd = skipQuiet(r, reports, i, count, local.lastUs, grid);
                if (quietEnd != i) {
                    i = quietEnd;
                    last = &reports[i - 1];
                    lastPlace = local.lastUs;
                    lastFinite = true;
                    local.lastSourceUs = local.lastUs;
                    if (i == count) {
                        break;
                    }
                }
            }
            const Report& report = reports[i++];
            const Verdict verdict = admit<MappedCheck>(r, local, counts, report);
            if (verdict == Verdict::dropped) {
                continue;
            }
            const bool finite = verdict == Verdict::finite;
            const std::int64_t place = local.lastUs;
            if (elapsedUs(t0, place) < grid.offsetUs()) {
                last = &report;
                lastPlace = place;
                lastFinite = finite;
                continue;
            }
            GridSample from = latest;
            bool fromFinite = latestFinite;
            if (last != nullptr) {
                keepMapped(r, from, *last, lastPlace, lastFinite);
                fromFinite = lastFinite;
                last = nullptr;
            }
            keepMapped(r, latest, report, place, finite);
            latestFinite = finite;
            written = emitBracket(r, from, latest, fromFinite && finite, grid, samples, written,
                                  capacity);
            if (grid.offsetUs() <= elapsedUs(t0, place)) {
                r.previous_ = from;  // out of room: the rest stay pending
                break;
            }
        }
        if (last != nullptr) {
            keepMapped(r, latest, *last, lastPlace, lastFinite);
        }
        r.latest_ = latest;
        r.grid_ = grid;
        placement = local;
        runCounts = counts;
        done.samplesWritten = written;
        return i;
    }

    // The common case of admit(), in a loop of its own that keeps the few
    // values it needs in registers: reports after lastUs, within the maximum
    // gap and the allowed range, finite, and before the next grid time, so
    // that they are accepted, count nothing and release nothing. Moves
    // lastUs to the last of them; returns the index of the first report that
    // is not such a report. Only for maps that cannot make a finite value
    // infinite.
    static std::size_t skipQuiet(const Resampler& r, const Report* reports, std::size_t i,
                                 std::size_t count, std::int64_t& lastUs, const GridClock& grid) {
        const std::uint64_t maxGapUs = static_cast<std::uint64_t>(r.config_.maxGapUs);
        const std::int64_t quietUntil = quietUntilUs(r, grid);
        std::int64_t at = lastUs;
        for (; i < count; ++i) {
            const Report& report = reports[i];
            const std::int64_t t = report.tUs;
            if (t <= at || t > quietUntil || elapsedUs(at, t) > maxGapUs ||
                anyNonFinite(report.x, report.y, report.z)) {
                break;
            }
            at = t;
        }
        lastUs = at;
        return i;
    }

    // The latest time a report may have and still release no grid sample
    // and be allowed: the next grid time less 1 us, or the last allowed
    // time if that is earlier.
    static std::int64_t quietUntilUs(const Resampler& r, const GridClock& grid) {
        const std::uint64_t allowedSpanUs = elapsedUs(r.t0_, r.lastAllowedUs_);
        return grid.offsetUs() - 1 < allowedSpanUs ? advancedUs(r.t0_, grid.offsetUs() - 1)
                                                   : r.lastAllowedUs_;
    }

    // The grid samples of the bracket (a, b] into samples[written,
    // capacity), advancing grid; returns the new count written.
    static std::size_t emitBracket(const Resampler& r, const GridSample& a, const GridSample& b,
                                   bool finite, GridClock& grid, GridSample* samples,
                                   std::size_t written, std::size_t capacity) {
        return finite ? emitLoop<true>(r, a, b, grid, samples, written, capacity)
                      : emitLoop<false>(r, a, b, grid, samples, written, capacity);
    }

    // The rule for grid times in (a, b]: held when the bracket is longer
    // than the maximum gap, else interpolated, and b's own values where t
    // reaches it. Finite: all six values are finite, so the interpolation
    // cannot give a NaN and needs no NaN rule.
    template <bool Finite>
    static std::size_t emitLoop(const Resampler& r, const GridSample& a, const GridSample& b,
                                GridClock& grid, GridSample* samples, std::size_t written,
                                std::size_t capacity) {
        const std::int64_t t0 = r.t0_;
        const std::uint64_t endOffsetUs = elapsedUs(t0, b.tUs);
        const std::uint64_t spanUs = elapsedUs(a.tUs, b.tUs);
        const bool hold = spanUs > static_cast<std::uint64_t>(r.config_.maxGapUs);
        const double span = wideUs(spanUs);
        while (written < capacity && grid.offsetUs() <= endOffsetUs) {
            const std::int64_t t = advancedUs(t0, grid.offsetUs());
            GridSample& out = samples[written++];
            if (t == b.tUs) {
                keep(out, t, b.x, b.y, b.z);
            } else if (hold) {
                keep(out, t, a.x, a.y, a.z);
            } else {
                const double fraction = wideUs(elapsedUs(a.tUs, t)) / span;
                keep(out, t, lerp<Finite>(a.x, b.x, fraction), lerp<Finite>(a.y, b.y, fraction),
                     lerp<Finite>(a.z, b.z, fraction));
            }
            grid.advance();
        }
        return written;
    }

    template <bool Finite>
    static float lerp(float a, float b, double fraction) {
        return Finite ? finiteInterpolation(a, b, fraction) : interpolate(a, b, fraction);
    }

    // interpolate() for finite a and b: a fraction in [0, 1) keeps every
    // step finite, so the result is never a NaN and needs no NaN rule.
    static float finiteInterpolation(float a, float b, double fraction) {
        const double from = a;
        const double to = b;
        return static_cast<float>(from + (to - from) * fraction);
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
    // serves them all. The bracket is read field by field: a whole-struct
    // load of values just stored one by one would wait for the stores.
    static std::size_t emit(Resampler& r, GridSample* samples, std::size_t capacity) {
        GridSample a;
        GridSample b;
        keep(a, r.previous_.tUs, r.previous_.x, r.previous_.y, r.previous_.z);
        keep(b, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
        const bool finite = !anyNonFinite(a.x, a.y, a.z) && !anyNonFinite(b.x, b.y, b.z);
        // The clock is advanced where it is: a copy would be loaded whole
        // from fields the last call stored one by one, and wait for them.
        return emitBracket(r, a, b, finite, r.grid_, samples, 0, capacity);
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
