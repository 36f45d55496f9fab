// The fields of one line of a recording, as spreadsheets and loggers write
// them: separated by commas, semicolons (where the comma is the decimal
// mark) or runs of tabs and spaces; blanks around a field trimmed; any field
// possibly in double quotes, a doubled quote inside standing for one.
#ifndef PEXLAN_RECORDING_LINE_FIELDS_H
#define PEXLAN_RECORDING_LINE_FIELDS_H

#include <cstddef>
#include <string_view>

namespace pexlan_sports::recording {

// What separates fields: a comma, a semicolon, or runs of blanks.
enum class Separator { Unknown, Comma, Semicolon, Blank };

// The separator a file's first line shows: a semicolon anywhere outside
// quotes wins (its commas are then decimal commas, refused with a hint),
// then a comma, else blanks.
Separator separatorShownBy(std::string_view line);

// The separator's character; 0 for blanks.
char separatorChar(Separator separator);

// Its name in messages: "commas", "semicolons" or "blanks".
const char* separatorName(Separator separator);

struct Field {
    std::string_view text;  // unquoted, blanks around it trimmed
    std::size_t column;     // 1-based byte where it starts (its opening quote when quoted)
};

// Walks a line's fields from the left.
class FieldCursor {
  public:
    FieldCursor(std::string_view line, Separator separator);

    // The next field into `field`; false at the end of the line or at a
    // malformed field, which error() then describes.
    bool next(Field& field);

    // Why the line cannot be split, and the 1-based column where; nullptr
    // while it can.
    const char* error() const { return error_; }
    std::size_t errorColumn() const { return errorColumn_; }

  private:
    bool fail(std::size_t column, const char* why);

    std::string_view line_;
    char separator_;  // 0 for blanks
    std::size_t at_;  // where the next field starts
    bool done_ = false;
    const char* error_ = nullptr;
    std::size_t errorColumn_ = 0;
};

// A tab or a space.
inline bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// `text` without the blanks around it.
std::string_view trimmed(std::string_view text);

// A name in a header: not empty and not number-like (starting with a digit,
// sign or point, or reading as a number such as nan), so that a line of
// malformed numbers is reported instead of being taken for a header.
bool isName(std::string_view field);

}  // namespace pexlan_sports::recording

#endif  // PEXLAN_RECORDING_LINE_FIELDS_H
