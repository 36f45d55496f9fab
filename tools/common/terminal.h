// Whether a standard stream goes to a terminal: the tools draw for a person
// there and write plain, parseable text everywhere else.
#ifndef PEXLAN_TOOLS_TERMINAL_H
#define PEXLAN_TOOLS_TERMINAL_H

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace pexlan::tools {

inline bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_TERMINAL_H
