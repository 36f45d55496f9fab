// The C API: opaque handles around the C++ classes, statuses instead of
// exceptions, and the C structs converted at the boundary.
#include <algorithm>
#include <cstddef>
#include <new>

#include "input_internal.h"
#include "pexlan_sports_c.h"
#include "pexlan_sports_input_c.h"

using pexlan_sports::AxisMap;
using pexlan_sports::Event;
using pexlan_sports::GridSample;
using pexlan_sports::InputStatus;
using pexlan_sports::Progress;
using pexlan_sports::Report;
using pexlan_sports::Resampler;
using pexlan_sports::ResamplerConfig;
using pexlan_sports::Session;
using pexlan_sports::SessionProgress;
using pexlan_sports::TrackedSample;

struct PexlanSportsResampler {
    Resampler impl;
};

struct PexlanSportsSession {
    Session impl;
};

// Reports and grid samples cross the boundary as they are.
static_assert(sizeof(PexlanSportsReport) == sizeof(Report) &&
                  offsetof(PexlanSportsReport, t_us) == offsetof(Report, tUs) &&
                  offsetof(PexlanSportsReport, x) == offsetof(Report, x) &&
                  offsetof(PexlanSportsReport, z) == offsetof(Report, z),
              "C and C++ reports share one layout");
static_assert(sizeof(PexlanSportsGridSample) == sizeof(GridSample) &&
                  offsetof(PexlanSportsGridSample, t_us) == offsetof(GridSample, tUs) &&
                  offsetof(PexlanSportsGridSample, x) == offsetof(GridSample, x) &&
                  offsetof(PexlanSportsGridSample, z) == offsetof(GridSample, z),
              "C and C++ grid samples share one layout");

namespace {

constexpr std::size_t boundaryChunk = 64;  // samples converted per round, samples
constexpr int axisCount = 3;

// The C API's codes are the C++ statuses' values.
PexlanSportsInputStatus toC(InputStatus status) {
    return static_cast<PexlanSportsInputStatus>(status);
}

const Report* fromC(const PexlanSportsReport* reports) {
    return reinterpret_cast<const Report*>(reports);
}

GridSample* fromC(PexlanSportsGridSample* samples) {
    return reinterpret_cast<GridSample*>(samples);
}

const PexlanSportsGridSample* toC(const GridSample* sample) {
    return reinterpret_cast<const PexlanSportsGridSample*>(sample);
}

PexlanSportsTrackedSample toC(const TrackedSample& sample) {
    PexlanSportsTrackedSample c;
    c.index = sample.index;
    c.t_us = sample.tUs;
    c.x = sample.x;
    c.y = sample.y;
    c.z = sample.z;
    c.deviation = sample.deviation;
    c.action = sample.action;
    c.pitch = sample.pitch;
    c.roll = sample.roll;
    c.abs_lift = sample.absLift;
    return c;
}

PexlanSportsEvent toC(const Event& event) {
    PexlanSportsEvent c;
    c.phase = static_cast<int32_t>(event.phase);
    c.action = event.action;
    c.first_index = event.firstIndex;
    c.last_index = event.lastIndex;
    c.duration_samples = event.durationSamples();
    c.first_us = event.firstUs;
    c.last_us = event.lastUs;
    c.peak_deviation = event.peakDeviation;
    c.peak_abs_lift = event.peakAbsLift;
    return c;
}

PexlanSportsInputCounters toC(const pexlan_sports::InputCounters& c) {
    return PexlanSportsInputCounters{c.accepted, c.dropped, c.heldGaps,    c.nonFinite, c.samples,
                                     c.firstUs,  c.lastUs,  c.inputRateHz, c.sharedTime};
}

PexlanSportsAxisMap toC(const AxisMap& map) {
    PexlanSportsAxisMap c;
    for (int i = 0; i < axisCount; ++i) {
        c.source_axis[i] = map.sourceAxis(i);
        c.sign[i] = map.sign(i);
    }
    c.opposite_sign = map.oppositeSign() ? 1 : 0;
    c.units_per_g = map.unitsPerG();
    return c;
}

InputStatus fromC(const PexlanSportsAxisMap& c, AxisMap& map) {
    int sourceAxis[axisCount];
    int sign[axisCount];
    for (int i = 0; i < axisCount; ++i) {
        sourceAxis[i] = c.source_axis[i];
        sign[i] = c.sign[i];
    }
    if (c.opposite_sign != 0 && c.opposite_sign != 1) {
        return InputStatus::notSignedPermutation;
    }
    AxisMap rotation;
    const InputStatus status = AxisMap::custom(sourceAxis, sign, c.units_per_g, rotation);
    if (status == InputStatus::ok) {
        map = c.opposite_sign != 0 ? rotation.opposite() : rotation;
    }
    return status;
}

InputStatus fromC(const PexlanSportsResamplerConfig* c, ResamplerConfig& config) {
    if (c == nullptr) {
        return InputStatus::ok;
    }
    config.rateHz = c->rate_hz;
    config.maxGapUs = c->max_gap_us;
    config.sharedTimeStepUs = c->shared_time_step_us;
    const InputStatus mapStatus = fromC(c->axes, config.axes);
    return mapStatus != InputStatus::ok ? mapStatus : config.check();
}

void report(PexlanSportsInputStatus* status, InputStatus value) {
    if (status != nullptr) {
        *status = toC(value);
    }
}

// A new handle holding Impl built from config; NULL and the reason otherwise.
template <typename Handle>
Handle* created(const PexlanSportsResamplerConfig* c, PexlanSportsInputStatus* status) {
    ResamplerConfig config;
    const InputStatus checked = fromC(c, config);
    if (checked != InputStatus::ok) {
        report(status, checked);
        return nullptr;
    }
    Handle* handle = new (std::nothrow) Handle{decltype(Handle::impl)(config)};
    report(status, handle != nullptr ? InputStatus::ok : InputStatus::outOfMemory);
    return handle;
}

template <typename Handle>
Handle* cloned(const Handle* source) {
    return source != nullptr ? new (std::nothrow) Handle(*source) : nullptr;
}

// Writes one sample at a time to a C sink.
struct GridSinkCall {
    PexlanSportsGridSink sink;
    void* context;
    void operator()(const GridSample& sample) const { sink(context, toC(&sample)); }
};

// Hands a session's samples and events to C sinks; a NULL sample sink skips
// the samples.
struct SessionSinkCalls {
    PexlanSportsEventSink onEvent;
    PexlanSportsTrackedSink onSample;
    void* context;
    void operator()(const TrackedSample& sample) const {
        if (onSample != nullptr) {
            const PexlanSportsTrackedSample c = toC(sample);
            onSample(context, &c);
        }
    }
    void operator()(const Event& event) const {
        const PexlanSportsEvent c = toC(event);
        onEvent(context, &c);
    }
};

// What one round of a session call wrote, converted into the caller's
// arrays; events and samples may be NULL.
void copyOut(const SessionProgress& step, const Event* events, const TrackedSample* samples,
             PexlanSportsEvent* eventsOut, PexlanSportsTrackedSample* samplesOut,
             SessionProgress& done) {
    for (std::size_t i = 0; eventsOut != nullptr && i < step.eventsWritten; ++i) {
        eventsOut[done.eventsWritten + i] = toC(events[i]);
    }
    for (std::size_t i = 0; samplesOut != nullptr && i < step.samplesTracked; ++i) {
        samplesOut[done.samplesTracked + i] = toC(samples[i]);
    }
    done.reportsUsed += step.reportsUsed;
    done.samplesTracked += step.samplesTracked;
    done.eventsWritten += step.eventsWritten;
}

// A session call over the C arrays: `feed(reports offset, count, events,
// event room, samples, sample room)` runs one round of the C++ call on
// reports from `offset` on, into buffers on the stack that copyOut()
// converts, until a round does nothing.
template <typename Feed>
SessionProgress inRounds(std::size_t count, PexlanSportsEvent* events, std::size_t eventCapacity,
                         PexlanSportsTrackedSample* samples, std::size_t maxSamples,
                         const Feed& feed) {
    SessionProgress done = {0, 0, 0};
    Event eventChunk[2 * boundaryChunk];
    TrackedSample sampleChunk[boundaryChunk];
    for (;;) {
        const std::size_t sampleRoom = std::min(boundaryChunk, maxSamples - done.samplesTracked);
        const std::size_t eventRoom =
            events != nullptr ? std::min(2 * boundaryChunk, eventCapacity - done.eventsWritten)
                              : 2 * boundaryChunk;
        const SessionProgress step =
            feed(done.reportsUsed, count - done.reportsUsed, eventChunk, eventRoom,
                 samples != nullptr ? sampleChunk : nullptr, sampleRoom);
        copyOut(step, eventChunk, sampleChunk, events, samples, done);
        if (step.reportsUsed == 0 && step.samplesTracked == 0) {
            return done;
        }
    }
}

PexlanSportsInputStatus reportProgress(const SessionProgress& done, size_t* reportsUsed,
                                       size_t* eventsWritten, size_t* samplesTracked) {
    *reportsUsed = done.reportsUsed;
    *eventsWritten = done.eventsWritten;
    *samplesTracked = done.samplesTracked;
    return PEXLAN_SPORTS_INPUT_OK;
}

// Whether a session call's arguments are usable: the C API's one check for
// every way of feeding a session. NULL arrays are refused even with a count
// of 0, as everywhere in this API.
PexlanSportsInputStatus checkFeed(const PexlanSportsSession* session, const void* input,
                                  const size_t* used, const PexlanSportsEvent* events,
                                  std::size_t eventCapacity, const size_t* eventsWritten,
                                  const size_t* samplesTracked) {
    if (session == nullptr || input == nullptr || used == nullptr || eventsWritten == nullptr ||
        samplesTracked == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    if (events != nullptr && eventCapacity < 2) {
        return PEXLAN_SPORTS_INPUT_ERROR_EVENT_ROOM;
    }
    return PEXLAN_SPORTS_INPUT_OK;
}

// Reports from columns into `into`, from index `from`, at most boundaryChunk.
std::size_t reportsFromColumns(const int64_t* t_us, const float* values, std::size_t from,
                               std::size_t count, Report* into) {
    const std::size_t batch = std::min(boundaryChunk, count);
    for (std::size_t i = 0; i < batch; ++i) {
        const std::size_t r = from + i;
        into[i] = Report{t_us != nullptr ? t_us[r] : 0, values[3 * r], values[3 * r + 1],
                         values[3 * r + 2]};
    }
    return batch;
}

}  // namespace

extern "C" {

const char* pexlan_sports_input_status_message(int status) {
    return pexlan_sports::inputStatusMessage(static_cast<InputStatus>(status));
}

long pexlan_sports_input_version_number(void) {
    return pexlan_sports_version_number();
}

PexlanSportsInputStatus pexlan_sports_axis_map_by_name(const char* name, PexlanSportsAxisMap* map) {
    if (name == nullptr || map == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    AxisMap named;
    const InputStatus status = AxisMap::byName(name, named);
    if (status == InputStatus::ok) {
        *map = toC(named);
    }
    return toC(status);
}

PexlanSportsInputStatus pexlan_sports_axis_map_parse(const char* text, double units_per_g,
                                                     PexlanSportsAxisMap* map) {
    if (text == nullptr || map == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    AxisMap parsed;
    const InputStatus status = AxisMap::parse(text, units_per_g, parsed);
    if (status == InputStatus::ok) {
        *map = toC(parsed);
    }
    return toC(status);
}

PexlanSportsInputStatus pexlan_sports_axis_map_custom(const int32_t source_axis[3],
                                                      const int32_t sign[3], double units_per_g,
                                                      PexlanSportsAxisMap* map) {
    if (source_axis == nullptr || sign == nullptr || map == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    PexlanSportsAxisMap candidate;
    for (int i = 0; i < axisCount; ++i) {
        candidate.source_axis[i] = source_axis[i];
        candidate.sign[i] = sign[i];
    }
    candidate.opposite_sign = 0;
    candidate.units_per_g = units_per_g;
    AxisMap checked;
    const InputStatus status = fromC(candidate, checked);
    if (status == InputStatus::ok) {
        *map = candidate;
    }
    return toC(status);
}

PexlanSportsInputStatus pexlan_sports_axis_map_apply(const PexlanSportsAxisMap* map, float x,
                                                     float y, float z, float mapped[3]) {
    if (map == nullptr || mapped == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    AxisMap checked;
    const InputStatus status = fromC(*map, checked);
    if (status != InputStatus::ok) {
        return toC(status);
    }
    const Report result = checked.apply(Report{0, x, y, z});
    mapped[0] = result.x;
    mapped[1] = result.y;
    mapped[2] = result.z;
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_resampler_config_init(PexlanSportsResamplerConfig* config) {
    if (config == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    const ResamplerConfig defaults;
    config->rate_hz = defaults.rateHz;
    config->max_gap_us = defaults.maxGapUs;
    config->axes = toC(defaults.axes);
    config->shared_time_step_us = defaults.sharedTimeStepUs;
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsResampler* pexlan_sports_resampler_create(const PexlanSportsResamplerConfig* config,
                                                      PexlanSportsInputStatus* status) {
    return created<PexlanSportsResampler>(config, status);
}

PexlanSportsResampler* pexlan_sports_resampler_clone(const PexlanSportsResampler* source) {
    return cloned(source);
}

void pexlan_sports_resampler_destroy(PexlanSportsResampler* resampler) {
    delete resampler;
}

PexlanSportsInputStatus pexlan_sports_resampler_reset(PexlanSportsResampler* resampler) {
    if (resampler == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    resampler->impl.reset();
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_resampler_process(PexlanSportsResampler* resampler,
                                                        const PexlanSportsReport* reports,
                                                        size_t count, size_t* reports_used,
                                                        PexlanSportsGridSample* samples,
                                                        size_t capacity, size_t* samples_written) {
    if (resampler == nullptr || reports == nullptr || reports_used == nullptr ||
        samples == nullptr || samples_written == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    const Progress done = resampler->impl.process(fromC(reports), count, fromC(samples), capacity);
    *reports_used = done.reportsUsed;
    *samples_written = done.samplesWritten;
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_resampler_process_columns(
    PexlanSportsResampler* resampler, const int64_t* t_us, const float* values, size_t count,
    size_t* reports_used, int64_t* out_t_us, float* out_values, size_t capacity,
    size_t* samples_written) {
    if (resampler == nullptr || t_us == nullptr || values == nullptr || reports_used == nullptr ||
        out_t_us == nullptr || out_values == nullptr || samples_written == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    Progress done = {0, 0};
    Report in[boundaryChunk];
    GridSample out[boundaryChunk];
    for (;;) {
        const std::size_t batch =
            reportsFromColumns(t_us, values, done.reportsUsed, count - done.reportsUsed, in);
        const std::size_t room = std::min(boundaryChunk, capacity - done.samplesWritten);
        const Progress step = resampler->impl.process(in, batch, out, room);
        for (std::size_t i = 0; i < step.samplesWritten; ++i) {
            const std::size_t s = done.samplesWritten + i;
            out_t_us[s] = out[i].tUs;
            out_values[3 * s] = out[i].x;
            out_values[3 * s + 1] = out[i].y;
            out_values[3 * s + 2] = out[i].z;
        }
        done.reportsUsed += step.reportsUsed;
        done.samplesWritten += step.samplesWritten;
        if (step.reportsUsed == 0 && step.samplesWritten == 0) {
            break;
        }
    }
    *reports_used = done.reportsUsed;
    *samples_written = done.samplesWritten;
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_resampler_push(PexlanSportsResampler* resampler, int64_t t_us,
                                                     float x, float y, float z,
                                                     PexlanSportsGridSink sink, void* context) {
    if (resampler == nullptr || sink == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    resampler->impl.push(t_us, x, y, z, GridSinkCall{sink, context});
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_resampler_push_batch(PexlanSportsResampler* resampler,
                                                           const PexlanSportsReport* reports,
                                                           size_t count, PexlanSportsGridSink sink,
                                                           void* context) {
    if (resampler == nullptr || reports == nullptr || sink == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    resampler->impl.push(fromC(reports), count, GridSinkCall{sink, context});
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_resampler_pending(const PexlanSportsResampler* resampler,
                                                        uint64_t* pending) {
    if (resampler == nullptr || pending == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    *pending = resampler->impl.pending();
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_resampler_counters(const PexlanSportsResampler* resampler,
                                                         PexlanSportsInputCounters* counters) {
    if (resampler == nullptr || counters == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    *counters = toC(resampler->impl.counters());
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsSession* pexlan_sports_session_create(const PexlanSportsResamplerConfig* config,
                                                  PexlanSportsInputStatus* status) {
    return created<PexlanSportsSession>(config, status);
}

PexlanSportsSession* pexlan_sports_session_clone(const PexlanSportsSession* source) {
    return cloned(source);
}

void pexlan_sports_session_destroy(PexlanSportsSession* session) {
    delete session;
}

PexlanSportsInputStatus pexlan_sports_session_reset(PexlanSportsSession* session) {
    if (session == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    session->impl.reset();
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_session_process(
    PexlanSportsSession* session, const PexlanSportsReport* reports, size_t count,
    size_t* reports_used, PexlanSportsEvent* events, size_t event_capacity, size_t* events_written,
    PexlanSportsTrackedSample* samples, size_t max_samples, size_t* samples_tracked) {
    const PexlanSportsInputStatus status = checkFeed(
        session, reports, reports_used, events, event_capacity, events_written, samples_tracked);
    if (status != PEXLAN_SPORTS_INPUT_OK) {
        return status;
    }
    const SessionProgress done =
        inRounds(count, events, event_capacity, samples, max_samples,
                 [&](std::size_t from, std::size_t left, Event* eventChunk, std::size_t eventRoom,
                     TrackedSample* sampleChunk, std::size_t sampleRoom) {
                     return session->impl.process(fromC(reports) + from, left, eventChunk,
                                                  eventRoom, sampleChunk, sampleRoom);
                 });
    return reportProgress(done, reports_used, events_written, samples_tracked);
}

PexlanSportsInputStatus pexlan_sports_session_process_columns(
    PexlanSportsSession* session, const int64_t* t_us, const float* values, size_t count,
    size_t* reports_used, PexlanSportsEvent* events, size_t event_capacity, size_t* events_written,
    PexlanSportsTrackedSample* samples, size_t max_samples, size_t* samples_tracked) {
    const PexlanSportsInputStatus status = checkFeed(
        session, t_us, reports_used, events, event_capacity, events_written, samples_tracked);
    if (status != PEXLAN_SPORTS_INPUT_OK || values == nullptr) {
        return status != PEXLAN_SPORTS_INPUT_OK ? status : PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    Report in[boundaryChunk];
    const SessionProgress done = inRounds(
        count, events, event_capacity, samples, max_samples,
        [&](std::size_t from, std::size_t left, Event* eventChunk, std::size_t eventRoom,
            TrackedSample* sampleChunk, std::size_t sampleRoom) {
            const std::size_t batch = reportsFromColumns(t_us, values, from, left, in);
            return session->impl.process(in, batch, eventChunk, eventRoom, sampleChunk, sampleRoom);
        });
    return reportProgress(done, reports_used, events_written, samples_tracked);
}

PexlanSportsInputStatus pexlan_sports_session_process_steady(
    PexlanSportsSession* session, const int64_t* t_us, const float* values, size_t count,
    size_t* samples_used, PexlanSportsEvent* events, size_t event_capacity, size_t* events_written,
    PexlanSportsTrackedSample* samples, size_t max_samples, size_t* samples_tracked) {
    const PexlanSportsInputStatus status = checkFeed(
        session, values, samples_used, events, event_capacity, events_written, samples_tracked);
    if (status != PEXLAN_SPORTS_INPUT_OK) {
        return status;
    }
    Report in[boundaryChunk];
    const SessionProgress done =
        inRounds(count, events, event_capacity, samples, max_samples,
                 [&](std::size_t from, std::size_t left, Event* eventChunk, std::size_t eventRoom,
                     TrackedSample* sampleChunk, std::size_t sampleRoom) {
                     const std::size_t batch = reportsFromColumns(t_us, values, from, left, in);
                     return session->impl.processSteady(in, batch, eventChunk, eventRoom,
                                                        sampleChunk, sampleRoom);
                 });
    return reportProgress(done, samples_used, events_written, samples_tracked);
}

PexlanSportsInputStatus pexlan_sports_session_push(PexlanSportsSession* session, int64_t t_us,
                                                   float x, float y, float z,
                                                   PexlanSportsEventSink on_event,
                                                   PexlanSportsTrackedSink on_sample,
                                                   void* context) {
    if (session == nullptr || on_event == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    const SessionSinkCalls sinks = {on_event, on_sample, context};
    session->impl.push(Report{t_us, x, y, z}, sinks, sinks);
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_session_finish(PexlanSportsSession* session,
                                                     PexlanSportsEvent* end, int* ended) {
    if (session == nullptr || end == nullptr || ended == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    Event closed;
    *ended = session->impl.finish(closed) ? 1 : 0;
    if (*ended != 0) {
        *end = toC(closed);
    }
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_session_open_event(const PexlanSportsSession* session,
                                                         PexlanSportsEvent* event, int* open) {
    if (session == nullptr || event == nullptr || open == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    const Event* current = session->impl.openEvent();
    *open = current != nullptr ? 1 : 0;
    if (current != nullptr) {
        *event = toC(*current);
    }
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_session_pending(const PexlanSportsSession* session,
                                                      uint64_t* pending) {
    if (session == nullptr || pending == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    *pending = session->impl.pending();
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_session_counters(const PexlanSportsSession* session,
                                                       PexlanSportsInputCounters* counters) {
    if (session == nullptr || counters == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    *counters = toC(session->impl.counters());
    return PEXLAN_SPORTS_INPUT_OK;
}

}  // extern "C"
