// Axis maps as pexlan-live's --axes takes them: a named map such as "sdl",
// or three signed SDL axes naming where the tracker's x, y and z come from,
// e.g. "-x,+z,+y" (which is what "sdl" stands for).
#ifndef PEXLAN_LIVE_AXIS_TEXT_H
#define PEXLAN_LIVE_AXIS_TEXT_H

#include <string>

#include "pexlan_sports_input.h"

namespace pexlan::live {

// Reads `text` into `map`; signed axes are in `unitsPerG` per g (SDL's
// m/s^2 unless said otherwise). False, with `error` saying why, when it is
// not a map or would mirror the controller.
bool parseAxisMap(const std::string& text, pexlan_sports::AxisMap& map, std::string& error,
                  double unitsPerG = pexlan_sports::AxisMap::sdl().unitsPerG());

// The signed-axes form of `map`, as parseAxisMap() reads it.
std::string axisMapText(const pexlan_sports::AxisMap& map);

// The text that names `map` for people and for a recording's "# axes:"
// line: the name of the named map it is, units and all ("sdl", "dsu"), or
// of the one it reports the opposite sign of ("browser:opposite"); else its
// signed-axes form. parseAxisMap() reads it back to the same rotation and
// sign (a name with its own units).
std::string axisMapName(const pexlan_sports::AxisMap& map);

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_AXIS_TEXT_H
