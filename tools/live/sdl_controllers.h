// The thin SDL layer of pexlan-live: starts SDL's game controller support
// with the hints controllers need for their sensors, opens controllers as they
// are plugged in, and hands every accelerometer report to a ControllerSink.
// Parsing the hardware's reports stays SDL's.
#ifndef PEXLAN_LIVE_SDL_CONTROLLERS_H
#define PEXLAN_LIVE_SDL_CONTROLLERS_H

#include <SDL.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "controller_sink.h"

namespace pexlan::live {

// SDL's game controller subsystem, started for the object's lifetime. Other
// users of SDL in the process (tests) keep theirs.
class SdlGameControllers {
  public:
    SdlGameControllers();
    ~SdlGameControllers();
    SdlGameControllers(const SdlGameControllers&) = delete;
    SdlGameControllers& operator=(const SdlGameControllers&) = delete;

    bool started() const { return started_; }
    const std::string& error() const { return error_; }

  private:
    bool started_;
    std::string error_;
};

// Opens controllers as SDL announces them and routes their sensor events.
class SdlControllers {
  public:
    // Switches a freshly opened controller's accelerometer on; false when it
    // has none. Tests replace it to give a virtual controller one.
    using AccelerometerSwitch = bool (*)(SDL_GameController* controller);
    static bool switchOnAccelerometer(SDL_GameController* controller);

    // `axes` maps SDL's axes (m/s^2) to the tracker's.
    SdlControllers(ControllerSink& sink, AccelerometerSwitch accelerometerSwitch,
                   const pexlan_sports::AxisMap& axes);
    ~SdlControllers();  // closes every controller it opened
    SdlControllers(const SdlControllers&) = delete;
    SdlControllers& operator=(const SdlControllers&) = delete;

    // Handles one event. False when SDL asks to quit (Ctrl-C, SIGTERM).
    bool handle(const SDL_Event& event);
    // Handles every queued event; false when SDL asks to quit.
    bool handleQueued();

    bool foundAccelerometer() const { return foundAccelerometer_; }
    // Names of the controllers seen that have no accelerometer.
    const std::vector<std::string>& withoutAccelerometer() const { return withoutAccelerometer_; }
    // Whether a report came lately: SDL is then pumped often.
    bool streaming() const;

  private:
    struct Open {
        SDL_GameController* controller;
        ControllerId id;
    };

    void open(int deviceIndex);
    void close(SDL_JoystickID instance);
    void sensorUpdate(const SDL_ControllerSensorEvent& event);

    ControllerSink& sink_;
    AccelerometerSwitch switchOn_;
    pexlan_sports::AxisMap axes_;
    std::map<SDL_JoystickID, Open> open_;
    bool foundAccelerometer_ = false;
    std::vector<std::string> withoutAccelerometer_;
    std::uint64_t lastReportTicks_ = 0;  // SDL_GetTicks64() of the latest report
    bool anyReport_ = false;
};

// Why no controller with an accelerometer may have been found, and how to
// fix it, for the user: `withoutAccelerometer` names the controllers seen.
std::string noAccelerometerHelp(const std::vector<std::string>& withoutAccelerometer);

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_SDL_CONTROLLERS_H
