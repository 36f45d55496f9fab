#include "motion_synth.h"

#include <cmath>

namespace pexlan::synth {

namespace {
constexpr double twoPi = 6.283185307179586;
constexpr double thrustReboundFraction = 0.6;  // recoil peak relative to the push
constexpr double reboundFloor = 1.6;           // g, the recoil always clears +1 g smoothed
constexpr int gaussianTerms = 12;              // uniforms summed for one normal deviate

// splitmix64: small, fast and the same on every platform, unlike the
// distributions of <random>.
std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr double toUnit = 1.0 / 9007199254740992.0;  // 2^-53
// Keeps the reports' random draws apart from the motion's noise, so that
// changing one does not change the other.
constexpr std::uint64_t reportStreamKey = 0x7265706f72747321ull;

// A uniform deviate on [0, 1).
double nextUniform(std::uint64_t& state) {
    return static_cast<double>(nextRandom(state) >> 11) * toUnit;
}

// The motion at `time` µs, linear between the samples around it, each axis
// computed in double and rounded once; a time on a sample gives it exactly.
Sample motionAt(const std::vector<Sample>& samples, std::int64_t time) {
    const auto index = static_cast<std::size_t>(time / samplePeriodUs);
    const std::int64_t past = time % samplePeriodUs;
    const Sample& a = samples[index];
    if (past == 0) {
        return a;
    }
    const Sample& b = samples[index + 1];
    const double f = static_cast<double>(past) / static_cast<double>(samplePeriodUs);
    const auto lerp = [f](float from, float to) {
        return static_cast<float>(from + (static_cast<double>(to) - from) * f);
    };
    return {lerp(a.x, b.x), lerp(a.y, b.y), lerp(a.z, b.z)};
}

// One full sine period over `samples`: pushes, then brakes back to rest.
double pulse(int i, int samples) {
    return std::sin(twoPi * (i + 0.5) / samples);
}
}  // namespace

MotionSynth::MotionSynth(std::uint64_t seed) : rngState_(seed) {}

MotionSynth& MotionSynth::restAt(double pitch, double roll, int samples) {
    pitch_ = pitch;
    roll_ = roll;
    return rest(samples);
}

MotionSynth& MotionSynth::rest(int samples) {
    for (int i = 0; i < samples; ++i) {
        append({0, 0, 0});
    }
    return *this;
}

MotionSynth& MotionSynth::reorient(double pitch, double roll, int samples) {
    const double startPitch = pitch_;
    const double startRoll = roll_;
    for (int i = 1; i <= samples; ++i) {
        const double t = static_cast<double>(i) / samples;
        pitch_ = startPitch + (pitch - startPitch) * t;
        roll_ = startRoll + (roll - startRoll) * t;
        append({0, 0, 0});
    }
    return *this;
}

MotionSynth& MotionSynth::swing(Direction direction, double peak, int samples) {
    for (int i = 0; i < samples; ++i) {
        append(strokeAcceleration(direction, peak * pulse(i, samples)));
    }
    return *this;
}

MotionSynth& MotionSynth::thrust(double peak, int samples, bool rebound) {
    for (int i = 0; i < samples; ++i) {
        append({0, -peak, 0});
    }
    if (rebound) {
        const double recoil = std::fmax(peak * thrustReboundFraction, reboundFloor);
        for (int i = 0; i < samples; ++i) {
            append({0, recoil, 0});
        }
    }
    return *this;
}

MotionSynth& MotionSynth::pump(Direction direction, double peak, int samplesPerRepeat,
                               int repeats) {
    for (int r = 0; r < repeats; ++r) {
        swing(direction, peak, samplesPerRepeat);
    }
    return *this;
}

MotionSynth& MotionSynth::noise(double spread) {
    noiseSpread_ = spread;
    return *this;
}

// The tracker turns the change since its baseline by the baseline's roll:
// side = w sin r + u cos r and lift = w cos r - u sin r, with u the fall of x
// and w the rise of z. Solving for u and w gives the x and z to add.
MotionSynth::Acceleration MotionSynth::strokeAcceleration(Direction direction,
                                                          double magnitude) const {
    double side = 0;
    double lift = 0;
    switch (direction) {
        case Direction::SideNegative:
            side = -magnitude;
            break;
        case Direction::SidePositive:
            side = magnitude;
            break;
        case Direction::LiftNegative:
            lift = -magnitude;
            break;
        case Direction::LiftPositive:
            lift = magnitude;
            break;
    }
    const double c = std::cos(roll_);
    const double s = std::sin(roll_);
    const double fallOfX = c * side - s * lift;
    const double riseOfZ = s * side + c * lift;
    return {-fallOfX, 0, riseOfZ};
}

void MotionSynth::append(Acceleration motion) {
    const double tilt = std::cos(pitch_);
    Acceleration total{tilt * std::sin(roll_) + motion.x, -std::sin(pitch_) + motion.y,
                       tilt * std::cos(roll_) + motion.z};
    if (noiseSpread_ > 0) {
        total.x += noiseSpread_ * nextGaussian();
        total.y += noiseSpread_ * nextGaussian();
        total.z += noiseSpread_ * nextGaussian();
    }
    samples_.push_back(
        {static_cast<float>(total.x), static_cast<float>(total.y), static_cast<float>(total.z)});
}

// Irwin-Hall: the sum of twelve uniforms on [0, 1) less six is close to a
// standard normal and needs no library function whose last bit may vary.
double MotionSynth::nextGaussian() {
    double sum = 0;
    for (int i = 0; i < gaussianTerms; ++i) {
        sum += nextUniform(rngState_);
    }
    return sum - gaussianTerms / 2.0;
}

std::vector<Report> renderReports(const std::vector<Sample>& samples, const ReportPlan& plan,
                                  std::uint64_t seed) {
    std::vector<Report> reports;
    if (samples.empty()) {
        return reports;
    }
    const auto lastTime = static_cast<std::int64_t>(samples.size() - 1) * samplePeriodUs;
    const double period = 1e6 / plan.rate;  // µs
    std::uint64_t state = seed ^ reportStreamKey;
    std::size_t packetStart = 0;  // index in `reports` of the open packet's first report
    for (std::int64_t k = 0;; ++k) {
        const double nominal = (static_cast<double>(k) + plan.phase) * period;
        if (nominal - plan.jitter * period > static_cast<double>(lastTime)) {
            break;
        }
        // Both draws are made for every report, so that the jitter does not
        // change which reports are lost, nor the loss rate the times.
        const double shift = plan.jitter * period * (2 * nextUniform(state) - 1);
        const bool lost = nextUniform(state) < plan.drop;
        const auto time = static_cast<std::int64_t>(std::llround(nominal + shift));
        if (k % plan.burst == 0) {
            packetStart = reports.size();
        }
        if (lost || time < 0 || time > lastTime) {
            continue;
        }
        reports.push_back({time, motionAt(samples, time)});
        for (std::size_t i = packetStart; i < reports.size(); ++i) {
            reports[i].time = time;
        }
    }
    return reports;
}

}  // namespace pexlan::synth
