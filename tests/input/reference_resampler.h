// The resampling rules as plainly as they are written, for tests to hold the
// library's fast paths against: every accepted report kept, each grid time
// from the formula, its bracket found by search, and the interpolation with
// its NaN rule on every value. Slow and simple on purpose.
#ifndef PEXLAN_INPUT_REFERENCE_RESAMPLER_H
#define PEXLAN_INPUT_REFERENCE_RESAMPLER_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "pexlan_sports_input.h"

namespace pexlan::input_test {

class ReferenceResampler {
  public:
    explicit ReferenceResampler(const pexlan_sports::ResamplerConfig& config) : config_(config) {}

    // Takes one report and appends the grid samples it releases to out.
    void add(const pexlan_sports::Report& report, std::vector<pexlan_sports::GridSample>& out) {
        std::int64_t place = report.tUs;
        if (!accepted_.empty()) {
            const std::int64_t last = accepted_.back().tUs;
            const bool shared = report.tUs == lastSourceUs_;
            if (shared && config_.sharedTimeStepUs > 0) {
                place = exactSum(last, config_.sharedTimeStepUs);
            }
            if ((shared && config_.sharedTimeStepUs == 0) || !(place > last && inRange(place))) {
                return;
            }
        }
        lastSourceUs_ = report.tUs;
        pexlan_sports::Report mapped = config_.axes.apply(report);
        mapped.tUs = place;
        accepted_.push_back(mapped);
        for (;; ++k_) {
            const Wide t = Wide(accepted_.front().tUs) + gridOffsetUs(k_);
            if (t > Wide(place)) {
                return;
            }
            out.push_back(sampleAt(static_cast<std::int64_t>(t)));
        }
    }

  private:
    __extension__ typedef __int128 Wide;  // holds every sum of two int64s

    // Places beyond the int64 range, or more than 2^63 - 1 us after the
    // first accepted report, are not allowed.
    bool inRange(std::int64_t place) const {
        return Wide(place) - Wide(accepted_.front().tUs) <=
               std::numeric_limits<std::int64_t>::max();
    }

    // a + b, or a value past every allowed place where it does not fit.
    static std::int64_t exactSum(std::int64_t a, std::int64_t b) {
        const Wide sum = Wide(a) + Wide(b);
        return sum > std::numeric_limits<std::int64_t>::max() ? a : static_cast<std::int64_t>(sum);
    }

    // floor((k * 1000000 + rate / 2) / rate)
    Wide gridOffsetUs(std::uint64_t k) const {
        return (Wide(2) * Wide(k) * 1000000 + config_.rateHz) / (Wide(2) * config_.rateHz);
    }

    pexlan_sports::GridSample sampleAt(std::int64_t t) const {
        const pexlan_sports::Report& b = accepted_.back();
        std::size_t i = accepted_.size() - 1;
        while (i > 0 && accepted_[i].tUs >= t) {
            --i;
        }
        const pexlan_sports::Report& a = accepted_[i];
        if (t == b.tUs) {
            return {t, b.x, b.y, b.z};
        }
        const Wide span = Wide(b.tUs) - Wide(a.tUs);
        if (span > config_.maxGapUs) {
            return {t, a.x, a.y, a.z};
        }
        const double fraction =
            static_cast<double>(Wide(t) - Wide(a.tUs)) / static_cast<double>(span);
        return {t, lerp(a.x, b.x, fraction), lerp(a.y, b.y, fraction), lerp(a.z, b.z, fraction)};
    }

    static float quieted(float nan) {
        std::uint32_t bits;
        std::memcpy(&bits, &nan, sizeof bits);
        bits |= std::uint32_t{1} << 22;
        std::memcpy(&nan, &bits, sizeof bits);
        return nan;
    }

    static float lerp(float a, float b, double fraction) {
        const double result = double(a) + (double(b) - double(a)) * fraction;
        if (!std::isnan(result)) {
            return static_cast<float>(result);
        }
        if (std::isnan(a)) {
            return quieted(a);
        }
        return std::isnan(b) ? quieted(b) : static_cast<float>(result);
    }

    pexlan_sports::ResamplerConfig config_;
    std::vector<pexlan_sports::Report> accepted_;  // mapped, at their places
    std::int64_t lastSourceUs_ = 0;
    std::uint64_t k_ = 0;
};

}  // namespace pexlan::input_test

#endif  // PEXLAN_INPUT_REFERENCE_RESAMPLER_H
