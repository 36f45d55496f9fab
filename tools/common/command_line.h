// What the command-line tools share: exit statuses and argument parsing.
#ifndef PEXLAN_TOOLS_COMMAND_LINE_H
#define PEXLAN_TOOLS_COMMAND_LINE_H

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

namespace pexlan::tools {

constexpr int exitSuccess = 0;
constexpr int exitOutputFailed = 1;  // the input was fine, writing the result was not
constexpr int exitBadInput = 2;      // bad arguments or malformed input

// CLI11 check of a file to write: an empty path names none, and is refused
// before anything is read or written.
inline std::string nonEmptyPath(const std::string& path) {
    return path.empty() ? std::string("an empty path names no file") : std::string();
}

// Parses the arguments. Returns the status to exit with when the command
// should not run: after --help (success) or a usage error, reported on
// standard error under the tool's name, as every other message of the tool.
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            app.exit(e);
            return exitSuccess;
        }
        std::fprintf(stderr, "%s: %s\n%s: try --help\n", app.get_name().c_str(), e.what(),
                     app.get_name().c_str());
        return exitBadInput;
    }
    return std::nullopt;
}

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_COMMAND_LINE_H
