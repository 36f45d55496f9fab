/*
 * pexlan_sports_input: from a real device's reports to the steady stream the
 * tracker expects.
 *
 * The tracker counts samples, not time: its windows and its rise test assume
 * about 100 samples per second, evenly spaced. Real devices report at 60 to
 * 1000 Hz, with jitter, bursts, repeated or backwards timestamps and
 * dropouts. This library turns such reports into samples on a steady grid:
 *
 *   AxisMap       turns one report from a source's axes and units into the
 *                 tracker's axes and g;
 *   Resampler     places the mapped reports on a steady time grid (100 Hz by
 *                 default) by linear interpolation;
 *   TrackedInput  a Resampler feeding a PexlanSports tracker: push reports,
 *                 get the tracker's outputs per grid sample.
 *
 * The resampling rules (every implementation follows them to the bit)
 *   - Times are integer microseconds, any int64. A report whose time is not
 *     greater than the last accepted report's time, or is more than
 *     2^63 - 1 us (about 292,000 years) after the first accepted report's
 *     time, is dropped and counted. So every span the grid covers fits an
 *     int64, and no time arithmetic can overflow.
 *   - The grid is t0 + floor((k * 1000000 + rate / 2) / rate) us for
 *     k = 0, 1, 2, ..., where t0 is the first accepted report's time. Every
 *     grid time up to the last accepted report's time is emitted, as soon as
 *     a report at or after it has arrived.
 *   - A grid time equal to a report's time takes that report's values exactly.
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
 *   Every object holds its state by value and never allocates (a
 *   TrackedInput holds a tracker, about 82 KB: put it on the heap). Copying
 *   takes a full snapshot.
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
    outOfMemory = 8           /* creation could not allocate (C API) */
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

/* One grid sample and the tracker's outputs for it. */
struct TrackedSample {
    std::int64_t tUs;  /* grid time, us */
    float x, y, z;     /* values fed to the tracker, g */
    float deviation;   /* as PexlanSports::pexlanSpors() reports them */
    short action;      /* an ActionCode */
    float pitch, roll; /* radians */
};

/* How much one process() call did. */
struct Progress {
    std::size_t reportsUsed;    /* reports consumed (accepted or dropped), from the first */
    std::size_t samplesWritten; /* samples written, from the first slot */
};

/* From a source's axes and units to the tracker's axes and g: tracker axis i
 * is sign(i) * source axis sourceAxis(i) / unitsPerG(), computed in double
 * and rounded once to float. Only rotations are possible: a map that would
 * mirror the device is refused. A default-constructed map is remote(). */
class PEXLAN_SPORTS_INPUT_API AxisMap {
  public:
    /* The remote() map. */
    AxisMap();

    /* Already the tracker's axes, in g: values pass unchanged. */
    static AxisMap remote();
    /* The page's devicemotion mapping of accelerationIncludingGravity, m/s^2:
     * (-x, -y, +z) / 9.80665. The iOS sign flip stays the host's switch. */
    static AxisMap browser();
    /* SDL2's SDL_SENSOR_ACCEL in m/s^2 (x right, y up out of the face, z
     * towards the player): (-x, +z, +y) / 9.80665. */
    static AxisMap sdl();

    /* The map called name ("remote", "browser" or "sdl") into map. Returns
     * InputStatus::unknownMapName, leaving map unchanged, for any other name
     * or a null name. */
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
     * axes would form a mirror image: flip one sign or swap two axes) or
     * badUnitsPerG when the arguments do not make a rotation. */
    static InputStatus custom(const int sourceAxis[3], const int sign[3], double unitsPerG,
                              AxisMap& map);

    /* The report with its values mapped; the time is kept. */
    Report apply(const Report& report) const;

    int sourceAxis(int trackerAxis) const; /* 0 to 2 for trackerAxis 0 to 2 */
    int sign(int trackerAxis) const;       /* +1 or -1 for trackerAxis 0 to 2 */
    double unitsPerG() const;

  private:
    friend struct detail::AxisMapSteps; /* the library's own helpers */

    signed char sourceAxis_[3];
    signed char sign_[3];
    double unitsPerG_;
};

/* A resampler's settings. */
struct PEXLAN_SPORTS_INPUT_API ResamplerConfig {
    static const int defaultRateHz = 100;
    static const std::int64_t defaultMaxGapUs = 50000;

    int rateHz;            /* grid rate, Hz, 1 to 1000000 */
    std::int64_t maxGapUs; /* longest interval bridged by interpolation, us, 0 or more */
    AxisMap axes;          /* applied to every report before resampling */

    ResamplerConfig() : rateHz(defaultRateHz), maxGapUs(defaultMaxGapUs), axes() {}

    /* InputStatus::ok, or badRate or badMaxGap. */
    InputStatus check() const;
};

/* What a resampler has seen so far. */
struct InputCounters {
    std::uint64_t accepted;  /* reports accepted */
    std::uint64_t dropped;   /* reports not after the last accepted one, or out of range */
    std::uint64_t heldGaps;  /* intervals between accepted reports longer than the maximum gap */
    std::uint64_t nonFinite; /* accepted reports with a NaN or infinite mapped value */
    std::uint64_t samples;   /* grid samples emitted */
    std::int64_t firstUs;    /* first accepted report's time, us (0 before any) */
    std::int64_t lastUs;     /* last accepted report's time, us (0 before any) */
    double inputRateHz;      /* (accepted - 1) / (lastUs - firstUs), Hz; 0 below two reports */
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
        return started_ && nextOffsetUs_ <= static_cast<std::uint64_t>(latest_.tUs) -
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
    static const std::size_t sinkChunk = 64; /* grid samples per push() round, samples */

    friend struct detail::ResamplerSteps; /* the library's own helpers */

    ResamplerConfig config_;
    bool started_;                  /* a report has been accepted */
    bool identityAxes_;             /* config_.axes is remote(): values pass unchanged */
    std::int64_t t0_;               /* first accepted report's time, us */
    std::int64_t lastAllowedUs_;    /* latest time a report may have: t0_ + 2^63 - 1 at most, us */
    GridSample previous_;           /* accepted report before latest_, mapped, while pending */
    GridSample latest_;             /* last accepted report, mapped */
    std::uint64_t nextIndex_;       /* k of the next grid time */
    std::uint64_t nextOffsetUs_;    /* next grid time - t0, us */
    std::uint32_t offsetRemainder_; /* (2k * 1000000 + rate) mod (2 * rate) for that k */
    std::uint32_t stepUs_;          /* 2000000 div (2 * rate): whole us per grid step */
    std::uint32_t stepRemainder_;   /* 2000000 mod (2 * rate) */
    InputCounters counters_;
};

/* A resampler feeding a tracker: every grid sample goes to the tracker, and
 * each output carries the sample and the tracker's results for it. */
class PEXLAN_SPORTS_INPUT_API TrackedInput {
  public:
    /* As Resampler's constructor, with a fresh tracker. Throws
     * std::invalid_argument when the config is refused. */
    explicit TrackedInput(const ResamplerConfig& config = ResamplerConfig());

    /* Resampler::process(), with each grid sample also fed to the tracker
     * (once, when it is written). Same contract and guarantees. */
    Progress process(const Report* reports, std::size_t count, TrackedSample* samples,
                     std::size_t capacity);

    /* Pushes count reports and calls sink(const TrackedSample&) for every
     * grid sample they release, in order. sink must not use this object. */
    template <typename Sink>
    void push(const Report* reports, std::size_t count, Sink&& sink);

    /* Pushes one report; see push() above. Built on Resampler::take(), so a
     * report that releases nothing costs one call. */
    template <typename Sink>
    void push(std::int64_t tUs, float x, float y, float z, Sink&& sink);

    std::uint64_t pending() const { return resampler_.pending(); }
    InputCounters counters() const { return resampler_.counters(); }
    const Resampler& resampler() const { return resampler_; }
    const PexlanSports& tracker() const { return tracker_; }

    /* Back to the state after construction: a fresh tracker, the same config. */
    void reset();

  private:
    static const std::size_t sinkChunk = 64; /* samples per push() round */

    Resampler resampler_;
    PexlanSports tracker_;
};

namespace detail {
/* Pushes reports through source.process() in chunks of Chunk samples on the
 * stack, calling sink on each. A call that leaves samples pending has filled
 * its chunk, so a short chunk with no reports left ends the loop. */
template <typename Sample, std::size_t Chunk, typename Source, typename Sink>
void pushInChunks(Source& source, const Report* reports, std::size_t count, Sink& sink) {
    Sample chunk[Chunk];
    for (;;) {
        const Progress done = source.process(reports, count, chunk, Chunk);
        for (std::size_t i = 0; i < done.samplesWritten; ++i) {
            sink(static_cast<const Sample&>(chunk[i]));
        }
        reports += done.reportsUsed;
        count -= done.reportsUsed;
        if (count == 0 && done.samplesWritten < Chunk) {
            return;
        }
    }
}

/* Pushes one report through owner, which feeds resampler: first writes the
 * samples left pending by process(), so that take() accepts the report, then
 * the samples the report releases. */
template <typename Owner, typename Sink>
void pushOne(Owner& owner, Resampler& resampler, const Report& report, Sink& sink) {
    while (!resampler.take(report)) {
        owner.push(nullptr, 0, sink);
    }
    if (resampler.hasPending()) {
        owner.push(nullptr, 0, sink);
    }
}
} /* namespace detail */

template <typename Sink>
void Resampler::push(const Report* reports, std::size_t count, Sink&& sink) {
    detail::pushInChunks<GridSample, sinkChunk>(*this, reports, count, sink);
}

template <typename Sink>
void Resampler::push(std::int64_t tUs, float x, float y, float z, Sink&& sink) {
    const Report report = {tUs, x, y, z};
    detail::pushOne(*this, *this, report, sink);
}

template <typename Sink>
void TrackedInput::push(const Report* reports, std::size_t count, Sink&& sink) {
    detail::pushInChunks<TrackedSample, sinkChunk>(*this, reports, count, sink);
}

template <typename Sink>
void TrackedInput::push(std::int64_t tUs, float x, float y, float z, Sink&& sink) {
    const Report report = {tUs, x, y, z};
    detail::pushOne(*this, resampler_, report, sink);
}

} /* namespace pexlan_sports */

#endif /* PEXLAN_SPORTS_INPUT_H */
