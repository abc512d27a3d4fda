// Decoding of one I/O's answer bytes into a sample, by the parameter's data type and byte order.
// Pure functions over byte buffers; the register values are the register codec's.
#pragma once
#include <cstdint>
#include <string>

enum class TSampleKind {
    None,     // the type decodes nothing; nothing is stored
    Number,   // Value holds the sample
    Integer,  // Integer is handed to the value actions, which set the value
    RawBytes, // the bytes go to the value actions with integer 0; no read expression
    Text,     // Text holds the sample (decimals -2); no read expression
    Float,    // Value holds a floating-point sample; the record keeps the I/O's decimals
    BitRun,   // one bit of a register for a run of I/Os
    ByteRun,  // one sample per byte
};

struct TSample {
    TSampleKind Kind = TSampleKind::None;
    double Value = 0;
    int64_t Integer = 0;
    std::string Text;
};

class TSampleDecode {
public:
    // valueInv: the parameter's ValueInv equals 1.
    static TSample Decode(int32_t paramType, bool valueInv, const uint8_t* data, int length);
    // Bit k of a run of discrete inputs cut from a register answer: bits 0-7 from byte 0 and 8-15
    // from byte 1 with valueInv, the other way round without; missing bytes and bits from 16 on read 0.
    static int DiscreteBit(const uint8_t* data, int length, int k, bool valueInv);
    // Bit k of the answer of a read of `bits` coils or discrete inputs: bit k % 8 of byte k / 8;
    // -1 when the answer does not hold it (k outside the bits read, or past its bytes).
    static int PackedBit(const uint8_t* data, int length, int k, int bits);
    // The whole answer as one big-endian 32-bit number (its last four bytes).
    static uint32_t Word32(const uint8_t* data, int length);
};
