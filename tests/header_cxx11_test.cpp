// Compiled as C++11: the public header must build in any host's dialect, and
// the class must keep the shape hosts rely on.
#include <type_traits>

#include "pexlan_sports.h"

static_assert(sizeof(ActionCode) == sizeof(short), "action codes travel as a short");
static_assert(std::is_polymorphic<PexlanSports>::value, "the destructor is virtual");
static_assert(std::is_copy_constructible<PexlanSports>::value, "trackers can be snapshotted");
static_assert(std::is_copy_assignable<PexlanSports>::value, "trackers can be assigned");
static_assert(sizeof(PexlanSports) > 81920 && sizeof(PexlanSports) < 83000,
              "about 82 KB, as the header documents");

int main() {
    PexlanSports* tracker = new PexlanSports();
    float deviation = 0, pitch = 0, roll = 0;
    short action = -1;
    tracker->pexlanSpors(0.0f, 0.0f, 1.0f, deviation, action, pitch, roll);
    const bool ok = action == ActionNone && deviation == 0.0f;
    delete tracker;
    return ok ? 0 : 1;
}
