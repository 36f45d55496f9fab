// Internal constants and helpers shared by the input library's stages.
#ifndef PEXLAN_SPORTS_INPUT_INTERNAL_H
#define PEXLAN_SPORTS_INPUT_INTERNAL_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "pexlan_sports_input.h"

namespace pexlan_sports {
namespace detail {

// The float with its quiet bit set, as the hardware passes a NaN operand on.
inline float quieted(float nan) {
    constexpr std::uint32_t quietBit = std::uint32_t{1} << 22;
    std::uint32_t bits;
    std::memcpy(&bits, &nan, sizeof bits);
    bits |= quietBit;
    std::memcpy(&nan, &bits, sizeof bits);
    return nan;
}

// Applying a map, inline for the resampler's per-report path.
struct AxisMapSteps {
    // Tracker axis `axis` of a report: sign * source / unitsPerG in double,
    // rounded once to float. The sign is a negation, not a product, so that
    // it flips a NaN's sign bit on every build like any other value's. In g
    // (unitsPerG 1) the double round trip changes nothing but a signalling
    // NaN's quiet bit, so that is all this path does.
    static float value(const AxisMap& map, const float source[3], int axis) {
        const float v = source[map.sourceAxis_[axis]];
        if (map.unitsPerG_ == 1.0) {
            const float signed_ = map.applied_[axis] < 0 ? -v : v;
            return std::isnan(signed_) ? quieted(signed_) : signed_;
        }
        const double wide = v;
        return static_cast<float>((map.applied_[axis] < 0 ? -wide : wide) / map.unitsPerG_);
    }

    // Whether the map multiplies values up, so that a finite one may map to
    // an infinity.
    static bool scalesUp(const AxisMap& map) { return map.unitsPerG_ < 1.0; }

    static bool isIdentity(const AxisMap& map) {
        return map.unitsPerG_ == 1.0 && map.sourceAxis_[0] == 0 && map.sourceAxis_[1] == 1 &&
               map.applied_[0] > 0 && map.applied_[1] > 0 && map.applied_[2] > 0;
    }

    // What the identity map makes of a value: itself, a signalling NaN quieted.
    static float unchanged(float v) { return std::isnan(v) ? quieted(v) : v; }

    static GridSample mapped(const AxisMap& map, const Report& report) {
        const float source[3] = {report.x, report.y, report.z};
        const GridSample sample = {report.tUs, value(map, source, 0), value(map, source, 1),
                                   value(map, source, 2)};
        return sample;
    }
};

}  // namespace detail
}  // namespace pexlan_sports

#endif  // PEXLAN_SPORTS_INPUT_INTERNAL_H
