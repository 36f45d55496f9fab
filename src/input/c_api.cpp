// The C API: opaque handles around the C++ classes, statuses instead of
// exceptions, and the C structs converted at the boundary.
#include <algorithm>
#include <cstddef>
#include <new>

#include "input_internal.h"
#include "pexlan_sports_c.h"
#include "pexlan_sports_input_c.h"

using pexlan_sports::AxisMap;
using pexlan_sports::GridSample;
using pexlan_sports::InputStatus;
using pexlan_sports::Progress;
using pexlan_sports::Report;
using pexlan_sports::Resampler;
using pexlan_sports::ResamplerConfig;
using pexlan_sports::TrackedInput;
using pexlan_sports::TrackedSample;

struct PexlanSportsResampler {
    Resampler impl;
};

struct PexlanSportsTrackedInput {
    TrackedInput impl;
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
    c.t_us = sample.tUs;
    c.x = sample.x;
    c.y = sample.y;
    c.z = sample.z;
    c.deviation = sample.deviation;
    c.action = sample.action;
    c.pitch = sample.pitch;
    c.roll = sample.roll;
    return c;
}

PexlanSportsInputCounters toC(const pexlan_sports::InputCounters& c) {
    return PexlanSportsInputCounters{c.accepted, c.dropped, c.heldGaps, c.nonFinite,
                                     c.samples,  c.firstUs, c.lastUs,   c.inputRateHz};
}

PexlanSportsAxisMap toC(const AxisMap& map) {
    PexlanSportsAxisMap c;
    for (int i = 0; i < axisCount; ++i) {
        c.source_axis[i] = map.sourceAxis(i);
        c.sign[i] = map.sign(i);
    }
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
    return AxisMap::custom(sourceAxis, sign, c.units_per_g, map);
}

InputStatus fromC(const PexlanSportsResamplerConfig* c, ResamplerConfig& config) {
    if (c == nullptr) {
        return InputStatus::ok;
    }
    config.rateHz = c->rate_hz;
    config.maxGapUs = c->max_gap_us;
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

struct TrackedSinkCall {
    PexlanSportsTrackedSink sink;
    void* context;
    void operator()(const TrackedSample& sample) const {
        const PexlanSportsTrackedSample c = toC(sample);
        sink(context, &c);
    }
};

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
        const std::size_t batch = std::min(boundaryChunk, count - done.reportsUsed);
        for (std::size_t i = 0; i < batch; ++i) {
            const std::size_t r = done.reportsUsed + i;
            in[i] = Report{t_us[r], values[3 * r], values[3 * r + 1], values[3 * r + 2]};
        }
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

PexlanSportsTrackedInput* pexlan_sports_tracked_input_create(
    const PexlanSportsResamplerConfig* config, PexlanSportsInputStatus* status) {
    return created<PexlanSportsTrackedInput>(config, status);
}

PexlanSportsTrackedInput* pexlan_sports_tracked_input_clone(
    const PexlanSportsTrackedInput* source) {
    return cloned(source);
}

void pexlan_sports_tracked_input_destroy(PexlanSportsTrackedInput* input) {
    delete input;
}

PexlanSportsInputStatus pexlan_sports_tracked_input_reset(PexlanSportsTrackedInput* input) {
    if (input == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    input->impl.reset();
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_tracked_input_process(PexlanSportsTrackedInput* input,
                                                            const PexlanSportsReport* reports,
                                                            size_t count, size_t* reports_used,
                                                            PexlanSportsTrackedSample* samples,
                                                            size_t capacity,
                                                            size_t* samples_written) {
    if (input == nullptr || reports == nullptr || reports_used == nullptr || samples == nullptr ||
        samples_written == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    Progress done = {0, 0};
    TrackedSample out[boundaryChunk];
    for (;;) {
        const std::size_t room = std::min(boundaryChunk, capacity - done.samplesWritten);
        const Progress step = input->impl.process(fromC(reports) + done.reportsUsed,
                                                  count - done.reportsUsed, out, room);
        for (std::size_t i = 0; i < step.samplesWritten; ++i) {
            samples[done.samplesWritten + i] = toC(out[i]);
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

PexlanSportsInputStatus pexlan_sports_tracked_input_push(PexlanSportsTrackedInput* input,
                                                         int64_t t_us, float x, float y, float z,
                                                         PexlanSportsTrackedSink sink,
                                                         void* context) {
    if (input == nullptr || sink == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    input->impl.push(t_us, x, y, z, TrackedSinkCall{sink, context});
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_tracked_input_push_batch(PexlanSportsTrackedInput* input,
                                                               const PexlanSportsReport* reports,
                                                               size_t count,
                                                               PexlanSportsTrackedSink sink,
                                                               void* context) {
    if (input == nullptr || reports == nullptr || sink == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    input->impl.push(fromC(reports), count, TrackedSinkCall{sink, context});
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_tracked_input_pending(const PexlanSportsTrackedInput* input,
                                                            uint64_t* pending) {
    if (input == nullptr || pending == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    *pending = input->impl.pending();
    return PEXLAN_SPORTS_INPUT_OK;
}

PexlanSportsInputStatus pexlan_sports_tracked_input_counters(const PexlanSportsTrackedInput* input,
                                                             PexlanSportsInputCounters* counters) {
    if (input == nullptr || counters == nullptr) {
        return PEXLAN_SPORTS_INPUT_ERROR_NULL_ARGUMENT;
    }
    *counters = toC(input->impl.counters());
    return PEXLAN_SPORTS_INPUT_OK;
}

}  // extern "C"
