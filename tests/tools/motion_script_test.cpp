// Motion scripts: what each line makes, and how bad lines are reported.
#include "motion_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "script_test_support.h"
#include "tracker_test_support.h"

namespace pexlan::synth {
namespace {

using pexlan::test::sameBits;

std::vector<Sample> samplesOf(const std::string& text) {
    return synthesize(scriptOf(text));
}

struct ValidCase {
    const char* name;
    std::string script;
    MotionSynth expected;
};

TEST(MotionScript, EachLineMakesTheMotionItNames) {
    const ValidCase cases[] = {
        {"empty script", "", MotionSynth()},
        {"rest without angles keeps the orientation", "rest 5", MotionSynth().rest(5)},
        {"every motion in turn",
         "seed 7\n"
         "noise 0.02\n"
         "rest 5 pitch=0.1 roll=-0.4\n"
         "swing side+ 3 8\n"
         "thrust 3 4 norebound\n"
         "thrust 2 3\n"
         "pump lift- 3 10 x2\n"
         "reorient 4 roll=1\n"
         "noise 0\n"
         "rest 3 roll=+0.5\n",
         MotionSynth(7)
             .noise(0.02)
             .restAt(0.1, -0.4, 5)
             .swing(Direction::SidePositive, 3, 8)
             .thrust(3, 4, false)
             .thrust(2, 3)
             .pump(Direction::LiftNegative, 3, 10, 2)
             .reorient(0.1, 1, 4)
             .noise(0)
             .restAt(0.1, 0.5, 3)},
        {"comments, blank lines, tabs and CRLF",
         "# a calm start\r\n\r\n\trest  4\tpitch=0.2 # tilted\r\n   \r\nswing side- 2 6\r\n",
         MotionSynth().restAt(0.2, 0, 4).swing(Direction::SideNegative, 2, 6)},
        {"largest seed", "seed 18446744073709551615\nnoise 1\nrest 2",
         MotionSynth(18446744073709551615ull).noise(1).rest(2)},
        {"a byte order mark before the first line", "\xEF\xBB\xBFrest 3", MotionSynth().rest(3)},
        {"a reports line leaves the samples as they are",
         "seed 7\nreports rate=250 jitter=0.3 drop=0.05 burst=3 unit=ms\nnoise 0.1\nrest 5",
         MotionSynth(7).noise(0.1).rest(5)},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBits(samplesOf(c.script), c.expected.samples()));
    }
}

TEST(MotionScript, CountsTheSamplesItWillMake) {
    const auto parsed =
        parseScript("rest 10\nthrust 3 4\nthrust 3 4 norebound\npump lift+ 3 10 x3");
    ASSERT_TRUE(std::holds_alternative<Script>(parsed));
    const Script& script = std::get<Script>(parsed);
    EXPECT_EQ(script.totalSamples, 10 + 8 + 4 + 30);
    EXPECT_EQ(static_cast<std::int64_t>(synthesize(script).size()), script.totalSamples);
}

struct ErrorCase {
    std::string script;
    std::size_t line;
    std::size_t column;
    const char* message;  // a part of the expected message
};

TEST(MotionScript, RejectsBadLinesWithLineAndColumn) {
    const ErrorCase cases[] = {
        {"rest", 1, 5, "expected a whole number of samples from 1 to 2000000"},
        {"rest 0", 1, 6, "found '0'"},
        {"rest 2000001", 1, 6, "whole number of samples"},
        {"rest 5.5", 1, 6, "found '5.5'"},
        {"rest 5 pitch=2", 1, 14, "a pitch in radians from -1.5708 to 1.5708, found '2'"},
        {"rest 5 roll=90", 1, 13, "a roll in radians"},
        {"rest 5 yaw=1", 1, 8, "expected pitch=RADIANS or roll=RADIANS, found 'yaw=1'"},
        {"rest 5 pitch", 1, 8, "pitch=RADIANS or roll=RADIANS"},
        {"rest 5 pitch=0 pitch=0", 1, 16, "pitch is given twice"},
        {"noise nan", 1, 7, "a noise spread in g from 0 to 10, found 'nan'"},
        {"noise inf", 1, 7, "found 'inf'"},
        {"noise -0.1", 1, 7, "noise spread"},
        {"noise 1e999", 1, 7, "noise spread"},
        {"swing up 3 8", 1, 7, "a direction: side-, side+, lift- or lift+, found 'up'"},
        {"swing side+ 3", 1, 14, "expected a whole number of samples"},
        {"swing side+ 101 8", 1, 13, "a peak acceleration in g from 0 to 100"},
        {"swing side+ 3 8 9", 1, 17, "unexpected '9'"},
        {"thrust 3 4 rebound", 1, 12, "'norebound' or the end of the line, found 'rebound'"},
        {"pump lift+ 3 10 4", 1, 17, "a repeat count such as x4"},
        {"pump lift+ 3 10 x0", 1, 17, "found 'x0'"},
        {"reorient 5", 1, 1, "reorient needs pitch=RADIANS, roll=RADIANS or both"},
        {"jump 3", 1, 1,
         "expected a motion: seed, reports, noise, rest, reorient, swing, thrust or pump"},
        {"rest 5\nseed 3", 2, 1, "the seed must come before the first motion"},
        {"seed 1\n\nseed 2", 3, 1, "the seed is already set on line 1"},
        {"seed -1", 1, 6, "a seed"},
        {"seed 18446744073709551616", 1, 6, "a seed"},
        {"rest 1000000\npump lift+ 3 10 x100001", 2, 1, "more than 2000000 samples"},
        {"  # a comment\n\trest 3 # calm\nrest x", 3, 6, "found 'x'"},
        {std::string("rest 3\n\xff\x00 4", 11), 2, 1, "found '\\xff\\x00'"},
        {"rest 3\n\xEF\xBB\xBFrest 3", 2, 1, "found '\\xef\\xbb\\xbfrest'"},
        {"reports", 1, 1, "reports needs rate=HZ"},
        {"reports jitter=0.1", 1, 1, "reports needs rate=HZ"},
        {"reports rate=0", 1, 14, "a report rate in Hz from 1 to 10000, found '0'"},
        {"reports rate=250.5", 1, 14, "a report rate in Hz"},
        {"reports rate=250 jitter=1.5", 1, 25, "a jitter in report periods from 0 to 1"},
        {"reports rate=250 drop=1", 1, 23, "a fraction of reports lost from 0 to 0.99"},
        {"reports rate=250 drop=nan", 1, 23, "found 'nan'"},
        {"reports rate=250 burst=0", 1, 24, "reports per packet from 1 to 100"},
        {"reports rate=250 phase=-0.1", 1, 24, "a phase in report periods from 0 to 1"},
        {"reports rate=250 unit=min", 1, 23, "a time unit: s, ms, us or ns, found 'min'"},
        {"reports rate=250 rate=100", 1, 18, "rate is given twice"},
        {"reports rate=250 speed=2", 1, 18,
         "expected rate=HZ, jitter=J, drop=F, burst=B, phase=PH "
         "or unit=U, found 'speed'"},
        {"reports rate=250 250", 1, 18, "expected rate=HZ"},
        {"rest 5\nreports rate=250", 2, 1, "the report plan must come before the first motion"},
        {"reports rate=250\nreports rate=100", 2, 1, "the report plan is already set on line 1"},
        {"reports rate=10000\nrest 100\nrest 1000000", 3, 1, "more than 4000000 reports"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.script);
        const auto parsed = parseScript(c.script);
        ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed));
        const ScriptError& error = std::get<ScriptError>(parsed);
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

// The example in the syntax reference is a working script.
TEST(MotionScript, DocumentedExampleRuns) {
    const std::string syntax = scriptSyntax();
    const std::size_t example = syntax.find("Example:");
    ASSERT_NE(example, std::string::npos);
    const std::vector<Sample> samples = samplesOf(syntax.substr(example + 8));
    EXPECT_FALSE(samples.empty());
}

// Every mutation of a valid script either parses within the sample limit or
// is rejected at a position inside the text; none crashes or hangs.
TEST(MotionScript, SurvivesMutatedScripts) {
    const std::string seedScript =
        "seed 7\nnoise 0.02\nrest 50 pitch=0.1 roll=-0.4\nswing side+ 3 8\n"
        "thrust 3 4 norebound\npump lift+ 3 10 x4\nreorient 40 pitch=0 roll=1.2\n";
    const char alphabet[] = "0123456789.-+=ex# \t\n\r\xff\0";
    std::uint64_t state = 12345;
    const auto next = [&state](std::uint64_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::size_t>((state >> 33) % bound);
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = seedScript;
        for (int edit = 0, edits = 1 + static_cast<int>(next(6)); edit < edits; ++edit) {
            text[next(text.size())] = alphabet[next(sizeof alphabet)];
        }
        const auto parsed = parseScript(text);
        if (const auto* error = std::get_if<ScriptError>(&parsed)) {
            EXPECT_GE(error->line, 1u);
            EXPECT_GE(error->column, 1u);
            EXPECT_FALSE(error->message.empty());
        } else {
            EXPECT_LE(std::get<Script>(parsed).totalSamples, maxScriptSamples);
        }
    }
}

}  // namespace
}  // namespace pexlan::synth
