#include "sample_reader.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "number_text.h"
#include "quoted_text.h"

namespace pexlan::replay {

namespace {
using tools::NumberStatus;
using tools::parseDecimal;
using tools::quoted;

constexpr std::size_t readChunkBytes = 64u << 10;
constexpr double standardGravity = 9.80665;  // m/s^2 in 1 g
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t sampleColumns = 3;              // x, y, z
constexpr std::size_t timedColumns = 4;               // time, x, y, z
constexpr std::size_t keptFields = timedColumns + 1;  // enough to tell "too many"

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

struct Field {
    std::string_view text;
    std::size_t column;  // 1-based
};

// The fields of one line: their count, and the first keptFields of them.
struct Fields {
    Field field[keptFields];
    std::size_t count = 0;

    void add(std::string_view text, std::size_t column) {
        if (count < keptFields) {
            field[count] = {text, column};
        }
        ++count;
    }
};

Fields splitAtCommas(std::string_view line) {
    Fields fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        std::size_t first = start;
        while (first < end && isBlank(line[first])) {
            ++first;
        }
        while (end > first && isBlank(line[end - 1])) {
            --end;
        }
        fields.add(line.substr(first, end - first), first + 1);
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

Fields splitAtBlanks(std::string_view line) {
    Fields fields;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && !isBlank(line[i])) {
            ++i;
        }
        fields.add(line.substr(start, i - start), start + 1);
    }
    return fields;
}

const char* columnName(std::size_t columns, std::size_t index) {
    static const char* const timed[] = {"time", "x", "y", "z"};
    return timed[index + timedColumns - columns];
}

const char* layoutOf(std::size_t columns) {
    return columns == timedColumns ? "4 values (time, x, y, z)" : "3 values (x, y, z)";
}
}  // namespace

SampleReader::SampleReader(std::istream& in, Units units)
    : in_(in), units_(units), chunk_(readChunkBytes) {
    line_.reserve(maxLineLength + 1);
}

SampleReader::Status SampleReader::next(InputSample& sample, InputError& error) {
    while (readLine()) {
        ++lineNumber_;
        const LineKind kind = parseLine(sample, error);
        if (kind == LineKind::Sample) {
            return Status::Sample;
        }
        if (kind == LineKind::Bad) {
            return Status::Bad;
        }
    }
    return Status::End;
}

// Takes the next line into line_, keeping at most maxLineLength + 1 bytes of
// it: enough to tell that it is too long. False at the end of the input.
bool SampleReader::readLine() {
    line_.clear();
    lineTruncated_ = false;
    bool gotBytes = false;
    while (true) {
        if (chunkStart_ == chunkEnd_) {
            in_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
            chunkStart_ = 0;
            chunkEnd_ = static_cast<std::size_t>(in_.gcount());
            bytesRead_ += chunkEnd_;
            readFailed_ = readFailed_ || in_.bad();
            if (chunkEnd_ == 0) {
                return gotBytes;  // a last line without a newline still counts
            }
        }
        gotBytes = true;
        const char* begin = chunk_.data() + chunkStart_;
        const std::size_t available = chunkEnd_ - chunkStart_;
        const void* newline = std::memchr(begin, '\n', available);
        const std::size_t length =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin)
                    : available;
        const std::size_t room = maxLineLength + 1 - line_.size();
        line_.append(begin, length < room ? length : room);
        lineTruncated_ = lineTruncated_ || length > room;
        chunkStart_ += length;
        if (newline) {
            ++chunkStart_;
            return true;
        }
    }
}

SampleReader::LineKind SampleReader::parseLine(InputSample& sample, InputError& error) {
    std::string_view text = line_;
    if (lineNumber_ == 1 && text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        text.remove_prefix(byteOrderMark.size());
    }
    if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    if (lineTruncated_ || text.size() > maxLineLength) {
        return reject(maxLineLength + 1,
                      "expected a line of at most " + std::to_string(maxLineLength) + " bytes",
                      error);
    }
    const std::size_t firstVisible = text.find_first_not_of(" \t");
    if (firstVisible == std::string_view::npos || text[firstVisible] == '#') {
        return LineKind::Ignored;
    }
    if (separator_ == Separator::Unknown) {
        separator_ = text.find(',') != std::string_view::npos ? Separator::Comma : Separator::Blank;
    }
    const Fields fields =
        separator_ == Separator::Comma ? splitAtCommas(text) : splitAtBlanks(text);
    if (!sawContent_) {
        sawContent_ = true;
        float ignored = 0;
        if (parseDecimal(fields.field[0].text, ignored) == NumberStatus::NotANumber) {
            takeColumnsFromHeader(fields.count);
            return LineKind::Ignored;
        }
    }
    if (columns_ == 0 && (fields.count == sampleColumns || fields.count == timedColumns)) {
        columns_ = fields.count;
        columnsLine_ = lineNumber_;
    }
    if (fields.count != columns_) {
        const std::size_t allowed = columns_ == 0 ? timedColumns : columns_;
        const std::size_t column =
            fields.count > allowed ? fields.field[allowed].column : text.size() + 1;
        return reject(column, columnCountMessage(fields.count), error);
    }
    float values[timedColumns] = {};
    for (std::size_t i = 0; i < columns_; ++i) {
        const Field& field = fields.field[i];
        const bool isTime = columns_ == timedColumns && i == 0;  // never scaled
        if (!readValue(field.text, field.column, columnName(columns_, i),
                       isTime ? Units::G : units_, values[i], error)) {
            return LineKind::Bad;
        }
    }
    const float* xyz = values + (columns_ - sampleColumns);
    sample = {xyz[0], xyz[1], xyz[2]};
    return LineKind::Sample;
}

// A header names the columns the samples will have, when it has as many
// names as a layout allows; otherwise the first sample line decides.
void SampleReader::takeColumnsFromHeader(std::size_t names) {
    if (names == sampleColumns || names == timedColumns) {
        columns_ = names;
        columnsLine_ = lineNumber_;
    }
}

std::string SampleReader::columnCountMessage(std::size_t found) const {
    const char* separator = separator_ == Separator::Comma ? "commas" : "blanks";
    std::string expected = columns_ == 0 ? std::string("3 values (x, y, z) or 4 (time, x, y, z)")
                                         : std::string(layoutOf(columns_)) + " as on line " +
                                               std::to_string(columnsLine_);
    return "expected " + expected + ", separated by " + separator + ", found " +
           std::to_string(found);
}

bool SampleReader::readValue(std::string_view text, std::size_t column, const char* name,
                             Units units, float& value, InputError& error) const {
    const auto fail = [&](const std::string& expected) {
        const std::string found = text.empty() ? "an empty field" : quoted(text);
        reject(column, "expected " + expected + " for " + name + ", found " + found, error);
        return false;
    };
    NumberStatus status = NumberStatus::Ok;
    if (units == Units::G) {
        status = parseDecimal(text, value);
    } else {
        double metresPerSecondSquared = 0;
        status = parseDecimal(text, metresPerSecondSquared);
        value = static_cast<float>(metresPerSecondSquared / standardGravity);
        if (status == NumberStatus::Ok && std::isfinite(metresPerSecondSquared) &&
            !std::isfinite(value)) {
            status = NumberStatus::OutOfRange;
        }
    }
    if (status == NumberStatus::NotANumber) {
        return fail("a number");
    }
    if (status == NumberStatus::OutOfRange) {
        return fail("a number within the range of a 32-bit float");
    }
    return true;
}

SampleReader::LineKind SampleReader::reject(std::size_t column, std::string message,
                                            InputError& error) const {
    error.line = lineNumber_;
    error.column = column;
    error.message = std::move(message);
    return LineKind::Bad;
}

}  // namespace pexlan::replay
