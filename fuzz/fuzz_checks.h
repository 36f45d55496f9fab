// What the fuzz targets of the network codecs check with: a failed check
// aborts, which libFuzzer reports with the input; floats are compared by
// their bits, so that NaN payloads must survive a round trip too.
#ifndef PEXLAN_FUZZ_CHECKS_H
#define PEXLAN_FUZZ_CHECKS_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pexlan::fuzz {

inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace pexlan::fuzz

#endif  // PEXLAN_FUZZ_CHECKS_H
