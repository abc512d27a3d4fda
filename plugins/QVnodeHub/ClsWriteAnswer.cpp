/*
 * Turns the bytes a slave returns after a write into the parameter's Value and RawValue. Decode
 * picks a branch by the effective type; the 32-bit integer types first look at Size, because a
 * write of several registers is answered by a count and not by the value, so TakeSentValue then
 * draws on WriteValue. The other branches read the echo through TRegisterCodec.
 */
#include "ClsWriteAnswer.h"

#include <algorithm>

#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsRegisterCodec.h"
#include "ClsRowHints.h"
#include "ClsValueCodec.h"

namespace {
// FF 00 is the Modbus echo for a coil switched on; callers store it as 1 instead of decoding it as
// a number.
bool CoilOn(const TMBParamList& p, const uint8_t* b, int length) {
    return p.W == 1 && length >= 2 && b[0] == 0xFF && b[1] == 0x00;
}

void Set(TParamValue& v, int64_t value) {
    v.Value = value;
    v.RawValue = value;
}

// A block write's answer is its register count: when it matches, the row takes the value sent.
void TakeSentValue(const TMBParamList& p, TParamValue& v, const uint8_t* b, int length) {
    // The bytes are summed, so 00 02 matches a Size of 2 in either byte order. Without a match
    // RawValue stays, and Value goes back to it.
    int sum = 0;
    for (int i = 0; i < length; ++i)
        sum += b[i];
    if (sum == p.Size)
        v.RawValue = v.WriteValue;
    v.Value = v.RawValue;
}
} // namespace

bool TWriteAnswer::Decode(const TMBParamList& p, TParamValue& v, bool comboEditRow, const uint8_t* b,
                          int length) {
    if (!b || length <= 0)
        return false;
    const int type = p.EffectiveType();
    const bool inOrder = p.ValueInv == 1;
    const auto decode = [&](int32_t as, bool order, int bytes) {
        return TRegisterCodec::Decode({as, order ? 1 : 0, 0, p.BitNo}, b, bytes);
    };
    switch (type) {
    case dtList:
        Set(v, CoilOn(p, b, length) ? 1 : decode(dtList, true, length).Value);
        // Only Value is replaced here; RawValue keeps the list decoding.
        if (comboEditRow && length >= 2)
            v.Value = decode(dtInt16, true, 2).Value;
        return true;
    case dtInt8:
    case dtUInt8:
        Set(v, decode(type, true, length).Value);
        return true;
    case dtInt16:
    case dtUInt16:
        // A single byte is the value in either order.
        Set(v, decode(type, inOrder || length == 1, length).Value);
        return true;
    case dtInt32:
    case dtInt24: {
        if (p.Size != 1) {
            TakeSentValue(p, v, b, length);
        } else {
            // With one register the echo is the value itself. A failed decode leaves before Set,
            // so Value and RawValue stay untouched.
            const TDecoded d = decode(type, inOrder, length);
            if (d.Status != TDecodeStatus::Ok)
                return false;
            // Narrowing to 32 bits restores the sign: FFFFFFFF becomes -1.
            Set(v, static_cast<int32_t>(d.Value));
        }
        if (v.Decimal == -2)
            v.Display = TValueCodec::FormatDecimal(v.Mask, v.Value);
        return true;
    }
    case dtUInt32: {
        if (p.Size != 1) {
            TakeSentValue(p, v, b, length);
            return true;
        }
        const TDecoded d = decode(type, inOrder, length);
        Set(v, d.Status == TDecodeStatus::Ok ? d.Value : 0);
        return true;
    }
    case dtFloat:
        // The bit pattern; not in order the echo is little-endian.
        Set(v, inOrder ? static_cast<uint32_t>(decode(dtFloat, true, length).Value)
                       : TRegisterCodec::Ordered(b, std::min(length, 4), TWordOrder::DCBA));
        return true;
    case dtBool:
    case dtBit: {
        if (CoilOn(p, b, length)) {
            Set(v, 1);
            return true;
        }
        const auto sum = static_cast<uint32_t>(decode(dtList, true, length).Value);
        v.RawValue = sum;
        // RawValue keeps the whole register, while a dtBit parameter's Value is decoded separately
        // with BitNo.
        v.Value = type == dtBit ? decode(dtBit, true, length).Value : sum;
        return true;
    }
    default:
        return false;
    }
}
