#include "replay.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "number_text.h"

namespace pexlan::replay {

namespace {
using pexlan::tools::appendEventCsv;
using pexlan::tools::eventCsvColumns;
using pexlan::tools::eventCsvTimeColumns;

const char* const unitSources[] = {"nothing says otherwise", "from the header", "from --time-unit"};

// The same axes and signs as `map`, for values the reader gave in g.
pexlan_sports::AxisMap rotationOf(const pexlan_sports::AxisMap& map) {
    int sourceAxis[3];
    int sign[3];
    for (int axis = 0; axis < 3; ++axis) {
        sourceAxis[axis] = map.sourceAxis(axis);
        sign[axis] = map.sign(axis);
    }
    pexlan_sports::AxisMap rotation;
    pexlan_sports::AxisMap::custom(sourceAxis, sign, 1.0, rotation);
    return map.oppositeSign() ? rotation.opposite() : rotation;
}

// The longest per-sample row: two integers, six floats, an action code,
// their commas and the line end.
constexpr std::size_t integerBytes = 20;  // any 64-bit integer and its sign
constexpr std::size_t sampleRowBytes =
    2 * integerBytes + 6 * tools::maxFloatText + integerBytes + 9 + 1;

template <typename Integer>
char* writeInteger(char* out, Integer value) {
    return std::to_chars(out, out + integerBytes, value).ptr;
}

char* writeSampleRow(char* out, const pexlan_sports::TrackedSample& s, bool timed) {
    out = writeInteger(out, s.index);
    if (timed) {
        *out++ = ',';
        out = writeInteger(out, s.tUs);
    }
    for (const float value : {s.x, s.y, s.z, s.deviation, s.pitch, s.roll}) {
        *out++ = ',';
        out = tools::writeFloat(out, value);
    }
    *out++ = ',';
    out = writeInteger(out, s.action);
    *out++ = '\n';
    return out;
}

void appendResamplingSummary(std::string& out, const pexlan_sports::Session& session,
                             const PexlanSportsRecordingLayout& layout) {
    const pexlan_sports::InputCounters c = session.counters();
    const std::uint64_t reportsRead = c.accepted + c.dropped;
    const bool spread = session.config().sharedTimeStepUs > 0;
    char line[400];
    std::snprintf(
        line, sizeof line,
        "reports read       %llu\n"
        "time unit          %s (%s)\n"
        "input rate         %.2f Hz\n"
        "reports dropped    %llu\n"
        "sharing a time     %llu (%s)\n"
        "gaps held          %llu\n"
        "non-finite reports %llu\n"
        "resampled to       %d Hz\n",
        static_cast<unsigned long long>(reportsRead),
        pexlan_sports_time_unit_name(layout.time_unit), unitSources[layout.time_unit_from],
        c.inputRateHz, static_cast<unsigned long long>(c.dropped),
        static_cast<unsigned long long>(c.sharedTime),
        spread ? "spread by --spread-shared-us" : "dropped; --spread-shared-us spreads them",
        static_cast<unsigned long long>(c.heldGaps), static_cast<unsigned long long>(c.nonFinite),
        session.config().rateHz);
    out += line;
    if (c.samples > 0) {
        std::snprintf(line, sizeof line, "time span          %lld to %lld us\n",
                      static_cast<long long>(c.firstUs), static_cast<long long>(c.lastUs));
        out += line;
    }
}

void appendSummary(std::string& out, const ActionTally& tally, std::uint64_t skippedLines) {
    char line[128];
    std::snprintf(line, sizeof line, "samples processed  %llu\n",
                  static_cast<unsigned long long>(tally.samples));
    out += line;
    if (skippedLines > 0) {
        std::snprintf(line, sizeof line, "bad lines skipped  %llu\n",
                      static_cast<unsigned long long>(skippedLines));
        out += line;
    }
}

void appendActionTable(std::string& out, const ActionTally& tally) {
    using pexlan::tools::actionCodeCount;
    using pexlan::tools::actionName;
    char line[128];
    out += "\naction         code    samples   events\n";
    for (short action = 0; action < actionCodeCount; ++action) {
        const std::string events =
            action == ActionNone ? "-" : std::to_string(tally.eventsPerAction[action]);
        std::snprintf(line, sizeof line, "%-13s  %4d  %9llu  %7s\n", actionName(action), action,
                      static_cast<unsigned long long>(tally.samplesPerAction[action]),
                      events.c_str());
        out += line;
    }
}
}  // namespace

std::int32_t unitsOf(const pexlan_sports::AxisMap& map) {
    return map.unitsPerG() == 1.0 ? PEXLAN_SPORTS_ACCEL_G : PEXLAN_SPORTS_ACCEL_MS2;
}

std::optional<pexlan_sports::AxisMap> axisMapNamed(const std::string& text, std::string& error) {
    pexlan_sports::AxisMap map;
    const pexlan_sports::InputStatus status = pexlan_sports::AxisMap::parse(text.c_str(), 1.0, map);
    if (status != pexlan_sports::InputStatus::ok) {
        error = pexlan_sports::inputStatusMessage(status);
        return std::nullopt;
    }
    return map;
}

PexlanSportsRecordingOptions readingOptions(const ReplayOptions& options,
                                            std::int32_t defaultUnits) {
    PexlanSportsRecordingOptions reading;
    pexlan_sports_recording_options_init(&reading);
    reading.time_unit = pexlan_sports_time_unit_named(options.timeUnit.c_str());
    reading.accel_unit = pexlan_sports_accel_unit_named(options.units.c_str());
    reading.default_accel_unit = defaultUnits;
    reading.times = options.resampleHz > 0 ? PEXLAN_SPORTS_RECORDING_TIMES_REQUIRED
                                           : PEXLAN_SPORTS_RECORDING_TIMES_CHECKED;
    reading.grid_rate_hz = options.resampleHz;
    reading.spreads_shared_times = options.sharedTimeStepUs > 0 ? 1 : 0;
    reading.columns = options.columns.empty() ? nullptr : options.columns.c_str();
    reading.axes = options.axes.empty() ? nullptr : options.axes.c_str();
    return reading;
}

Replay::Replay(const ReplayOptions& options, TextSink& sink, std::string inputName,
               std::string rowPrefix)
    : options_(options),
      inputName_(std::move(inputName)),
      rowPrefix_(std::move(rowPrefix)),
      perSample_(!options.events && !options.summary),
      resampled_(options.resampleHz > 0),
      batch_(batchSamples),
      tracked_(batchSamples),
      events_(2 * batchSamples + 2),
      rows_(sink) {
    if (!options.svgPath.empty()) {
        timeline_.emplace();
    }
}

std::string Replay::csvHeader(const ReplayOptions& options) {
    const bool resampled = options.resampleHz > 0;
    if (options.events) {
        return std::string(eventCsvColumns) + (resampled ? eventCsvTimeColumns : "") + "\n";
    }
    if (options.summary) {
        return "";
    }
    return resampled ? "index,t_us,x,y,z,deviation,pitch,roll,action\n"
                     : "index,x,y,z,deviation,pitch,roll,action\n";
}

bool Replay::start(const PexlanSportsRecordingLayout& layout, const pexlan_sports::AxisMap* flagMap,
                   std::string& error) {
    pexlan_sports::AxisMap map;
    if (flagMap != nullptr) {
        map = *flagMap;
    } else if (layout.axes[0] != '\0') {
        const std::optional<pexlan_sports::AxisMap> named = axisMapNamed(layout.axes, error);
        if (!named) {
            error = std::to_string(layout.axes_line) + ": the axes '" + layout.axes +
                    "' named here: " + error;
            return false;
        }
        map = *named;
    }
    pexlan_sports::ResamplerConfig config;
    config.axes = rotationOf(map);
    if (resampled_) {
        config.rateHz = options_.resampleHz;
        config.maxGapUs = std::llround(options_.maxGapMs * 1000.0);
        config.sharedTimeStepUs = options_.sharedTimeStepUs;
    }
    session_ = std::make_unique<pexlan_sports::Session>(config);
    layout_ = layout;
    return true;
}

void Replay::take(const Report* reports, std::size_t count) {
    while (count > 0) {
        const std::size_t n = std::min(count, batchSamples);
        for (std::size_t i = 0; i < n; ++i) {
            batch_[i] = {reports[i].t_us, reports[i].x, reports[i].y, reports[i].z};
        }
        if (timeline_) {
            takeOneByOne(n);
        } else {
            takeInBatches(n);
        }
        reports += n;
        count -= n;
    }
}

// Through the session's bounded calls: the samples tracked and the events
// they gave, a batch at a time.
void Replay::takeInBatches(std::size_t count) {
    std::size_t used = 0;
    while (used < count || session_->pending() > 0) {
        const pexlan_sports::SessionProgress done =
            resampled_ ? session_->process(batch_.data() + used, count - used, events_.data(),
                                           events_.size(), tracked_.data(), tracked_.size())
                       : session_->processSteady(batch_.data() + used, count - used, events_.data(),
                                                 events_.size(), tracked_.data(), tracked_.size());
        used += done.reportsUsed;
        for (std::size_t i = 0; i < done.samplesTracked; ++i) {
            track(tracked_[i]);
        }
        for (std::size_t i = 0; i < done.eventsWritten; ++i) {
            takeEvent(events_[i]);
        }
    }
}

// One sample at a time, for the timeline, which reads the smoothed values
// off the tracker's state right after each sample. The session gives the
// same samples and events either way.
void Replay::takeOneByOne(std::size_t count) {
    const auto onEvent = [this](const pexlan_sports::Event& event) { takeEvent(event); };
    const auto onSample = [this](const pexlan_sports::TrackedSample& sample) {
        track(sample);
        timeline_->add(timelineSampleOf(sample, session_->tracker()));
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (resampled_) {
            session_->push(batch_[i], onEvent, onSample);
        } else {
            session_->pushSteady(batch_[i], onEvent, onSample);
        }
    }
}

void Replay::track(const pexlan_sports::TrackedSample& sample) {
    tally_.addSample(sample.action);
    if (perSample_) {
        char* row = rows_.at(rowPrefix_.size() + sampleRowBytes);
        std::memcpy(row, rowPrefix_.data(), rowPrefix_.size());
        rows_.wrote(writeSampleRow(row + rowPrefix_.size(), sample, resampled_));
    }
}

void Replay::finish(std::uint64_t skippedLines) {
    if (session_) {
        session_->finish([this](const pexlan_sports::Event& event) { takeEvent(event); });
    }
    if (options_.summary) {
        std::string text;
        appendSummary(text, tally_, skippedLines);
        if (resampled_ && session_) {
            appendResamplingSummary(text, *session_, layout_);
        }
        appendActionTable(text, tally_);
        rows_.write(text);
    }
    rows_.flush();
}

std::string Replay::timelineSvg() const {
    std::string title = std::filesystem::path(inputName_).filename().string();
    if (resampled_) {
        title += ", resampled to " + std::to_string(options_.resampleHz) + " Hz";
    }
    return timeline_->svg(title, tally_);
}

void Replay::takeEvent(const pexlan_sports::Event& event) {
    tally_.addEvent(event);
    if (options_.events && event.phase == pexlan_sports::EventPhase::end) {
        std::string row = rowPrefix_;
        appendEventCsv(row, event, resampled_);
        row += '\n';
        rows_.write(row);
    }
}

}  // namespace pexlan::replay
