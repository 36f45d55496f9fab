// How pexlan-live waits: in the bridge's event loop, which sleeps until a
// socket has data or a timer is due. SDL has no descriptor to wait on (and
// SDL 2.26's own wait polls every millisecond), so it is pumped on a timer:
// every 2 ms while a controller's reports flow, every 100 ms otherwise, and
// after every wake-up, so that a quit is seen at once. The display is
// redrawn every 100 ms on the same wake-ups.
#ifndef PEXLAN_LIVE_LIVE_LOOP_H
#define PEXLAN_LIVE_LIVE_LOOP_H

#include <optional>

#include "controller_sink.h"
#include "event_loop.h"
#include "sdl_controllers.h"

namespace pexlan::live {

// Runs until SDL asks to quit, an ending signal is noted (ending_signals.h;
// a signal wakes the loop), `durationSeconds` have passed (when given) or
// the sink is done.
void runLoop(bridge::EventLoop& loop, SdlControllers& controllers, ControllerSink& sink,
             std::optional<double> durationSeconds);

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_LIVE_LOOP_H
