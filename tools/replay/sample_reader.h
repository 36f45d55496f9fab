// Reads accelerometer samples from text, one sample per line, in constant
// memory whatever the input's length.
//
// Accepted layouts:
//  - values separated by commas (CSV), semicolons (as spreadsheets write CSV
//    where the comma is the decimal mark), or tabs and spaces (TSV, plain
//    columns); the first line that is not blank decides which: semicolons
//    when it has one outside quotes, else commas when it has one, else
//    blanks. Every later line must follow it;
//  - any field may be enclosed in double quotes ("0","0","1");
//  - three values x, y, z per line, or four with a leading time column,
//    which is checked to be a number (unless leaveTimeUnread()) and handed
//    on as text (timeField());
//    the header, when it has 3 or 4 names, or else the first sample line
//    decides which, and every later line must have as many;
//  - an optional header line: the first line that is not blank, when every
//    field is a name: not empty, and neither starting like a number (digit,
//    sign or point) nor reading as one (nan, inf). So "0x1p0,0,1" is a
//    malformed sample, not a header;
//  - blank lines, and lines starting with '#', are skipped; CRLF line ends
//    and a UTF-8 byte order mark are accepted.
// Numbers are decimal, as written by C, Python or spreadsheets. "nan", "inf"
// and "-inf" are accepted and passed to the tracker, which handles them
// (sensor logs use them for dropouts); numbers beyond the range of a 32-bit
// float are rejected. An input that has lines but not one sample is refused.
//
// Errors name the line (1-based, a final line without a newline counts) and
// the column: the 1-based byte, after any byte order mark, where the
// offending field starts (its opening quote when quoted). Column 0 means the
// input as a whole.
#ifndef PEXLAN_REPLAY_SAMPLE_READER_H
#define PEXLAN_REPLAY_SAMPLE_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace pexlan::replay {

enum class Units {
    G,                      // values are in g, passed on unchanged
    MetresPerSecondSquared  // values are in m/s^2, divided by standard gravity
};

struct InputSample {
    float x, y, z;  // g
};

struct InputError {
    std::uint64_t line = 0;  // 1-based
    std::size_t column = 0;  // 1-based, in bytes
    std::string message;     // what was expected, and what was found
};

class SampleReader {
  public:
    static constexpr std::size_t maxLineLength = 4096;  // bytes; longer lines are rejected

    enum class Status {
        Sample,    // `sample` holds the next sample
        End,       // the input is exhausted
        Bad,       // `error` says why the line was rejected; the next call
                   // continues with the line after it
        NoSamples  // the input had lines but none was a sample; `error` says
                   // so (column 0). Reported once, at the end, before End
    };

    SampleReader(std::istream& in, Units units);

    Status next(InputSample& sample, InputError& error);

    // Called whenever the reader is about to wait for input, so that a filter
    // can hand on what it has before it blocks.
    void setBeforeWaiting(std::function<void()> hook) { beforeWaiting_ = std::move(hook); }

    // Hands the time column on as text without reading it as a number
    // first: for a caller that converts it itself, exactly, and names its
    // own errors (pexlan-replay --resample), so each time is parsed once.
    void leaveTimeUnread() { readTime_ = false; }

    std::uint64_t bytesRead() const { return bytesRead_; }
    // The time column's text on the sample just read, unquoted; empty when
    // the input has no time column. Valid until the next call of next().
    std::string_view timeField() const { return timeField_; }
    // Where the time field starts on its line, 1-based; 0 without one.
    std::size_t timeColumn() const { return timeColumn_; }
    // The line just read, 1-based.
    std::uint64_t lineNumber() const { return lineNumber_; }
    // The stream reported an error: End came early.
    bool readFailed() const { return readFailed_; }

  private:
    enum class Separator { Unknown, Comma, Semicolon, Blank };
    enum class LineKind { Sample, Ignored, Bad };

    bool readLine();
    bool refill();
    LineKind parseLine(InputSample& sample, InputError& error);
    Status reportNoSamples(InputError& error);
    char separatorChar() const;  // 0 for blanks
    void takeColumnsFromHeader(std::size_t names);
    std::string columnCountMessage(std::size_t found) const;
    bool readValue(std::string_view text, std::size_t column, std::size_t index, Units units,
                   float& value, InputError& error) const;
    LineKind reject(std::size_t column, std::string message, InputError& error) const;

    std::istream& in_;
    Units units_;
    std::vector<char> chunk_;  // bytes read ahead of the current line
    std::size_t chunkStart_ = 0;
    std::size_t chunkEnd_ = 0;
    std::uint64_t bytesRead_ = 0;
    std::function<void()> beforeWaiting_;

    std::string line_;  // the current line, at most maxLineLength + 1 bytes
    std::uint64_t lineNumber_ = 0;

    // What earlier lines settled (more in the small fields below).
    std::uint64_t samples_ = 0;  // samples returned so far
    std::string_view timeField_;
    std::size_t timeColumn_ = 0;
    std::size_t columns_ = 0;        // 3 or 4 once known, 0 before
    std::uint64_t columnsLine_ = 0;  // the line that decided columns_

    // Small fields, kept together so that they pack without padding.
    Separator separator_ = Separator::Unknown;  // settled by earlier lines
    bool readFailed_ = false;
    bool lineTruncated_ = false;
    bool sawContent_ = false;  // a line that is not blank nor a comment
    bool reportedNoSamples_ = false;
    bool readTime_ = true;  // the time column is checked to be a number
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_SAMPLE_READER_H
