// Reading samples from text: the layouts accepted, and how bad lines are
// reported and skipped.
#include "sample_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace pexlan::replay {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Reading {
    std::vector<InputSample> samples;
    std::vector<InputError> errors;  // every bad line, in order
};

Reading readAll(const std::string& text, Units units = Units::G) {
    std::istringstream in(text);
    SampleReader reader(in, units);
    Reading reading;
    InputSample sample{};
    InputError error;
    SampleReader::Status status;
    while ((status = reader.next(sample, error)) != SampleReader::Status::End) {
        if (status == SampleReader::Status::Sample) {
            reading.samples.push_back(sample);
        } else {
            reading.errors.push_back(error);
        }
    }
    return reading;
}

struct LayoutCase {
    const char* name;
    std::string text;
    Units units;
    std::vector<InputSample> expected;
};

TEST(SampleReader, AcceptsEveryDocumentedLayout) {
    const LayoutCase cases[] = {
        {"csv with header", "x,y,z\n0.1,-0.2,1\n", Units::G, {{0.1f, -0.2f, 1}}},
        {"csv without header, no final newline",
         "0.1,0.2,0.3\n1,2,3",
         Units::G,
         {{0.1f, 0.2f, 0.3f}, {1, 2, 3}}},
        {"time column with header",
         "t,x,y,z\n0.00,1,2,3\n0.01,4,5,6\n",
         Units::G,
         {{1, 2, 3}, {4, 5, 6}}},
        {"time column without header", "1700000000123456789,1,2,3\n", Units::G, {{1, 2, 3}}},
        {"tab separated", "x\ty\tz\n1\t2\t3\n", Units::G, {{1, 2, 3}}},
        {"whitespace columns", "  1 2   3\n\t4\t5 6  \n", Units::G, {{1, 2, 3}, {4, 5, 6}}},
        {"spaces around commas", "1 , 2 ,3\n", Units::G, {{1, 2, 3}}},
        {"byte order mark and CRLF", "\xEF\xBB\xBFx,y,z\r\n1,2,3\r\n", Units::G, {{1, 2, 3}}},
        {"blank and comment lines",
         "# recorded today\n\nx,y,z\n\n1,2,3\n  # pause\n4,5,6\n",
         Units::G,
         {{1, 2, 3}, {4, 5, 6}}},
        {"signs and exponents", "+1,-2.5e-1,.5\n", Units::G, {{1, -0.25f, 0.5f}}},
        {"too small for a float is zero", "1e-50,-1e-60,1\n", Units::G, {{0, -0.0f, 1}}},
        {"m/s^2", "9.80665,0,-19.6133\n", Units::MetresPerSecondSquared, {{1, 0, -2}}},
        {"m/s^2 leaves time alone", "5,9.80665,0,0\n", Units::MetresPerSecondSquared, {{1, 0, 0}}},
        {"infinities pass through", "inf,-inf,Infinity\n", Units::G, {{inf, -inf, inf}}},
        {"empty input", "", Units::G, {}},
        {"header only", "x,y,z\n", Units::G, {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = readAll(c.text, c.units);
        EXPECT_TRUE(reading.errors.empty())
            << reading.errors[0].line << ":" << reading.errors[0].column << ": "
            << reading.errors[0].message;
        ASSERT_EQ(reading.samples.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_TRUE(sameBits(reading.samples[i].x, c.expected[i].x)) << i;
            EXPECT_TRUE(sameBits(reading.samples[i].y, c.expected[i].y)) << i;
            EXPECT_TRUE(sameBits(reading.samples[i].z, c.expected[i].z)) << i;
        }
    }
}

// NaN has many encodings, so it is checked apart from the bitwise table.
TEST(SampleReader, PassesNanOnToTheTracker) {
    const Reading reading = readAll("nan,NaN,-nan\n");
    ASSERT_EQ(reading.samples.size(), 1u);
    EXPECT_TRUE(std::isnan(reading.samples[0].x));
    EXPECT_TRUE(std::isnan(reading.samples[0].y));
    EXPECT_TRUE(std::isnan(reading.samples[0].z));
}

struct BadCase {
    std::string text;
    Units units;
    std::uint64_t line;
    std::size_t column;
    const char* message;  // a part of the expected message
};

TEST(SampleReader, ReportsLineColumnAndWhatWasExpected) {
    const std::string longLine(5000, '1');
    const BadCase cases[] = {
        {"1,2,abc\n", Units::G, 1, 5, "expected a number for z, found 'abc'"},
        {"x,y,z\n1,2\n", Units::G, 2, 4,
         "expected 3 values (x, y, z) as on line 1, separated by commas, found 2"},
        {"t,x,y,z\n1,2,3\n", Units::G, 2, 6, "expected 4 values (time, x, y, z) as on line 1"},
        {"1,2,3,4,5\n", Units::G, 1, 9,
         "expected 3 values (x, y, z) or 4 (time, x, y, z), separated by commas, found 5"},
        {"1,2,3\n1,2,3,4\n", Units::G, 2, 7, "as on line 1, separated by commas, found 4"},
        {"1 2 3\n1,2,3\n", Units::G, 2, 6, "separated by blanks, found 1"},
        {"1,,3\n", Units::G, 1, 3, "expected a number for y, found an empty field"},
        {"1,2,1e39\n", Units::G, 1, 5, "expected a number within the range of a 32-bit float"},
        {"1,2,1e300\n", Units::MetresPerSecondSquared, 1, 5, "range of a 32-bit float"},
        {"1,0x10,2\n", Units::G, 1, 3, "expected a number for y, found '0x10'"},
        {"0,1,2,3\nzz,1,2,3\n", Units::G, 2, 1, "expected a number for time, found 'zz'"},
        {"x,y,z\n1,2,3\nx,y,z\n", Units::G, 3, 1, "expected a number for x, found 'x'"},
        {"1,2,3\n" + longLine + "\n", Units::G, 2, 4097, "expected a line of at most 4096 bytes"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const Reading reading = readAll(c.text, c.units);
        ASSERT_EQ(reading.errors.size(), 1u);
        EXPECT_EQ(reading.errors[0].line, c.line);
        EXPECT_EQ(reading.errors[0].column, c.column);
        EXPECT_NE(reading.errors[0].message.find(c.message), std::string::npos)
            << reading.errors[0].message;
    }
}

// A rejected line is consumed: reading on gives the lines after it, which is
// what skipping bad lines relies on.
TEST(SampleReader, GoesOnAfterABadLine) {
    const std::string hugeLine(1 << 20, '7');
    const Reading reading = readAll("1,2,3\nbad\n" + hugeLine + "\n4,5,6\n1,2\n7,8,9");
    ASSERT_EQ(reading.samples.size(), 3u);
    EXPECT_EQ(reading.samples[1].x, 4);
    EXPECT_EQ(reading.samples[2].z, 9);
    ASSERT_EQ(reading.errors.size(), 3u);
    EXPECT_EQ(reading.errors[0].line, 2u);
    EXPECT_EQ(reading.errors[1].line, 3u);
    EXPECT_EQ(reading.errors[2].line, 5u);
}

// When the first sample line is bad, the next good one decides the layout.
TEST(SampleReader, LayoutComesFromTheFirstGoodLine) {
    const Reading reading = readAll("1,2,3,4,5\n0.5,1,2,3\n0.6,4,5,6\n");
    EXPECT_EQ(reading.errors.size(), 1u);
    ASSERT_EQ(reading.samples.size(), 2u);
    EXPECT_EQ(reading.samples[1].x, 4);
}

}  // namespace
}  // namespace pexlan::replay
