#include "event_json.h"

#include <cmath>

#include "event_text.h"
#include "number_text.h"

namespace pexlan::bridge {

namespace {
void appendNumber(std::string& out, const char* key, const std::string& value) {
    out += ",\"";
    out += key;
    out += "\":";
    out += value;
}

void appendPeak(std::string& out, const char* key, float value) {
    std::string text;
    if (std::isfinite(value)) {
        tools::appendFloat(text, value);
    } else {
        text = "null";  // JSON has no NaN or infinity
    }
    appendNumber(out, key, text);
}
}  // namespace

std::string eventJson(int player, const pexlan_sports::Event& event) {
    std::string out = "{\"type\":\"event\",\"version\":" + std::to_string(eventSchemaVersion);
    appendNumber(out, "player", std::to_string(player));
    out += event.phase == pexlan_sports::EventPhase::onset ? ",\"phase\":\"onset\""
                                                           : ",\"phase\":\"end\"";
    out += ",\"action\":\"";
    out += tools::actionName(event.action);  // short ASCII names, nothing to escape
    out += '"';
    appendNumber(out, "action_code", std::to_string(event.action));
    appendNumber(out, "first_sample", std::to_string(event.firstIndex));
    appendNumber(out, "last_sample", std::to_string(event.lastIndex));
    appendNumber(out, "duration_samples", std::to_string(event.durationSamples()));
    appendPeak(out, "peak_deviation_g", event.peakDeviation);
    appendPeak(out, "peak_abs_lift_g", event.peakAbsLift);
    appendNumber(out, "first_t_us", std::to_string(event.firstUs));
    appendNumber(out, "last_t_us", std::to_string(event.lastUs));
    return out + '}';
}

}  // namespace pexlan::bridge
