// Runs the native library over a stream of samples so the web tests can
// compare the browser build against it. Reads raw little-endian float32
// triples x, y, z (g) from standard input and writes, depending on the mode:
//
//   outputs  one 16-byte record per sample: deviation, pitch, roll (float32)
//            and action (int32), for bit-for-bit comparison
//   events   CSV, one line per event: a run of samples with the same non-zero
//            action code, with its first and last sample index (from 0) and
//            the largest deviation within it
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "pexlan_sports.h"

namespace {

struct Output {
    float deviation, pitch, roll;
    std::int32_t action;
};
static_assert(sizeof(Output) == 16, "records are read back as 16 bytes");

const char* const eventNames[] = {
    "", "stroke side-", "stroke side+", "stroke lift-", "stroke lift+", "thrust", "repeat"};

struct Event {
    short action = ActionNone;
    long first = 0, last = 0;
    float peakDeviation = NAN;  // g; NaN until a finite deviation is seen
};

void printEvent(const Event& event) {
    std::printf("%s,%ld,%ld,%ld,%.9g\n", eventNames[event.action], event.first, event.last,
                event.last - event.first + 1, static_cast<double>(event.peakDeviation));
}

// Groups consecutive samples with the same non-zero action into events.
class EventSplitter {
  public:
    void add(long index, short action, float deviation) {
        if (current_.action != ActionNone && action != current_.action) {
            printEvent(current_);
            current_ = Event{};
        }
        if (action == ActionNone) {
            return;
        }
        if (current_.action == ActionNone) {
            current_.action = action;
            current_.first = index;
        }
        current_.last = index;
        if (std::isnan(current_.peakDeviation) || deviation > current_.peakDeviation) {
            current_.peakDeviation = deviation;
        }
    }

    void finish() {
        if (current_.action != ActionNone) {
            printEvent(current_);
        }
    }

  private:
    Event current_;
};

template <typename PerSample>
bool forEachSample(PerSample perSample) {
    constexpr std::size_t chunkSamples = 4096;
    static float samples[chunkSamples * 3];
    auto tracker = std::make_unique<PexlanSports>();
    long index = 0;
    std::size_t floats;
    while ((floats = std::fread(samples, sizeof(float), chunkSamples * 3, stdin)) > 0) {
        if (floats % 3 != 0) {
            std::fprintf(stderr, "native_driver: input ends inside a sample\n");
            return false;
        }
        for (std::size_t i = 0; i < floats; i += 3) {
            Output out{};
            short action = ActionNone;
            tracker->pexlanSpors(samples[i], samples[i + 1], samples[i + 2], out.deviation, action,
                                 out.pitch, out.roll);
            out.action = action;
            perSample(index++, out);
        }
    }
    return true;
}

int writeOutputs() {
    return forEachSample([](long, const Output& out) { std::fwrite(&out, sizeof out, 1, stdout); })
               ? 0
               : 1;
}

int writeEvents() {
    EventSplitter splitter;
    std::printf("event,first,last,samples,peak_deviation\n");
    const bool complete = forEachSample([&splitter](long index, const Output& out) {
        splitter.add(index, static_cast<short>(out.action), out.deviation);
    });
    splitter.finish();
    return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "outputs") == 0) {
        return writeOutputs();
    }
    if (argc == 2 && std::strcmp(argv[1], "events") == 0) {
        return writeEvents();
    }
    std::fprintf(stderr, "usage: native_driver outputs|events < samples.f32\n");
    return 2;
}
