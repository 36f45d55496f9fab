#include "controller_track.h"

#include <cstdio>
#include <utility>

namespace pexlan::live {

namespace {
pexlan_sports::ResamplerConfig configWith(const pexlan_sports::AxisMap& axes) {
    pexlan_sports::ResamplerConfig config;
    config.axes = axes;
    return config;
}
}  // namespace

ControllerTrack::ControllerTrack(ControllerId id, std::string name,
                                 const pexlan_sports::AxisMap& axes)
    : id_(id),
      name_(std::move(name)),
      session_(std::make_unique<pexlan_sports::Session>(configWith(axes))) {}

void ControllerTrack::report(std::uint64_t timeUs, const float metresPerSecond2[3],
                             const EventHandler& onEvent) {
    const pexlan_sports::Report report = {static_cast<std::int64_t>(timeUs), metresPerSecond2[0],
                                          metresPerSecond2[1], metresPerSecond2[2]};
    session_->push(
        report, [&](const pexlan_sports::Event& event) { take(event, onEvent); },
        [this](const pexlan_sports::TrackedSample& sample) {
            latest_ = sample;
            tally_.addSample(sample.action);
        });
}

void ControllerTrack::finish(const EventHandler& onEvent) {
    session_->finish([&](const pexlan_sports::Event& event) { take(event, onEvent); });
}

// Events are shown as they end.
void ControllerTrack::take(const pexlan_sports::Event& event, const EventHandler& onEvent) {
    if (event.phase != pexlan_sports::EventPhase::end) {
        return;
    }
    tally_.addEvent(event);
    onEvent({id_, name_, event});
}

ControllerStatus ControllerTrack::status() const {
    return {id_,           name_,        session_->counters().inputRateHz,
            latest_.pitch, latest_.roll, latest_.action};
}

std::string ControllerTrack::summary() const {
    const pexlan_sports::InputCounters counters = session_->counters();
    char line[256];
    std::snprintf(line, sizeof line,
                  "#%d %s: %llu reports at %.1f Hz, %llu dropped, %llu held gaps, "
                  "%llu non-finite; %llu samples at %d Hz\n",
                  id_, name_.c_str(), static_cast<unsigned long long>(counters.accepted),
                  counters.inputRateHz, static_cast<unsigned long long>(counters.dropped),
                  static_cast<unsigned long long>(counters.heldGaps),
                  static_cast<unsigned long long>(counters.nonFinite),
                  static_cast<unsigned long long>(tally_.samples), session_->config().rateHz);
    std::string text = line;
    text += "    events:";
    for (short action = ActionNone + 1; action < tools::actionCodeCount; ++action) {
        text += ' ';
        text += tools::actionName(action);
        text += ' ' + std::to_string(tally_.eventsPerAction[static_cast<std::size_t>(action)]);
    }
    return text + '\n';
}

}  // namespace pexlan::live
