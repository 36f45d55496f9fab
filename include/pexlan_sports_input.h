/*
 * pexlan_sports_input: from a real device's reports to a game's events.
 *
 * The tracker counts samples, not time: its windows and its rise test assume
 * about 100 samples per second, evenly spaced. Real devices report at 60 to
 * 1000 Hz, with jitter, bursts, repeated or backwards timestamps and
 * dropouts. This library turns such reports into samples on a steady grid,
 * tracks them, and cuts the tracker's action codes into events:
 *
 *   AxisMap    turns one report from a source's axes and units into the
 *              tracker's axes and g;
 *   Resampler  places the mapped reports on a steady time grid (100 Hz by
 *              default) by linear interpolation;
 *   Session    the whole path for one controller: axis map, resampler,
 *              tracker and events. Push reports (or steady samples) in; get
 *              each event's onset and end, and the tracker's outputs per
 *              grid sample.
 *
 * Events (the library's one definition)
 *   An event is a maximal run of consecutive tracked samples that report the
 *   same nonzero action code. Its onset is reported as soon as its first
 *   sample is tracked; its end as soon as a sample with another code is
 *   tracked, or when the session is finished. So a stroke whose direction
 *   changes while the tracker is still deciding it gives one event per
 *   direction, and a pumped stroke gives a lift event followed by a repeat
 *   event: exactly what a game polling the action code would see. What a
 *   game should expect of each action:
 *     side-, side+, lift-, lift+  a swing. The onset comes on the swing's
 *                jolt (the deviation reaching 0.8 g while moving); the
 *                direction may still change during its first five samples,
 *                which ends one event and starts another. The stroke ends
 *                about 11 samples (110 ms at 100 Hz) after the controller
 *                stops moving, and only once its y reading is below 1 g.
 *     thrust     a stab along the controller's negative y axis. It lasts
 *                until its rebound: y above 1 g, then back below 0.5 g. A
 *                soft stab held still may wait long for that rebound, so
 *                react on the onset, not the end.
 *     repeat     a lift stroke pumped three times (strong, weak, strong,
 *                weak, strong); it follows the lift event of the same stroke
 *                and lasts until the stroke ends.
 *
 * The resampling rules (every implementation follows them to the bit)
 *   - Times are integer microseconds, any int64. A report is placed at its
 *     own time, or, when it has the same time as the last accepted report
 *     and ResamplerConfig::sharedTimeStepUs is not 0, one step after the
 *     last accepted report's place. A report whose place is not after the
 *     last accepted report's place, or is more than 2^63 - 1 us (about
 *     292,000 years) after the first accepted report's, or beyond the int64
 *     range, is dropped and counted. So every span the grid covers fits an int64, and no time
 *     arithmetic can overflow.
 *   - The grid is t0 + floor((k * 1000000 + rate / 2) / rate) us for
 *     k = 0, 1, 2, ..., where t0 is the first accepted report's time (see
 *     GridClock). Every grid time up to the last accepted report's place is
 *     emitted, as soon as a report placed at or after it has arrived.
 *   - A grid time equal to a report's place takes that report's values
 *     exactly.
 *   - A grid time strictly between accepted reports a and b takes a's values
 *     when tb - ta is greater than the maximum gap (a dropout is held, not
 *     bridged); otherwise, per axis, a + (b - a) * ((t - ta) / (tb - ta)),
 *     computed in double from the float values and the integer time
 *     differences, rounded once to float. Where that result is NaN it carries
 *     a's NaN if a is NaN, else b's (quieted), else the hardware's default NaN.
 *   - NaN and infinities are otherwise not special: they affect only the grid
 *     times between their neighbours.
 *   - How reports are split into calls never changes the output.
 *
 * Time
 *   The library has no clock: the reports' own timestamps are the only time.
 *
 * Memory
 *   Every object holds its state by value and never allocates (a Session
 *   holds a tracker, about 82 KB: put it on the heap). Copying takes a full
 *   snapshot.
 *
 * Threading
 *   No locks and no global state: drive each object from one thread at a
 *   time; different objects may run on different threads.
 *
 * This header compiles as C++11 and later. C hosts use pexlan_sports_input_c.h.
 */
#ifndef PEXLAN_SPORTS_INPUT_H
#define PEXLAN_SPORTS_INPUT_H

#include <cstddef>
#include <cstdint>

#include "pexlan_sports.h"

#if defined(PEXLAN_SPORTS_INPUT_STATIC)
#define PEXLAN_SPORTS_INPUT_API
#elif defined(_WIN32)
#if defined(PEXLAN_SPORTS_INPUT_BUILDING)
#define PEXLAN_SPORTS_INPUT_API __declspec(dllexport)
#else
#define PEXLAN_SPORTS_INPUT_API __declspec(dllimport)
#endif
#else
#define PEXLAN_SPORTS_INPUT_API __attribute__((visibility("default")))
#endif

namespace pexlan_sports {

namespace detail {
struct AxisMapSteps;
struct ResamplerSteps;
struct SessionSteps;
}  // namespace detail

/* Why a call refused its arguments. The values equal the C API's
 * PEXLAN_SPORTS_INPUT_* codes. */
enum class InputStatus : int {
    ok = 0,
    nullArgument = 1,         /* a required pointer was null (C API) */
    badRate = 2,              /* rate outside 1 to 1000000 Hz */
    badMaxGap = 3,            /* maximum gap below 0 us */
    notSignedPermutation = 4, /* a custom map's axes or signs are not a signed permutation */
    mirroredMap = 5,          /* a custom map mirrors (determinant -1) */
    badUnitsPerG = 6,         /* units per g not finite and positive */
    unknownMapName = 7,       /* no map of that name */
    outOfMemory = 8,          /* creation could not allocate (C API) */
    badSharedTimeStep = 9,    /* shared-time step below 0 us */
    badMapText = 10,          /* an axis map's text is neither a name nor three signed axes */
    eventRoom = 11            /* an event buffer with room for fewer than 2 events */
};

/* A short English sentence saying what the status means, a static string;
 * "unknown status" for values not listed above. */
PEXLAN_SPORTS_INPUT_API const char* inputStatusMessage(InputStatus status);

/* One report from a device: its time and acceleration in the source's own
 * axes and units (the map turns them into the tracker's). */
struct Report {
    std::int64_t tUs; /* report time, us, any origin */
    float x, y, z;    /* source units */
};

/* One sample on the grid: its time and the values the tracker is fed. */
struct GridSample {
    std::int64_t tUs; /* grid time, us, same origin as the reports */
    float x, y, z;    /* tracker axes, g */
};

/* How much one Resampler::process() call did. */
struct Progress {
    std::size_t reportsUsed;    /* reports consumed (accepted or dropped), from the first */
    std::size_t samplesWritten; /* samples written, from the first slot */
};

/* The grid's times, as offsets from t0: grid time k is
 * floor((k * 1000000 + rate / 2) / rate) us after t0, with rate / 2 exact
 * (a half for odd rates). Stepped from k to k + 1 without a division, as a
 * whole number of microseconds and a remainder, so it is exact for every k
 * an int64 span can reach. A plain value; the resampler keeps one. */
class GridClock {
  public:
    static const int maxRateHz = 1000000; /* one grid time per microsecond, Hz */

    /* Grid index 0 of a grid of rateHz, 1 to maxRateHz (not checked: use
     * ResamplerConfig::check()). */
    explicit GridClock(int rateHz = 100)
        : rateHz_(static_cast<std::uint32_t>(rateHz)),
          index_(0),
          offsetUs_(0),
          remainder_(rateHz_),
          stepUs_(twiceSecondUs / (2 * rateHz_)),
          stepRemainder_(twiceSecondUs % (2 * rateHz_)) {}

    /* The clock at grid index k: its offset is the time of grid sample k
     * of a session or resampler of that rate, from its first report. */
    static GridClock at(int rateHz, std::uint64_t k) {
        GridClock clock(rateHz);
        const std::uint64_t rate = clock.rateHz_;
        const std::uint64_t second = twiceSecondUs / 2;
        const std::uint64_t partUs = 2 * (k % rate) * second + rate; /* below 2^42 */
        clock.index_ = k;
        clock.offsetUs_ = k / rate * second + partUs / (2 * rate);
        clock.remainder_ = static_cast<std::uint32_t>(partUs % (2 * rate));
        return clock;
    }

    std::uint64_t index() const { return index_; }       /* k */
    std::uint64_t offsetUs() const { return offsetUs_; } /* grid time k - t0, us */
    int rateHz() const { return static_cast<int>(rateHz_); }

    /* From grid index k to k + 1. */
    void advance() {
        offsetUs_ += stepUs_;
        remainder_ += stepRemainder_;
        if (remainder_ >= 2 * rateHz_) {
            remainder_ -= 2 * rateHz_;
            ++offsetUs_;
        }
        ++index_;
    }

    /* How many grid indices, from 0, have an offset of at most spanUs: within
     * each whole second there are rate of them, and in the part-second f
     * those m with floor((2m * 1000000 + rate) / (2 * rate)) <= f, that is
     * m < rate * (2f + 1) / 2000000. */
    std::uint64_t countUpTo(std::uint64_t spanUs) const {
        const std::uint64_t second = twiceSecondUs / 2;
        const std::uint64_t part = spanUs % second;
        return spanUs / second * rateHz_ +
               (rateHz_ * (2 * part + 1) + twiceSecondUs - 1) / twiceSecondUs;
    }

  private:
    static const std::uint32_t twiceSecondUs = 2000000; /* us */

    std::uint32_t rateHz_;
    std::uint64_t index_;         /* k */
    std::uint64_t offsetUs_;      /* floor((2k * 1000000 + rate) / (2 * rate)), us */
    std::uint32_t remainder_;     /* (2k * 1000000 + rate) mod (2 * rate) */
    std::uint32_t stepUs_;        /* 2000000 div (2 * rate): whole us per grid step */
    std::uint32_t stepRemainder_; /* 2000000 mod (2 * rate) */
};

/* From a source's axes and units to the tracker's axes and g: tracker axis i
 * is sign(i) * source axis sourceAxis(i) / unitsPerG(), computed in double
 * and rounded once to float, and negated when the source reports the
 * opposite sign.
 *
 * The axes form a rotation: a map that would mirror the device is refused,
 * since no way of holding a controller gives a mirror image. A source that
 * reports the pull of gravity rather than the push (flat on a table it reads
 * -1 g upwards, as Core Motion on iOS does) is not a mirror but a sign
 * convention: say so with oppositeSign, and give the rotation that its
 * negated values need. A default-constructed map is remote(). */
class PEXLAN_SPORTS_INPUT_API AxisMap {
  public:
    /* The remote() map. */
    AxisMap();

    /* Already the tracker's axes, in g: values pass unchanged. */
    static AxisMap remote();
    /* The browser's devicemotion accelerationIncludingGravity, m/s^2, phone
     * held like a remote (screen up, top edge pointing ahead):
     * (-x, -y, +z) / 9.80665. */
    static AxisMap browser();
    /* SDL2's SDL_SENSOR_ACCEL in m/s^2 (x right, y up out of the face, z
     * towards the player): (-x, +z, +y) / 9.80665. */
    static AxisMap sdl();
    /* Android's accelerometer (SensorEvent, TYPE_ACCELEROMETER), m/s^2, the
     * phone held like browser(): (-x, -y, +z) / 9.80665. */
    static AxisMap android();
    /* iOS Core Motion's accelerometer, g, which reports the opposite sign:
     * the android() rotation of the negated values, (-x, -y, +z) / 1. */
    static AxisMap ios();
    /* A DSU (cemuhook protocol) server's accelerometer, g, which follows the
     * DualShock 4's convention: SDL's axes with the opposite sign, so that a
     * controller lying flat, face up, reads y = -1 g. The sdl() rotation of
     * the negated values: (-x, +z, +y) / 1, negated. */
    static AxisMap dsu();

    /* The map called name ("remote", "browser", "sdl", "android", "ios" or
     * "dsu")
     * into map. Returns InputStatus::unknownMapName, leaving map unchanged,
     * for any other name or a null name. */
    static InputStatus byName(const char* name, AxisMap& map);

    /* A custom map into map: tracker axis i takes sign[i] * source axis
     * sourceAxis[i] / unitsPerG.
     *
     *   sourceAxis  0 (x), 1 (y) or 2 (z), each exactly once
     *   sign        +1 or -1 each
     *   unitsPerG   the source's units in one g: 1 for g, 9.80665 for m/s^2,
     *               finite and positive
     *
     * Leaves map unchanged and returns notSignedPermutation, mirroredMap (the
     * axes would form a mirror image: flip one sign or swap two axes, or, for
     * a source that reports the opposite sign, negate all three and use
     * opposite()) or badUnitsPerG when the arguments do not make a rotation. */
    static InputStatus custom(const int sourceAxis[3], const int sign[3], double unitsPerG,
                              AxisMap& map);

    /* A map from text, as tools and bindings take it: a name byName() knows,
     * or three signed source axes naming where the tracker's x, y and z come
     * from, such as "-x,+z,+y", in units of unitsPerG per g, optionally
     * followed by ":opposite" for a source that reports the opposite sign.
     * Returns badMapText for other text, or custom()'s refusal, leaving map
     * unchanged. A name carries its own units; unitsPerG applies to the
     * signed-axes form only. */
    static InputStatus parse(const char* text, double unitsPerG, AxisMap& map);

    /* This map for a source that reports the opposite sign of this one's:
     * every mapped value negated. Applying it twice gives the map back. */
    AxisMap opposite() const;

    /* The report with its values mapped; the time is kept. */
    Report apply(const Report& report) const;

    int sourceAxis(int trackerAxis) const; /* 0 to 2 for trackerAxis 0 to 2 */
    int sign(int trackerAxis) const;       /* +1 or -1 for trackerAxis 0 to 2, of the rotation */
    double unitsPerG() const;
    bool oppositeSign() const; /* the source reports the opposite sign */

  private:
    friend struct detail::AxisMapSteps; /* the library's own helpers */

    signed char sourceAxis_[3];
    signed char sign_[3];    /* of the rotation, as given */
    signed char applied_[3]; /* what each value is multiplied by: sign_, negated when opposite */
    bool oppositeSign_;
    double unitsPerG_;
};

/* A resampler's settings, and a session's. */
struct PEXLAN_SPORTS_INPUT_API ResamplerConfig {
    static const int defaultRateHz = 100;
    static const std::int64_t defaultMaxGapUs = 50000;

    int rateHz;            /* grid rate, Hz, 1 to 1000000 */
    std::int64_t maxGapUs; /* longest interval bridged by interpolation, us, 0 or more */
    AxisMap axes;          /* applied to every report before resampling */
    /* Some sources stamp a packet of reports with one time. 0 (the default)
     * drops every report that has the same time as the last accepted one;
     * a step of d us places it d us after the last accepted report's place
     * instead, so a run of n reports sharing time t lands at t, t + d, ...,
     * t + (n - 1) d. Give the source's report interval. 0 or more. */
    std::int64_t sharedTimeStepUs;

    ResamplerConfig()
        : rateHz(defaultRateHz), maxGapUs(defaultMaxGapUs), axes(), sharedTimeStepUs(0) {}

    /* InputStatus::ok, or badRate, badMaxGap or badSharedTimeStep. */
    InputStatus check() const;
};

/* What a resampler has seen so far. */
struct InputCounters {
    std::uint64_t accepted;   /* reports accepted */
    std::uint64_t dropped;    /* reports not placed after the last accepted one, or out of range */
    std::uint64_t heldGaps;   /* intervals between accepted reports longer than the maximum gap */
    std::uint64_t nonFinite;  /* accepted reports with a NaN or infinite mapped value */
    std::uint64_t samples;    /* grid samples emitted */
    std::int64_t firstUs;     /* first accepted report's time, us (0 before any) */
    std::int64_t lastUs;      /* last accepted report's place, us (0 before any) */
    double inputRateHz;       /* (accepted - 1) / (lastUs - firstUs), Hz; 0 below two reports */
    std::uint64_t sharedTime; /* reports with the same time as the last accepted one, whether
                                 spread or dropped */
};

/* Places reports on a steady grid by the rules at the top of this header. */
class PEXLAN_SPORTS_INPUT_API Resampler {
  public:
    /* A resampler that has seen no report. Throws std::invalid_argument,
     * whose what() is inputStatusMessage(config.check()), when the config is
     * refused; call config.check() first to avoid the exception. Never
     * allocates otherwise. */
    explicit Resampler(const ResamplerConfig& config = ResamplerConfig());

    /* Consumes reports in order and writes the grid samples they release,
     * libsamplerate-style:
     *
     *   reports   count reports, in arrival order (source units)
     *   samples   room for capacity grid samples
     *
     * First writes the samples still pending from earlier calls; then takes
     * one report at a time, but only while every sample released so far has
     * been written. A report that releases more samples than fit is consumed;
     * the rest stay pending for the next call (pass count 0 to drain them).
     * Returns how many reports were consumed and samples written: pass the
     * unconsumed reports again. The concatenated output depends only on the
     * sequence of reports, never on the split into calls or on capacity.
     * Never allocates, never fails; reports and samples may be null only when
     * count or capacity is 0. The work of one call is bounded by count plus
     * capacity: a report after a long gap (D us releases about
     * D * rate / 1000000 samples, up to 2^63 us) costs nothing until its
     * samples are asked for, so a host that cannot trust its device's clock
     * bounds its work with capacity, or checks pending(). */
    Progress process(const Report* reports, std::size_t count, GridSample* samples,
                     std::size_t capacity);

    /* Pushes count reports and calls sink(const GridSample&) for every grid
     * sample they release, in order. sink must not use this resampler.
     * Returns only when all of them are delivered: after a forward jump of
     * D us that is about D * rate / 1000000 calls of sink. Where the clock
     * may jump far, use process() with a bounded capacity instead. */
    template <typename Sink>
    void push(const Report* reports, std::size_t count, Sink&& sink);

    /* Pushes one report; see push() above. Built on take(), so a report
     * that releases nothing costs one call. */
    template <typename Sink>
    void push(std::int64_t tUs, float x, float y, float z, Sink&& sink);

    /* One report in, nothing written. While no grid sample is pending,
     * consumes report as process() would and returns true; the samples it
     * releases are then pending, for the next process() or push() call to
     * write. While samples are pending, consumes nothing and returns false.
     * Never allocates. */
    bool take(const Report& report);

    /* Whether any grid sample is released but not yet written; pending()
     * counts them. */
    bool hasPending() const {
        return started_ && grid_.offsetUs() <= static_cast<std::uint64_t>(latest_.tUs) -
                                                   static_cast<std::uint64_t>(t0_);
    }

    /* Grid samples released but not yet written. */
    std::uint64_t pending() const;

    /* The counts so far; see InputCounters. */
    InputCounters counters() const;

    const ResamplerConfig& config() const { return config_; }

    /* Back to the state after construction, keeping the config. */
    void reset();

  private:
    friend struct detail::ResamplerSteps; /* the library's own helpers */

    ResamplerConfig config_;
    bool started_;               /* a report has been accepted */
    bool identityAxes_;          /* config_.axes is remote(): values pass unchanged */
    std::int64_t t0_;            /* first accepted report's time, us */
    std::int64_t lastAllowedUs_; /* latest place a report may have: t0_ + 2^63 - 1 at most, us */
    std::int64_t lastSourceUs_;  /* the time the source gave the last accepted report, us */
    GridSample previous_;        /* accepted report before latest_, mapped, while pending */
    GridSample latest_;          /* last accepted report, mapped, at its place */
    GridClock grid_;             /* the next grid time to write */
    InputCounters counters_;
};

/* Where one event is, and its peaks so far. */
enum class EventPhase : int {
    onset = 1, /* its first sample was just tracked: react here */
    end = 2    /* a sample with another code was tracked, or the session finished */
};

/* An event, as defined at the top of this header: reported once at its
 * onset (first == last) and once at its end. */
struct Event {
    EventPhase phase;
    short action;             /* an ActionCode, never ActionNone */
    std::uint64_t firstIndex; /* grid index of its first sample (0: the session's first) */
    std::uint64_t lastIndex;  /* of its last sample; firstIndex at the onset */
    std::int64_t firstUs;     /* time of its first sample, us (0 for untimed steady samples) */
    std::int64_t lastUs;      /* time of its last sample, us */
    float peakDeviation;      /* largest deviation of its samples, g; NaN ignored */
    float peakAbsLift;        /* largest TrackedSample::absLift of its samples, g */

    std::uint64_t durationSamples() const { return lastIndex - firstIndex + 1; }
};

/* One tracked sample: what the tracker was fed and what it reported. */
struct TrackedSample {
    std::uint64_t index; /* grid index, 0 for the session's first sample */
    std::int64_t tUs;    /* grid time, us (for steady samples, the time given) */
    float x, y, z;       /* values fed to the tracker, g */
    float deviation;     /* as PexlanSports::pexlanSpors() reports them */
    short action;        /* an ActionCode */
    float pitch, roll;   /* radians */
    /* The magnitude of the stroke's lift component at this sample, g: the
     * change of acceleration since the stroke's baseline along the lift
     * axis, the quantity that must reach 2 g three times for a repeat. 0
     * while no stroke is running. */
    float absLift;
};

/* How much one Session::process() call did. */
struct SessionProgress {
    std::size_t reportsUsed;    /* reports consumed, from the first */
    std::size_t samplesTracked; /* grid samples tracked (written when a buffer was given) */
    std::size_t eventsWritten;  /* events written, from the first slot */
};

/* One controller's whole path: its reports mapped by config.axes, placed on
 * the grid, tracked, and cut into events (defined at the top of this
 * header). Fed either reports, which are resampled, or steady samples, which
 * are mapped and tracked one for one.
 *
 * Both kinds of call come in two forms: process(), bounded, into buffers the
 * caller owns, which everything else is built on; and push(), which calls a
 * handler for each event (and, when given one, each tracked sample) as it
 * happens. Every tracked sample produces at most two events, the end of one
 * and the onset of the next, in that order. */
class PEXLAN_SPORTS_INPUT_API Session {
  public:
    /* A fresh session: no report seen, a fresh tracker. Throws
     * std::invalid_argument, whose what() is inputStatusMessage(config.check()),
     * when the config is refused. Never allocates otherwise. */
    explicit Session(const ResamplerConfig& config = ResamplerConfig());

    /* Consumes reports, resamples them as Resampler::process() does, tracks
     * the grid samples they release and writes the events those give:
     *
     *   reports        count reports, in arrival order (source units)
     *   events         room for eventCapacity events, at least 2, or null
     *                  (events are then not written, and not bounded)
     *   samples        room for maxSamples tracked samples, or null (not
     *                  written); either way at most maxSamples grid samples
     *                  are tracked per call
     *
     * Stops when the reports are consumed and nothing is pending, when
     * maxSamples samples are tracked, or when events has room for fewer than
     * two more. Pass the unconsumed reports again (count 0 drains what is
     * pending). The concatenated samples and events depend only on the
     * sequence of reports, never on the split into calls or on the room.
     * Never allocates; the work is bounded by count plus maxSamples. With an
     * event buffer of fewer than 2 slots, nothing is done. */
    SessionProgress process(const Report* reports, std::size_t count, Event* events,
                            std::size_t eventCapacity, TrackedSample* samples,
                            std::size_t maxSamples);

    /* As process(), for a source that is already steady: each of the count
     * samples (source units) is mapped and tracked as it is, with no
     * resampling; its time is carried through unchecked (0 for untimed
     * samples). The resampler's counters do not count them. */
    SessionProgress processSteady(const Report* samples, std::size_t count, Event* events,
                                  std::size_t eventCapacity, TrackedSample* tracked,
                                  std::size_t maxSamples);

    /* Ends the event still open, if any: writes its end into end and returns
     * true; returns false when no event is open. Call it when the stream
     * ends or is interrupted (the controller unplugged, the game paused);
     * samples tracked afterwards start new events, even with the same code. */
    bool finish(Event& end);

    /* Pushes one report; calls onEvent(const Event&) for each event and
     * onSample(const TrackedSample&) for each tracked sample, in order: a
     * sample first, then the events it gives. Returns when all are
     * delivered: after a forward jump of D us, about D * rate / 1000000
     * samples (use process() where the clock may jump far). The handlers
     * must not use this session. */
    template <typename OnEvent, typename OnSample>
    void push(const Report& report, OnEvent&& onEvent, OnSample&& onSample);
    template <typename OnEvent>
    void push(const Report& report, OnEvent&& onEvent);

    /* As push(), for one steady sample (see processSteady()). */
    template <typename OnEvent, typename OnSample>
    void pushSteady(const Report& sample, OnEvent&& onEvent, OnSample&& onSample);
    template <typename OnEvent>
    void pushSteady(const Report& sample, OnEvent&& onEvent);

    /* finish(), calling onEvent with the end of the open event, if any. */
    template <typename OnEvent>
    void finish(OnEvent&& onEvent);

    /* The event open now, or null. Its lastIndex and peaks are those of the
     * last sample tracked: a thrust's open event, for example, says the
     * tracker is waiting for the rebound. */
    const Event* openEvent() const { return open_.action != ActionNone ? &open_ : nullptr; }

    /* Grid samples tracked so far; the next one gets this index. */
    std::uint64_t samplesTracked() const { return nextIndex_; }

    std::uint64_t pending() const { return resampler_.pending(); }
    InputCounters counters() const { return resampler_.counters(); }
    const ResamplerConfig& config() const { return resampler_.config(); }
    const Resampler& resampler() const { return resampler_; }
    /* The tracker's state after the last tracked sample (its smoothed
     * values, for example, are in smoothHistory[sampleCount - 1]). */
    const PexlanSports& tracker() const { return tracker_; }

    /* Back to the state after construction: a fresh tracker and resampler,
     * the same config. */
    void reset();

  private:
    friend struct detail::SessionSteps;           /* the library's own helpers */
    static const std::size_t eventsPerSample = 2; /* an end and an onset */

    /* Tracks one grid sample into out, and writes the events it gives into
     * events; returns how many (0 to 2). */
    std::size_t track(const GridSample& sample, TrackedSample& out, Event events[2]);

    template <typename OnEvent, typename OnSample>
    void deliver(const GridSample& sample, OnEvent& onEvent, OnSample& onSample);

    Resampler resampler_;
    std::uint64_t nextIndex_; /* grid index of the next tracked sample */
    Event open_;              /* the open event; action ActionNone when none */
    PexlanSports tracker_;
};

namespace detail {
/* Pushes reports through source.process() in chunks of Chunk samples on the
 * stack, calling sink on each. A call that leaves samples pending has filled
 * its chunk, so a short chunk with no reports left ends the loop. */
template <std::size_t Chunk, typename Sink>
void pushInChunks(Resampler& source, const Report* reports, std::size_t count, Sink& sink) {
    GridSample chunk[Chunk];
    for (;;) {
        const Progress done = source.process(reports, count, chunk, Chunk);
        for (std::size_t i = 0; i < done.samplesWritten; ++i) {
            sink(static_cast<const GridSample&>(chunk[i]));
        }
        reports += done.reportsUsed;
        count -= done.reportsUsed;
        if (count == 0 && done.samplesWritten < Chunk) {
            return;
        }
    }
}

/* A handler that ignores what it is given. */
struct Ignore {
    template <typename T>
    void operator()(const T&) const {}
};

const std::size_t pushChunk = 64; /* grid samples per push() round, samples */
} /* namespace detail */

template <typename Sink>
void Resampler::push(const Report* reports, std::size_t count, Sink&& sink) {
    detail::pushInChunks<detail::pushChunk>(*this, reports, count, sink);
}

/* First writes the samples left pending by process(), so that take() accepts
 * the report, then the samples the report releases. */
template <typename Sink>
void Resampler::push(std::int64_t tUs, float x, float y, float z, Sink&& sink) {
    const Report report = {tUs, x, y, z};
    while (!take(report)) {
        push(nullptr, 0, sink);
    }
    if (hasPending()) {
        push(nullptr, 0, sink);
    }
}

template <typename OnEvent, typename OnSample>
void Session::deliver(const GridSample& sample, OnEvent& onEvent, OnSample& onSample) {
    TrackedSample tracked;
    Event events[eventsPerSample];
    const std::size_t count = track(sample, tracked, events);
    onSample(static_cast<const TrackedSample&>(tracked));
    for (std::size_t i = 0; i < count; ++i) {
        onEvent(static_cast<const Event&>(events[i]));
    }
}

template <typename OnEvent, typename OnSample>
void Session::push(const Report& report, OnEvent&& onEvent, OnSample&& onSample) {
    resampler_.push(report.tUs, report.x, report.y, report.z,
                    [&](const GridSample& sample) { deliver(sample, onEvent, onSample); });
}

template <typename OnEvent>
void Session::push(const Report& report, OnEvent&& onEvent) {
    push(report, onEvent, detail::Ignore());
}

template <typename OnEvent, typename OnSample>
void Session::pushSteady(const Report& sample, OnEvent&& onEvent, OnSample&& onSample) {
    const Report mapped = config().axes.apply(sample);
    const GridSample grid = {mapped.tUs, mapped.x, mapped.y, mapped.z};
    deliver(grid, onEvent, onSample);
}

template <typename OnEvent>
void Session::pushSteady(const Report& sample, OnEvent&& onEvent) {
    pushSteady(sample, onEvent, detail::Ignore());
}

template <typename OnEvent>
void Session::finish(OnEvent&& onEvent) {
    Event end;
    if (finish(end)) {
        onEvent(static_cast<const Event&>(end));
    }
}

} /* namespace pexlan_sports */

#endif /* PEXLAN_SPORTS_INPUT_H */
