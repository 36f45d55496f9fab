// The recording reader behind the C API (pexlan_sports_recording.h says
// what it reads and how it reports): lines parsed where they lie in the
// caller's text, a few reports held back until their times' unit is checked,
// and nothing allocated after creation.
#ifndef PEXLAN_RECORDING_READER_H
#define PEXLAN_RECORDING_READER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "column_names.h"
#include "line_fields.h"
#include "message_text.h"
#include "pexlan_sports_recording.h"
#include "report_time.h"
#include "unit_checks.h"

namespace pexlan_sports::recording {

using Report = PexlanSportsRecordingReport;
using Status = PexlanSportsRecordingStatus;

enum class Times { Checked, Converted, Required };

// A column --columns picks: by 1-based number, or by name when number is 0.
struct ColumnPick {
    std::size_t number = 0;
    std::string name;
};

// The caller's options, checked.
struct ReaderOptions {
    std::optional<TimeUnit> timeUnit;
    std::optional<AccelUnit> accelUnit;
    AccelUnit defaultAccelUnit = AccelUnit::G;
    Times times = Times::Checked;
    int gridRateHz = 0;
    bool spreadsSharedTimes = false;
    std::vector<ColumnPick> picks;  // none, or time, x, y, z, or x, y, z
    std::string axes;
};

// The options in `from`, checked; nothing, with `error` saying why, when
// they are refused.
std::optional<ReaderOptions> readerOptions(const PexlanSportsRecordingOptions& from,
                                           Message& error);

class Reader {
  public:
    explicit Reader(ReaderOptions options);

    Status read(const char* text, std::size_t size, bool endOfInput, Report* reports,
                std::size_t capacity, PexlanSportsRecordingProgress& progress);

    const Message& message() const { return message_; }
    std::size_t warningCount() const { return warningCount_; }
    const Message* warning(std::size_t index) const;
    PexlanSportsRecordingLayout layout() const;

  private:
    // What a column holds. Values index the four picks: time, x, y, z.
    enum Role : std::uint8_t { TimeRole = 0, XRole, YRole, ZRole, NoRole };
    enum class Outcome { Report, Ignored, Bad, Refused };
    enum class LineFound { Line, Overlong, NeedMore, None };

    struct Output {
        Report* reports;
        std::size_t capacity;
        std::size_t written = 0;
        bool full() const { return written == capacity; }
    };

    // A line's result, kept while the times' unit is checked.
    struct Held {
        bool bad;
        Report report;
        double time;  // as written, for the check
        std::uint64_t line;
        std::size_t timeColumn;
        Message message;  // why a bad line is bad
    };

    // A picked column of the header: its name and where it starts.
    struct Name {
        std::string_view text;
        std::size_t column = 0;
    };
    using Names = std::array<Name, 4>;         // time, x, y, z
    using Picks = std::array<std::size_t, 4>;  // their indexes

    static constexpr std::size_t checkedReports = 32;  // reports weighed by the time check
    static constexpr std::size_t heldMost = 48;        // lines held back at most, bad ones included
    static constexpr std::size_t warningsMost = 4;
    static constexpr std::size_t maxFields = PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES + 1;

    Status readLines(const char* text, std::size_t size, bool endOfInput, std::size_t& at,
                     Output& out);
    LineFound nextLine(const char* text, std::size_t size, bool endOfInput, std::size_t& at,
                       std::string_view& line);
    Status finish(Output& out);
    Status route(Outcome outcome, const Report& report, Output& out);
    Status refuse();
    Status deliverHeld(Output& out);
    bool checkHeldTimes();

    Outcome parseLine(std::string_view line, Report& report);
    Outcome readComment(std::string_view comment);
    Outcome readHeader(std::string_view line, bool& isHeader);
    bool pickByName(std::string_view line, std::size_t count, Picks& picks);
    Outcome settleFromFirstLine(std::string_view line);
    bool settle(std::size_t columns, const Picks& picks, const Names& names);
    bool settleUnits(const Names& names);
    Outcome readReport(std::string_view line, Report& report);
    void readPlainLines(const char* text, std::size_t size, std::size_t& at, Output& out);
    bool readPlainLine(std::string_view line, Report& report);
    bool readPlainInOrder(std::string_view line, Report& report);
    const char* plainFieldEnd(const char* p, const char* end) const;
    const char* readPlainValue(const char* p, const char* end, float& value) const;
    bool readPlainTime(std::string_view text, std::size_t column, Report& report);
    Outcome readFields(std::string_view line, Report& report);
    Outcome readField(const Field& field, std::size_t index, Role role, Report& report);
    void noteReport(const Report& report);
    void checkRest();
    void addFinalWarnings();

    MessageText fail(std::size_t column);  // a message on the current line
    MessageText warn();
    Outcome bad(std::size_t column, std::string_view text);
    Outcome tooLong();
    Outcome wrongCount(std::size_t found, std::size_t column);

    ReaderOptions options_;
    Message message_{};
    std::array<Message, warningsMost> warnings_{};
    std::size_t warningCount_ = 0;

    // Where the input is.
    std::uint64_t lineNumber_ = 0;
    std::uint64_t reports_ = 0;  // lines read as reports
    bool skippingOverlong_ = false;
    bool sawContent_ = false;
    bool refused_ = false;
    bool finished_ = false;

    // What the first lines settled.
    Separator separator_ = Separator::Unknown;
    std::size_t columns_ = 0;  // fields on every line once settled, 0 before
    std::uint64_t columnsLine_ = 0;
    std::uint64_t headerLine_ = 0;
    std::uint64_t axesLine_ = 0;
    std::array<char, 64> axes_{};
    std::vector<std::uint8_t> roleAt_;  // Role of each column
    bool hasTime_ = false;
    bool naturalOrder_ = false;  // the columns are x,y,z or time,x,y,z
    char plainSeparator_ = 0;    // a comma or a semicolon, or 0 for blanks
    TimeColumn time_{TimeUnit::Seconds, UnitSource::Default, {}};  // its name aside
    std::array<char, 64> timeName_{};  // the header's name of the time column, cut to its room
    std::size_t timeNameLength_ = 0;
    AccelColumns accel_{AccelUnit::G, UnitSource::Default};

    // Reports held back until their times' unit is checked.
    bool holding_ = false;
    double heldTime_ = 0;               // the current line's time as written, while holding
    std::size_t timeColumnNumber_ = 0;  // where the current line's time starts
    std::size_t heldReports_ = 0;
    std::vector<Held> held_;
    std::size_t heldCount_ = 0;  // entries held
    std::size_t released_ = 0;   // of them, those already given

    // What the warnings weigh.
    std::array<float, restCheckMost> restMagnitudes_{};  // of the first finite reports, g
    std::size_t restCount_ = 0;
    bool restChecked_ = false;
    TimeOrder timeOrder_;
};

}  // namespace pexlan_sports::recording

#endif  // PEXLAN_RECORDING_READER_H
