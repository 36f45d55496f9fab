#include "event_log.h"

#include <cmath>

#include "number_text.h"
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

const char* const eventCsvColumns =
    "action,action_code,first_sample,last_sample,duration_samples,peak_deviation_g,"
    "peak_abs_lift_g";
const char* const eventCsvTimeColumns = ",first_t_us,last_t_us";

void appendEventCsv(std::string& out, const Event& event, bool timed) {
    out += actionName(event.action);
    out += ',' + std::to_string(event.action) + ',' + std::to_string(event.first) + ',' +
           std::to_string(event.last) + ',' + std::to_string(event.durationSamples()) + ',';
    tools::appendFloat(out, event.peakDeviation);
    out += ',';
    tools::appendFloat(out, event.peakAbsLift);
    if (timed) {
        out += ',' + std::to_string(event.firstUs) + ',' + std::to_string(event.lastUs);
    }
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
