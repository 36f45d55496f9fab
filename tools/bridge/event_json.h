// A player's event as one JSON object, the form every output for games
// takes (--json lines, UDP datagrams, WebSocket messages, a phone's own
// events). Version 1 of the schema:
//   {"type":"event","version":1,"player":1,"phase":"onset"|"end",
//    "action":"thrust","action_code":5,"first_sample":40,"last_sample":48,
//    "duration_samples":9,"peak_deviation_g":2.5,"peak_abs_lift_g":0,
//    "first_t_us":...,"last_t_us":...}
// The fields after "phase" are the columns of pexlan-replay --events, with
// the same numbers: an end event here is the row replay gives for the
// player's recording. A non-finite peak is null. Fields may be added in a
// later version; a reader ignores those it does not know.
#ifndef PEXLAN_BRIDGE_EVENT_JSON_H
#define PEXLAN_BRIDGE_EVENT_JSON_H

#include <string>

#include "pexlan_sports_input.h"

namespace pexlan::bridge {

constexpr int eventSchemaVersion = 1;

// The event's JSON object, without a line end.
std::string eventJson(int player, const pexlan_sports::Event& event);

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_EVENT_JSON_H
