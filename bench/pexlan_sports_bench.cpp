// Per-sample cost of the tracker against the floor on the same streams in the
// same run, of the C API's batch and single-sample calls, of the input adapter
// per 100 Hz sample it makes from reports at 250 and 1000 Hz, what the session
// adds to the adapter and the tracker, the cost of copying
// a tracker against memcpy, and how the cost grows with the number of trackers
// driven in parallel. After Google Benchmark's own output a summary table
// gives medians and ratios. Extra flags, used by scripts/bench.sh:
//   --instructions=FILE   "stream tracker floor" instructions per sample
//                         (callgrind), shown beside the times
//   --python=FILE         "stream ns" per sample of the Python binding's
//                         process_many, shown beside the C and C++ calls
//   --write-streams=DIR   writes each stream as DIR/NAME.f32 (x, y, z float32
//                         triples) for the Python benchmark, and exits
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_reports.h"
#include "bench_streams.h"
#include "pexlan_sports_c.h"
#include "sample_loops.h"

namespace pexlan::bench {
namespace {

constexpr double nanosecondsPerSecond = 1e9;
constexpr const char* threadStream = "swinging";  // stream of the thread-scaling runs

void trackerOnStream(benchmark::State& state, const Stream* stream) {
    auto tracker = std::make_unique<PexlanSports>();
    std::vector<TrackerOutput> outputs(stream->samples.size());
    for ([[maybe_unused]] auto _ : state) {
        trackerPass(*tracker, stream->samples.data(), stream->samples.size(), outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream->samples.size()));
}

void floorOnStream(benchmark::State& state, const Stream* stream) {
    std::vector<FloorOutput> outputs(stream->samples.size());
    for ([[maybe_unused]] auto _ : state) {
        floorPass(stream->samples.data(), stream->samples.size(), outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream->samples.size()));
}

// The stream as the C API takes it: x, y, z of each sample in turn.
std::vector<float> interleaved(const Stream& stream) {
    std::vector<float> values;
    values.reserve(3 * stream.samples.size());
    for (const Sample& s : stream.samples) {
        values.insert(values.end(), {s.x, s.y, s.z});
    }
    return values;
}

struct CTracker {
    PexlanSportsTracker* handle = pexlan_sports_create();
    ~CTracker() { pexlan_sports_destroy(handle); }
};

void cBatchOnStream(benchmark::State& state, const Stream* stream) {
    const std::vector<float> samples = interleaved(*stream);
    const CTracker tracker;
    std::vector<PexlanSportsResult> results(stream->samples.size());
    for ([[maybe_unused]] auto _ : state) {
        pexlan_sports_process_batch(tracker.handle, samples.data(), results.size(), results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(results.size()));
}

void cSingleOnStream(benchmark::State& state, const Stream* stream) {
    const CTracker tracker;
    std::vector<PexlanSportsResult> results(stream->samples.size());
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t i = 0; i < results.size(); ++i) {
            const Sample& s = stream->samples[i];
            pexlan_sports_process(tracker.handle, s.x, s.y, s.z, &results[i]);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(results.size()));
}

// The adapter as a live host drives it: one report per call, each grid
// sample handed to a callback. Cost per grid sample made.
void adapterOnReports(benchmark::State& state, const ReportStream* stream) {
    pexlan_sports::Resampler resampler;
    std::vector<pexlan_sports::GridSample> grid(stream->gridSamples);
    for ([[maybe_unused]] auto _ : state) {
        resampler.reset();
        adapterPushPass(resampler, stream->reports, grid.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}

// The adapter over a whole recording in one call, as a replay tool drives it.
void adapterBatch(benchmark::State& state, const ReportStream* stream) {
    pexlan_sports::Resampler resampler;
    std::vector<pexlan_sports::GridSample> grid(stream->gridSamples);
    for ([[maybe_unused]] auto _ : state) {
        resampler.reset();
        adapterBatchPass(resampler, stream->reports, grid.data(), grid.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(grid.size()));
}

// The session over a stream's steady samples: the tracker, the events and
// the per-sample outputs, as a replay tool runs it. Cost per sample.
void sessionSteady(benchmark::State& state, const Stream* stream) {
    auto session = std::make_unique<pexlan_sports::Session>();
    const std::vector<pexlan_sports::Report> samples = steadySamples(*stream);
    std::vector<pexlan_sports::TrackedSample> tracked(samples.size());
    for ([[maybe_unused]] auto _ : state) {
        session->reset();
        sessionBatchPass(*session, samples, tracked.data(), tracked.size(), true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(samples.size()));
}

// The session over a device's reports in one call: adapter, tracker and
// events. Cost per grid sample.
void sessionBatch(benchmark::State& state, const ReportStream* stream) {
    auto session = std::make_unique<pexlan_sports::Session>();
    std::vector<pexlan_sports::TrackedSample> tracked(stream->gridSamples);
    for ([[maybe_unused]] auto _ : state) {
        session->reset();
        sessionBatchPass(*session, stream->reports, tracked.data(), tracked.size(), false);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tracked.size()));
}

// A tracker in the middle of a session, so that copies move real state.
std::unique_ptr<PexlanSports> busyTracker() {
    auto tracker = std::make_unique<PexlanSports>();
    const Stream* stream = findStream("pumped");
    std::vector<TrackerOutput> outputs(stream->samples.size());
    trackerPass(*tracker, stream->samples.data(), stream->samples.size() / 3, outputs.data());
    return tracker;
}

void copyConstruct(benchmark::State& state) {
    const auto source = busyTracker();
    // Raw storage, so the loop measures the copy and not an allocation.
    std::unique_ptr<unsigned char[]> storage(new unsigned char[sizeof(PexlanSports)]);
    for ([[maybe_unused]] auto _ : state) {
        PexlanSports* copy = new (storage.get()) PexlanSports(*source);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        copy->~PexlanSports();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(PexlanSports)));
}

void copyAssign(benchmark::State& state) {
    const auto source = busyTracker();
    auto target = std::make_unique<PexlanSports>();
    for ([[maybe_unused]] auto _ : state) {
        *target = *source;
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(PexlanSports)));
}

void plainMemcpy(benchmark::State& state) {
    const auto source = busyTracker();
    auto target = std::make_unique<PexlanSports>();
    for ([[maybe_unused]] auto _ : state) {
        std::memcpy(static_cast<void*>(target.get()), static_cast<const void*>(source.get()),
                    sizeof(PexlanSports));
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(PexlanSports)));
}

// One tracker per thread, all on the same stream.
void trackerPerThread(benchmark::State& state) {
    trackerOnStream(state, findStream(threadStream));
}

void registerBenchmarks() {
    for (const Stream& stream : benchmarkStreams()) {
        benchmark::RegisterBenchmark(("Tracker/" + stream.name).c_str(), trackerOnStream, &stream);
        benchmark::RegisterBenchmark(("Floor/" + stream.name).c_str(), floorOnStream, &stream);
        benchmark::RegisterBenchmark(("CBatch/" + stream.name).c_str(), cBatchOnStream, &stream);
        benchmark::RegisterBenchmark(("CSingle/" + stream.name).c_str(), cSingleOnStream, &stream);
        benchmark::RegisterBenchmark(("Session/steady/" + stream.name).c_str(), sessionSteady,
                                     &stream);
    }
    for (const ReportStream& stream : adapterStreams()) {
        benchmark::RegisterBenchmark(("Adapter/push/" + stream.name).c_str(), adapterOnReports,
                                     &stream);
        benchmark::RegisterBenchmark(("Adapter/batch/" + stream.name).c_str(), adapterBatch,
                                     &stream);
        benchmark::RegisterBenchmark(("Session/batch/" + stream.name).c_str(), sessionBatch,
                                     &stream);
    }
    benchmark::RegisterBenchmark("Copy/construct", copyConstruct);
    benchmark::RegisterBenchmark("Copy/assign", copyAssign);
    benchmark::RegisterBenchmark("Copy/memcpy", plainMemcpy);
    benchmark::RegisterBenchmark((std::string("Threads/") + threadStream).c_str(), trackerPerThread)
        ->ThreadRange(1, 8)
        ->UseRealTime();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Lines of "stream value value ...", by stream; empty without a path.
std::map<std::string, std::vector<double>> readStreamTable(const std::string& path) {
    std::map<std::string, std::vector<double>> table;
    if (path.empty()) {
        return table;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string stream;
        fields >> stream;
        std::vector<double>& values = table[stream];
        for (double v; fields >> v;) {
            values.push_back(v);
        }
    }
    return table;
}

using StreamTable = std::map<std::string, std::vector<double>>;

// Google Benchmark's console output, then one table of medians and ratios.
// Single-threaded costs use CPU time, thread scaling uses wall time.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // instructions: tracker and floor per stream; python: ns per sample.
    SummaryReporter(StreamTable instructions, StreamTable python)
        : instructions_(std::move(instructions)), python_(std::move(python)) {}

    // Shows only the aggregates of repeated runs, but keeps every repetition
    // for the medians.
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        std::copy_if(runs.begin(), runs.end(), std::back_inserter(shown), [](const Run& run) {
            return run.run_type == Run::RT_Aggregate || run.repetitions <= 1;
        });
        if (!shown.empty()) {
            ConsoleReporter::ReportRuns(shown);
        }
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            const double iterations = static_cast<double>(run.iterations);
            Times& t = times_[run.run_name.str()];
            t.cpu.push_back(run.cpu_accumulated_time / iterations);
            t.real.push_back(run.real_accumulated_time / iterations);
            t.threads = run.threads;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        printStreams();
        printBindings();
        printAdapter();
        printSession();
        printCopies();
        printThreads();
    }

  private:
    struct Times {
        std::vector<double> cpu, real;  // seconds per iteration
        int64_t threads = 1;
    };

    const Times* find(const std::string& name) const {
        const auto it = times_.find(name);
        return it == times_.end() ? nullptr : &it->second;
    }

    // Median CPU time per sample of a per-stream benchmark, or 0.
    double nsPerSample(const std::string& name, const Stream& stream) const {
        const Times* t = find(name);
        return t ? median(t->cpu) * nanosecondsPerSecond /
                       static_cast<double>(stream.samples.size())
                 : 0;
    }

    void printStreams() const {
        bool header = false;
        for (const Stream& stream : benchmarkStreams()) {
            const Times* tracker = find("Tracker/" + stream.name);
            const Times* floor = find("Floor/" + stream.name);
            if (!tracker || !floor) {
                continue;
            }
            if (!header) {
                std::printf("%-10s %12s %12s %7s %14s %14s %7s\n", "stream", "tracker ns",
                            "floor ns", "ratio", "tracker instr", "floor instr", "ratio");
                header = true;
            }
            const double trackerNs = nsPerSample("Tracker/" + stream.name, stream);
            const double floorNs = nsPerSample("Floor/" + stream.name, stream);
            std::printf("%-10s %12.2f %12.2f %7.3f", stream.name.c_str(), trackerNs, floorNs,
                        trackerNs / floorNs);
            const auto counts = instructions_.find(stream.name);
            if (counts != instructions_.end() && counts->second.size() == 2) {
                const double trackerInstructions = counts->second[0];
                const double floorInstructions = counts->second[1];
                std::printf(" %14.1f %14.1f %7.3f", trackerInstructions, floorInstructions,
                            trackerInstructions / floorInstructions);
            }
            std::printf("\n");
        }
        if (header) {
            std::printf("(ns per sample: median CPU time; instructions per sample: callgrind)\n\n");
        }
    }

    // The same streams through the C API and the Python binding, against the
    // C++ call.
    void printBindings() const {
        bool header = false;
        for (const Stream& stream : benchmarkStreams()) {
            const double cppNs = nsPerSample("Tracker/" + stream.name, stream);
            const double batchNs = nsPerSample("CBatch/" + stream.name, stream);
            const double singleNs = nsPerSample("CSingle/" + stream.name, stream);
            if (cppNs == 0 || batchNs == 0 || singleNs == 0) {
                continue;
            }
            if (!header) {
                std::printf("%-10s %10s %10s %7s %10s %7s %10s %7s\n", "stream", "C++ ns",
                            "C batch", "ratio", "C single", "ratio", "Python", "ratio");
                header = true;
            }
            std::printf("%-10s %10.2f %10.2f %7.3f %10.2f %7.3f", stream.name.c_str(), cppNs,
                        batchNs, batchNs / cppNs, singleNs, singleNs / cppNs);
            const auto python = python_.find(stream.name);
            if (python != python_.end() && python->second.size() == 1) {
                std::printf(" %10.2f %7.3f", python->second[0], python->second[0] / cppNs);
            }
            std::printf("\n");
        }
        if (header) {
            std::printf(
                "(ns per sample; ratio to the C++ call; Python: process_many, median wall "
                "time)\n\n");
        }
    }

    // The adapter's cost per grid sample against the tracker's per sample on
    // the stream the reports were rendered from, in the same run.
    void printAdapter() const {
        bool header = false;
        for (const ReportStream& stream : adapterStreams()) {
            const double trackerNs = nsPerSample("Tracker/" + stream.source->name, *stream.source);
            if (trackerNs == 0) {
                continue;
            }
            for (const char* mode : {"push", "batch"}) {
                const Times* t = find(std::string("Adapter/") + mode + "/" + stream.name);
                if (!t) {
                    continue;
                }
                if (!header) {
                    std::printf("%-24s %8s %14s %12s %7s\n", "adapter", "reports", "ns per sample",
                                "tracker ns", "ratio");
                    header = true;
                }
                const double ns =
                    median(t->cpu) * nanosecondsPerSecond / static_cast<double>(stream.gridSamples);
                std::printf("%-24s %8zu %14.2f %12.2f %7.3f\n",
                            (std::string(mode) + " " + stream.name).c_str(), stream.reports.size(),
                            ns, trackerNs, ns / trackerNs);
            }
        }
        if (header) {
            std::printf(
                "(ns per 100 Hz sample made, median CPU time; ratio to the tracker's ns per "
                "sample on the source stream; push: one report per call with a callback; "
                "batch: one call)\n\n");
        }
    }

    // What the session adds to the tracker (and, over reports, to the
    // adapter): cutting events, the lift, the per-sample outputs. As a share
    // of the tracker's own cost per sample, in the same run.
    void printSession() const {
        bool header = false;
        auto row = [&](const std::string& what, double sessionNs, double partsNs,
                       double trackerNs) {
            if (!header) {
                std::printf("%-28s %12s %12s %12s %7s\n", "session", "ns per sample", "parts ns",
                            "tracker ns", "added");
                header = true;
            }
            std::printf("%-28s %12.2f %12.2f %12.2f %7.3f\n", what.c_str(), sessionNs, partsNs,
                        trackerNs, (sessionNs - partsNs) / trackerNs);
        };
        for (const Stream& stream : benchmarkStreams()) {
            const double trackerNs = nsPerSample("Tracker/" + stream.name, stream);
            const double sessionNs = nsPerSample("Session/steady/" + stream.name, stream);
            if (trackerNs > 0 && sessionNs > 0) {
                row("steady " + stream.name, sessionNs, trackerNs, trackerNs);
            }
        }
        for (const ReportStream& stream : adapterStreams()) {
            const double trackerNs = nsPerSample("Tracker/" + stream.source->name, *stream.source);
            const Times* session = find("Session/batch/" + stream.name);
            const Times* adapter = find("Adapter/batch/" + stream.name);
            if (trackerNs == 0 || !session || !adapter) {
                continue;
            }
            const double grid = static_cast<double>(stream.gridSamples);
            const double sessionNs = median(session->cpu) * nanosecondsPerSecond / grid;
            const double adapterNs = median(adapter->cpu) * nanosecondsPerSecond / grid;
            row("reports " + stream.name, sessionNs, adapterNs + trackerNs, trackerNs);
        }
        if (header) {
            std::printf(
                "(ns per sample tracked, median CPU time; parts: the tracker's ns per sample, "
                "plus the adapter's batch ns per grid sample over reports; added: (session - "
                "parts) / tracker)\n\n");
        }
    }

    void printCopies() const {
        const Times* memcpyTimes = find("Copy/memcpy");
        if (!memcpyTimes) {
            return;
        }
        const double memcpyNs = median(memcpyTimes->cpu) * nanosecondsPerSecond;
        std::printf("%-22s %12s %7s\n", "copy of one tracker", "ns", "ratio");
        for (const char* name : {"Copy/construct", "Copy/assign", "Copy/memcpy"}) {
            if (const Times* t = find(name)) {
                const double ns = median(t->cpu) * nanosecondsPerSecond;
                std::printf("%-22s %12.1f %7.3f\n", name, ns, ns / memcpyNs);
            }
        }
        std::printf("(%zu bytes; ratio to memcpy of the same size)\n\n", sizeof(PexlanSports));
    }

    void printThreads() const {
        const Stream* stream = findStream(threadStream);
        const double samples = static_cast<double>(stream->samples.size());
        bool header = false;
        double single = 0;
        for (const auto& entry : times_) {
            if (entry.first.rfind("Threads/", 0) != 0) {
                continue;
            }
            // Google Benchmark counts the iterations of all threads together,
            // so this is wall time per sample of all trackers together.
            const Times& t = entry.second;
            const double wallNs = median(t.real) * nanosecondsPerSecond / samples;
            const double ns = wallNs * static_cast<double>(t.threads);
            if (!header) {
                std::printf("%-8s %22s %18s\n", "threads", "ns per sample/tracker",
                            "total Msamples/s");
                header = true;
            }
            if (t.threads == 1) {
                single = ns;
            }
            std::printf("%-8lld %22.2f %18.1f", static_cast<long long>(t.threads), ns,
                        1e3 / wallNs);
            if (single > 0) {
                std::printf("   (%.2fx the 1-thread cost)", ns / single);
            }
            std::printf("\n");
        }
        if (header) {
            std::printf("(one tracker per thread on the %s stream; wall time)\n", threadStream);
        }
    }

    StreamTable instructions_;
    StreamTable python_;
    std::map<std::string, Times> times_;
};

// Removes --NAME=VALUE from the arguments and returns VALUE, or "".
std::string takeArgument(const std::string& name, int& argc, char** argv) {
    const std::string flag = "--" + name + "=";
    std::string value;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0) {
            value = arg.substr(flag.size());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return value;
}

bool writeStreams(const std::string& directory) {
    for (const Stream& stream : benchmarkStreams()) {
        const std::vector<float> values = interleaved(stream);
        std::ofstream out(directory + "/" + stream.name + ".f32", std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()),
                  static_cast<std::streamsize>(values.size() * sizeof(float)));
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s.f32\n", directory.c_str(),
                         stream.name.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace pexlan::bench

int main(int argc, char** argv) {
    using namespace pexlan::bench;
    const std::string instructionsPath = takeArgument("instructions", argc, argv);
    const std::string pythonPath = takeArgument("python", argc, argv);
    const std::string streamDirectory = takeArgument("write-streams", argc, argv);
    if (!streamDirectory.empty()) {
        return writeStreams(streamDirectory) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    registerBenchmarks();
    SummaryReporter reporter(readStreamTable(instructionsPath), readStreamTable(pythonPath));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
