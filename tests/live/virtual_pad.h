// A game controller for pexlan-live without hardware: SDL's virtual
// controller, said to have an accelerometer, whose sensor events are pushed
// as a real controller's would arrive. SDL must run with its game controller
// support started.
#ifndef PEXLAN_LIVE_TEST_VIRTUAL_PAD_H
#define PEXLAN_LIVE_TEST_VIRTUAL_PAD_H

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pexlan::live_test {

extern const char* const virtualName;
constexpr double standardGravity = 9.80665;            // m/s^2 per g
constexpr std::uint64_t reportPeriodUs = 4000;         // 250 Hz, as a DualShock 4 reports
constexpr std::uint64_t deviceClockStartUs = 7000000;  // where the controller's clock stands

struct SensorReport {
    std::uint64_t timeUs;
    float metresPerSecond2[3];  // SDL's axes
};

// pexlan-live's accelerometer switch for a virtual pad: virtual controllers
// have no sensors in SDL 2.26, so this one is said to have one.
bool virtualPadHasAccelerometer(SDL_GameController* controller);

// Attaches a virtual pad: its instance id, or -1 (SDL_GetError() says why).
SDL_JoystickID attachVirtualPad();

// False when SDL's queue refused it (SDL_GetError() says why).
bool pushSensorReport(SDL_JoystickID id, const SensorReport& report);

// A session file as a controller reporting at 250 Hz would deliver it
// (jittered timestamps, lost reports, values interpolated between the
// session's samples), in m/s^2 on SDL's axes: the inverse of the sdl map.
std::vector<SensorReport> renderAsSdlReports(const std::string& sessionPath);

}  // namespace pexlan::live_test

#endif  // PEXLAN_LIVE_TEST_VIRTUAL_PAD_H
