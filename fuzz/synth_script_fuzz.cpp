// Fuzz target for the synthesizer's script parser. Any bytes must give a
// script or an error naming a line, a column and what was expected, never a
// crash. A script's announced length must not exceed the limit, and a short
// one, synthesized, must make exactly that many samples, all finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "motion_script.h"

namespace {

using pexlan::synth::ScriptError;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "synth script fuzz: %s\n", what);
    std::abort();
}

constexpr std::int64_t synthesizedLimit = 20000;  // samples; longer scripts are only parsed

void checkError(const ScriptError& error, std::string_view text) {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (error.line == 0 || error.line > lines) {
        fail("an error names an impossible line");
    }
    if (error.column == 0 || error.message.empty()) {
        fail("an error without a column or a message");
    }
}

void checkScript(const pexlan::synth::Script& script) {
    if (script.totalSamples < 0 || script.totalSamples > pexlan::synth::maxScriptSamples) {
        fail("a script longer than the limit");
    }
    if (script.totalSamples > synthesizedLimit) {
        return;
    }
    const std::vector<pexlan::synth::Sample> samples = pexlan::synth::synthesize(script);
    if (static_cast<std::int64_t>(samples.size()) != script.totalSamples) {
        fail("synthesis made a different number of samples than announced");
    }
    for (const pexlan::synth::Sample& s : samples) {
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) {
            fail("a synthesized sample is not finite");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = pexlan::synth::parseScript(text);
    if (const auto* error = std::get_if<ScriptError>(&parsed)) {
        checkError(*error, text);
    } else {
        checkScript(std::get<pexlan::synth::Script>(parsed));
    }
    return 0;
}
