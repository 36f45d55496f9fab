// Fuzz target for the synthesizer's script parser. Any bytes must give a
// script or an error naming a line, a column and what was expected, never a
// crash. A script's announced length must not exceed the limit, and a short
// one, synthesized, must make exactly that many samples, all finite. A short
// script with a reports line must make at most one report per period, each
// within the motion's time and finite, and in order when nothing jitters or
// packs them.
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
constexpr double renderedLimit = 50000;           // reports; more are only synthesized

void checkError(const ScriptError& error, std::string_view text) {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (error.line == 0 || error.line > lines) {
        fail("an error names an impossible line");
    }
    if (error.column == 0 || error.message.empty()) {
        fail("an error without a column or a message");
    }
}

bool isFinite(const pexlan::synth::Sample& s) {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z);
}

void checkReports(const std::vector<pexlan::synth::Sample>& samples,
                  const pexlan::synth::ReportPlan& plan, std::uint64_t seed) {
    if (samples.empty()) {
        return;
    }
    const auto lastTime =
        static_cast<std::int64_t>(samples.size() - 1) * pexlan::synth::samplePeriodUs;
    const double slots = static_cast<double>(lastTime) * plan.rate / 1e6 + 2;
    if (slots > renderedLimit) {
        return;
    }
    const auto reports = pexlan::synth::renderReports(samples, plan, seed);
    if (static_cast<double>(reports.size()) > slots) {
        fail("more reports than report periods");
    }
    const bool steady = plan.jitter == 0 && plan.burst == 1;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (reports[i].time < 0 || reports[i].time > lastTime) {
            fail("a report's time lies outside the motion");
        }
        if (!isFinite(reports[i].value)) {
            fail("a report is not finite");
        }
        if (steady && i > 0 && reports[i].time <= reports[i - 1].time) {
            fail("steady reports out of order");
        }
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
        if (!isFinite(s)) {
            fail("a synthesized sample is not finite");
        }
    }
    if (script.reports) {
        checkReports(samples, *script.reports, script.seed);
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
