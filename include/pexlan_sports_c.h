/*
 * pexlan_sports C API: the tracker of pexlan_sports.h behind an opaque handle,
 * for C hosts and for bindings from other languages (Python ctypes, C#
 * P/Invoke, ...). It lives in the same shared library as the C++ class and
 * gives the same output bits for the same stream.
 *
 * Units and axes
 *   Inputs are the acceleration along the controller's x, y and z axes, in g
 *   (1 g = 9.80665 m/s^2). Deviation is in g, pitch and roll in radians; pitch
 *   lies within +-1.570795, roll within +-3.14159 (or NaN while non-finite
 *   input lasts). Non-finite inputs are not errors. Every NaN reported is
 *   the same canonical quiet NaN, bits 0x7fc00000, on every build and
 *   processor; all other output bits agree across builds as well.
 *
 * Time
 *   The library has no clock: every window and count is measured in samples,
 *   one sample per processed x, y, z triple.
 *
 * Memory
 *   Only pexlan_sports_create() and pexlan_sports_clone() allocate (one
 *   tracker of about 82 KB each). No other call allocates, blocks or fails
 *   except through its returned status.
 *
 * Threading
 *   A tracker takes no locks: drive each tracker from one thread at a time.
 *   Different trackers share nothing and may run on different threads. Every
 *   function that takes no tracker is safe to call from any thread.
 *
 * Errors
 *   A call given a NULL tracker or NULL buffer does nothing and returns a
 *   status other than PEXLAN_SPORTS_OK; it never crashes on NULL. A NULL
 *   buffer is an error even when count is 0.
 *
 * This header compiles as C99 and later, and as C++.
 */
#ifndef PEXLAN_SPORTS_C_H
#define PEXLAN_SPORTS_C_H

#include <stddef.h>
#include <stdint.h>

#if defined(PEXLAN_SPORTS_STATIC)
#define PEXLAN_SPORTS_C_API
#elif defined(_WIN32)
#if defined(PEXLAN_SPORTS_BUILDING)
#define PEXLAN_SPORTS_C_API __declspec(dllexport)
#else
#define PEXLAN_SPORTS_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define PEXLAN_SPORTS_C_API __attribute__((visibility("default")))
#else
#define PEXLAN_SPORTS_C_API
#endif

/* Version of this header. The build checks that it matches the project's
 * version. Compare with pexlan_sports_version_number() to detect a host built
 * against one version and run against another. */
#define PEXLAN_SPORTS_VERSION_MAJOR 1
#define PEXLAN_SPORTS_VERSION_MINOR 0
#define PEXLAN_SPORTS_VERSION_PATCH 0
/* major * 10000 + minor * 100 + patch; minor and patch stay below 100. */
#define PEXLAN_SPORTS_VERSION_NUMBER                                             \
    (PEXLAN_SPORTS_VERSION_MAJOR * 10000L + PEXLAN_SPORTS_VERSION_MINOR * 100L + \
     PEXLAN_SPORTS_VERSION_PATCH)

#ifdef __cplusplus
extern "C" {
#endif

/* One controller's tracker. Opaque: create, clone and destroy it through the
 * calls below. */
typedef struct PexlanSportsTracker PexlanSportsTracker;

/* What a call reports. Every value other than PEXLAN_SPORTS_OK means the call
 * did nothing. */
typedef enum PexlanSportsStatus {
    PEXLAN_SPORTS_OK = 0,
    PEXLAN_SPORTS_ERROR_NULL_TRACKER = 1, /* a tracker argument was NULL */
    PEXLAN_SPORTS_ERROR_NULL_BUFFER = 2   /* a sample or result pointer was NULL */
} PexlanSportsStatus;

/* Movement recognised at a sample; the same values as the C++ ActionCode.
 * "Side" and "lift" are the axes of a frame turned by the controller's roll at
 * the start of the stroke. */
typedef enum PexlanSportsAction {
    PEXLAN_SPORTS_ACTION_NONE = 0,          /* nothing; also the call that ends a stroke */
    PEXLAN_SPORTS_ACTION_SIDE_NEGATIVE = 1, /* stroke towards negative side */
    PEXLAN_SPORTS_ACTION_SIDE_POSITIVE = 2, /* stroke towards positive side */
    PEXLAN_SPORTS_ACTION_LIFT_NEGATIVE = 3, /* stroke towards negative lift */
    PEXLAN_SPORTS_ACTION_LIFT_POSITIVE = 4, /* stroke towards positive lift */
    PEXLAN_SPORTS_ACTION_THRUST = 5,        /* a thrust along negative y is in progress */
    PEXLAN_SPORTS_ACTION_REPEAT = 6         /* a lift stroke has been pumped three times */
} PexlanSportsAction;

/* The outputs of one sample. Four 4-byte fields, no padding: 16 bytes. */
typedef struct PexlanSportsResult {
    float deviation; /* |length of the smoothed acceleration - 1|, g */
    int32_t action;  /* a PexlanSportsAction value */
    float pitch;     /* radians */
    float roll;      /* radians */
} PexlanSportsResult;

/* A fresh tracker, as the C++ default constructor makes it. Returns NULL when
 * the memory cannot be allocated. Release it with pexlan_sports_destroy(). */
PEXLAN_SPORTS_C_API PexlanSportsTracker* pexlan_sports_create(void);

/* A new tracker holding a full snapshot of source (histories included); fed
 * the same samples, both then produce identical outputs. Returns NULL when
 * source is NULL or the memory cannot be allocated. Must not run concurrently
 * with a call that changes source. */
PEXLAN_SPORTS_C_API PexlanSportsTracker* pexlan_sports_clone(const PexlanSportsTracker* source);

/* Makes destination a full snapshot of source, as C++ assignment does; both
 * may be the same tracker, which leaves it unchanged. To reset a tracker, copy
 * a freshly created one into it. Never allocates. Neither tracker may be in use
 * by another thread meanwhile. Returns PEXLAN_SPORTS_ERROR_NULL_TRACKER,
 * changing nothing, when either is NULL. */
PEXLAN_SPORTS_C_API PexlanSportsStatus pexlan_sports_copy(PexlanSportsTracker* destination,
                                                          const PexlanSportsTracker* source);

/* Releases a tracker from pexlan_sports_create() or pexlan_sports_clone().
 * NULL is allowed and does nothing. The handle is invalid afterwards, so no
 * other thread may be using it. */
PEXLAN_SPORTS_C_API void pexlan_sports_destroy(PexlanSportsTracker* tracker);

/* Processes one sample (x, y, z in g) and writes its outputs to *result.
 * Never allocates; constant time. One thread at a time per tracker.
 * Returns PEXLAN_SPORTS_ERROR_NULL_TRACKER or PEXLAN_SPORTS_ERROR_NULL_BUFFER,
 * changing neither the tracker nor *result, when tracker or result is NULL. */
PEXLAN_SPORTS_C_API PexlanSportsStatus pexlan_sports_process(PexlanSportsTracker* tracker, float x,
                                                             float y, float z,
                                                             PexlanSportsResult* result);

/* Processes count samples in order, exactly as count calls of
 * pexlan_sports_process() would, with the same output bits.
 *
 *   samples  3 * count floats: x, y, z of sample 0, then of sample 1, ..., g
 *   count    number of samples; 0 processes nothing
 *   results  room for count results; results[i] belongs to sample i
 *
 * samples and results must not overlap. Never allocates; time linear in
 * count. One thread at a time per tracker. Returns PEXLAN_SPORTS_ERROR_NULL_TRACKER or
 * PEXLAN_SPORTS_ERROR_NULL_BUFFER, processing nothing, when tracker, samples or
 * results is NULL (whatever count is). */
PEXLAN_SPORTS_C_API PexlanSportsStatus pexlan_sports_process_batch(PexlanSportsTracker* tracker,
                                                                   const float* samples,
                                                                   size_t count,
                                                                   PexlanSportsResult* results);

/* pexlan_sports_process_batch() with the outputs in four separate arrays
 * (columns) instead of an array of results, for hosts that keep them apart,
 * such as array and data-frame libraries; same output bits.
 *
 *   samples    3 * count floats: x, y, z of sample 0, then of sample 1, ..., g
 *   count      number of samples; 0 processes nothing
 *   deviation  room for count floats, g
 *   action     room for count PexlanSportsAction values
 *   pitch      room for count floats, radians
 *   roll       room for count floats, radians
 *
 * No two of the buffers may overlap. Never allocates; time linear in count.
 * One thread at a time per tracker.
 * Returns PEXLAN_SPORTS_ERROR_NULL_TRACKER or PEXLAN_SPORTS_ERROR_NULL_BUFFER,
 * processing nothing, when tracker or any buffer is NULL (whatever count is). */
PEXLAN_SPORTS_C_API PexlanSportsStatus pexlan_sports_process_columns(PexlanSportsTracker* tracker,
                                                                     const float* samples,
                                                                     size_t count, float* deviation,
                                                                     int32_t* action, float* pitch,
                                                                     float* roll);

/* The library's version as "major.minor.patch", a static string. */
PEXLAN_SPORTS_C_API const char* pexlan_sports_version_string(void);

/* The library's version as major * 10000 + minor * 100 + patch, comparable
 * with PEXLAN_SPORTS_VERSION_NUMBER. */
PEXLAN_SPORTS_C_API long pexlan_sports_version_number(void);

/* A short, stable, lower-case name of an action code, a static string:
 * "none", "side-", "side+", "lift-", "lift+", "thrust", "repeat". Any other
 * code gives "unknown". These names never change; tools may write them to
 * files. */
PEXLAN_SPORTS_C_API const char* pexlan_sports_action_name(int action);

#ifdef __cplusplus
}
#endif

#endif /* PEXLAN_SPORTS_C_H */
