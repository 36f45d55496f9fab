/* The module's own source: tracker.js reads the C API's structures straight
 * from the module's memory at fixed offsets, so the build stops when their
 * layout changes under it. */
#include <stddef.h>

#include "pexlan_sports_c.h"

_Static_assert(sizeof(PexlanSportsResult) == 16, "tracker.js reads 16-byte results");
_Static_assert(offsetof(PexlanSportsResult, deviation) == 0, "tracker.js reads deviation at 0");
_Static_assert(offsetof(PexlanSportsResult, action) == 4, "tracker.js reads action at 4");
_Static_assert(offsetof(PexlanSportsResult, pitch) == 8, "tracker.js reads pitch at 8");
_Static_assert(offsetof(PexlanSportsResult, roll) == 12, "tracker.js reads roll at 12");
