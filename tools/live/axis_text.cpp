#include "axis_text.h"

namespace pexlan::live {

namespace {
const char* const axisNames = "xyz";

// The named maps, each also tried with the opposite sign where it does not
// already have it (android is the browser's map under another name).
const char* const mapNames[] = {"remote", "sdl", "browser", "dsu", "ios"};

bool sameMap(const pexlan_sports::AxisMap& a, const pexlan_sports::AxisMap& b) {
    for (int axis = 0; axis < 3; ++axis) {
        if (a.sourceAxis(axis) != b.sourceAxis(axis) || a.sign(axis) != b.sign(axis)) {
            return false;
        }
    }
    return a.oppositeSign() == b.oppositeSign() && a.unitsPerG() == b.unitsPerG();
}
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

std::string axisMapName(const pexlan_sports::AxisMap& map) {
    for (const char* name : mapNames) {
        pexlan_sports::AxisMap named;
        pexlan_sports::AxisMap::byName(name, named);
        if (sameMap(map, named)) {
            return name;
        }
        if (!named.oppositeSign() && sameMap(map, named.opposite())) {
            return std::string(name) + ":opposite";
        }
    }
    return axisMapText(map);
}

}  // namespace pexlan::live
