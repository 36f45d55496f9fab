// pexlan-live: tracks game controllers' accelerometers live through SDL, one
// tracker per controller, and shows what they recognise.
#include <cstdio>
#include <optional>
#include <string>

#include "axis_text.h"
#include "command_line.h"
#include "ending_signals.h"
#include "live_command.h"
#include "terminal.h"

namespace {
using pexlan::live::LiveOptions;

const char* const helpFooter = R"(
Controllers: every game controller with an accelerometer that SDL can read,
as it is plugged in or removed: DualShock 4 and DualSense (250 Hz over USB,
DualSense about 1000 Hz over Bluetooth), Switch Pro Controller and Joy-Cons
(200 Hz), Wii Remote (100 Hz). Each report is mapped to the tracker's axes
and g, resampled to the tracker's steady 100 Hz, and tracked.

Output (standard output):
  on a terminal  one live line per controller (name, measured report rate,
                 pitch and roll in degrees, current action), and each event
                 above them as it ends; a summary per controller at the end.
  --events, or when standard output is not a terminal: CSV, one line per
                 event as it ends:
                 controller,action,action_code,first_sample,last_sample,
                 duration_samples,peak_deviation_g,peak_abs_lift_g,
                 first_t_us,last_t_us
                 Samples count from each controller's first report at 100 Hz;
                 times are on the controller's clock. Messages and the
                 summary go to standard error.
--record FILE writes the first controller's reports as t_us,x,y,z (tracker
axes, g); `pexlan-replay --resample 100 --time-unit us FILE` replays them to
the same events. A regular file is written as the session goes to
FILE.partial beside it, put on disk every second, and renamed to FILE when
the session ends: after a kill -9, a crash or a power cut, FILE.partial
holds all but about the last second. An existing FILE.partial is never
overwritten. A FIFO gets the reports as they come. A write that fails (a
full disk) is reported at once; the session goes on, and the file keeps the
whole lines written before.

--axes: sdl (the default) is -x,+z,+y: the tracker's x, y and z are minus
SDL's x, SDL's z and SDL's y. --check-axes tells which map a controller needs.

Exit status: 0 done; 1 the recording could not be written (the message says
what was kept, and where); 2 bad arguments; 3 no controller with an
accelerometer was found (the message says how to fix it); 4 --check-axes
ended before the three poses. Ctrl-C, SIGTERM, SIGHUP (the terminal closed),
SIGQUIT and the reader of standard output going away end a session cleanly:
the recording is committed first, then the summary shown.

Example:
  pexlan-live --duration 60 --record session.csv
)";

// CLI11 validator for --axes.
std::string checkAxisMap(const std::string& text) {
    pexlan_sports::AxisMap map;
    std::string error;
    return pexlan::live::parseAxisMap(text, map, error) ? std::string() : error;
}
}  // namespace

// Only std::bad_alloc, or a CLI11 error in declaring the options (a bug), can
// leave main: std::terminate then ends the program, as it should.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    pexlan::tools::handleEndingSignals();
    CLI::App app{
        "Tracks the accelerometers of game controllers live through SDL, one tracker per "
        "controller, and shows their pitch, roll and events; records a controller's reports "
        "for replay.",
        "pexlan-live"};
    LiveOptions options;
    double duration = 0;
    std::string axes = "sdl";
    auto* events = app.add_flag("--events", options.plainEvents,
                                "Plain CSV event lines instead of the live display");
    auto* durationOption = app.add_option("--duration", duration, "Stop after SECONDS")
                               ->check(CLI::PositiveNumber)
                               ->type_name("SECONDS");
    auto* record = app.add_option("--record", options.recordPath,
                                  "Write the first controller's reports to FILE as t_us,x,y,z in g")
                       ->type_name("FILE")
                       ->check(pexlan::tools::nonEmptyPath)
                       ->check([](const std::string& path) {
                           return path == "-" ? std::string(
                                                    "standard output carries the display; give a "
                                                    "file or a FIFO")
                                              : std::string();
                       });
    app.add_option("--axes", axes, "Axis map from SDL's axes to the tracker's (default sdl)")
        ->type_name("sdl|MAP")
        ->check(CLI::Validator(checkAxisMap, ""));
    app.add_flag("--check-axes", options.checkAxes,
                 "Check the axis map with three poses of a controller")
        ->excludes(events)
        ->excludes(record);
    app.footer(helpFooter);
    if (const std::optional<int> status = pexlan::tools::parseCommandLine(app, argc, argv)) {
        return *status;
    }
    if (durationOption->count() > 0) {
        options.durationSeconds = duration;
    }
    std::string error;
    pexlan::live::parseAxisMap(axes, options.axes, error);
    options.plainEvents = options.plainEvents || !pexlan::tools::isTerminal(stdout);
    return pexlan::live::runLive(options, stdout);
}
