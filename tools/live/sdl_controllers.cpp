#include "sdl_controllers.h"

#include "ending_signals.h"

namespace pexlan::live {

namespace {
constexpr Uint32 tickMilliseconds = 100;  // between redraws of the live lines
constexpr std::uint64_t microsecondsPerSecond = 1000000;

// Hints that must be set before SDL starts its controller drivers. They are
// defaults: the same variables in the environment still win.
void setSensorHints() {
    // The Wii Remote driver is off by default (it fails with the DolphinBar).
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_WII, "1");
    // Over Bluetooth, PlayStation controllers send their sensors only in the
    // enhanced reports, which these hints switch on.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1");
    // A combined pair of Joy-Cons would be one controller with two
    // accelerometers; apart, each gets its own tracker.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_COMBINE_JOY_CONS, "0");
    // The terminal, not a window of ours, has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The tool handles the signals that end it (ending_signals.h) itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// Now on a steady microsecond clock, for controllers that give their reports
// no time of their own.
std::uint64_t arrivalMicroseconds() {
    const std::uint64_t counter = SDL_GetPerformanceCounter();
    const std::uint64_t perSecond = SDL_GetPerformanceFrequency();
    return counter / perSecond * microsecondsPerSecond +
           counter % perSecond * microsecondsPerSecond / perSecond;
}

std::string controllerName(SDL_GameController* controller) {
    const char* name = SDL_GameControllerName(controller);
    return name != nullptr ? name : "unnamed controller";
}
}  // namespace

SdlGameControllers::SdlGameControllers() {
    setSensorHints();
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!started_) {
        error_ = SDL_GetError();
    }
}

SdlGameControllers::~SdlGameControllers() {
    if (started_) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

bool SdlControllers::switchOnAccelerometer(SDL_GameController* controller) {
    return SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) &&
           SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE) == 0;
}

SdlControllers::SdlControllers(ControllerSink& sink, AccelerometerSwitch accelerometerSwitch)
    : sink_(sink), switchOn_(accelerometerSwitch) {}

SdlControllers::~SdlControllers() {
    for (const auto& entry : open_) {
        SDL_GameControllerClose(entry.second);
    }
}

bool SdlControllers::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            return false;
        case SDL_CONTROLLERDEVICEADDED:
            open(event.cdevice.which);  // a device index
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            close(event.cdevice.which);  // an instance id
            break;
        case SDL_CONTROLLERSENSORUPDATE:
            sensorUpdate(event.csensor);
            break;
        default:
            break;
    }
    return true;
}

void SdlControllers::open(int deviceIndex) {
    if (open_.count(SDL_JoystickGetDeviceInstanceID(deviceIndex)) != 0) {
        return;
    }
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr) {
        return;
    }
    const std::string name = controllerName(controller);
    if (!switchOn_(controller)) {
        withoutAccelerometer_.push_back(name);
        SDL_GameControllerClose(controller);
        return;
    }
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    open_[id] = controller;
    foundAccelerometer_ = true;
    sink_.controllerAdded(id, name,
                          SDL_GameControllerGetSensorDataRate(controller, SDL_SENSOR_ACCEL));
}

void SdlControllers::close(SDL_JoystickID id) {
    const auto found = open_.find(id);
    if (found == open_.end()) {
        return;
    }
    sink_.controllerRemoved(id);
    SDL_GameControllerClose(found->second);
    open_.erase(found);
}

void SdlControllers::sensorUpdate(const SDL_ControllerSensorEvent& event) {
    // The Nunchuk's accelerometer (SDL_SENSOR_ACCEL_L) and a gyroscope are not
    // the controller's own acceleration.
    if (event.sensor != SDL_SENSOR_ACCEL || open_.count(event.which) == 0) {
        return;
    }
    const std::uint64_t timeUs =
        event.timestamp_us != 0 ? event.timestamp_us : arrivalMicroseconds();
    sink_.accelerometerReport(event.which, timeUs, event.data);
}

void handleEvents(SdlControllers& controllers, ControllerSink& sink,
                  std::optional<double> durationSeconds) {
    const Uint64 start = SDL_GetTicks64();
    Uint64 nextTick = start;
    SDL_Event event;
    for (;;) {
        const Uint64 now = SDL_GetTicks64();
        if (durationSeconds && static_cast<double>(now - start) >= *durationSeconds * 1000) {
            return;
        }
        if (tools::endingSignal() != 0 || sink.done()) {
            return;
        }
        if (now >= nextTick) {
            sink.tick();
            nextTick = now + tickMilliseconds;
        }
        // Every queued event is handled: SDL keeps only the latest sensor
        // values, the queue holds every report.
        if (SDL_WaitEventTimeout(&event, static_cast<int>(tickMilliseconds)) == 0) {
            continue;
        }
        do {
            if (!controllers.handle(event)) {
                return;
            }
        } while (SDL_PollEvent(&event) != 0);
    }
}

std::string noAccelerometerHelp(const std::vector<std::string>& withoutAccelerometer) {
    std::string text = "no game controller with an accelerometer was found.\n";
    if (!withoutAccelerometer.empty()) {
        text += "Controllers seen without one:";
        for (const std::string& name : withoutAccelerometer) {
            text += " '" + name + "'";
        }
        text += ".\n";
    }
    text += R"(Usually:
  - Linux: SDL reads a controller's sensors through its /dev/hidraw* node, and
    needs read and write access to it; without it, SDL still finds the
    controller through its event device, but without the sensors. Debian's
    steam-devices package grants that access for PlayStation and Switch Pro
    controllers (sudo apt install steam-devices, then plug the controller in
    again); for others, a udev rule giving your user the hidraw node does.
  - Bluetooth: pair the controller first (bluetoothctl: scan on, pair, trust,
    connect). Pairing mode: DualShock 4, hold Share and PS; DualSense, Create
    and PS; Switch Pro and Joy-Con, the sync button; Wii Remote, the red sync
    button under the battery cover.
  - The controller: SDL 2.26 reads the accelerometers of the DualShock 4, the
    DualSense, the Switch Pro Controller, Joy-Cons and the Wii Remote. Xbox
    controllers and most other gamepads have none.
)";
    return text;
}

}  // namespace pexlan::live
