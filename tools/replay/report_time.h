// Report times as recordings write them, converted to the integer
// microseconds the input adapter works in.
#ifndef PEXLAN_REPLAY_REPORT_TIME_H
#define PEXLAN_REPLAY_REPORT_TIME_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pexlan::replay {

enum class TimeUnit { Seconds, Milliseconds, Microseconds, Nanoseconds };

// "s", "ms", "us" or "ns"; nothing for any other name.
std::optional<TimeUnit> timeUnitNamed(std::string_view name);

// The decimal number `text` in `unit`, rounded to the nearest microsecond
// (halves away from zero), computed exactly from its digits however many it
// has: nanoseconds since 1970 keep every digit. Nothing, with `why` set, for
// text that is not a finite decimal number or whose microseconds do not fit
// in 63 bits.
std::optional<std::int64_t> microsecondsOf(std::string_view text, TimeUnit unit, std::string& why);

}  // namespace pexlan::replay

#endif  // PEXLAN_REPLAY_REPORT_TIME_H
