/* Reports at 250 Hz from an SDL game controller, resampled to 100 Hz. */
#include <stdio.h>

#include "pexlan_sports_input_c.h"

static void print_sample(void* context, const PexlanSportsGridSample* s) {
    (void)context;
    printf("%lld %.9g %.9g %.9g\n", (long long)s->t_us, s->x, s->y, s->z);
}

int main(void) {
    PexlanSportsResamplerConfig config;
    PexlanSportsResampler* resampler;
    int i;
    pexlan_sports_resampler_config_init(&config);
    pexlan_sports_axis_map_by_name("sdl", &config.axes);
    resampler = pexlan_sports_resampler_create(&config, NULL);
    if (resampler == NULL) {
        return 1;
    }
    for (i = 0; i < 12; ++i) {
        const float up = 9.80665f + (float)i; /* m/s^2 along SDL's y */
        pexlan_sports_resampler_push(resampler, 4000 * i, 0.0f, up, 0.0f, print_sample, NULL);
    }
    pexlan_sports_resampler_destroy(resampler);
    return 0;
}
