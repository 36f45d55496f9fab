// Many recordings replayed at once, one per core, with the output of one at
// a time: each recording's rows, and its messages, in the order the inputs
// were given, the bytes replaying them one at a time would give.
#ifndef PEXLAN_REPLAY_MANY_RECORDINGS_H
#define PEXLAN_REPLAY_MANY_RECORDINGS_H

#include <optional>
#include <string>
#include <vector>

#include "output_file.h"
#include "pexlan_sports_input.h"
#include "replay.h"

namespace pexlan::replay {

// The recordings the inputs name, in order: a file, or standard input ("-"),
// as it is; a directory as the files in it whose names end in .csv, .tsv or
// .txt (not hidden, not in subdirectories), sorted by name. Nothing, with
// `error` saying why, when a directory cannot be listed or holds none.
std::optional<std::vector<std::string>> recordingsNamed(const std::vector<std::string>& inputs,
                                                        std::string& error);

// A recording's name as the file column gives it: the path, in double
// quotes when CSV needs them.
std::string csvField(const std::string& text);

// Replays `paths` on up to `jobs` threads and writes, in their order, each
// one's rows behind its name (a file column in CSV, a "==> path <==" line
// before a summary) to `output`, and its messages to standard error. Returns
// the worst status any recording had.
int replayMany(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
               const std::vector<std::string>& paths, tools::OutputFile& output, unsigned jobs);

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_MANY_RECORDINGS_H
