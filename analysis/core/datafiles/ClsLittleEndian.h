// Numbers of the data files as their bytes lie: little-endian, read from any alignment.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

namespace lens {

inline uint16_t LeU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t LeU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t LeI32(const uint8_t* p) {
    return int32_t(LeU32(p));
}
inline uint64_t LeU64(const uint8_t* p) {
    return uint64_t(LeU32(p)) | (uint64_t(LeU32(p + 4)) << 32);
}
inline double LeF64(const uint8_t* p) {
    return std::bit_cast<double>(LeU64(p));
}
inline float LeF32(const uint8_t* p) {
    return std::bit_cast<float>(LeU32(p));
}

} // namespace lens
