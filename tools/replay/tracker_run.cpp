#include "tracker_run.h"

#include <cmath>

namespace pexlan::replay {

TrackerRun::TrackerRun() : tracker_(std::make_unique<PexlanSports>()) {}

TrackedSample TrackerRun::step(const InputSample& input) {
    PexlanSports& t = *tracker_;
    // A stroke's velocity is zero before its first step, so the change over
    // this call is the lift integrated at this step (the step is one call).
    const double liftVelocityBefore = t.liftVelocity;
    TrackedSample out{};
    out.index = index_++;
    out.input = input;
    t.pexlanSpors(input.x, input.y, input.z, out.deviation, out.action, out.pitch, out.roll);

    // This sample's history entry is the one just before the next index.
    const float* smoothed = t.smoothHistory[t.sampleCount - 1];
    out.smoothed[0] = smoothed[0];
    out.smoothed[1] = smoothed[1];
    out.smoothed[2] = smoothed[2];
    out.absLift =
        t.tracking ? static_cast<float>(std::fabs(t.liftVelocity - liftVelocityBefore)) : 0.0f;
    return out;
}

}  // namespace pexlan::replay
