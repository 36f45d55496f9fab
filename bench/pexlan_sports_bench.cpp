// Per-sample cost of the tracker against the floor on the same streams in the
// same run, the cost of copying a tracker against memcpy, and how the cost
// grows with the number of trackers driven in parallel. After Google
// Benchmark's own output a summary table gives medians and ratios; with
// --instructions=FILE (written by scripts/bench.sh from callgrind) it also
// shows instructions per sample.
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

#include "bench_streams.h"
#include "sample_loops.h"

namespace pexlan::bench {
namespace {

constexpr double nanosecondsPerSecond = 1e9;
constexpr const char* threadStream = "swinging";  // stream of the thread-scaling runs

void trackerOnStream(benchmark::State& state, const Stream* stream) {
    auto tracker = std::make_unique<PexlanSports>();
    std::vector<TrackerOutput> outputs(stream->samples.size());
    for (auto _ : state) {
        trackerPass(*tracker, stream->samples.data(), stream->samples.size(), outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream->samples.size()));
}

void floorOnStream(benchmark::State& state, const Stream* stream) {
    std::vector<FloorOutput> outputs(stream->samples.size());
    for (auto _ : state) {
        floorPass(stream->samples.data(), stream->samples.size(), outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream->samples.size()));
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
    for (auto _ : state) {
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
    for (auto _ : state) {
        *target = *source;
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(PexlanSports)));
}

void plainMemcpy(benchmark::State& state) {
    const auto source = busyTracker();
    auto target = std::make_unique<PexlanSports>();
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(target.get()), static_cast<const void*>(source.get()),
                    sizeof(PexlanSports));
        benchmark::DoNotOptimize(target.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof(PexlanSports)));
}

// One tracker per thread, all on the same stream.
void trackerPerThread(benchmark::State& state) {
    const Stream* stream = findStream(threadStream);
    auto tracker = std::make_unique<PexlanSports>();
    std::vector<TrackerOutput> outputs(stream->samples.size());
    for (auto _ : state) {
        trackerPass(*tracker, stream->samples.data(), stream->samples.size(), outputs.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(stream->samples.size()));
}

void registerBenchmarks() {
    for (const Stream& stream : benchmarkStreams()) {
        benchmark::RegisterBenchmark(("Tracker/" + stream.name).c_str(), trackerOnStream, &stream);
        benchmark::RegisterBenchmark(("Floor/" + stream.name).c_str(), floorOnStream, &stream);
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

struct InstructionCounts {
    double tracker = 0;  // instructions per sample
    double floor = 0;    // instructions per sample
};

// Lines of "stream tracker floor", instructions per sample.
std::map<std::string, InstructionCounts> readInstructionCounts(const std::string& path) {
    std::map<std::string, InstructionCounts> counts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string stream;
        InstructionCounts c;
        if (fields >> stream >> c.tracker >> c.floor) {
            counts[stream] = c;
        }
    }
    return counts;
}

// Google Benchmark's console output, then one table of medians and ratios.
// Single-threaded costs use CPU time, thread scaling uses wall time.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(std::map<std::string, InstructionCounts> instructions)
        : instructions_(std::move(instructions)) {}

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
            const double samples = static_cast<double>(stream.samples.size());
            const double trackerNs = median(tracker->cpu) * nanosecondsPerSecond / samples;
            const double floorNs = median(floor->cpu) * nanosecondsPerSecond / samples;
            std::printf("%-10s %12.2f %12.2f %7.3f", stream.name.c_str(), trackerNs, floorNs,
                        trackerNs / floorNs);
            const auto counts = instructions_.find(stream.name);
            if (counts != instructions_.end()) {
                const InstructionCounts& c = counts->second;
                std::printf(" %14.1f %14.1f %7.3f", c.tracker, c.floor, c.tracker / c.floor);
            }
            std::printf("\n");
        }
        if (header) {
            std::printf("(ns per sample: median CPU time; instructions per sample: callgrind)\n\n");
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

    std::map<std::string, InstructionCounts> instructions_;
    std::map<std::string, Times> times_;
};

// Removes --instructions=FILE from the arguments and returns FILE.
std::string takeInstructionsArgument(int& argc, char** argv) {
    const std::string flag = "--instructions=";
    std::string path;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) == 0) {
            path = arg.substr(flag.size());
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return path;
}

}  // namespace
}  // namespace pexlan::bench

int main(int argc, char** argv) {
    using namespace pexlan::bench;
    const std::string instructionsPath = takeInstructionsArgument(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    registerBenchmarks();
    SummaryReporter reporter(instructionsPath.empty() ? std::map<std::string, InstructionCounts>{}
                                                      : readInstructionCounts(instructionsPath));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
