#include "live_session.h"

#include <cmath>
#include <vector>

namespace pexlan::live {

LiveSession::LiveSession(LiveDisplay& display, ReportRecorder* recorder,
                         const pexlan_sports::AxisMap& axes)
    : display_(display), recorder_(recorder), axes_(axes) {}

void LiveSession::controllerAdded(ControllerId id, const std::string& name, double reportRateHz) {
    if (tracks_.count(id) != 0) {
        return;
    }
    tracks_[id] = std::make_unique<ControllerTrack>(id, name, axes_);
    std::string text = "#" + std::to_string(id) + " " + name + " connected";
    if (reportRateHz > 0) {
        text += ", accelerometer at " + std::to_string(std::lround(reportRateHz)) + " Hz";
    }
    // One recording holds one controller's reports: the first one's.
    if (recorder_ != nullptr && !recordedId_) {
        recordedId_ = id;
        text += ", recorded to " + recorder_->path();
    }
    display_.message(text);
}

void LiveSession::controllerRemoved(ControllerId id) {
    const auto found = tracks_.find(id);
    if (found == tracks_.end()) {
        return;
    }
    ControllerTrack& track = *found->second;
    track.finish(eventShower());
    endedSummaries_ += track.summary();
    tracks_.erase(found);
    display_.message("#" + std::to_string(id) + " disconnected");
}

void LiveSession::accelerometerReport(ControllerId id, std::uint64_t timeUs,
                                      const float metresPerSecond2[3]) {
    const auto found = tracks_.find(id);
    if (found == tracks_.end()) {
        return;
    }
    found->second->report(timeUs, metresPerSecond2, eventShower());
    if (recorder_ != nullptr && id == recordedId_) {
        // The recording holds the reports in the tracker's axes and g, so
        // that it replays with no map; the map is deterministic, so these
        // are the values the session tracked.
        const pexlan_sports::Report mapped =
            axes_.apply({static_cast<std::int64_t>(timeUs), metresPerSecond2[0],
                         metresPerSecond2[1], metresPerSecond2[2]});
        const float g[3] = {mapped.x, mapped.y, mapped.z};
        recorder_->add(timeUs, g);
    }
}

void LiveSession::tick() {
    std::vector<ControllerStatus> statuses;
    for (const auto& entry : tracks_) {
        statuses.push_back(entry.second->status());
    }
    display_.status(statuses);
    if (recorder_ != nullptr) {
        recorder_->flush();
    }
}

void LiveSession::finish() {
    std::string summaries = endedSummaries_;
    for (const auto& entry : tracks_) {
        entry.second->finish(eventShower());
        summaries += entry.second->summary();
    }
    if (!summaries.empty()) {
        display_.summary(summaries);
    }
}

}  // namespace pexlan::live
