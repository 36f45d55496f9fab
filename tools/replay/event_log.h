// Events and counts from the tracker's per-sample action codes.
//
// An event is a maximal run of consecutive samples that report the same
// nonzero action code. So a pumped stroke shows as a lift event followed by a
// repeat event, and a stroke whose direction changes while the tracker is
// still deciding it shows as one event per direction: exactly what a game
// polling the action code would see.
#ifndef PEXLAN_REPLAY_EVENT_LOG_H
#define PEXLAN_REPLAY_EVENT_LOG_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tracker_run.h"

namespace pexlan::replay {

constexpr int actionCodeCount = 7;  // ActionNone to ActionRepeat

// The library's short stable name for an action code: "none", "side-", ...,
// "repeat"; "unknown" for codes the tracker does not report.
const char* actionName(short action);

struct Event {
    short action;              // ActionCode, never ActionNone
    std::uint64_t first;       // index of the event's first sample
    std::uint64_t last;        // index of its last sample
    float peakDeviation;       // largest deviation within the event, g
    float peakAbsLift;         // largest TrackedSample::absLift within it, g
    std::int64_t firstUs = 0;  // time of its first sample, us, when the stream is timed
    std::int64_t lastUs = 0;   // time of its last sample, us

    std::uint64_t durationSamples() const { return last - first + 1; }
};

// An event as a CSV row, as the tools write it, without a line end; `timed`
// adds its first and last sample's times.
extern const char* const eventCsvColumns;      // the row's column names
extern const char* const eventCsvTimeColumns;  // the two time columns, comma first
void appendEventCsv(std::string& out, const Event& event, bool timed);

class EventSegmenter {
  public:
    // Adds the next sample; returns the event it closes, if any.
    std::optional<Event> add(const TrackedSample& sample);
    // Closes the event still open at the end of the stream, if any.
    std::optional<Event> finish();

  private:
    std::optional<Event> open_;
};

// Samples and events per action code.
struct ActionTally {
    std::uint64_t samples = 0;  // all samples processed
    std::array<std::uint64_t, actionCodeCount> samplesPerAction{};
    std::array<std::uint64_t, actionCodeCount> eventsPerAction{};

    void addSample(short action);
    void addEvent(const Event& event);
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_EVENT_LOG_H
