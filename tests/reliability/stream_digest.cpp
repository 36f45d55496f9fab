// Runs one tracker over a long generated stream and prints a digest of every
// input and output bit, so that builds made with different compilers, levels
// and target flags can be compared by one line. Optionally writes every output
// as 16-byte records (deviation, action, pitch, roll) to find where two builds
// part. Fails when the stream misses what it must cover, or when an output
// leaves its range.
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "generated_stream.h"
#include "run_tally.h"
#include "tracker_invariants.h"

namespace {

using pexlan::test::Output;
using pexlan::test::RunTally;
using pexlan::test::Sample;

// FNV-1a, 64 bit: tiny, and its value depends on nothing but the bytes.
class Digest {
  public:
    void add(std::uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            state_ = (state_ ^ ((word >> shift) & 0xffu)) * prime;
        }
    }
    std::uint64_t value() const { return state_; }

  private:
    static constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

std::uint32_t actionWord(short action) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(action));
}

void writeRecord(std::ofstream& dump, const Output& out) {
    using pexlan::test::bitsOf;
    const std::uint32_t record[] = {bitsOf(out.deviation), actionWord(out.action),
                                    bitsOf(out.pitch), bitsOf(out.roll)};
    dump.write(reinterpret_cast<const char*>(record), sizeof record);
}

struct Coverage {
    std::uint64_t nonFiniteInputs = 0;
    std::uint64_t nanOutputs = 0;
};

// What the stream must contain for its digest to mean anything.
constexpr std::uint64_t minimumCompactions = 3;

bool covered(const RunTally& tally, const Coverage& coverage) {
    bool complete = tally.compactions >= minimumCompactions && coverage.nonFiniteInputs > 0 &&
                    coverage.nanOutputs > 0;
    for (std::size_t code = ActionSideNegative; code <= ActionRepeat; ++code) {
        complete = complete && tally.events[code] > 0;
    }
    return complete;
}

bool nonFinite(const Sample& s) {
    return !std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z);
}

}  // namespace

// Only std::bad_alloc, or a CLI11 error in declaring the options (a bug), can
// leave main: std::terminate then ends the program, as it should.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    CLI::App app{"Digest of a tracker's outputs over a long generated stream"};
    std::size_t samples = 1200000;
    std::uint64_t seed = 2024;
    std::string dumpPath;
    app.add_option("--samples", samples, "length of the generated stream")->capture_default_str();
    app.add_option("--seed", seed, "seed of the generated stream")->capture_default_str();
    app.add_option("--dump", dumpPath, "write every output as a 16-byte record to this file");
    CLI11_PARSE(app, argc, argv);

    const std::vector<Sample> stream = pexlan::test::generatedStream(samples, seed);
    std::ofstream dump;
    if (!dumpPath.empty()) {
        dump.open(dumpPath, std::ios::binary);
    }

    auto tracker = std::make_unique<PexlanSports>();
    Digest inputs, outputs;
    RunTally tally;
    Coverage coverage;
    for (const Sample& s : stream) {
        const Output out = pexlan::test::feedCounted(*tracker, s, tally);
        if (const char* broken = pexlan::test::invariantViolation(out, *tracker)) {
            std::cerr << "sample " << tally.samples - 1 << ": " << broken << "\n";
            return 1;
        }
        using pexlan::test::bitsOf;
        inputs.add(bitsOf(s.x));
        inputs.add(bitsOf(s.y));
        inputs.add(bitsOf(s.z));
        outputs.add(bitsOf(out.deviation));
        outputs.add(actionWord(out.action));
        outputs.add(bitsOf(out.pitch));
        outputs.add(bitsOf(out.roll));
        coverage.nonFiniteInputs += nonFinite(s) ? 1 : 0;
        coverage.nanOutputs += std::isnan(out.deviation) ? 1 : 0;
        if (dump.is_open()) {
            writeRecord(dump, out);
        }
    }

    std::printf("inputs %016llx outputs %016llx samples %llu compactions %llu\n",
                static_cast<unsigned long long>(inputs.value()),
                static_cast<unsigned long long>(outputs.value()),
                static_cast<unsigned long long>(tally.samples),
                static_cast<unsigned long long>(tally.compactions));
    std::printf("events: %s; non-finite inputs %llu, NaN deviations %llu\n",
                tally.describeEvents().c_str(),
                static_cast<unsigned long long>(coverage.nonFiniteInputs),
                static_cast<unsigned long long>(coverage.nanOutputs));
    if (!covered(tally, coverage)) {
        std::fprintf(stderr, "the stream misses compactions, an event kind or non-finite input\n");
        return 1;
    }
    return 0;
}
