/*
 * pexlan_sports_input C API: the resampler and tracked input of
 * pexlan_sports_input.h behind opaque handles, for C hosts and for bindings
 * from other languages. Same library, same rules, same output bits.
 *
 * What it does
 *   A device's reports (integer microsecond time; x, y, z in the source's
 *   axes and units) are mapped to the tracker's axes and g, then placed on a
 *   steady grid (100 Hz by default) by linear interpolation, so the tracker
 *   sees the evenly spaced samples it was built for. The exact rules are
 *   listed at the top of pexlan_sports_input.h; in short: reports not after
 *   the last accepted one, or more than 2^63 - 1 us after the first, are
 *   dropped; grid time k is
 *   t0 + floor((k * 1000000 + rate / 2) / rate) us from the first accepted
 *   report's time t0; a grid time on a report takes it exactly; between two
 *   reports it interpolates in double, rounded once to float, unless they are
 *   more than the maximum gap apart (default 50000 us), when it holds the
 *   earlier one. How reports are split into calls never changes the output.
 *
 * Time
 *   The library has no clock: the reports' timestamps are the only time.
 *
 * Memory
 *   Only the *_create() and *_clone() calls allocate. No other call
 *   allocates, blocks or fails except through its returned status.
 *
 * Threading
 *   No locks, no global state: drive each handle from one thread at a time;
 *   different handles may run on different threads.
 *
 * Errors
 *   A call given a NULL handle or a NULL pointer it needs does nothing and
 *   returns PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT. A NULL array is an error
 *   even when its count is 0. pexlan_sports_input_status_message() explains
 *   every status in a sentence.
 *
 * This header compiles as C99 and later, and as C++.
 */
#ifndef PEXLAN_SPORTS_INPUT_C_H
#define PEXLAN_SPORTS_INPUT_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(PEXLAN_SPORTS_INPUT_STATIC)
#define PEXLAN_SPORTS_INPUT_C_API
#elif defined(_WIN32)
#if defined(PEXLAN_SPORTS_INPUT_BUILDING)
#define PEXLAN_SPORTS_INPUT_C_API __declspec(dllexport)
#else
#define PEXLAN_SPORTS_INPUT_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define PEXLAN_SPORTS_INPUT_C_API __attribute__((visibility("default")))
#else
#define PEXLAN_SPORTS_INPUT_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What a call reports. Every value other than PEXLAN_SPORTS_INPUT_OK means the
 * call changed nothing. The values equal the C++ InputStatus. */
typedef enum PexlanSportsInputStatus {
    PEXLAN_SPORTS_INPUT_OK = 0,
    PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT = 1,    /* a handle or needed pointer was NULL */
    PEXLAN_SPORTS_INPUT_ERROR_RATE = 2,             /* rate outside 1 to 1000000 Hz */
    PEXLAN_SPORTS_INPUT_ERROR_MAX_GAP = 3,          /* maximum gap below 0 us */
    PEXLAN_SPORTS_INPUT_ERROR_NOT_PERMUTATION = 4,  /* custom axes/signs not a signed permutation */
    PEXLAN_SPORTS_INPUT_ERROR_MIRRORED_MAP = 5,     /* custom map mirrors (determinant -1) */
    PEXLAN_SPORTS_INPUT_ERROR_UNITS_PER_G = 6,      /* units per g not finite and positive */
    PEXLAN_SPORTS_INPUT_ERROR_UNKNOWN_MAP_NAME = 7, /* no map of that name */
    PEXLAN_SPORTS_INPUT_ERROR_OUT_OF_MEMORY = 8     /* a create or clone could not allocate */
} PexlanSportsInputStatus;

/* One report from a device. 24 bytes (4 of them padding). */
typedef struct PexlanSportsReport {
    int64_t t_us; /* report time, us, any origin */
    float x;      /* source units, source axes */
    float y;
    float z;
} PexlanSportsReport;

/* One sample on the grid, as fed to the tracker. 24 bytes (4 of them padding). */
typedef struct PexlanSportsGridSample {
    int64_t t_us; /* grid time, us, same origin as the reports */
    float x;      /* tracker axes, g */
    float y;
    float z;
} PexlanSportsGridSample;

/* One grid sample and the tracker's outputs for it. 40 bytes (4 of them
 * padding). */
typedef struct PexlanSportsTrackedSample {
    int64_t t_us; /* grid time, us */
    float x;      /* values fed to the tracker, g */
    float y;
    float z;
    float deviation; /* as pexlan_sports_process() reports them */
    int32_t action;  /* a PexlanSportsAction value */
    float pitch;     /* radians */
    float roll;      /* radians */
} PexlanSportsTrackedSample;

/* From a source's axes and units to the tracker's: tracker axis i is
 * sign[i] * source axis source_axis[i] / units_per_g, computed in double and
 * rounded once to float. Fill it with pexlan_sports_axis_map_by_name() or
 * pexlan_sports_axis_map_custom(); calls that take a map check it again. */
typedef struct PexlanSportsAxisMap {
    int32_t source_axis[3]; /* 0 (x), 1 (y), 2 (z), each once */
    int32_t sign[3];        /* +1 or -1 */
    double units_per_g;     /* source units per g: 1 for g, 9.80665 for m/s^2 */
} PexlanSportsAxisMap;

/* A resampler's settings. Start from pexlan_sports_resampler_config_init(). */
typedef struct PexlanSportsResamplerConfig {
    int32_t rate_hz;          /* grid rate, Hz, 1 to 1000000 (100) */
    int64_t max_gap_us;       /* longest interval bridged, us, 0 or more (50000) */
    PexlanSportsAxisMap axes; /* applied to every report first ("remote") */
} PexlanSportsResamplerConfig;

/* What a resampler has seen so far. */
typedef struct PexlanSportsInputCounters {
    uint64_t accepted;    /* reports accepted */
    uint64_t dropped;     /* reports not after the last accepted one, or out of range */
    uint64_t held_gaps;   /* intervals between accepted reports longer than the maximum gap */
    uint64_t non_finite;  /* accepted reports with a NaN or infinite mapped value */
    uint64_t samples;     /* grid samples emitted */
    int64_t first_us;     /* first accepted report's time, us (0 before any) */
    int64_t last_us;      /* last accepted report's time, us (0 before any) */
    double input_rate_hz; /* (accepted - 1) / (last_us - first_us), Hz; 0 below two reports */
} PexlanSportsInputCounters;

/* A resampler. Opaque: create, clone and destroy it through the calls below. */
typedef struct PexlanSportsResampler PexlanSportsResampler;

/* A resampler feeding its own tracker. Opaque. */
typedef struct PexlanSportsTrackedInput PexlanSportsTrackedInput;

/* Receives one grid sample during a push call; context is the caller's. */
typedef void (*PexlanSportsGridSink)(void* context, const PexlanSportsGridSample* sample);

/* Receives one grid sample and the tracker's outputs during a push call. */
typedef void (*PexlanSportsTrackedSink)(void* context, const PexlanSportsTrackedSample* sample);

/* A sentence saying what status means, a static string ("unknown status" for
 * other values). The text for PEXLAN_SPORTS_INPUT_ERROR_MIRRORED_MAP says the
 * map mirrors and how to fix it. */
PEXLAN_SPORTS_INPUT_C_API const char* pexlan_sports_input_status_message(int status);

/* The library's version as major * 10000 + minor * 100 + patch; equals the
 * tracker library's pexlan_sports_version_number() it was built with. */
PEXLAN_SPORTS_INPUT_C_API long pexlan_sports_input_version_number(void);

/* --- axis maps --- */

/* The map called name into *map: "remote" (tracker axes, g), "browser" (the
 * page's devicemotion mapping: (-x, -y, +z) / 9.80665) or "sdl" (SDL2's
 * SDL_SENSOR_ACCEL: (-x, +z, +y) / 9.80665). Returns
 * PEXLAN_SPORTS_INPUT_ERROR_UNKNOWN_MAP_NAME for any other name, or
 * ..._NULL_ARGUMENT, leaving *map unchanged. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_axis_map_by_name(const char* name, PexlanSportsAxisMap* map);

/* A custom map into *map (see PexlanSportsAxisMap). Refuses, leaving *map
 * unchanged, axes or signs that are not a signed permutation
 * (..._NOT_PERMUTATION), a map that mirrors, i.e. has determinant -1
 * (..._MIRRORED_MAP), and units_per_g that is not finite and positive
 * (..._UNITS_PER_G). */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_axis_map_custom(const int32_t source_axis[3], const int32_t sign[3],
                              double units_per_g, PexlanSportsAxisMap* map);

/* Maps one report's values into mapped[0..2] (tracker x, y, z, g). Returns a
 * refusal status, writing nothing, when *map is not a valid map. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_axis_map_apply(
    const PexlanSportsAxisMap* map, float x, float y, float z, float mapped[3]);

/* --- resampler --- */

/* The default settings into *config: 100 Hz, 50000 us, "remote". */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_resampler_config_init(PexlanSportsResamplerConfig* config);

/* A resampler that has seen no report, with *config (NULL: the defaults).
 * Returns NULL, and the reason in *status when status is not NULL, when the
 * config is refused or memory runs out; *status is PEXLAN_SPORTS_INPUT_OK on
 * success. Release it with pexlan_sports_resampler_destroy(). */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsResampler* pexlan_sports_resampler_create(
    const PexlanSportsResamplerConfig* config, PexlanSportsInputStatus* status);

/* A new resampler holding a full snapshot of source; NULL when source is NULL
 * or memory runs out. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsResampler* pexlan_sports_resampler_clone(
    const PexlanSportsResampler* source);

/* Releases a resampler; NULL does nothing. */
PEXLAN_SPORTS_INPUT_C_API void pexlan_sports_resampler_destroy(PexlanSportsResampler* resampler);

/* Back to the state after creation, keeping the config. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_resampler_reset(PexlanSportsResampler* resampler);

/* Consumes reports and writes the grid samples they release, libsamplerate
 * style: first the samples still pending from earlier calls, then one report
 * at a time while everything released so far has been written. A report that
 * releases more samples than fit is consumed and the rest stay pending (pass
 * count 0 to drain them).
 *
 *   reports          count reports in arrival order
 *   reports_used     receives how many were consumed; pass the rest again
 *   samples          room for capacity grid samples
 *   samples_written  receives how many were written
 *
 * The concatenated output depends only on the sequence of reports. Never
 * allocates; the work of one call is bounded by count plus capacity, however
 * far the reports' times jump (a push call instead delivers every sample a
 * jump of D us releases, about D * rate / 1000000). Returns
 * ..._NULL_ARGUMENT, doing nothing, when any pointer is NULL. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_resampler_process(PexlanSportsResampler* resampler, const PexlanSportsReport* reports,
                                size_t count, size_t* reports_used, PexlanSportsGridSample* samples,
                                size_t capacity, size_t* samples_written);

/* pexlan_sports_resampler_process() over columns, for array libraries:
 * t_us[i] and values[3i..3i+2] form report i; out_t_us[j] and
 * out_values[3j..3j+2] receive grid sample j. No two arrays may overlap. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_resampler_process_columns(
    PexlanSportsResampler* resampler, const int64_t* t_us, const float* values, size_t count,
    size_t* reports_used, int64_t* out_t_us, float* out_values, size_t capacity,
    size_t* samples_written);

/* Pushes one report and calls sink(context, sample) for every grid sample it
 * releases, in order. The sink must not call into this resampler. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_resampler_push(PexlanSportsResampler* resampler, int64_t t_us, float x, float y,
                             float z, PexlanSportsGridSink sink, void* context);

/* Pushes count reports, as count calls of pexlan_sports_resampler_push()
 * would. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_resampler_push_batch(
    PexlanSportsResampler* resampler, const PexlanSportsReport* reports, size_t count,
    PexlanSportsGridSink sink, void* context);

/* Grid samples released but not yet written, into *pending. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_resampler_pending(const PexlanSportsResampler* resampler, uint64_t* pending);

/* The counts so far into *counters. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_resampler_counters(
    const PexlanSportsResampler* resampler, PexlanSportsInputCounters* counters);

/* --- tracked input: a resampler and a tracker --- */

/* A tracked input with *config (NULL: the defaults) and a fresh tracker; as
 * pexlan_sports_resampler_create() otherwise. About 82 KB. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsTrackedInput* pexlan_sports_tracked_input_create(
    const PexlanSportsResamplerConfig* config, PexlanSportsInputStatus* status);

/* A full snapshot of source, tracker included; NULL when source is NULL or
 * memory runs out. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsTrackedInput* pexlan_sports_tracked_input_clone(
    const PexlanSportsTrackedInput* source);

/* Releases a tracked input; NULL does nothing. */
PEXLAN_SPORTS_INPUT_C_API void pexlan_sports_tracked_input_destroy(PexlanSportsTrackedInput* input);

/* Back to the state after creation: a fresh tracker, the same config. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_tracked_input_reset(PexlanSportsTrackedInput* input);

/* pexlan_sports_resampler_process(), each grid sample also fed to the
 * tracker once as it is written. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_tracked_input_process(
    PexlanSportsTrackedInput* input, const PexlanSportsReport* reports, size_t count,
    size_t* reports_used, PexlanSportsTrackedSample* samples, size_t capacity,
    size_t* samples_written);

/* Pushes one report and calls sink(context, sample) for every grid sample it
 * releases, in order, with the tracker's outputs. The sink must not call into
 * this input. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_tracked_input_push(PexlanSportsTrackedInput* input, int64_t t_us, float x, float y,
                                 float z, PexlanSportsTrackedSink sink, void* context);

/* Pushes count reports, as count calls of pexlan_sports_tracked_input_push()
 * would. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_tracked_input_push_batch(
    PexlanSportsTrackedInput* input, const PexlanSportsReport* reports, size_t count,
    PexlanSportsTrackedSink sink, void* context);

/* Grid samples released but not yet written, into *pending. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_tracked_input_pending(const PexlanSportsTrackedInput* input, uint64_t* pending);

/* The resampler's counts so far into *counters. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_tracked_input_counters(
    const PexlanSportsTrackedInput* input, PexlanSportsInputCounters* counters);

#ifdef __cplusplus
}
#endif

#endif /* PEXLAN_SPORTS_INPUT_C_H */
