/*
 * Computes the check values and builds the hexadecimal dumps the framings and the protocol engine
 * share. The functions keep no state; the CRC table is built at compile time.
 */
#include "MbmCheck.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        // Shifts the index out bit by bit, applying the polynomial for each 1 that drops out;
        // index 1 ends as 0xC0C1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        table[size_t(i)] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> CrcTable = MakeCrcTable();

} // namespace

uint16_t MbmCrc16(std::span<const uint8_t> data) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : data)
        crc = uint16_t((crc >> 8) ^ CrcTable[(crc ^ b) & 0xFF]);
    return crc;
}

uint8_t MbmLrc(std::span<const uint8_t> data) {
    uint8_t sum = 0;
    for (uint8_t b : data)
        sum = uint8_t(sum + b);
    // Adding the result to the sum gives 0 modulo 256: bytes 01 03 00 00 00 0A sum to 0x0E and
    // give 0xF2.
    return uint8_t(-sum);
}

std::string MbmHexDump(std::span<const uint8_t> data, TMbmMask mask) {
    static const char Digits[] = "0123456789ABCDEF";
    // The min keeps the subtraction from wrapping when Keep exceeds the data. Eight bytes with
    // From 4 and Keep 2 hide bytes 4 and 5.
    const size_t end = data.size() - std::min(mask.Keep, data.size());
    std::string text;
    text.reserve(data.size() * 3);
    for (size_t i = 0; i < data.size(); ++i) {
        const bool masked = i >= mask.From && i < end;
        text += masked ? '*' : Digits[data[i] >> 4];
        text += masked ? '*' : Digits[data[i] & 0x0F];
        text += ' ';
    }
    return text;
}

int MbmHexDigit(uint8_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
