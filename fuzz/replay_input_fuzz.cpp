// Fuzz target for the replay tool's input reader. Any bytes, read as a
// recording in g and in m/s^2, must give samples or line-numbered rejections
// and never a crash; every call must consume at least one line, an input of
// lines without a sample must be refused once, as a whole, every time field
// must convert to microseconds or be refused with a reason, and the
// reader must read the input to its end. Each input is also read in g placed
// right after a 64 KiB boundary of comment lines, so that lines straddle the point
// where a reader reading ahead in chunks has to join them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "report_time.h"
#include "sample_reader.h"

namespace {

using pexlan::replay::InputError;
using pexlan::replay::InputSample;
using pexlan::replay::microsecondsOf;
using pexlan::replay::SampleReader;
using pexlan::replay::TimeUnit;
using pexlan::replay::Units;

[[noreturn]] void fail(const char* what, std::uint64_t line) {
    std::fprintf(stderr, "replay input fuzz: %s (line %llu)\n", what,
                 static_cast<unsigned long long>(line));
    std::abort();
}

std::uint64_t linesIn(const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// A time field converts to microseconds or says why not, in every unit; a
// smaller unit never gives a larger magnitude.
void checkTime(std::string_view text) {
    std::uint64_t previous = ~std::uint64_t{0};
    for (const TimeUnit unit : {TimeUnit::Seconds, TimeUnit::Milliseconds, TimeUnit::Microseconds,
                                TimeUnit::Nanoseconds}) {
        std::string why;
        const std::optional<std::int64_t> us = microsecondsOf(text, unit, why);
        if (!us) {
            if (why.empty()) {
                fail("a refused time without a reason", 0);
            }
            continue;
        }
        const std::uint64_t magnitude =
            *us < 0 ? 0 - static_cast<std::uint64_t>(*us) : static_cast<std::uint64_t>(*us);
        if (previous != ~std::uint64_t{0} && magnitude > previous) {
            fail("a smaller time unit gave a larger time", 0);
        }
        previous = magnitude;
    }
}

void readAll(const std::string& text, Units units) {
    const std::uint64_t lines = linesIn(text);
    std::istringstream in(text);
    SampleReader reader(in, units);
    InputSample sample{};
    InputError error;
    std::uint64_t results = 0;
    std::uint64_t samples = 0;
    std::uint64_t lastBadLine = 0;
    bool reportedNoSamples = false;
    for (SampleReader::Status status;
         (status = reader.next(sample, error)) != SampleReader::Status::End;) {
        if (reportedNoSamples) {
            fail("the reader went on after reporting no samples", error.line);
        }
        if (status == SampleReader::Status::NoSamples) {
            if (samples > 0 || error.column != 0 || error.line == 0 || error.line > lines) {
                fail("no samples reported wrongly", error.line);
            }
            reportedNoSamples = true;
            continue;
        }
        if (++results > lines) {
            fail("more results than lines", lines);
        }
        if (status == SampleReader::Status::Sample) {
            ++samples;
            checkTime(reader.timeField());
            continue;
        }
        if (error.line <= lastBadLine || error.line > lines) {
            fail("a rejection names an impossible line", error.line);
        }
        if (error.column == 0 || error.message.empty()) {
            fail("a rejection without a column or a message", error.line);
        }
        lastBadLine = error.line;
    }
    if (reader.bytesRead() != text.size() || reader.readFailed()) {
        fail("the reader stopped before the end of the input", lines);
    }
    if (reader.next(sample, error) != SampleReader::Status::End) {
        fail("the reader went on after the end", lines);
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
    readAll(text, Units::G);
    readAll(text, Units::MetresPerSecondSquared);
    readAll(padding + text, Units::G);
    return 0;
}
