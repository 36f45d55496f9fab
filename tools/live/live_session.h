// pexlan-live's core: one player per controller or phone, a tracker per
// connection as they come and go, their events shown and handed to the
// outputs for games as they happen, each connection's reports recorded, and
// a summary per connection at the end. Free of SDL and of sockets.
#ifndef PEXLAN_LIVE_LIVE_SESSION_H
#define PEXLAN_LIVE_LIVE_SESSION_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller_sink.h"
#include "controller_track.h"
#include "live_display.h"
#include "player_roster.h"
#include "recordings.h"

namespace pexlan::live {

class LiveSession : public ControllerSink {
  public:
    // The steady clock reports' arrivals are read on, us.
    using Clock = std::function<std::int64_t()>;
    static std::int64_t steadyMicroseconds();

    // `recordings` may be null.
    LiveSession(LiveDisplay& display, Recordings* recordings, Clock clock = steadyMicroseconds);

    // Gets every event, onset and end, of every player.
    void addListener(bridge::EventListener& listener) { listeners_.push_back(&listener); }

    void controllerAdded(ControllerId id, const ControllerInfo& info) override;
    void controllerRemoved(ControllerId id) override;
    void accelerometerReport(ControllerId id, std::int64_t timeUs, const float values[3]) override;
    void tick() override;
    int playerOf(ControllerId id) const override;
    // Nobody reads the display any more: the session has no one to show to.
    bool done() const override { return display_.outputLost(); }

    // Ends every connection's open event and shows the summary.
    void finish();

    std::size_t trackedControllers() const { return connections_.size(); }
    bool anyConnected() const { return anyConnected_; }

  private:
    struct Connection {
        std::unique_ptr<ControllerTrack> track;
        ReportRecorder* recorder;  // null when not recorded
    };

    void deliver(ControllerId id, const ControllerTrack& track, const pexlan_sports::Event& event);

    LiveDisplay& display_;
    Recordings* recordings_;
    Clock clock_;
    PlayerRoster roster_;
    std::map<ControllerId, Connection> connections_;
    std::vector<bridge::EventListener*> listeners_;
    bool anyConnected_ = false;
    std::string endedSummaries_;  // of connections that ended during the session
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_LIVE_SESSION_H
