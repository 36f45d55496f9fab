// pexlan-replay: feeds a recording through a tracker and writes what it
// recognised: per-sample outputs, events or a summary, and a timeline picture.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "ending_signals.h"
#include "event_log.h"
#include "number_text.h"
#include "output_file.h"
#include "pexlan_sports_input.h"
#include "quoted_text.h"
#include "report_time.h"
#include "sample_reader.h"
#include "terminal.h"
#include "timeline_svg.h"
#include "tracker_run.h"

namespace {
using namespace pexlan::replay;
using pexlan::tools::appendFloat;
using pexlan::tools::commitReported;
using pexlan::tools::exitBadInput;
using pexlan::tools::exitOutputFailed;
using pexlan::tools::exitSuccess;
using pexlan::tools::OutputFile;
using pexlan::tools::quoted;
using pexlan::tools::reportedOpen;

const char* const toolName = "pexlan-replay";
constexpr int reportedBadLines = 20;  // with --skip-bad, later ones are only counted

const char* const helpFooter = R"(
Input: one sample per line, x, y, z in g (or m/s^2 with --units ms2),
separated by commas, semicolons, tabs or spaces, each value possibly in double
quotes; optionally a leading time column and a header line of names. Blank
lines and lines starting with '#' are skipped. nan and inf are accepted: the
tracker handles them. Input is read as a stream, in constant memory.
The tracker counts samples, not time: it expects a steady 100 samples per
second. Without --resample the time column is checked and ignored, and every
line is one sample.

Devices that report at their own rate: --resample HZ places the reports on a
steady grid of HZ samples per second (100 suits the tracker), by linear
interpolation on the time column, which becomes required. --time-unit gives
its unit (default s); times are rounded to the nearest microsecond. A report
not later than the last one used is dropped and counted; a gap longer than
--max-gap-ms (default 50) holds the last values instead of bridging them.
--axes maps the values first: remote (the tracker's axes, in g or as --units
says), browser (devicemotion accelerationIncludingGravity, m/s^2) or sdl
(SDL2's accelerometer, m/s^2).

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
             --resample also the reports read, the measured input rate, the
             reports dropped and the gaps held.
Units: x, y, z, deviation and lift in g; pitch and roll in radians; indices
and durations in samples (index 0 is the first sample).

Standard output, devices and pipes are written as the input is read.
Malformed input (reported with file, line and column) stops the replay with
status 2 after the output so far, unless --skip-bad skips such lines; so does
an input with lines but no sample. A file given with -o or --svg is replaced
all or nothing (its mode and symlinks kept), through a hidden temporary file
beside it that is put on disk before the rename: it is left as it was unless
the whole replay succeeds. A signal that stops the replay (Ctrl-C, SIGTERM,
SIGHUP, SIGQUIT, a closed pipe) removes the temporary files first. A FIFO
without a reader is waited for. Exit status 1: an output could not be
written.

Example:
  pexlan-replay --events --svg session.svg data/sessions/mixed_session.csv
)";

struct Options {
    std::string input = "-";
    std::string output = "-";
    std::string svgPath;
    std::string units = "g";
    bool events = false;
    bool summary = false;
    bool skipBad = false;
    int resampleHz = 0;  // 0: every line is one sample
    std::string timeUnit = "s";
    double maxGapMs = pexlan_sports::ResamplerConfig::defaultMaxGapUs / 1000.0;
    std::string axes = "remote";
};

constexpr int maxResampleHz = 1000000;  // Hz, the highest grid rate the resampler takes
constexpr double maxGapLimitMs = 1e9;   // about 11 days: longer gaps are all held alike

pexlan_sports::ResamplerConfig resamplerConfig(const Options& options) {
    pexlan_sports::ResamplerConfig config;
    config.rateHz = options.resampleHz;
    config.maxGapUs = std::llround(options.maxGapMs * 1000.0);
    pexlan_sports::AxisMap::byName(options.axes.c_str(), config.axes);
    return config;
}

// The source's own units go to the axis map; only the tracker's axes are
// read in the units --units names.
Units readingUnits(const Options& options) {
    return options.units == "ms2" ? Units::MetresPerSecondSquared : Units::G;
}

std::string inputName(const Options& options) {
    return options.input == "-" ? "<stdin>" : options.input;
}

// A line on a terminal's standard error showing how far a long replay has
// got; silent when standard error is not a terminal or the replay is quick.
class ProgressLine {
  public:
    explicit ProgressLine(std::uint64_t inputBytes)
        : enabled_(pexlan::tools::isTerminal(stderr)),
          inputBytes_(inputBytes),
          nextUpdate_(Clock::now() + firstUpdateAfter) {}

    void update(std::uint64_t samples, std::uint64_t bytesRead) {
        if (!enabled_ || samples % checkEverySamples != 0 || Clock::now() < nextUpdate_) {
            return;
        }
        nextUpdate_ = Clock::now() + updateInterval;
        shown_ = true;
        if (inputBytes_ > 0) {
            std::fprintf(stderr, "\rpexlan-replay: %llu samples, %.0f%% ",
                         static_cast<unsigned long long>(samples),
                         100.0 * static_cast<double>(bytesRead) / static_cast<double>(inputBytes_));
        } else {
            std::fprintf(stderr, "\rpexlan-replay: %llu samples ",
                         static_cast<unsigned long long>(samples));
        }
    }

    void clear() {
        if (shown_) {
            std::fprintf(stderr, "\r\033[K");
            shown_ = false;
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint64_t checkEverySamples = 4096;
    static constexpr std::chrono::milliseconds firstUpdateAfter{700};
    static constexpr std::chrono::milliseconds updateInterval{250};

    bool enabled_;
    std::uint64_t inputBytes_;  // 0 when unknown
    Clock::time_point nextUpdate_;
    bool shown_ = false;
};

std::uint64_t regularFileSize(const std::string& path) {
    std::error_code error;
    if (path == "-" || !std::filesystem::is_regular_file(path, error)) {
        return 0;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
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

void appendResamplingSummary(std::string& out, const pexlan_sports::Resampler& resampler) {
    const pexlan_sports::InputCounters c = resampler.counters();
    const std::uint64_t reportsRead = c.accepted + c.dropped;
    char line[160];
    std::snprintf(line, sizeof line,
                  "reports read       %llu\n"
                  "input rate         %.2f Hz\n"
                  "reports dropped    %llu\n"
                  "gaps held          %llu\n"
                  "non-finite reports %llu\n"
                  "resampled to       %d Hz\n",
                  static_cast<unsigned long long>(reportsRead), c.inputRateHz,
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

void appendSummary(std::string& out, const ActionTally& tally, std::uint64_t skippedLines,
                   const pexlan_sports::Resampler* resampler) {
    char line[128];
    std::snprintf(line, sizeof line, "samples processed  %llu\n",
                  static_cast<unsigned long long>(tally.samples));
    out += line;
    if (skippedLines > 0) {
        std::snprintf(line, sizeof line, "bad lines skipped  %llu\n",
                      static_cast<unsigned long long>(skippedLines));
        out += line;
    }
    if (resampler != nullptr) {
        appendResamplingSummary(out, *resampler);
    }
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

void reportInputError(const std::string& input, const InputError& error) {
    std::fprintf(stderr, "pexlan-replay: %s:%llu", input.c_str(),
                 static_cast<unsigned long long>(error.line));
    if (error.column > 0) {
        std::fprintf(stderr, ":%zu", error.column);
    }
    std::fprintf(stderr, ": %s\n", error.message.c_str());
}

// One pass over the input: the tracker, the events it gives, and the
// outputs asked for, written as they come.
class Replay {
  public:
    Replay(const Options& options, OutputFile& output)
        : options_(options), output_(output), perSample_(!options.events && !options.summary) {
        if (!options.svgPath.empty()) {
            timeline_.emplace();
        }
        if (options.resampleHz > 0) {
            resampler_.emplace(resamplerConfig(options));
            timeUnit_ = *timeUnitNamed(options.timeUnit);
        }
    }

    void writeHeader() {
        if (perSample_) {
            output_.write(resampler_ ? "index,t_us,x,y,z,deviation,pitch,roll,action\n"
                                     : "index,x,y,z,deviation,pitch,roll,action\n");
        } else if (options_.events) {
            output_.write(eventCsvColumns);
            output_.write(resampler_ ? eventCsvTimeColumns : "");
            output_.write("\n");
        }
    }

    enum class Taken { Tracked, BadTime, Untimed };

    // Tracks the sample just read, or, when resampling, hands it to the
    // resampler as a report at the time on its line, and tracks the grid
    // samples it releases.
    Taken take(const InputSample& sample, const SampleReader& reader, InputError& error) {
        if (!resampler_) {
            track(sample, 0);
            return Taken::Tracked;
        }
        error.line = reader.lineNumber();
        if (reader.timeField().empty()) {
            error.column = 0;
            error.message =
                "--resample needs a leading time column: expected 4 values (time, x, y, z), "
                "found 3";
            return Taken::Untimed;
        }
        std::string why;
        const std::optional<std::int64_t> timeUs =
            microsecondsOf(reader.timeField(), timeUnit_, why);
        if (!timeUs) {
            error.column = reader.timeColumn();
            error.message = why + " for time, found " + quoted(reader.timeField());
            return Taken::BadTime;
        }
        resampler_->push(*timeUs, sample.x, sample.y, sample.z,
                         [this](const pexlan_sports::GridSample& grid) {
                             track({grid.x, grid.y, grid.z}, grid.tUs);
                         });
        return Taken::Tracked;
    }

    void track(const InputSample& sample, std::int64_t timeUs) {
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

    // Closes the last event and writes the summary, if asked for.
    void finish(std::uint64_t skippedLines) {
        takeEvent(segmenter_.finish());
        if (options_.summary) {
            appendSummary(text_, tally_, skippedLines, resampler_ ? &*resampler_ : nullptr);
        }
        writeText();
    }

    const ActionTally& tally() const { return tally_; }

    std::string timelineSvg() const {
        std::string title = std::filesystem::path(inputName(options_)).filename().string();
        if (resampler_) {
            title += ", resampled to " + std::to_string(options_.resampleHz) + " Hz";
        }
        return timeline_->svg(title, tally_);
    }

  private:
    void takeEvent(const std::optional<Event>& event) {
        if (!event) {
            return;
        }
        tally_.addEvent(*event);
        if (options_.events) {
            appendEventCsv(text_, *event, resampler_.has_value());
            text_ += '\n';
        }
    }

    void writeText() {
        if (!text_.empty()) {
            output_.write(text_);
            text_.clear();
        }
    }

    const Options& options_;
    OutputFile& output_;
    const bool perSample_;
    TrackerRun run_;
    EventSegmenter segmenter_;
    ActionTally tally_;
    std::optional<Timeline> timeline_;
    std::optional<pexlan_sports::Resampler> resampler_;  // with --resample
    TimeUnit timeUnit_ = TimeUnit::Seconds;
    std::string text_;  // rows of the current sample
};

// Reads the input to its end, or to its first bad line unless --skip-bad.
// Returns the lines skipped, or nothing when the input was refused.
std::optional<std::uint64_t> feed(const Options& options, SampleReader& reader, Replay& replay) {
    ProgressLine progress(regularFileSize(options.input));
    std::uint64_t skippedLines = 0;
    InputSample sample{};
    InputError error;
    for (SampleReader::Status status;
         (status = reader.next(sample, error)) != SampleReader::Status::End;) {
        Replay::Taken taken = Replay::Taken::Tracked;
        if (status == SampleReader::Status::Sample) {
            taken = replay.take(sample, reader, error);
            if (taken == Replay::Taken::Tracked) {
                progress.update(replay.tally().samples, reader.bytesRead());
                continue;
            }
        }
        progress.clear();
        // A line that lacks the time column tells that every line does.
        const bool skip = options.skipBad && taken != Replay::Taken::Untimed &&
                          status != SampleReader::Status::NoSamples;
        if (!skip || skippedLines < reportedBadLines) {
            reportInputError(inputName(options), error);
        }
        if (!skip) {
            if (status == SampleReader::Status::Bad && taken != Replay::Taken::Untimed) {
                std::fprintf(stderr, "pexlan-replay: --skip-bad skips such lines\n");
            }
            return std::nullopt;
        }
        ++skippedLines;
    }
    progress.clear();
    if (reader.readFailed()) {
        std::fprintf(stderr, "pexlan-replay: %s: read error\n", inputName(options).c_str());
        return std::nullopt;
    }
    return skippedLines;
}

// The input was refused: what was streamed stays and ends where the input
// went wrong; a file being replaced is left as it was.
int stopOnBadInput(const Options& options, OutputFile& output) {
    if (output.streams()) {
        commitReported(toolName, output);
    }
    std::fprintf(stderr, "pexlan-replay: stopped; %s\n",
                 output.streams() ? "the output so far was written"
                                  : (options.output + " left as it was").c_str());
    return exitBadInput;
}

void reportSkippedAndEmpty(const Options& options, std::uint64_t skippedLines,
                           std::uint64_t samples) {
    if (skippedLines > 0) {
        std::fprintf(stderr, "pexlan-replay: %s: skipped %llu bad lines\n",
                     inputName(options).c_str(), static_cast<unsigned long long>(skippedLines));
    }
    if (samples == 0) {
        std::fprintf(stderr, "pexlan-replay: %s: no samples\n", inputName(options).c_str());
    }
}

int replay(const Options& options, std::istream& in) {
    OutputFile output(options.output, toolName);
    std::optional<OutputFile> svgOutput;
    if (!options.svgPath.empty()) {
        svgOutput.emplace(options.svgPath, toolName);
    }
    if (!reportedOpen(toolName, output) || (svgOutput && !reportedOpen(toolName, *svgOutput))) {
        return exitOutputFailed;
    }
    SampleReader reader(in, readingUnits(options));
    if (options.resampleHz > 0) {
        reader.leaveTimeUnread();  // microsecondsOf() reads it, exactly
    }
    if (output.streams()) {
        reader.setBeforeWaiting([&output] { output.flush(); });
    }
    Replay run(options, output);
    run.writeHeader();
    const std::optional<std::uint64_t> skippedLines = feed(options, reader, run);
    if (!skippedLines) {
        return stopOnBadInput(options, output);
    }
    run.finish(*skippedLines);
    reportSkippedAndEmpty(options, *skippedLines, run.tally().samples);
    if (svgOutput) {
        svgOutput->write(run.timelineSvg());
        if (!commitReported(toolName, *svgOutput)) {
            return exitOutputFailed;
        }
    }
    return commitReported(toolName, output) ? exitSuccess : exitOutputFailed;
}

void describeOptions(CLI::App& app, Options& options) {
    app.add_option("input", options.input, "Samples to read; - or none reads standard input");
    app.add_option("-o,--output", options.output, "File to write; - or none writes standard output")
        ->check(pexlan::tools::nonEmptyPath);
    app.add_option("--units", options.units, "Units of x, y and z: g (default) or ms2 (m/s^2)")
        ->check(CLI::IsMember({"g", "ms2"}));
    auto* events = app.add_flag("--events", options.events, "One line per recognised event");
    app.add_flag("--summary", options.summary, "Samples and events per action")->excludes(events);
    app.add_option("--svg", options.svgPath,
                   "Also draw the timeline: curves, deviation, pitch, roll and action bands")
        ->check(pexlan::tools::nonEmptyPath);
    app.add_flag("--skip-bad", options.skipBad,
                 "Report malformed lines and skip them instead of stopping");
    auto* resample =
        app.add_option("--resample", options.resampleHz,
                       "Place the timed reports on a steady grid of HZ samples per second")
            ->type_name("HZ")
            ->check(CLI::Range(1, maxResampleHz));
    app.add_option("--time-unit", options.timeUnit,
                   "Unit of the time column: s (default), ms, us, ns")
        ->check(CLI::IsMember({"s", "ms", "us", "ns"}))
        ->needs(resample);
    app.add_option("--max-gap-ms", options.maxGapMs,
                   "Longest gap between reports bridged by interpolation, ms (default 50)")
        ->type_name("N")
        ->check(CLI::Range(0.0, maxGapLimitMs))
        ->needs(resample);
    app.add_option("--axes", options.axes,
                   "The reports' axes and units: remote (default), browser or sdl")
        ->check(CLI::IsMember({"remote", "browser", "sdl"}))
        ->needs(resample);
    app.footer(helpFooter);
}

int replayInput(const Options& options) {
    if (options.input == "-") {
        std::ios::sync_with_stdio(false);
        return replay(options, std::cin);
    }
    std::ifstream file(options.input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "pexlan-replay: %s: cannot open: %s\n", options.input.c_str(),
                     std::strerror(errno));
        return exitBadInput;
    }
    return replay(options, file);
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
        "pexlan-replay"};
    Options options;
    describeOptions(app, options);
    if (const std::optional<int> status = pexlan::tools::parseCommandLine(app, argc, argv)) {
        return *status;
    }
    if (options.axes != "remote" && options.units == "ms2") {
        std::fprintf(stderr, "pexlan-replay: --axes %s reads m/s^2 already: drop --units ms2\n",
                     options.axes.c_str());
        return exitBadInput;
    }
    return replayInput(options);
}
