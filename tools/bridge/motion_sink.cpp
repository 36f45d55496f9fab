#include "motion_sink.h"

namespace pexlan::bridge {

// The loop runs on one thread, so a plain counter does.
ControllerId newControllerId() {
    static ControllerId next = 1;
    return next++;
}

}  // namespace pexlan::bridge
