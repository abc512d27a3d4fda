#include "ClsCheckSum.h"

#include <array>

namespace {
constexpr uint16_t Polynomial = 0xA001;

constexpr uint16_t ReflectedCrcOf(uint8_t value) {
    uint16_t crc = value;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? uint16_t((crc >> 1) ^ Polynomial) : uint16_t(crc >> 1);
    return crc;
}

// The low and the high bytes of the reflected CRC of every byte value.
struct TCrcTables {
    std::array<uint8_t, 256> Low{}, High{};
};
constexpr TCrcTables MakeTables() {
    TCrcTables t;
    for (int i = 0; i < 256; ++i) {
        const uint16_t crc = ReflectedCrcOf(uint8_t(i));
        t.Low[size_t(i)] = uint8_t(crc & 0xFF);
        t.High[size_t(i)] = uint8_t(crc >> 8);
    }
    return t;
}
constexpr TCrcTables Tables = MakeTables();
static_assert(Tables.Low[1] == 0xC1 && Tables.High[1] == 0xC0, "the published table's second entry");
} // namespace

int CRC16Bitwise(const uint8_t* buffer, int first, int end) {
    uint16_t crc = 0xFFFF;
    for (int i = first; i < end; ++i) {
        crc ^= buffer[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ Polynomial) : uint16_t(crc >> 1);
    }
    return ((crc >> 8) | (crc << 8)) & 0xFFFF;
}

uint16_t CRC16Table(const uint8_t* buffer, uint16_t length) {
    uint8_t high = 0xFF, low = 0xFF;
    for (uint16_t n = 0; n < length; ++n) {
        const uint8_t i = buffer[n] ^ low;
        low = high ^ Tables.Low[i];
        high = Tables.High[i];
    }
    return uint16_t(high << 8 | low);
}

uint16_t CRC16Append(uint8_t* buffer, uint16_t length) {
    const uint16_t crc = CRC16Table(buffer, length);
    buffer[length] = uint8_t(crc & 0xFF);
    buffer[length + 1] = uint8_t(crc >> 8);
    return uint16_t(length + 2);
}

uint8_t LRC8(const uint8_t* buffer, uint16_t length) {
    uint8_t sum = 0;
    for (uint16_t n = 0; n < length; ++n)
        sum = uint8_t(sum + buffer[n]);
    return uint8_t(0 - sum);
}
