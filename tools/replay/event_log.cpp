#include "event_log.h"

#include <cmath>

#include "pexlan_sports_c.h"

namespace pexlan::replay {

namespace {
bool isKnownAction(short action) {
    return action >= 0 && action < actionCodeCount;
}
}  // namespace

const char* actionName(short action) {
    return pexlan_sports_action_name(action);
}

std::optional<Event> EventSegmenter::add(const TrackedSample& sample) {
    if (open_ && open_->action == sample.action) {
        open_->last = sample.index;
        open_->lastUs = sample.timeUs;
        // fmax ignores a NaN, so one bad sample does not hide the event's peak.
        open_->peakDeviation = std::fmax(open_->peakDeviation, sample.deviation);
        open_->peakAbsLift = std::fmax(open_->peakAbsLift, sample.absLift);
        return std::nullopt;
    }
    std::optional<Event> closed = finish();
    if (sample.action != ActionNone) {
        open_ = Event{sample.action,  sample.index,  sample.index, sample.deviation,
                      sample.absLift, sample.timeUs, sample.timeUs};
    }
    return closed;
}

std::optional<Event> EventSegmenter::finish() {
    std::optional<Event> closed = open_;
    open_.reset();
    return closed;
}

void ActionTally::addSample(short action) {
    ++samples;
    if (isKnownAction(action)) {
        ++samplesPerAction[action];
    }
}

void ActionTally::addEvent(const Event& event) {
    if (isKnownAction(event.action)) {
        ++eventsPerAction[event.action];
    }
}

}  // namespace pexlan::replay
