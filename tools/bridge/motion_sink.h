// What every source of motion (SDL's controllers, DSU servers, phones) tells
// pexlan-live's core, and what the core tells those who take its events.
// Sources and outputs depend on this header; the core implements its sinks.
#ifndef PEXLAN_BRIDGE_MOTION_SINK_H
#define PEXLAN_BRIDGE_MOTION_SINK_H

#include <cstdint>
#include <string>

#include "pexlan_sports_input.h"

namespace pexlan::bridge {

// One connection of one controller or phone, unique for the process's
// lifetime: a controller that comes back gets a new one.
using ControllerId = int;
ControllerId newControllerId();

struct ControllerInfo {
    // Stable across reconnects, so that a player who comes back keeps their
    // slot: "sdl:" SDL's GUID and serial or path, "dsu:" the MAC (or the
    // server and slot where it has none), "phone:" the phone's stored id.
    std::string identity;
    std::string name;             // for people
    std::string source;           // "sdl", "dsu" or "phone"
    double reportRateHz = 0;      // as the source states it; 0 when unknown
    pexlan_sports::AxisMap axes;  // from the source's axes and units to the tracker's
};

class MotionSink {
  public:
    virtual ~MotionSink() = default;

    virtual void controllerAdded(ControllerId id, const ControllerInfo& info) = 0;
    virtual void controllerRemoved(ControllerId id) = 0;
    // One accelerometer report: microseconds on the controller's clock (or
    // its arrival where it has none), values in the source's axes and units.
    virtual void accelerometerReport(ControllerId id, std::int64_t timeUs,
                                     const float values[3]) = 0;
    // Called a few times per second: redraw, hand on recorded reports.
    virtual void tick() = 0;
    // The player a connection is, 0 when the sink has no players.
    virtual int playerOf(ControllerId) const { return 0; }
    // The core has what it wanted and the session may end.
    virtual bool done() const { return false; }
};

// An event of a player, on its way out to games.
struct PlayerEvent {
    int player;                  // 1, 2, ...: the player's slot
    ControllerId controller;     // the connection it came from
    pexlan_sports::Event event;  // grid times on the controller's clock
    const std::string& json;     // its JSON object (event_json.h), rendered once
};

class EventListener {
  public:
    virtual ~EventListener() = default;
    virtual void playerEvent(const PlayerEvent& event) = 0;
};

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_MOTION_SINK_H
