// Internal constants shared by the input library's stages.
#ifndef PEXLAN_SPORTS_INPUT_INTERNAL_H
#define PEXLAN_SPORTS_INPUT_INTERNAL_H

#include "pexlan_sports_input.h"

namespace pexlan_sports {
namespace detail {

constexpr int maxRateHz = 1000000;  // Hz: one grid time per microsecond

}  // namespace detail
}  // namespace pexlan_sports

#endif  // PEXLAN_SPORTS_INPUT_INTERNAL_H
