// Events as the tools print them, and their counts per action. The events
// themselves come from the input library's session, which defines them.
#ifndef PEXLAN_TOOLS_EVENT_TEXT_H
#define PEXLAN_TOOLS_EVENT_TEXT_H

#include <array>
#include <cstdint>
#include <string>

#include "number_text.h"
#include "pexlan_sports_c.h"
#include "pexlan_sports_input.h"

namespace pexlan::tools {

constexpr int actionCodeCount = 7;  // ActionNone to ActionRepeat

// The library's short stable name for an action code: "none", "side-", ...,
// "repeat"; "unknown" for codes the tracker does not report.
inline const char* actionName(short action) {
    return pexlan_sports_action_name(action);
}

// The columns of an event's CSV row; the time columns follow when the
// stream is timed.
constexpr const char* eventCsvColumns =
    "action,action_code,first_sample,last_sample,duration_samples,peak_deviation_g,"
    "peak_abs_lift_g";
constexpr const char* eventCsvTimeColumns = ",first_t_us,last_t_us";

// An event's CSV row, without a line end.
inline void appendEventCsv(std::string& out, const pexlan_sports::Event& event, bool timed) {
    out += actionName(event.action);
    out += ',' + std::to_string(event.action) + ',' + std::to_string(event.firstIndex) + ',' +
           std::to_string(event.lastIndex) + ',' + std::to_string(event.durationSamples()) + ',';
    appendFloat(out, event.peakDeviation);
    out += ',';
    appendFloat(out, event.peakAbsLift);
    if (timed) {
        out += ',' + std::to_string(event.firstUs) + ',' + std::to_string(event.lastUs);
    }
}

// Samples and events per action code.
struct ActionTally {
    std::uint64_t samples = 0;  // all samples tracked
    std::array<std::uint64_t, actionCodeCount> samplesPerAction{};
    std::array<std::uint64_t, actionCodeCount> eventsPerAction{};

    void addSample(short action) {
        ++samples;
        if (isKnown(action)) {
            ++samplesPerAction[static_cast<std::size_t>(action)];
        }
    }

    // Counts an event once, at its end.
    void addEvent(const pexlan_sports::Event& event) {
        if (event.phase == pexlan_sports::EventPhase::end && isKnown(event.action)) {
            ++eventsPerAction[static_cast<std::size_t>(event.action)];
        }
    }

  private:
    static bool isKnown(short action) { return action >= 0 && action < actionCodeCount; }
};

}  // namespace pexlan::tools

#endif  // PEXLAN_TOOLS_EVENT_TEXT_H
