// Decimal numbers as the tools read and write them.
#ifndef PEXLAN_TOOLS_NUMBER_TEXT_H
#define PEXLAN_TOOLS_NUMBER_TEXT_H

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace pexlan::tools {

// The shortest text that reads back as the same float, so that a file written
// by one tool replays bit for bit.
inline void appendFloat(std::string& out, float value) {
    char text[32];  // the longest float, "-1.17549435e-38", needs 15
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

enum class NumberStatus { Ok, NotANumber, OutOfRange };

// Reads the whole of `text` as a decimal number, correctly rounded to Real:
// digits with an optional sign ('+' too), point and exponent, or nan, inf,
// infinity. A number too small for Real becomes a zero of its sign; one too
// large is OutOfRange.
template <typename Real>
NumberStatus parseDecimal(std::string_view text, Real& value) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    const char* end = text.data() + text.size();
    Real parsed{};
    const auto [stop, status] = std::from_chars(text.data(), end, parsed);
    if (status == std::errc::invalid_argument || stop != end) {
        return NumberStatus::NotANumber;
    }
    if (status == std::errc::result_out_of_range) {
        // from_chars reports underflow and overflow alike; strtod, given text
        // that is known to be a number, tells them apart by its magnitude.
        const bool underflow = std::fabs(std::strtod(std::string(text).c_str(), nullptr)) < 1;
        if (!underflow) {
            return NumberStatus::OutOfRange;
        }
        parsed = text[0] == '-' ? -Real(0) : Real(0);
    }
    value = parsed;
    return NumberStatus::Ok;
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_NUMBER_TEXT_H
