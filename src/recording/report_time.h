// Report times as recordings write them, converted to the integer
// microseconds the input adapter works in.
#ifndef PEXLAN_RECORDING_REPORT_TIME_H
#define PEXLAN_RECORDING_REPORT_TIME_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace pexlan_sports::recording {

enum class TimeUnit { Seconds, Milliseconds, Microseconds, Nanoseconds };

// "s", "ms", "us" or "ns"; nothing for any other name.
std::optional<TimeUnit> timeUnitNamed(std::string_view name);
// The unit's short name, as timeUnitNamed() reads it.
const char* timeUnitName(TimeUnit unit);
// The unit in words: "seconds", ...
const char* timeUnitWords(TimeUnit unit);
// Powers of ten from the unit to a microsecond: 6 for seconds, -3 for ns.
int microsecondExponent(TimeUnit unit);

// The decimal number `text` in `unit`, rounded to the nearest microsecond
// (halves away from zero), computed exactly from its digits however many it
// has: nanoseconds since 1970 keep every digit. Nothing, with `why` set, for
// text that is not a finite decimal number (`why` then points to a static
// sentence) or whose microseconds do not fit
// in 63 bits. The work is bounded by the text's length, whatever its
// exponent says.
std::optional<std::int64_t> microsecondsOf(std::string_view text, TimeUnit unit, const char*& why);

}  // namespace pexlan_sports::recording

#endif  // PEXLAN_RECORDING_REPORT_TIME_H
