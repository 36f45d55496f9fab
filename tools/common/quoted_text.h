// Offending input as the tools quote it in messages: short, printable and in
// quotes, whatever bytes it held.
#ifndef PEXLAN_TOOLS_QUOTED_TEXT_H
#define PEXLAN_TOOLS_QUOTED_TEXT_H

#include <cstdio>
#include <string>
#include <string_view>

namespace pexlan::tools {

inline std::string quoted(std::string_view text) {
    constexpr std::size_t shownLength = 24;  // characters; longer text is cut with "..."
    std::string shown = "'";
    for (std::size_t i = 0; i < text.size() && i < shownLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    if (text.size() > shownLength) {
        shown += "...";
    }
    return shown + "'";
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_QUOTED_TEXT_H
