// The bundled sessions as a real device would report them: rendered at other
// rates with jittered timestamps and dropped reports, then fed to a tracker
// either through the adapter or one report per call, through the library's
// session, whose events are the ones every tool and binding reports.
#ifndef PEXLAN_INPUT_SESSION_FEED_H
#define PEXLAN_INPUT_SESSION_FEED_H

#include <cstdint>
#include <string>
#include <vector>

#include "pexlan_sports_input.h"

namespace pexlan::input_test {

constexpr std::int64_t sessionPeriodUs = 10000;  // us: the sessions are 100 Hz

struct Vec3 {
    float x, y, z;  // g
};

using pexlan_sports::Event;

// How the session is reported. The first report falls on the session's
// first sample, so the adapter's 100 Hz grid falls on the session's samples
// and the steady feed is the exact reference; the later reports follow at
// phase + j periods, each jittered.
struct Rendering {
    int reportHz;        // nominal report rate, Hz
    double phase;        // offset of the later reports, share of a report period
    double jitter;       // each timestamp moved by up to this share of a period
    double drops;        // share of the later reports lost
    std::uint64_t seed;  // jitter and drops
};

// x,y,z rows of a session file (a header line first).
std::vector<Vec3> loadSession(const std::string& path);

// Reports of the session as it would be sampled at the rendering's times:
// each value interpolated linearly between the session's samples.
std::vector<pexlan_sports::Report> renderReports(const std::vector<Vec3>& session,
                                                 const Rendering& rendering);

// The events' ends, the open one finished at the end of the stream.

// The session fed to a tracker sample by sample, at its own steady rate.
std::vector<Event> steadyEvents(const std::vector<Vec3>& session);

// The reports resampled to 100 Hz by the adapter, then tracked.
std::vector<Event> adaptedEvents(const std::vector<pexlan_sports::Report>& reports);

// The reports fed to a tracker one report per call, as if they were samples.
std::vector<Event> unadaptedEvents(const std::vector<pexlan_sports::Report>& reports);

// Whether two event lists name the same actions in the same order.
bool sameActions(const std::vector<Event>& a, const std::vector<Event>& b);

}  // namespace pexlan::input_test

#endif  // PEXLAN_INPUT_SESSION_FEED_H
