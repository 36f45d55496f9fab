#include "live_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "ending_signals.h"

namespace pexlan::live {

namespace {
constexpr std::int64_t tickUs = 100000;         // between redraws of the live lines
constexpr std::int64_t idlePumpUs = 100000;     // SDL's pumping with no report flowing
constexpr std::int64_t streamingPumpUs = 2000;  // and while reports flow
constexpr double microsecondsPerSecond = 1000000;

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

void runLoop(bridge::EventLoop& loop, SdlControllers& controllers, ControllerSink& sink,
             std::optional<double> durationSeconds) {
    // The work is afterWake's; the timer only makes the service call return
    // for it, also when it fires before the call's wait.
    bridge::EventLoop::Timer wake([&loop] { loop.wakeNow(); });
    bridge::EventLoop::Timer end([&loop] { loop.stop(); });
    if (durationSeconds) {
        loop.schedule(end, static_cast<std::int64_t>(*durationSeconds * microsecondsPerSecond));
    }
    std::int64_t nextTickUs = nowUs();
    const auto afterWake = [&] {
        // Every queued event is handled: SDL keeps only the latest sensor
        // values, the queue holds every report.
        if (tools::endingSignal() != 0 || !controllers.handleQueued() || sink.done()) {
            loop.stop();
            return;
        }
        const std::int64_t now = nowUs();
        if (now >= nextTickUs) {
            sink.tick();
            nextTickUs = now + tickUs;
        }
        const std::int64_t pumpUs = controllers.streaming() ? streamingPumpUs : idlePumpUs;
        loop.schedule(wake, std::max<std::int64_t>(1, std::min(pumpUs, nextTickUs - now)));
    };
    afterWake();
    loop.run(afterWake);
}

}  // namespace pexlan::live
