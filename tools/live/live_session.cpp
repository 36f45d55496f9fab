#include "live_session.h"

#include <chrono>
#include <cmath>

#include "event_json.h"

namespace pexlan::live {

std::int64_t LiveSession::steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LiveSession::LiveSession(LiveDisplay& display, Recordings* recordings, Clock clock)
    : display_(display), recordings_(recordings), clock_(std::move(clock)) {}

void LiveSession::controllerAdded(ControllerId id, const ControllerInfo& info) {
    if (connections_.count(id) != 0) {
        return;
    }
    const PlayerRoster::Joined joined = roster_.join(info.identity);
    anyConnected_ = true;
    Connection connection{std::make_unique<ControllerTrack>(joined.player, info), nullptr};
    std::string text = "#" + std::to_string(joined.player) + " " + info.name + " (" + info.source +
                       ") " + (joined.connection > 1 ? "reconnected" : "connected");
    if (info.reportRateHz > 0) {
        text += ", accelerometer at " + std::to_string(std::lround(info.reportRateHz)) + " Hz";
    }
    if (recordings_ != nullptr) {
        std::string why;
        connection.recorder =
            recordings_->recorder(joined.player, joined.connection, info.axes, why);
        text += connection.recorder != nullptr ? ", recorded to " + connection.recorder->path()
                                               : ", " + why;
    }
    connections_[id] = std::move(connection);
    display_.message(text);
}

void LiveSession::controllerRemoved(ControllerId id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    ControllerTrack& track = *found->second.track;
    track.finish([&](const pexlan_sports::Event& event) { deliver(id, track, event); });
    endedSummaries_ += track.summary();
    roster_.leave(track.player());
    display_.message("#" + std::to_string(track.player()) + " disconnected");
    connections_.erase(found);
}

void LiveSession::accelerometerReport(ControllerId id, std::int64_t timeUs, const float values[3]) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) {
        return;
    }
    ControllerTrack& track = *found->second.track;
    track.report(timeUs, values, clock_(),
                 [&](const pexlan_sports::Event& event) { deliver(id, track, event); });
    if (ReportRecorder* recorder = found->second.recorder) {
        recorder->add(timeUs, values);  // as the source gave it: the session maps it
    }
}

void LiveSession::deliver(ControllerId id, const ControllerTrack& track,
                          const pexlan_sports::Event& event) {
    const std::string json = bridge::eventJson(track.player(), event);
    display_.event({track.player(), track.info().name, event}, json);
    const bridge::PlayerEvent out = {track.player(), id, event, json};
    for (bridge::EventListener* listener : listeners_) {
        listener->playerEvent(out);
    }
}

int LiveSession::playerOf(ControllerId id) const {
    const auto found = connections_.find(id);
    return found != connections_.end() ? found->second.track->player() : 0;
}

void LiveSession::tick() {
    const std::int64_t now = clock_();
    std::vector<ControllerStatus> statuses;
    for (auto& entry : connections_) {
        statuses.push_back(entry.second.track->status(now));
    }
    display_.status(statuses);
    if (recordings_ != nullptr) {
        recordings_->flush();
    }
}

void LiveSession::finish() {
    std::string summaries = endedSummaries_;
    for (auto& entry : connections_) {
        ControllerTrack& track = *entry.second.track;
        track.finish(
            [&](const pexlan_sports::Event& event) { deliver(entry.first, track, event); });
        summaries += track.summary();
    }
    if (!summaries.empty()) {
        display_.summary(summaries);
    }
}

}  // namespace pexlan::live
