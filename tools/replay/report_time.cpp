#include "report_time.h"

#include <cstdlib>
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

// A decimal number as its digits, without leading zeros, and the power of
// ten of the last one.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

std::optional<Decimal> decimalOf(std::string_view text) {
    Decimal d;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
    }
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.' && !sawPoint) {
            sawPoint = true;
        } else if (isDigit(text[i])) {
            sawDigit = true;
            if (!d.digits.empty() || text[i] != '0') {
                d.digits += text[i];
            }
            d.exponent -= sawPoint ? 1 : 0;
        } else {
            break;
        }
    }
    if (!sawDigit) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::string exponentText(text.substr(i + 1));
        char* end = nullptr;
        const long exponent = std::strtol(exponentText.c_str(), &end, 10);
        if (exponentText.empty() || *end != '\0' || !isDigit(exponentText.back())) {
            return std::nullopt;
        }
        // Far enough to overflow or to round to zero, yet safe to add to.
        const long clamped = exponent > maxExponent    ? maxExponent
                             : exponent < -maxExponent ? -maxExponent
                                                       : exponent;
        d.exponent += static_cast<int>(clamped);
        i = text.size();
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return d;
}

// The digits times ten to `exponent`, rounded to an integer; nothing when
// it does not fit.
std::optional<std::int64_t> rounded(const std::string& digits, int exponent) {
    const int integerDigits = static_cast<int>(digits.size()) + exponent;
    if (digits.empty() || integerDigits <= 0) {
        const bool half = integerDigits == 0 && !digits.empty() && digits[0] >= '5';
        return half ? 1 : 0;
    }
    std::int64_t value = 0;
    for (int k = 0; k < integerDigits; ++k) {
        const int digit = k < static_cast<int>(digits.size()) ? digits[k] - '0' : 0;
        if (value > (largest - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    const bool roundUp = integerDigits < static_cast<int>(digits.size()) &&
                         digits[static_cast<std::size_t>(integerDigits)] >= '5';
    if (roundUp && value == largest) {
        return std::nullopt;
    }
    return value + (roundUp ? 1 : 0);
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
        rounded(decimal->digits, decimal->exponent + microsecondExponent(unit));
    if (!magnitude) {
        why = "expected a time within 2^63 microseconds";
        return std::nullopt;
    }
    return decimal->negative ? -*magnitude : *magnitude;
}

}  // namespace pexlan::replay
