// One controller's path from accelerometer reports to events: the input
// library's session maps each report to the tracker's axes and g, resamples
// it to the tracker's steady 100 Hz, tracks it and cuts the events, exactly
// as pexlan-replay does with a recording.
#ifndef PEXLAN_LIVE_CONTROLLER_TRACK_H
#define PEXLAN_LIVE_CONTROLLER_TRACK_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controller_sink.h"
#include "event_text.h"
#include "live_display.h"
#include "pexlan_sports_input.h"

namespace pexlan::live {

class ControllerTrack {
  public:
    using EventHandler = std::function<void(const ControllerEvent&)>;

    ControllerTrack(ControllerId id, std::string name, const pexlan_sports::AxisMap& axes);

    // Feeds one report (SDL's axes, m/s^2); calls `onEvent` for each event it
    // ends.
    void report(std::uint64_t timeUs, const float metresPerSecond2[3], const EventHandler& onEvent);
    // Ends the event still open, if any: the stream has ended or the
    // controller is gone.
    void finish(const EventHandler& onEvent);

    ControllerStatus status() const;
    std::string summary() const;

  private:
    void take(const pexlan_sports::Event& event, const EventHandler& onEvent);

    ControllerId id_;
    std::string name_;
    std::unique_ptr<pexlan_sports::Session> session_;  // about 82 KB: kept off the stack
    tools::ActionTally tally_;
    pexlan_sports::TrackedSample latest_{};
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_CONTROLLER_TRACK_H
