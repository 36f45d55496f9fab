// Motion scripts: a small text format, one motion per line, that
// pexlan-synth turns into samples. scriptSyntax() is the reference users see.
//
// Parsing is separate from synthesis so that a script is checked completely,
// and its length known, before a single sample is made. The parser accepts
// any bytes: it never crashes, never loops without consuming input, and
// rejects what it cannot use with the line and column of the offending text.
#ifndef PEXLAN_MOTION_SCRIPT_H
#define PEXLAN_MOTION_SCRIPT_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "motion_synth.h"
#include "pexlan_sports_recording.h"

namespace pexlan::synth {

// The most samples one script may make: about five and a half hours at
// 100 Hz, and 24 MB of samples in memory.
constexpr std::int64_t maxScriptSamples = 2000000;
// The most reports one script may make: twice its most samples, 40 minutes at
// 1000 Hz.
constexpr std::int64_t maxScriptReports = 2 * maxScriptSamples;

struct Motion {
    enum class Kind { Noise, Rest, Reorient, Swing, Thrust, Pump };

    Kind kind = Kind::Rest;
    int samples = 0;       // samples of the motion; of each swing for Pump
    int repeats = 1;       // swings of a Pump
    double magnitude = 0;  // peak acceleration, g; the noise spread for Noise
    Direction direction = Direction::SidePositive;
    std::optional<double> pitch;  // rad; unset keeps the current pitch
    std::optional<double> roll;   // rad; unset keeps the current roll
    bool rebound = true;          // Thrust only
};

struct Script {
    std::uint64_t seed = 1;
    std::vector<Motion> motions;
    std::int64_t totalSamples = 0;  // samples synthesize() will make
    // Set by a reports line: the output is then timestamped reports.
    std::optional<ReportPlan> reports;
    std::int32_t reportTimeUnit = PEXLAN_SPORTS_TIME_US;  // a PexlanSportsTimeUnit
};

struct ScriptError {
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based, in bytes
    std::string message;
};

// Parses a whole script, stopping at the first error. A UTF-8 byte order
// mark at the start is skipped, as editors on some systems write one.
std::variant<Script, ScriptError> parseScript(std::string_view text);

// How many samples a motion makes.
std::int64_t samplesOf(const Motion& motion);

// The samples of a parsed script, in g.
std::vector<Sample> synthesize(const Script& script);

// Samples as a recording: the header x,y,z, then one sample a line in g,
// written so that they read back as the same floats.
std::string samplesCsv(const std::vector<Sample>& samples);

// The reports of a script that has a reports line, as a recording: a time
// column in the script's unit (t_us, t_ms, t_s or t_ns), exact to the µs,
// then x,y,z in g.
std::string reportsCsv(const Script& script);

// The syntax reference, with an example, as shown by pexlan-synth --help.
std::string scriptSyntax();

}  // namespace pexlan::synth

#endif  // PEXLAN_MOTION_SCRIPT_H
