// The checks that keep a recording from being read silently wrong: times
// whose unit makes no device's rate, values whose size at rest gives their
// unit away, and timestamps that would make the resampler drop most reports.
#ifndef PEXLAN_RECORDING_UNIT_CHECKS_H
#define PEXLAN_RECORDING_UNIT_CHECKS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "column_names.h"
#include "message_text.h"
#include "report_time.h"

namespace pexlan_sports::recording {

// Where a unit came from, as PexlanSportsUnitSource numbers them.
enum class UnitSource { Default, Header, Caller };

// The rates a device reports at, and the most grid samples a report may
// stand for, outside which a time unit is taken to be wrong.
constexpr double slowestDeviceHz = 1;
constexpr double fastestDeviceHz = 100000;
constexpr double mostGridSamplesPerReport = 100;

struct TimeColumn {
    TimeUnit unit;
    UnitSource source;
    std::string_view name;  // the header's name of the column; empty without one (not owned)
};

// Whether the typical step between `times` (as written, in the column's
// unit, in arrival order) makes a device's rate in `column.unit` for a grid
// of `gridRateHz`. If not, `refusal` says the rate found and the unit that
// fits. Times that never advance make no verdict (true).
bool timesMakeADeviceRate(const double* times, std::size_t count, const TimeColumn& column,
                          int gridRateHz, MessageText&& refusal);

struct AccelColumns {
    AccelUnit unit;
    UnitSource source;
};

// The fewest and most magnitudes the rest check weighs.
constexpr std::size_t restCheckLeast = 32;
constexpr std::size_t restCheckMost = 256;

// Whether the median of `magnitudes` (g, reordered) betrays the wrong unit
// or an acceleration without gravity; if so, `warning` says so and how to
// read the values right.
bool restBetraysUnit(float* magnitudes, std::size_t count, const AccelColumns& columns,
                     MessageText&& warning);

// How a recording's times went, counted report by report.
struct TimeOrder {
    std::uint64_t timed = 0;     // reports with a time
    std::uint64_t notLater = 0;  // not later than the latest time before them
    std::uint64_t shared = 0;    // the same time as the report just before
    bool started = false;
    std::int64_t previousUs = 0;
    std::int64_t latestUs = 0;

    void add(std::int64_t timeUs);
};

// Whether most reports would be dropped as not later than the last one; if
// so, `warning` names the likely cause and, unless the caller already
// spreads shared times, the option that spreads them.
bool mostReportsDropped(const TimeOrder& order, bool spreadsSharedTimes, MessageText&& warning);

}  // namespace pexlan_sports::recording

#endif  // PEXLAN_RECORDING_UNIT_CHECKS_H
