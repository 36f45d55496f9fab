// Many trackers driven at once, each from its own thread, with snapshots
// handed from one thread to another between two samples: every tracker and
// every snapshot must give exactly the outputs of a single-threaded run.
// Built on its own so that it can also run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "generated_stream.h"
#include "tracker_invariants.h"

namespace pexlan::test {
namespace {

constexpr int streamCount = 12;
constexpr int threadCount = 6;
constexpr std::size_t streamSamples = 12000;  // long enough to compact twice
constexpr std::size_t chunkSamples = 1000;    // samples between two hand-overs

// A tracker on its way to the thread that runs its next chunk. A leading
// tracker carries its stream on; a trailing one is the original left behind at
// a hand-over, run over the same chunk beside the snapshot and then dropped.
struct Baton {
    int stream;
    std::size_t chunk;
    std::unique_ptr<PexlanSports> tracker;
    bool leading;
};

class Mailbox {
  public:
    void post(Baton baton) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batons_.push_back(std::move(baton));
        }
        ready_.notify_one();
    }

    // Blocks until a baton arrives; false once closed and empty.
    bool take(Baton& baton) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !batons_.empty(); });
        if (batons_.empty()) {
            return false;
        }
        baton = std::move(batons_.front());
        batons_.pop_front();
        return true;
    }

    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Baton> batons_;
    bool closed_ = false;
};

class Relay {
  public:
    Relay(const std::vector<std::vector<Sample>>& streams,
          const std::vector<std::vector<Output>>& expected)
        : streams_(streams), expected_(expected), mailboxes_(threadCount) {}

    void run() {
        for (int s = 0; s < streamCount; ++s) {
            mailboxOf(s, 0).post({s, 0, std::make_unique<PexlanSports>(), true});
        }
        std::vector<std::thread> threads;
        for (Mailbox& mailbox : mailboxes_) {
            threads.emplace_back([this, &mailbox] { serve(mailbox); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    int chunkRuns() const { return chunkRuns_.load(); }
    int mismatches() const { return mismatches_.load(); }

  private:
    std::size_t chunksPerStream() const { return streamSamples / chunkSamples; }

    Mailbox& mailboxOf(int stream, std::size_t chunk) {
        return mailboxes_[(static_cast<std::size_t>(stream) + chunk) % threadCount];
    }

    void serve(Mailbox& mailbox) {
        Baton baton;
        while (mailbox.take(baton)) {
            runChunk(baton);
            if (baton.leading) {
                handOver(std::move(baton));
            }
        }
    }

    // Sends a snapshot on to the next thread to lead the stream, and runs the
    // original over the same chunk here, at the same time.
    void handOver(Baton baton) {
        const std::size_t next = baton.chunk + 1;
        if (next == chunksPerStream()) {
            if (--streamsRunning_ == 0) {
                for (Mailbox& mailbox : mailboxes_) {
                    mailbox.close();
                }
            }
            return;
        }
        mailboxOf(baton.stream, next)
            .post({baton.stream, next, snapshotOf(*baton.tracker, next), true});
        baton.chunk = next;
        baton.leading = false;
        runChunk(baton);
        // The snapshot is owned by its baton, which post() moves into the
        // mailbox's deque; the analyzer loses track of it there.
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
    }

    // Alternates copy construction with assignment over a tracker that has
    // state of its own.
    static std::unique_ptr<PexlanSports> snapshotOf(const PexlanSports& tracker,
                                                    std::size_t chunk) {
        if (chunk % 2 == 0) {
            return std::make_unique<PexlanSports>(tracker);
        }
        auto assigned = std::make_unique<PexlanSports>();
        feed(*assigned, {2.5f, -3.0f, 0.5f});
        *assigned = tracker;
        return assigned;
    }

    void runChunk(Baton& baton) {
        const std::vector<Sample>& samples = streams_[baton.stream];
        const std::vector<Output>& expected = expected_[baton.stream];
        int wrong = 0;
        for (std::size_t i = baton.chunk * chunkSamples; i < (baton.chunk + 1) * chunkSamples;
             ++i) {
            const Output out = feed(*baton.tracker, samples[i]);
            wrong += !out.sameBits(expected[i]) || invariantViolation(out, *baton.tracker);
        }
        mismatches_ += wrong;
        chunkRuns_ += 1;
    }

    const std::vector<std::vector<Sample>>& streams_;
    const std::vector<std::vector<Output>>& expected_;
    std::vector<Mailbox> mailboxes_;
    std::atomic<int> streamsRunning_{streamCount};
    std::atomic<int> chunkRuns_{0};
    std::atomic<int> mismatches_{0};
};

TEST(Threading, RelayedSnapshotsMatchASingleThreadedRun) {
    std::vector<std::vector<Sample>> streams;
    std::vector<std::vector<Output>> expected;
    for (int s = 0; s < streamCount; ++s) {
        streams.push_back(generatedStream(streamSamples, 100 + s));
        auto tracker = std::make_unique<PexlanSports>();
        expected.push_back(feedAll(*tracker, streams.back()));
    }

    Relay relay(streams, expected);
    relay.run();

    const int chunks = static_cast<int>(streamSamples / chunkSamples);
    EXPECT_EQ(relay.chunkRuns(), streamCount * (2 * chunks - 1));
    EXPECT_EQ(relay.mismatches(), 0);
}

}  // namespace
}  // namespace pexlan::test
