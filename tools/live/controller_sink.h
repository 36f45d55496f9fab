// The seam between SDL and the rest of pexlan-live: what the SDL layer tells
// the core about controllers and their accelerometers. Tests drive a core
// through it directly, or through the SDL layer with events they push.
#ifndef PEXLAN_LIVE_CONTROLLER_SINK_H
#define PEXLAN_LIVE_CONTROLLER_SINK_H

#include <cstdint>
#include <string>

namespace pexlan::live {

using ControllerId = int;  // SDL's joystick instance id: unique for the session

class ControllerSink {
  public:
    virtual ~ControllerSink() = default;

    // A controller with an accelerometer was opened; `reportRateHz` is the
    // rate SDL states for it, 0 when unknown.
    virtual void controllerAdded(ControllerId id, const std::string& name, double reportRateHz) = 0;
    virtual void controllerRemoved(ControllerId id) = 0;
    // One accelerometer report: microseconds on the controller's clock (or
    // the arrival time where it has none), SDL's axes in m/s^2: x right,
    // y up out of the face, z towards the player.
    virtual void accelerometerReport(ControllerId id, std::uint64_t timeUs,
                                     const float metresPerSecond2[3]) = 0;
    // Called a few times per second: redraw, hand on recorded reports.
    virtual void tick() = 0;
    // The core has what it wanted and the session may end.
    virtual bool done() const { return false; }
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_CONTROLLER_SINK_H
