// Fuzz target for the recording reader (pexlan_sports_recording.h). Any
// bytes, read as a recording in g and in m/s^2, with times checked or
// converted for a grid, must give reports, line-numbered rejections or one
// refusal, and never a crash; every message must say something; line numbers
// must rise and stay within the input; the reader must consume its input to
// the end; and handing the text over in small pieces, with room for one
// report at a time, must give exactly what the whole text gives. Each input
// is also read placed right after a 64 KiB boundary of comment lines, so that
// lines straddle the point where a caller reading in chunks has to join them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pexlan_sports_recording.h"

namespace {

[[noreturn]] void fail(const char* what, std::uint64_t line) {
    std::fprintf(stderr, "recording reader fuzz: %s (line %llu)\n", what,
                 static_cast<unsigned long long>(line));
    std::abort();
}

std::uint64_t linesIn(const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// What a reading gave, compared between ways of handing the text over.
struct Reading {
    std::vector<PexlanSportsRecordingReport> reports;
    std::vector<std::uint64_t> badLines;
    std::uint64_t refusedLine = 0;
    bool refused = false;

    bool operator==(const Reading& other) const {
        const auto sameReport = [](const PexlanSportsRecordingReport& a,
                                   const PexlanSportsRecordingReport& b) {
            return a.t_us == b.t_us && std::memcmp(&a.x, &b.x, sizeof a.x) == 0 &&
                   std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
                   std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
        };
        return std::equal(reports.begin(), reports.end(), other.reports.begin(),
                          other.reports.end(), sameReport) &&
               badLines == other.badLines && refused == other.refused &&
               refusedLine == other.refusedLine;
    }
};

void checkMessage(const PexlanSportsRecordingMessage& message, std::uint64_t lines) {
    if (message.text[0] == '\0' || message.line > lines) {
        fail("a message without text, or on a line past the input", message.line);
    }
}

Reading readAll(const std::string& text, const PexlanSportsRecordingOptions& options,
                std::size_t piece, std::size_t capacity) {
    const std::uint64_t lines = linesIn(text);
    PexlanSportsRecordingReader* reader = pexlan_sports_recording_reader_create(&options, nullptr);
    if (reader == nullptr) {
        fail("the options were refused", 0);
    }
    Reading reading;
    std::vector<PexlanSportsRecordingReport> room(capacity);
    std::string pending;
    std::size_t given = 0;
    std::uint64_t calls = 0;
    while (true) {
        if (++calls > 4 * (text.size() + 16)) {
            fail("the reader does not get on", 0);
        }
        PexlanSportsRecordingProgress progress{};
        const auto status = pexlan_sports_recording_read(reader, pending.data(), pending.size(),
                                                         given == text.size() ? 1 : 0, room.data(),
                                                         room.size(), &progress);
        pending.erase(0, progress.bytes_used);
        reading.reports.insert(
            reading.reports.end(), room.begin(),
            room.begin() + static_cast<std::ptrdiff_t>(progress.reports_written));
        const PexlanSportsRecordingMessage& message =
            *pexlan_sports_recording_reader_message(reader);
        if (status == PEXLAN_SPORTS_RECORDING_BAD_LINE) {
            checkMessage(message, lines);
            if (!reading.badLines.empty() && message.line <= reading.badLines.back()) {
                fail("bad lines out of order", message.line);
            }
            reading.badLines.push_back(message.line);
        } else if (status == PEXLAN_SPORTS_RECORDING_REFUSED) {
            checkMessage(message, lines);
            reading.refused = true;
            reading.refusedLine = message.line;
            break;
        } else if (status == PEXLAN_SPORTS_RECORDING_END) {
            if (!pending.empty() || given != text.size()) {
                fail("the reader ended before the end of the input", lines);
            }
            break;
        } else if (status == PEXLAN_SPORTS_RECORDING_MORE) {
            if (given == text.size()) {
                fail("the reader asks for more after the end", lines);
            }
            const std::size_t more = std::min(piece, text.size() - given);
            pending.append(text, given, more);
            given += more;
        } else if (status != PEXLAN_SPORTS_RECORDING_FULL) {
            fail("an unexpected status", 0);
        }
    }
    for (std::size_t i = 0; i < pexlan_sports_recording_reader_warnings(reader); ++i) {
        checkMessage(*pexlan_sports_recording_reader_warning(reader, i), lines);
    }
    pexlan_sports_recording_reader_destroy(reader);
    return reading;
}

void readEveryWay(const std::string& text) {
    for (const std::int32_t times :
         {PEXLAN_SPORTS_RECORDING_TIMES_CHECKED, PEXLAN_SPORTS_RECORDING_TIMES_REQUIRED}) {
        for (const std::int32_t units : {PEXLAN_SPORTS_ACCEL_UNSTATED, PEXLAN_SPORTS_ACCEL_MS2}) {
            PexlanSportsRecordingOptions options;
            pexlan_sports_recording_options_init(&options);
            options.times = times;
            options.accel_unit = units;
            options.grid_rate_hz = times == PEXLAN_SPORTS_RECORDING_TIMES_CHECKED ? 0 : 100;
            const Reading whole = readAll(text, options, text.size() + 1, 4096);
            if (!(readAll(text, options, 7, 1) == whole)) {
                fail("pieces gave another reading than the whole text", 0);
            }
        }
    }
}

// Comment lines filling exactly `bytes` bytes (at least two).
std::string commentPadding(std::size_t bytes) {
    constexpr std::size_t lineBytes = 1000;  // well below the longest line accepted
    std::string padding;
    while (bytes - padding.size() > lineBytes) {
        padding += '#';
        padding.append(lineBytes - 2, ' ');
        padding += '\n';
    }
    padding += '#';
    padding.append(bytes - padding.size() - 1, ' ');
    padding += '\n';
    return padding;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t boundary = 64u << 10;  // bytes
    static const std::string padding = commentPadding(boundary - 1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    readEveryWay(text);
    PexlanSportsRecordingOptions options;
    pexlan_sports_recording_options_init(&options);
    readAll(padding + text, options, boundary, 4096);
    return 0;
}
