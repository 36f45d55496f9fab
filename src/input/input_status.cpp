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
                   "way of holding it can give: flip one sign or swap two axes";
        case InputStatus::badUnitsPerG:
            return "units per g must be finite and greater than 0";
        case InputStatus::unknownMapName:
            return "unknown axis map name: use remote, browser or sdl";
        case InputStatus::outOfMemory:
            return "out of memory";
    }
    return "unknown status";
}

}  // namespace pexlan_sports
