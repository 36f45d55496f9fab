// Report times to whole microseconds: exact from the digits, rounded to
// nearest with halves away from zero, in every unit.
#include "report_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace pexlan::replay {
namespace {

struct TimeCase {
    const char* text;
    TimeUnit unit;
    std::int64_t us;
};

TEST(ReportTime, ConvertsExactlyAndRoundsToNearest) {
    const TimeCase cases[] = {
        {"0", TimeUnit::Seconds, 0},
        {"0.01", TimeUnit::Seconds, 10000},
        {"1.0000005", TimeUnit::Seconds, 1000001},
        {"1.0000004999", TimeUnit::Seconds, 1000000},
        {"-0.0000005", TimeUnit::Seconds, -1},
        {"+2.5e-3", TimeUnit::Seconds, 2500},
        {"1e3", TimeUnit::Milliseconds, 1000000},
        {".0015", TimeUnit::Milliseconds, 2},
        {"16.667", TimeUnit::Milliseconds, 16667},
        {"123", TimeUnit::Microseconds, 123},
        {"0.5", TimeUnit::Microseconds, 1},
        {"0.4999", TimeUnit::Microseconds, 0},
        {"1700000000123456789", TimeUnit::Nanoseconds, 1700000000123457},
        {"1700000000123456499", TimeUnit::Nanoseconds, 1700000000123456},
        {"1700000000.1234565", TimeUnit::Seconds, 1700000000123457},
        {"9223372036854775807", TimeUnit::Microseconds, 9223372036854775807},
        {"1e-1000000000", TimeUnit::Seconds, 0},
        {"000000000000000000000001", TimeUnit::Microseconds, 1},
        {"1.5E1", TimeUnit::Milliseconds, 15000},
        {"5e-1", TimeUnit::Microseconds, 1},
        {"-1e-7", TimeUnit::Seconds, 0},
        {"0.000", TimeUnit::Seconds, 0},
        {"999999999999.999999", TimeUnit::Seconds, 999999999999999999},
        {"999999999999.9999995", TimeUnit::Seconds, 1000000000000000000},
        {"-0.0000000000000000005", TimeUnit::Nanoseconds, 0},
        {"9223372036854.775807", TimeUnit::Seconds, 9223372036854775807},
        {"-9223372036854775.807", TimeUnit::Milliseconds, -9223372036854775807},
        {"0.0000014999999999999", TimeUnit::Seconds, 1},
        {"1.", TimeUnit::Microseconds, 1},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto us = microsecondsOf(c.text, c.unit, why);
        ASSERT_TRUE(us.has_value()) << why;
        EXPECT_EQ(*us, c.us);
    }
}

TEST(ReportTime, RefusesWhatIsNotAFiniteTimeThatFits) {
    for (const char* text : {"", "nan", "inf", "-", ".", "1e", "1e+", "e5", "1e5.0", "0x10", "1,5",
                             "1.2.3", "9223372036854775808", "1e19", "9223372036854775807.5"}) {
        SCOPED_TRACE(text);
        std::string why;
        EXPECT_FALSE(microsecondsOf(text, TimeUnit::Microseconds, why).has_value());
        EXPECT_FALSE(why.empty());
    }
}

TEST(ReportTime, NamesItsUnits) {
    EXPECT_EQ(timeUnitNamed("s"), TimeUnit::Seconds);
    EXPECT_EQ(timeUnitNamed("ms"), TimeUnit::Milliseconds);
    EXPECT_EQ(timeUnitNamed("us"), TimeUnit::Microseconds);
    EXPECT_EQ(timeUnitNamed("ns"), TimeUnit::Nanoseconds);
    EXPECT_FALSE(timeUnitNamed("min").has_value());
}

}  // namespace
}  // namespace pexlan::replay
