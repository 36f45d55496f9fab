#include "axis_text.h"

namespace pexlan::live {

namespace {
const char* const axisNames = "xyz";
constexpr std::size_t signedAxesLength = 8;  // "-x,+z,+y"
constexpr std::size_t charsPerAxis = 3;      // its sign, its name and a comma

// 0, 1 or 2 for 'x', 'y' or 'z'; -1 otherwise.
int axisIndex(char name) {
    for (int axis = 0; axis < 3; ++axis) {
        if (axisNames[axis] == name) {
            return axis;
        }
    }
    return -1;
}
}  // namespace

bool parseAxisMap(const std::string& text, pexlan_sports::AxisMap& map, std::string& error) {
    if (text == "sdl") {
        map = pexlan_sports::AxisMap::sdl();
        return true;
    }
    int sourceAxis[3];
    int sign[3];
    bool wellFormed = text.size() == signedAxesLength;
    for (std::size_t axis = 0; wellFormed && axis < 3; ++axis) {
        const std::size_t at = charsPerAxis * axis;
        const char signChar = text[at];
        sourceAxis[axis] = axisIndex(text[at + 1]);
        sign[axis] = signChar == '-' ? -1 : 1;
        wellFormed = (signChar == '+' || signChar == '-') && sourceAxis[axis] >= 0 &&
                     (axis == 2 || text[at + 2] == ',');
    }
    if (!wellFormed) {
        error = "expected sdl or three signed axes such as -x,+z,+y";
        return false;
    }
    const pexlan_sports::InputStatus status = pexlan_sports::AxisMap::custom(
        sourceAxis, sign, pexlan_sports::AxisMap::sdl().unitsPerG(), map);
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
    return text;
}

}  // namespace pexlan::live
