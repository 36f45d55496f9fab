#include "replay_file.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "command_line.h"
#include "report_blocks.h"
#include "terminal.h"

namespace pexlan::replay {

namespace {
using tools::exitBadInput;
using tools::exitSuccess;

const char* const toolName = "pexlan-replay";
constexpr std::uint64_t reportedBadLines = 20;  // with --skip-bad, later ones are only counted

// A line on a terminal's standard error showing how far a long replay has
// got, updated as blocks of reports are tracked; silent when standard error
// is not a terminal or the replay is quick.
class ProgressLine {
  public:
    // Shown only when `wanted`, and standard error is a terminal.
    ProgressLine(bool wanted, std::uint64_t inputBytes)
        : enabled_(wanted && pexlan::tools::isTerminal(stderr)),
          inputBytes_(inputBytes),
          nextUpdate_(Clock::now() + firstUpdateAfter) {}

    void update(std::uint64_t samples, std::uint64_t bytesRead) {
        if (!enabled_ || Clock::now() < nextUpdate_) {
            return;
        }
        nextUpdate_ = Clock::now() + updateInterval;
        shown_ = true;
        if (inputBytes_ > 0) {
            std::fprintf(stderr, "\r%s: %llu samples, %.0f%% ", toolName,
                         static_cast<unsigned long long>(samples),
                         100.0 * static_cast<double>(bytesRead) / static_cast<double>(inputBytes_));
        } else {
            std::fprintf(stderr, "\r%s: %llu samples ", toolName,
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
    static constexpr std::chrono::milliseconds firstUpdateAfter{700};
    static constexpr std::chrono::milliseconds updateInterval{250};

    bool enabled_;
    std::uint64_t inputBytes_;  // 0 when unknown
    Clock::time_point nextUpdate_;
    bool shown_ = false;
};

std::string placeOf(const std::string& name, const Message& message) {
    std::string place = std::string(toolName) + ": " + name;
    if (message.line > 0) {
        place += ":" + std::to_string(message.line);
    }
    if (message.column > 0) {
        place += ":" + std::to_string(message.column);
    }
    return place + ": ";
}

// One recording's replay: its blocks of reports through a Replay, and what
// they say reported.
class FileRun {
  public:
    FileRun(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
            RecordingInput& input, TextSink& sink, const FileSettings& settings)
        : options_(options),
          flagMap_(flagMap),
          input_(input),
          settings_(settings),
          replay_(options, sink, settings.name, settings.rowPrefix),
          progress_(settings.showProgress, input.size()) {
        // A regular file is read ahead on a thread of its own, and never waits.
        if (settings.beforeWaiting && !input.isRegularFile()) {
            input.setBeforeWaiting([this] {
                replay_.flush();
                settings_.beforeWaiting();
            });
        }
    }

    FileOutcome run() {
        FileOutcome outcome;
        if (!feed()) {
            replay_.flush();
            outcome.status = exitBadInput;
            return outcome;
        }
        replay_.finish(skippedLines_);
        outcome.samples = replay_.tally().samples;
        if (skippedLines_ > 0) {
            say(std::string(toolName) + ": " + settings_.name + ": skipped " +
                std::to_string(skippedLines_) + " bad lines");
        }
        if (outcome.samples == 0) {
            say(std::string(toolName) + ": " + settings_.name + ": no samples");
        }
        if (settings_.svg != nullptr) {
            *settings_.svg = replay_.timelineSvg();
        }
        return outcome;
    }

  private:
    void say(const std::string& line) {
        progress_.clear();
        settings_.say(line);
    }

    // Reads to the end, or to the first bad line unless --skip-bad; false
    // when the input was refused.
    bool feed() {
        ReportBlocks blocks(input_, input_.isRegularFile());
        while (true) {
            const ReportBlock& block = blocks.next();
            for (const Message& warning : block.warnings) {
                say(placeOf(settings_.name, warning) + "warning: " + warning.text);
            }
            if (block.count > 0 && !take(block)) {
                return false;
            }
            switch (block.got) {
                case RecordingInput::Got::Reports:
                    break;
                case RecordingInput::Got::End:
                    progress_.clear();
                    return true;
                case RecordingInput::Got::ReadFailed:
                    say(std::string(toolName) + ": " + settings_.name + ": " + block.readFailure);
                    return false;
                case RecordingInput::Got::BadLine:
                case RecordingInput::Got::Refused:
                    if (!skip(block)) {
                        return false;
                    }
                    break;
            }
        }
    }

    bool take(const ReportBlock& block) {
        std::string error;
        if (!replay_.started() && !replay_.start(block.layout, flagMap_, error)) {
            say(std::string(toolName) + ": " + settings_.name + ":" + error);
            return false;
        }
        replay_.take(block.reports.data(), block.count);
        progress_.update(replay_.tally().samples, block.bytesRead);
        return true;
    }

    // Reports a bad line or a refusal; true when --skip-bad skips it.
    bool skip(const ReportBlock& block) {
        const bool skipping = options_.skipBad && block.got == RecordingInput::Got::BadLine;
        if (!skipping || skippedLines_ < reportedBadLines) {
            say(placeOf(settings_.name, block.message) + block.message.text);
        }
        if (!skipping && block.got == RecordingInput::Got::BadLine) {
            say(std::string(toolName) + ": --skip-bad skips such lines");
        }
        skippedLines_ += skipping ? 1 : 0;
        return skipping;
    }

    const ReplayOptions& options_;
    const pexlan_sports::AxisMap* flagMap_;
    RecordingInput& input_;
    const FileSettings& settings_;
    Replay replay_;
    ProgressLine progress_;
    std::uint64_t skippedLines_ = 0;
};
}  // namespace

FileOutcome replayFile(const ReplayOptions& options, const pexlan_sports::AxisMap* flagMap,
                       const std::string& path, TextSink& sink, const FileSettings& settings) {
    const PexlanSportsRecordingOptions reading =
        readingOptions(options, flagMap != nullptr ? unitsOf(*flagMap) : PEXLAN_SPORTS_ACCEL_G);
    RecordingInput input(path, reading);
    if (!input.failure().empty()) {
        settings.say(std::string(toolName) + ": " + settings.name + ": " + input.failure());
        return {exitBadInput, 0};
    }
    return FileRun(options, flagMap, input, sink, settings).run();
}

}  // namespace pexlan::replay
