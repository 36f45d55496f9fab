// Floating-point text conversions for standard libraries that lack C++17's
// (the libc++ emscripten builds the page's module with): the same results as
// std::from_chars and std::to_chars, built on strtod and strtof (correctly
// rounded in glibc and musl) and snprintf. number_text.h takes them only
// where std::from_chars and std::to_chars for floats are missing; a test
// compares them with the standard ones natively.
#ifndef PEXLAN_TEXT_PORTABLE_CHARCONV_H
#define PEXLAN_TEXT_PORTABLE_CHARCONV_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace pexlan::tools::portable {

struct FromCharsResult {
    const char* ptr;
    std::errc ec;
};

namespace detail {
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

inline char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The length of `word` (lower case) at p, letter case aside; 0 when it is
// not there.
inline std::size_t wordAt(const char* p, const char* last, const char* word) {
    const std::size_t length = std::strlen(word);
    if (static_cast<std::size_t>(last - p) < length) {
        return 0;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (lower(p[i]) != word[i]) {
            return 0;
        }
    }
    return length;
}

inline float toReal(const char* text, char** end, float) {
    return std::strtof(text, end);
}

inline double toReal(const char* text, char** end, double) {
    return std::strtod(text, end);
}

// The end of the decimal number (digits with at most one point, at least
// one digit, then an exponent if digits follow its 'e') that starts at p;
// nullptr when there is none.
inline const char* decimalEnd(const char* p, const char* last) {
    bool anyDigit = false;
    for (; p < last && isDigit(*p); ++p) {
        anyDigit = true;
    }
    if (p < last && *p == '.') {
        for (++p; p < last && isDigit(*p); ++p) {
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return nullptr;
    }
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        q += q < last && (*q == '+' || *q == '-') ? 1 : 0;
        if (q < last && isDigit(*q)) {
            for (; q < last && isDigit(*q); ++q) {
            }
            p = q;
        }
    }
    return p;
}
}  // namespace detail

// As std::from_chars(first, last, value) in its general format: an optional
// '-', then a decimal number, inf, infinity, nan or nan(chars), letter case
// aside. On result_out_of_range, value is left as it was.
template <typename Real>
FromCharsResult fromChars(const char* first, const char* last, Real& value) {
    const char* p = first + (first < last && *first == '-' ? 1 : 0);
    const bool negative = p != first;
    std::size_t infinity = detail::wordAt(p, last, "infinity");
    infinity = infinity > 0 ? infinity : detail::wordAt(p, last, "inf");
    if (infinity > 0) {
        value = negative ? -std::numeric_limits<Real>::infinity()
                         : std::numeric_limits<Real>::infinity();
        return {p + infinity, std::errc()};
    }
    if (const std::size_t length = detail::wordAt(p, last, "nan")) {
        p += length;
        const char* q = p < last && *p == '(' ? p + 1 : p;
        for (; q > p && q < last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_');
             ++q) {
        }
        p = q > p && q < last && *q == ')' ? q + 1 : p;
        value = std::copysign(std::numeric_limits<Real>::quiet_NaN(), negative ? -1 : 1);
        return {p, std::errc()};
    }
    const char* end = detail::decimalEnd(p, last);
    if (end == nullptr) {
        return {first, std::errc::invalid_argument};
    }
    // strtod wants a terminated string: a short number is copied to the
    // stack, a long one (rare) to the heap.
    constexpr std::size_t shortText = 64;
    char stack[shortText];
    std::string heap;
    const auto length = static_cast<std::size_t>(end - first);
    const char* text = stack;
    if (length < shortText) {
        std::memcpy(stack, first, length);
        stack[length] = '\0';
    } else {
        heap.assign(first, end);
        text = heap.c_str();
    }
    errno = 0;
    const Real parsed = detail::toReal(text, nullptr, Real());
    if (errno == ERANGE && (std::isinf(parsed) || parsed == 0)) {
        return {end, std::errc::result_out_of_range};
    }
    value = parsed;
    return {end, std::errc()};
}

namespace detail {
// A decimal of `digits` significant digits: value = digits * 10^(exponent).
struct Decimal {
    std::uint64_t digits;
    int exponent;
};

inline int digitCount(std::uint64_t n) {
    int count = 1;
    for (; n >= 10; n /= 10) {
        ++count;
    }
    return count;
}

inline bool readsBackAs(const Decimal& d, float value) {
    char text[48];
    std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(d.digits),
                  d.exponent);
    return std::strtof(text, nullptr) == value;
}

// The p-digit decimal nearest `magnitude` (as printf rounds: halves to
// even), and its neighbour on the other side.
inline void nearestDecimals(double magnitude, int p, Decimal& nearest, Decimal& other) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*e", p - 1, magnitude);
    std::uint64_t digits = 0;
    const char* c = text;
    for (; *c != 'e'; ++c) {
        digits = isDigit(*c) ? digits * 10 + static_cast<std::uint64_t>(*c - '0') : digits;
    }
    nearest = {digits, std::atoi(c + 1) - (p - 1)};
    const double nearestValue = static_cast<double>(digits) * std::pow(10.0, nearest.exponent);
    const bool below = nearestValue < magnitude;  // then the other one is above
    other = {below ? digits + 1 : digits - 1, nearest.exponent};
}

// The shortest decimal that reads back as `value` (finite, nonzero,
// positive), the nearer of two such.
inline Decimal shortestDecimal(float value) {
    const double magnitude = value;
    for (int p = 1;; ++p) {
        Decimal nearest{};
        Decimal other{};
        nearestDecimals(magnitude, p, nearest, other);
        if (readsBackAs(nearest, value)) {
            return nearest;
        }
        if (other.digits > 0 && readsBackAs(other, value)) {
            return other;
        }
    }
}

// The decimal's text as printf's %f would write it, without trailing zeros.
inline std::string fixedText(const std::string& digits, int point) {
    // point: where the decimal point goes, counted in digits from the first
    if (point <= 0) {
        return "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    }
    if (static_cast<std::size_t>(point) >= digits.size()) {
        return digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    }
    return digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
}

// As printf's %e would write it: d[.ddd]e±XX.
inline std::string scientificText(const std::string& digits, int point) {
    const int exponent = point - 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + tail;
}
}  // namespace detail

// As std::to_chars(out, end, value) for a float with no format: the
// shortest text that reads back as value (the nearer of two), as %f or %e
// would write its digits, whichever is shorter (%f on a tie). Writes at most
// 16 bytes.
inline char* toChars(char* out, float value) {
    std::string text = std::signbit(value) ? "-" : "";
    if (std::isnan(value) || std::isinf(value) || value == 0) {
        text += std::isnan(value) ? "nan" : std::isinf(value) ? "inf" : "0";
    } else {
        detail::Decimal d = detail::shortestDecimal(std::fabs(value));
        for (; d.digits % 10 == 0; d.digits /= 10) {
            ++d.exponent;
        }
        const std::string digits = std::to_string(d.digits);
        const int point = static_cast<int>(digits.size()) + d.exponent;
        // Where %f would pad the digits with zeros, the float is a whole
        // number, and its exact digits are as short and nearer.
        char whole[48];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(value)));
        const std::string fixed = point > static_cast<int>(digits.size())
                                      ? std::string(whole)
                                      : detail::fixedText(digits, point);
        const std::string scientific = detail::scientificText(digits, point);
        text += fixed.size() <= scientific.size() ? fixed : scientific;
    }
    return std::copy(text.begin(), text.end(), out);  // no terminating NUL, as std::to_chars
}

}  // namespace pexlan::tools::portable

#endif  // PEXLAN_TEXT_PORTABLE_CHARCONV_H
