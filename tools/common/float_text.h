// Decimal text for the floats the tools write: the shortest text that reads
// back as the same float, so a file written by one tool replays bit for bit.
#ifndef PEXLAN_TOOLS_FLOAT_TEXT_H
#define PEXLAN_TOOLS_FLOAT_TEXT_H

#include <charconv>
#include <string>

namespace pexlan::tools {

inline void appendFloat(std::string& out, float value) {
    char text[32];  // the longest float, "-1.17549435e-38", needs 15
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    out.append(text, written.ptr);
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_FLOAT_TEXT_H
