// Soak: pushes a very long stream through several trackers at once, one per
// thread, checking every output against the library's invariants and, now
// and then, that a snapshot fed the same samples agrees bit for bit with the
// tracker it was taken from. Prints a progress line while it runs and a
// report at the end; exits non-zero at the first broken invariant.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generated_stream.h"
#include "run_tally.h"
#include "tracker_invariants.h"

namespace {

using pexlan::test::Output;
using pexlan::test::RunTally;
using pexlan::test::Sample;
using Clock = std::chrono::steady_clock;

// Only samples, threads and seed can be set from the command line; the three fields below keep
// their defaults on every run.
struct Settings {
    std::uint64_t samples = 1000000000;
    int threads = 4;
    std::uint64_t seed = 1;
    // Each worker generates a stream of at least this many samples and replays it in a loop, so a
    // billion-sample run needs only a few megabytes of input per thread.
    std::size_t streamLength = 1 << 20;  // samples generated per thread, then replayed
    // With the default, the first snapshot is taken right after sample 1048576 of each worker.
    std::uint64_t copyEvery = 1 << 20;   // samples between two snapshots
    int copySpan = 10000;                // samples a snapshot is compared over
};

// Shared between the workers and the progress line.
struct Progress {
    // Used only for the progress line. Workers add in chunks of 65536 with relaxed ordering, so
    // the figure can trail the true count by up to one chunk per worker.
    std::atomic<std::uint64_t> samples{0};
    std::atomic<bool> failed{false};
    std::mutex failureLock;
    std::string failure;

    // The exchange under the lock keeps only the first failure message; later failures, from this
    // thread or others, are dropped.
    void fail(const std::string& what) {
        std::lock_guard<std::mutex> lock(failureLock);
        if (!failed.exchange(true)) {
            failure = what;
        }
    }
};

struct WorkerReport {
    RunTally tally;
    std::uint64_t snapshots = 0;
};

// Prints the raw bits rather than the float value, so NaN payloads and signed zeros show exactly.
// The text takes 37 characters, well within the buffer.
std::string describeSample(const Sample& s) {
    char text[96];
    std::snprintf(text, sizeof text, "input bits %08x %08x %08x", pexlan::test::bitsOf(s.x),
                  pexlan::test::bitsOf(s.y), pexlan::test::bitsOf(s.z));
    return text;
}

// Owns its tracker and snapshot. It holds the settings, stream and progress by reference, so main
// keeps all three alive until every report has been collected.
class Worker {
  public:
    Worker(int id, const Settings& settings, const std::vector<Sample>& stream, Progress& progress)
        : id_(id), settings_(settings), stream_(stream), progress_(progress) {}

    // Failure is only checked between chunks, so after another thread fails this one stops within
    // 65536 samples. With the defaults a quota is 250000000: 3814 full chunks and a last chunk of
    // 45696.
    WorkerReport run(std::uint64_t quota) {
        constexpr std::uint64_t progressChunk = 1 << 16;  // samples between progress updates
        for (std::uint64_t done = 0; done < quota && !progress_.failed.load();) {
            const std::uint64_t chunk = std::min(progressChunk, quota - done);
            for (std::uint64_t i = 0; i < chunk; ++i) {
                step(stream_[position_]);
                // The tracker is never reset between laps, so each lap meets the same samples from
                // a different tracker state.
                position_ = (position_ + 1) % stream_.size();
            }
            done += chunk;
            progress_.samples.fetch_add(chunk, std::memory_order_relaxed);
        }
        return report_;
    }

  private:
    // The sample is counted before any check can fail, so failAt can derive its index from the
    // tally. The snapshot is fed only during its span and then sits idle until the next snapshot.
    void step(const Sample& s) {
        const Output out = pexlan::test::feedCounted(*tracker_, s, report_.tally);
        if (const char* broken = pexlan::test::invariantViolation(out, *tracker_)) {
            failAt(s, broken);
        }
        if (snapshotSamplesLeft_ > 0) {
            snapshotSamplesLeft_ -= 1;
            if (!pexlan::test::feed(*snapshot_, s).sameBits(out)) {
                failAt(s, "a snapshot parted from its original");
            }
        }
        // The snapshot is taken after this sample has been fed and compared, so it starts equal to
        // the tracker and both receive the next sample first.
        if (++sinceSnapshot_ == settings_.copyEvery) {
            takeSnapshot();
        }
    }

    // Alternates between the two ways of snapshotting: constructing a copy
    // and assigning over a tracker that has been running elsewhere.
    void takeSnapshot() {
        // Even counts construct a copy and odd counts assign one. Every assignment therefore lands
        // on the tracker left by the previous snapshot, which was fed for a full span and then
        // left idle.
        if (report_.snapshots % 2 == 0) {
            snapshot_ = std::make_unique<PexlanSports>(*tracker_);
        } else {
            *snapshot_ = *tracker_;
        }
        report_.snapshots += 1;
        snapshotSamplesLeft_ = settings_.copySpan;
        sinceSnapshot_ = 0;
    }

    void failAt(const Sample& s, const char* what) {
        // The tally has already counted this sample, so samples - 1 is its zero-based index across
        // all laps.
        progress_.fail("thread " + std::to_string(id_) + ", sample " +
                       std::to_string(report_.tally.samples - 1) + ": " + what + " (" +
                       describeSample(s) + ")");
    }

    int id_;
    const Settings& settings_;
    const std::vector<Sample>& stream_;
    Progress& progress_;
    std::unique_ptr<PexlanSports> tracker_ = std::make_unique<PexlanSports>();
    std::unique_ptr<PexlanSports> snapshot_ = std::make_unique<PexlanSports>();
    std::size_t position_ = 0;
    std::uint64_t sinceSnapshot_ = 0;
    int snapshotSamplesLeft_ = 0;
    WorkerReport report_;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// On a terminal the line starts with a carriage return and has no newline, so each print
// overwrites the last. In a log every line ends with a newline.
void printProgress(const Settings& settings, std::uint64_t done, double seconds, bool overwrite) {
    const double doneSamples = static_cast<double>(done);
    const double allSamples = static_cast<double>(settings.samples);
    std::fprintf(stderr, "%ssoak: %.1fM / %.1fM samples (%.1f%%), %.1fM samples/s%s",
                 overwrite ? "\r" : "", doneSamples / 1e6, allSamples / 1e6,
                 100.0 * doneSamples / allSamples, seconds > 0 ? doneSamples / seconds / 1e6 : 0.0,
                 overwrite ? "" : "\n");
}

// Waits for the workers, printing progress: rewritten in place on a terminal,
// one line every ten seconds in a log.
void watch(const Settings& settings, Progress& progress, Clock::time_point start,
           std::vector<std::future<WorkerReport>>& workers) {
    const bool terminal = isatty(STDERR_FILENO) != 0;
    const auto interval = std::chrono::seconds(terminal ? 1 : 10);
    auto nextLine = Clock::now() + interval;
    // The workers are awaited in order, with a 100 ms poll that lets progress print whichever
    // worker is still running. nextLine advances by whole intervals so the cadence does not drift.
    for (auto& worker : workers) {
        while (worker.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (Clock::now() >= nextLine) {
                printProgress(settings, progress.samples.load(), secondsSince(start), terminal);
                nextLine += interval;
            }
        }
    }
    // The final line is printed even after an early failure. On a terminal the extra newline ends
    // the line that was being overwritten.
    printProgress(settings, progress.samples.load(), secondsSince(start), terminal);
    if (terminal) {
        std::fprintf(stderr, "\n");
    }
}

void printReport(const Settings& settings, const WorkerReport& total, double seconds) {
    std::printf("soak report\n");
    std::printf("  samples      %llu (%d threads, one tracker each)\n",
                static_cast<unsigned long long>(total.tally.samples), settings.threads);
    std::printf("  compactions  %llu\n", static_cast<unsigned long long>(total.tally.compactions));
    std::printf("  events       %llu (%s)\n",
                static_cast<unsigned long long>(total.tally.totalEvents()),
                total.tally.describeEvents().c_str());
    std::printf("  snapshots    %llu, each bit-identical to its original over %d samples\n",
                static_cast<unsigned long long>(total.snapshots), settings.copySpan);
    // Reached only when no worker reported a failure, because main returns before printing
    // otherwise.
    std::printf("  invariants   held on every call\n");
    std::printf("  time         %.1f s, %.1fM samples/s\n", seconds,
                static_cast<double>(total.tally.samples) / seconds / 1e6);
}

}  // namespace

// Only std::bad_alloc, or a CLI11 error in declaring the options (a bug), can
// leave main: std::terminate then ends the program, as it should.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    Settings settings;
    CLI::App app{"Soak: billions of samples through trackers on several threads"};
    app.add_option("--samples", settings.samples, "samples in all")->capture_default_str();
    app.add_option("--threads", settings.threads, "trackers, one thread each")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--seed", settings.seed, "seed of the first thread's stream")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // Each stream uses seed + t, so streams differ between threads but repeat for a given seed.
    // The joins finish before any worker starts reading the streams.
    std::vector<std::vector<Sample>> streams(settings.threads);
    std::vector<std::thread> generators;
    generators.reserve(settings.threads);
    for (int t = 0; t < settings.threads; ++t) {
        generators.emplace_back([&streams, &settings, t] {
            streams[t] = pexlan::test::generatedStream(settings.streamLength, settings.seed + t);
        });
    }
    for (std::thread& generator : generators) {
        generator.join();
    }

    Progress progress;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::future<WorkerReport>> reports;
    const auto start = Clock::now();
    for (int t = 0; t < settings.threads; ++t) {
        // Thread 0 takes the remainder, so the quotas add up to samples. For example, 10 samples
        // on 4 threads gives quotas of 4, 2, 2 and 2.
        const std::uint64_t quota = settings.samples / settings.threads +
                                    (t == 0 ? settings.samples % settings.threads : 0);
        workers.push_back(std::make_unique<Worker>(t, settings, streams[t], progress));
        reports.push_back(
            std::async(std::launch::async, &Worker::run, workers.back().get(), quota));
    }
    watch(settings, progress, start, reports);
    // The clock starts after stream generation, so the reported time and rate cover only the
    // feeding.
    const double seconds = secondsSince(start);

    WorkerReport total;
    for (auto& report : reports) {
        // By now every worker has finished, so failure can be read below without taking the lock.
        const WorkerReport part = report.get();
        total.tally.add(part.tally);
        total.snapshots += part.snapshots;
    }
    if (progress.failed.load()) {
        std::fprintf(stderr, "soak failed: %s\n", progress.failure.c_str());
        return 1;
    }
    printReport(settings, total, seconds);
    return 0;
}
