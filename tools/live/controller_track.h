// One connection of one player's controller or phone, from accelerometer
// reports to events: the input library's session maps each report to the
// tracker's axes and g, resamples it to the tracker's steady 100 Hz, tracks
// it and cuts the events, exactly as pexlan-replay does with a recording.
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
#include "report_timing.h"

namespace pexlan::live {

class ControllerTrack {
  public:
    using EventHandler = std::function<void(const pexlan_sports::Event&)>;

    ControllerTrack(int player, const ControllerInfo& info);

    // Feeds one report (the source's axes and units), which arrived at
    // `arrivalUs` on this machine's steady clock; calls `onEvent` for each
    // onset and end it gives.
    void report(std::int64_t timeUs, const float values[3], std::int64_t arrivalUs,
                const EventHandler& onEvent);
    // Ends the event still open, if any: the stream has ended or the
    // controller is gone.
    void finish(const EventHandler& onEvent);

    int player() const { return player_; }
    const ControllerInfo& info() const { return info_; }
    ControllerStatus status(std::int64_t nowUs);
    std::string summary() const;

  private:
    int player_;
    ControllerInfo info_;
    std::unique_ptr<pexlan_sports::Session> session_;  // about 82 KB: kept off the stack
    tools::ActionTally tally_;
    pexlan_sports::TrackedSample latest_{};
    ReportTiming timing_;
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_CONTROLLER_TRACK_H
