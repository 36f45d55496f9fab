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

}  // namespace

AxisMap::AxisMap() : sourceAxis_{0, 1, 2}, sign_{1, 1, 1}, unitsPerG_(1.0) {}

AxisMap AxisMap::remote() {
    return AxisMap();
}

AxisMap AxisMap::browser() {
    return builtIn(0, 1, 2, -1, -1, 1, standardGravity);
}

AxisMap AxisMap::sdl() {
    return builtIn(0, 2, 1, -1, 1, 1, standardGravity);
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
    }
    map.unitsPerG_ = unitsPerG;
    return InputStatus::ok;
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

}  // namespace pexlan_sports
