#include "sample_loops.h"

#include <cmath>

namespace pexlan::bench {

void trackerPass(PexlanSports& tracker, const synth::Sample* samples, std::size_t count,
                 TrackerOutput* outputs) {
    for (std::size_t i = 0; i < count; ++i) {
        TrackerOutput& out = outputs[i];
        tracker.pexlanSpors(samples[i].x, samples[i].y, samples[i].z, out.deviation, out.action,
                            out.pitch, out.roll);
    }
}

void floorPass(const synth::Sample* samples, std::size_t count, FloorOutput* outputs) {
    const auto mean = [](float previous, float current, float beforePrevious) {
        return static_cast<float>(
            (static_cast<double>(previous) + current + static_cast<double>(beforePrevious)) / 3.0);
    };
    float prevX = 0, prevY = 0, prevZ = 0;
    float prev2X = 0, prev2Y = 0, prev2Z = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const synth::Sample& s = samples[i];
        const float sx = mean(prevX, s.x, prev2X);
        const float sy = mean(prevY, s.y, prev2Y);
        const float sz = mean(prevZ, s.z, prev2Z);

        const double wx = sx, wy = sy, wz = sz;
        const float sumOfSquares = static_cast<float>(wx * wx + wy * wy + wz * wz);
        const float length = static_cast<float>(std::sqrt(static_cast<double>(sumOfSquares)));
        const float offset = static_cast<float>(static_cast<double>(length) - 1.0);
        const float deviation = static_cast<float>(std::fabs(static_cast<double>(offset)));

        const float pitch = -static_cast<float>(std::asin(wy));
        const float quotient = static_cast<float>(wx / wz);
        const float roll = static_cast<float>(std::atan(static_cast<double>(quotient)));

        outputs[i] = {deviation, pitch, roll};
        prev2X = prevX;
        prev2Y = prevY;
        prev2Z = prevZ;
        prevX = s.x;
        prevY = s.y;
        prevZ = s.z;
    }
}

}  // namespace pexlan::bench
