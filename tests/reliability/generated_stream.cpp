#include "generated_stream.h"

#include <cstring>
#include <random>

namespace pexlan::test {

namespace {

using synth::Direction;
using synth::MotionSynth;
using synth::Sample;

// std::mt19937_64's raw output is fixed by the C++ standard, unlike the
// library's distributions, so streams only ever draw integers from it.
using Random = std::mt19937_64;

int below(Random& random, int bound) {
    return static_cast<int>(random() % static_cast<std::uint64_t>(bound));
}

int between(Random& random, int low, int high) {
    return low + below(random, high - low + 1);
}

double fraction(Random& random) {
    constexpr double toUnit = 1.0 / 9007199254740992.0;  // 2^-53
    return static_cast<double>(random() >> 11) * toUnit;
}

double within(Random& random, double low, double high) {
    return low + (high - low) * fraction(random);
}

template <typename T, std::size_t n>
const T& oneOf(Random& random, const T (&table)[n]) {
    return table[below(random, static_cast<int>(n))];
}

float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr double pitches[] = {0.0, 0.2, -0.3, 0.6, -0.9, 1.2};     // rad
constexpr double rolls[] = {0.0, 0.4, -0.5, 1.0, 2.0, -2.6, 3.1};  // rad, z < 0 past +-1.57
constexpr double noiseSpreads[] = {0.0, 0.0, 0.01, 0.03};          // g
constexpr Direction directions[] = {Direction::SideNegative, Direction::SidePositive,
                                    Direction::LiftNegative, Direction::LiftPositive};
constexpr Direction liftDirections[] = {Direction::LiftNegative, Direction::LiftPositive};

// Every threshold the tracker compares with, and its negation, in g.
constexpr float thresholdValues[] = {0.0f, -0.0f, 0.2f, -0.2f, 0.5f,  -0.5f,
                                     0.6f, -0.6f, 0.8f, -0.8f, 1.0f,  -1.0f,
                                     1.1f, -1.1f, 1.8f, 2.0f,  -2.0f, 1.0e-7f};

// NaNs with assorted signs and payloads (quiet and signalling), infinities,
// subnormals, the smallest normal, the largest finite values and zeros.
constexpr std::uint32_t hostileBits[] = {0x7fc00000u, 0xffc00000u, 0x7fc0beefu, 0x7fa00001u,
                                         0xff800123u, 0x7f800000u, 0xff800000u, 0x00000001u,
                                         0x80000001u, 0x007fffffu, 0x00800000u, 0x7f7fffffu,
                                         0xff7fffffu, 0x00000000u, 0x80000000u, 0x3f800000u};

class StreamBuilder {
  public:
    explicit StreamBuilder(std::uint64_t seed) : random_(seed) {}

    std::vector<Sample> build(std::size_t samples) {
        stream_.reserve(samples + maxEpisodeSamples);
        while (stream_.size() < samples) {
            addEpisode();
        }
        return std::move(stream_);
    }

  private:
    static constexpr std::size_t maxEpisodeSamples = 400;

    void addEpisode() {
        switch (below(random_, 14)) {
            case 0:
            case 1:
                addRest();
                break;
            case 2:
            case 3:
            case 4:
            case 5:
                addSwing();
                break;
            case 6:
            case 7:
                addThrust();
                break;
            case 8:
            case 9:
                addPump();
                break;
            case 10:
                addReorientation();
                break;
            case 11:
                addThresholdHold();
                break;
            case 12:
                addHostileBurst();
                break;
            default:
                addRandomBits();
                break;
        }
    }

    // A synthesizer that starts where the stream stands, with noise or not.
    MotionSynth motionFromHere() {
        MotionSynth motion(random_());
        motion.noise(oneOf(random_, noiseSpreads));
        motion.restAt(pitch_, roll_, between(random_, 0, 30));
        return motion;
    }

    void append(const MotionSynth& motion) {
        const std::vector<Sample>& samples = motion.samples();
        stream_.insert(stream_.end(), samples.begin(), samples.end());
        pitch_ = motion.pitch();
        roll_ = motion.roll();
    }

    // Every draw gets a statement of its own: the order in which a call's
    // arguments are evaluated differs between compilers, and so would the
    // stream.
    void addRest() {
        pitch_ = oneOf(random_, pitches);
        roll_ = oneOf(random_, rolls);
        MotionSynth motion = motionFromHere();
        motion.rest(between(random_, 20, 300));
        append(motion);
    }

    void addSwing() {
        MotionSynth motion = motionFromHere();
        const Direction direction = oneOf(random_, directions);
        const double peak = within(random_, 1.5, 4.5);  // g
        const int samples = between(random_, 4, 12);
        const int settle = between(random_, 15, 60);
        motion.swing(direction, peak, samples).rest(settle);
        append(motion);
    }

    void addThrust() {
        // A thrust needs a quiet y just before it: start from a level pitch.
        pitch_ = 0;
        MotionSynth motion = motionFromHere();
        const int lead = between(random_, 1, 8);
        const double peak = within(random_, 2.0, 4.0);  // g
        const int samples = between(random_, 2, 4);
        const bool rebound = below(random_, 8) != 0;
        const int settle = between(random_, 10, 40);
        motion.rest(lead).thrust(peak, samples, rebound).rest(settle);
        append(motion);
    }

    void addPump() {
        MotionSynth motion = motionFromHere();
        const Direction direction = oneOf(random_, liftDirections);
        const double peak = within(random_, 2.5, 4.0);  // g
        const int samplesPerRepeat = between(random_, 8, 12);
        const int repeats = between(random_, 3, 6);
        const int settle = between(random_, 15, 60);
        motion.pump(direction, peak, samplesPerRepeat, repeats).rest(settle);
        append(motion);
    }

    void addReorientation() {
        MotionSynth motion = motionFromHere();
        const double pitch = oneOf(random_, pitches);
        const double roll = oneOf(random_, rolls);
        motion.reorient(pitch, roll, between(random_, 10, 80));
        append(motion);
    }

    // Held for at least three samples, so the smoothed sample equals the raw
    // one and lands exactly on the thresholds.
    void addThresholdHold() {
        // Braced initialisers, unlike call arguments, are evaluated in order.
        const Sample held{oneOf(random_, thresholdValues), oneOf(random_, thresholdValues),
                          oneOf(random_, thresholdValues)};
        stream_.insert(stream_.end(), between(random_, 3, 12), held);
    }

    void addHostileBurst() {
        const int length = between(random_, 1, 6);
        for (int i = 0; i < length; ++i) {
            stream_.push_back({hostileValue(), hostileValue(), hostileValue()});
        }
    }

    float hostileValue() {
        // Mostly hostile, sometimes an ordinary reading beside it.
        return below(random_, 4) == 0 ? 1.0f : fromBits(oneOf(random_, hostileBits));
    }

    void addRandomBits() {
        const int length = between(random_, 1, 4);
        for (int i = 0; i < length; ++i) {
            stream_.push_back({randomBits(), randomBits(), randomBits()});
        }
    }

    float randomBits() { return fromBits(static_cast<std::uint32_t>(random_() >> 32)); }

    Random random_;
    double pitch_ = 0;  // rad
    double roll_ = 0;   // rad
    std::vector<Sample> stream_;
};

}  // namespace

std::vector<Sample> generatedStream(std::size_t samples, std::uint64_t seed) {
    return StreamBuilder(seed).build(samples);
}

}  // namespace pexlan::test
