// One tracker fed a stream of samples, reporting for each sample what the
// replay tool shows: the tracker's four outputs and the smoothed acceleration
// and lift it worked with.
#ifndef PEXLAN_REPLAY_TRACKER_RUN_H
#define PEXLAN_REPLAY_TRACKER_RUN_H

#include <cstdint>
#include <memory>

#include "pexlan_sports.h"

namespace pexlan::replay {

struct InputSample {
    float x, y, z;  // g
};

struct TrackedSample {
    std::uint64_t index;  // 0 for the first sample of the stream
    std::int64_t timeUs;  // the sample's grid time when resampling, us; else 0
    InputSample input;    // g
    float deviation;      // g
    float pitch;          // rad
    float roll;           // rad
    short action;         // ActionCode
    float smoothed[3];    // the tracker's three-sample mean of x, y, z, g
    // The magnitude of the stroke's lift component at this sample, g: the
    // change of acceleration since the stroke's baseline along the lift axis,
    // the quantity the repeat counter compares with its threshold. Read off
    // the tracker's state (tracker_run.cpp says why), exact to the rounding of
    // its liftVelocity; 0 while no stroke is running.
    float absLift;
};

class TrackerRun {
  public:
    TrackerRun();

    TrackedSample step(const InputSample& input, std::int64_t timeUs = 0);

  private:
    static void copySmoothed(const PexlanSports& t, float smoothed[3]);

    std::unique_ptr<PexlanSports> tracker_;  // about 82 KB: kept off the stack
    std::uint64_t index_ = 0;
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_TRACKER_RUN_H
