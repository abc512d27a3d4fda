/*
 * Turns register bytes into numbers and numbers into the texts and choice positions that rows
 * show. Decode and DecodeUserGroups take raw answers; RowText then picks the formatting by data
 * type, with FormatScaled and Int24Of behind it. The choice functions map a value to a position in
 * a list of choices. No state is kept between calls.
 */
#include "ClsValueCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ClsMBParamList.h"
#include "TTList.h"

TDecoded TValueCodec::Decode(const TDecodeSpec& spec, const uint8_t* data, int length) {
    // Null data with a positive length, or a negative length, is not readable and goes on to
    // TRegisterCodec even for the types held back here.
    const bool readable = length == 0 || (length > 0 && data);
    const int32_t type = spec.DataType;
    if (readable && (type == dtWordBit || type == dtArray || (type >= dtFloatABCD && type <= dtFloatDCBA)))
        return TDecoded{};
    return TRegisterCodec::Decode(spec, data, length);
}

bool TValueCodec::DecodeUserGroups(const uint8_t* data, int length, std::vector<int32_t>& groups) {
    if (!data || length < 2 * UserGroupCount)
        return false;
    groups.clear();
    // High byte first: bytes 1 and 2 give 1 * 256 + 2 = 258. Bytes behind the 60th are ignored.
    for (int k = 0; k < UserGroupCount; ++k)
        groups.push_back(data[2 * k] * 256 + data[2 * k + 1]);
    return true;
}

std::string TValueCodec::HexText(const uint8_t* data, int length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length > 0 ? 2 * length : 0);
    for (int i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

std::string TValueCodec::FormatDecimal(const std::string& pattern, int64_t number) {
    const bool negative = number < 0;
    // Negating as unsigned keeps the lowest int64_t value defined, where a signed negation would
    // overflow.
    uint64_t rest = negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    std::string left = pattern;
    std::string result;
    char part[32];
    // Groups are cut from the right. For "00.00" and 5678 the scale is 100, so ".78" is put down
    // and 56 remains for the left group.
    for (size_t dot = left.rfind('.'); dot != std::string::npos; dot = left.rfind('.')) {
        const size_t n = left.size() - dot - 1;
        uint64_t scale = 1;
        // 10^19 is the largest power of ten that fits in 64 bits, hence the limit of 19.
        for (size_t i = 0; i < n && i < 19; ++i)
            scale *= 10;
        // A group that is empty or wider than three digits shows nothing, yet its digits are still
        // divided away below.
        if (n >= 1 && n <= 3) {
            std::snprintf(part, sizeof part, ".%0*llu", int(n), (unsigned long long)(rest % scale));
            result = part + result;
        }
        rest /= scale;
        left.resize(dot);
    }
    if (left.empty())
        return negative && !result.empty() ? "-" + result : result;
    if (left.size() > 3)
        return {};
    // The width is a minimum: 12345 by "00.00" gives "123.45", and 5 gives "00.05".
    std::snprintf(part, sizeof part, "%0*llu", int(left.size()), (unsigned long long)rest);
    return (negative ? "-" : "") + std::string(part) + result;
}

std::string TValueCodec::FormatScaled(int64_t value, int32_t decimals, bool simple) {
    decimals = std::clamp(decimals, 0, MaxDecimals);
    // A float holds 24 significant bits, so 16777217 already shows as 16777216. With two decimals
    // 1234 gives "12.34", or "1234.00" when simple.
    float f = static_cast<float>(value);
    if (!simple && decimals > 0)
        f /= std::pow(10.0f, static_cast<float>(decimals));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, double(f));
    return text;
}

int32_t TValueCodec::Int24Of(int64_t value) {
    const int32_t v = static_cast<int32_t>(value & 0xFFFFFF);
    // 0xFFFFFF is above 0x7FFFFF and becomes 16777215 - 16777216 = -1.
    return v > 0x7FFFFF ? v - 0x1000000 : v;
}

namespace {

std::string Printf(const char* format, auto value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FloatText(float f, int32_t decimals) {
    char text[64];
    if (decimals > 0)
        std::snprintf(text, sizeof text, "%.*f", std::min(decimals, MaxDecimals), double(f));
    else
        std::snprintf(text, sizeof text, "%g", double(f));
    return text;
}

// Signed types with decimals: the display text, the scaled number, or the plain number.
std::string SignedText(int64_t shown, int64_t scaledFrom, int32_t decimals, bool simple,
                       const std::string& display) {
    // Decimals choose the form: below 0 the display text, above 0 the scaled number, and 0 the
    // plain integer.
    if (decimals < 0)
        return display;
    if (decimals > 0)
        return TValueCodec::FormatScaled(scaledFrom, decimals, simple);
    return Printf("%lld", (long long)shown);
}

} // namespace

std::optional<std::string> TValueCodec::RowText(int32_t dataType, int64_t value, int32_t decimals,
                                                bool simple, const std::string& display) {
    // The value is first narrowed to the row's width, so 200 in a dtInt8 row shows as -56.
    switch (dataType) {
    case dtInt8: return Printf("%i", int(int8_t(value)));
    case dtUInt8: return Printf("%u", unsigned(uint8_t(value)));
    case dtInt16: return SignedText(int16_t(value), int16_t(value), decimals, simple, display);
    case dtUInt16: return Printf("%u", unsigned(uint16_t(value)));
    case dtInt32: return SignedText(int32_t(value), value, decimals, simple, display);
    case dtUInt32: return Printf("%u", unsigned(uint32_t(value)));
    case dtFloat: return decimals < 0 ? display : FloatText(TRegisterCodec::FloatOf(value), decimals);
    case dtString: return display;
    case dtInt24: return SignedText(Int24Of(value), Int24Of(value), decimals, simple, display);
    case dtInt64: return SignedText(value, value, decimals, simple, display);
    case dtUInt64: return Printf("%llu", (unsigned long long)value);
    default: return std::nullopt;
    }
}

int TValueCodec::FindListChoice(const TTList<TListTypeValue>& list, int32_t listSelect,
                                int64_t value, int* entry) {
    if (listSelect <= 0) {
        for (int i = 0; i < list.count; ++i)
            if (list.items[i].Name != "-" && list.items[i].Value == value) {
                if (entry)
                    *entry = i;
                return i;
            }
        return -1;
    }
    // Entries before the first "-" are block 0, which a selection above 0 never matches. For A, -,
    // B, C and selection 1, a match on C returns position 1 and sets entry to 3; without a
    // selection it returns 3.
    int block = 0;
    int position = 0;
    for (int i = 0; i < list.count; ++i) {
        const TListTypeValue& item = list.items[i];
        if (item.Name == "-") {
            // The selected block has ended without a match, so later blocks are not searched.
            if (++block > listSelect)
                return -1;
            position = 0;
            continue;
        }
        if (block == listSelect && item.Value == static_cast<int32_t>(value)) {
            if (entry)
                *entry = i;
            return position;
        }
        ++position;
    }
    return -1;
}

std::string TValueCodec::ListText(const TTList<TListTypeValue>& list) {
    std::string text;
    for (const TListTypeValue& item : list)
        text += item.Name + "(" + std::to_string(item.Value) + "), ";
    return text;
}

int TValueCodec::BoolChoice(int64_t value, int count, bool* outOfRange) {
    const bool inRange = value >= 0 && value < count;
    if (outOfRange)
        *outOfRange = !inRange;
    // With two choices a value of 5 gives 1; with none, count - 1 gives the -1.
    return inRange ? static_cast<int>(value) : count - 1;
}

int TValueCodec::BitChoice(int64_t value, int count, int32_t bitNo) {
    if (value >= 0 && value < count)
        return static_cast<int>(value);
    // With count 2 and bitNo 2, a value of 6 gives (6 >> 2) & 1 = 1. The remainder by 64 keeps the
    // shift within the width of the type.
    return static_cast<int>((static_cast<uint64_t>(value) >> (static_cast<uint32_t>(bitNo) % 64)) & 1);
}
