// The seam between the sources of motion and the rest of pexlan-live: the
// bridge library's sink, under the names the live tool uses. Tests drive a
// core through it directly, or through a source with input of their own.
#ifndef PEXLAN_LIVE_CONTROLLER_SINK_H
#define PEXLAN_LIVE_CONTROLLER_SINK_H

#include "motion_sink.h"

namespace pexlan::live {

using bridge::ControllerId;
using bridge::ControllerInfo;
using ControllerSink = bridge::MotionSink;

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_CONTROLLER_SINK_H
