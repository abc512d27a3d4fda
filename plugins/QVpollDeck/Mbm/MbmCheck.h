// Check values and dumps of Modbus frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// CRC-16 of the Modbus serial line (reflected polynomial 0xA001, start 0xFFFF, no final XOR).
// The low byte goes on the wire first.
uint16_t MbmCrc16(std::span<const uint8_t> data);

// LRC: the 8-bit sum of the bytes, negated in two's complement.
uint8_t MbmLrc(std::span<const uint8_t> data);

// Bytes a dump shows as "**": from From on, except the last Keep. A From past the end masks none.
struct TMbmMask {
    size_t From = SIZE_MAX;
    size_t Keep = 0;
};

// Every byte as two upper-case hexadecimal digits followed by a blank; masked bytes as "**".
std::string MbmHexDump(std::span<const uint8_t> data, TMbmMask mask = {});

// The value of a hexadecimal digit (either case), -1 for any other character.
int MbmHexDigit(uint8_t c);
