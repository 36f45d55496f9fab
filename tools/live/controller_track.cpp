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

constexpr std::int64_t microsecondsPerMillisecond = 1000;
}  // namespace

ControllerTrack::ControllerTrack(int player, const ControllerInfo& info)
    : player_(player),
      info_(info),
      session_(std::make_unique<pexlan_sports::Session>(configWith(info.axes))) {}

void ControllerTrack::report(std::int64_t timeUs, const float values[3], std::int64_t arrivalUs,
                             const EventHandler& onEvent) {
    timing_.add(timeUs, arrivalUs);
    const pexlan_sports::Report report = {timeUs, values[0], values[1], values[2]};
    session_->push(
        report,
        [&](const pexlan_sports::Event& event) {
            tally_.addEvent(event);
            onEvent(event);
        },
        [this](const pexlan_sports::TrackedSample& sample) {
            latest_ = sample;
            tally_.addSample(sample.action);
        });
}

void ControllerTrack::finish(const EventHandler& onEvent) {
    session_->finish([&](const pexlan_sports::Event& event) {
        tally_.addEvent(event);
        onEvent(event);
    });
}

ControllerStatus ControllerTrack::status(std::int64_t nowUs) {
    ControllerStatus s;
    s.player = player_;
    s.name = info_.name;
    s.source = info_.source;
    s.reportRateHz = session_->counters().inputRateHz;
    s.pitch = latest_.pitch;
    s.roll = latest_.roll;
    s.action = latest_.action;
    s.ageMs = static_cast<double>(timing_.ageUs(nowUs)) / microsecondsPerMillisecond;
    s.delayMs = static_cast<double>(timing_.takeDelayUs()) / microsecondsPerMillisecond;
    return s;
}

std::string ControllerTrack::summary() const {
    const pexlan_sports::InputCounters counters = session_->counters();
    char line[256];
    std::snprintf(line, sizeof line,
                  "#%d %s (%s): %llu reports at %.1f Hz, %llu dropped, %llu held gaps, "
                  "%llu non-finite; %llu samples at %d Hz\n",
                  player_, info_.name.c_str(), info_.source.c_str(),
                  static_cast<unsigned long long>(counters.accepted), counters.inputRateHz,
                  static_cast<unsigned long long>(counters.dropped),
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
