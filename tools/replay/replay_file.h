// One recording replayed from its path to a sink, its problems reported line
// by line: what pexlan-replay does for each of its inputs.
#ifndef PEXLAN_REPLAY_REPLAY_FILE_H
#define PEXLAN_REPLAY_REPLAY_FILE_H

#include <cstdint>
#include <functional>
#include <string>

#include "pexlan_sports_input.h"
#include "replay.h"
#include "text_sink.h"

namespace pexlan::replay {

// How to report and where to write.
struct FileSettings {
    std::string name;       // the input as messages name it
    std::string rowPrefix;  // put before every CSV row
    // Reports one message, without a line end; the tool's name comes first.
    std::function<void(const std::string&)> say;
    bool showProgress = false;  // a progress line on a terminal's standard error
    // Called, when set, whenever the input is about to wait for more, after
    // the rows so far are handed to the sink.
    std::function<void()> beforeWaiting;
    std::string* svg = nullptr;  // receives the timeline, when not null
};

struct FileOutcome {
    int status = 0;  // the tool's exit status for this recording: success or bad input
    std::uint64_t samples = 0;
};

// Reads the recording at `path` ("-": standard input) to its end, or to its
// first bad line unless --skip-bad, and writes what the options ask.
FileOutcome replayFile(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
                       const std::string& path, TextSink& sink, const FileSettings& settings);

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_REPLAY_FILE_H
