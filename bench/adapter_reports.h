// A benchmark stream as a device would report it: the input adapter's
// benchmarks resample these reports back to 100 Hz.
#ifndef PEXLAN_BENCH_ADAPTER_REPORTS_H
#define PEXLAN_BENCH_ADAPTER_REPORTS_H

#include <string>
#include <vector>

#include "bench_streams.h"
#include "pexlan_sports_input.h"

namespace pexlan::bench {

struct ReportStream {
    std::string name;      // "<stream>@<rate>Hz"
    const Stream* source;  // the 100 Hz stream it was rendered from
    std::vector<pexlan_sports::Report> reports;
    std::size_t gridSamples;  // samples the adapter makes of them at 100 Hz
};

// The swinging stream reported at 250 and at 1000 Hz, timestamps jittered by
// up to 30 % of a period; built once.
const std::vector<ReportStream>& adapterStreams();

// The stream of that name ("swinging@1000Hz"), or null.
const ReportStream* findReportStream(const std::string& name);

// The adapter as a live host drives it: one single-report push() each, every
// grid sample handed to a callback into grid. Returns the samples made.
// Out of line, like the tracker's loops, so that timing and instruction
// counting see one call per pass.
std::size_t adapterPushPass(pexlan_sports::Resampler& resampler,
                            const std::vector<pexlan_sports::Report>& reports,
                            pexlan_sports::GridSample* grid);

// The adapter over a whole recording in one process() call, as a replay tool
// drives it. Returns the samples made.
std::size_t adapterBatchPass(pexlan_sports::Resampler& resampler,
                             const std::vector<pexlan_sports::Report>& reports,
                             pexlan_sports::GridSample* grid, std::size_t capacity);

// A session over a whole recording of reports, or of steady samples, in
// process() calls with an event buffer, each tracked sample written, as a
// replay tool drives it. Returns the samples tracked.
std::size_t sessionBatchPass(pexlan_sports::Session& session,
                             const std::vector<pexlan_sports::Report>& reports,
                             pexlan_sports::TrackedSample* tracked, std::size_t capacity,
                             bool steady);

// A 100 Hz stream as a steady source's samples, untimed.
std::vector<pexlan_sports::Report> steadySamples(const Stream& stream);

}  // namespace pexlan::bench

#endif  // PEXLAN_BENCH_ADAPTER_REPORTS_H
