#include "report_timing.h"

#include <algorithm>

namespace pexlan::live {

void ReportTiming::add(std::int64_t deviceUs, std::int64_t arrivalUs) {
    if (!any_ || arrivalUs - windowStartUs_ >= windowUs) {
        quickestBefore_ = any_ ? quickest_ : none;
        quickest_ = none;
        windowStartUs_ = arrivalUs;
    }
    any_ = true;
    latestArrivalUs_ = arrivalUs;
    // Wrapping arithmetic: a hostile device time must not overflow.
    const auto offset = static_cast<std::int64_t>(static_cast<std::uint64_t>(arrivalUs) -
                                                  static_cast<std::uint64_t>(deviceUs));
    quickest_ = std::min(quickest_, offset);
    const std::int64_t quickest = std::min(quickest_, quickestBefore_);
    delaySumUs_ += std::min<std::int64_t>(offset - quickest, windowUs);
    ++delayCount_;
}

std::int64_t ReportTiming::ageUs(std::int64_t nowUs) const {
    return any_ ? nowUs - latestArrivalUs_ : 0;
}

std::int64_t ReportTiming::takeDelayUs() {
    if (delayCount_ > 0) {
        lastDelayUs_ = delaySumUs_ / delayCount_;
        delaySumUs_ = 0;
        delayCount_ = 0;
    }
    return lastDelayUs_;
}

}  // namespace pexlan::live
