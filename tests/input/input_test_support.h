// Helpers shared by the input library's tests: report streams and running
// them through a resampler in one go or split into calls.
#ifndef PEXLAN_INPUT_TEST_SUPPORT_H
#define PEXLAN_INPUT_TEST_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pexlan_sports_input.h"

namespace pexlan::input_test {

using pexlan_sports::GridSample;
using pexlan_sports::Report;
using pexlan_sports::Resampler;
using pexlan_sports::ResamplerConfig;

inline std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline bool sameBits(const GridSample& a, const GridSample& b) {
    return a.tUs == b.tUs && bitsOf(a.x) == bitsOf(b.x) && bitsOf(a.y) == bitsOf(b.y) &&
           bitsOf(a.z) == bitsOf(b.z);
}

inline bool sameBits(const std::vector<GridSample>& a, const std::vector<GridSample>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameBits(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// Every grid sample the reports release, pushed one report per call.
inline std::vector<GridSample> resampled(Resampler& resampler, const std::vector<Report>& reports) {
    std::vector<GridSample> out;
    for (const Report& report : reports) {
        resampler.push(&report, 1, [&out](const GridSample& s) { out.push_back(s); });
    }
    return out;
}

inline std::vector<GridSample> resampled(const ResamplerConfig& config,
                                         const std::vector<Report>& reports) {
    Resampler resampler(config);
    return resampled(resampler, reports);
}

// Reports near rateHz from t0 on: each period jittered by up to +-jitter of
// itself, a share `drops` left out, values a slow wobble around (0.1, -0.3, 1).
inline std::vector<Report> jitteredReports(std::uint64_t seed, int rateHz, double jitter,
                                           double drops, std::size_t count,
                                           std::int64_t t0 = 1000) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double periodUs = 1e6 / rateHz;
    std::vector<Report> reports;
    for (std::size_t i = 0; i < count; ++i) {
        const double offset = (2 * unit(random) - 1) * jitter * periodUs;
        const std::int64_t t =
            t0 + static_cast<std::int64_t>(static_cast<double>(i) * periodUs + offset);
        const float drift = static_cast<float>(i % 200) * 0.05f;
        const Report report = {t, 0.1f + 0.2f * drift, -0.3f - 0.01f * drift, 1.0f};
        if (i == 0 || unit(random) >= drops) {
            reports.push_back(report);
        }
    }
    return reports;
}

}  // namespace pexlan::input_test

#endif  // PEXLAN_INPUT_TEST_SUPPORT_H
