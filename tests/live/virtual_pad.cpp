#include "virtual_pad.h"

#include <algorithm>

#include "session_feed.h"

namespace pexlan::live_test {

const char* const virtualName = "pexlan virtual pad";

bool virtualPadHasAccelerometer(SDL_GameController* controller) {
    const char* name = SDL_GameControllerName(controller);
    return name != nullptr && std::string(name) == virtualName;
}

SDL_JoystickID attachVirtualPad() {
    SDL_VirtualJoystickDesc pad{};
    pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    pad.naxes = SDL_CONTROLLER_AXIS_MAX;
    pad.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    pad.name = virtualName;
    const int deviceIndex = SDL_JoystickAttachVirtualEx(&pad);
    return deviceIndex < 0 ? -1 : SDL_JoystickGetDeviceInstanceID(deviceIndex);
}

bool pushSensorReport(SDL_JoystickID id, const SensorReport& report) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERSENSORUPDATE;
    event.csensor.which = id;
    event.csensor.sensor = SDL_SENSOR_ACCEL;
    event.csensor.timestamp_us = report.timeUs;
    std::copy(report.metresPerSecond2, report.metresPerSecond2 + 3, event.csensor.data);
    return SDL_PushEvent(&event) == 1;
}

std::vector<SensorReport> renderAsSdlReports(const std::string& sessionPath) {
    using namespace pexlan::input_test;
    const Rendering dualShock4 = {250, 0.0, 0.3, 0.05, 11};  // Hz, phase, jitter, drops, seed
    std::vector<SensorReport> reports;
    for (const pexlan_sports::Report& r : renderReports(loadSession(sessionPath), dualShock4)) {
        reports.push_back(
            {deviceClockStartUs + static_cast<std::uint64_t>(r.tUs),
             {static_cast<float>(-r.x * standardGravity), static_cast<float>(r.z * standardGravity),
              static_cast<float>(r.y * standardGravity)}});
    }
    return reports;
}

}  // namespace pexlan::live_test
