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

// A line cut into fields, or where and why it could not be.
struct Split {
    Fields fields;
    std::size_t errorColumn = 0;  // 0 when the line split
    const char* error = nullptr;
};

std::size_t skipBlanks(std::string_view line, std::size_t i) {
    while (i < line.size() && isBlank(line[i])) {
        ++i;
    }
    return i;
}

// The index just past the quote that closes the field opened at `open`, or
// npos. A doubled quote inside stands for a quote; no number holds one, so
// the field's text keeps it as written.
std::size_t pastClosingQuote(std::string_view line, std::size_t open) {
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] != '"') {
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '"') {
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

// Splits at `separator` (a comma or semicolon, blanks around fields
// trimmed), or at runs of blanks when it is 0.
Split splitLine(std::string_view line, char separator) {
    Split split;
    std::size_t i = skipBlanks(line, 0);
    while (separator != 0 || i < line.size()) {
        const std::size_t start = i;
        if (i < line.size() && line[i] == '"') {
            const std::size_t past = pastClosingQuote(line, i);
            if (past == std::string_view::npos) {
                split.errorColumn = start + 1;
                split.error = "expected a closing quote for the field starting here";
                return split;
            }
            split.fields.add(line.substr(start + 1, past - start - 2), start + 1);
            i = separator == 0 ? past : skipBlanks(line, past);
        } else {
            const auto isEnd = [&](char c) { return separator == 0 ? isBlank(c) : c == separator; };
            while (i < line.size() && !isEnd(line[i])) {
                ++i;
            }
            std::size_t end = i;
            while (separator != 0 && end > start && isBlank(line[end - 1])) {
                --end;
            }
            split.fields.add(line.substr(start, end - start), start + 1);
        }
        if (i == line.size()) {
            return split;
        }
        const bool separated = separator == 0 ? isBlank(line[i]) : line[i] == separator;
        if (!separated) {
            split.errorColumn = i + 1;
            split.error = "expected a separator after the closing quote";
            return split;
        }
        i = skipBlanks(line, i + 1);
    }
    return split;
}

// The separator a file's first line shows: a semicolon anywhere outside
// quotes wins (its commas are then decimal commas, which are refused with a
// hint), then a comma, else blanks.
char separatorShownBy(std::string_view line) {
    bool quoted = false;
    char found = 0;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ';') {
            return ';';
        } else if (!quoted && c == ',') {
            found = ',';
        }
    }
    return found;
}

// A name in a header: not empty and not number-like, so that a line of
// malformed numbers is reported instead of being taken for a header.
bool isName(std::string_view field) {
    if (field.empty() || std::strchr("0123456789+-.", field[0]) != nullptr) {
        return false;
    }
    float ignored = 0;
    return parseDecimal(field, ignored) == NumberStatus::NotANumber;
}

bool isHeader(const Fields& fields) {
    const std::size_t kept = fields.count < keptFields ? fields.count : keptFields;
    for (std::size_t i = 0; i < kept; ++i) {
        if (!isName(fields.field[i].text)) {
            return false;
        }
    }
    return true;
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
            ++samples_;
            return Status::Sample;
        }
        if (kind == LineKind::Bad) {
            return Status::Bad;
        }
    }
    return reportNoSamples(error);
}

SampleReader::Status SampleReader::reportNoSamples(InputError& error) {
    if (samples_ > 0 || lineNumber_ == 0 || reportedNoSamples_) {
        return Status::End;
    }
    reportedNoSamples_ = true;
    reject(0,
           "expected at least one sample, found none in " + std::to_string(lineNumber_) +
               (lineNumber_ == 1 ? " line" : " lines"),
           error);
    return Status::NoSamples;
}

// Takes the next line into line_, keeping at most maxLineLength + 1 bytes of
// it: enough to tell that it is too long. False at the end of the input.
bool SampleReader::readLine() {
    line_.clear();
    lineTruncated_ = false;
    bool gotBytes = false;
    while (true) {
        if (chunkStart_ == chunkEnd_ && !refill()) {
            return gotBytes;  // a last line without a newline still counts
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

// Takes what the input has ready, waiting only when it has nothing: a pipe
// from a live source is read as it comes, not a chunk at a time. False at the
// end of the input.
bool SampleReader::refill() {
    if (beforeWaiting_ && in_.rdbuf()->in_avail() <= 0) {
        beforeWaiting_();
    }
    chunkStart_ = 0;
    chunkEnd_ = 0;
    if (in_.peek() != std::istream::traits_type::eof()) {
        chunkEnd_ = static_cast<std::size_t>(
            in_.readsome(chunk_.data(), static_cast<std::streamsize>(chunk_.size())));
    }
    bytesRead_ += chunkEnd_;
    readFailed_ = readFailed_ || in_.bad();
    return chunkEnd_ > 0;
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
        const char shown = separatorShownBy(text);
        separator_ = shown == ';'   ? Separator::Semicolon
                     : shown == ',' ? Separator::Comma
                                    : Separator::Blank;
    }
    const Split split = splitLine(text, separatorChar());
    if (split.error != nullptr) {
        return reject(split.errorColumn, split.error, error);
    }
    const Fields& fields = split.fields;
    if (!sawContent_) {
        sawContent_ = true;
        if (isHeader(fields)) {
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
    const bool timed = columns_ == timedColumns;
    for (std::size_t i = timed && !readTime_ ? 1 : 0; i < columns_; ++i) {
        const Field& field = fields.field[i];
        const bool isTime = timed && i == 0;  // never scaled
        if (!readValue(field.text, field.column, i, isTime ? Units::G : units_, values[i], error)) {
            return LineKind::Bad;
        }
    }
    timeField_ = timed ? fields.field[0].text : std::string_view();
    timeColumn_ = timed ? fields.field[0].column : 0;
    const float* xyz = values + (columns_ - sampleColumns);
    sample = {xyz[0], xyz[1], xyz[2]};
    return LineKind::Sample;
}

char SampleReader::separatorChar() const {
    return separator_ == Separator::Comma ? ',' : separator_ == Separator::Semicolon ? ';' : '\0';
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
    const char* separator = separator_ == Separator::Comma       ? "commas"
                            : separator_ == Separator::Semicolon ? "semicolons"
                                                                 : "blanks";
    std::string expected = columns_ == 0 ? std::string("3 values (x, y, z) or 4 (time, x, y, z)")
                                         : std::string(layoutOf(columns_)) + " as on line " +
                                               std::to_string(columnsLine_);
    return "expected " + expected + ", separated by " + separator + ", found " +
           std::to_string(found);
}

bool SampleReader::readValue(std::string_view text, std::size_t column, std::size_t index,
                             Units units, float& value, InputError& error) const {
    const auto fail = [&](const std::string& expected) {
        const std::string found =
            text.empty() ? "empty field " + std::to_string(index + 1) : quoted(text);
        std::string message =
            "expected " + expected + " for " + columnName(columns_, index) + ", found " + found;
        if (separator_ == Separator::Semicolon && text.find(',') != std::string_view::npos) {
            message += " (decimal commas are not read: write a point, as in 0.5)";
        }
        reject(column, std::move(message), error);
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
