// What the command-line tools share: exit statuses and argument parsing.
#ifndef PEXLAN_TOOLS_COMMAND_LINE_H
#define PEXLAN_TOOLS_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <optional>

namespace pexlan::tools {

constexpr int exitSuccess = 0;
constexpr int exitOutputFailed = 1;  // the input was fine, writing the result was not
constexpr int exitBadInput = 2;      // bad arguments or malformed input

// Parses the arguments. Returns the status to exit with when the command
// should not run: after --help (success) or a usage error, which CLI11 has
// already reported.
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? exitSuccess : exitBadInput;
    }
    return std::nullopt;
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_COMMAND_LINE_H
