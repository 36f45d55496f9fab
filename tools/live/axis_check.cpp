#include "axis_check.h"

#include <cmath>

#include "axis_text.h"

namespace pexlan::live {

namespace {
constexpr std::int64_t stillSpanUs = 600000;  // a pose counts once held this long, us
constexpr float stillToleranceG = 0.06f;      // largest wobble while held, g
constexpr float gravityTolerance = 0.2f;      // the vector's length within 1 g +- this, g
constexpr float alongOneAxis = 0.85f;         // gravity's share on the pose's axis, at least

struct Pose {
    const char* instruction;
    int trackerAxis;  // the tracker's axis that should then point up
    int trackerSign;  // +1 when its positive end should point up
};

// Gravity reads as an upward acceleration: the axis pointing up reads +1 g.
const Pose poses[] = {
    {"Lay it flat, face up, and keep it still.", 2, +1},
    {"Stand it on its tip: top end (triggers) up. Hold it still.", 1, -1},
    {"Hold it flat again, then tilt it so its right edge points down. Hold it still.", 0, +1},
};

// Where the map of a source is given on the command line.
std::string mapOption(const std::string& source) {
    if (source == "dsu") {
        return "--dsu-axes";
    }
    if (source == "phone") {
        return "the page's axis setting";
    }
    return "--axes";
}
}  // namespace

AxisCheck::AxisCheck(std::FILE* out) : out_(out) {}

bool AxisCheck::done() const {
    if (checked_.empty()) {
        return false;
    }
    for (const auto& entry : checked_) {
        if (entry.second.gravityAxes.size() < poseCount) {
            return false;
        }
    }
    return true;
}

void AxisCheck::controllerAdded(ControllerId id, const ControllerInfo& info) {
    Checked& c = checked_[id];
    c.info = info;
    std::fprintf(out_, "Checking the axes of %s (%s).\n", info.name.c_str(), info.source.c_str());
    prompt(c);
}

void AxisCheck::controllerRemoved(ControllerId id) {
    const auto found = checked_.find(id);
    if (found != checked_.end() && found->second.gravityAxes.size() < poseCount) {
        std::fprintf(out_, "%s is gone; connect it to start again.\n",
                     found->second.info.name.c_str());
        std::fflush(out_);
        checked_.erase(found);
    }
}

void AxisCheck::accelerometerReport(ControllerId id, std::int64_t timeUs, const float values[3]) {
    const auto found = checked_.find(id);
    if (found == checked_.end() || found->second.gravityAxes.size() == poseCount) {
        return;
    }
    Checked& c = found->second;
    // In g, read as the push that holds the device up, whatever the source's
    // units and sign convention.
    const double scale = (c.info.axes.oppositeSign() ? -1.0 : 1.0) / c.info.axes.unitsPerG();
    Reading reading{timeUs, {}};
    for (int axis = 0; axis < 3; ++axis) {
        reading.g[axis] = static_cast<float>(values[axis] * scale);
    }
    c.window.push_back(reading);
    while (c.window.back().timeUs - c.window.front().timeUs > stillSpanUs) {
        c.window.pop_front();
    }
    if (const std::optional<GravityAxis> gravity = stillGravityAxis(c)) {
        c.gravityAxes.push_back(*gravity);
        c.window.clear();
        std::fprintf(out_, "  %s: got it: gravity along its %c%c axis\n", c.info.name.c_str(),
                     gravity->sign > 0 ? '+' : '-', "xyz"[gravity->axis]);
        prompt(c);
        if (c.gravityAxes.size() == poseCount) {
            verdicts_ += verdict(c);
            std::fputs(verdict(c).c_str(), out_);
            std::fflush(out_);
        }
    }
}

void AxisCheck::prompt(const Checked& c) {
    if (c.gravityAxes.size() < poseCount) {
        std::fprintf(out_, "%s %zu/%zu %s\n", c.info.name.c_str(), c.gravityAxes.size() + 1,
                     poseCount, poses[c.gravityAxes.size()].instruction);
    }
    std::fflush(out_);
}

std::optional<AxisCheck::GravityAxis> AxisCheck::stillGravityAxis(const Checked& c) {
    const std::deque<Reading>& window = c.window;
    if (window.empty() || window.back().timeUs - window.front().timeUs < stillSpanUs) {
        return std::nullopt;
    }
    std::array<double, 3> mean{};
    for (const Reading& r : window) {
        for (int axis = 0; axis < 3; ++axis) {
            mean[axis] += r.g[axis] / static_cast<double>(window.size());
        }
    }
    for (const Reading& r : window) {
        for (int axis = 0; axis < 3; ++axis) {
            if (!(std::fabs(r.g[axis] - mean[axis]) <= stillToleranceG)) {
                return std::nullopt;
            }
        }
    }
    const double length = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
    if (std::fabs(length - 1) > gravityTolerance) {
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
    if (std::fabs(mean[axis]) < alongOneAxis * length) {
        return std::nullopt;
    }
    for (const GravityAxis& taken : c.gravityAxes) {
        if (taken.axis == axis) {
            return std::nullopt;
        }
    }
    return GravityAxis{axis, mean[axis] > 0 ? 1 : -1};
}

std::string AxisCheck::verdict(const Checked& c) const {
    int sourceAxis[3];
    int sign[3];
    for (std::size_t pose = 0; pose < poseCount; ++pose) {
        const int trackerAxis = poses[pose].trackerAxis;
        sourceAxis[trackerAxis] = c.gravityAxes[pose].axis;
        sign[trackerAxis] = c.gravityAxes[pose].sign * poses[pose].trackerSign;
    }
    const pexlan_sports::AxisMap& axes = c.info.axes;
    bool agrees = true;
    for (int axis = 0; axis < 3; ++axis) {
        agrees =
            agrees && axes.sourceAxis(axis) == sourceAxis[axis] && axes.sign(axis) == sign[axis];
    }
    const std::string name = c.info.name + ": ";
    const std::string option = mapOption(c.info.source);
    const std::string current = axisMapText(axes);
    if (agrees) {
        return name + "the axes are right: " + option + " " + current +
               " turns it into the tracker's frame.\n";
    }
    pexlan_sports::AxisMap found;
    if (pexlan_sports::AxisMap::custom(sourceAxis, sign, axes.unitsPerG(), found) !=
        pexlan_sports::InputStatus::ok) {
        return name +
               "the poses give a mirror image of the tracker's frame, which no controller has: "
               "check that each pose was as asked, and try again.\n";
    }
    if (axes.oppositeSign()) {
        found = found.opposite();
    }
    return name + "the axes are wrong with " + option + " " + current + ". Pass " + option + " " +
           axisMapText(found) + " instead.\n";
}

}  // namespace pexlan::live
