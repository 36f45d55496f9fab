// pexlan-live as a whole, below its command line: tests run it in the same
// process, with controllers and events of their own.
#ifndef PEXLAN_LIVE_LIVE_COMMAND_H
#define PEXLAN_LIVE_LIVE_COMMAND_H

#include <cstdio>
#include <optional>
#include <string>

#include "pexlan_sports_input.h"
#include "sdl_controllers.h"

namespace pexlan::live {

constexpr int exitNoController = 3;     // no controller with an accelerometer was found
constexpr int exitCheckIncomplete = 4;  // --check-axes ended before the three poses

struct LiveOptions {
    bool plainEvents = false;  // CSV event lines instead of the live display
    std::optional<double> durationSeconds;
    std::string recordPath;  // empty: no recording
    bool checkAxes = false;
    pexlan_sports::AxisMap axes = pexlan_sports::AxisMap::sdl();
};

// Runs a session writing to `out`; messages go to standard error. Returns the
// exit status.
int runLive(const LiveOptions& options, std::FILE* out,
            SdlControllers::AccelerometerSwitch accelerometerSwitch =
                SdlControllers::switchOnAccelerometer);

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_LIVE_COMMAND_H
