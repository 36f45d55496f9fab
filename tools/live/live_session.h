// pexlan-live's core: one tracker per controller with an accelerometer, as
// controllers come and go, their events shown as they end, one controller's
// reports recorded, and a summary per controller at the end. Free of SDL.
#ifndef PEXLAN_LIVE_LIVE_SESSION_H
#define PEXLAN_LIVE_LIVE_SESSION_H

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "controller_sink.h"
#include "controller_track.h"
#include "live_display.h"
#include "report_recorder.h"

namespace pexlan::live {

class LiveSession : public ControllerSink {
  public:
    // `recorder` may be null; it records the first controller to connect.
    LiveSession(LiveDisplay& display, ReportRecorder* recorder, const pexlan_sports::AxisMap& axes);

    void controllerAdded(ControllerId id, const std::string& name, double reportRateHz) override;
    void controllerRemoved(ControllerId id) override;
    void accelerometerReport(ControllerId id, std::uint64_t timeUs,
                             const float metresPerSecond2[3]) override;
    void tick() override;
    // Nobody reads the display any more: the session has no one to show to.
    bool done() const override { return display_.outputLost(); }

    // Ends every controller's open event and shows the summary.
    void finish();

    std::size_t trackedControllers() const { return tracks_.size(); }

  private:
    // Where a controller's ended events go: straight to the display.
    ControllerTrack::EventHandler eventShower() {
        return [this](const ControllerEvent& event) { display_.event(event); };
    }

    LiveDisplay& display_;
    ReportRecorder* recorder_;
    pexlan_sports::AxisMap axes_;
    std::map<ControllerId, std::unique_ptr<ControllerTrack>> tracks_;
    std::optional<ControllerId> recordedId_;
    std::string endedSummaries_;  // of controllers removed during the session
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_LIVE_SESSION_H
