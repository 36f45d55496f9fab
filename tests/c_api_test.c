/* The C API exercised from a translation unit compiled as C99: handle life
 * cycle, NULL arguments, single, batch and column calls agreeing bit for bit,
 * clones and copies continuing identically, version and action names. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "c_check.h"
#include "pexlan_sports_c.h"

/* --- a scripted session ----------------------------------------------------- */

/* Long enough to run through a history compaction (every 4046 samples). */
enum { SESSION_CAPACITY = 6000 }; /* samples */

typedef struct Session {
    float xyz[SESSION_CAPACITY * 3]; /* interleaved x, y, z, g */
    size_t count;                    /* samples */
} Session;

static void append(Session* session, float x, float y, float z) {
    float* sample = session->xyz + 3 * session->count;
    sample[0] = x;
    sample[1] = y;
    sample[2] = z;
    ++session->count;
}

static void rest(Session* session, int samples) {
    int i;
    for (i = 0; i < samples; ++i) {
        append(session, 0.0f, 0.0f, 1.0f);
    }
}

/* A triangular burst of acceleration along one axis on top of gravity on z. */
static void swing(Session* session, int axis, float peak_g, int samples) {
    const int peak_sample = samples / 2; /* the peak is at the middle sample, rounded down */
    int i;
    for (i = 0; i < samples; ++i) {
        const int from_edge = i < samples - i ? i : samples - i;
        float sample[3] = {0.0f, 0.0f, 1.0f};
        sample[axis] += peak_g * (float)from_edge / (float)peak_sample;
        append(session, sample[0], sample[1], sample[2]);
    }
}

static void thrust(Session* session) {
    int i;
    for (i = 0; i < 10; ++i) {
        append(session, 0.0f, -1.5f, 1.0f);
    }
    for (i = 0; i < 4; ++i) {
        append(session, 0.0f, 1.8f, 1.0f);
    }
}

static void non_finite_inputs(Session* session) {
    append(session, NAN, 0.0f, 1.0f);
    append(session, INFINITY, -INFINITY, 1.0f);
    append(session, -0.0f, -0.0f, -0.0f);
    append(session, 1e-45f, 3e38f, -3e38f);
}

/* Strokes both ways, a thrust, a pumped lift and non-finite samples, over and
 * over until the session is full. */
static void build_session(Session* session) {
    enum { ROUND_SAMPLES = 300 }; /* upper bound of one round below */
    session->count = 0;
    while (session->count + ROUND_SAMPLES <= SESSION_CAPACITY) {
        int pump;
        rest(session, 20);
        swing(session, 0, 2.5f, 12);
        rest(session, 30);
        swing(session, 0, -2.5f, 12);
        rest(session, 30);
        thrust(session);
        rest(session, 30);
        for (pump = 0; pump < 5; ++pump) {
            swing(session, 2, 2.5f, 8);
            rest(session, 8);
        }
        non_finite_inputs(session);
        rest(session, 20);
    }
}

static Session session;

/* --- helpers ----------------------------------------------------------------- */

static PexlanSportsResult results_a[SESSION_CAPACITY];
static PexlanSportsResult results_b[SESSION_CAPACITY];

static void process_each(PexlanSportsTracker* tracker, const float* xyz, size_t count,
                         PexlanSportsResult* results) {
    size_t i;
    for (i = 0; i < count; ++i) {
        const float* sample = xyz + 3 * i;
        CHECK(pexlan_sports_process(tracker, sample[0], sample[1], sample[2], &results[i]) ==
              PEXLAN_SPORTS_OK);
    }
}

/* PexlanSportsResult has no padding, so equal bytes mean equal bits, NaNs
 * included. */
static int same_bits(const PexlanSportsResult* a, const PexlanSportsResult* b, size_t count) {
    return memcmp(a, b, count * sizeof *a) == 0;
}

static size_t count_action(const PexlanSportsResult* results, size_t count, int action) {
    size_t i, found = 0;
    for (i = 0; i < count; ++i) {
        found += results[i].action == action;
    }
    return found;
}

/* Any number, or the one NaN the library reports: positive, quiet, payload 0. */
static int number_or_canonical_nan(float value) {
    const uint32_t canonical_nan = 0x7fc00000u;
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return !isnan(value) || bits == canonical_nan;
}

/* NaN deviations, once every NaN output has been checked to be the canonical one. */
static size_t count_nan_deviation(const PexlanSportsResult* results, size_t count) {
    size_t i, found = 0;
    for (i = 0; i < count; ++i) {
        CHECK(number_or_canonical_nan(results[i].deviation) &&
              number_or_canonical_nan(results[i].pitch) &&
              number_or_canonical_nan(results[i].roll));
        found += isnan(results[i].deviation) != 0;
    }
    return found;
}

/* True when tracker gives exactly what a fresh tracker gives for the whole
 * session, i.e. it is in the fresh state. Advances tracker. */
static int behaves_as_fresh(PexlanSportsTracker* tracker) {
    PexlanSportsTracker* fresh = pexlan_sports_create();
    process_each(fresh, session.xyz, session.count, results_a);
    process_each(tracker, session.xyz, session.count, results_b);
    pexlan_sports_destroy(fresh);
    return same_bits(results_a, results_b, session.count);
}

/* --- tests ------------------------------------------------------------------- */

static void test_batch_matches_single_calls_bit_for_bit(void) {
    static PexlanSportsResult chunked[SESSION_CAPACITY];
    const size_t chunks[] = {1, 7, 4096}; /* then the rest */
    PexlanSportsTracker* single = pexlan_sports_create();
    PexlanSportsTracker* batch = pexlan_sports_create();
    PexlanSportsTracker* pieces = pexlan_sports_create();
    size_t done = 0, i;

    process_each(single, session.xyz, session.count, results_a);
    CHECK(pexlan_sports_process_batch(batch, session.xyz, session.count, results_b) ==
          PEXLAN_SPORTS_OK);
    for (i = 0; i <= sizeof chunks / sizeof chunks[0]; ++i) {
        const size_t count =
            i < sizeof chunks / sizeof chunks[0] ? chunks[i] : session.count - done;
        CHECK(pexlan_sports_process_batch(pieces, session.xyz + 3 * done, count, chunked + done) ==
              PEXLAN_SPORTS_OK);
        done += count;
    }

    CHECK(same_bits(results_a, results_b, session.count));
    CHECK(same_bits(results_a, chunked, session.count));
    /* The session really drives the recognisers and the NaN paths. */
    CHECK(count_action(results_a, session.count, PEXLAN_SPORTS_ACTION_SIDE_NEGATIVE) > 0);
    CHECK(count_action(results_a, session.count, PEXLAN_SPORTS_ACTION_SIDE_POSITIVE) > 0);
    CHECK(count_action(results_a, session.count, PEXLAN_SPORTS_ACTION_THRUST) > 0);
    CHECK(count_action(results_a, session.count, PEXLAN_SPORTS_ACTION_REPEAT) > 0);
    CHECK(count_nan_deviation(results_a, session.count) > 0);
    pexlan_sports_destroy(single);
    pexlan_sports_destroy(batch);
    pexlan_sports_destroy(pieces);
}

static void test_columns_match_single_calls_bit_for_bit(void) {
    static float deviation[SESSION_CAPACITY], pitch[SESSION_CAPACITY], roll[SESSION_CAPACITY];
    static int32_t action[SESSION_CAPACITY];
    PexlanSportsTracker* single = pexlan_sports_create();
    PexlanSportsTracker* columns = pexlan_sports_create();
    size_t i;

    process_each(single, session.xyz, session.count, results_a);
    CHECK(pexlan_sports_process_columns(columns, session.xyz, session.count, deviation, action,
                                        pitch, roll) == PEXLAN_SPORTS_OK);
    for (i = 0; i < session.count; ++i) { /* memcpy keeps every bit, NaN payloads included */
        memcpy(&results_b[i].deviation, &deviation[i], sizeof deviation[i]);
        memcpy(&results_b[i].action, &action[i], sizeof action[i]);
        memcpy(&results_b[i].pitch, &pitch[i], sizeof pitch[i]);
        memcpy(&results_b[i].roll, &roll[i], sizeof roll[i]);
    }
    CHECK(same_bits(results_a, results_b, session.count));
    pexlan_sports_destroy(single);
    pexlan_sports_destroy(columns);
}

static void test_empty_batch_changes_nothing(void) {
    PexlanSportsTracker* tracker = pexlan_sports_create();
    PexlanSportsResult untouched;
    memset(&untouched, 0xA5, sizeof untouched);
    results_a[0] = untouched;
    CHECK(pexlan_sports_process_batch(tracker, session.xyz, 0, results_a) == PEXLAN_SPORTS_OK);
    CHECK(same_bits(&results_a[0], &untouched, 1));
    CHECK(behaves_as_fresh(tracker));
    pexlan_sports_destroy(tracker);
}

static void test_clone_continues_identically(void) {
    const size_t half = session.count / 2;
    PexlanSportsTracker* original = pexlan_sports_create();
    PexlanSportsTracker* clone;

    process_each(original, session.xyz, half, results_a);
    clone = pexlan_sports_clone(original);
    CHECK(clone != NULL);
    process_each(original, session.xyz + 3 * half, session.count - half, results_a);
    process_each(clone, session.xyz + 3 * half, session.count - half, results_b);
    CHECK(same_bits(results_a, results_b, session.count - half));
    pexlan_sports_destroy(original);
    pexlan_sports_destroy(clone);
}

static void test_copy_takes_a_snapshot(void) {
    const size_t part = session.count / 3;
    PexlanSportsTracker* source = pexlan_sports_create();
    PexlanSportsTracker* destination = pexlan_sports_create();
    PexlanSportsTracker* fresh = pexlan_sports_create();
    PexlanSportsTracker* reference;

    process_each(source, session.xyz, part, results_a);
    process_each(destination, session.xyz + 3 * part, part, results_b); /* different history */
    CHECK(pexlan_sports_copy(destination, source) == PEXLAN_SPORTS_OK);
    CHECK(pexlan_sports_copy(source, source) == PEXLAN_SPORTS_OK); /* changes nothing */
    reference = pexlan_sports_clone(source);
    process_each(source, session.xyz + 3 * part, session.count - part, results_a);
    process_each(destination, session.xyz + 3 * part, session.count - part, results_b);
    CHECK(same_bits(results_a, results_b, session.count - part));
    process_each(reference, session.xyz + 3 * part, session.count - part, results_b);
    CHECK(same_bits(results_a, results_b, session.count - part));

    /* Copying a fresh tracker in resets. */
    CHECK(pexlan_sports_copy(destination, fresh) == PEXLAN_SPORTS_OK);
    CHECK(behaves_as_fresh(destination));
    pexlan_sports_destroy(source);
    pexlan_sports_destroy(destination);
    pexlan_sports_destroy(fresh);
    pexlan_sports_destroy(reference);
}

/* Every output buffer a call may write; filled with a pattern beforehand. */
typedef struct Outputs {
    PexlanSportsResult results[2];
    float deviation[2];
    int32_t action[2];
    float pitch[2];
    float roll[2];
} Outputs;

/* Each case makes one call with some argument NULL; the others are valid. */
typedef struct NullCase {
    const char* call;
    PexlanSportsStatus (*make_call)(PexlanSportsTracker* tracker, Outputs* out);
    PexlanSportsStatus expected;
} NullCase;

static PexlanSportsStatus process_null_tracker(PexlanSportsTracker* t, Outputs* out) {
    (void)t;
    return pexlan_sports_process(NULL, 0.0f, 0.0f, 1.0f, out->results);
}
static PexlanSportsStatus process_null_result(PexlanSportsTracker* t, Outputs* out) {
    (void)out;
    return pexlan_sports_process(t, 0.0f, 0.0f, 1.0f, NULL);
}
static PexlanSportsStatus process_all_null(PexlanSportsTracker* t, Outputs* out) {
    (void)t;
    (void)out;
    return pexlan_sports_process(NULL, 0.0f, 0.0f, 1.0f, NULL);
}
static PexlanSportsStatus batch_null_tracker(PexlanSportsTracker* t, Outputs* out) {
    (void)t;
    return pexlan_sports_process_batch(NULL, session.xyz, 2, out->results);
}
static PexlanSportsStatus batch_null_samples(PexlanSportsTracker* t, Outputs* out) {
    return pexlan_sports_process_batch(t, NULL, 2, out->results);
}
static PexlanSportsStatus batch_null_results(PexlanSportsTracker* t, Outputs* out) {
    (void)out;
    return pexlan_sports_process_batch(t, session.xyz, 2, NULL);
}
static PexlanSportsStatus batch_null_samples_zero_count(PexlanSportsTracker* t, Outputs* out) {
    return pexlan_sports_process_batch(t, NULL, 0, out->results);
}
static PexlanSportsStatus columns_null_tracker(PexlanSportsTracker* t, Outputs* out) {
    (void)t;
    return pexlan_sports_process_columns(NULL, session.xyz, 2, out->deviation, out->action,
                                         out->pitch, out->roll);
}
static PexlanSportsStatus columns_null_samples(PexlanSportsTracker* t, Outputs* out) {
    return pexlan_sports_process_columns(t, NULL, 2, out->deviation, out->action, out->pitch,
                                         out->roll);
}
static PexlanSportsStatus columns_null_deviation(PexlanSportsTracker* t, Outputs* out) {
    return pexlan_sports_process_columns(t, session.xyz, 2, NULL, out->action, out->pitch,
                                         out->roll);
}
static PexlanSportsStatus columns_null_action(PexlanSportsTracker* t, Outputs* out) {
    return pexlan_sports_process_columns(t, session.xyz, 2, out->deviation, NULL, out->pitch,
                                         out->roll);
}
static PexlanSportsStatus columns_null_pitch(PexlanSportsTracker* t, Outputs* out) {
    return pexlan_sports_process_columns(t, session.xyz, 2, out->deviation, out->action, NULL,
                                         out->roll);
}
static PexlanSportsStatus columns_null_roll(PexlanSportsTracker* t, Outputs* out) {
    return pexlan_sports_process_columns(t, session.xyz, 2, out->deviation, out->action, out->pitch,
                                         NULL);
}
static PexlanSportsStatus copy_null_destination(PexlanSportsTracker* t, Outputs* out) {
    (void)out;
    return pexlan_sports_copy(NULL, t);
}
static PexlanSportsStatus copy_null_source(PexlanSportsTracker* t, Outputs* out) {
    (void)out;
    return pexlan_sports_copy(t, NULL);
}

static void test_null_arguments_do_nothing(void) {
    static const NullCase cases[] = {
        {"process(NULL, ..., result)", process_null_tracker, PEXLAN_SPORTS_ERROR_NULL_TRACKER},
        {"process(tracker, ..., NULL)", process_null_result, PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process(NULL, ..., NULL)", process_all_null, PEXLAN_SPORTS_ERROR_NULL_TRACKER},
        {"process_batch(NULL, samples, 2, results)", batch_null_tracker,
         PEXLAN_SPORTS_ERROR_NULL_TRACKER},
        {"process_batch(tracker, NULL, 2, results)", batch_null_samples,
         PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process_batch(tracker, samples, 2, NULL)", batch_null_results,
         PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process_batch(tracker, NULL, 0, results)", batch_null_samples_zero_count,
         PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process_columns(NULL, ...)", columns_null_tracker, PEXLAN_SPORTS_ERROR_NULL_TRACKER},
        {"process_columns(samples NULL)", columns_null_samples, PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process_columns(deviation NULL)", columns_null_deviation,
         PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process_columns(action NULL)", columns_null_action, PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process_columns(pitch NULL)", columns_null_pitch, PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"process_columns(roll NULL)", columns_null_roll, PEXLAN_SPORTS_ERROR_NULL_BUFFER},
        {"copy(NULL, tracker)", copy_null_destination, PEXLAN_SPORTS_ERROR_NULL_TRACKER},
        {"copy(tracker, NULL)", copy_null_source, PEXLAN_SPORTS_ERROR_NULL_TRACKER},
    };
    PexlanSportsTracker* tracker = pexlan_sports_create();
    Outputs untouched, out;
    size_t i;

    memset(&untouched, 0xA5, sizeof untouched);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        PexlanSportsStatus status;
        int written;
        memcpy(&out, &untouched, sizeof out); /* padding too, unlike an assignment */
        status = cases[i].make_call(tracker, &out);
        /* Every byte, padding included: a refused call must write nothing. */
        /* NOLINTNEXTLINE(bugprone-suspicious-memory-comparison) */
        written = memcmp(&out, &untouched, sizeof out) != 0;
        if (status != cases[i].expected || written) {
            fprintf(stderr, "%s: status %d (expected %d), outputs %s\n", cases[i].call, (int)status,
                    (int)cases[i].expected, written ? "written" : "untouched");
            ++failures;
        }
    }
    CHECK(behaves_as_fresh(tracker));
    CHECK(pexlan_sports_clone(NULL) == NULL);
    pexlan_sports_destroy(NULL);
    pexlan_sports_destroy(tracker);
}

static void test_version_matches_header(void) {
    char expected[32];
    sprintf(expected, "%d.%d.%d", PEXLAN_SPORTS_VERSION_MAJOR, PEXLAN_SPORTS_VERSION_MINOR,
            PEXLAN_SPORTS_VERSION_PATCH);
    CHECK(strcmp(pexlan_sports_version_string(), expected) == 0);
    CHECK(pexlan_sports_version_number() == PEXLAN_SPORTS_VERSION_NUMBER);
}

static void test_action_names(void) {
    static const struct {
        int code;
        const char* name;
    } names[] = {
        {PEXLAN_SPORTS_ACTION_NONE, "none"},
        {PEXLAN_SPORTS_ACTION_SIDE_NEGATIVE, "side-"},
        {PEXLAN_SPORTS_ACTION_SIDE_POSITIVE, "side+"},
        {PEXLAN_SPORTS_ACTION_LIFT_NEGATIVE, "lift-"},
        {PEXLAN_SPORTS_ACTION_LIFT_POSITIVE, "lift+"},
        {PEXLAN_SPORTS_ACTION_THRUST, "thrust"},
        {PEXLAN_SPORTS_ACTION_REPEAT, "repeat"},
        {-1, "unknown"},
        {7, "unknown"},
        {32767, "unknown"},
    };
    size_t i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        const char* name = pexlan_sports_action_name(names[i].code);
        if (name == NULL || strcmp(name, names[i].name) != 0) {
            fprintf(stderr, "action %d: name \"%s\", expected \"%s\"\n", names[i].code,
                    name ? name : "(null)", names[i].name);
            ++failures;
        }
    }
}

int main(void) {
    build_session(&session);
    test_batch_matches_single_calls_bit_for_bit();
    test_columns_match_single_calls_bit_for_bit();
    test_empty_batch_changes_nothing();
    test_clone_continues_identically();
    test_copy_takes_a_snapshot();
    test_null_arguments_do_nothing();
    test_version_matches_header();
    test_action_names();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("all C API checks passed (%lu samples per session)\n", (unsigned long)session.count);
    return 0;
}
