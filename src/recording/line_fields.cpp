#include "line_fields.h"

#include <cstring>

#include "number_text.h"

namespace pexlan_sports::recording {

namespace {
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
}  // namespace

Separator separatorShownBy(std::string_view line) {
    bool quoted = false;
    Separator found = Separator::Blank;
    for (const char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == ';') {
            return Separator::Semicolon;
        } else if (!quoted && c == ',') {
            found = Separator::Comma;
        }
    }
    return found;
}

char separatorChar(Separator separator) {
    return separator == Separator::Comma ? ',' : separator == Separator::Semicolon ? ';' : '\0';
}

const char* separatorName(Separator separator) {
    return separator == Separator::Comma       ? "commas"
           : separator == Separator::Semicolon ? "semicolons"
                                               : "blanks";
}

FieldCursor::FieldCursor(std::string_view line, Separator separator)
    : line_(line), separator_(separatorChar(separator)), at_(skipBlanks(line, 0)) {
    done_ = separator_ == 0 && at_ == line_.size();
}

bool FieldCursor::fail(std::size_t column, const char* why) {
    error_ = why;
    errorColumn_ = column;
    done_ = true;
    return false;
}

// With a separator, a line of n separators has n + 1 fields, empty ones
// included; with blanks, the runs of blanks between fields separate them.
bool FieldCursor::next(Field& field) {
    if (done_) {
        return false;
    }
    const std::size_t start = at_;
    std::size_t i = start;
    if (i < line_.size() && line_[i] == '"') {
        const std::size_t past = pastClosingQuote(line_, i);
        if (past == std::string_view::npos) {
            return fail(start + 1, "expected a closing quote for the field starting here");
        }
        field = {line_.substr(start + 1, past - start - 2), start + 1};
        i = separator_ == 0 ? past : skipBlanks(line_, past);
    } else {
        const auto isEnd = [this](char c) {
            return separator_ == 0 ? isBlank(c) : c == separator_;
        };
        while (i < line_.size() && !isEnd(line_[i])) {
            ++i;
        }
        std::size_t end = i;
        while (separator_ != 0 && end > start && isBlank(line_[end - 1])) {
            --end;
        }
        field = {line_.substr(start, end - start), start + 1};
    }
    if (i == line_.size()) {
        done_ = true;
        return true;
    }
    const bool separated = separator_ == 0 ? isBlank(line_[i]) : line_[i] == separator_;
    if (!separated) {
        return fail(i + 1, "expected a separator after the closing quote");
    }
    at_ = skipBlanks(line_, i + 1);
    done_ = separator_ == 0 && at_ == line_.size();
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isName(std::string_view field) {
    if (field.empty() || std::strchr("0123456789+-.", field[0]) != nullptr) {
        return false;
    }
    double ignored = 0;
    return pexlan::tools::parseDecimal(field, ignored) == pexlan::tools::NumberStatus::NotANumber;
}

}  // namespace pexlan_sports::recording
