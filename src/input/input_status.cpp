// What each status means, in words a host can show its user.
#include "input_internal.h"

namespace pexlan_sports {

const char* inputStatusMessage(InputStatus status) {
    switch (status) {
        case InputStatus::ok:
            return "ok";
        case InputStatus::nullArgument:
            return "a required pointer was null";
        case InputStatus::badRate:
            return "the rate must be a whole number of hertz from 1 to 1000000";
        case InputStatus::badMaxGap:
            return "the maximum gap must be 0 microseconds or more";
        case InputStatus::notSignedPermutation:
            return "a custom axis map must take each source axis (0, 1, 2) exactly once, "
                   "each with sign +1 or -1";
        case InputStatus::mirroredMap:
            return "the custom axis map mirrors the device (its determinant is -1), which no "
                   "way of holding it can give: flip one sign or swap two axes; a source that "
                   "reports the opposite sign (the pull of gravity, as iOS does) takes all three "
                   "signs negated and :opposite";
        case InputStatus::badUnitsPerG:
            return "units per g must be finite and greater than 0";
        case InputStatus::unknownMapName:
            return "unknown axis map name: use remote, browser, sdl, android, ios or dsu";
        case InputStatus::outOfMemory:
            return "out of memory";
        case InputStatus::badSharedTimeStep:
            return "the shared-time step must be 0 microseconds or more";
        case InputStatus::badMapText:
            return "an axis map is a name (remote, browser, sdl, android, ios, dsu) or three signed "
                   "axes such as -x,+z,+y, either optionally followed by :opposite";
        case InputStatus::eventRoom:
            return "an event buffer needs room for at least 2 events";
    }
    return "unknown status";
}

}  // namespace pexlan_sports
