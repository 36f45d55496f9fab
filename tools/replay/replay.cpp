#include "replay.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "number_text.h"

namespace pexlan::replay {

namespace {
using pexlan::tools::appendFloat;

const char* const unitSources[] = {"nothing says otherwise", "from the header", "from --time-unit"};

// The same axes and signs as `map`, for values already in g.
pexlan_sports::AxisMap rotationOf(const pexlan_sports::AxisMap& map) {
    int sourceAxis[3];
    int sign[3];
    for (int axis = 0; axis < 3; ++axis) {
        sourceAxis[axis] = map.sourceAxis(axis);
        sign[axis] = map.sign(axis);
    }
    pexlan_sports::AxisMap rotation;
    pexlan_sports::AxisMap::custom(sourceAxis, sign, 1.0, rotation);
    return rotation;
}

void appendSampleRow(std::string& out, const TrackedSample& s, bool timed) {
    out += std::to_string(s.index);
    if (timed) {
        out += ',';
        out += std::to_string(s.timeUs);
    }
    for (const float value : {s.input.x, s.input.y, s.input.z, s.deviation, s.pitch, s.roll}) {
        out += ',';
        appendFloat(out, value);
    }
    out += ',';
    out += std::to_string(s.action);
    out += '\n';
}

void appendResamplingSummary(std::string& out, const pexlan_sports::Resampler& resampler,
                             const PexlanSportsRecordingLayout& layout) {
    const pexlan_sports::InputCounters c = resampler.counters();
    const std::uint64_t reportsRead = c.accepted + c.dropped;
    char line[200];
    std::snprintf(line, sizeof line,
                  "reports read       %llu\n"
                  "time unit          %s (%s)\n"
                  "input rate         %.2f Hz\n"
                  "reports dropped    %llu\n"
                  "gaps held          %llu\n"
                  "non-finite reports %llu\n"
                  "resampled to       %d Hz\n",
                  static_cast<unsigned long long>(reportsRead),
                  pexlan_sports_time_unit_name(layout.time_unit),
                  unitSources[layout.time_unit_from], c.inputRateHz,
                  static_cast<unsigned long long>(c.dropped),
                  static_cast<unsigned long long>(c.heldGaps),
                  static_cast<unsigned long long>(c.nonFinite), resampler.config().rateHz);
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
    reading.columns = options.columns.empty() ? nullptr : options.columns.c_str();
    reading.axes = options.axes.empty() ? nullptr : options.axes.c_str();
    return reading;
}

Replay::Replay(const ReplayOptions& options, tools::OutputFile& output, std::string inputName)
    : options_(options),
      output_(output),
      inputName_(std::move(inputName)),
      perSample_(!options.events && !options.summary) {
    if (!options.svgPath.empty()) {
        timeline_.emplace();
    }
}

void Replay::writeHeader() {
    const bool timed = options_.resampleHz > 0;
    if (perSample_) {
        output_.write(timed ? "index,t_us,x,y,z,deviation,pitch,roll,action\n"
                            : "index,x,y,z,deviation,pitch,roll,action\n");
    } else if (options_.events) {
        output_.write(eventCsvColumns);
        output_.write(timed ? eventCsvTimeColumns : "");
        output_.write("\n");
    }
}

bool Replay::start(const PexlanSportsRecordingLayout& layout, const pexlan_sports::AxisMap* flagMap,
                   std::string& error) {
    pexlan_sports::AxisMap map;
    if (flagMap != nullptr) {
        map = *flagMap;
    } else if (layout.axes[0] != '\0' &&
               pexlan_sports::AxisMap::byName(layout.axes, map) != pexlan_sports::InputStatus::ok) {
        error = std::to_string(layout.axes_line) +
                ": expected an axis map after 'axes:' (remote, " + "browser or sdl), found '" +
                layout.axes + "'";
        return false;
    }
    axes_ = rotationOf(map);
    if (options_.resampleHz > 0) {
        pexlan_sports::ResamplerConfig config;
        config.rateHz = options_.resampleHz;
        config.maxGapUs = std::llround(options_.maxGapMs * 1000.0);
        config.axes = axes_;
        resampler_.emplace(config);
    }
    layout_ = layout;
    started_ = true;
    return true;
}

void Replay::take(const Report& report) {
    if (resampler_) {
        resampler_->push(report.t_us, report.x, report.y, report.z,
                         [this](const pexlan_sports::GridSample& grid) {
                             track({grid.x, grid.y, grid.z}, grid.tUs);
                         });
        return;
    }
    const pexlan_sports::Report mapped = axes_.apply({0, report.x, report.y, report.z});
    track({mapped.x, mapped.y, mapped.z}, 0);
}

void Replay::track(const InputSample& sample, std::int64_t timeUs) {
    const TrackedSample tracked = run_.step(sample, timeUs);
    tally_.addSample(tracked.action);
    takeEvent(segmenter_.add(tracked));
    if (perSample_) {
        appendSampleRow(text_, tracked, resampler_.has_value());
    }
    if (timeline_) {
        timeline_->add(tracked);
    }
    writeText();
}

void Replay::finish(std::uint64_t skippedLines) {
    takeEvent(segmenter_.finish());
    if (options_.summary) {
        appendSummary(text_, tally_, skippedLines);
        if (resampler_) {
            appendResamplingSummary(text_, *resampler_, layout_);
        }
        appendActionTable(text_, tally_);
    }
    writeText();
}

std::string Replay::timelineSvg() const {
    std::string title = std::filesystem::path(inputName_).filename().string();
    if (resampler_) {
        title += ", resampled to " + std::to_string(options_.resampleHz) + " Hz";
    }
    return timeline_->svg(title, tally_);
}

void Replay::takeEvent(const std::optional<Event>& event) {
    if (!event) {
        return;
    }
    tally_.addEvent(*event);
    if (options_.events) {
        appendEventCsv(text_, *event, resampler_.has_value());
        text_ += '\n';
    }
}

void Replay::writeText() {
    if (!text_.empty()) {
        output_.write(text_);
        text_.clear();
    }
}

}  // namespace pexlan::replay
