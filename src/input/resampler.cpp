// The resampler: accepted reports in, samples on a steady grid out.
//
// State is the first accepted time t0, the last two accepted reports and the
// next grid index k, kept as whole seconds and a phase (k = second * rate +
// phase) so that its grid time never overflows:
//   t0 + floor((k * 1000000 + rate / 2) / rate)
//     = t0 + second * 1000000 + floor((2 * phase * 1000000 + rate) / (2 * rate)).
// Grid times up to the last accepted report are pending until written. A new
// report is only taken once nothing is pending, so every pending grid time
// lies after the previous accepted report and at or before the last one.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "input_internal.h"

namespace pexlan_sports {

namespace {

constexpr std::uint64_t microsecondsPerSecond = 1000000;  // us

// b - a for a <= b, exact over the whole int64 range.
std::uint64_t elapsedUs(std::int64_t a, std::int64_t b) {
    return static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// a + offset, for results known to fit an int64.
std::int64_t advancedUs(std::int64_t a, std::uint64_t offset) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + offset);
}

// Offset of grid index second * rate + phase from t0, us.
std::uint64_t gridOffsetUs(std::uint64_t second, std::uint64_t phase, std::uint64_t rate) {
    return second * microsecondsPerSecond + (2 * phase * microsecondsPerSecond + rate) / (2 * rate);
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

// The float with its quiet bit set, as the hardware passes a NaN operand on.
float quieted(float nan) {
    constexpr std::uint32_t quietBit = std::uint32_t{1} << 22;
    std::uint32_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    bits |= quietBit;
    std::memcpy(&nan, &bits, sizeof bits);
    return nan;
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
        return quieted(a);
    }
    if (std::isnan(b)) {
        return quieted(b);
    }
    return static_cast<float>(result);
}

bool hasNonFinite(const GridSample& sample) {
    return !std::isfinite(sample.x) || !std::isfinite(sample.y) || !std::isfinite(sample.z);
}

GridSample mapped(const AxisMap& axes, const Report& report) {
    const Report m = axes.apply(report);
    const GridSample sample = {m.tUs, m.x, m.y, m.z};
    return sample;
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
    started_ = false;
    t0_ = 0;
    previous_ = none;
    latest_ = none;
    nextSecond_ = 0;
    nextPhase_ = 0;
    nextOffsetUs_ = 0;
    counters_ = InputCounters();
}

std::uint64_t Resampler::pending() const {
    if (!started_) {
        return 0;
    }
    const std::uint64_t rate = static_cast<std::uint64_t>(config_.rateHz);
    const std::uint64_t released = gridCountUpTo(elapsedUs(t0_, latest_.tUs), rate);
    return released - (nextSecond_ * rate + nextPhase_);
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

    static void take(Resampler& r, const Report& report) {
        if (r.started_ && report.tUs <= r.latest_.tUs) {
            ++r.counters_.dropped;
            return;
        }
        const GridSample sample = mapped(r.config_.axes, report);
        if (!r.started_) {
            r.started_ = true;
            r.t0_ = report.tUs;
            r.counters_.firstUs = report.tUs;
            r.latest_ = sample;
        } else if (elapsedUs(r.latest_.tUs, report.tUs) >
                   static_cast<std::uint64_t>(r.config_.maxGapUs)) {
            ++r.counters_.heldGaps;
        }
        r.previous_ = r.latest_;
        r.latest_ = sample;
        r.counters_.lastUs = report.tUs;
        ++r.counters_.accepted;
        if (hasNonFinite(sample)) {
            ++r.counters_.nonFinite;
        }
    }

    static GridSample nextSample(Resampler& r) {
        const std::int64_t t = advancedUs(r.t0_, r.nextOffsetUs_);
        const std::uint32_t rate = static_cast<std::uint32_t>(r.config_.rateHz);
        if (++r.nextPhase_ == rate) {
            r.nextPhase_ = 0;
            ++r.nextSecond_;
        }
        r.nextOffsetUs_ = gridOffsetUs(r.nextSecond_, r.nextPhase_, rate);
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
        Steps::take(*this, reports[done.reportsUsed++]);
    }
}

}  // namespace pexlan_sports
