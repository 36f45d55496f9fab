// One recording replayed: its reports mapped to the tracker's axes, placed on
// a steady grid when asked, tracked, and written as per-sample rows, events,
// a summary or a timeline picture.
#ifndef PEXLAN_REPLAY_REPLAY_H
#define PEXLAN_REPLAY_REPLAY_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "event_text.h"
#include "output_file.h"
#include "pexlan_sports_input.h"
#include "recording_input.h"
#include "timeline_svg.h"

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
    std::string axes;                   // empty: as the recording says, else remote
    std::string columns;                // empty: 3 or 4 columns
    std::int64_t sharedTimeStepUs = 0;  // 0: reports sharing a time are dropped
};

// The axis map `text` names (a name, or signed axes such as -x,+z,+y for
// values in g, optionally with :opposite), or why it names none.
std::optional<pexlan_sports::AxisMap> axisMapNamed(const std::string& text, std::string& error);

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
    bool started() const { return session_ != nullptr; }

    // Tracks one report: as one sample, or placed on the grid.
    void take(const Report& report);

    // Closes the last event and writes the summary, if asked for.
    void finish(std::uint64_t skippedLines);

    const ActionTally& tally() const { return tally_; }
    std::string timelineSvg() const;

  private:
    void track(const pexlan_sports::TrackedSample& sample);
    void takeEvent(const pexlan_sports::Event& event);
    void writeText();

    const ReplayOptions& options_;
    tools::OutputFile& output_;
    std::string inputName_;
    const bool perSample_;
    const bool resampled_;
    PexlanSportsRecordingLayout layout_{};
    std::unique_ptr<pexlan_sports::Session> session_;  // about 82 KB: kept off the stack
    ActionTally tally_;
    std::optional<Timeline> timeline_;
    std::string text_;  // rows of the current report
};

// The map's unit as the recording library names it: G when it takes g.
std::int32_t unitsOf(const pexlan_sports::AxisMap& map);

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_REPLAY_H
