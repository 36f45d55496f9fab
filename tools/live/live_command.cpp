#include "live_command.h"

#include <memory>

#include "axis_check.h"
#include "command_line.h"
#include "ending_signals.h"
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
    tools::deferEndingSignals();  // a signal ends the check as SDL_QUIT does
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

// Where the reports go while the session runs, should it never end cleanly.
void announceStaging(LiveDisplay& display, const ReportRecorder& recorder) {
    const std::string& staged = recorder.output().stagedPath();
    if (!staged.empty()) {
        display.message("recording to " + staged + ", which becomes " + recorder.path() +
                        " when the session ends");
    }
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
    // From here on a signal ends the session cleanly, recording committed.
    tools::deferEndingSignals();
    LiveDisplay display(
        out, options.plainEvents ? LiveDisplay::Style::Plain : LiveDisplay::Style::Terminal);
    if (recorder) {
        recorder->tellThrough([&display](const std::string& text) { display.warning(text); });
        announceStaging(display, *recorder);
    }
    LiveSession session(display, recorder.get(), options.axes);
    SdlControllers controllers(session, accelerometerSwitch);
    display.message(waitingMessage);
    handleEvents(controllers, session, options.durationSeconds);
    if (!controllers.foundAccelerometer()) {
        if (recorder) {
            recorder->discard();  // an empty recording is not published
        }
        return noController(controllers);
    }
    // The recording first: what is written to the terminal or a pipe next
    // may fail, and must not cost it.
    const bool recorded = !recorder || recorder->commit();
    session.finish();
    return recorded ? tools::exitSuccess : tools::exitOutputFailed;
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
