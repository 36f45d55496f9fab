#include "live_command.h"

#include <memory>

#include "axis_check.h"
#include "command_line.h"
#include "live_session.h"
#include "report_recorder.h"

namespace pexlan::live {

namespace {
const char* const waitingMessage =
    "waiting for a game controller with an accelerometer (Ctrl-C ends)";

int noController(const SdlControllers& controllers) {
    std::fprintf(stderr, "pexlan-live: %s",
                 noAccelerometerHelp(controllers.withoutAccelerometer()).c_str());
    return exitNoController;
}

int checkAxes(const LiveOptions& options, std::FILE* out,
              SdlControllers::AccelerometerSwitch accelerometerSwitch) {
    AxisCheck check(out, options.axes);
    SdlControllers controllers(check, accelerometerSwitch);
    std::fprintf(out, "%s\n", waitingMessage);
    handleEvents(controllers, check, options.durationSeconds);
    if (check.done()) {
        std::fputs(check.verdict().c_str(), out);
        return tools::exitSuccess;
    }
    if (!controllers.foundAccelerometer()) {
        return noController(controllers);
    }
    std::fprintf(stderr, "pexlan-live: the check ended before the three poses were held\n");
    return exitCheckIncomplete;
}

int track(const LiveOptions& options, std::FILE* out,
          SdlControllers::AccelerometerSwitch accelerometerSwitch) {
    std::unique_ptr<ReportRecorder> recorder;
    if (!options.recordPath.empty()) {
        recorder = std::make_unique<ReportRecorder>(options.recordPath);
        if (!tools::reportedOpen("pexlan-live", recorder->output())) {
            return tools::exitOutputFailed;
        }
    }
    LiveDisplay display(
        out, options.plainEvents ? LiveDisplay::Style::Plain : LiveDisplay::Style::Terminal);
    LiveSession session(display, recorder.get(), options.axes);
    SdlControllers controllers(session, accelerometerSwitch);
    display.message(waitingMessage);
    handleEvents(controllers, session, options.durationSeconds);
    session.finish();
    if (!controllers.foundAccelerometer()) {
        return noController(controllers);  // an empty recording is not published
    }
    if (recorder && !tools::commitReported("pexlan-live", recorder->output())) {
        return tools::exitOutputFailed;
    }
    return tools::exitSuccess;
}
}  // namespace

int runLive(const LiveOptions& options, std::FILE* out,
            SdlControllers::AccelerometerSwitch accelerometerSwitch) {
    const SdlGameControllers sdl;
    if (!sdl.started()) {
        std::fprintf(stderr, "pexlan-live: cannot start SDL's game controller support: %s\n",
                     sdl.error().c_str());
        return exitNoController;
    }
    return options.checkAxes ? checkAxes(options, out, accelerometerSwitch)
                             : track(options, out, accelerometerSwitch);
}

}  // namespace pexlan::live
