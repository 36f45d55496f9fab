#include "motion_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "number_text.h"
#include "quoted_text.h"

namespace pexlan::synth {

namespace {
using tools::quoted;

constexpr int maxCount = static_cast<int>(maxScriptSamples);  // samples, or swings of a pump
constexpr double maxPeak = 100.0;                  // g, far beyond any handheld accelerometer
constexpr double maxNoiseSpread = 10.0;            // g
constexpr double maxPitch = 1.5707963267948966;    // rad, straight up or down
constexpr double maxRoll = 2 * 3.141592653589793;  // rad, a full turn either way
constexpr int maxReportRate = 10000;               // Hz, beyond any controller
constexpr int maxBurst = 100;                      // reports per packet
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

struct Token {
    std::string_view text;
    std::size_t column;  // 1-based
};

// Thrown inside the parser and turned into its result: every error ends the
// parse, so unwinding to the top is all that is needed.
struct ScriptFailure {
    ScriptError error;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

struct RealRange {
    const char* what;  // e.g. "a peak acceleration in g"
    double low;
    double high;
};

constexpr RealRange peakRange{"a peak acceleration in g", 0, maxPeak};
constexpr RealRange spreadRange{"a noise spread in g", 0, maxNoiseSpread};
constexpr RealRange pitchRange{"a pitch in radians", -maxPitch, maxPitch};
constexpr RealRange rollRange{"a roll in radians", -maxRoll, maxRoll};
constexpr RealRange jitterRange{"a jitter in report periods", 0, 1};
constexpr RealRange dropRange{"a fraction of reports lost", 0, 0.99};
constexpr RealRange phaseRange{"a phase in report periods", 0, 1};

// The tokens of one line, taken from the left.
class LineCursor {
  public:
    LineCursor(std::size_t line, std::string_view text) : line_(line) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (isBlank(text[i])) {
                ++i;
                continue;
            }
            const std::size_t start = i;
            while (i < text.size() && !isBlank(text[i])) {
                ++i;
            }
            tokens_.push_back({text.substr(start, i - start), start + 1});
        }
    }

    bool empty() const { return tokens_.empty(); }
    bool atEnd() const { return next_ == tokens_.size(); }
    std::size_t line() const { return line_; }

    // The next token; when the line has ended, fails pointing just past it.
    Token take(const std::string& expected) {
        if (atEnd()) {
            const Token& last = tokens_.back();
            throw failAt(last.column + last.text.size(), "expected " + expected);
        }
        return tokens_[next_++];
    }

    void expectEnd() {
        if (!atEnd()) {
            const Token& extra = tokens_[next_];
            throw failAt(extra.column, "unexpected " + quoted(extra.text) +
                                           ": the motion is complete without it");
        }
    }

    ScriptFailure failAt(std::size_t column, std::string message) const {
        return ScriptFailure{{line_, column, std::move(message)}};
    }
    ScriptFailure failAt(const Token& token, const std::string& expected) const {
        return failAt(token.column, "expected " + expected + ", found " + quoted(token.text));
    }

  private:
    std::size_t line_;
    std::vector<Token> tokens_;
    std::size_t next_ = 0;
};

template <typename Integer>
std::optional<Integer> wholeNumber(std::string_view text) {
    Integer value{};
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

int countFrom(const LineCursor& cursor, const Token& token, std::string_view digits,
              const std::string& expected, int most = maxCount) {
    const std::optional<long long> value = wholeNumber<long long>(digits);
    if (!value || *value < 1 || *value > most) {
        throw cursor.failAt(token, expected);
    }
    return static_cast<int>(*value);
}

int takeSampleCount(LineCursor& cursor) {
    const std::string expected = "a whole number of samples from 1 to " + std::to_string(maxCount);
    const Token token = cursor.take(expected);
    return countFrom(cursor, token, token.text, expected);
}

// A decimal number within range; NaN and infinities are never in range.
double realFrom(const LineCursor& cursor, const Token& token, const RealRange& range) {
    double value = 0;
    if (tools::parseDecimal(token.text, value) != tools::NumberStatus::Ok ||
        !std::isfinite(value) || value < range.low || value > range.high) {
        throw cursor.failAt(token, std::string(range.what) + " from " + number(range.low) + " to " +
                                       number(range.high));
    }
    return value;
}

double takeReal(LineCursor& cursor, const RealRange& range) {
    const Token token = cursor.take(range.what);
    return realFrom(cursor, token, range);
}

Direction takeDirection(LineCursor& cursor) {
    static constexpr std::pair<std::string_view, Direction> names[] = {
        {"side-", Direction::SideNegative},
        {"side+", Direction::SidePositive},
        {"lift-", Direction::LiftNegative},
        {"lift+", Direction::LiftPositive},
    };
    const std::string expected = "a direction: side-, side+, lift- or lift+";
    const Token token = cursor.take(expected);
    for (const auto& [name, direction] : names) {
        if (token.text == name) {
            return direction;
        }
    }
    throw cursor.failAt(token, expected);
}

// A NAME=VALUE token split at its '=': the name, and the value as a token
// of its own so that errors point into it; fails with `expected` when the
// token has no '='.
std::pair<std::string_view, Token> takeSetting(LineCursor& cursor, const std::string& expected) {
    const Token token = cursor.take(expected);
    const std::size_t equals = token.text.find('=');
    if (equals == std::string_view::npos) {
        throw cursor.failAt(token, expected);
    }
    return {token.text.substr(0, equals),
            Token{token.text.substr(equals + 1), token.column + equals + 1}};
}

// pitch=RADIANS and roll=RADIANS, each at most once, until the line ends.
void takeOrientation(LineCursor& cursor, Motion& motion) {
    const std::string expected = "pitch=RADIANS or roll=RADIANS";
    while (!cursor.atEnd()) {
        const Token token = cursor.take(expected);
        const std::size_t equals = token.text.find('=');
        const std::string_view name = token.text.substr(0, equals);
        std::optional<double>* angle = nullptr;
        const RealRange* range = nullptr;
        if (name == "pitch") {
            angle = &motion.pitch;
            range = &pitchRange;
        } else if (name == "roll") {
            angle = &motion.roll;
            range = &rollRange;
        }
        if (angle == nullptr || equals == std::string_view::npos) {
            throw cursor.failAt(token, expected);
        }
        if (angle->has_value()) {
            throw cursor.failAt(token.column, std::string(name) + " is given twice");
        }
        const Token value{token.text.substr(equals + 1), token.column + equals + 1};
        *angle = realFrom(cursor, value, *range);
    }
}

int takeRepeats(LineCursor& cursor) {
    const std::string expected =
        "a repeat count such as x4, from x1 to x" + std::to_string(maxCount);
    const Token token = cursor.take(expected);
    if (token.text.empty() || token.text[0] != 'x') {
        throw cursor.failAt(token, expected);
    }
    return countFrom(cursor, token, token.text.substr(1), expected);
}

bool takeRebound(LineCursor& cursor) {
    if (cursor.atEnd()) {
        return true;
    }
    const Token token = cursor.take("");
    if (token.text != "norebound") {
        throw cursor.failAt(token, "'norebound' or the end of the line");
    }
    return false;
}


class ScriptParser {
  public:
    Script parse(std::string_view text) {
        std::size_t line = 1;
        while (true) {
            const std::size_t newline = text.find('\n');
            parseLine(line, text.substr(0, newline));
            if (newline == std::string_view::npos) {
                return std::move(script_);
            }
            text.remove_prefix(newline + 1);
            ++line;
        }
    }

  private:
    void parseLine(std::size_t line, std::string_view text) {
        LineCursor cursor(line, text.substr(0, text.find('#')));
        if (cursor.empty()) {
            return;
        }
        const Token keyword = cursor.take("a motion");
        if (keyword.text == "seed") {
            parseSeed(cursor, keyword);
            return;
        }
        if (keyword.text == "reports") {
            parseReports(cursor, keyword);
            return;
        }
        Motion motion = parseMotion(cursor, keyword);
        cursor.expectEnd();
        const std::int64_t samples = samplesOf(motion);
        if (script_.totalSamples + samples > maxScriptSamples) {
            throw cursor.failAt(keyword.column, "the script would make more than " +
                                                    std::to_string(maxScriptSamples) +
                                                    " samples, the most one script may make");
        }
        script_.totalSamples += samples;
        if (script_.reports && mostReports() > maxScriptReports) {
            throw cursor.failAt(keyword.column, "the script would make more than " +
                                                    std::to_string(maxScriptReports) +
                                                    " reports, the most one script may make");
        }
        script_.motions.push_back(motion);
    }

    // A line that may come once, before the first motion, setting `what`;
    // `seenOn` keeps the line it came on.
    void claimHeaderLine(const LineCursor& cursor, const Token& keyword, const char* what,
                         std::size_t& seenOn) {
        if (seenOn != 0) {
            throw cursor.failAt(keyword.column, std::string(what) + " is already set on line " +
                                                    std::to_string(seenOn));
        }
        if (!script_.motions.empty()) {
            throw cursor.failAt(keyword.column,
                                std::string(what) + " must come before the first motion");
        }
        seenOn = cursor.line();
    }

    // A bound on the reports the script makes so far: one per period over
    // its duration, and one more for the jitter at each end.
    double mostReports() const {
        const ReportPlan& plan = *script_.reports;
        const double duration =
            static_cast<double>(std::max<std::int64_t>(script_.totalSamples - 1, 0)) *
            static_cast<double>(samplePeriodUs) / 1e6;  // s
        return duration * plan.rate + 2;
    }

    void parseSeed(LineCursor& cursor, const Token& keyword) {
        claimHeaderLine(cursor, keyword, "the seed", seedLine_);
        const std::string expected = "a seed: a whole number from 0 to 18446744073709551615";
        const Token token = cursor.take(expected);
        const std::optional<std::uint64_t> seed = wholeNumber<std::uint64_t>(token.text);
        if (!seed) {
            throw cursor.failAt(token, expected);
        }
        cursor.expectEnd();
        script_.seed = *seed;
    }

    // reports rate=HZ [jitter=P] [drop=F] [burst=N] [phase=P] [unit=U], each
    // setting at most once, rate required.
    void parseReports(LineCursor& cursor, const Token& keyword) {
        claimHeaderLine(cursor, keyword, "the report plan", reportsLine_);
        const std::string expected = "rate=HZ, jitter=J, drop=F, burst=B, phase=PH or unit=U";
        ReportPlan plan;
        std::vector<std::string_view> given;
        while (!cursor.atEnd()) {
            const auto [name, value] = takeSetting(cursor, expected);
            if (std::find(given.begin(), given.end(), name) != given.end()) {
                throw cursor.failAt(value.column - name.size() - 1,
                                    std::string(name) + " is given twice");
            }
            given.push_back(name);
            if (name == "rate") {
                plan.rate =
                    countFrom(cursor, value, value.text,
                              "a report rate in Hz from 1 to " + std::to_string(maxReportRate),
                              maxReportRate);
            } else if (name == "jitter") {
                plan.jitter = realFrom(cursor, value, jitterRange);
            } else if (name == "drop") {
                plan.drop = realFrom(cursor, value, dropRange);
            } else if (name == "burst") {
                plan.burst =
                    countFrom(cursor, value, value.text,
                              "reports per packet from 1 to " + std::to_string(maxBurst), maxBurst);
            } else if (name == "phase") {
                plan.phase = realFrom(cursor, value, phaseRange);
            } else if (name == "unit") {
                script_.reportTimeUnit = unitFrom(cursor, value);
            } else {
                throw cursor.failAt(value.column - name.size() - 1,
                                    "expected " + expected + ", found " + quoted(name));
            }
        }
        if (std::find(given.begin(), given.end(), "rate") == given.end()) {
            throw cursor.failAt(keyword.column, "reports needs rate=HZ");
        }
        script_.reports = plan;
    }

    static std::int32_t unitFrom(const LineCursor& cursor, const Token& token) {
        const std::int32_t unit = pexlan_sports_time_unit_named(std::string(token.text).c_str());
        if (unit == PEXLAN_SPORTS_TIME_UNSTATED) {
            throw cursor.failAt(token, "a time unit: s, ms, us or ns");
        }
        return unit;
    }

    static Motion parseMotion(LineCursor& cursor, const Token& keyword) {
        Motion motion;
        if (keyword.text == "noise") {
            motion.kind = Motion::Kind::Noise;
            motion.magnitude = takeReal(cursor, spreadRange);
        } else if (keyword.text == "rest") {
            motion.kind = Motion::Kind::Rest;
            motion.samples = takeSampleCount(cursor);
            takeOrientation(cursor, motion);
        } else if (keyword.text == "reorient") {
            motion.kind = Motion::Kind::Reorient;
            motion.samples = takeSampleCount(cursor);
            takeOrientation(cursor, motion);
            if (!motion.pitch && !motion.roll) {
                throw cursor.failAt(keyword.column,
                                    "reorient needs pitch=RADIANS, roll=RADIANS "
                                    "or both; to hold still, use rest");
            }
        } else if (keyword.text == "swing") {
            motion.kind = Motion::Kind::Swing;
            motion.direction = takeDirection(cursor);
            motion.magnitude = takeReal(cursor, peakRange);
            motion.samples = takeSampleCount(cursor);
        } else if (keyword.text == "thrust") {
            motion.kind = Motion::Kind::Thrust;
            motion.magnitude = takeReal(cursor, peakRange);
            motion.samples = takeSampleCount(cursor);
            motion.rebound = takeRebound(cursor);
        } else if (keyword.text == "pump") {
            motion.kind = Motion::Kind::Pump;
            motion.direction = takeDirection(cursor);
            motion.magnitude = takeReal(cursor, peakRange);
            motion.samples = takeSampleCount(cursor);
            motion.repeats = takeRepeats(cursor);
        } else {
            throw cursor.failAt(
                keyword, "a motion: seed, reports, noise, rest, reorient, swing, thrust or pump");
        }
        return motion;
    }

    Script script_;
    std::size_t seedLine_ = 0;     // 0 while no seed line was seen
    std::size_t reportsLine_ = 0;  // 0 while no reports line was seen
};
}  // namespace

std::int64_t samplesOf(const Motion& motion) {
    switch (motion.kind) {
        case Motion::Kind::Noise:
            return 0;
        case Motion::Kind::Thrust:
            return static_cast<std::int64_t>(motion.samples) * (motion.rebound ? 2 : 1);
        case Motion::Kind::Pump:
            return static_cast<std::int64_t>(motion.samples) * motion.repeats;
        default:
            return motion.samples;
    }
}

std::variant<Script, ScriptError> parseScript(std::string_view text) {
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        text.remove_prefix(byteOrderMark.size());
    }
    try {
        return ScriptParser().parse(text);
    } catch (const ScriptFailure& failure) {
        return failure.error;
    }
}

std::vector<Sample> synthesize(const Script& script) {
    MotionSynth synth(script.seed);
    synth.reserve(static_cast<std::size_t>(script.totalSamples));
    for (const Motion& m : script.motions) {
        const double pitch = m.pitch.value_or(synth.pitch());
        const double roll = m.roll.value_or(synth.roll());
        switch (m.kind) {
            case Motion::Kind::Noise:
                synth.noise(m.magnitude);
                break;
            case Motion::Kind::Rest:
                synth.restAt(pitch, roll, m.samples);
                break;
            case Motion::Kind::Reorient:
                synth.reorient(pitch, roll, m.samples);
                break;
            case Motion::Kind::Swing:
                synth.swing(m.direction, m.magnitude, m.samples);
                break;
            case Motion::Kind::Thrust:
                synth.thrust(m.magnitude, m.samples, m.rebound);
                break;
            case Motion::Kind::Pump:
                synth.pump(m.direction, m.magnitude, m.samples, m.repeats);
                break;
        }
    }
    return synth.samples();
}

namespace {
// A recording of `format` with a row for each of `count` items, whose time
// and values `rowOf` gives.
template <typename Item, typename RowOf>
std::string recordingOf(const PexlanSportsRecordingFormat& format, const std::vector<Item>& items,
                        RowOf rowOf) {
    char line[PEXLAN_SPORTS_RECORDING_ROW_BYTES];
    std::string text(line, pexlan_sports_recording_format_header(&format, line, sizeof line));
    text.reserve(items.size() * sizeof line / 2);
    for (const Item& item : items) {
        const Report r = rowOf(item);
        text.append(line, pexlan_sports_recording_format_row(&format, r.time, r.value.x, r.value.y,
                                                             r.value.z, line, sizeof line));
    }
    return text;
}
}  // namespace

std::string samplesCsv(const std::vector<Sample>& samples) {
    const PexlanSportsRecordingFormat format = {PEXLAN_SPORTS_TIME_UNSTATED, PEXLAN_SPORTS_ACCEL_G,
                                                nullptr};
    return recordingOf(format, samples, [](const Sample& s) { return Report{0, s}; });
}

std::string reportsCsv(const Script& script) {
    const PexlanSportsRecordingFormat format = {script.reportTimeUnit, PEXLAN_SPORTS_ACCEL_G,
                                                nullptr};
    return recordingOf(format, renderReports(synthesize(script), *script.reports, script.seed),
                       [](const Report& r) { return r; });
}

std::string scriptSyntax() {
    const auto range = [](const RealRange& r) {
        return std::string(r.what) + " from " + number(r.low) + " to " + number(r.high);
    };
    return R"(Script syntax: one motion per line; '#' starts a comment. Units: g for
accelerations, radians for angles, samples for durations.

  seed N                      seed of the noise generator (default 1); at
                              most once, before the first motion
  noise SPREAD                Gaussian noise of SPREAD g on every axis of
                              every later sample; 0 turns it off
  rest N [pitch=P] [roll=R]   turn to pitch P and roll R at once (an angle
                              left out stays as it is), then hold still
                              for N samples
  reorient N pitch=P roll=R   turn steadily to P and R over N samples
                              (either angle may be left out, not both)
  swing DIR PEAK N            one swing towards DIR: the acceleration rises
                              to PEAK g and reverses to stop the controller
                              again, over N samples
  thrust PEAK N [norebound]   a push along the controller's negative y axis
                              at PEAK g for N samples, then its rebound for
                              another N samples unless 'norebound' is given
  pump DIR PEAK N xK          K swings towards DIR of N samples each: a
                              stroke pumped back and forth

  DIR is side-, side+, lift- or lift+: the stroke axes in the frame turned
  by the current roll (at roll 0, side+ accelerates towards -x and lift+
  towards +z).

Timestamped reports: without a reports line the output is one sample per
line at 100 Hz, with the header x,y,z. A reports line, at most once and
before the first motion, writes instead the reports a device would send:
TIME,x,y,z with the header t_us (or t_s, t_ms, t_ns).

  reports rate=HZ [jitter=J] [drop=F] [burst=B] [phase=PH] [unit=U]

  rate=HZ    a report every 1/HZ s, HZ a whole number from 1 to )" +
           std::to_string(maxReportRate) + R"(
  jitter=J   each report's time moves by up to J report periods either
             way, uniformly (0 to 1; above 0.5 times can go backwards)
  drop=F     each report is lost with chance F (0 to 0.99)
  burst=B    reports travel in packets of B, every report of a packet
             stamped with the time of its last (1 to )" +
           std::to_string(maxBurst) + R"()
  phase=PH   the first report comes PH periods after the first sample
             (0 to 1)
  unit=U     unit of the time column: s, ms, us (the default) or ns

  Report k is taken at (k + PH) / HZ s, moved by the jitter and rounded to
  a whole microsecond, and written exactly in the unit. It carries the
  motion at that time, interpolated linearly between the 100 Hz samples,
  so 'reports rate=100' gives the samples themselves. Times before the
  first sample or after the last make no report. The seed also draws the
  jitter and the losses, apart from the noise.

Limits:
  N, K     whole numbers from 1 on; a script makes at most )" +
           std::to_string(maxScriptSamples) + " samples\n           and " +
           std::to_string(maxScriptReports) + " reports\n  PEAK     " + range(peakRange) +
           "\n  SPREAD   " + range(spreadRange) + "\n  P        " + range(pitchRange) +
           "\n  R        " + range(rollRange) + R"(

Example:

  seed 7
  noise 0.02
  rest 50 pitch=0.1 roll=-0.4   # hold the controller, tilted a little
  swing side+ 3 8               # a quick stroke to one side
  rest 40
  thrust 3 4                    # a thrust with its rebound
  rest 40
  reorient 40 pitch=0 roll=1.2  # turn the wrist
  pump lift+ 3 10 x4            # pump upwards four times
  rest 60
)";
}

}  // namespace pexlan::synth
