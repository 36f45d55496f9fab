// Compiled as C++11: the input header must build in any host's dialect, and
// its values keep the shape the C API and bindings rely on.
#include <type_traits>

#include "pexlan_sports_input.h"
#include "pexlan_sports_input_c.h"

using pexlan_sports::GridSample;
using pexlan_sports::Report;

static_assert(sizeof(Report) == sizeof(PexlanSportsReport), "reports cross the C API as they are");
static_assert(sizeof(GridSample) == sizeof(PexlanSportsGridSample), "so do grid samples");
static_assert(std::is_copy_assignable<pexlan_sports::Resampler>::value,
              "resamplers can be snapshotted");
static_assert(std::is_copy_assignable<pexlan_sports::Session>::value,
              "sessions can be snapshotted");

int main() {
    pexlan_sports::Resampler resampler;
    int written = 0;
    resampler.push(0, 0.0f, 0.0f, 1.0f, [&written](const GridSample&) { ++written; });
    // A session and its handlers, as a C++11 host writes them.
    pexlan_sports::Session* session = new pexlan_sports::Session();
    int events = 0;
    const Report report = {0, 0.0f, 0.0f, 1.0f};
    session->push(
        report, [&events](const pexlan_sports::Event&) { ++events; },
        [&written](const pexlan_sports::TrackedSample&) { ++written; });
    session->finish([&events](const pexlan_sports::Event&) { ++events; });
    delete session;
    return written == 2 && events == 0 ? 0 : 1;
}
