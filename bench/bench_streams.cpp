#include "bench_streams.h"

#include <limits>

namespace pexlan::bench {

namespace {
using synth::Direction;
using synth::MotionSynth;

constexpr std::size_t streamLength = 20000;  // samples, about five compactions
constexpr double sensorNoise = 0.01;         // g, standard deviation per axis
constexpr double swingPeak = 2.5;            // g
constexpr double thrustPeak = 3.0;           // g
constexpr double pumpPeak = 3.0;             // g

constexpr Direction directions[] = {Direction::SideNegative, Direction::LiftPositive,
                                    Direction::SidePositive, Direction::LiftNegative};

std::vector<Sample> firstSamples(const MotionSynth& motion) {
    const std::vector<Sample>& all = motion.samples();
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(streamLength)};
}

// A controller lying still at a slight tilt.
std::vector<Sample> atRest() {
    MotionSynth motion(1);
    motion.noise(sensorNoise).restAt(0.3, -0.4, static_cast<int>(streamLength));
    return firstSamples(motion);
}

// Swings back to back in every direction and at changing roll: a stroke is
// running on most samples.
std::vector<Sample> swinging() {
    MotionSynth motion(2);
    motion.noise(sensorNoise);
    for (int i = 0; motion.samples().size() < streamLength; ++i) {
        motion.reorient(0.2, -1.2 + 0.3 * (i % 9), 4).swing(directions[i % 4], swingPeak, 12);
    }
    return firstSamples(motion);
}

// Thrusts with their rebound, each after a short rest.
std::vector<Sample> thrusts() {
    MotionSynth motion(3);
    motion.noise(sensorNoise);
    while (motion.samples().size() < streamLength) {
        motion.restAt(0, 0.2, 20).thrust(thrustPeak, 4).rest(20);
    }
    return firstSamples(motion);
}

// Lift strokes pumped four times, which the repeat counter reports.
std::vector<Sample> pumped() {
    MotionSynth motion(4);
    motion.noise(sensorNoise);
    while (motion.samples().size() < streamLength) {
        motion.restAt(0.1, 0.5, 15).pump(Direction::LiftPositive, pumpPeak, 10, 4).rest(20);
    }
    return firstSamples(motion);
}

// Swinging motion with a burst of NaN, infinities, huge values or an exact
// zero z every few dozen samples.
std::vector<Sample> hostile() {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float huge = 3e38f;
    const std::vector<Sample> bursts[] = {
        {{nan, nan, nan}, {nan, nan, nan}},
        {{inf, -inf, inf}},
        {{0, -inf, 1}, {-inf, 0, -inf}, {nan, inf, 0}},
        {{huge, -huge, huge}, {-huge, huge, -huge}},
        {{0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}},
    };
    constexpr std::size_t burstSpacing = 37;  // samples of motion between bursts

    const std::vector<Sample> motion = swinging();
    std::vector<Sample> samples;
    samples.reserve(streamLength);
    for (std::size_t i = 0; samples.size() < streamLength; ++i) {
        samples.push_back(motion[i % motion.size()]);
        if (i % burstSpacing == burstSpacing - 1) {
            const std::vector<Sample>& burst = bursts[(i / burstSpacing) % std::size(bursts)];
            samples.insert(samples.end(), burst.begin(), burst.end());
        }
    }
    samples.resize(streamLength);
    return samples;
}
}  // namespace

const std::vector<Stream>& benchmarkStreams() {
    static const std::vector<Stream> streams = {
        {"rest", atRest()},   {"swinging", swinging()}, {"thrusts", thrusts()},
        {"pumped", pumped()}, {"hostile", hostile()},
    };
    return streams;
}

const Stream* findStream(const std::string& name) {
    for (const Stream& stream : benchmarkStreams()) {
        if (stream.name == name) {
            return &stream;
        }
    }
    return nullptr;
}

}  // namespace pexlan::bench
