// The units a column's name states, in the recording format's own spelling
// (t_us, x_ms2) and in the spellings phone logger apps and spreadsheets
// export ("Time (s)", timestamp_ms, seconds_elapsed, "Acceleration x
// (m/s^2)", accelerometerAccelerationX(G), gFx).
#ifndef PEXLAN_RECORDING_COLUMN_NAMES_H
#define PEXLAN_RECORDING_COLUMN_NAMES_H

#include <optional>
#include <string_view>

#include "report_time.h"

namespace pexlan_sports::recording {

enum class AccelUnit { G, MetresPerSecondSquared };

// The time unit `name` states: a unit in brackets at its end ("Time (s)",
// "elapsed [ms]"), a unit word after its last underscore or blank
// ("t_us", "timestamp_ms"), or a unit spelled out anywhere in it
// ("seconds_elapsed"). Nothing for a name that states none ("time").
std::optional<TimeUnit> timeUnitInName(std::string_view name);

// The acceleration unit `name` states: a unit in brackets at its end
// ("(m/s^2)", "(G)"), "_g" or "_ms2" at its end, or a g-force name (gFx).
std::optional<AccelUnit> accelUnitInName(std::string_view name);

// The unit's name in messages: "g" or "m/s^2".
const char* accelUnitName(AccelUnit unit);

// Whether two column names are the same, letter case and blanks around them
// aside: how --columns finds a column by name.
bool sameName(std::string_view a, std::string_view b);

}  // namespace pexlan_sports::recording

#endif  // PEXLAN_RECORDING_COLUMN_NAMES_H
