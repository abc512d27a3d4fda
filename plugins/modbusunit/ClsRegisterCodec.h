// Register values of Modbus answers: the orders a value's bytes come in, and the decoding of one
// answer by a parameter's data type. The device rows, the unit's samples and the write echo all
// decode through it. Pure functions over byte buffers: no unit, no model state.
#pragma once
#include <cstdint>
#include <string>

#include "ClsRegisterTypes.h"

// The order of a value's bytes in an answer, A its most significant byte (the word-order table).
enum class TWordOrder : uint8_t {
    ABCD, // big-endian: registers in order, each high byte first
    CDAB, // registers low word first, each high byte first
    BADC, // registers in order, each low byte first
    DCBA, // little-endian
};

// What a parameter contributes to decoding one answer.
struct TDecodeSpec {
    int32_t DataType = 0; // ParamType, or its override when that is not 100
    int32_t ValueInv = 1; // 1: registers in answer order; otherwise low word (or low byte) first
    int32_t ReadFn = 0;   // R: 1 coils, 2 discrete inputs, 3 holding, 4 input registers
    int32_t BitNo = 0;
};

enum class TDecodeStatus {
    Ok,        // Value (and for strings Text) hold the decoded answer
    NoDecode,  // the data type carries no decoding; the previous value stands
    BadLength, // the answer length has no meaning for this type and word order
};

struct TDecoded {
    TDecodeStatus Status = TDecodeStatus::NoDecode;
    int64_t Value = 0;    // the number; for the float types their bit pattern as a signed 32-bit number
    bool HasText = false; // strings: Text replaces the display text
    std::string Text;
};

class TRegisterCodec {
public:
    // The order of a value of the given byte count for a parameter's ValueInv: big-endian in order;
    // otherwise two registers low word first, and any other width little-endian.
    static TWordOrder OrderOf(bool inOrder, int bytes);
    // The order of a float type (dtFloat and dtFloatABCD to dtFloatDCBA).
    static TWordOrder FloatOrder(int32_t dataType);
    // bytes bytes (0 to 8) from data as one unsigned number in the order; the register orders read
    // an odd count big-endian.
    static uint64_t Ordered(const uint8_t* data, int bytes, TWordOrder order);
    // The low bits of the value as a signed number (64 or more: the value as it is).
    static int64_t SignExtend(uint64_t value, int bits);

    // The last width/8 bytes of the answer as a big-endian number (width 8, 16 or 32), unsigned.
    static uint32_t BigEndian(const uint8_t* data, int length, int width);
    // The answer read big-endian, its last 8 bytes at most; sign-extended from d[0] when asked.
    static int64_t Reversed(const uint8_t* data, int length, bool sign);
    // The value of one bit of a bit group: (big-endian sum >> bitNo mod 32) AND 1.
    static int64_t BitOf(const uint8_t* data, int length, int32_t bitNo);
    // The IEEE 754 single-precision number whose bit pattern is the low 32 bits of the value.
    static float FloatOf(int64_t value);

    // Decodes one answer by the parameter's data type and word order. dtArray, dtBitGroup and the
    // numbers no type has decode nothing.
    static TDecoded Decode(const TDecodeSpec& spec, const uint8_t* data, int length);
};
