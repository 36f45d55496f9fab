// Numbers in byte buffers, least significant byte first, as both wire
// formats lay them out: DSU's datagrams and the phones' frames of reports.
// Floating-point values travel as their bits.
#ifndef PEXLAN_BRIDGE_LITTLE_ENDIAN_H
#define PEXLAN_BRIDGE_LITTLE_ENDIAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace pexlan::bridge {

// The unsigned integer as wide as T.
template <typename T>
using BitsOf =
    std::conditional_t<sizeof(T) == 8, std::uint64_t,
                       std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                          std::conditional_t<sizeof(T) == 2, std::uint16_t, void>>>;

template <typename T>
T readLittleEndian(const std::uint8_t* p) {
    BitsOf<T> bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        bits = static_cast<BitsOf<T>>(bits << 8 | p[i]);
    }
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

template <typename T>
void writeLittleEndian(std::uint8_t* out, T value) {
    BitsOf<T> bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_LITTLE_ENDIAN_H
