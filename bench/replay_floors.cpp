// The floors pexlan-replay is measured against (bench/replay_bench.py), the
// least work its outputs need, on a recording of x,y,z lines with a header:
//
//   parse FILE         a minimal reader: the file in 64 KiB chunks, each line
//                      found with memchr, three floats read with
//                      std::from_chars and summed. --summary and --events do
//                      this and more, so they are measured against it.
//   track-format FILE  that reader, the tracker fed each sample (one call,
//                      as a host would), and the per-sample row written with
//                      std::to_chars (shortest form) to standard output: what
//                      the default per-sample output needs.
//
// Neither checks its input: they are floors, not readers.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "pexlan_sports.h"

namespace {

constexpr std::size_t chunkBytes = 64u << 10;
constexpr std::size_t outputBytes = 1u << 20;
constexpr std::size_t rowBytes = 160;  // more than any row below

// Calls take(x, y, z) for every line of `path` that starts like a number.
template <typename Take>
bool forEachSample(const char* path, Take take) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<char> buffer(chunkBytes);
    std::size_t kept = 0;
    while (true) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
        const char* p = buffer.data();
        const char* const end = p + kept + got;
        while (const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p))) {
            if (*p != 'x') {  // the header
                float v[3];
                for (float& value : v) {
                    p = std::from_chars(p, newline, value).ptr + 1;
                }
                take(v[0], v[1], v[2]);
            }
            p = newline + 1;
        }
        kept = static_cast<std::size_t>(end - p);
        std::memmove(buffer.data(), p, kept);
        if (got == 0) {
            break;
        }
    }
    std::fclose(file);
    return true;
}

int parse(const char* path) {
    double sum = 0;
    const bool read = forEachSample(path, [&](float x, float y, float z) { sum += x + y + z; });
    std::printf("%g\n", sum);
    return read ? 0 : 1;
}

int trackFormat(const char* path) {
    const auto tracker = std::make_unique<PexlanSports>();
    std::vector<char> out(outputBytes);
    std::size_t used = 0;
    unsigned long long index = 0;
    const bool read = forEachSample(path, [&](float x, float y, float z) {
        float deviation = 0;
        float pitch = 0;
        float roll = 0;
        short action = 0;
        tracker->pexlanSpors(x, y, z, deviation, action, pitch, roll);
        if (used > out.size() - rowBytes) {
            std::fwrite(out.data(), 1, used, stdout);
            used = 0;
        }
        char* p = out.data() + used;
        p = std::to_chars(p, p + 20, index++).ptr;
        for (const float value : {x, y, z, deviation, pitch, roll}) {
            *p++ = ',';
            p = std::to_chars(p, p + 16, value).ptr;
        }
        *p++ = ',';
        p = std::to_chars(p, p + 6, action).ptr;
        *p++ = '\n';
        used = static_cast<std::size_t>(p - out.data());
    });
    std::fwrite(out.data(), 1, used, stdout);
    return read ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode == "parse") {
        return parse(argv[2]);
    }
    if (mode == "track-format") {
        return trackFormat(argv[2]);
    }
    std::fprintf(stderr, "usage: pexlan_replay_floors parse|track-format FILE\n");
    return 2;
}
