// Feeds a binary command stream from stdin to a tracker and writes every
// sample's outputs to stdout, so that an independent model can check them bit
// for bit (see differential_test.py).
//
// Input: a sequence of one-byte commands, some followed by a payload.
//   'S' x y z  one sample: three little-endian float32 bit patterns (12 bytes)
//   'C'        copy-construct the tracker; the copy carries on as the tracker
//   'A'        copy-assign the tracker into another, already used tracker,
//              which then carries on as the tracker
//   'X'        assign the tracker to itself
//   'R'        reset: assign a freshly constructed tracker to the tracker
//   'D'        drop the twin (see below)
//   'P'        probe: write the tracker's whole state
// Output, all little-endian:
//   per 'S': deviation (float32 bits), action (int16), pitch, roll (float32
//            bits): 14 bytes.
//   per 'P': every data member in declaration order, except that the three
//            histories come last (smoothHistory, deviationHistory,
//            rollHistory); floats as their bits, bools as one byte, ints as
//            int32, shorts as int16.
//
// After 'C' and 'A' the tracker that was copied stays alive as the twin and is
// fed the same samples. The copy must agree with it bit for bit on every
// sample; the first disagreement is reported on stderr with exit status 3. The
// outputs written are the copy's. Malformed input gives exit status 2.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "pexlan_sports.h"

namespace {

const int kExitMalformed = 2;
const int kExitCopyDiverged = 3;

// Little-endian serialisation into a byte buffer.
class Writer {
  public:
    void u8(bool value) { bytes_.push_back(value ? 1 : 0); }
    void i16(short value) { put(static_cast<uint16_t>(value), 2); }
    void i32(int value) { put(static_cast<uint32_t>(value), 4); }
    void f32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits, 4);
    }
    void f32s(const float* values, int count) {
        for (int i = 0; i < count; ++i) {
            f32(values[i]);
        }
    }

    const std::vector<unsigned char>& bytes() const { return bytes_; }
    void writeTo(std::FILE* out) const { std::fwrite(bytes_.data(), 1, bytes_.size(), out); }

  private:
    void put(uint32_t value, int size) {
        for (int b = 0; b < size; ++b) {
            bytes_.push_back(static_cast<unsigned char>(value >> (8 * b)));
        }
    }

    std::vector<unsigned char> bytes_;
};

struct Outputs {
    float deviation = 0.0f;
    short action = ActionNone;
    float pitch = 0.0f;
    float roll = 0.0f;

    // The wire form; also what the twin comparison compares, so NaN payloads
    // count.
    Writer encoded() const {
        Writer out;
        out.f32(deviation);
        out.i16(action);
        out.f32(pitch);
        out.f32(roll);
        return out;
    }
};

Writer encodeState(const PexlanSports& t) {
    Writer out;
    out.f32(t.prevX);
    out.f32(t.prevY);
    out.f32(t.prevZ);
    out.f32(t.prev2X);
    out.f32(t.prev2Y);
    out.f32(t.prev2Z);
    out.f32(t.lastRoll);
    out.u8(t.thrustActive);
    out.i32(t.quietIndex);
    out.u8(t.reboundSeen);
    out.f32(t.motionThreshold);
    out.f32(t.prevDeviation);
    out.u8(t.moving);
    out.i32(t.stillCount);
    out.u8(t.tracking);
    out.i32(t.baselineIndex);
    out.f32(t.sideVelocity);
    out.f32(t.liftVelocity);
    out.f32(t.sidePosition);
    out.f32(t.liftPosition);
    out.i32(t.strokeSteps);
    out.f32(t.prevSidePosition);
    out.f32(t.prevLiftPosition);
    out.i16(t.lastAction);
    out.i16(t.repeatState);
    out.i32(t.stepScale);
    out.f32(t.baseX);
    out.f32(t.baseY);
    out.f32(t.baseZ);
    out.i32(t.sampleCount);
    out.f32s(&t.smoothHistory[0][0], PexlanSports::historyLength * 3);
    out.f32s(t.deviationHistory, PexlanSports::historyLength);
    out.f32s(t.rollHistory, PexlanSports::historyLength);
    return out;
}

bool readFloat(float& value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, stdin) != sizeof bytes) {
        return false;
    }
    const uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 |
                          static_cast<uint32_t>(bytes[3]) << 24;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

Outputs feed(PexlanSports& tracker, float x, float y, float z) {
    Outputs out;
    tracker.pexlanSpors(x, y, z, out.deviation, out.action, out.pitch, out.roll);
    return out;
}

// A tracker with a stroke, a thrust and full histories behind it, so that an
// assignment into it has plenty of state to overwrite.
std::unique_ptr<PexlanSports> usedTracker() {
    const int samplesFed = 4200;  // past one compaction
    const int swingPeriod = 40;   // samples
    auto tracker = std::make_unique<PexlanSports>();
    for (int i = 0; i < samplesFed; ++i) {
        const int phase = i % swingPeriod;
        const float push = phase < 3 ? 3.0f : 0.0f;  // g
        feed(*tracker, push, phase == 20 ? -3.0f : 0.25f, 1.0f - push);
    }
    return tracker;
}

class Session {
  public:
    Session() : tracker_(std::make_unique<PexlanSports>()) {}

    // Runs one command; returns an exit status, or -1 to continue.
    int run(int command) {
        switch (command) {
            case 'S':
                return sample();
            case 'C':
                twin_ = std::move(tracker_);
                tracker_ = std::make_unique<PexlanSports>(*twin_);
                twinSince_ = samples_;
                return -1;
            case 'A': {
                auto target = usedTracker();
                *target = *tracker_;
                twin_ = std::move(tracker_);
                tracker_ = std::move(target);
                twinSince_ = samples_;
                return -1;
            }
            case 'X': {
                const PexlanSports& self = *tracker_;
                *tracker_ = self;
                return -1;
            }
            case 'R': {
                const auto fresh = std::make_unique<PexlanSports>();
                *tracker_ = *fresh;
                twin_.reset();
                return -1;
            }
            case 'D':
                twin_.reset();
                return -1;
            case 'P':
                encodeState(*tracker_).writeTo(stdout);
                return -1;
            default:
                std::fprintf(stderr, "unknown command byte 0x%02x\n", command);
                return kExitMalformed;
        }
    }

  private:
    int sample() {
        float x, y, z;
        if (!readFloat(x) || !readFloat(y) || !readFloat(z)) {
            std::fprintf(stderr, "truncated sample %lu\n", samples_);
            return kExitMalformed;
        }
        const Writer out = feed(*tracker_, x, y, z).encoded();
        out.writeTo(stdout);
        if (twin_) {
            if (feed(*twin_, x, y, z).encoded().bytes() != out.bytes()) {
                std::fprintf(
                    stderr, "copy made before sample %lu and its original disagree at sample %lu\n",
                    twinSince_, samples_);
                return kExitCopyDiverged;
            }
        }
        ++samples_;
        return -1;
    }

    std::unique_ptr<PexlanSports> tracker_;
    std::unique_ptr<PexlanSports> twin_;
    unsigned long samples_ = 0;    // samples fed so far
    unsigned long twinSince_ = 0;  // samples fed when the twin was made
};

}  // namespace

int main() {
    Session session;
    for (int command = std::getchar(); command != EOF; command = std::getchar()) {
        const int status = session.run(command);
        if (status >= 0) {
            std::fflush(stdout);
            return status;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
