#include "column_names.h"

#include <cstddef>

#include "line_fields.h"

namespace pexlan_sports::recording {

namespace {
struct TimeWord {
    std::string_view word;
    TimeUnit unit;
    bool spelledOut;  // found anywhere in a name, not only at its end
};

constexpr TimeWord timeWords[] = {
    {"s", TimeUnit::Seconds, false},
    {"sec", TimeUnit::Seconds, false},
    {"secs", TimeUnit::Seconds, false},
    {"second", TimeUnit::Seconds, true},
    {"seconds", TimeUnit::Seconds, true},
    {"ms", TimeUnit::Milliseconds, false},
    {"msec", TimeUnit::Milliseconds, false},
    {"millisecond", TimeUnit::Milliseconds, true},
    {"milliseconds", TimeUnit::Milliseconds, true},
    {"us", TimeUnit::Microseconds, false},
    {"\xc2\xb5s", TimeUnit::Microseconds, false},  // micro sign
    {"\xce\xbcs", TimeUnit::Microseconds, false},  // Greek mu
    {"usec", TimeUnit::Microseconds, false},
    {"microsecond", TimeUnit::Microseconds, true},
    {"microseconds", TimeUnit::Microseconds, true},
    {"ns", TimeUnit::Nanoseconds, false},
    {"nsec", TimeUnit::Nanoseconds, false},
    {"nanosecond", TimeUnit::Nanoseconds, true},
    {"nanoseconds", TimeUnit::Nanoseconds, true},
};

struct AccelWord {
    std::string_view word;  // blanks removed
    AccelUnit unit;
};

constexpr AccelWord bracketedAccelUnits[] = {
    {"g", AccelUnit::G},
    {"m/s^2", AccelUnit::MetresPerSecondSquared},
    {"m/s\xc2\xb2", AccelUnit::MetresPerSecondSquared},  // superscript two
    {"m/s2", AccelUnit::MetresPerSecondSquared},
    {"m/s**2", AccelUnit::MetresPerSecondSquared},
    {"m/s/s", AccelUnit::MetresPerSecondSquared},
    {"ms^-2", AccelUnit::MetresPerSecondSquared},
    {"ms-2", AccelUnit::MetresPerSecondSquared},
    {"ms2", AccelUnit::MetresPerSecondSquared},
};

constexpr AccelWord accelSuffixes[] = {
    {"_g", AccelUnit::G},
    {"_ms2", AccelUnit::MetresPerSecondSquared},
};

// Physics Toolbox's g-force meter.
constexpr std::string_view gForceNames[] = {"gfx", "gfy", "gfz"};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isWordBreak(char c) {
    return c == '_' || c == '-' || isBlank(c);
}

// `text` equals `lowerWord` (lower case) apart from letter case and blanks.
bool matchesIgnoringBlanks(std::string_view text, std::string_view lowerWord) {
    std::size_t w = 0;
    for (const char c : text) {
        if (isBlank(c)) {
            continue;
        }
        if (w == lowerWord.size() || lower(c) != lowerWord[w]) {
            return false;
        }
        ++w;
    }
    return w == lowerWord.size();
}

bool endsWith(std::string_view text, std::string_view lowerSuffix) {
    return text.size() >= lowerSuffix.size() &&
           matchesIgnoringBlanks(text.substr(text.size() - lowerSuffix.size()), lowerSuffix);
}

// What a name holds in brackets at its end: "s" of "Time (s)"; nothing
// without brackets there.
std::optional<std::string_view> bracketed(std::string_view name) {
    name = trimmed(name);
    if (name.empty() || (name.back() != ')' && name.back() != ']')) {
        return std::nullopt;
    }
    const char open = name.back() == ')' ? '(' : '[';
    const std::size_t at = name.rfind(open);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    return trimmed(name.substr(at + 1, name.size() - at - 2));
}

std::optional<TimeUnit> timeWordUnit(std::string_view word, bool spelledOutOnly) {
    for (const TimeWord& t : timeWords) {
        if ((t.spelledOut || !spelledOutOnly) && matchesIgnoringBlanks(word, t.word)) {
            return t.unit;
        }
    }
    return std::nullopt;
}
}  // namespace

std::optional<TimeUnit> timeUnitInName(std::string_view name) {
    if (const std::optional<std::string_view> inside = bracketed(name)) {
        return timeWordUnit(*inside, false);
    }
    name = trimmed(name);
    std::size_t wordStart = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isWordBreak(name[i])) {
            continue;
        }
        const std::string_view word = name.substr(wordStart, i - wordStart);
        const bool last = i == name.size();
        if (const auto unit = timeWordUnit(word, !(last && wordStart > 0))) {
            return unit;
        }
        wordStart = i + 1;
    }
    return std::nullopt;
}

std::optional<AccelUnit> accelUnitInName(std::string_view name) {
    if (const std::optional<std::string_view> inside = bracketed(name)) {
        for (const AccelWord& a : bracketedAccelUnits) {
            if (matchesIgnoringBlanks(*inside, a.word)) {
                return a.unit;
            }
        }
        return std::nullopt;
    }
    name = trimmed(name);
    for (const AccelWord& a : accelSuffixes) {
        if (endsWith(name, a.word)) {
            return a.unit;
        }
    }
    for (const std::string_view g : gForceNames) {
        if (matchesIgnoringBlanks(name, g)) {
            return AccelUnit::G;
        }
    }
    return std::nullopt;
}

const char* accelUnitName(AccelUnit unit) {
    return unit == AccelUnit::G ? "g" : "m/s^2";
}

bool sameName(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace pexlan_sports::recording
