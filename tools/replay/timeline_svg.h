// A timeline of a replayed stream as an SVG picture: the smoothed axes, the
// deviation, pitch and roll, and the recognised actions as coloured bands.
//
// However long the stream, the timeline keeps at most plotWidth columns, each
// holding the minimum and maximum of every curve over its samples and how
// many samples reported each action. When the columns are full, neighbours
// merge in pairs and every later column takes twice as many samples. Only the
// drawing is decimated so: every sample still goes through the tracker.
//
// Beside the columns, a census of every finite value by sign and power of two
// lets the picture clip a few absurd values (a glitch of 1e30 g) instead of
// flattening the curves to fit them, and still say exactly how many it
// clipped.
#ifndef PEXLAN_REPLAY_TIMELINE_SVG_H
#define PEXLAN_REPLAY_TIMELINE_SVG_H

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "event_text.h"
#include "pexlan_sports_input.h"

namespace pexlan::replay {

using tools::actionCodeCount;
using tools::actionName;
using tools::ActionTally;

// What the timeline draws of one tracked sample.
struct TimelineSample {
    float smoothed[3];  // the tracker's three-sample mean of x, y, z, g
    float deviation;    // g
    float pitch;        // rad
    float roll;         // rad
    short action;       // ActionCode
};

// The sample a session just tracked, with the smoothed values its tracker
// worked with (read off the tracker's state, which holds them).
TimelineSample timelineSampleOf(const pexlan_sports::TrackedSample& sample,
                                const PexlanSports& tracker);

class Timeline {
  public:
    static constexpr int plotWidth = 1080;  // px, and the most columns kept (even)

    void add(const TimelineSample& sample);

    // The picture, titled with `sourceName`; `tally` gives the event counts
    // shown in the legend.
    std::string svg(const std::string& sourceName, const ActionTally& tally) const;

    enum Series { SmoothX, SmoothY, SmoothZ, Deviation, Pitch, Roll, SeriesCount };

    // The finite values a column saw of one curve; empty when there were none.
    struct Extent {
        float low = std::numeric_limits<float>::infinity();
        float high = -std::numeric_limits<float>::infinity();
        double sum = 0;
        std::uint64_t count = 0;

        bool empty() const { return count == 0; }
        double mean() const { return sum / static_cast<double>(count); }
        void add(float value);
        void merge(const Extent& other);
    };

    // How many values of one curve fell in each binade, by sign; and how many
    // were not finite.
    struct Census {
        static constexpr int binades = 256;  // one per float exponent field
        std::array<std::uint64_t, binades> positive{};
        std::array<std::uint64_t, binades> negative{};
        std::uint64_t nonFinite = 0;

        void add(float value);
        // Values at or above 2^exponent, or at or below -2^exponent.
        std::uint64_t atLeast(int exponent) const;
        std::uint64_t atMost(int exponent) const;
    };

    // shownAction() of a column whose samples reported several actions.
    static constexpr short severalActions = -1;

    struct Column {
        std::array<Extent, SeriesCount> series;
        std::array<std::uint64_t, actionCodeCount> actionSamples{};

        bool reported(short action) const { return actionSamples[action] > 0; }
        // The action to shade the column with behind the curves: the one
        // nonzero code its samples reported, even if only one did, so that a
        // short event stays visible; severalActions when they reported more.
        short shownAction() const;
    };

    const std::vector<Column>& columns() const { return columns_; }
    std::uint64_t samplesPerColumn() const { return samplesPerColumn_; }
    std::uint64_t samples() const { return samples_; }
    const Census& census(Series s) const { return census_[s]; }

  private:
    void mergeColumnPairs();

    std::vector<Column> columns_;
    std::array<Census, SeriesCount> census_{};
    std::uint64_t samplesPerColumn_ = 1;
    std::uint64_t samples_ = 0;
};

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_TIMELINE_SVG_H
