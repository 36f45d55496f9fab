// One recording replayed: its reports mapped to the tracker's axes, placed on
// a steady grid when asked, tracked, and written as per-sample rows, events,
// a summary or a timeline picture.
#ifndef PEXLAN_REPLAY_REPLAY_H
#define PEXLAN_REPLAY_REPLAY_H

#include <cstdint>
#include <optional>
#include <string>

#include "event_log.h"
#include "output_file.h"
#include "pexlan_sports_input.h"
#include "recording_input.h"
#include "timeline_svg.h"
#include "tracker_run.h"

namespace pexlan::replay {

// What the command line asked for.
struct ReplayOptions {
    std::string input = "-";
    std::string output = "-";
    std::string svgPath;
    std::string units;  // "g", "ms2", or empty: as the recording says
    bool events = false;
    bool summary = false;
    bool skipBad = false;
    int resampleHz = 0;    // 0: every line is one sample
    std::string timeUnit;  // "s", "ms", "us", "ns", or empty: as the recording says
    double maxGapMs = pexlan_sports::ResamplerConfig::defaultMaxGapUs / 1000.0;
    std::string axes;     // empty: as the recording says, else remote
    std::string columns;  // empty: 3 or 4 columns
};

// The recording library's options for what the command line asked.
// `defaultUnits` is the unit of the axis map given with --axes.
PexlanSportsRecordingOptions readingOptions(const ReplayOptions& options,
                                            std::int32_t defaultUnits);

class Replay {
  public:
    Replay(const ReplayOptions& options, tools::OutputFile& output, std::string inputName);

    void writeHeader();

    // Settles the axes before the first report: the --axes map, or the one
    // the recording names, or remote. False, with `error` saying why, when
    // the recording names a map that is not one.
    bool start(const PexlanSportsRecordingLayout& layout, const pexlan_sports::AxisMap* flagMap,
               std::string& error);
    bool started() const { return started_; }

    // Tracks one report: as one sample, or placed on the grid.
    void take(const Report& report);

    // Closes the last event and writes the summary, if asked for.
    void finish(std::uint64_t skippedLines);

    const ActionTally& tally() const { return tally_; }
    std::string timelineSvg() const;

  private:
    void track(const InputSample& sample, std::int64_t timeUs);
    void takeEvent(const std::optional<Event>& event);
    void writeText();

    const ReplayOptions& options_;
    tools::OutputFile& output_;
    std::string inputName_;
    const bool perSample_;
    bool started_ = false;
    PexlanSportsRecordingLayout layout_{};
    pexlan_sports::AxisMap axes_;  // the rotation to the tracker's axes; values are in g
    TrackerRun run_;
    EventSegmenter segmenter_;
    ActionTally tally_;
    std::optional<Timeline> timeline_;
    std::optional<pexlan_sports::Resampler> resampler_;  // with --resample
    std::string text_;                                   // rows of the current report
};

// The map's unit as the recording library names it: G when it takes g.
std::int32_t unitsOf(const pexlan_sports::AxisMap& map);

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_REPLAY_H
