#include "axis_text.h"

namespace pexlan::live {

namespace {
const char* const axisNames = "xyz";
}  // namespace

// The library reads the text.
bool parseAxisMap(const std::string& text, pexlan_sports::AxisMap& map, std::string& error,
                  double unitsPerG) {
    const pexlan_sports::InputStatus status =
        pexlan_sports::AxisMap::parse(text.c_str(), unitsPerG, map);
    if (status != pexlan_sports::InputStatus::ok) {
        error = pexlan_sports::inputStatusMessage(status);
        return false;
    }
    return true;
}

std::string axisMapText(const pexlan_sports::AxisMap& map) {
    std::string text;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis > 0) {
            text += ',';
        }
        text += map.sign(axis) < 0 ? '-' : '+';
        text += axisNames[map.sourceAxis(axis)];
    }
    return map.oppositeSign() ? text + ":opposite" : text;
}

}  // namespace pexlan::live
