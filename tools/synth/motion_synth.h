// Scripted controller motion, as accelerometer samples in g, for testing a
// game or the tracker without hardware.
//
// A synthesizer keeps the controller's current orientation and appends
// samples for each motion asked of it. Every motion adds the gravity of the
// current orientation, the motion's own acceleration and, when noise is set,
// seeded noise, so the same calls with the same seed give the same samples on
// every machine.
//
// Axes follow the tracker: at rest with pitch 0 and roll 0 the controller
// reads (0, 0, 1) g; pitch tilts the y axis (y = -sin pitch) and roll turns x
// and z about it. "Side" and "lift" are the stroke axes in the frame turned by
// the current roll: at roll 0 a positive side swing accelerates towards -x and
// a positive lift swing towards +z.
#ifndef PEXLAN_MOTION_SYNTH_H
#define PEXLAN_MOTION_SYNTH_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexlan::synth {

constexpr std::int64_t samplePeriodUs = 10000;  // µs: samples are made at 100 Hz

struct Sample {
    float x, y, z;  // g
};

// How a device reports the motion: at its own rate, with jittered
// timestamps, lost reports and reports delivered in packets.
struct ReportPlan {
    int rate = 100;     // Hz
    double jitter = 0;  // most a report's time moves either way, in report periods
    double drop = 0;    // chance that a report is lost, from 0 to below 1
    int burst = 1;      // reports per packet, all stamped with the time of its last
    double phase = 0;   // the first report's delay, in report periods
};

struct Report {
    std::int64_t time;  // µs since the first sample
    Sample value;       // g
};

// The motion in `samples` (made at 100 Hz from time 0) as a device following
// `plan` reports it. Report k is taken at (k + phase) periods moved by up to
// `jitter` periods either way, rounded to a whole µs, and carries the motion
// interpolated linearly at that time; times outside the samples make no
// report. Lost reports are left out, and every report of a packet is stamped
// with the time of the packet's last report. A jitter above half a period
// lets times go backwards. The same seed gives the same reports.
std::vector<Report> renderReports(const std::vector<Sample>& samples, const ReportPlan& plan,
                                  std::uint64_t seed);

enum class Direction { SideNegative, SidePositive, LiftNegative, LiftPositive };

class MotionSynth {
  public:
    explicit MotionSynth(std::uint64_t seed = 1);

    // Turns to pitch and roll (rad) at once, then holds still for `samples`.
    MotionSynth& restAt(double pitch, double roll, int samples);
    // Holds the current orientation still for `samples`.
    MotionSynth& rest(int samples);
    // Turns steadily from the current orientation to pitch and roll (rad)
    // over `samples`.
    MotionSynth& reorient(double pitch, double roll, int samples);
    // One swing towards `direction`: the acceleration rises to `peak` g and
    // reverses to stop the controller again, over `samples`.
    MotionSynth& swing(Direction direction, double peak, int samples);
    // A push along the controller's negative y axis at `peak` g for `samples`,
    // followed, when `rebound` is set, by the recoil past +1 g that ends it.
    MotionSynth& thrust(double peak, int samples, bool rebound = true);
    // A lift swing pumped back and forth `repeats` times at `peak` g, each
    // period lasting `samplesPerRepeat`.
    MotionSynth& pump(Direction direction, double peak, int samplesPerRepeat, int repeats);
    // Gaussian noise of standard deviation `spread` g on every axis of every
    // later sample; 0 turns it off.
    MotionSynth& noise(double spread);

    // Makes room for `count` more samples, so a long script grows the buffer
    // once.
    void reserve(std::size_t count) { samples_.reserve(samples_.size() + count); }

    const std::vector<Sample>& samples() const { return samples_; }
    double pitch() const { return pitch_; }  // rad
    double roll() const { return roll_; }    // rad

  private:
    struct Acceleration {
        double x, y, z;  // g
    };

    void append(Acceleration motion);
    Acceleration strokeAcceleration(Direction direction, double magnitude) const;
    double nextGaussian();

    std::uint64_t rngState_;
    double pitch_ = 0;        // rad
    double roll_ = 0;         // rad
    double noiseSpread_ = 0;  // g
    std::vector<Sample> samples_;
};

}  // namespace pexlan::synth

#endif  // PEXLAN_MOTION_SYNTH_H
