// Check sums of Modbus frames: CRC-16/MODBUS (polynomial 0xA001 reflected, start 0xFFFF) in three
// forms and the Modbus LRC.
#pragma once
#include <cstdint>

// CRC of buffer[first, end), bit by bit, its two bytes exchanged: the high byte goes first on the
// wire. An empty range gives 0xFFFF.
int CRC16Bitwise(const uint8_t* buffer, int first, int end);
// CRC of the first length bytes by the two tables; the low byte goes first on the wire.
uint16_t CRC16Table(const uint8_t* buffer, uint16_t length);
// Writes CRC16Table of the first length bytes behind them, low byte first; the buffer has room for
// two more bytes. Returns length + 2.
uint16_t CRC16Append(uint8_t* buffer, uint16_t length);
// Two's complement of the 8-bit sum of the first length bytes.
uint8_t LRC8(const uint8_t* buffer, uint16_t length);
