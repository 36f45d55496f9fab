#include "motion_script.h"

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
              const std::string& expected) {
    const std::optional<long long> value = wholeNumber<long long>(digits);
    if (!value || *value < 1 || *value > maxCount) {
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
        Motion motion = parseMotion(cursor, keyword);
        cursor.expectEnd();
        const std::int64_t samples = samplesOf(motion);
        if (script_.totalSamples + samples > maxScriptSamples) {
            throw cursor.failAt(keyword.column, "the script would make more than " +
                                                    std::to_string(maxScriptSamples) +
                                                    " samples, the most one script may make");
        }
        script_.totalSamples += samples;
        script_.motions.push_back(std::move(motion));
    }

    void parseSeed(LineCursor& cursor, const Token& keyword) {
        if (seedLine_ != 0) {
            throw cursor.failAt(keyword.column,
                                "the seed is already set on line " + std::to_string(seedLine_));
        }
        if (!script_.motions.empty()) {
            throw cursor.failAt(keyword.column, "the seed must come before the first motion");
        }
        const std::string expected = "a seed: a whole number from 0 to 18446744073709551615";
        const Token token = cursor.take(expected);
        const std::optional<std::uint64_t> seed = wholeNumber<std::uint64_t>(token.text);
        if (!seed) {
            throw cursor.failAt(token, expected);
        }
        cursor.expectEnd();
        script_.seed = *seed;
        seedLine_ = cursor.line();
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
            throw cursor.failAt(keyword,
                                "a motion: seed, noise, rest, reorient, swing, thrust or pump");
        }
        return motion;
    }

    Script script_;
    std::size_t seedLine_ = 0;  // 0 while no seed line was seen
};
}  // namespace

std::variant<Script, ScriptError> parseScript(std::string_view text) {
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

Limits:
  N, K     whole numbers from 1 on; a script makes at most )" +
           std::to_string(maxScriptSamples) + " samples\n  PEAK     " + range(peakRange) +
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
