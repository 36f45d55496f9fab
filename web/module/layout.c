/* The module's own source: tracker.js reads and writes the C API's structures
 * straight in the module's memory at fixed offsets, so the build stops when
 * their layout changes under it. */
#include <stddef.h>

#include "pexlan_sports_c.h"
#include "pexlan_sports_input_c.h"

_Static_assert(sizeof(size_t) == 4, "tracker.js reads size_t as 32 bits");

_Static_assert(sizeof(PexlanSportsResult) == 16, "RESULT_BYTES");
_Static_assert(offsetof(PexlanSportsResult, deviation) == 0, "Tracker.process");
_Static_assert(offsetof(PexlanSportsResult, action) == 4, "Tracker.process");
_Static_assert(offsetof(PexlanSportsResult, pitch) == 8, "Tracker.process");
_Static_assert(offsetof(PexlanSportsResult, roll) == 12, "Tracker.process");

_Static_assert(sizeof(PexlanSportsReport) == 24, "REPORT_BYTES");
_Static_assert(offsetof(PexlanSportsReport, t_us) == 0, "writeReports");
_Static_assert(offsetof(PexlanSportsReport, x) == 8, "writeReports");
_Static_assert(offsetof(PexlanSportsReport, y) == 12, "writeReports");
_Static_assert(offsetof(PexlanSportsReport, z) == 16, "writeReports");

_Static_assert(sizeof(PexlanSportsGridSample) == 24, "GRID_SAMPLE_BYTES");
_Static_assert(offsetof(PexlanSportsGridSample, t_us) == 0, "readSamples");
_Static_assert(offsetof(PexlanSportsGridSample, x) == 8, "readSamples");
_Static_assert(offsetof(PexlanSportsGridSample, y) == 12, "readSamples");
_Static_assert(offsetof(PexlanSportsGridSample, z) == 16, "readSamples");

_Static_assert(sizeof(PexlanSportsTrackedSample) == 48, "TRACKED_SAMPLE_BYTES");
_Static_assert(offsetof(PexlanSportsTrackedSample, index) == 0, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, t_us) == 8, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, x) == 16, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, y) == 20, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, z) == 24, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, deviation) == 28, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, action) == 32, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, pitch) == 36, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, roll) == 40, "readTrackedSamples");
_Static_assert(offsetof(PexlanSportsTrackedSample, abs_lift) == 44, "readTrackedSamples");

_Static_assert(sizeof(PexlanSportsEvent) == 56, "EVENT_BYTES");
_Static_assert(offsetof(PexlanSportsEvent, phase) == 0, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, action) == 4, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, first_index) == 8, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, last_index) == 16, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, duration_samples) == 24, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, first_us) == 32, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, last_us) == 40, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, peak_deviation) == 48, "readEvent");
_Static_assert(offsetof(PexlanSportsEvent, peak_abs_lift) == 52, "readEvent");

_Static_assert(sizeof(PexlanSportsAxisMap) == 40, "AXIS_MAP_BYTES");

_Static_assert(sizeof(PexlanSportsResamplerConfig) == 64, "CONFIG_BYTES");
_Static_assert(offsetof(PexlanSportsResamplerConfig, rate_hz) == 0, "CONFIG_RATE_AT");
_Static_assert(offsetof(PexlanSportsResamplerConfig, max_gap_us) == 8, "CONFIG_MAX_GAP_AT");
_Static_assert(offsetof(PexlanSportsResamplerConfig, axes) == 16, "CONFIG_AXES_AT");
_Static_assert(offsetof(PexlanSportsResamplerConfig, shared_time_step_us) == 56,
               "CONFIG_SHARED_STEP_AT");

_Static_assert(sizeof(PexlanSportsInputCounters) == 72, "COUNTERS_BYTES");
_Static_assert(offsetof(PexlanSportsInputCounters, accepted) == 0, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, dropped) == 8, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, held_gaps) == 16, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, non_finite) == 24, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, samples) == 32, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, first_us) == 40, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, last_us) == 48, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, input_rate_hz) == 56, "readCounters");
_Static_assert(offsetof(PexlanSportsInputCounters, shared_time) == 64, "readCounters");
