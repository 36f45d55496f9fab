// One recording replayed: its reports mapped to the tracker's axes, placed on
// a steady grid when asked, tracked, and written as per-sample rows, events,
// a summary or a timeline picture.
#ifndef PEXLAN_REPLAY_REPLAY_H
#define PEXLAN_REPLAY_REPLAY_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "event_text.h"
#include "pexlan_sports_input.h"
#include "recording_input.h"
#include "text_sink.h"
#include "timeline_svg.h"

namespace pexlan::replay {

// What the command line asked for.
struct ReplayOptions {
    std::vector<std::string> inputs{"-"};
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
    unsigned jobs = 1;                  // recordings replayed at once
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
    // Writes to `sink`; every CSV row starts with `rowPrefix` (the file
    // column of several recordings replayed at once).
    Replay(const ReplayOptions& options, TextSink& sink, std::string inputName,
           std::string rowPrefix = "");

    // The CSV header line, as one recording replayed alone has it.
    static std::string csvHeader(const ReplayOptions& options);

    // Settles the axes before the first report: the --axes map, or the one
    // the recording names, or remote. False, with `error` saying why, when
    // the recording names a map that is not one.
    bool start(const PexlanSportsRecordingLayout& layout, const pexlan_sports::AxisMap* flagMap,
               std::string& error);
    bool started() const { return session_ != nullptr; }

    // Tracks reports: each as one sample, or placed on the grid.
    void take(const Report* reports, std::size_t count);

    // Closes the last event and writes the summary, if asked for.
    void finish(std::uint64_t skippedLines);

    // Hands the rows so far to the sink.
    void flush() { rows_.flush(); }

    const ActionTally& tally() const { return tally_; }
    std::string timelineSvg() const;

  private:
    static constexpr std::size_t batchSamples = 4096;  // reports and samples a session call takes

    void takeInBatches(std::size_t count);
    void takeOneByOne(std::size_t count);
    void track(const pexlan_sports::TrackedSample& sample);
    void takeEvent(const pexlan_sports::Event& event);

    const ReplayOptions& options_;
    std::string inputName_;
    std::string rowPrefix_;
    const bool perSample_;
    const bool resampled_;
    PexlanSportsRecordingLayout layout_{};
    std::unique_ptr<pexlan_sports::Session> session_;  // about 82 KB: kept off the stack
    ActionTally tally_;
    std::optional<Timeline> timeline_;
    std::vector<pexlan_sports::Report> batch_;  // the reports being tracked
    std::vector<pexlan_sports::TrackedSample> tracked_;
    std::vector<pexlan_sports::Event> events_;  // room for two a sample: an end and an onset
    RowWriter rows_;
};

// The map's unit as the recording library names it: G when it takes g.
std::int32_t unitsOf(const pexlan_sports::AxisMap& map);

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_REPLAY_H
