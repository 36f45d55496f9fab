// Reading samples from text: units, the time field, and how bad lines are
// reported and skipped.
#include "sample_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tracker_test_support.h"

namespace pexlan::replay {
namespace {

using pexlan::test::sameBits;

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
        } else if (status == SampleReader::Status::Bad) {
            reading.errors.push_back(error);
        }
    }
    return reading;
}

// The layouts and errors the page shares are in tests/data/reader_cases.json,
// which the command-line tests replay; these are the reader's own.

TEST(SampleReader, ScalesMetresPerSecondSquaredButNotTime) {
    const Reading reading = readAll("5,9.80665,0,-19.6133\n", Units::MetresPerSecondSquared);
    ASSERT_EQ(reading.samples.size(), 1u);
    EXPECT_TRUE(sameBits(reading.samples[0].x, 1));
    EXPECT_TRUE(sameBits(reading.samples[0].y, 0));
    EXPECT_TRUE(sameBits(reading.samples[0].z, -2));
    const Reading tooLarge = readAll("1,2,1e300\n", Units::MetresPerSecondSquared);
    ASSERT_EQ(tooLarge.errors.size(), 1u);
    EXPECT_EQ(tooLarge.errors[0].column, 5u);
    EXPECT_NE(tooLarge.errors[0].message.find("range of a 32-bit float"), std::string::npos);
}

TEST(SampleReader, RejectsOverlongLinesAtTheirLimit) {
    const Reading reading = readAll("1,2,3\n" + std::string(5000, '1') + "\n");
    ASSERT_EQ(reading.errors.size(), 1u);
    EXPECT_EQ(reading.errors[0].line, 2u);
    EXPECT_EQ(reading.errors[0].column, SampleReader::maxLineLength + 1);
}

// The time column is handed on as written, quotes and blanks removed, for
// callers that convert it exactly.
TEST(SampleReader, HandsOnTheTimeField) {
    std::istringstream in("t;x;y;z\n \"0.010\" ;1;2;3\n");
    SampleReader reader(in, Units::G);
    InputSample sample{};
    InputError error;
    ASSERT_EQ(reader.next(sample, error), SampleReader::Status::Sample);
    EXPECT_EQ(reader.timeField(), "0.010");
}

// Left unread, the time column is the caller's to check: anything goes, the
// values are still read.
TEST(SampleReader, LeavesTheTimeFieldUnreadWhenAsked) {
    const std::string text = "t,x,y,z\n12:00,1,2,3\n";
    std::istringstream checked(text);
    SampleReader strict(checked, Units::G);
    InputSample sample{};
    InputError error;
    EXPECT_EQ(strict.next(sample, error), SampleReader::Status::Bad);

    std::istringstream unread(text);
    SampleReader reader(unread, Units::G);
    reader.leaveTimeUnread();
    ASSERT_EQ(reader.next(sample, error), SampleReader::Status::Sample);
    EXPECT_EQ(reader.timeField(), "12:00");
    EXPECT_EQ(sample.z, 3.0f);
}

// Lines without a sample are refused once, at the end, as a whole.
TEST(SampleReader, ReportsNoSamplesOnceBeforeTheEnd) {
    std::istringstream in("x,y,z\n1,2\n");
    SampleReader reader(in, Units::G);
    InputSample sample{};
    InputError error;
    EXPECT_EQ(reader.next(sample, error), SampleReader::Status::Bad);
    EXPECT_EQ(reader.next(sample, error), SampleReader::Status::NoSamples);
    EXPECT_EQ(error.line, 2u);
    EXPECT_EQ(error.column, 0u);
    EXPECT_EQ(reader.next(sample, error), SampleReader::Status::End);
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
