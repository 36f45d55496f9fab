// Runs the native library over a stream of samples so the web tests can
// compare the browser build against it. Reads raw little-endian float32
// triples x, y, z (g) from standard input and writes, in mode "outputs", one
// 16-byte record per sample: deviation, pitch, roll (float32) and action
// (int32), for bit-for-bit comparison.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "outputs") == 0) {
        return writeOutputs();
    }
    std::fprintf(stderr, "usage: native_driver outputs < samples.f32\n");
    return 2;
}
