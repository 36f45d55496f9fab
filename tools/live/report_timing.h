// How late a player's reports arrive: the age of the latest one, and the
// transport delay, which is how much longer than its quickest recent report
// a report took from the device's clock to this machine. The device's clock
// and this one have different origins and drift apart, so only the excess
// over the quickest is known; the quickest is taken over the last 10 to 20
// seconds, so that drift does not build up.
#ifndef PEXLAN_LIVE_REPORT_TIMING_H
#define PEXLAN_LIVE_REPORT_TIMING_H

#include <cstdint>
#include <limits>

namespace pexlan::live {

class ReportTiming {
  public:
    void add(std::int64_t deviceUs, std::int64_t arrivalUs);

    // Microseconds since the latest report arrived; 0 before any.
    std::int64_t ageUs(std::int64_t nowUs) const;
    // The mean transport delay of the reports since the last call, us, or
    // the last value when none came.
    std::int64_t takeDelayUs();

  private:
    static constexpr std::int64_t windowUs = 10000000;
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::max();

    std::int64_t latestArrivalUs_ = 0;
    bool any_ = false;
    // The quickest offset (arrival - device time) in this window and the
    // one before.
    std::int64_t windowStartUs_ = 0;
    std::int64_t quickest_ = none;
    std::int64_t quickestBefore_ = none;
    std::int64_t delaySumUs_ = 0;
    std::int64_t delayCount_ = 0;
    std::int64_t lastDelayUs_ = 0;
};

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_REPORT_TIMING_H
