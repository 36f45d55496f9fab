// --check-axes: guides each player through three poses of their controller
// or phone (flat, tip up, right edge down), finds which of the source's axes
// carries gravity in each, and says whether the source's axis map turns them
// into the tracker's frame, or which map would. Every controller that
// connects is checked, each on its own.
#ifndef PEXLAN_LIVE_AXIS_CHECK_H
#define PEXLAN_LIVE_AXIS_CHECK_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "controller_sink.h"
#include "pexlan_sports_input.h"

namespace pexlan::live {

class AxisCheck : public ControllerSink {
  public:
    // Prompts and verdicts go to `out`.
    explicit AxisCheck(std::FILE* out);

    void controllerAdded(ControllerId id, const ControllerInfo& info) override;
    void controllerRemoved(ControllerId id) override;
    void accelerometerReport(ControllerId id, std::int64_t timeUs, const float values[3]) override;
    void tick() override {}
    // Every controller that connected has held the three poses.
    bool done() const override;

    // The verdicts so far, one per finished controller.
    const std::string& verdicts() const { return verdicts_; }

  private:
    static constexpr std::size_t poseCount = 3;

    // The source's axis gravity lies along in a pose, and its sign there.
    struct GravityAxis {
        int axis;
        int sign;
    };
    struct Reading {
        std::int64_t timeUs;
        std::array<float, 3> g;  // the source's axes, gravity read upwards
    };
    struct Checked {
        ControllerInfo info;
        std::deque<Reading> window;  // the latest readings, for the stillness test
        std::vector<GravityAxis> gravityAxes;
    };

    void prompt(const Checked& c);
    std::string verdict(const Checked& c) const;
    static std::optional<GravityAxis> stillGravityAxis(const Checked& c);

    std::FILE* out_;
    std::map<ControllerId, Checked> checked_;
    std::string verdicts_;
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_AXIS_CHECK_H
