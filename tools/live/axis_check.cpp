#include "axis_check.h"

#include <cmath>

#include "axis_text.h"

namespace pexlan::live {

namespace {
constexpr std::int64_t stillSpanUs = 600000;    // a pose counts once held this long, us
constexpr float stillToleranceMs2 = 0.6f;       // largest wobble while held, m/s^2
constexpr float standardGravityMs2 = 9.80665f;  // m/s^2
constexpr float gravityTolerance = 0.2f;        // the vector's length within 1 g +- this, g
constexpr float alongOneAxis = 0.85f;           // gravity's share on the pose's axis, at least

struct Pose {
    const char* instruction;
    int trackerAxis;  // the tracker's axis that should then point up
    int trackerSign;  // +1 when its positive end should point up
};

// Gravity reads as an upward acceleration: the axis pointing up reads +1 g.
const Pose poses[] = {
    {"Lay the controller flat, face up, and keep it still.", 2, +1},
    {"Stand it on its tip: triggers up, handles down. Hold it still.", 1, -1},
    {"Hold it flat again, then tilt it so its right edge points down. Hold it still.", 0, +1},
};
}  // namespace

AxisCheck::AxisCheck(std::FILE* out, const pexlan_sports::AxisMap& axes) : out_(out), axes_(axes) {}

void AxisCheck::controllerAdded(ControllerId id, const std::string& name, double) {
    if (checked_) {
        return;
    }
    checked_ = id;
    gravityAxes_.clear();
    window_.clear();
    std::fprintf(out_, "Checking the axes of %s.\n", name.c_str());
    prompt();
}

void AxisCheck::controllerRemoved(ControllerId id) {
    if (checked_ == id) {
        checked_.reset();
        std::fprintf(out_, "The controller is gone; connect one to start again.\n");
        std::fflush(out_);
    }
}

void AxisCheck::accelerometerReport(ControllerId id, std::uint64_t timeUs,
                                    const float metresPerSecond2[3]) {
    if (checked_ != id || done()) {
        return;
    }
    window_.push_back({static_cast<std::int64_t>(timeUs),
                       {metresPerSecond2[0], metresPerSecond2[1], metresPerSecond2[2]}});
    while (window_.back().timeUs - window_.front().timeUs > stillSpanUs) {
        window_.pop_front();
    }
    if (const std::optional<GravityAxis> gravity = stillGravityAxis()) {
        gravityAxes_.push_back(*gravity);
        window_.clear();
        std::fprintf(out_, "  got it: gravity along SDL's %c%c axis\n",
                     gravity->sign > 0 ? '+' : '-', "xyz"[gravity->axis]);
        prompt();
    }
}

void AxisCheck::prompt() {
    if (!done()) {
        std::fprintf(out_, "%zu/%zu %s\n", gravityAxes_.size() + 1, poseCount,
                     poses[gravityAxes_.size()].instruction);
    }
    std::fflush(out_);
}

std::optional<AxisCheck::GravityAxis> AxisCheck::stillGravityAxis() const {
    if (window_.empty() || window_.back().timeUs - window_.front().timeUs < stillSpanUs) {
        return std::nullopt;
    }
    std::array<double, 3> mean{};
    for (const Reading& r : window_) {
        for (int axis = 0; axis < 3; ++axis) {
            mean[axis] += r.metresPerSecond2[axis] / static_cast<double>(window_.size());
        }
    }
    for (const Reading& r : window_) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(std::fabs(r.metresPerSecond2[axis] - mean[axis]) <= stillToleranceMs2)) {
                return std::nullopt;
            }
        }
    }
    const double length = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
    if (std::fabs(length / standardGravityMs2 - 1) > gravityTolerance) {
        return std::nullopt;
    }
    int axis = 0;
    for (int other = 1; other < 3; ++other) {
        if (std::fabs(mean[other]) > std::fabs(mean[axis])) {
            axis = other;
        }
    }
    // A pose must be held clearly, and each pose puts gravity on a new axis:
    // the previous pose, still held, does not count again.
    if (std::fabs(mean[axis]) < alongOneAxis * length || axisTaken(axis)) {
        return std::nullopt;
    }
    return GravityAxis{axis, mean[axis] > 0 ? 1 : -1};
}

bool AxisCheck::axisTaken(int axis) const {
    for (const GravityAxis& taken : gravityAxes_) {
        if (taken.axis == axis) {
            return true;
        }
    }
    return false;
}

std::string AxisCheck::verdict() const {
    int sourceAxis[3];
    int sign[3];
    for (std::size_t pose = 0; pose < poseCount; ++pose) {
        const int trackerAxis = poses[pose].trackerAxis;
        sourceAxis[trackerAxis] = gravityAxes_[pose].axis;
        sign[trackerAxis] = gravityAxes_[pose].sign * poses[pose].trackerSign;
    }
    bool agrees = true;
    for (int axis = 0; axis < 3; ++axis) {
        agrees =
            agrees && axes_.sourceAxis(axis) == sourceAxis[axis] && axes_.sign(axis) == sign[axis];
    }
    const std::string current = axisMapText(axes_);
    if (agrees) {
        return "The axes are right: --axes " + current +
               " turns this controller into the tracker's frame.\n";
    }
    pexlan_sports::AxisMap found;
    if (pexlan_sports::AxisMap::custom(sourceAxis, sign, axes_.unitsPerG(), found) !=
        pexlan_sports::InputStatus::ok) {
        return "The poses give a mirror image of the tracker's frame, which no controller has: "
               "check that each pose was as asked, and try again.\n";
    }
    return "The axes are wrong for this controller with --axes " + current + ". Pass --axes " +
           axisMapText(found) + " instead.\n";
}

}  // namespace pexlan::live
