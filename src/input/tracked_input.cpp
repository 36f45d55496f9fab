// A resampler feeding a tracker: each grid sample goes to the tracker as it
// is written, so the tracker sees exactly the resampler's output stream.
#include <algorithm>

#include "input_internal.h"

namespace pexlan_sports {

namespace {
constexpr std::size_t gridChunk = 64;  // grid samples resampled per round, samples
}  // namespace

TrackedInput::TrackedInput(const ResamplerConfig& config) : resampler_(config), tracker_() {}

void TrackedInput::reset() {
    resampler_.reset();
    tracker_ = PexlanSports();
}

Progress TrackedInput::process(const Report* reports, std::size_t count, TrackedSample* samples,
                               std::size_t capacity) {
    Progress done = {0, 0};
    GridSample grid[gridChunk];
    for (;;) {
        const std::size_t room = std::min(gridChunk, capacity - done.samplesWritten);
        const Progress step =
            resampler_.process(reports + done.reportsUsed, count - done.reportsUsed, grid, room);
        for (std::size_t i = 0; i < step.samplesWritten; ++i) {
            TrackedSample& out = samples[done.samplesWritten + i];
            out.tUs = grid[i].tUs;
            out.x = grid[i].x;
            out.y = grid[i].y;
            out.z = grid[i].z;
            tracker_.pexlanSpors(out.x, out.y, out.z, out.deviation, out.action, out.pitch,
                                 out.roll);
        }
        done.reportsUsed += step.reportsUsed;
        done.samplesWritten += step.samplesWritten;
        if (step.reportsUsed == 0 && step.samplesWritten == 0) {
            return done;
        }
    }
}

}  // namespace pexlan_sports
