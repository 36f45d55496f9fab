/* The input library's C API from a translation unit compiled as C99: handle
 * life cycle, refusals with their messages, the push, process and column
 * calls agreeing bit for bit, the session agreeing with a tracker fed the
 * grid samples and giving the same events however it is fed, and maps by
 * name and text. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "c_check.h"
#include "pexlan_sports_c.h"
#include "pexlan_sports_input_c.h"

enum { REPORT_COUNT = 1500, SAMPLE_ROOM = 1000, EVENT_ROOM = 64 }; /* reports; samples; events */

/* Reports near 333 Hz with uneven spacing, a repeat, a step back and a
 * dropout, in m/s^2 on SDL's axes. */
static void build_reports(PexlanSportsReport* reports) {
    int64_t t = 12345;
    int i;
    for (i = 0; i < REPORT_COUNT; ++i) {
        const float s = (float)i * 0.01f;
        t += 2000 + (i * 7919) % 2000;
        if (i == 300) {
            t += 120000; /* a dropout: held, not bridged */
        }
        reports[i].t_us = t;
        reports[i].x = 8.0f * sinf(s);
        reports[i].y = 9.80665f;
        reports[i].z = -16.0f * sinf(3.0f * s) * (sinf(0.5f * s) > 0.3f ? 1.0f : 0.0f);
    }
    reports[500].t_us = reports[499].t_us;
    reports[700].t_us = reports[650].t_us;
}

/* Bit for bit, so that NaNs of the same payload match and 0 and -0 do not. */
static int same_bits(float a, float b) {
    uint32_t a_bits;
    uint32_t b_bits;
    memcpy(&a_bits, &a, sizeof a_bits);
    memcpy(&b_bits, &b, sizeof b_bits);
    return a_bits == b_bits;
}

static int same_grid(const PexlanSportsGridSample* a, const PexlanSportsGridSample* b) {
    return a->t_us == b->t_us && same_bits(a->x, b->x) && same_bits(a->y, b->y) &&
           same_bits(a->z, b->z);
}

typedef struct Collected {
    PexlanSportsGridSample samples[SAMPLE_ROOM];
    size_t count;
} Collected;

static void collect(void* context, const PexlanSportsGridSample* sample) {
    Collected* collected = (Collected*)context;
    if (collected->count < SAMPLE_ROOM) {
        collected->samples[collected->count] = *sample;
    }
    ++collected->count;
}

typedef struct TrackedCheck {
    const Collected* grid;
    PexlanSportsTracker* tracker;
    size_t count;
    int actions;
    PexlanSportsEvent events[EVENT_ROOM];
    size_t event_count;
} TrackedCheck;

/* Each tracked sample must be the next grid sample and the tracker's result. */
static void check_tracked(void* context, const PexlanSportsTrackedSample* sample) {
    TrackedCheck* check = (TrackedCheck*)context;
    const PexlanSportsGridSample* expected = &check->grid->samples[check->count];
    PexlanSportsResult result;
    CHECK(sample->index == check->count++);
    CHECK(sample->t_us == expected->t_us);
    CHECK(same_bits(sample->x, expected->x) && same_bits(sample->y, expected->y) &&
          same_bits(sample->z, expected->z));
    pexlan_sports_process(check->tracker, expected->x, expected->y, expected->z, &result);
    CHECK(same_bits(sample->deviation, result.deviation));
    CHECK(sample->action == result.action);
    CHECK(same_bits(sample->pitch, result.pitch));
    CHECK(same_bits(sample->roll, result.roll));
    check->actions += sample->action != PEXLAN_SPORTS_ACTION_NONE;
}

static void collect_event(void* context, const PexlanSportsEvent* event) {
    TrackedCheck* check = (TrackedCheck*)context;
    if (check->event_count < EVENT_ROOM) {
        check->events[check->event_count] = *event;
    }
    ++check->event_count;
}

static int same_event(const PexlanSportsEvent* a, const PexlanSportsEvent* b) {
    return a->phase == b->phase && a->action == b->action && a->first_index == b->first_index &&
           a->last_index == b->last_index && a->duration_samples == b->duration_samples &&
           a->first_us == b->first_us && a->last_us == b->last_us &&
           same_bits(a->peak_deviation, b->peak_deviation) &&
           same_bits(a->peak_abs_lift, b->peak_abs_lift);
}

/* The events a session gives through process() with little room: at most
 * 7 samples and 2 event slots a call, then finish(). */
static size_t events_in_small_calls(PexlanSportsSession* session, const PexlanSportsReport* reports,
                                    PexlanSportsEvent* events) {
    size_t next = 0, count = 0, used = 0, written = 0, tracked = 0;
    int ended = 0;
    do {
        CHECK(pexlan_sports_session_process(session, reports + next, REPORT_COUNT - next, &used,
                                            events + count, 2, &written, NULL, 7,
                                            &tracked) == PEXLAN_SPORTS_INPUT_OK);
        next += used;
        count += written;
    } while ((used > 0 || tracked > 0) && count + 2 <= EVENT_ROOM);
    CHECK(pexlan_sports_session_finish(session, &events[count], &ended) == PEXLAN_SPORTS_INPUT_OK);
    return count + (size_t)ended;
}

/* The session feeds its tracker exactly the grid samples, and gives the same
 * events pushed, processed in small calls, from columns, and as steady
 * samples of the grid. */
static void test_session(const PexlanSportsReport* reports, const Collected* grid,
                         const PexlanSportsResamplerConfig* config) {
    static TrackedCheck check;
    static PexlanSportsEvent events[EVENT_ROOM];
    static int64_t t_us[REPORT_COUNT];
    static float values[3 * REPORT_COUNT];
    PexlanSportsSession* session = pexlan_sports_session_create(config, NULL);
    PexlanSportsSession* steady = pexlan_sports_session_create(NULL, NULL);
    PexlanSportsInputCounters counters;
    PexlanSportsEvent open_event;
    size_t i, count, used = 0, written = 0, tracked = 0;
    int ended = 0, open = 1;

    check.grid = grid;
    check.tracker = pexlan_sports_create();
    CHECK(session != NULL && steady != NULL && check.tracker != NULL);
    for (i = 0; i < REPORT_COUNT; ++i) {
        CHECK(pexlan_sports_session_push(session, reports[i].t_us, reports[i].x, reports[i].y,
                                         reports[i].z, collect_event, check_tracked,
                                         &check) == PEXLAN_SPORTS_INPUT_OK);
    }
    CHECK(pexlan_sports_session_finish(session, &check.events[check.event_count], &ended) ==
          PEXLAN_SPORTS_INPUT_OK);
    check.event_count += (size_t)ended;
    CHECK(check.count == grid->count && check.actions > 0);
    CHECK(check.event_count >= 2 && check.event_count < EVENT_ROOM);
    CHECK(check.events[0].phase == PEXLAN_SPORTS_EVENT_ONSET);
    CHECK(check.events[check.event_count - 1].phase == PEXLAN_SPORTS_EVENT_END);
    CHECK(pexlan_sports_session_counters(session, &counters) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(counters.samples == grid->count);
    CHECK(pexlan_sports_session_open_event(session, &open_event, &open) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(open == 0);

    CHECK(pexlan_sports_session_reset(session) == PEXLAN_SPORTS_INPUT_OK);
    count = events_in_small_calls(session, reports, events);
    CHECK(count == check.event_count);
    for (i = 0; i < count; ++i) {
        CHECK(same_event(&events[i], &check.events[i]));
    }

    for (i = 0; i < REPORT_COUNT; ++i) {
        t_us[i] = reports[i].t_us;
        values[3 * i] = reports[i].x;
        values[3 * i + 1] = reports[i].y;
        values[3 * i + 2] = reports[i].z;
    }
    CHECK(pexlan_sports_session_reset(session) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(pexlan_sports_session_process_columns(session, t_us, values, REPORT_COUNT, &used, events,
                                                EVENT_ROOM, &written, NULL, SAMPLE_ROOM,
                                                &tracked) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(used == REPORT_COUNT && tracked == grid->count);
    CHECK(pexlan_sports_session_finish(session, &events[written], &ended) ==
          PEXLAN_SPORTS_INPUT_OK);
    CHECK(written + (size_t)ended == check.event_count);
    for (i = 0; i < check.event_count; ++i) {
        CHECK(same_event(&events[i], &check.events[i]));
    }

    /* The grid samples, already mapped, as a steady source's samples. */
    for (i = 0; i < grid->count; ++i) {
        t_us[i] = grid->samples[i].t_us;
        values[3 * i] = grid->samples[i].x;
        values[3 * i + 1] = grid->samples[i].y;
        values[3 * i + 2] = grid->samples[i].z;
    }
    CHECK(pexlan_sports_session_process_steady(steady, t_us, values, grid->count, &used, events,
                                               EVENT_ROOM, &written, NULL, SAMPLE_ROOM,
                                               &tracked) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(used == grid->count && tracked == grid->count);
    CHECK(pexlan_sports_session_open_event(steady, &open_event, &open) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(pexlan_sports_session_finish(steady, &events[written], &ended) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(open == ended);
    CHECK(written + (size_t)ended == check.event_count);
    for (i = 0; i < check.event_count; ++i) {
        CHECK(same_event(&events[i], &check.events[i]));
    }

    pexlan_sports_session_destroy(steady);
    pexlan_sports_session_destroy(session);
    pexlan_sports_destroy(check.tracker);
}

static PexlanSportsResamplerConfig sdl_config(void) {
    PexlanSportsResamplerConfig config;
    CHECK(pexlan_sports_resampler_config_init(&config) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(config.rate_hz == 100 && config.max_gap_us == 50000);
    CHECK(pexlan_sports_axis_map_by_name("sdl", &config.axes) == PEXLAN_SPORTS_INPUT_OK);
    return config;
}

static void test_push_process_and_columns_agree(const PexlanSportsReport* reports) {
    static Collected pushed, processed;
    static int64_t t_us[REPORT_COUNT], out_t_us[SAMPLE_ROOM];
    static float values[3 * REPORT_COUNT], out_values[3 * SAMPLE_ROOM];
    const PexlanSportsResamplerConfig config = sdl_config();
    PexlanSportsInputStatus status = PEXLAN_SPORTS_INPUT_ERROR_RATE;
    PexlanSportsResampler* resampler = pexlan_sports_resampler_create(&config, &status);
    PexlanSportsResampler* clone;
    PexlanSportsInputCounters counters;
    size_t used = 0, written = 0, i;
    uint64_t pending = 1;

    CHECK(resampler != NULL && status == PEXLAN_SPORTS_INPUT_OK);
    pushed.count = 0;
    for (i = 0; i < REPORT_COUNT; ++i) {
        CHECK(pexlan_sports_resampler_push(resampler, reports[i].t_us, reports[i].x, reports[i].y,
                                           reports[i].z, collect,
                                           &pushed) == PEXLAN_SPORTS_INPUT_OK);
    }
    CHECK(pushed.count > 0 && pushed.count < SAMPLE_ROOM);
    CHECK(pexlan_sports_resampler_counters(resampler, &counters) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(counters.accepted == REPORT_COUNT - 2 && counters.dropped == 2);
    CHECK(counters.held_gaps == 1 && counters.non_finite == 0);
    CHECK(counters.samples == pushed.count);
    CHECK(counters.input_rate_hz > 200.0 && counters.input_rate_hz < 400.0);

    /* A clone continues identically: reset both and run the batch calls. */
    clone = pexlan_sports_resampler_clone(resampler);
    CHECK(clone != NULL);
    CHECK(pexlan_sports_resampler_reset(resampler) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(pexlan_sports_resampler_process(resampler, reports, REPORT_COUNT, &used,
                                          processed.samples, SAMPLE_ROOM,
                                          &written) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(used == REPORT_COUNT && written == pushed.count);
    for (i = 0; i < written; ++i) {
        CHECK(same_grid(&processed.samples[i], &pushed.samples[i]));
    }

    for (i = 0; i < REPORT_COUNT; ++i) {
        t_us[i] = reports[i].t_us;
        values[3 * i] = reports[i].x;
        values[3 * i + 1] = reports[i].y;
        values[3 * i + 2] = reports[i].z;
    }
    CHECK(pexlan_sports_resampler_reset(clone) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(pexlan_sports_resampler_process_columns(clone, t_us, values, REPORT_COUNT, &used,
                                                  out_t_us, out_values, SAMPLE_ROOM,
                                                  &written) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(used == REPORT_COUNT && written == pushed.count);
    for (i = 0; i < written; ++i) {
        CHECK(out_t_us[i] == pushed.samples[i].t_us);
        CHECK(same_bits(out_values[3 * i], pushed.samples[i].x) &&
              same_bits(out_values[3 * i + 1], pushed.samples[i].y) &&
              same_bits(out_values[3 * i + 2], pushed.samples[i].z));
    }
    CHECK(pexlan_sports_resampler_pending(clone, &pending) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(pending == 0);
    pexlan_sports_resampler_destroy(clone);
    pexlan_sports_resampler_destroy(resampler);
    test_session(reports, &pushed, &config);
}

static void test_refusals(void) {
    const int32_t mirrored_axes[3] = {0, 1, 2};
    const int32_t mirrored_signs[3] = {1, 1, -1};
    const int32_t rotated_axes[3] = {1, 0, 2};
    const int32_t rotated_signs[3] = {1, -1, 1};
    PexlanSportsResamplerConfig config = sdl_config();
    PexlanSportsInputStatus status = PEXLAN_SPORTS_INPUT_OK;
    PexlanSportsAxisMap map;
    float mapped[3] = {0.0f, 0.0f, 0.0f};
    size_t used = 0, written = 0;
    PexlanSportsReport report = {0, 0.0f, 0.0f, 1.0f};
    PexlanSportsGridSample sample;

    CHECK(pexlan_sports_axis_map_custom(mirrored_axes, mirrored_signs, 1.0, &map) ==
          PEXLAN_SPORTS_INPUT_ERROR_MIRRORED_MAP);
    CHECK(strstr(pexlan_sports_input_status_message(PEXLAN_SPORTS_INPUT_ERROR_MIRRORED_MAP),
                 "mirror") != NULL);
    CHECK(pexlan_sports_axis_map_custom(rotated_axes, rotated_signs, 2.0, &map) ==
          PEXLAN_SPORTS_INPUT_OK);
    CHECK(pexlan_sports_axis_map_apply(&map, 2.0f, 4.0f, 6.0f, mapped) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(mapped[0] == 2.0f && mapped[1] == -1.0f && mapped[2] == 3.0f);
    CHECK(pexlan_sports_axis_map_by_name("joycon", &map) ==
          PEXLAN_SPORTS_INPUT_ERROR_UNKNOWN_MAP_NAME);
    CHECK(pexlan_sports_axis_map_parse("-x,-y,+z:opposite", 1.0, &map) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(map.opposite_sign == 1 && map.sign[0] == -1 && map.units_per_g == 1.0);
    CHECK(pexlan_sports_axis_map_apply(&map, 0.0f, 0.0f, -1.0f, mapped) == PEXLAN_SPORTS_INPUT_OK);
    CHECK(mapped[2] == 1.0f);
    CHECK(pexlan_sports_axis_map_parse("-x,-y", 1.0, &map) == PEXLAN_SPORTS_INPUT_ERROR_MAP_TEXT);
    map.opposite_sign = 2;
    CHECK(pexlan_sports_axis_map_apply(&map, 0.0f, 0.0f, 1.0f, mapped) ==
          PEXLAN_SPORTS_INPUT_ERROR_NOT_PERMUTATION);

    /* A hand-filled mirrored map is refused where it is used. */
    config.axes.sign[2] = -config.axes.sign[2];
    CHECK(pexlan_sports_resampler_create(&config, &status) == NULL);
    CHECK(status == PEXLAN_SPORTS_INPUT_ERROR_MIRRORED_MAP);
    config = sdl_config();
    config.rate_hz = 0;
    CHECK(pexlan_sports_session_create(&config, &status) == NULL);
    CHECK(status == PEXLAN_SPORTS_INPUT_ERROR_RATE);
    config.rate_hz = 100;
    config.shared_time_step_us = -1;
    CHECK(pexlan_sports_session_create(&config, &status) == NULL);
    CHECK(status == PEXLAN_SPORTS_INPUT_ERROR_SHARED_TIME_STEP);
    config.shared_time_step_us = 0;
    config.rate_hz = 100;
    config.max_gap_us = -1;
    CHECK(pexlan_sports_resampler_create(&config, &status) == NULL);
    CHECK(status == PEXLAN_SPORTS_INPUT_ERROR_MAX_GAP);

    CHECK(pexlan_sports_resampler_process(NULL, &report, 1, &used, &sample, 1, &written) ==
          PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT);
    CHECK(pexlan_sports_resampler_push(NULL, 0, 0.0f, 0.0f, 1.0f, collect, NULL) ==
          PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT);
    CHECK(pexlan_sports_resampler_counters(NULL, NULL) == PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT);
    CHECK(pexlan_sports_session_push(NULL, 0, 0.0f, 0.0f, 1.0f, NULL, NULL, NULL) ==
          PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT);
    {
        PexlanSportsSession* session = pexlan_sports_session_create(NULL, NULL);
        PexlanSportsEvent one[1];
        size_t tracked = 0;
        CHECK(pexlan_sports_session_process(session, &report, 1, &used, one, 1, &written, NULL, 1,
                                            &tracked) == PEXLAN_SPORTS_INPUT_ERROR_EVENT_ROOM);
        CHECK(pexlan_sports_session_process(session, NULL, 0, &used, NULL, 0, &written, NULL, 1,
                                            &tracked) == PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT);
        CHECK(pexlan_sports_session_process(session, &report, 1, &used, NULL, 0, &written, NULL, 1,
                                            &tracked) == PEXLAN_SPORTS_INPUT_OK);
        CHECK(used == 1 && tracked == 1 && written == 0);
        pexlan_sports_session_destroy(session);
    }
    CHECK(pexlan_sports_axis_map_by_name(NULL, &map) == PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT);
    CHECK(pexlan_sports_resampler_clone(NULL) == NULL);
    pexlan_sports_resampler_destroy(NULL);
    pexlan_sports_session_destroy(NULL);
    CHECK(strcmp(pexlan_sports_input_status_message(99), "unknown status") == 0);
    CHECK(pexlan_sports_input_version_number() == pexlan_sports_version_number());
}

int main(void) {
    static PexlanSportsReport reports[REPORT_COUNT];
    build_reports(reports);
    test_push_process_and_columns_agree(reports);
    test_refusals();
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    puts("input C API: all checks passed");
    return 0;
}
