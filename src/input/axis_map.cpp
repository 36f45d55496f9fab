// Axis and unit maps: from a source's frame and units to the tracker's.
#include <cmath>
#include <cstring>

#include "input_internal.h"

namespace pexlan_sports {

namespace {

constexpr double standardGravity = 9.80665;  // m/s^2 per g
constexpr int axisCount = 3;

// Whether the three source axes are a permutation of 0, 1, 2 and the signs
// all +1 or -1.
bool isSignedPermutation(const int sourceAxis[3], const int sign[3]) {
    bool seen[axisCount] = {false, false, false};
    for (int i = 0; i < axisCount; ++i) {
        if (sourceAxis[i] < 0 || sourceAxis[i] >= axisCount || seen[sourceAxis[i]]) {
            return false;
        }
        seen[sourceAxis[i]] = true;
        if (sign[i] != 1 && sign[i] != -1) {
            return false;
        }
    }
    return true;
}

// The determinant of a signed permutation matrix: the permutation's parity
// times the product of the signs.
int determinant(const int sourceAxis[3], const int sign[3]) {
    int inversions = 0;
    for (int i = 0; i < axisCount; ++i) {
        for (int j = i + 1; j < axisCount; ++j) {
            inversions += sourceAxis[i] > sourceAxis[j] ? 1 : 0;
        }
    }
    const int parity = inversions % 2 == 0 ? 1 : -1;
    return parity * sign[0] * sign[1] * sign[2];
}

AxisMap builtIn(int sx, int sy, int sz, int gx, int gy, int gz, double unitsPerG) {
    const int sourceAxis[axisCount] = {sx, sy, sz};
    const int sign[axisCount] = {gx, gy, gz};
    AxisMap map;
    AxisMap::custom(sourceAxis, sign, unitsPerG, map);
    return map;
}

// A phone held like a remote control (screen up, top edge pointing ahead) in
// its sensor frame (x towards the right edge, y towards the top edge, z out
// of the screen): the tracker's x is towards the left edge, its y from the
// top edge back towards the hand, its z out of the screen.
AxisMap phoneHeldAsRemote(double unitsPerG) {
    return builtIn(0, 1, 2, -1, -1, 1, unitsPerG);
}

// What follows a map's name or axes in its text when the source reports the
// opposite sign.
const char* const oppositeSuffix = ":opposite";
constexpr std::size_t signedAxesLength = 8;  // "-x,+z,+y"
constexpr std::size_t charsPerAxis = 3;      // its sign, its name and a comma

// 0, 1 or 2 for 'x', 'y' or 'z'; -1 otherwise.
int axisIndex(char name) {
    return name == 'x' ? 0 : name == 'y' ? 1 : name == 'z' ? 2 : -1;
}

// Reads "-x,+z,+y" (exactly signedAxesLength characters) into the source
// axes and signs; false when it is not of that form.
bool readSignedAxes(const char* text, int sourceAxis[3], int sign[3]) {
    for (std::size_t axis = 0; axis < axisCount; ++axis) {
        const char* at = text + charsPerAxis * axis;
        sourceAxis[axis] = axisIndex(at[1]);
        sign[axis] = at[0] == '-' ? -1 : 1;
        const bool lastAxis = axis + 1 == axisCount;
        if ((at[0] != '+' && at[0] != '-') || sourceAxis[axis] < 0 || (!lastAxis && at[2] != ',')) {
            return false;
        }
    }
    return true;
}

}  // namespace

AxisMap::AxisMap()
    : sourceAxis_{0, 1, 2},
      sign_{1, 1, 1},
      applied_{1, 1, 1},
      oppositeSign_(false),
      unitsPerG_(1.0) {}

AxisMap AxisMap::remote() {
    return AxisMap();
}

AxisMap AxisMap::browser() {
    return builtIn(0, 1, 2, -1, -1, 1, standardGravity);
}

AxisMap AxisMap::sdl() {
    return builtIn(0, 2, 1, -1, 1, 1, standardGravity);
}

AxisMap AxisMap::android() {
    return phoneHeldAsRemote(standardGravity);
}

// Core Motion reports in g, with the pull of gravity where Android reports
// the push: flat, screen up, it reads z = -1.
AxisMap AxisMap::ios() {
    return phoneHeldAsRemote(1.0).opposite();
}

// DSU servers send what a DualShock 4 reports, in g, the negation of SDL's
// m/s^2 values: the sdl() rotation with the opposite sign.
AxisMap AxisMap::dsu() {
    return builtIn(0, 2, 1, -1, 1, 1, 1.0).opposite();
}

InputStatus AxisMap::byName(const char* name, AxisMap& map) {
    if (name == nullptr) {
        return InputStatus::unknownMapName;
    }
    if (std::strcmp(name, "remote") == 0) {
        map = remote();
    } else if (std::strcmp(name, "browser") == 0) {
        map = browser();
    } else if (std::strcmp(name, "sdl") == 0) {
        map = sdl();
    } else if (std::strcmp(name, "android") == 0) {
        map = android();
    } else if (std::strcmp(name, "ios") == 0) {
        map = ios();
    } else if (std::strcmp(name, "dsu") == 0) {
        map = dsu();
    } else {
        return InputStatus::unknownMapName;
    }
    return InputStatus::ok;
}

InputStatus AxisMap::custom(const int sourceAxis[3], const int sign[3], double unitsPerG,
                            AxisMap& map) {
    if (!isSignedPermutation(sourceAxis, sign)) {
        return InputStatus::notSignedPermutation;
    }
    if (determinant(sourceAxis, sign) < 0) {
        return InputStatus::mirroredMap;
    }
    if (!std::isfinite(unitsPerG) || !(unitsPerG > 0.0)) {
        return InputStatus::badUnitsPerG;
    }
    for (int i = 0; i < axisCount; ++i) {
        map.sourceAxis_[i] = static_cast<signed char>(sourceAxis[i]);
        map.sign_[i] = static_cast<signed char>(sign[i]);
        map.applied_[i] = map.sign_[i];
    }
    map.oppositeSign_ = false;
    map.unitsPerG_ = unitsPerG;
    return InputStatus::ok;
}

InputStatus AxisMap::parse(const char* text, double unitsPerG, AxisMap& map) {
    if (text == nullptr) {
        return InputStatus::badMapText;
    }
    const std::size_t suffixLength = std::strlen(oppositeSuffix);
    std::size_t length = std::strlen(text);
    const bool opposite =
        length > suffixLength && std::strcmp(text + length - suffixLength, oppositeSuffix) == 0;
    length -= opposite ? suffixLength : 0;
    AxisMap parsed;
    InputStatus status = InputStatus::badMapText;
    char name[16];
    if (length < sizeof name) {
        std::memcpy(name, text, length);
        name[length] = '\0';
        if (byName(name, parsed) == InputStatus::ok) {
            status = InputStatus::ok;
        }
    }
    int sourceAxis[axisCount];
    int sign[axisCount];
    if (status != InputStatus::ok && length == signedAxesLength &&
        readSignedAxes(text, sourceAxis, sign)) {
        status = custom(sourceAxis, sign, unitsPerG, parsed);
    }
    if (status == InputStatus::ok) {
        map = opposite ? parsed.opposite() : parsed;
    }
    return status;
}

AxisMap AxisMap::opposite() const {
    AxisMap flipped = *this;
    flipped.oppositeSign_ = !oppositeSign_;
    for (int i = 0; i < axisCount; ++i) {
        flipped.applied_[i] = static_cast<signed char>(-applied_[i]);
    }
    return flipped;
}

Report AxisMap::apply(const Report& report) const {
    const GridSample m = detail::AxisMapSteps::mapped(*this, report);
    const Report result = {m.tUs, m.x, m.y, m.z};
    return result;
}

int AxisMap::sourceAxis(int trackerAxis) const {
    return sourceAxis_[trackerAxis];
}

int AxisMap::sign(int trackerAxis) const {
    return sign_[trackerAxis];
}

double AxisMap::unitsPerG() const {
    return unitsPerG_;
}

bool AxisMap::oppositeSign() const {
    return oppositeSign_;
}

}  // namespace pexlan_sports
