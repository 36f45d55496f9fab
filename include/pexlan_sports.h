/*
 * pexlan_sports: attitude and movement events from a handheld controller's
 * accelerometer.
 *
 * A host creates one PexlanSports tracker per controller and calls
 * pexlanSpors() once for every accelerometer sample. Each call reports how far
 * the smoothed acceleration is from 1 g, the controller's pitch and roll, and
 * an action code naming the movement recognised at that sample: a thrust along
 * the controller's negative y axis, a stroke towards one of four directions,
 * or a lift stroke that keeps being pumped.
 *
 * Units and axes
 *   Inputs are the acceleration along the controller's x, y and z axes, in g
 *   (1 g = 9.80665 m/s^2); at rest the vector has length 1. Pitch is the tilt
 *   of the y axis, roll the rotation about the y axis measured from x and z;
 *   both in radians. Pitch lies within +-1.570795, roll within +-3.14159.
 *
 * Time
 *   The library has no clock. Every window, count and integration step is
 *   measured in calls: a "sample" is one call of pexlanSpors().
 *
 * Determinism
 *   Results are bit-exact: the same stream gives the same output bits on every
 *   build and processor, whatever the compiler or optimisation level, for
 *   every input, including zeros of either sign, infinities and NaNs. (The
 *   C library's double-precision sqrt, sin, cos, atan and asin must agree;
 *   glibc's and emscripten's do on the test streams.) Every NaN the tracker
 *   reports is one canonical quiet NaN, bits 0x7fc00000, whatever NaNs came
 *   in: processors and compilers differ in which NaN an operation returns,
 *   so no payload or sign could be kept everywhere. NaNs inside the tracker's
 *   state carry no such promise. Non-finite inputs are not errors; they flow
 *   through the arithmetic and the tracker recovers once finite samples
 *   resume.
 *
 * Memory
 *   A tracker holds all of its state by value (about 82 KB, mostly three
 *   histories of 4096 samples) and never allocates. Allocate it on the heap
 *   (new, std::make_unique) rather than on a small stack. Copying a tracker
 *   takes a full snapshot; the copy and the original then run independently.
 *
 * Threading
 *   A tracker is not safe for concurrent use and takes no locks: drive each
 *   tracker from one thread at a time. Different trackers share nothing, so
 *   each may run on its own thread. The library has no global state.
 *
 * This header compiles as C++11 and later. C hosts use pexlan_sports_c.h.
 */
#ifndef PEXLAN_SPORTS_H
#define PEXLAN_SPORTS_H

#if defined(PEXLAN_SPORTS_STATIC)
#define PEXLAN_SPORTS_API
#elif defined(_WIN32)
#if defined(PEXLAN_SPORTS_BUILDING)
#define PEXLAN_SPORTS_API __declspec(dllexport)
#else
#define PEXLAN_SPORTS_API __declspec(dllimport)
#endif
#else
#define PEXLAN_SPORTS_API __attribute__((visibility("default")))
#endif

/* Movement recognised at a sample, as reported through pexlanSpors()'s action
 * output. "Side" and "lift" are the axes of a frame turned by the controller's
 * roll at the start of the stroke. */
enum ActionCode : short {
    ActionNone = 0,         /* nothing recognised; also the call that ends a stroke */
    ActionSideNegative = 1, /* stroke moving towards negative side */
    ActionSidePositive = 2, /* stroke moving towards positive side */
    ActionLiftNegative = 3, /* stroke moving towards negative lift */
    ActionLiftPositive = 4, /* stroke moving towards positive lift */
    ActionThrust = 5,       /* a thrust along negative y is in progress */
    ActionRepeat = 6        /* a lift stroke has been pumped three times */
};

/* One controller's tracker.
 *
 * The public data members below are the tracker's state, in the order the
 * library keeps them. They are public so that hosts, tools and tests can read
 * them; they are not settings. Writing them is not supported: the library
 * assumes the values its own calls leave there.
 *
 * Sample indices: entry n of smoothHistory, deviationHistory and rollHistory
 * belongs to the sample processed while sampleCount was n. When sampleCount
 * reaches historyLength, the next call keeps the last compactionKeep entries,
 * moved to indices 0 to 49, and continues at index 50. */
class PEXLAN_SPORTS_API PexlanSports {
  public:
    static const int historyLength = 4096; /* entries in each history, samples */
    static const int compactionKeep = 50;  /* entries kept by a compaction, samples */

    /* A fresh tracker: histories zeroed, every count and flag 0, motionThreshold
     * 0.2 and stepScale 10. Never fails, never allocates. */
    PexlanSports();

    /* A full snapshot of other, histories included. The copy then processes its
     * own stream: fed the same samples, both produce identical outputs. */
    PexlanSports(const PexlanSports& other);

    /* Makes this tracker a full snapshot of other and returns *this.
     * Self-assignment leaves the tracker unchanged. To reset a tracker, assign
     * a freshly constructed one to it. */
    PexlanSports& operator=(const PexlanSports& other);

    /* Releases nothing: a tracker owns no resources. May run between any two
     * calls. */
    virtual ~PexlanSports();

    /* Processes one sample.
     *
     *   x, y, z    the raw acceleration, g
     *   deviation  receives |length of the smoothed acceleration - 1|, g
     *   action     receives the ActionCode recognised at this sample
     *   pitch      receives the pitch, radians, within +-1.570795 (or NaN)
     *   roll       receives the roll, radians, within +-3.14159 (or NaN)
     *
     * A NaN output is always the canonical quiet NaN (bits 0x7fc00000).
     *
     * All four outputs are written on every call, once, at its end, so passing
     * the same variable twice is harmless (the last write wins). Never fails,
     * never allocates, takes constant time (a compaction every 4046 calls copies
     * 50 history entries). Inputs are not checked: NaN and infinities give NaN or
     * clamped outputs while they last and do not disturb later finite samples
     * beyond the three-sample smoothing window and the stroke they fall into.
     *
     * Behaviour worth knowing:
     *  - Every thrust lasts from the sample that triggers it to the sample that
     *    follows its rebound (y above 1 g) with y below 0.5 g; both report
     *    ActionThrust.
     *  - A compaction renumbers the remembered quiet sample and stroke baseline
     *    with the samples they belong to. A quiet sample that was dropped is
     *    remembered as index -1, so it can never make a thrust recent; a
     *    dropped baseline keeps its index, whose roll entry stays valid until
     *    the stream overwrites it.
     *  - stillCount and strokeSteps stop counting once they are past every
     *    limit they are compared with, so they never overflow. */
    void pexlanSpors(float x, float y, float z, float& deviation, short& action, float& pitch,
                     float& roll);

    float prevX, prevY, prevZ;             /* raw input of the previous call, g */
    float prev2X, prev2Y, prev2Z;          /* raw input of the call before that, g */
    float smoothHistory[historyLength][3]; /* smoothed x, y, z of each sample, g */
    float deviationHistory[historyLength]; /* deviation of each sample, g */
    float lastRoll;                        /* roll reported by the previous call, rad */
    float rollHistory[historyLength];      /* roll of each sample, rad */
    bool thrustActive;                     /* a thrust is in progress */
    int quietIndex;                        /* sample index of the last quiet sample */
    bool reboundSeen;                      /* the current thrust's rebound has been seen */
    float motionThreshold;                 /* rise that counts as activity, g (0.2) */
    float prevDeviation;                   /* deviation reported by the previous call, g */
    bool moving;                           /* activity flag */
    int stillCount;                        /* consecutive calls without a rise, calls */
    bool tracking;                         /* a stroke is in progress */
    int baselineIndex;                     /* sample index of the stroke's baseline */
    float sideVelocity;                    /* first integral of the side component */
    float liftVelocity;                    /* first integral of the lift component */
    float sidePosition;                    /* second integral of the side component */
    float liftPosition;                    /* second integral of the lift component */
    int strokeSteps;                       /* calls since the stroke started, calls */
    float prevSidePosition;                /* sidePosition after the previous call */
    float prevLiftPosition;                /* liftPosition after the previous call */
    short lastAction;                      /* action reported by the previous call */
    short repeatState;                     /* repeat counter state, 0 to 5 */
    int stepScale;                         /* integration step numerator: step = stepScale / 10 */
    float baseX, baseY, baseZ;             /* smoothed acceleration of the baseline sample, g */
    int sampleCount;                       /* sample index the next call will process */

    /* Cache, not state: the cosine and sine of the stroke's baseline roll,
     * each rounded to float, and the exact bits of the roll they belong to. A
     * call recomputes them whenever rollHistory[baselineIndex] holds other
     * bits, so they never change a result; they only spare a running stroke
     * two math calls per sample. Copied with everything else. */
    float cachedRoll;    /* rad */
    float cachedRollCos; /* cos(cachedRoll), rounded to float */
    float cachedRollSin; /* sin(cachedRoll), rounded to float */
};

#endif /* PEXLAN_SPORTS_H */
