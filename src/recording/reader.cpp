#include "reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "number_text.h"

namespace pexlan_sports::recording {

namespace {
using pexlan::tools::NumberStatus;
using pexlan::tools::parseDecimal;
using pexlan::tools::parseDecimalAt;

constexpr std::size_t maxLineBytes = PEXLAN_SPORTS_RECORDING_MAX_LINE_BYTES;
constexpr double standardGravity = 9.80665;  // m/s^2 in 1 g
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t sampleColumns = 3;  // x, y, z
constexpr std::size_t timedColumns = 4;   // time, x, y, z
constexpr std::size_t noColumn = static_cast<std::size_t>(-1);
constexpr std::size_t axesTextMost = 63;  // bytes of an axis map's text
constexpr const char* roleNames[] = {"time", "x", "y", "z"};
constexpr std::size_t shownNamesMost = 8;  // header names listed in a message
constexpr double notATime = std::numeric_limits<double>::quiet_NaN();

bool isAllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A value in m/s^2 as g: divided by standard gravity in double and rounded
// once to float, exactly as an axis map in m/s^2 divides a device's report.
float inG(float metresPerSecondSquared) {
    return static_cast<float>(static_cast<double>(metresPerSecondSquared) / standardGravity);
}

// Reads `text`, a value in `unit`, as g. A value in m/s^2 is first read as
// the float a device reports, so that a device's reports recorded as they
// came read back to exactly the values its live session tracked.
NumberStatus readAccel(const char* first, const char* last, AccelUnit unit, float& value,
                       const char*& stop) {
    const NumberStatus status = parseDecimalAt(first, last, value, stop);
    if (status == NumberStatus::Ok && unit == AccelUnit::MetresPerSecondSquared) {
        value = inG(value);
    }
    return status;
}

// The time as written, as a double, for the unit check; NaN when it is not
// a number.
double timeAsWritten(std::string_view text) {
    double value = 0;
    return parseDecimal(text, value) == NumberStatus::Ok ? value : notATime;
}

// Whether the first line is UTF-16 rather than UTF-8: a UTF-16 byte order
// mark, or ASCII with every other byte NUL. Sets the byte order's name.
bool looksLikeUtf16(std::string_view line, const char*& order, bool& withMark) {
    withMark = line.size() >= 2 && ((line[0] == '\xFF' && line[1] == '\xFE') ||
                                    (line[0] == '\xFE' && line[1] == '\xFF'));
    if (withMark) {
        order = line[0] == '\xFF' ? "little-endian" : "big-endian";
        return true;
    }
    if (line.size() >= 2 && (line[0] == '\0') != (line[1] == '\0')) {
        order = line[1] == '\0' ? "little-endian" : "big-endian";
        return true;
    }
    return false;
}

bool setUnit(std::int32_t number, std::optional<TimeUnit>& unit) {
    if (number < PEXLAN_SPORTS_TIME_UNSTATED || number > PEXLAN_SPORTS_TIME_NS) {
        return false;
    }
    unit.reset();
    if (number != PEXLAN_SPORTS_TIME_UNSTATED) {
        unit = static_cast<TimeUnit>(number - PEXLAN_SPORTS_TIME_S);
    }
    return true;
}

bool setUnit(std::int32_t number, std::optional<AccelUnit>& unit) {
    if (number < PEXLAN_SPORTS_ACCEL_UNSTATED || number > PEXLAN_SPORTS_ACCEL_MS2) {
        return false;
    }
    unit.reset();
    if (number != PEXLAN_SPORTS_ACCEL_UNSTATED) {
        unit = number == PEXLAN_SPORTS_ACCEL_G ? AccelUnit::G : AccelUnit::MetresPerSecondSquared;
    }
    return true;
}

// The picks of a --columns list: 3 or 4 column numbers or names.
bool readPicks(const char* text, std::vector<ColumnPick>& picks, Message& error) {
    std::string_view rest(text);
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view entry = trimmed(rest.substr(0, comma));
        ColumnPick pick;
        if (isAllDigits(entry)) {
            std::size_t number = 0;
            for (const char c : entry) {
                number = std::min(number * 10 + static_cast<std::size_t>(c - '0'), noColumn / 16);
            }
            pick.number = number;
        } else {
            pick.name = entry;
        }
        if (entry.empty() || (isAllDigits(entry) && pick.number == 0)) {
            MessageText(error, 0, 0)
                << "--columns expects column numbers from 1 or names from the header, found "
                << Quoted{entry};
            return false;
        }
        picks.push_back(pick);
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (picks.size() != sampleColumns && picks.size() != timedColumns) {
        MessageText(error, 0, 0) << "--columns expects 3 columns (x, y, z) or 4 (time, x, y, z), "
                                    "found "
                                 << static_cast<std::uint64_t>(picks.size());
        return false;
    }
    return true;
}
}  // namespace

std::optional<ReaderOptions> readerOptions(const PexlanSportsRecordingOptions& from,
                                           Message& error) {
    ReaderOptions options;
    std::optional<AccelUnit> defaultAccel;
    const bool unitsKnown = setUnit(from.time_unit, options.timeUnit) &&
                            setUnit(from.accel_unit, options.accelUnit) &&
                            setUnit(from.default_accel_unit, defaultAccel);
    if (!unitsKnown || from.times < PEXLAN_SPORTS_RECORDING_TIMES_CHECKED ||
        from.times > PEXLAN_SPORTS_RECORDING_TIMES_REQUIRED || from.grid_rate_hz < 0) {
        MessageText(error, 0, 0) << "expected known units, times and a grid rate of 0 or more";
        return std::nullopt;
    }
    options.defaultAccelUnit = defaultAccel.value_or(AccelUnit::G);
    options.times = static_cast<Times>(from.times);
    options.gridRateHz = from.grid_rate_hz;
    options.spreadsSharedTimes = from.spreads_shared_times != 0;
    if (from.columns != nullptr && !readPicks(from.columns, options.picks, error)) {
        return std::nullopt;
    }
    if (from.axes != nullptr) {
        options.axes = trimmed(from.axes);
        if (options.axes.size() > axesTextMost) {
            MessageText(error, 0, 0)
                << "expected an axis map of at most 63 bytes, found " << Quoted{options.axes};
            return std::nullopt;
        }
    }
    return options;
}

Reader::Reader(ReaderOptions options)
    : options_(std::move(options)), roleAt_(maxFields, NoRole), held_(heldMost) {}

const Message* Reader::warning(std::size_t index) const {
    return index < warningCount_ ? &warnings_[index] : nullptr;
}

PexlanSportsRecordingLayout Reader::layout() const {
    PexlanSportsRecordingLayout layout{};
    layout.known = columns_ > 0 ? 1 : 0;
    layout.has_time = hasTime_ ? 1 : 0;
    layout.time_unit = hasTime_ ? PEXLAN_SPORTS_TIME_S + static_cast<int>(time_.unit) : 0;
    layout.time_unit_from = static_cast<std::int32_t>(time_.source);
    layout.accel_unit =
        accel_.unit == AccelUnit::G ? PEXLAN_SPORTS_ACCEL_G : PEXLAN_SPORTS_ACCEL_MS2;
    layout.accel_unit_from = static_cast<std::int32_t>(accel_.source);
    layout.header_line = headerLine_;
    layout.axes_line = axesLine_;
    std::memcpy(layout.axes, axes_.data(), sizeof layout.axes);
    return layout;
}

// ---- reading the text --------------------------------------------------

Status Reader::read(const char* text, std::size_t size, bool endOfInput, Report* reports,
                    std::size_t capacity, PexlanSportsRecordingProgress& progress) {
    Output out{reports, capacity};
    std::size_t at = 0;
    const Status status =
        refused_ ? PEXLAN_SPORTS_RECORDING_REFUSED : readLines(text, size, endOfInput, at, out);
    progress.bytes_used = at;
    progress.reports_written = out.written;
    return status;
}

Status Reader::readLines(const char* text, std::size_t size, bool endOfInput, std::size_t& at,
                         Output& out) {
    while (true) {
        if (const Status held = deliverHeld(out); held != PEXLAN_SPORTS_RECORDING_MORE) {
            return held;
        }
        if (!holding_ && columns_ > 0 && !skippingOverlong_) {
            readPlainLines(text, size, at, out);
        }
        if (!holding_ && out.full()) {
            return PEXLAN_SPORTS_RECORDING_FULL;
        }
        std::string_view line;
        const LineFound found = nextLine(text, size, endOfInput, at, line);
        if (found == LineFound::NeedMore) {
            return PEXLAN_SPORTS_RECORDING_MORE;
        }
        if (found == LineFound::None) {
            return finish(out);
        }
        ++lineNumber_;
        heldTime_ = notATime;
        Report report{};
        const Outcome outcome = found == LineFound::Overlong ? tooLong() : parseLine(line, report);
        if (const Status status = route(outcome, report, out);
            status != PEXLAN_SPORTS_RECORDING_MORE) {
            return status;
        }
    }
}

// The next line of text from `at`, without its '\n'. A line is complete at
// its '\n', or at the end of the input; one that cannot fit the longest line
// is Overlong at once, and the rest of it is skipped as it comes.
Reader::LineFound Reader::nextLine(const char* text, std::size_t size, bool endOfInput,
                                   std::size_t& at, std::string_view& line) {
    while (skippingOverlong_ && at < size) {
        const void* newline = std::memchr(text + at, '\n', size - at);
        skippingOverlong_ = newline == nullptr;
        at = skippingOverlong_
                 ? size
                 : static_cast<std::size_t>(static_cast<const char*>(newline) - text) + 1;
    }
    const std::size_t available = size - at;
    if (available == 0) {
        return endOfInput && !skippingOverlong_ ? LineFound::None : LineFound::NeedMore;
    }
    const char* start = text + at;
    const void* newline = std::memchr(start, '\n', available);
    if (newline != nullptr) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
        line = std::string_view(start, length);
        at += length + 1;
        return LineFound::Line;
    }
    // Room for the longest line and its '\r': any more and it is too long.
    if (available > maxLineBytes + 1) {
        at = size;
        skippingOverlong_ = !endOfInput;
        return LineFound::Overlong;
    }
    if (endOfInput) {
        line = std::string_view(start, available);
        at = size;
        return LineFound::Line;
    }
    return LineFound::NeedMore;
}

// Hands a line's outcome on: to the caller, or to the held entries while the
// times' unit is not checked yet. MORE means "go on".
Status Reader::route(Outcome outcome, const Report& report, Output& out) {
    if (outcome == Outcome::Ignored) {
        return PEXLAN_SPORTS_RECORDING_MORE;
    }
    if (outcome == Outcome::Refused) {
        return refuse();
    }
    const bool isBad = outcome == Outcome::Bad;
    if (!holding_) {
        if (isBad) {
            return PEXLAN_SPORTS_RECORDING_BAD_LINE;
        }
        out.reports[out.written++] = report;
        return PEXLAN_SPORTS_RECORDING_MORE;
    }
    Held& entry = held_[heldCount_++];
    entry.bad = isBad;
    entry.report = report;
    entry.time = heldTime_;
    entry.line = lineNumber_;
    entry.timeColumn = timeColumnNumber_;
    if (isBad) {
        copyMessage(message_, entry.message);
    }
    heldReports_ += isBad ? 0 : 1;
    if ((heldReports_ == checkedReports || heldCount_ == heldMost) && !checkHeldTimes()) {
        return refuse();
    }
    return PEXLAN_SPORTS_RECORDING_MORE;
}

Status Reader::refuse() {
    refused_ = true;
    return PEXLAN_SPORTS_RECORDING_REFUSED;
}

// Checks the held times' unit; when they make a device's rate, the held
// entries are released in order. False, with message_ saying why, when not.
bool Reader::checkHeldTimes() {
    holding_ = false;
    double times[heldMost];
    std::size_t count = 0;
    const Held* first = nullptr;
    for (std::size_t i = 0; i < heldCount_; ++i) {
        const Held& entry = held_[i];
        if (std::isfinite(entry.time)) {  // a bad line's time counts, if it is a number
            first = first != nullptr ? first : &entry;
            times[count++] = entry.time;
        }
    }
    return first == nullptr ||
           timesMakeADeviceRate(
               times, count,
               {time_.unit, time_.source, std::string_view(timeName_.data(), timeNameLength_)},
               options_.gridRateHz, MessageText(message_, first->line, first->timeColumn));
}

// Gives the held entries, once released, in order: MORE when all are out.
Status Reader::deliverHeld(Output& out) {
    if (holding_ || heldCount_ == 0) {
        return PEXLAN_SPORTS_RECORDING_MORE;
    }
    while (released_ < heldCount_) {
        const Held& entry = held_[released_];
        if (entry.bad) {
            ++released_;
            copyMessage(entry.message, message_);
            return PEXLAN_SPORTS_RECORDING_BAD_LINE;
        }
        if (out.full()) {
            return PEXLAN_SPORTS_RECORDING_FULL;
        }
        out.reports[out.written++] = entry.report;
        ++released_;
    }
    released_ = 0;
    heldCount_ = 0;
    return PEXLAN_SPORTS_RECORDING_MORE;
}

// At the end of the input: the held entries checked and given, then the
// warnings that need the whole input, and a refusal for lines without a
// single report.
Status Reader::finish(Output& out) {
    if (holding_ && !checkHeldTimes()) {
        return refuse();
    }
    if (const Status held = deliverHeld(out); held != PEXLAN_SPORTS_RECORDING_MORE) {
        return held;
    }
    if (!finished_) {
        finished_ = true;
        addFinalWarnings();
        if (reports_ == 0 && lineNumber_ > 0) {
            fail(0) << "expected at least one sample, found none in " << lineNumber_
                    << (lineNumber_ == 1 ? " line" : " lines");
            return refuse();
        }
    }
    return PEXLAN_SPORTS_RECORDING_END;
}

void Reader::addFinalWarnings() {
    if (!restChecked_) {
        checkRest();
    }
    if (warningCount_ < warningsMost && options_.times != Times::Checked &&
        mostReportsDropped(timeOrder_, options_.spreadsSharedTimes, warn())) {
        ++warningCount_;
    }
}

// ---- one line ----------------------------------------------------------

MessageText Reader::fail(std::size_t column) {
    return MessageText(message_, lineNumber_, column);
}

MessageText Reader::warn() {
    return MessageText(warnings_[warningCount_], 0, 0);
}

Reader::Outcome Reader::bad(std::size_t column, std::string_view text) {
    fail(column) << text;
    return Outcome::Bad;
}

Reader::Outcome Reader::tooLong() {
    fail(maxLineBytes + 1) << "expected a line of at most "
                           << static_cast<std::uint64_t>(maxLineBytes) << " bytes";
    return Outcome::Bad;
}

Reader::Outcome Reader::parseLine(std::string_view line, Report& report) {
    if (lineNumber_ == 1) {
        const char* order = nullptr;
        bool withMark = false;
        if (looksLikeUtf16(line, order, withMark)) {
            fail(1) << "expected UTF-8 text, found UTF-16 (" << order
                    << (withMark ? ", with a byte order mark" : "")
                    << "): save the file as UTF-8, for example with iconv -f UTF-16 -t UTF-8";
            return Outcome::Refused;
        }
        if (line.substr(0, byteOrderMark.size()) == byteOrderMark) {
            line.remove_prefix(byteOrderMark.size());
        }
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.size() > maxLineBytes) {
        return tooLong();
    }
    const std::size_t firstVisible = line.find_first_not_of(" \t");
    if (firstVisible == std::string_view::npos) {
        return Outcome::Ignored;
    }
    if (line[firstVisible] == '#') {
        return sawContent_ ? Outcome::Ignored : readComment(line.substr(firstVisible + 1));
    }
    if (!sawContent_) {
        sawContent_ = true;
        separator_ = separatorShownBy(line);
        bool isHeader = false;
        const Outcome header = readHeader(line, isHeader);
        if (isHeader) {
            return header;
        }
    }
    if (columns_ == 0) {
        const Outcome settled = settleFromFirstLine(line);
        if (settled != Outcome::Report) {
            return settled;
        }
    }
    return readReport(line, report);
}

// "# axes: MAP" before the first content line names the recording's axes;
// any other comment is ignored.
Reader::Outcome Reader::readComment(std::string_view comment) {
    comment = trimmed(comment);
    constexpr std::string_view key = "axes";
    if (comment.size() <= key.size() || !sameName(comment.substr(0, key.size()), key)) {
        return Outcome::Ignored;
    }
    std::string_view rest = trimmed(comment.substr(key.size()));
    if (rest.empty() || (rest.front() != ':' && rest.front() != '=')) {
        return Outcome::Ignored;
    }
    const std::string_view map = trimmed(rest.substr(1));
    if (axesLine_ != 0) {
        fail(0) << "expected the axes named once, found them again (first on line " << axesLine_
                << ")";
        return Outcome::Refused;
    }
    if (map.empty() || map.size() > axesTextMost) {
        fail(0) << "expected an axis map of 1 to 63 bytes after 'axes:', found " << Quoted{map};
        return Outcome::Refused;
    }
    if (!options_.axes.empty() && !sameName(options_.axes, map)) {
        fail(0) << "--axes " << options_.axes << " contradicts the recording, whose axes are "
                << map << ": drop --axes";
        return Outcome::Refused;
    }
    axesLine_ = lineNumber_;
    std::memcpy(axes_.data(), map.data(), map.size());
    return Outcome::Ignored;
}

// ---- the header, and what the first lines settle -----------------------

// A first content line made only of names is the header. Its names may pick
// the columns (--columns by name) and state their units.
Reader::Outcome Reader::readHeader(std::string_view line, bool& isHeader) {
    FieldCursor cursor(line, separator_);
    Field field;
    std::size_t count = 0;
    while (cursor.next(field)) {
        if (!isName(field.text)) {
            return Outcome::Ignored;
        }
        ++count;
    }
    if (cursor.error() != nullptr) {
        return Outcome::Ignored;
    }
    isHeader = true;
    headerLine_ = lineNumber_;
    Picks picks;
    picks.fill(noColumn);
    if (options_.picks.empty() && count != sampleColumns && count != timedColumns) {
        fail(0) << "the header names " << static_cast<std::uint64_t>(count)
                << " columns: pick time, x, y and z with --columns, for example --columns "
                   "1,2,3,4";
        return Outcome::Refused;
    }
    if (options_.picks.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            picks[i + timedColumns - count] = i;
        }
    } else if (!pickByName(line, count, picks)) {
        return Outcome::Refused;
    }
    Names names;
    FieldCursor again(line, separator_);
    for (std::size_t i = 0; again.next(field); ++i) {
        for (std::size_t role = 0; role < picks.size(); ++role) {
            if (picks[role] == i) {
                names[role] = {field.text, field.column};
            }
        }
    }
    return settle(count, picks, names) ? Outcome::Ignored : Outcome::Refused;
}

// The columns --columns picks among the header's `count`, by number or by
// name. False, with message_ saying why, when one is not there.
bool Reader::pickByName(std::string_view line, std::size_t count, Picks& picks) {
    const std::size_t first = timedColumns - options_.picks.size();
    for (std::size_t k = 0; k < options_.picks.size(); ++k) {
        const ColumnPick& pick = options_.picks[k];
        std::size_t index = pick.number > 0 ? pick.number - 1 : noColumn;
        FieldCursor cursor(line, separator_);
        Field field;
        for (std::size_t i = 0; pick.number == 0 && cursor.next(field); ++i) {
            index = sameName(field.text, pick.name) ? i : index;
        }
        if (index >= count) {
            MessageText text = fail(0);
            if (pick.number > 0) {
                text << "--columns picks column " << static_cast<std::uint64_t>(pick.number)
                     << ", but the header names " << static_cast<std::uint64_t>(count);
                return false;
            }
            text << "--columns picks " << Quoted{pick.name}
                 << ", which the header does not name; it names";
            FieldCursor names(line, separator_);
            for (std::size_t i = 0; names.next(field) && i < shownNamesMost; ++i) {
                text << (i == 0 ? " " : ", ") << Quoted{field.text};
            }
            text << (count > shownNamesMost ? ", ..." : "");
            return false;
        }
        picks[first + k] = index;
    }
    return true;
}

// Without a header, the first line read as a report settles the columns:
// 3 or 4 of them, or as many as it has when --columns picks by number.
Reader::Outcome Reader::settleFromFirstLine(std::string_view line) {
    FieldCursor cursor(line, separator_);
    Field field;
    std::size_t count = 0;
    std::size_t extraColumn = line.size() + 1;  // where a field too many starts
    for (; cursor.next(field); ++count) {
        extraColumn = count == timedColumns ? field.column : extraColumn;
    }
    if (cursor.error() != nullptr) {
        return bad(cursor.errorColumn(), cursor.error());
    }
    Picks picks;
    picks.fill(noColumn);
    if (options_.picks.empty()) {
        if (count != sampleColumns && count != timedColumns) {
            return wrongCount(count, extraColumn);
        }
        for (std::size_t i = 0; i < count; ++i) {
            picks[i + timedColumns - count] = i;
        }
        return settle(count, picks, Names{}) ? Outcome::Report : Outcome::Refused;
    }
    const std::size_t first = timedColumns - options_.picks.size();
    for (std::size_t k = 0; k < options_.picks.size(); ++k) {
        const ColumnPick& pick = options_.picks[k];
        if (pick.number == 0) {
            fail(0) << "--columns names " << Quoted{pick.name}
                    << ", but the recording has no header line: pick columns by number";
            return Outcome::Refused;
        }
        if (pick.number > count) {
            fail(0) << "--columns picks column " << static_cast<std::uint64_t>(pick.number)
                    << ", but the line has " << static_cast<std::uint64_t>(count);
            return Outcome::Refused;
        }
        picks[first + k] = pick.number - 1;
    }
    return settle(count, picks, Names{}) ? Outcome::Report : Outcome::Refused;
}

bool Reader::settle(std::size_t columns, const Picks& picks, const Names& names) {
    for (std::size_t role = 0; role < picks.size(); ++role) {
        for (std::size_t other = 0; other < role; ++other) {
            if (picks[role] != noColumn && picks[role] == picks[other]) {
                fail(0) << "--columns picks column " << static_cast<std::uint64_t>(picks[role] + 1)
                        << " twice";
                return false;
            }
        }
    }
    columns_ = columns;
    columnsLine_ = lineNumber_;
    for (std::size_t role = 0; role < picks.size(); ++role) {
        if (picks[role] != noColumn) {
            roleAt_[picks[role]] = static_cast<std::uint8_t>(role);
        }
    }
    hasTime_ = picks[TimeRole] != noColumn;
    plainSeparator_ = separatorChar(separator_);
    naturalOrder_ = true;
    for (std::size_t i = 0; i < columns_; ++i) {
        naturalOrder_ = naturalOrder_ && roleAt_[i] == i + timedColumns - columns_;
    }
    naturalOrder_ = naturalOrder_ && (columns_ == sampleColumns || columns_ == timedColumns);
    if (options_.times == Times::Required && !hasTime_) {
        fail(0) << "--resample needs a time column: "
                << (options_.picks.empty() ? "expected 4 values (time, x, y, z), found 3"
                                           : "give --columns a time column first");
        return false;
    }
    holding_ = hasTime_ && options_.times != Times::Checked && options_.gridRateHz > 0;
    return settleUnits(names);
}

// The units: what the header's names state, else what the caller states,
// else the defaults; a caller's unit that contradicts the header's is
// refused.
bool Reader::settleUnits(const Names& names) {
    const Name& timeName = names[TimeRole];
    const std::optional<TimeUnit> statedTime = timeUnitInName(timeName.text);
    if (hasTime_ && statedTime && options_.timeUnit && *statedTime != *options_.timeUnit) {
        fail(timeName.column) << "--time-unit " << timeUnitName(*options_.timeUnit)
                              << " contradicts the header, whose " << Quoted{timeName.text}
                              << " says " << timeUnitWords(*statedTime) << ": drop --time-unit";
        return false;
    }
    time_ = statedTime          ? TimeColumn{*statedTime, UnitSource::Header, {}}
            : options_.timeUnit ? TimeColumn{*options_.timeUnit, UnitSource::Caller, {}}
                                : TimeColumn{TimeUnit::Seconds, UnitSource::Default, {}};
    // The header's text is the caller's and gone by the time a message may
    // quote the name: keep a copy.
    timeNameLength_ = std::min(timeName.text.size(), timeName_.size());
    std::copy_n(timeName.text.begin(), timeNameLength_, timeName_.begin());
    std::optional<AccelUnit> statedAccel;
    const Name* statedBy = nullptr;
    for (std::size_t role = XRole; role <= ZRole; ++role) {
        const std::optional<AccelUnit> unit = accelUnitInName(names[role].text);
        if (unit && statedAccel && *unit != *statedAccel) {
            fail(names[role].column)
                << "expected the same unit for x, y and z, found " << Quoted{statedBy->text}
                << " and " << Quoted{names[role].text};
            return false;
        }
        if (unit) {
            statedAccel = unit;
            statedBy = &names[role];
        }
    }
    if (statedAccel && options_.accelUnit && *statedAccel != *options_.accelUnit) {
        fail(statedBy->column) << "--units " << (*options_.accelUnit == AccelUnit::G ? "g" : "ms2")
                               << " contradicts the header, whose " << Quoted{statedBy->text}
                               << " says " << accelUnitName(*statedAccel) << ": drop --units";
        return false;
    }
    accel_ = statedAccel          ? AccelColumns{*statedAccel, UnitSource::Header}
             : options_.accelUnit ? AccelColumns{*options_.accelUnit, UnitSource::Caller}
                                  : AccelColumns{options_.defaultAccelUnit, UnitSource::Default};
    return true;
}

// ---- reports -----------------------------------------------------------

Reader::Outcome Reader::readReport(std::string_view line, Report& report) {
    const Outcome outcome =
        readPlainLine(line, report) ? Outcome::Report : readFields(line, report);
    if (outcome == Outcome::Report) {
        noteReport(report);
    }
    return outcome;
}

// The common line in one pass, straight from the text: separated by commas or
// semicolons, each value a number right up to its separator, no quotes and
// no blanks around. False for anything else, which readFields() then reads,
// with the same result or the reason it is refused.
bool Reader::readPlainLine(std::string_view line, Report& report) {
    if (plainSeparator_ == 0) {
        return false;
    }
    if (naturalOrder_) {
        return readPlainInOrder(line, report);
    }
    const char* p = line.data();
    const char* const end = p + line.size();
    float values[3] = {};
    std::size_t index = 0;
    while (true) {
        if (index == columns_) {
            return false;
        }
        const std::uint8_t role = roleAt_[index];
        const char* fieldEnd = nullptr;
        if (role == NoRole || role == TimeRole) {
            fieldEnd = plainFieldEnd(p, end);
            if (fieldEnd == nullptr ||
                (role == TimeRole &&
                 !readPlainTime(std::string_view(p, static_cast<std::size_t>(fieldEnd - p)),
                                static_cast<std::size_t>(p - line.data()) + 1, report))) {
                return false;
            }
        } else {
            fieldEnd = readPlainValue(p, end, values[role - XRole]);
            if (fieldEnd == nullptr || (fieldEnd != end && *fieldEnd != plainSeparator_)) {
                return false;
            }
        }
        ++index;
        if (fieldEnd == end) {
            break;
        }
        p = fieldEnd + 1;
    }
    if (index != columns_) {
        return false;
    }
    report.t_us = hasTime_ ? report.t_us : 0;
    report.x = values[0];
    report.y = values[1];
    report.z = values[2];
    return true;
}

// The same for the layouts every recorder writes, x,y,z or time,x,y,z, in
// that order: no column looked up, no field skipped.
bool Reader::readPlainInOrder(std::string_view line, Report& report) {
    const char* p = line.data();
    const char* const end = p + line.size();
    report.t_us = 0;
    if (hasTime_) {
        const char* timeEnd = plainFieldEnd(p, end);
        if (timeEnd == nullptr || timeEnd == end ||
            !readPlainTime(std::string_view(p, static_cast<std::size_t>(timeEnd - p)), 1, report)) {
            return false;
        }
        p = timeEnd + 1;
    }
    float* values[3] = {&report.x, &report.y, &report.z};
    for (int axis = 0; axis < 3; ++axis) {
        const char* stop = readPlainValue(p, end, *values[axis]);
        const bool last = axis == 2;
        if (stop == nullptr || (last ? stop != end : stop == end || *stop != plainSeparator_)) {
            return false;
        }
        p = stop + 1;
    }
    return true;
}

// Where an unquoted field that starts at `p` ends: at the next separator, or
// the line's end; nullptr when it starts with a quote or a blank.
const char* Reader::plainFieldEnd(const char* p, const char* end) const {
    if (p < end && (*p == '"' || isBlank(*p))) {
        return nullptr;
    }
    const void* next = std::memchr(p, plainSeparator_, static_cast<std::size_t>(end - p));
    return next != nullptr ? static_cast<const char*>(next) : end;
}

// A value as readAccel() reads it, when it is a plain number that fits: no
// '+' in front (from_chars takes none), no underflow, no overflow. The end
// of its text, or nullptr for anything else.
const char* Reader::readPlainValue(const char* p, const char* end, float& value) const {
    const auto [stop, status] = pexlan::tools::fromChars(p, end, value);
    if (status != std::errc()) {
        return nullptr;
    }
    if (accel_.unit == AccelUnit::MetresPerSecondSquared) {
        value = inG(value);
    }
    return stop;
}

// The common case at full speed: lines once the columns are settled, each a
// report on a line of its own in the plain form, parsed straight into the
// caller's array. Stops at the first line that is anything else, which the
// general path then reads from the start, or when the array is full.
void Reader::readPlainLines(const char* text, std::size_t size, std::size_t& at, Output& out) {
    while (!out.full()) {
        const char* start = text + at;
        const void* newline = std::memchr(start, '\n', size - at);
        if (newline == nullptr) {
            return;
        }
        const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
        std::string_view line(start, length);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        Report& report = out.reports[out.written];
        if (line.size() > maxLineBytes || !readPlainLine(line, report)) {
            return;
        }
        at += length + 1;
        ++lineNumber_;
        ++out.written;
        noteReport(report);
    }
}

bool Reader::readPlainTime(std::string_view text, std::size_t column, Report& report) {
    timeColumnNumber_ = column;
    if (text.empty() || isBlank(text.back())) {
        return false;
    }
    if (options_.times == Times::Checked) {
        double ignored = 0;
        report.t_us = 0;
        return parseDecimal(text, ignored) == NumberStatus::Ok;
    }
    const char* why = nullptr;
    const std::optional<std::int64_t> us = microsecondsOf(text, time_.unit, why);
    report.t_us = us.value_or(0);
    heldTime_ = holding_ ? timeAsWritten(text) : 0;
    return us.has_value();
}

// Any line, field by field: the reference every faster path agrees with.
Reader::Outcome Reader::readFields(std::string_view line, Report& report) {
    FieldCursor cursor(line, separator_);
    Field field;
    Field picked[timedColumns];
    std::size_t pickedIndex[timedColumns] = {noColumn, noColumn, noColumn, noColumn};
    std::size_t index = 0;
    std::size_t extraColumn = 0;  // where the first field too many starts
    for (; cursor.next(field); ++index) {
        if (index < columns_ && roleAt_[index] != NoRole) {
            picked[roleAt_[index]] = field;
            pickedIndex[roleAt_[index]] = index;
        }
        extraColumn = index == columns_ ? field.column : extraColumn;
    }
    if (cursor.error() != nullptr) {
        return bad(cursor.errorColumn(), cursor.error());
    }
    if (index != columns_) {
        return wrongCount(index, index > columns_ ? extraColumn : line.size() + 1);
    }
    // In the order the fields stand on the line, so the first bad one is named.
    std::size_t order[timedColumns] = {TimeRole, XRole, YRole, ZRole};
    std::sort(order, order + timedColumns,
              [&](std::size_t a, std::size_t b) { return pickedIndex[a] < pickedIndex[b]; });
    for (const std::size_t role : order) {
        if (pickedIndex[role] != noColumn) {
            const Outcome outcome =
                readField(picked[role], pickedIndex[role], static_cast<Role>(role), report);
            if (outcome != Outcome::Report) {
                return outcome;
            }
        }
    }
    return Outcome::Report;
}

Reader::Outcome Reader::readField(const Field& field, std::size_t index, Role role,
                                  Report& report) {
    const auto failField = [&](const char* expected) {
        MessageText text = fail(field.column);
        text << "expected " << expected << " for " << roleNames[role] << ", found ";
        if (field.text.empty()) {
            text << "empty field " << static_cast<std::uint64_t>(index + 1);
        } else {
            text << Quoted{field.text};
        }
        if (separator_ == Separator::Semicolon && field.text.find(',') != std::string_view::npos) {
            text << " (decimal commas are not read: write a point, as in 0.5)";
        }
        return Outcome::Bad;
    };
    if (role == TimeRole) {
        timeColumnNumber_ = field.column;
        if (options_.times == Times::Checked) {
            double ignored = 0;
            report.t_us = 0;
            const NumberStatus status = parseDecimal(field.text, ignored);
            return status == NumberStatus::Ok ? Outcome::Report
                   : status == NumberStatus::OutOfRange
                       ? failField("a number within the range of a double")
                       : failField("a number");
        }
        const char* why = nullptr;
        const std::optional<std::int64_t> us = microsecondsOf(field.text, time_.unit, why);
        heldTime_ = holding_ ? timeAsWritten(field.text) : 0;
        report.t_us = us.value_or(0);
        return us ? Outcome::Report : failField(why + std::strlen("expected "));
    }
    float value = 0;
    const char* last = field.text.data() + field.text.size();
    const char* stop = nullptr;
    NumberStatus status = readAccel(field.text.data(), last, accel_.unit, value, stop);
    status = status == NumberStatus::Ok && stop != last ? NumberStatus::NotANumber : status;
    if (status == NumberStatus::NotANumber) {
        return failField("a number");
    }
    if (status == NumberStatus::OutOfRange) {
        return failField("a number within the range of a 32-bit float");
    }
    (role == XRole ? report.x : role == YRole ? report.y : report.z) = value;
    return Outcome::Report;
}

Reader::Outcome Reader::wrongCount(std::size_t found, std::size_t column) {
    MessageText text = fail(column);
    text << "expected ";
    if (columns_ == 0) {
        text << "3 values (x, y, z) or 4 (time, x, y, z)";
    } else {
        text << static_cast<std::uint64_t>(columns_) << " values";
        if (options_.picks.empty()) {
            text << (columns_ == timedColumns ? " (time, x, y, z)" : " (x, y, z)");
        }
        text << " as on line " << columnsLine_;
    }
    text << ", separated by " << separatorName(separator_) << ", found "
         << static_cast<std::uint64_t>(found);
    if (columns_ == 0 && found > timedColumns) {
        text << "; --columns picks time, x, y and z from wider lines";
    }
    return Outcome::Bad;
}

void Reader::noteReport(const Report& report) {
    ++reports_;
    if (restCount_ < restCheckMost) {
        const double magnitude =
            std::sqrt(double(report.x) * report.x + double(report.y) * report.y +
                      double(report.z) * report.z);
        if (std::isfinite(magnitude)) {
            restMagnitudes_[restCount_++] = static_cast<float>(magnitude);
        }
        if (restCount_ == restCheckMost) {
            checkRest();
        }
    }
    if (hasTime_ && options_.times != Times::Checked) {
        timeOrder_.add(report.t_us);
    }
}

void Reader::checkRest() {
    restChecked_ = true;
    if (warningCount_ < warningsMost &&
        restBetraysUnit(restMagnitudes_.data(), restCount_, accel_, warn())) {
        ++warningCount_;
    }
}

}  // namespace pexlan_sports::recording
