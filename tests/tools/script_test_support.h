// What the motion script tests share: a script parsed from text, with any
// parse error reported as a test failure.
#ifndef PEXLAN_SCRIPT_TEST_SUPPORT_H
#define PEXLAN_SCRIPT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "motion_script.h"

namespace pexlan::synth {

// The parsed script; on an error, a test failure naming its place, and an
// empty script.
inline Script scriptOf(const std::string& text) {
    const auto parsed = parseScript(text);
    if (const auto* error = std::get_if<ScriptError>(&parsed)) {
        ADD_FAILURE() << error->line << ":" << error->column << ": " << error->message;
        return {};
    }
    return std::get<Script>(parsed);
}

}  // namespace pexlan::synth

#endif  // PEXLAN_SCRIPT_TEST_SUPPORT_H
