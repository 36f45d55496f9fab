// --check-axes: guides the user through three poses of one controller (flat,
// tip up, right edge down), finds which of SDL's axes carries gravity in
// each, and says whether the axis map turns them into the tracker's frame, or
// which map would.
#ifndef PEXLAN_LIVE_AXIS_CHECK_H
#define PEXLAN_LIVE_AXIS_CHECK_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "controller_sink.h"
#include "pexlan_sports_input.h"

namespace pexlan::live {

class AxisCheck : public ControllerSink {
  public:
    // Prompts go to `out`.
    AxisCheck(std::FILE* out, const pexlan_sports::AxisMap& axes);

    void controllerAdded(ControllerId id, const std::string& name, double reportRateHz) override;
    void controllerRemoved(ControllerId id) override;
    void accelerometerReport(ControllerId id, std::uint64_t timeUs,
                             const float metresPerSecond2[3]) override;
    void tick() override {}
    bool done() const override { return gravityAxes_.size() == poseCount; }

    // What the poses showed and what to pass, once done().
    std::string verdict() const;

  private:
    static constexpr std::size_t poseCount = 3;

    // The SDL axis gravity lies along in a pose, and its sign there.
    struct GravityAxis {
        int axis;
        int sign;
    };
    struct Reading {
        std::int64_t timeUs;
        std::array<float, 3> metresPerSecond2;
    };

    void prompt();
    std::optional<GravityAxis> stillGravityAxis() const;
    bool axisTaken(int axis) const;

    std::FILE* out_;
    pexlan_sports::AxisMap axes_;
    std::optional<ControllerId> checked_;
    std::deque<Reading> window_;  // the latest readings, for the stillness test
    std::vector<GravityAxis> gravityAxes_;
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_AXIS_CHECK_H
