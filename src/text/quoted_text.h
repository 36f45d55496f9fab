// Offending input as the project quotes it in messages: short, printable and
// in quotes, whatever bytes it held.
#ifndef PEXLAN_TEXT_QUOTED_TEXT_H
#define PEXLAN_TEXT_QUOTED_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace pexlan::tools {

// Appends `text` quoted to `out`, which has push_back(char) (std::string, or
// a fixed buffer that never allocates).
template <typename Out>
void appendQuoted(Out& out, std::string_view text) {
    constexpr std::size_t shownLength = 24;  // characters; longer text is cut with "..."
    constexpr char hexDigits[] = "0123456789abcdef";
    out.push_back('\'');
    for (std::size_t i = 0; i < text.size() && i < shownLength; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out.push_back(static_cast<char>(c));
        } else {
            for (const char escaped : {'\\', 'x', hexDigits[c >> 4], hexDigits[c & 0xf]}) {
                out.push_back(escaped);
            }
        }
    }
    if (text.size() > shownLength) {
        for (int dot = 0; dot < 3; ++dot) {
            out.push_back('.');
        }
    }
    out.push_back('\'');
}

inline std::string quoted(std::string_view text) {
    std::string shown;
    appendQuoted(shown, text);
    return shown;
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TEXT_QUOTED_TEXT_H
