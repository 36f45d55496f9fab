/*
 * pexlan_sports_input C API: the resampler and session of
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
 *   dropped (or, as an option, spread when they share one time); grid time k
 *   is t0 + floor((k * 1000000 + rate / 2) / rate) us from the first
 *   accepted report's time t0; a grid time on a report takes it exactly;
 *   between two reports it interpolates in double, rounded once to float,
 *   unless they are more than the maximum gap apart (default 50000 us), when
 *   it holds the earlier one. How reports are split into calls never changes
 *   the output.
 *
 *   A session tracks the grid samples and cuts the tracker's action codes
 *   into events. An event is a maximal run of consecutive tracked samples
 *   that report the same nonzero action code: its onset is reported when its
 *   first sample is tracked, its end when a sample with another code is
 *   tracked or the session is finished. pexlan_sports_input.h says what a
 *   game should expect of each action (a thrust, for one, lasts until its
 *   rebound: react on the onset).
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
    PEXLAN_SPORTS_INPUT_ERROR_OUT_OF_MEMORY = 8,    /* a create or clone could not allocate */
    PEXLAN_SPORTS_INPUT_ERROR_SHARED_TIME_STEP = 9, /* shared-time step below 0 us */
    PEXLAN_SPORTS_INPUT_ERROR_MAP_TEXT = 10,        /* map text neither a name nor signed axes */
    PEXLAN_SPORTS_INPUT_ERROR_EVENT_ROOM = 11       /* an event buffer with room for fewer than 2 */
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

/* One tracked sample: what the tracker was fed and what it reported.
 * 48 bytes. */
typedef struct PexlanSportsTrackedSample {
    uint64_t index; /* grid index, 0 for the session's first sample */
    int64_t t_us;   /* grid time, us (for steady samples, the time given) */
    float x;        /* values fed to the tracker, g */
    float y;
    float z;
    float deviation; /* as pexlan_sports_process() reports them */
    int32_t action;  /* a PexlanSportsAction value */
    float pitch;     /* radians */
    float roll;      /* radians */
    float abs_lift;  /* magnitude of the stroke's lift component, g; 0 outside strokes */
} PexlanSportsTrackedSample;

/* Where an event is. */
typedef enum PexlanSportsEventPhase {
    PEXLAN_SPORTS_EVENT_ONSET = 1, /* its first sample was just tracked: react here */
    PEXLAN_SPORTS_EVENT_END = 2    /* another code was tracked, or the session finished */
} PexlanSportsEventPhase;

/* An event: reported once at its onset (first == last) and once at its end.
 * 56 bytes. */
typedef struct PexlanSportsEvent {
    int32_t phase;             /* a PexlanSportsEventPhase value */
    int32_t action;            /* a PexlanSportsAction value, never NONE */
    uint64_t first_index;      /* grid index of its first sample */
    uint64_t last_index;       /* of its last sample; first_index at the onset */
    uint64_t duration_samples; /* last_index - first_index + 1 */
    int64_t first_us;          /* time of its first sample, us */
    int64_t last_us;           /* time of its last sample, us */
    float peak_deviation;      /* largest deviation of its samples, g; NaN ignored */
    float peak_abs_lift;       /* largest abs_lift of its samples, g */
} PexlanSportsEvent;

/* From a source's axes and units to the tracker's: tracker axis i is
 * sign[i] * source axis source_axis[i] / units_per_g, computed in double and
 * rounded once to float, and negated when opposite_sign is 1 (a source that
 * reports the pull of gravity rather than the push, as iOS does). The signs
 * must form a rotation, never a mirror. Fill it with
 * pexlan_sports_axis_map_by_name(), pexlan_sports_axis_map_parse() or
 * pexlan_sports_axis_map_custom(); calls that take a map check it again. */
typedef struct PexlanSportsAxisMap {
    int32_t source_axis[3]; /* 0 (x), 1 (y), 2 (z), each once */
    int32_t sign[3];        /* +1 or -1, of the rotation */
    int32_t opposite_sign;  /* 1: every mapped value negated; 0: not */
    double units_per_g;     /* source units per g: 1 for g, 9.80665 for m/s^2 */
} PexlanSportsAxisMap;

/* A resampler's settings. Start from pexlan_sports_resampler_config_init(). */
typedef struct PexlanSportsResamplerConfig {
    int32_t rate_hz;          /* grid rate, Hz, 1 to 1000000 (100) */
    int64_t max_gap_us;       /* longest interval bridged, us, 0 or more (50000) */
    PexlanSportsAxisMap axes; /* applied to every report first ("remote") */
    /* 0 (the default): a report with the same time as the last accepted one
     * is dropped. d > 0: it is placed d us after the last accepted report's
     * place, so a packet of reports stamped alike is spread at the source's
     * report interval d. */
    int64_t shared_time_step_us;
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
    uint64_t shared_time; /* reports with the same time as the last accepted one */
} PexlanSportsInputCounters;

/* A resampler. Opaque: create, clone and destroy it through the calls below. */
typedef struct PexlanSportsResampler PexlanSportsResampler;

/* One controller's session: axis map, resampler, tracker and events. Opaque. */
typedef struct PexlanSportsSession PexlanSportsSession;

/* Receives one grid sample during a push call; context is the caller's. */
typedef void (*PexlanSportsGridSink)(void* context, const PexlanSportsGridSample* sample);

/* Receives one tracked sample during a session's push call. */
typedef void (*PexlanSportsTrackedSink)(void* context, const PexlanSportsTrackedSample* sample);

/* Receives one event during a session's push call. */
typedef void (*PexlanSportsEventSink)(void* context, const PexlanSportsEvent* event);

/* A sentence saying what status means, a static string ("unknown status" for
 * other values). The text for PEXLAN_SPORTS_INPUT_ERROR_MIRRORED_MAP says the
 * map mirrors and how to fix it. */
PEXLAN_SPORTS_INPUT_C_API const char* pexlan_sports_input_status_message(int status);

/* The library's version as major * 10000 + minor * 100 + patch; equals the
 * tracker library's pexlan_sports_version_number() it was built with. */
PEXLAN_SPORTS_INPUT_C_API long pexlan_sports_input_version_number(void);

/* --- axis maps --- */

/* The map called name into *map: "remote" (tracker axes, g), "browser" (the
 * page's devicemotion mapping: (-x, -y, +z) / 9.80665), "sdl" (SDL2's
 * SDL_SENSOR_ACCEL: (-x, +z, +y) / 9.80665), "android" (Android's
 * accelerometer, as "browser"), "ios" (Core Motion, g, opposite sign:
 * (-x, -y, +z) / 1, negated) or "dsu" (a DSU server's accelerometer, g, in
 * the DualShock 4's convention: (-x, +z, +y) / 1, negated). Returns
 * PEXLAN_SPORTS_INPUT_ERROR_UNKNOWN_MAP_NAME for any other name, or
 * ..._NULL_ARGUMENT, leaving *map unchanged. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_axis_map_by_name(const char* name, PexlanSportsAxisMap* map);

/* A map from text into *map: a name as above, or three signed source axes
 * naming where the tracker's x, y and z come from, such as "-x,+z,+y", in
 * units_per_g source units per g; either optionally followed by ":opposite"
 * for a source that reports the opposite sign. Returns
 * ..._ERROR_MAP_TEXT for other text, or the refusals of
 * pexlan_sports_axis_map_custom(), leaving *map unchanged. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_axis_map_parse(const char* text, double units_per_g, PexlanSportsAxisMap* map);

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

/* The default settings into *config: 100 Hz, 50000 us, "remote", no
 * shared-time step. */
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

/* --- session: axis map, resampler, tracker and events --- */

/* A session with *config (NULL: the defaults) and a fresh tracker; as
 * pexlan_sports_resampler_create() otherwise. About 82 KB. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsSession* pexlan_sports_session_create(
    const PexlanSportsResamplerConfig* config, PexlanSportsInputStatus* status);

/* A full snapshot of source, tracker and open event included; NULL when
 * source is NULL or memory runs out. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsSession* pexlan_sports_session_clone(
    const PexlanSportsSession* source);

/* Releases a session; NULL does nothing. */
PEXLAN_SPORTS_INPUT_C_API void pexlan_sports_session_destroy(PexlanSportsSession* session);

/* Back to the state after creation: a fresh tracker, the same config. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_session_reset(PexlanSportsSession* session);

/* Consumes reports, resamples them, tracks the grid samples they release and
 * writes the events those give, the entry point every other way of feeding a
 * session is built on:
 *
 *   reports          count reports in arrival order (source units)
 *   reports_used     receives how many were consumed; pass the rest again
 *   events           room for event_capacity events (at least 2), or NULL
 *                    when the caller wants none (then not bounded by it)
 *   events_written   receives how many were written
 *   samples          room for max_samples tracked samples, or NULL when the
 *                    caller wants none; at most max_samples grid samples are
 *                    tracked per call either way
 *   samples_tracked  receives how many were tracked
 *
 * Stops when the reports are consumed and nothing is pending, when
 * max_samples are tracked, or when fewer than 2 event slots are left (each
 * tracked sample gives at most 2 events: the end of one, then the onset of
 * the next). The concatenated samples and events depend only on the sequence
 * of reports. Never allocates; the work is bounded by count plus
 * max_samples, however far the reports' times jump. Returns
 * ..._NULL_ARGUMENT for a NULL session, reports, or receiving pointer, and
 * ..._EVENT_ROOM for an event buffer of fewer than 2, doing nothing. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_session_process(
    PexlanSportsSession* session, const PexlanSportsReport* reports, size_t count,
    size_t* reports_used, PexlanSportsEvent* events, size_t event_capacity, size_t* events_written,
    PexlanSportsTrackedSample* samples, size_t max_samples, size_t* samples_tracked);

/* pexlan_sports_session_process() over columns, for array libraries:
 * t_us[i] and values[3i..3i+2] form report i. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_session_process_columns(
    PexlanSportsSession* session, const int64_t* t_us, const float* values, size_t count,
    size_t* reports_used, PexlanSportsEvent* events, size_t event_capacity, size_t* events_written,
    PexlanSportsTrackedSample* samples, size_t max_samples, size_t* samples_tracked);

/* As pexlan_sports_session_process_columns(), for a source that is already
 * steady: each sample is mapped and tracked as it is, with no resampling.
 * t_us may be NULL for untimed samples (their times are then 0); otherwise
 * the times are carried through unchecked. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_session_process_steady(
    PexlanSportsSession* session, const int64_t* t_us, const float* values, size_t count,
    size_t* samples_used, PexlanSportsEvent* events, size_t event_capacity, size_t* events_written,
    PexlanSportsTrackedSample* samples, size_t max_samples, size_t* samples_tracked);

/* Pushes one report; calls on_event(context, event) for each event and, when
 * on_sample is not NULL, on_sample(context, sample) for each tracked sample,
 * in order (a sample, then the events it gives). Returns when all are
 * delivered: after a forward jump of D us, about D * rate / 1000000 samples;
 * where the clock may jump far, use pexlan_sports_session_process(). The
 * sinks must not call into this session. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_session_push(
    PexlanSportsSession* session, int64_t t_us, float x, float y, float z,
    PexlanSportsEventSink on_event, PexlanSportsTrackedSink on_sample, void* context);

/* Ends the event still open, if any: writes its end into *end and sets
 * *ended to 1, or sets *ended to 0 when none is open. Call it when the
 * stream ends or is interrupted; samples tracked afterwards start new events. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_session_finish(PexlanSportsSession* session, PexlanSportsEvent* end, int* ended);

/* The event open now into *event, its last index and peaks as of the last
 * tracked sample, and *open set to 1; *open set to 0 when none is open. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_session_open_event(
    const PexlanSportsSession* session, PexlanSportsEvent* event, int* open);

/* Grid samples released but not yet tracked, into *pending. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus
pexlan_sports_session_pending(const PexlanSportsSession* session, uint64_t* pending);

/* The resampler's counts so far into *counters. */
PEXLAN_SPORTS_INPUT_C_API PexlanSportsInputStatus pexlan_sports_session_counters(
    const PexlanSportsSession* session, PexlanSportsInputCounters* counters);

#ifdef __cplusplus
}
#endif

#endif /* PEXLAN_SPORTS_INPUT_C_H */
