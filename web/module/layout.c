/* The module's own source: tracker.js reads and writes the C API's structures
 * straight in the module's memory at fixed offsets, so the build stops when
 * their layout changes under it. */
#include <stddef.h>

#include "pexlan_sports_c.h"
#include "pexlan_sports_input_c.h"
#include "pexlan_sports_recording.h"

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

/* recording.js */
_Static_assert(sizeof(PexlanSportsRecordingOptions) == 32, "OPTIONS_BYTES");
_Static_assert(offsetof(PexlanSportsRecordingOptions, time_unit) == 0, "writeOptions");
_Static_assert(offsetof(PexlanSportsRecordingOptions, accel_unit) == 4, "writeOptions");
_Static_assert(offsetof(PexlanSportsRecordingOptions, default_accel_unit) == 8, "writeOptions");
_Static_assert(offsetof(PexlanSportsRecordingOptions, times) == 12, "writeOptions");
_Static_assert(offsetof(PexlanSportsRecordingOptions, grid_rate_hz) == 16, "writeOptions");
_Static_assert(offsetof(PexlanSportsRecordingOptions, spreads_shared_times) == 20, "writeOptions");
_Static_assert(offsetof(PexlanSportsRecordingOptions, columns) == 24, "writeOptions");
_Static_assert(offsetof(PexlanSportsRecordingOptions, axes) == 28, "writeOptions");

_Static_assert(sizeof(PexlanSportsRecordingMessage) == 528, "MESSAGE_BYTES");
_Static_assert(offsetof(PexlanSportsRecordingMessage, line) == 0, "messageAt");
_Static_assert(offsetof(PexlanSportsRecordingMessage, column) == 8, "messageAt");
_Static_assert(offsetof(PexlanSportsRecordingMessage, text) == 16, "messageAt");

_Static_assert(sizeof(PexlanSportsRecordingReport) == 24, "RECORDED_REPORT_BYTES");
_Static_assert(offsetof(PexlanSportsRecordingReport, t_us) == 0, "takeReports");
_Static_assert(offsetof(PexlanSportsRecordingReport, x) == 8, "takeReports");

_Static_assert(sizeof(PexlanSportsRecordingProgress) == 8, "PROGRESS_BYTES");
_Static_assert(offsetof(PexlanSportsRecordingProgress, reports_written) == 4, "readRecording");

_Static_assert(sizeof(PexlanSportsRecordingLayout) == 104, "LAYOUT_BYTES");
_Static_assert(offsetof(PexlanSportsRecordingLayout, has_time) == 4, "layoutOf");
_Static_assert(offsetof(PexlanSportsRecordingLayout, time_unit) == 8, "layoutOf");
_Static_assert(offsetof(PexlanSportsRecordingLayout, time_unit_from) == 12, "layoutOf");
_Static_assert(offsetof(PexlanSportsRecordingLayout, accel_unit) == 16, "layoutOf");
_Static_assert(offsetof(PexlanSportsRecordingLayout, accel_unit_from) == 20, "layoutOf");
_Static_assert(offsetof(PexlanSportsRecordingLayout, axes_line) == 32, "layoutOf");
_Static_assert(offsetof(PexlanSportsRecordingLayout, axes) == 40, "layoutOf");

_Static_assert(sizeof(PexlanSportsAxisMap) == 40, "AXIS_MAP_BYTES");
_Static_assert(offsetof(PexlanSportsAxisMap, units_per_g) == 32, "trackerAxesOf");
