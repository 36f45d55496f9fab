#include "controller_track.h"

#include <cstdio>
#include <utility>

namespace pexlan::live {

namespace {
pexlan_sports::ResamplerConfig mappedReports() {
    pexlan_sports::ResamplerConfig config;
    config.axes = pexlan_sports::AxisMap::remote();
    return config;
}
}  // namespace

ControllerTrack::ControllerTrack(ControllerId id, std::string name,
                                 const pexlan_sports::AxisMap& axes)
    : id_(id), name_(std::move(name)), axes_(axes), resampler_(mappedReports()) {}

pexlan_sports::Report ControllerTrack::report(std::uint64_t timeUs, const float metresPerSecond2[3],
                                              const EventHandler& onEvent) {
    const pexlan_sports::Report raw = {static_cast<std::int64_t>(timeUs), metresPerSecond2[0],
                                       metresPerSecond2[1], metresPerSecond2[2]};
    // Mapped once here and resampled as it is, so that a recording of the
    // mapped reports replays bit for bit.
    const pexlan_sports::Report mapped = axes_.apply(raw);
    resampler_.push(mapped.tUs, mapped.x, mapped.y, mapped.z,
                    [&](const pexlan_sports::GridSample& sample) { track(sample, onEvent); });
    return mapped;
}

void ControllerTrack::track(const pexlan_sports::GridSample& sample, const EventHandler& onEvent) {
    latest_ = run_.step({sample.x, sample.y, sample.z}, sample.tUs);
    tally_.addSample(latest_.action);
    if (const std::optional<replay::Event> closed = segmenter_.add(latest_)) {
        tally_.addEvent(*closed);
        onEvent({id_, name_, *closed});
    }
}

void ControllerTrack::finish(const EventHandler& onEvent) {
    if (const std::optional<replay::Event> closed = segmenter_.finish()) {
        tally_.addEvent(*closed);
        onEvent({id_, name_, *closed});
    }
}

ControllerStatus ControllerTrack::status() const {
    return {id_,           name_,        resampler_.counters().inputRateHz,
            latest_.pitch, latest_.roll, latest_.action};
}

std::string ControllerTrack::summary() const {
    const pexlan_sports::InputCounters counters = resampler_.counters();
    char line[256];
    std::snprintf(line, sizeof line,
                  "#%d %s: %llu reports at %.1f Hz, %llu dropped, %llu held gaps, "
                  "%llu non-finite; %llu samples at %d Hz\n",
                  id_, name_.c_str(), static_cast<unsigned long long>(counters.accepted),
                  counters.inputRateHz, static_cast<unsigned long long>(counters.dropped),
                  static_cast<unsigned long long>(counters.heldGaps),
                  static_cast<unsigned long long>(counters.nonFinite),
                  static_cast<unsigned long long>(tally_.samples), resampler_.config().rateHz);
    std::string text = line;
    text += "    events:";
    for (short action = ActionNone + 1; action < replay::actionCodeCount; ++action) {
        text += ' ';
        text += replay::actionName(action);
        text += ' ' + std::to_string(tally_.eventsPerAction[action]);
    }
    return text + '\n';
}

}  // namespace pexlan::live
