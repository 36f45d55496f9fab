// The thin SDL layer of pexlan-live: starts SDL's game controller support
// with the hints controllers need for their sensors, opens controllers as they
// are plugged in, and hands every accelerometer report to a ControllerSink.
// Parsing the hardware's reports stays SDL's.
#ifndef PEXLAN_LIVE_SDL_CONTROLLERS_H
#define PEXLAN_LIVE_SDL_CONTROLLERS_H

#include <SDL.h>

#include <map>
#include <optional>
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

    SdlControllers(ControllerSink& sink, AccelerometerSwitch accelerometerSwitch);
    ~SdlControllers();  // closes every controller it opened
    SdlControllers(const SdlControllers&) = delete;
    SdlControllers& operator=(const SdlControllers&) = delete;

    // Handles one event. False when SDL asks to quit (Ctrl-C, SIGTERM).
    bool handle(const SDL_Event& event);

    bool foundAccelerometer() const { return foundAccelerometer_; }
    // Names of the controllers seen that have no accelerometer.
    const std::vector<std::string>& withoutAccelerometer() const { return withoutAccelerometer_; }

  private:
    void open(int deviceIndex);
    void close(SDL_JoystickID id);
    void sensorUpdate(const SDL_ControllerSensorEvent& event);

    ControllerSink& sink_;
    AccelerometerSwitch switchOn_;
    std::map<SDL_JoystickID, SDL_GameController*> open_;
    bool foundAccelerometer_ = false;
    std::vector<std::string> withoutAccelerometer_;
};

// Handles events until SDL asks to quit, an ending signal is noted
// (ending_signals.h; within a tick of its coming), `durationSeconds` have
// passed (when given) or the sink is done, ticking the sink a few times per
// second.
void handleEvents(SdlControllers& controllers, ControllerSink& sink,
                  std::optional<double> durationSeconds);

// Why no controller with an accelerometer may have been found, and how to
// fix it, for the user: `withoutAccelerometer` names the controllers seen.
std::string noAccelerometerHelp(const std::vector<std::string>& withoutAccelerometer);

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_SDL_CONTROLLERS_H
