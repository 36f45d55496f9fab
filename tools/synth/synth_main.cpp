// pexlan-synth: turns a motion script into accelerometer samples, written as
// CSV with a header line x,y,z, in g.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"
#include "ending_signals.h"
#include "motion_script.h"
#include "output_file.h"

namespace {
using namespace pexlan::tools;

constexpr std::size_t maxScriptBytes = 16u << 20;  // far more than any hand-written script
constexpr std::size_t readChunkBytes = 64u << 10;

bool isStandardStream(const std::string& path) {
    return path.empty() || path == "-";
}

std::string displayName(const std::string& path) {
    return isStandardStream(path) ? "<stdin>" : path;
}

// Reads the whole script, or reports why it cannot.
bool readScript(const std::string& path, std::string& text) {
    std::FILE* in = isStandardStream(path) ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "pexlan-synth: %s: cannot open: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::vector<char> chunk(readChunkBytes);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0 &&
           text.size() <= maxScriptBytes) {
        text.append(chunk.data(), got);
    }
    const bool failed = std::ferror(in) != 0;
    if (in != stdin) {
        std::fclose(in);
    }
    if (failed) {
        std::fprintf(stderr, "pexlan-synth: %s: cannot read\n", displayName(path).c_str());
        return false;
    }
    if (text.size() > maxScriptBytes) {
        std::fprintf(stderr, "pexlan-synth: %s: script larger than %zu bytes\n",
                     displayName(path).c_str(), maxScriptBytes);
        return false;
    }
    return true;
}

// Writes all of `text` where asked: see OutputFile for what happens to
// what is already at the path.
bool writeOutput(const std::string& path, const std::string& text) {
    OutputFile output(path, "pexlan-synth");
    if (!reportedOpen("pexlan-synth", output)) {
        return false;
    }
    output.write(text);
    return commitReported("pexlan-synth", output);
}

}  // namespace

// Only std::bad_alloc, or a CLI11 error in declaring the options (a bug), can
// leave main: std::terminate then ends the program, as it should.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    handleEndingSignals();
    CLI::App app{
        "Turns a motion script into accelerometer samples: CSV with the header line x,y,z, "
        "one sample per line, in g. The same script always gives the same bytes.",
        "pexlan-synth"};
    std::string scriptPath = "-";
    std::string outputPath = "-";
    app.add_option("script", scriptPath, "Motion script; - or none reads standard input");
    app.add_option("-o,--output", outputPath, "File to write; - or none writes standard output")
        ->check(nonEmptyPath);
    app.footer("\n" + pexlan::synth::scriptSyntax());
    if (const std::optional<int> status = parseCommandLine(app, argc, argv)) {
        return *status;
    }

    std::string text;
    if (!readScript(scriptPath, text)) {
        return exitBadInput;
    }
    const auto parsed = pexlan::synth::parseScript(text);
    if (const auto* error = std::get_if<pexlan::synth::ScriptError>(&parsed)) {
        std::fprintf(stderr, "pexlan-synth: %s:%zu:%zu: %s\n", displayName(scriptPath).c_str(),
                     error->line, error->column, error->message.c_str());
        return exitBadInput;
    }
    const auto& script = std::get<pexlan::synth::Script>(parsed);
    const std::string csv = script.reports
                                ? pexlan::synth::reportsCsv(script)
                                : pexlan::synth::samplesCsv(pexlan::synth::synthesize(script));
    return writeOutput(outputPath, csv) ? exitSuccess : exitOutputFailed;
}
