// pexlan-replay: feeds a recording through a tracker and writes what it
// recognised: per-sample outputs, events or a summary, and a timeline picture.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "ending_signals.h"
#include "many_recordings.h"
#include "output_file.h"
#include "pexlan_sports_input.h"
#include "replay.h"
#include "replay_file.h"
#include "text_sink.h"

namespace {
using namespace pexlan::replay;
using pexlan::tools::commitReported;
using pexlan::tools::exitBadInput;
using pexlan::tools::exitOutputFailed;
using pexlan::tools::exitSuccess;
using pexlan::tools::OutputFile;
using pexlan::tools::reportedOpen;

const char* const toolName = "pexlan-replay";

const char* const helpFooter = R"help(
Input: a recording (docs/tools.md, "Recordings", is the reference): one report
per line, x, y, z in g, or in m/s^2 when the header says so (x_ms2, or the
spellings of phone logger apps) or --units ms2 does; separated by commas,
semicolons, tabs or spaces, each value possibly in double quotes; optionally
a leading time column, whose name may say its unit (t_s, t_ms, t_us, t_ns,
"Time (s)", timestamp_ms), a header line of names, and a line "# axes: MAP"
naming the axes the values are in. Blank lines and other lines starting
with '#' are skipped. nan and inf are accepted: the tracker handles them.
Input is read as a stream, in constant memory. A flag that contradicts
what the recording says is an error.
The tracker counts samples, not time: it expects a steady 100 samples per
second. Without --resample the time column is checked and ignored, and every
line is one sample.

Devices that report at their own rate: --resample HZ places the reports on a
steady grid of HZ samples per second (100 suits the tracker), by linear
interpolation on the time column, which becomes required. Its unit is what
its name says, or --time-unit, or else seconds; before any work, a unit that
makes the reports come slower than 1 Hz or faster than 100 kHz, or more than
100 grid samples a report, is refused with the unit that fits. Times are
rounded to the nearest microsecond. A report not later than the last one
used is dropped and counted; a gap longer than --max-gap-ms (default 50)
holds the last values instead of bridging them.
Reports that share a time (packets stamped alike) are dropped but the
first, unless --spread-shared-us N places each N us after the one before.
--axes maps the values to the tracker's axes first, with or without
--resample: remote (already the tracker's axes), browser (devicemotion's
accelerationIncludingGravity), sdl (SDL2's accelerometer), android
(Android's accelerometer), ios (Core Motion, which reports the opposite
sign), or three signed axes naming where the tracker's x, y and z come
from, such as -x,+z,+y, with :opposite for a source that reports the
opposite sign. A named map also gives the unit (browser, sdl and android:
m/s^2) where neither the header nor --units does. --columns picks time, x,
y and z from wider exports, by number or by header name.

Output (standard output, or the file given with -o):
  default    CSV, one line per sample:
             index,x,y,z,deviation,pitch,roll,action
             with --resample: index,t_us,x,y,z,deviation,pitch,roll,action,
             where t_us is the grid time and x, y, z the values fed to the
             tracker, printed so that they read back as the same floats
  --events   CSV, one line per event:
             action,action_code,first_sample,last_sample,duration_samples,
             peak_deviation_g,peak_abs_lift_g
             with --resample also first_t_us,last_t_us
             An event is a run of consecutive samples reporting the same
             nonzero action code, so a pumped stroke gives a lift event and
             then a repeat event. peak_abs_lift_g is the largest magnitude of
             the stroke's lift component (the change of acceleration since the
             stroke's baseline, along the lift axis, in g), the quantity that
             must reach 2 g three times for a repeat; 0 outside strokes.
  --summary  samples processed, and samples and events per action; with
             --resample also the reports read, the time unit, the measured
             input rate, the reports dropped and the gaps held.
Units: x, y, z, deviation and lift in g; pitch and roll in radians; indices
and durations in samples (index 0 is the first sample).

Several recordings, or directories of them (their .csv, .tsv and .txt files,
sorted by name), are replayed on the machine's cores (-j sets how many at
once) and written as one at a time would give them, in order: CSV rows gain
a first column, file, with the recording's path; a summary follows a line
"==> path <==". One that fails stops only itself; the status is then 2.

Standard output, devices and pipes are written as the input is read.
Warnings (values at rest that look like the wrong unit, most reports
dropped) go to standard error and change nothing. Malformed input (reported
with file, line and column) stops the replay after the output so far, unless
--skip-bad skips such lines; so does an input with lines but no sample, and
one refused as a whole (times in a unit no device reports in, a flag that
contradicts the header). A file given with -o or --svg is replaced all or
nothing (its mode and symlinks kept), through a hidden temporary file beside
it that is put on disk before the rename: it is left as it was unless the
whole replay succeeds. A signal that stops the replay (Ctrl-C, SIGTERM,
SIGHUP, SIGQUIT, a closed pipe) removes the temporary files first. A FIFO
without a reader is waited for.
Exit status: 0 success; 1 an output could not be written; 2 bad arguments,
or an input that cannot be read, is malformed or is refused.

Examples:
  pexlan-replay --events --svg session.svg data/sessions/mixed_session.csv
  pexlan-replay --resample 100 --axes android --events phone-log.csv
  pexlan-replay --events data/sessions/ > events.csv
)help";

constexpr double maxResampleHz = 1000000;  // Hz, the highest grid rate the resampler takes
constexpr double maxGapLimitMs = 1e9;      // about 11 days: longer gaps are all held alike
constexpr std::int64_t maxSharedTimeStepUs = 1000000;  // us: a report a second
constexpr unsigned maxJobs = 1024;                     // recordings replayed at once

// The input was refused: what was streamed stays and ends where the input
// went wrong; a file being replaced is left as it was.
int stopOnBadInput(const ReplayOptions& options, OutputFile& output) {
    if (output.streams()) {
        commitReported(toolName, output);
    }
    std::fprintf(stderr, "%s: stopped; %s\n", toolName,
                 output.streams() ? "the output so far was written"
                                  : (options.output + " left as it was").c_str());
    return exitBadInput;
}

void sayOnStandardError(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// One recording, its rows streamed as it is read.
int replayOne(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
              const std::string& input, OutputFile& output) {
    std::optional<OutputFile> svgOutput;
    if (!options.svgPath.empty()) {
        svgOutput.emplace(options.svgPath, toolName);
        if (!reportedOpen(toolName, *svgOutput)) {
            return exitOutputFailed;
        }
    }
    output.write(Replay::csvHeader(options));
    OutputSink sink(output);
    std::string svg;
    FileSettings settings;
    settings.name = input == "-" ? "<stdin>" : input;
    settings.say = sayOnStandardError;
    settings.showProgress = true;
    if (output.streams()) {
        settings.beforeWaiting = [&output] { output.flush(); };
    }
    settings.svg = svgOutput ? &svg : nullptr;
    if (replayFile(options, flagMap, input, sink, settings).status != exitSuccess) {
        return stopOnBadInput(options, output);
    }
    if (svgOutput) {
        svgOutput->write(svg);
        if (!commitReported(toolName, *svgOutput)) {
            return exitOutputFailed;
        }
    }
    return commitReported(toolName, output) ? exitSuccess : exitOutputFailed;
}

// Several recordings, or a directory of them: replayed on the machine's
// cores, written in order.
int replaySeveral(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
                  const std::vector<std::string>& paths, OutputFile& output) {
    const int status = replayMany(options, flagMap, paths, output, options.jobs);
    if (status != exitSuccess) {
        return stopOnBadInput(options, output);
    }
    return commitReported(toolName, output) ? exitSuccess : exitOutputFailed;
}

int replay(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap) {
    std::string error;
    const std::optional<std::vector<std::string>> paths = recordingsNamed(options.inputs, error);
    if (!paths) {
        std::fprintf(stderr, "%s: %s\n", toolName, error.c_str());
        return exitBadInput;
    }
    const bool several = paths->size() != options.inputs.size() || paths->size() > 1;
    if (several && !options.svgPath.empty()) {
        std::fprintf(stderr, "%s: --svg draws one recording: give one input\n", toolName);
        return exitBadInput;
    }
    OutputFile output(options.output, toolName);
    if (!reportedOpen(toolName, output)) {
        return exitOutputFailed;
    }
    return several ? replaySeveral(options, flagMap, *paths, output)
                   : replayOne(options, flagMap, paths->front(), output);
}

// A number given for a whole number of Hz, as "100" or "1e2".
std::string checkWholeRate(const std::string& text) {
    double rate = 0;
    try {
        std::size_t used = 0;
        rate = std::stod(text, &used);
        if (used != text.size()) {
            rate = 0;
        }
    } catch (const std::exception&) {
        rate = 0;
    }
    if (!(rate >= 1 && rate <= maxResampleHz) || rate != std::floor(rate)) {
        return "expected a whole number of Hz from 1 to 1000000, found '" + text + "'";
    }
    return "";
}

std::string checkGap(const std::string& text) {
    try {
        std::size_t used = 0;
        const double gap = std::stod(text, &used);
        if (used == text.size() && gap >= 0 && gap <= maxGapLimitMs) {
            return "";
        }
    } catch (const std::exception&) {
    }
    return "expected milliseconds from 0 to 1e9, found '" + text + "'";
}

void describeOptions(CLI::App& app, ReplayOptions& options, std::string& resample) {
    app.add_option("inputs", options.inputs,
                   "Recordings to read, or directories of them; - or none reads standard input");
    app.add_option("-o,--output", options.output, "File to write; - or none writes standard output")
        ->check(pexlan::tools::nonEmptyPath);
    app.add_option("--units", options.units,
                   "Units of x, y and z where the recording does not say: g (default) or ms2 "
                   "(m/s^2)")
        ->check(CLI::IsMember({"g", "ms2"}));
    auto* events = app.add_flag("--events", options.events, "One line per recognised event");
    app.add_flag("--summary", options.summary, "Samples and events per action")->excludes(events);
    app.add_option("--svg", options.svgPath,
                   "Also draw the timeline: curves, deviation, pitch, roll and action bands")
        ->check(pexlan::tools::nonEmptyPath);
    app.add_flag("--skip-bad", options.skipBad,
                 "Report malformed lines and skip them instead of stopping");
    auto* resampleOption =
        app.add_option("--resample", resample,
                       "Place the timed reports on a steady grid of HZ samples per second")
            ->type_name("HZ")
            ->check(checkWholeRate);
    app.add_option("--time-unit", options.timeUnit,
                   "Unit of the time column where the recording does not say: s (default), ms, "
                   "us, ns")
        ->check(CLI::IsMember({"s", "ms", "us", "ns"}))
        ->needs(resampleOption);
    app.add_option("--max-gap-ms", options.maxGapMs,
                   "Longest gap between reports bridged by interpolation, ms (default 50)")
        ->type_name("N")
        ->check(checkGap)
        ->needs(resampleOption);
    app.add_option("--axes", options.axes,
                   "The axes the values are in, where the recording does not say: remote "
                   "(default), browser, sdl, android, ios, or signed axes such as -x,+z,+y "
                   "(optionally with :opposite)")
        ->type_name("MAP")
        ->check([](const std::string& text) {
            std::string error;
            return axisMapNamed(text, error) ? std::string() : error;
        });
    app.add_option("--spread-shared-us", options.sharedTimeStepUs,
                   "Place each report that shares its time with the one before N us after "
                   "it, instead of dropping it: give the source's report interval")
        ->type_name("N")
        ->check(CLI::Range(std::int64_t{0}, maxSharedTimeStepUs))
        ->needs(resampleOption);
    app.add_option("-j,--jobs", options.jobs,
                   "Recordings replayed at once, when there are several (default: the machine's "
                   "cores)")
        ->type_name("N")
        ->check(CLI::Range(1u, maxJobs));
    app.add_option("--columns", options.columns,
                   "The columns to read, TIME,X,Y,Z or X,Y,Z: numbers from 1 or header names")
        ->type_name("LIST");
    app.footer(helpFooter);
}
}  // namespace

// Only std::bad_alloc, or a CLI11 error in declaring the options (a bug), can
// leave main: std::terminate then ends the program, as it should.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    pexlan::tools::handleEndingSignals();
    CLI::App app{
        "Feeds a recording of accelerometer samples through a tracker and writes what it "
        "recognised: its outputs for every sample (the default), its events, or a summary; "
        "optionally also a timeline picture.",
        toolName};
    ReplayOptions options;
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string resample;
    describeOptions(app, options, resample);
    if (const std::optional<int> status = pexlan::tools::parseCommandLine(app, argc, argv)) {
        return *status;
    }
    options.resampleHz = resample.empty() ? 0 : static_cast<int>(std::stod(resample));
    std::optional<pexlan_sports::AxisMap> flagMap;
    if (!options.axes.empty()) {
        std::string error;
        flagMap = axisMapNamed(options.axes, error);
    }
    return replay(options, flagMap ? &*flagMap : nullptr);
}
