// One controller's path from accelerometer reports to events: the reports
// are mapped to the tracker's axes and g, resampled to the tracker's steady
// 100 Hz, tracked, and cut into events exactly as pexlan-replay cuts them.
#ifndef PEXLAN_LIVE_CONTROLLER_TRACK_H
#define PEXLAN_LIVE_CONTROLLER_TRACK_H

#include <cstdint>
#include <functional>
#include <string>

#include "controller_sink.h"
#include "event_log.h"
#include "live_display.h"
#include "pexlan_sports_input.h"
#include "tracker_run.h"

namespace pexlan::live {

class ControllerTrack {
  public:
    using EventHandler = std::function<void(const ControllerEvent&)>;

    ControllerTrack(ControllerId id, std::string name, const pexlan_sports::AxisMap& axes);

    // Feeds one report (SDL's axes, m/s^2); calls `onEvent` for each event it
    // ends. Returns the report as the tracker's axes and g.
    pexlan_sports::Report report(std::uint64_t timeUs, const float metresPerSecond2[3],
                                 const EventHandler& onEvent);
    // Ends the event still open, if any.
    void finish(const EventHandler& onEvent);

    ControllerStatus status() const;
    std::string summary() const;

  private:
    void track(const pexlan_sports::GridSample& sample, const EventHandler& onEvent);

    ControllerId id_;
    std::string name_;
    pexlan_sports::AxisMap axes_;
    pexlan_sports::Resampler resampler_;  // already mapped reports, so the remote map
    replay::TrackerRun run_;
    replay::EventSegmenter segmenter_;
    replay::ActionTally tally_;
    replay::TrackedSample latest_{};
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_CONTROLLER_TRACK_H
