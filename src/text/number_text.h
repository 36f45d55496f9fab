// Decimal numbers as the project's host-side code reads and writes them.
#ifndef PEXLAN_TEXT_NUMBER_TEXT_H
#define PEXLAN_TEXT_NUMBER_TEXT_H

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "portable_charconv.h"

namespace pexlan::tools {

// The longest text appendFloat() writes: "-1.17549435e-38" needs 15.
constexpr std::size_t maxFloatText = 16;

// std::from_chars and std::to_chars for floats where the standard library
// has them, else their portable equivalents (the same results).
#if defined(__cpp_lib_to_chars)
template <typename Real>
portable::FromCharsResult fromChars(const char* first, const char* last, Real& value) {
    const std::from_chars_result result = std::from_chars(first, last, value);
    return {result.ptr, result.ec};
}

// The shortest text that reads back as the same float, so that a file written
// by one tool replays bit for bit. Writes at most maxFloatText bytes from
// `out` and returns the end.
inline char* writeFloat(char* out, float value) {
    return std::to_chars(out, out + maxFloatText, value).ptr;
}
#else
using portable::fromChars;

inline char* writeFloat(char* out, float value) {
    return portable::toChars(out, value);
}
#endif

inline void appendFloat(std::string& out, float value) {
    char text[maxFloatText];
    out.append(text, writeFloat(text, value));
}

enum class NumberStatus { Ok, NotANumber, OutOfRange };

namespace detail {
inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the decimal number in [first, last), known to be out of a type's
// range, is below 1 in magnitude (an underflow) rather than above it: the
// power of ten of its first nonzero digit, plus its exponent, is negative.
inline bool magnitudeBelowOne(const char* first, const char* last) {
    constexpr long exponentLimit = 1000000;  // far beyond any type's range
    const char* p = first + (first < last && (*first == '-' || *first == '+') ? 1 : 0);
    long integerDigits = 0;
    long index = 0;          // of the digit at p, the point not counted
    long firstNonzero = -1;  // index of the first nonzero digit
    bool point = false;
    for (; p < last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        integerDigits += point ? 0 : 1;
        if (firstNonzero < 0 && *p != '0') {
            firstNonzero = index;
        }
        ++index;
    }
    if (firstNonzero < 0) {
        return true;  // zero
    }
    long power = integerDigits - 1 - firstNonzero;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = p < last && *p == '-';
        p += p < last && (*p == '-' || *p == '+') ? 1 : 0;
        long exponent = 0;
        for (; p < last && isDigit(*p); ++p) {
            exponent = exponent < exponentLimit ? exponent * 10 + (*p - '0') : exponent;
        }
        power += negative ? -exponent : exponent;
    }
    return power < 0;
}
}  // namespace detail

// Reads the decimal number that starts at `first`, correctly rounded to Real:
// digits with an optional sign ('+' too), point and exponent, or nan, inf,
// infinity. A number too small for Real becomes a zero of its sign; one too
// large is OutOfRange. `stop` is set past the number's text (to `first` when
// there is none). Never allocates.
template <typename Real>
NumberStatus parseDecimalAt(const char* first, const char* last, Real& value, const char*& stop) {
    const char* start = first;
    if (last - first > 1 && first[0] == '+' && first[1] != '-' && first[1] != '+') {
        ++start;
    }
    Real parsed{};
    const auto [end, status] = fromChars(start, last, parsed);
    if (status == std::errc::invalid_argument) {
        stop = first;
        return NumberStatus::NotANumber;
    }
    stop = end;
    if (status == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike.
        if (!detail::magnitudeBelowOne(start, end)) {
            return NumberStatus::OutOfRange;
        }
        parsed = *start == '-' ? -Real(0) : Real(0);
    }
    value = parsed;
    return NumberStatus::Ok;
}

// Reads the whole of `text` as parseDecimalAt() does; text after the number
// makes it NotANumber.
template <typename Real>
NumberStatus parseDecimal(std::string_view text, Real& value) {
    const char* last = text.data() + text.size();
    const char* stop = nullptr;
    Real parsed{};
    const NumberStatus status = parseDecimalAt(text.data(), last, parsed, stop);
    if (status == NumberStatus::NotANumber || stop != last) {
        return NumberStatus::NotANumber;
    }
    if (status == NumberStatus::Ok) {
        value = parsed;
    }
    return status;
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TEXT_NUMBER_TEXT_H
