#include "report_time.h"

#include <algorithm>
#include <limits>

namespace pexlan::replay {

namespace {
constexpr long maxExponent = 1000000;  // powers of ten; far beyond any time that fits
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

// Powers of ten between the unit and a microsecond.
int microsecondExponent(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::Seconds:
            return 6;
        case TimeUnit::Milliseconds:
            return 3;
        case TimeUnit::Microseconds:
            return 0;
        case TimeUnit::Nanoseconds:
            return -3;
    }
    return 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal number's parts as written: sign, the digits with at most one
// point among them, and the power of ten its exponent adds.
struct Decimal {
    bool negative = false;
    std::string_view mantissa;
    std::size_t point = 0;  // the point's index in mantissa, or its size without one
    long exponent = 0;      // clamped to +-maxExponent
};

std::optional<long> exponentOf(std::string_view text) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }
    long exponent = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        exponent = std::min(exponent * 10 + (text[i] - '0'), maxExponent);
    }
    return negative ? -exponent : exponent;
}

std::optional<Decimal> decimalOf(std::string_view text) {
    Decimal d;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        d.negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::size_t i = 0;
    bool sawDigit = false;
    d.point = std::string_view::npos;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (isDigit(text[i])) {
            sawDigit = true;
        } else if (text[i] == '.' && d.point == std::string_view::npos) {
            d.point = i;
        } else {
            return std::nullopt;
        }
    }
    if (!sawDigit) {
        return std::nullopt;
    }
    d.mantissa = text.substr(0, i);
    d.point = std::min(d.point, i);
    if (i < text.size()) {
        const std::optional<long> exponent = exponentOf(text.substr(i + 1));
        if (!exponent) {
            return std::nullopt;
        }
        d.exponent = *exponent;
    }
    return d;
}

// |d| times ten to `shift`, rounded to the nearest integer, halves away from
// zero (the first digit dropped decides); nothing when it does not fit.
std::optional<std::int64_t> roundedMagnitude(const Decimal& d, long shift) {
    // Digits before the point, shifted: how many of the mantissa's digits
    // (from its first) make the integer part.
    const long integerDigits = static_cast<long>(d.point) + d.exponent + shift;
    if (integerDigits < 0) {
        return 0;  // below a tenth
    }
    std::int64_t value = 0;
    long position = 0;  // of the next digit, counted from the mantissa's first
    for (const char c : d.mantissa) {
        if (c == '.') {
            continue;
        }
        const int digit = c - '0';
        if (position == integerDigits) {
            return digit >= 5
                       ? (value == largest ? std::nullopt : std::optional<std::int64_t>(value + 1))
                       : value;
        }
        if (value > (largest - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
        ++position;
    }
    for (; position < integerDigits; ++position) {  // zeros the exponent appends
        if (value > largest / 10) {
            return std::nullopt;
        }
        value *= 10;
    }
    return value;
}
}  // namespace

std::optional<TimeUnit> timeUnitNamed(std::string_view name) {
    if (name == "s") {
        return TimeUnit::Seconds;
    }
    if (name == "ms") {
        return TimeUnit::Milliseconds;
    }
    if (name == "us") {
        return TimeUnit::Microseconds;
    }
    if (name == "ns") {
        return TimeUnit::Nanoseconds;
    }
    return std::nullopt;
}

std::optional<std::int64_t> microsecondsOf(std::string_view text, TimeUnit unit, std::string& why) {
    const std::optional<Decimal> decimal = decimalOf(text);
    if (!decimal) {
        why = "expected a finite decimal number";
        return std::nullopt;
    }
    const std::optional<std::int64_t> magnitude =
        roundedMagnitude(*decimal, microsecondExponent(unit));
    if (!magnitude) {
        why = "expected a time within 2^63 microseconds";
        return std::nullopt;
    }
    return decimal->negative ? -*magnitude : *magnitude;
}

}  // namespace pexlan::replay
