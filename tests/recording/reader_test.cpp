// The recording reader through its C API: what a caller's pieces of text and
// room give, the time conversion's known answers, the check held before the
// first report, and the writer's rows read back bit for bit. The format's
// layouts, units and messages, shared with the page, are the cases in
// tests/data/reader_cases.json.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pexlan_sports_recording.h"
#include "tracker_test_support.h"

namespace {

using pexlan::test::sameBits;

struct Problem {
    std::uint64_t line;
    std::uint64_t column;
    std::string text;
};

struct Reading {
    std::vector<PexlanSportsRecordingReport> reports;
    std::vector<Problem> badLines;
    std::vector<Problem> refusals;  // at most one
    std::vector<std::string> warnings;
};

PexlanSportsRecordingOptions defaults() {
    PexlanSportsRecordingOptions options;
    pexlan_sports_recording_options_init(&options);
    return options;
}

PexlanSportsRecordingOptions timed(int gridRateHz = 0) {
    PexlanSportsRecordingOptions options = defaults();
    options.times = PEXLAN_SPORTS_RECORDING_TIMES_CONVERTED;
    options.grid_rate_hz = gridRateHz;
    return options;
}

Problem problemOf(const PexlanSportsRecordingMessage& m) {
    return {m.line, m.column, m.text};
}

// Reads `text` as a caller does: handed over `piece` bytes at a time, with
// room for `capacity` reports a call, keeping what the reader left.
Reading readAll(const std::string& text, const PexlanSportsRecordingOptions& options,
                std::size_t piece = 1u << 20, std::size_t capacity = 64) {
    PexlanSportsRecordingReader* reader = pexlan_sports_recording_reader_create(&options, nullptr);
    EXPECT_NE(reader, nullptr);
    Reading reading;
    std::vector<PexlanSportsRecordingReport> room(capacity);
    std::string pending;
    std::size_t given = 0;
    for (int calls = 0; calls < 1000000; ++calls) {
        const bool end = given == text.size();
        PexlanSportsRecordingProgress progress{};
        const PexlanSportsRecordingStatus status =
            pexlan_sports_recording_read(reader, pending.data(), pending.size(), end ? 1 : 0,
                                         room.data(), room.size(), &progress);
        pending.erase(0, progress.bytes_used);
        reading.reports.insert(
            reading.reports.end(), room.begin(),
            room.begin() + static_cast<std::ptrdiff_t>(progress.reports_written));
        if (status == PEXLAN_SPORTS_RECORDING_BAD_LINE) {
            reading.badLines.push_back(problemOf(*pexlan_sports_recording_reader_message(reader)));
        } else if (status == PEXLAN_SPORTS_RECORDING_REFUSED) {
            reading.refusals.push_back(problemOf(*pexlan_sports_recording_reader_message(reader)));
            break;
        } else if (status == PEXLAN_SPORTS_RECORDING_END) {
            break;
        } else if (status == PEXLAN_SPORTS_RECORDING_MORE) {
            const std::size_t more = std::min(piece, text.size() - given);
            pending.append(text, given, more);
            given += more;
        }
    }
    for (std::size_t i = 0; i < pexlan_sports_recording_reader_warnings(reader); ++i) {
        reading.warnings.push_back(pexlan_sports_recording_reader_warning(reader, i)->text);
    }
    pexlan_sports_recording_reader_destroy(reader);
    return reading;
}

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The same text in pieces of any size, with room for any number of reports,
// gives the same reports and the same messages: lines split across pieces
// are joined where the reader left them.
TEST(RecordingReader, PiecesAndRoomChangeNothing) {
    const std::string text =
        "\xEF\xBB\xBF# axes: remote\r\n"
        "t_ms;\"x\";y;z\r\n"
        "0;0.5;-1;2\r\n"
        "\n"
        "10; \"0.25\" ;1e-3;nan\r\n"
        "20;0,5;0;1\n"
        "# a pause\n" +
        std::string(5000, '7') +
        "\n"
        "30;1;2\n"
        "40;inf;-inf;1e-60";
    const Reading whole = readAll(text, timed());
    ASSERT_EQ(whole.reports.size(), 3u);
    EXPECT_EQ(whole.reports[2].t_us, 40000);
    EXPECT_TRUE(sameBits(whole.reports[2].z, -0.0f) || sameBits(whole.reports[2].z, 0.0f));
    ASSERT_EQ(whole.badLines.size(), 3u);
    EXPECT_EQ(whole.badLines[0].line, 6u);
    EXPECT_EQ(whole.badLines[1].line, 8u);
    EXPECT_EQ(whole.badLines[1].column, PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES + 1u);
    EXPECT_EQ(whole.badLines[2].line, 9u);
    for (const std::size_t piece : {1, 2, 3, 7, 64, 4097, 4098}) {
        for (const std::size_t capacity : {1, 2, 5}) {
            SCOPED_TRACE(std::to_string(piece) + " bytes a piece, room for " +
                         std::to_string(capacity));
            const Reading pieces = readAll(text, timed(), piece, capacity);
            ASSERT_EQ(pieces.reports.size(), whole.reports.size());
            for (std::size_t i = 0; i < whole.reports.size(); ++i) {
                EXPECT_EQ(pieces.reports[i].t_us, whole.reports[i].t_us);
                EXPECT_TRUE(sameBits(pieces.reports[i].x, whole.reports[i].x));
                EXPECT_TRUE(sameBits(pieces.reports[i].y, whole.reports[i].y));
                EXPECT_TRUE(sameBits(pieces.reports[i].z, whole.reports[i].z));
            }
            ASSERT_EQ(pieces.badLines.size(), whole.badLines.size());
            for (std::size_t i = 0; i < whole.badLines.size(); ++i) {
                EXPECT_EQ(pieces.badLines[i].line, whole.badLines[i].line);
                EXPECT_EQ(pieces.badLines[i].text, whole.badLines[i].text);
            }
        }
    }
}

struct TimeCase {
    const char* unit;
    const char* text;
    std::int64_t us;
};

// Times convert exactly from their digits, rounded to the nearest
// microsecond with halves away from zero, in every unit.
TEST(RecordingReader, ConvertsTimesExactly) {
    const TimeCase cases[] = {
        {"s", "0", 0},
        {"s", "0.01", 10000},
        {"s", "1.0000005", 1000001},
        {"s", "1.0000004999", 1000000},
        {"s", "-0.0000005", -1},
        {"s", "+2.5e-3", 2500},
        {"ms", "1e3", 1000000},
        {"ms", ".0015", 2},
        {"ms", "16.667", 16667},
        {"us", "123", 123},
        {"us", "0.5", 1},
        {"us", "0.4999", 0},
        {"ns", "1700000000123456789", 1700000000123457},
        {"ns", "1700000000123456499", 1700000000123456},
        {"s", "1700000000.1234565", 1700000000123457},
        {"us", "9223372036854775807", 9223372036854775807},
        {"s", "1e-1000000000", 0},
        {"s", "0e999999", 0},
        {"us", "000000000000000000000001", 1},
        {"ms", "1.5E1", 15000},
        {"us", "5e-1", 1},
        {"s", "-1e-7", 0},
        {"s", "0.000", 0},
        {"s", "999999999999.999999", 999999999999999999},
        {"s", "999999999999.9999995", 1000000000000000000},
        {"ns", "-0.0000000000000000005", 0},
        {"s", "9223372036854.775807", 9223372036854775807},
        {"ms", "-9223372036854775.807", -9223372036854775807},
        {"s", "0.0000014999999999999", 1},
        {"us", "1.", 1},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.unit);
        const Reading reading =
            readAll(std::string("t_") + c.unit + ",x,y,z\n" + c.text + ",0,0,1\n", timed());
        ASSERT_EQ(reading.reports.size(), 1u) << reading.badLines.at(0).text;
        EXPECT_EQ(reading.reports[0].t_us, c.us);
    }
}

TEST(RecordingReader, RefusesTimesThatAreNotFiniteOrDoNotFit) {
    for (const char* text : {"nan", "inf", "-", ".", "1e", "1e+", "e5", "1e5.0", "0x10", "1.2.3",
                             "9223372036854775808", "1e19", "9223372036854775807.5"}) {
        SCOPED_TRACE(text);
        const Reading reading =
            readAll(std::string("t_us,x,y,z\n") + text + ",0,0,1\n0,0,0,1\n", timed());
        ASSERT_EQ(reading.badLines.size(), 1u);
        EXPECT_EQ(reading.badLines[0].column, 1u);
        EXPECT_TRUE(contains(reading.badLines[0].text, "for time, found '"))
            << reading.badLines[0].text;
    }
}

// Reports wait until the times' unit is known to make a device's rate;
// bad lines among them keep their place.
TEST(RecordingReader, HoldsReportsUntilTheirTimesAreChecked) {
    std::string text = "t_ms,x,y,z\n0,0,0,1\nbad\n";
    for (int i = 1; i < 40; ++i) {
        text += std::to_string(10 * i) + ",0,0,1\n";
    }
    const Reading reading = readAll(text, timed(100), 1, 1);
    EXPECT_EQ(reading.reports.size(), 40u);
    ASSERT_EQ(reading.badLines.size(), 1u);
    EXPECT_EQ(reading.badLines[0].line, 3u);
    EXPECT_TRUE(reading.refusals.empty());

    // The refusal comes at the end of the input, long after the header's
    // text was handed over, and still quotes its name.
    const Reading late = readAll("t_s,x,y,z\n0,0,0,1\n0.2,0,0,1\n0.4,0,0,1\n", timed(1000), 1);
    ASSERT_EQ(late.refusals.size(), 1u);
    EXPECT_TRUE(contains(late.refusals[0].text, "as the header's 't_s' says"))
        << late.refusals[0].text;

    const Reading refused = readAll("0,0,0,1\n1e9,0,0,1\n", timed(100));
    EXPECT_TRUE(refused.reports.empty());
    ASSERT_EQ(refused.refusals.size(), 1u);
    EXPECT_EQ(refused.refusals[0].line, 1u);
    EXPECT_TRUE(contains(refused.refusals[0].text, "--time-unit ns")) << refused.refusals[0].text;
}

// Numbers come out exactly as from_chars reads them into a float, on the
// reader's plain path and its general one alike: shortest floats, every
// number of digits, exponents near the ends of a double's exact powers of
// ten, halfway points between floats, and values near the ends of a float's
// range. A value in m/s^2 is that float divided as an axis map in m/s^2
// divides a report, so that a device's reports recorded as they came replay
// to the values a live session tracked.
TEST(RecordingReader, ReadsNumbersAsFromCharsDoes) {
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto random = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "0.0e999",
                                        "1e22",
                                        "1e23",
                                        "1e-22",
                                        "1e-23",
                                        "123456789012345",
                                        "1234567890123456",
                                        "3.4028235e38",
                                        "3.40282357e38",
                                        "1.17549435e-38",
                                        "1.1754942e-38"};
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = static_cast<std::uint32_t>(random());
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) {
            continue;
        }
        char text[64];
        numbers.emplace_back(text, std::to_chars(text, text + sizeof text, f).ptr);
        const int digits = 1 + static_cast<int>(random() % 17);
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(f));
        numbers.emplace_back(text);
        // Halfway between f and the next float up, written out in full.
        const double halfway =
            (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2;
        std::snprintf(text, sizeof text, "%.17g", halfway);
        numbers.emplace_back(text);
        std::snprintf(text, sizeof text, "%llu.%llue%d",
                      static_cast<unsigned long long>(random() % 100000),
                      static_cast<unsigned long long>(random() % 1000000),
                      static_cast<int>(random() % 60) - 30);
        numbers.emplace_back(text);
    }
    std::string text = "x,y,z\n";
    for (const std::string& number : numbers) {
        text.append(number).append(",").append(number).append(",").append(number).append("\n");
    }
    for (const std::int32_t unit : {PEXLAN_SPORTS_ACCEL_G, PEXLAN_SPORTS_ACCEL_MS2}) {
        PexlanSportsRecordingOptions options = defaults();
        options.accel_unit = unit;
        const Reading reading = readAll(text, options);
        ASSERT_EQ(reading.reports.size() + reading.badLines.size(), numbers.size());
        std::size_t report = 0;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const std::string& number = numbers[i];
            const char* end = number.data() + number.size();
            float expected = 0;
            if (std::from_chars(number.data(), end, expected).ec != std::errc()) {
                continue;  // refused or read as zero by the general path
            }
            if (unit == PEXLAN_SPORTS_ACCEL_MS2) {
                expected = static_cast<float>(static_cast<double>(expected) / 9.80665);
            }
            ASSERT_LT(report, reading.reports.size());
            EXPECT_TRUE(sameBits(reading.reports[report].x, expected))
                << number << " gave " << reading.reports[report].x;
            ++report;
        }
    }
}

// What the writer writes reads back as the same times and floats, in every
// unit, with the axes it names.
TEST(RecordingWriter, RowsReadBackBitForBit) {
    const float values[] = {0.1f, -0.0f, 1.17549435e-38f, 3.40282347e38f, -1.5e-45f, 9.80665f};
    const std::int64_t times[] = {0, 1, -1, 999999, 1700000000123457, -9223372036854775807};
    for (const std::int32_t unit : {PEXLAN_SPORTS_TIME_S, PEXLAN_SPORTS_TIME_MS,
                                    PEXLAN_SPORTS_TIME_US, PEXLAN_SPORTS_TIME_NS}) {
        for (const std::int32_t accel : {PEXLAN_SPORTS_ACCEL_G, PEXLAN_SPORTS_ACCEL_MS2}) {
            SCOPED_TRACE(std::to_string(unit) + " " + std::to_string(accel));
            const PexlanSportsRecordingFormat format = {unit, accel, "-x,+z,+y"};
            char line[PEXLAN_SPORTS_RECORDING_ROW_BYTES];
            ASSERT_GT(pexlan_sports_recording_format_header(&format, line, sizeof line), 0u);
            std::string text = line;
            for (std::size_t i = 0; i < std::size(values); ++i) {
                ASSERT_GT(pexlan_sports_recording_format_row(&format, times[i], values[i], 1, 0,
                                                             line, sizeof line),
                          0u);
                text += line;
            }
            const Reading reading = readAll(text, timed());
            ASSERT_EQ(reading.reports.size(), std::size(values));
            for (std::size_t i = 0; i < std::size(values); ++i) {
                EXPECT_EQ(reading.reports[i].t_us, times[i]);
                // m/s^2 are what an axis map in m/s^2 makes of the float.
                const float x = accel == PEXLAN_SPORTS_ACCEL_G
                                    ? values[i]
                                    : static_cast<float>(static_cast<double>(values[i]) / 9.80665);
                EXPECT_TRUE(sameBits(reading.reports[i].x, x)) << i;
            }
        }
    }
}

TEST(RecordingWriter, WritesTheFormatsHeader) {
    char header[PEXLAN_SPORTS_RECORDING_HEADER_BYTES];
    const PexlanSportsRecordingFormat plain = {PEXLAN_SPORTS_TIME_UNSTATED, PEXLAN_SPORTS_ACCEL_G,
                                               nullptr};
    pexlan_sports_recording_format_header(&plain, header, sizeof header);
    EXPECT_STREQ(header, "x,y,z\n");
    const PexlanSportsRecordingFormat phone = {PEXLAN_SPORTS_TIME_US, PEXLAN_SPORTS_ACCEL_MS2,
                                               "android"};
    pexlan_sports_recording_format_header(&phone, header, sizeof header);
    EXPECT_STREQ(header, "# axes: android\nt_us,x_ms2,y_ms2,z_ms2\n");
    EXPECT_EQ(pexlan_sports_recording_format_header(&phone, header, 8), 0u);
    EXPECT_STREQ(header, "");
    const PexlanSportsRecordingFormat badMap = {PEXLAN_SPORTS_TIME_US, PEXLAN_SPORTS_ACCEL_G,
                                                "sdl\n1,2,3"};
    EXPECT_EQ(pexlan_sports_recording_format_header(&badMap, header, sizeof header), 0u);
}

}  // namespace
