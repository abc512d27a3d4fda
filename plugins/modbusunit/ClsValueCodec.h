// Decoding of Modbus read answers into parameter values, and the texts and choices their rows show.
// Pure functions over byte buffers: no unit, no model state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

template <typename T> class TTList;
struct TListTypeValue;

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
    int64_t Value = 0;
    bool HasText = false; // strings: Text replaces the display text
    std::string Text;
};

class TValueCodec {
public:
    static constexpr int UserGroupCount = 30;

    // The last width/8 bytes of the answer as a big-endian number (width 8, 16 or 32), unsigned.
    static uint32_t BigEndian(const uint8_t* data, int length, int width);
    // The answer read big-endian, its last 8 bytes at most; sign-extended from d[0] when asked.
    static int64_t Reversed(const uint8_t* data, int length, bool sign);
    // Decodes one answer by the parameter's data type and word order.
    static TDecoded Decode(const TDecodeSpec& spec, const uint8_t* data, int length);
    // The value of one bit of a bit group: (big-endian sum >> bitNo mod 32) AND 1.
    static int64_t BitOf(const uint8_t* data, int length, int32_t bitNo);
    // The user-group table: 30 unsigned big-endian registers. False (table untouched) when the
    // answer is shorter than 60 bytes.
    static bool DecodeUserGroups(const uint8_t* data, int length, std::vector<int32_t>& groups);
    // Upper-case hexadecimal text of the bytes, no separators.
    static std::string HexText(const uint8_t* data, int length);

    // Renders a number by a digit-group pattern such as "00.00" (5678 -> "56.78") or "0.0.0".
    static std::string FormatDecimal(const std::string& pattern, int64_t number);
    // A number through a 32-bit float, divided by 10^decimals unless simple, with decimals digits.
    static std::string FormatScaled(int64_t value, int32_t decimals, bool simple);
    // The low 24 bits of the value as a signed number.
    static int32_t Int24Of(int64_t value);
    // The IEEE 754 single-precision number whose bit pattern is the low 32 bits of the value.
    static float FloatOf(int64_t value);

    // The value text of a numeric or text row, by data type; no text for list, choice and bit
    // rows (0, 9, 10, 11, 12, 13). display is the value's display text, used when decimals < 0.
    static std::optional<std::string> RowText(int32_t dataType, int64_t value, int32_t decimals,
                                              bool simple, const std::string& display);
    // Position of the matching choice of a value list split into blocks by "-" entries: with a
    // list selection above 0, the position within that block of the entry whose value equals the
    // value (compared as 32-bit); else the position in the whole list of the first equal entry.
    // -1 when nothing matches. entry receives the matched list position.
    static int FindListChoice(const TTList<TListTypeValue>& list, int32_t listSelect, int64_t value,
                              int* entry = nullptr);
    // The text of a list for error traces: every "name(value), " in order.
    static std::string ListText(const TTList<TListTypeValue>& list);
    // The choice of a Bool row with count choices: the value when below count, else the last
    // choice (outOfRange set). -1 for a row without choices.
    static int BoolChoice(int64_t value, int count, bool* outOfRange = nullptr);
    // The choice of a single-bit row: the value when below count, else its bit bitNo.
    static int BitChoice(int64_t value, int count, int32_t bitNo);
};
