#include "ClsWriteAnswer.h"

#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsRowHints.h"
#include "ClsValueCodec.h"

namespace {
// The first width/8 bytes, the first one lowest.
uint32_t LittleEndian(const uint8_t* b, int length, int width) {
    uint32_t v = 0;
    for (int i = 0; i < length && i < width / 8; ++i)
        v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return v;
}

// Words low first, each word high byte first: b1 b0 b3 b2 (or b0 b1 for one word).
uint32_t SwappedWords(const uint8_t* b, int length) {
    return length == 2 ? b[0] | (b[1] << 8)
                       : static_cast<uint32_t>(b[1] | (b[0] << 8) | (b[3] << 16)) |
                             (static_cast<uint32_t>(b[2]) << 24);
}

bool CoilOn(const TMBParamList& p, const uint8_t* b, int length) {
    return p.W == 1 && length >= 2 && b[0] == 0xFF && b[1] == 0x00;
}

void Set(TParamValue& v, int64_t value) {
    v.Value = value;
    v.RawValue = value;
}
} // namespace

bool TWriteAnswer::Decode(const TMBParamList& p, TParamValue& v, bool comboEditRow, const uint8_t* b,
                          int length) {
    if (!b || length <= 0)
        return false;
    const int type = p.EffectiveType();
    const bool inOrder = p.ValueInv == 1;
    switch (type) {
    case dtList:
        Set(v, CoilOn(p, b, length) ? 1 : static_cast<int32_t>(TValueCodec::BigEndian(b, length, 32)));
        if (comboEditRow && length >= 2)
            v.Value = static_cast<int16_t>(b[0] << 8 | b[1]);
        return true;
    case dtInt8:
        Set(v, static_cast<int8_t>(TValueCodec::BigEndian(b, length, 8)));
        return true;
    case dtUInt8:
        Set(v, static_cast<uint8_t>(TValueCodec::BigEndian(b, length, 8)));
        return true;
    case dtInt16:
    case dtUInt16: {
        const auto word = static_cast<uint16_t>(inOrder ? TValueCodec::BigEndian(b, length, 16)
                                                        : LittleEndian(b, length, 16));
        Set(v, type == dtInt16 ? static_cast<int16_t>(word) : static_cast<int64_t>(word));
        return true;
    }
    case dtInt32:
    case dtInt24: {
        if (p.Size != 1) {
            int sum = 0;
            for (int i = 0; i < length; ++i)
                sum += b[i];
            if (sum == p.Size)
                v.RawValue = v.WriteValue;
            v.Value = v.RawValue;
        } else if (inOrder) {
            Set(v, static_cast<int32_t>(TValueCodec::Reversed(b, length, true)));
        } else if (length == 2) {
            Set(v, static_cast<int16_t>(SwappedWords(b, length)));
        } else if (length == 4) {
            Set(v, static_cast<int32_t>(SwappedWords(b, length)));
        } else {
            return false;
        }
        if (v.Decimal == -2)
            v.Display = TValueCodec::FormatDecimal(v.Mask, v.Value);
        return true;
    }
    case dtUInt32:
        if (inOrder)
            Set(v, TValueCodec::Reversed(b, length, false));
        else
            Set(v, length == 2 || length == 4 ? SwappedWords(b, length) : 0);
        return true;
    case dtFloat:
        Set(v, inOrder ? TValueCodec::BigEndian(b, length, 32) : LittleEndian(b, length, 32));
        return true;
    case dtBool:
    case dtBit: {
        if (CoilOn(p, b, length)) {
            Set(v, 1);
            return true;
        }
        const uint32_t sum = TValueCodec::BigEndian(b, length, 32);
        v.RawValue = sum;
        v.Value = type == dtBit ? (sum >> (p.BitNo & 31)) & 1 : sum;
        return true;
    }
    default:
        return false;
    }
}
