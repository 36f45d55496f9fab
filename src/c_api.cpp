// The C API: a thin layer of NULL checks and conversions over PexlanSports.
#include <new>

#include "pexlan_sports.h"
#include "pexlan_sports_c.h"

#define PEXLAN_SPORTS_STRINGIFY_VALUE(v) #v
#define PEXLAN_SPORTS_STRINGIFY(v) PEXLAN_SPORTS_STRINGIFY_VALUE(v)

// The handle is the tracker itself, wrapped so that C sees an incomplete type.
struct PexlanSportsTracker {
    PexlanSports tracker;
};

namespace {

static_assert(sizeof(PexlanSportsResult) == 16, "bindings rely on a 16-byte result");
constexpr bool sameCode(PexlanSportsAction c, ActionCode cpp) {
    return static_cast<int>(c) == static_cast<int>(cpp);
}
static_assert(sameCode(PEXLAN_SPORTS_ACTION_NONE, ActionNone) &&
                  sameCode(PEXLAN_SPORTS_ACTION_SIDE_NEGATIVE, ActionSideNegative) &&
                  sameCode(PEXLAN_SPORTS_ACTION_SIDE_POSITIVE, ActionSidePositive) &&
                  sameCode(PEXLAN_SPORTS_ACTION_LIFT_NEGATIVE, ActionLiftNegative) &&
                  sameCode(PEXLAN_SPORTS_ACTION_LIFT_POSITIVE, ActionLiftPositive) &&
                  sameCode(PEXLAN_SPORTS_ACTION_THRUST, ActionThrust) &&
                  sameCode(PEXLAN_SPORTS_ACTION_REPEAT, ActionRepeat),
              "C action codes must equal the C++ ones");

// "major.minor.patch" from the header's numbers, so the two cannot disagree.
constexpr const char versionString[] =
    PEXLAN_SPORTS_STRINGIFY(PEXLAN_SPORTS_VERSION_MAJOR) "." PEXLAN_SPORTS_STRINGIFY(
        PEXLAN_SPORTS_VERSION_MINOR) "." PEXLAN_SPORTS_STRINGIFY(PEXLAN_SPORTS_VERSION_PATCH);

// Indexed by action code.
constexpr const char* actionNames[] = {"none",  "side-",  "side+", "lift-",
                                       "lift+", "thrust", "repeat"};
constexpr int actionNameCount = sizeof actionNames / sizeof actionNames[0];
static_assert(actionNameCount == ActionRepeat + 1, "one name per action code");

constexpr int valuesPerSample = 3;  // floats: x, y, z

// Every entry point funnels through here, so single, batch and column calls
// cannot differ in a single bit.
inline void processSample(PexlanSports& tracker, const float* xyz, float& deviation,
                          int32_t& action, float& pitch, float& roll) {
    short code;
    tracker.pexlanSpors(xyz[0], xyz[1], xyz[2], deviation, code, pitch, roll);
    action = code;
}

}  // namespace

extern "C" {

PexlanSportsTracker* pexlan_sports_create(void) {
    return new (std::nothrow) PexlanSportsTracker();
}

PexlanSportsTracker* pexlan_sports_clone(const PexlanSportsTracker* source) {
    if (source == nullptr) {
        return nullptr;
    }
    return new (std::nothrow) PexlanSportsTracker(*source);
}

PexlanSportsStatus pexlan_sports_copy(PexlanSportsTracker* destination,
                                      const PexlanSportsTracker* source) {
    if (destination == nullptr || source == nullptr) {
        return PEXLAN_SPORTS_ERROR_NULL_TRACKER;
    }
    destination->tracker = source->tracker;
    return PEXLAN_SPORTS_OK;
}

void pexlan_sports_destroy(PexlanSportsTracker* tracker) {
    delete tracker;
}

PexlanSportsStatus pexlan_sports_process(PexlanSportsTracker* tracker, float x, float y, float z,
                                         PexlanSportsResult* result) {
    if (tracker == nullptr) {
        return PEXLAN_SPORTS_ERROR_NULL_TRACKER;
    }
    if (result == nullptr) {
        return PEXLAN_SPORTS_ERROR_NULL_BUFFER;
    }
    const float xyz[valuesPerSample] = {x, y, z};
    processSample(tracker->tracker, xyz, result->deviation, result->action, result->pitch,
                  result->roll);
    return PEXLAN_SPORTS_OK;
}

PexlanSportsStatus pexlan_sports_process_batch(PexlanSportsTracker* tracker, const float* samples,
                                               size_t count, PexlanSportsResult* results) {
    if (tracker == nullptr) {
        return PEXLAN_SPORTS_ERROR_NULL_TRACKER;
    }
    if (samples == nullptr || results == nullptr) {
        return PEXLAN_SPORTS_ERROR_NULL_BUFFER;
    }
    PexlanSports& state = tracker->tracker;
    for (size_t i = 0; i < count; ++i) {
        PexlanSportsResult& result = results[i];
        processSample(state, samples + valuesPerSample * i, result.deviation, result.action,
                      result.pitch, result.roll);
    }
    return PEXLAN_SPORTS_OK;
}

PexlanSportsStatus pexlan_sports_process_columns(PexlanSportsTracker* tracker, const float* samples,
                                                 size_t count, float* deviation, int32_t* action,
                                                 float* pitch, float* roll) {
    if (tracker == nullptr) {
        return PEXLAN_SPORTS_ERROR_NULL_TRACKER;
    }
    if (samples == nullptr || deviation == nullptr || action == nullptr || pitch == nullptr ||
        roll == nullptr) {
        return PEXLAN_SPORTS_ERROR_NULL_BUFFER;
    }
    PexlanSports& state = tracker->tracker;
    for (size_t i = 0; i < count; ++i) {
        processSample(state, samples + valuesPerSample * i, deviation[i], action[i], pitch[i],
                      roll[i]);
    }
    return PEXLAN_SPORTS_OK;
}

const char* pexlan_sports_version_string(void) {
    return versionString;
}

long pexlan_sports_version_number(void) {
    return PEXLAN_SPORTS_VERSION_NUMBER;
}

const char* pexlan_sports_action_name(int action) {
    if (action < 0 || action >= actionNameCount) {
        return "unknown";
    }
    return actionNames[action];
}

}  // extern "C"
