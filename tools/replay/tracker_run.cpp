#include "tracker_run.h"

#include <cmath>

namespace pexlan::replay {

TrackerRun::TrackerRun() : tracker_(std::make_unique<PexlanSports>()) {}

// The tracker's four outputs say nothing of the lift: deviation, pitch and
// roll depend on the smoothed acceleration alone, while the lift is measured
// from the stroke's baseline, turned by the baseline's roll, which only the
// tracker's state holds. So the lift and the smoothed values are read from
// the state the header documents as readable, rather than recomputed here: a
// copy of the stroke's projection would drift, silently, the day the library
// changes it. The lift is read off liftVelocity, the integral of the lift
// over calls: with the fixed step of one call, its change over this call is
// this call's lift, rounded as the integral rounds it. A stroke's integrals
// are zero before its first step, and a finished stroke's lift is 0.
TrackedSample TrackerRun::step(const InputSample& input, std::int64_t timeUs) {
    PexlanSports& t = *tracker_;
    const double liftVelocityBefore = t.liftVelocity;
    TrackedSample out{};
    out.index = index_++;
    out.timeUs = timeUs;
    out.input = input;
    t.pexlanSpors(input.x, input.y, input.z, out.deviation, out.action, out.pitch, out.roll);
    copySmoothed(t, out.smoothed);
    out.absLift =
        t.tracking ? static_cast<float>(std::fabs(t.liftVelocity - liftVelocityBefore)) : 0.0f;
    return out;
}

// This sample's history entry is the one just before the next index, also
// right after a compaction renumbered the history.
void TrackerRun::copySmoothed(const PexlanSports& t, float smoothed[3]) {
    const float* entry = t.smoothHistory[t.sampleCount - 1];
    smoothed[0] = entry[0];
    smoothed[1] = entry[1];
    smoothed[2] = entry[2];
}

}  // namespace pexlan::replay
