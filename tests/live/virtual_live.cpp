// pexlan-live as its main runs it, signals and all, with a virtual pad for a
// controller: it plays a bundled session in real time, so that tests can
// stop the tool from outside at any point of a session.
//
// Usage: pexlan_live_virtual SESSION SENT RECORD
// Writes the time of every report it is going to send to SENT, one per line,
// before the first; then runs pexlan-live --events --record RECORD.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "ending_signals.h"
#include "live_command.h"
#include "sdl_controllers.h"
#include "virtual_pad.h"

namespace {
using namespace pexlan::live_test;

constexpr int usageError = 2;

bool writeTimes(const char* path, const std::vector<SensorReport>& reports) {
    std::ofstream sent(path);
    for (const SensorReport& report : reports) {
        sent << report.timeUs << '\n';
    }
    return static_cast<bool>(sent.flush());
}

// Pushes each report when its time on the controller's clock comes, until
// the session's end or `stop`.
void play(SDL_JoystickID pad, const std::vector<SensorReport>& reports,
          const std::atomic<bool>& stop) {
    const auto start = std::chrono::steady_clock::now();
    for (const SensorReport& report : reports) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(report.timeUs - deviceClockStartUs));
        if (stop.load() || !pushSensorReport(pad, report)) {
            return;
        }
    }
}
}  // namespace

int main(int argc, char** argv) {
    pexlan::tools::handleEndingSignals();  // as pexlan-live's main
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SESSION SENT RECORD\n", argv[0]);
        return usageError;
    }
    const pexlan::live::SdlGameControllers sdl;
    const SDL_JoystickID pad = attachVirtualPad();
    const std::vector<SensorReport> reports = renderAsSdlReports(argv[1]);
    if (!sdl.started() || pad < 0 || !writeTimes(argv[2], reports)) {
        std::fprintf(stderr, "%s: cannot start: %s\n", argv[0], SDL_GetError());
        return usageError;
    }
    std::atomic<bool> stop{false};
    std::thread player(play, pad, std::cref(reports), std::cref(stop));
    pexlan::live::LiveOptions options;
    options.plainEvents = true;
    options.recordPath = argv[3];
    const int status = pexlan::live::runLive(options, stdout, virtualPadHasAccelerometer);
    stop.store(true);
    player.join();
    return status;
}
