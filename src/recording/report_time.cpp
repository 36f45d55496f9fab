#include "report_time.h"

#include <algorithm>
#include <array>
#include <limits>

namespace pexlan_sports::recording {

namespace {
constexpr long maxExponent = 1000000;  // powers of ten; far beyond any time that fits
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();

struct UnitNames {
    const char* name;
    const char* words;
    TimeUnit unit;
    int exponent;  // powers of ten from the unit to a microsecond
};

constexpr UnitNames unitNames[] = {
    {"s", "seconds", TimeUnit::Seconds, 6},
    {"ms", "milliseconds", TimeUnit::Milliseconds, 3},
    {"us", "microseconds", TimeUnit::Microseconds, 0},
    {"ns", "nanoseconds", TimeUnit::Nanoseconds, -3},
};

const UnitNames& namesOf(TimeUnit unit) {
    return unitNames[static_cast<int>(unit)];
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
    if (value == 0) {
        return 0;  // zeros appended to zero, however many the exponent asks for
    }
    for (; position < integerDigits; ++position) {  // zeros the exponent appends
        if (value > largest / 10) {
            return std::nullopt;
        }
        value *= 10;
    }
    return value;
}

constexpr int plainDigits = 18;  // below 10^18: fits an int64 with room

// 10^0 to 10^(N - 1).
template <std::size_t N>
constexpr std::array<std::int64_t, N> tenToThe() {
    std::array<std::int64_t, N> powers{};
    std::int64_t power = 1;
    for (std::size_t i = 0; i < N; ++i) {
        powers[i] = power;
        power *= i + 1 < N ? 10 : 1;
    }
    return powers;
}

// The common case in one pass: an optional sign, then digits with at most
// one point among them, at most plainDigits digits in all and no exponent.
// Nothing for any other text, which the exact general path then decides.
// Rounding the quotient q + r / p half away from zero looks only at whether
// r / p reaches a half, as the first dropped digit does.
std::optional<std::int64_t> plainMicroseconds(std::string_view text, int exponent) {
    constexpr std::array<std::int64_t, plainDigits + 1> powersOfTen = tenToThe<plainDigits + 1>();
    std::size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const bool negative = i == 1 && text[0] == '-';
    std::int64_t digits = 0;
    int count = 0;
    int fractionDigits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c) && count < plainDigits) {
            digits = digits * 10 + (c - '0');
            ++count;
            fractionDigits += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const int shift = exponent - fractionDigits;
    std::int64_t magnitude = 0;
    if (shift >= 0) {
        if (digits > largest / powersOfTen[shift]) {
            return std::nullopt;
        }
        magnitude = digits * powersOfTen[shift];
    } else if (-shift <= plainDigits) {
        const std::int64_t divisor = powersOfTen[-shift];
        const std::int64_t rest = digits % divisor;
        magnitude = digits / divisor + (rest >= divisor - rest ? 1 : 0);
    }  // else below a tenth of a microsecond: 0
    return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<TimeUnit> timeUnitNamed(std::string_view name) {
    for (const UnitNames& u : unitNames) {
        if (name == u.name) {
            return u.unit;
        }
    }
    return std::nullopt;
}

const char* timeUnitName(TimeUnit unit) {
    return namesOf(unit).name;
}

const char* timeUnitWords(TimeUnit unit) {
    return namesOf(unit).words;
}

int microsecondExponent(TimeUnit unit) {
    return namesOf(unit).exponent;
}

std::optional<std::int64_t> microsecondsOf(std::string_view text, TimeUnit unit, const char*& why) {
    if (const std::optional<std::int64_t> plain =
            plainMicroseconds(text, microsecondExponent(unit))) {
        return plain;
    }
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

}  // namespace pexlan_sports::recording
