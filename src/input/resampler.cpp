// The resampler: accepted reports in, samples on a steady grid out.
//
// State is the first accepted time t0, the last two accepted reports (mapped;
// the one before the last is only kept up to date while grid samples are
// pending, which is the only time it is read) and the next grid index k with its offset from t0,
//   floor((k * 1000000 + rate / 2) / rate) = floor((2k * 1000000 + rate) / (2 * rate)),
// kept as a quotient and remainder that step by 2000000 each time, so no grid
// time needs a division. Grid times up to the last accepted report are pending
// until written. A new report is only taken once nothing is pending, so every
// pending grid time lies after the previous accepted report and at or before
// the last one.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "input_internal.h"

namespace pexlan_sports {

namespace {

constexpr std::uint64_t microsecondsPerSecond = 1000000;  // us
constexpr std::uint64_t maxSpanUs = INT64_MAX;            // us: latest report's time - t0

// b - a for a <= b, exact over the whole int64 range.
std::uint64_t elapsedUs(std::int64_t a, std::int64_t b) {
    return static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// a + offset, for results known to fit an int64.
std::int64_t advancedUs(std::int64_t a, std::uint64_t offset) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + offset);
}

// The latest report time a stream starting at t0 accepts: t0 + maxSpanUs,
// or the largest int64 where that does not fit. Keeping every span within
// int64 keeps every grid offset, count and time in range.
std::int64_t lastAllowedUs(std::int64_t t0) {
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    return advancedUs(t0, std::min(maxSpanUs, elapsedUs(t0, largest)));
}

// How many grid indices have an offset of at most spanUs: within each whole
// second there are rate of them, and in the part-second f those with
// floor((2m * 1000000 + rate) / (2 * rate)) <= f, i.e. m < rate * (2f + 1) / 2000000.
std::uint64_t gridCountUpTo(std::uint64_t spanUs, std::uint64_t rate) {
    const std::uint64_t seconds = spanUs / microsecondsPerSecond;
    const std::uint64_t part = spanUs % microsecondsPerSecond;
    const std::uint64_t twice = 2 * microsecondsPerSecond;
    return seconds * rate + (rate * (2 * part + 1) + twice - 1) / twice;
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
    if (rateHz < 1 || rateHz > detail::maxRateHz) {
        return InputStatus::badRate;
    }
    if (maxGapUs < 0) {
        return InputStatus::badMaxGap;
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
    const std::uint32_t twiceRate = 2 * static_cast<std::uint32_t>(config_.rateHz);
    started_ = false;
    identityAxes_ = detail::AxisMapSteps::isIdentity(config_.axes);
    t0_ = 0;
    lastAllowedUs_ = 0;
    previous_ = none;
    latest_ = none;
    nextIndex_ = 0;
    nextOffsetUs_ = 0;
    offsetRemainder_ = static_cast<std::uint32_t>(config_.rateHz);  // k = 0: rate mod 2 rate
    stepUs_ = 2 * microsecondsPerSecond / twiceRate;
    stepRemainder_ = 2 * microsecondsPerSecond % twiceRate;
    counters_ = InputCounters();
}

std::uint64_t Resampler::pending() const {
    if (!started_) {
        return 0;
    }
    const std::uint64_t rate = static_cast<std::uint64_t>(config_.rateHz);
    return gridCountUpTo(elapsedUs(t0_, latest_.tUs), rate) - nextIndex_;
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
// only the public interface.
struct detail::ResamplerSteps {
    static bool hasPending(const Resampler& r) {
        return r.started_ && r.nextOffsetUs_ <= elapsedUs(r.t0_, r.latest_.tUs);
    }

    // The report's values through the map, into `into`.
    static void keepMapped(const Resampler& r, GridSample& into, const Report& report) {
        if (r.identityAxes_) {
            keep(into, report.tUs, AxisMapSteps::unchanged(report.x),
                 AxisMapSteps::unchanged(report.y), AxisMapSteps::unchanged(report.z));
            return;
        }
        const float source[3] = {report.x, report.y, report.z};
        const AxisMap& axes = r.config_.axes;
        keep(into, report.tUs, AxisMapSteps::value(axes, source, 0),
             AxisMapSteps::value(axes, source, 1), AxisMapSteps::value(axes, source, 2));
    }

    // Whether the mapped report holds a NaN or an infinity. Dividing by at
    // least 1 keeps finite values finite and non-finite ones non-finite, so
    // only maps that scale up need the mapped values.
    static bool mapsToNonFinite(const Resampler& r, const Report& report) {
        if (AxisMapSteps::scalesUp(r.config_.axes)) {
            GridSample mapped;
            keepMapped(r, mapped, report);
            return !std::isfinite(mapped.x) || !std::isfinite(mapped.y) || !std::isfinite(mapped.z);
        }
        return !std::isfinite(report.x) || !std::isfinite(report.y) || !std::isfinite(report.z);
    }

    static void takeFirst(Resampler& r, const Report& report) {
        r.started_ = true;
        r.t0_ = report.tUs;
        r.lastAllowedUs_ = lastAllowedUs(report.tUs);
        r.counters_.firstUs = report.tUs;
        r.counters_.lastUs = report.tUs;
        ++r.counters_.accepted;
        r.counters_.nonFinite += mapsToNonFinite(r, report) ? 1 : 0;
        keepMapped(r, r.latest_, report);
        keep(r.previous_, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
    }

    // Takes reports until one releases grid samples or none are left. Only
    // the reports that end up as the last two accepted are mapped and kept:
    // the others only count.
    static void scan(Resampler& r, const Report* reports, std::size_t count, Progress& done) {
        const std::uint64_t maxGapUs = static_cast<std::uint64_t>(r.config_.maxGapUs);
        const Report* last = nullptr;  // last accepted report of this scan, not yet kept
        std::int64_t lastUs = r.latest_.tUs;
        while (done.reportsUsed < count) {
            const Report& report = reports[done.reportsUsed++];
            if (report.tUs <= lastUs || report.tUs > r.lastAllowedUs_) {
                ++r.counters_.dropped;
                continue;
            }
            r.counters_.heldGaps += elapsedUs(lastUs, report.tUs) > maxGapUs ? 1 : 0;
            r.counters_.nonFinite += mapsToNonFinite(r, report) ? 1 : 0;
            ++r.counters_.accepted;
            lastUs = report.tUs;
            if (elapsedUs(r.t0_, report.tUs) >= r.nextOffsetUs_) {
                if (last != nullptr) {
                    keepMapped(r, r.latest_, *last);
                }
                keep(r.previous_, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
                keepMapped(r, r.latest_, report);
                r.counters_.lastUs = lastUs;
                return;
            }
            last = &report;
        }
        if (last != nullptr) {
            keepMapped(r, r.latest_, *last);
        }
        r.counters_.lastUs = lastUs;
    }

    // Field by field: a whole-struct copy of values just stored one by one
    // would wait for the stores to drain, every report.
    static void keep(GridSample& into, std::int64_t tUs, float x, float y, float z) {
        into.tUs = tUs;
        into.x = x;
        into.y = y;
        into.z = z;
    }

    static GridSample nextSample(Resampler& r) {
        const std::int64_t t = advancedUs(r.t0_, r.nextOffsetUs_);
        const std::uint32_t twiceRate = 2 * static_cast<std::uint32_t>(r.config_.rateHz);
        ++r.nextIndex_;
        r.nextOffsetUs_ += r.stepUs_;
        r.offsetRemainder_ += r.stepRemainder_;
        if (r.offsetRemainder_ >= twiceRate) {
            r.offsetRemainder_ -= twiceRate;
            ++r.nextOffsetUs_;
        }
        ++r.counters_.samples;
        return valuesAt(r, t);
    }

    // Every pending grid time t lies in (previous, latest], or equals both at
    // the first report.
    static GridSample valuesAt(const Resampler& r, std::int64_t t) {
        GridSample sample = r.latest_;
        sample.tUs = t;
        if (t == r.latest_.tUs) {
            return sample;
        }
        const std::uint64_t spanUs = elapsedUs(r.previous_.tUs, r.latest_.tUs);
        if (spanUs > static_cast<std::uint64_t>(r.config_.maxGapUs)) {
            sample = r.previous_;
            sample.tUs = t;
            return sample;
        }
        const double fraction =
            static_cast<double>(elapsedUs(r.previous_.tUs, t)) / static_cast<double>(spanUs);
        sample.x = interpolate(r.previous_.x, r.latest_.x, fraction);
        sample.y = interpolate(r.previous_.y, r.latest_.y, fraction);
        sample.z = interpolate(r.previous_.z, r.latest_.z, fraction);
        return sample;
    }
};

Progress Resampler::process(const Report* reports, std::size_t count, GridSample* samples,
                            std::size_t capacity) {
    using Steps = detail::ResamplerSteps;
    Progress done = {0, 0};
    for (;;) {
        while (done.samplesWritten < capacity && Steps::hasPending(*this)) {
            samples[done.samplesWritten++] = Steps::nextSample(*this);
        }
        if (Steps::hasPending(*this) || done.reportsUsed == count) {
            return done;
        }
        if (started_) {
            Steps::scan(*this, reports, count, done);
        } else {
            Steps::takeFirst(*this, reports[done.reportsUsed++]);
        }
    }
}

}  // namespace pexlan_sports
