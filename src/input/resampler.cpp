// The resampler: accepted reports in, samples on a steady grid out.
//
// State is the first accepted time t0, the last two accepted reports (mapped)
// and the next grid index k with its offset from t0,
//   floor((k * 1000000 + rate / 2) / rate) = floor((2k * 1000000 + rate) / (2 * rate)),
// kept as a quotient and remainder that step by 2000000 each time, so no grid
// time needs a division. Grid times up to the last accepted report are pending
// until written. A new report is only taken once nothing is pending, so every
// pending grid time lies after the previous accepted report and at or before
// the last one.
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
    t0_ = 0;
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

    static void take(Resampler& r, const Report& report) {
        if (r.started_ && report.tUs <= r.latest_.tUs) {
            ++r.counters_.dropped;
            return;
        }
        const float source[3] = {report.x, report.y, report.z};
        const AxisMap& axes = r.config_.axes;
        const float x = AxisMapSteps::value(axes, source, 0);
        const float y = AxisMapSteps::value(axes, source, 1);
        const float z = AxisMapSteps::value(axes, source, 2);
        if (!r.started_) {
            r.started_ = true;
            r.t0_ = report.tUs;
            r.counters_.firstUs = report.tUs;
            keep(r.latest_, report.tUs, x, y, z);
        } else if (elapsedUs(r.latest_.tUs, report.tUs) >
                   static_cast<std::uint64_t>(r.config_.maxGapUs)) {
            ++r.counters_.heldGaps;
        }
        keep(r.previous_, r.latest_.tUs, r.latest_.x, r.latest_.y, r.latest_.z);
        keep(r.latest_, report.tUs, x, y, z);
        r.counters_.lastUs = report.tUs;
        ++r.counters_.accepted;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            ++r.counters_.nonFinite;
        }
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
        Steps::take(*this, reports[done.reportsUsed++]);
    }
}

}  // namespace pexlan_sports
