// Reports at 250 Hz from an SDL game controller, resampled to 100 Hz.
#include <cstdio>

#include "pexlan_sports_input.h"

int main() {
    pexlan_sports::ResamplerConfig config;
    pexlan_sports::AxisMap::byName("sdl", config.axes);
    pexlan_sports::Resampler resampler(config);
    for (int i = 0; i < 12; ++i) {
        const float up = 9.80665f + static_cast<float>(i);  // m/s^2 along SDL's y
        resampler.push(4000 * i, 0.0f, up, 0.0f, [](const pexlan_sports::GridSample& s) {
            std::printf("%lld %.9g %.9g %.9g\n", static_cast<long long>(s.tUs), s.x, s.y, s.z);
        });
    }
    return 0;
}
