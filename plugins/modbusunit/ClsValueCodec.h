// The values of a device unit's rows: their decoding from read answers (the register codec's), and
// the texts and choices the rows show. Pure functions over byte buffers: no unit, no model state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ClsRegisterCodec.h"

template <typename T> class TTList;
struct TListTypeValue;

class TValueCodec {
public:
    static constexpr int UserGroupCount = 30;

    // Decodes one answer for a row: as the register codec does, except that a row of the word-bit,
    // byte-array and ordered float types keeps its value (NoDecode).
    static TDecoded Decode(const TDecodeSpec& spec, const uint8_t* data, int length);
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
