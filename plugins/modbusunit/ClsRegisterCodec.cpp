/*
 * Turns the bytes of one Modbus answer into a number or a text. Decode checks the input and hands
 * strings to DecodeText and the rest to DecodeNumber, which picks width, sign and byte order by
 * data type. BigEndian and Reversed read the bytes as they come, while Ordered asks Position where
 * each byte lies. A length that does not fit comes back as a status, and nothing is kept between
 * calls.
 */
#include "ClsRegisterCodec.h"

#include <cstring>

namespace {

// Where in the answer the i-th most significant of n bytes lies.
int Position(TWordOrder order, int n, int i) {
    // Register orders need whole pairs: with n = 3, i = 2 would give -1 for CDAB and 3 for BADC,
    // both outside the answer.
    if (n % 2 != 0 && (order == TWordOrder::CDAB || order == TWordOrder::BADC))
        order = TWordOrder::ABCD;
    switch (order) {
    case TWordOrder::CDAB:
        // i & ~1 selects the register and i & 1 the byte in it: for n = 4 the places are 2, 3, 0,
        // 1.
        return n - 2 - (i & ~1) + (i & 1);
    case TWordOrder::BADC:
        return i ^ 1;
    case TWordOrder::DCBA:
        return n - 1 - i;
    default:
        return i;
    }
}

TDecoded Number(int64_t value) {
    TDecoded r;
    r.Status = TDecodeStatus::Ok;
    r.Value = value;
    return r;
}

TDecoded BadLength() {
    TDecoded r;
    r.Status = TDecodeStatus::BadLength;
    return r;
}

// Registers not in order: one or two of them, in the order the parameter's ValueInv gives.
uint64_t NotInOrder(const uint8_t* d, int length) {
    return TRegisterCodec::Ordered(d, length, TRegisterCodec::OrderOf(false, length));
}

TDecoded Decode16(const TDecodeSpec& spec, const uint8_t* d, int length, bool sign) {
    uint16_t v;
    // In order, the last two bytes count and a single byte is enough; otherwise the first two are
    // taken. FF FE in order gives -2 signed and 65534 unsigned.
    if (spec.ValueInv == 1)
        v = static_cast<uint16_t>(TRegisterCodec::BigEndian(d, length, 16));
    else if (length >= 2)
        v = static_cast<uint16_t>(NotInOrder(d, 2));
    else
        return BadLength();
    return Number(sign ? int64_t(int16_t(v)) : int64_t(v));
}

TDecoded Decode32(const TDecodeSpec& spec, const uint8_t* d, int length, bool sign) {
    // In order, lengths other than 4 are read too, with the sign taken from the first byte: FF FE
    // gives -2.
    if (spec.ValueInv == 1)
        return Number(TRegisterCodec::Reversed(d, length, sign));
    if (length != 2 && length != 4)
        return BadLength();
    const uint64_t v = NotInOrder(d, length);
    return Number(sign ? TRegisterCodec::SignExtend(v, 8 * length) : int64_t(v));
}

TDecoded Decode64(const TDecodeSpec& spec, const uint8_t* d, int length, bool sign) {
    if (spec.ValueInv == 1)
        return Number(TRegisterCodec::Reversed(d, length, sign));
    if (length != 8)
        return BadLength();
    // All 64 bits are filled, so sign makes no difference; an unsigned value above the int64_t
    // maximum comes out negative with the same bits.
    return Number(static_cast<int64_t>(NotInOrder(d, 8)));
}

TDecoded DecodeText(const uint8_t* d, int length) {
    TDecoded r;
    r.Status = TDecodeStatus::Ok;
    r.HasText = true;
    const void* zero = std::memchr(d, 0, length);
    r.Text.assign(reinterpret_cast<const char*>(d), zero ? static_cast<const uint8_t*>(zero) - d : length);
    return r;
}

TDecoded DecodeNumber(const TDecodeSpec& spec, const uint8_t* d, int length) {
    switch (spec.DataType) {
    case dtList:
    case dtFloat:
        return Number(int32_t(TRegisterCodec::BigEndian(d, length, 32)));
    case dtInt8:
        return Number(int8_t(TRegisterCodec::BigEndian(d, length, 8)));
    case dtUInt8:
        return Number(TRegisterCodec::BigEndian(d, length, 8));
    case dtInt16:
        return Decode16(spec, d, length, true);
    case dtUInt16:
    case dtWordBit:
        return Decode16(spec, d, length, false);
    case dtInt32:
    case dtInt24:
        return Decode32(spec, d, length, true);
    case dtUInt32:
        return Decode32(spec, d, length, false);
    case dtBool:
        return Number(TRegisterCodec::BigEndian(d, length, 32) != 0 ? 1 : 0);
    case dtBit:
        return Number(TRegisterCodec::BitOf(d, length, spec.BitNo));
    case dtInt64:
        return Decode64(spec, d, length, true);
    case dtUInt64:
        return Decode64(spec, d, length, false);
    case dtFloatABCD:
    case dtFloatCDAB:
    case dtFloatBADC:
    case dtFloatDCBA:
        // The order comes from the type, not from ValueInv: 10.0 is 41 20 00 00 as ABCD and 00 00
        // 41 20 as CDAB.
        if (length != 4)
            return BadLength();
        return Number(int32_t(TRegisterCodec::Ordered(d, 4, TRegisterCodec::FloatOrder(spec.DataType))));
    default:
        return TDecoded{};
    }
}

// Must agree with the switch in DecodeNumber: a type handled there but left out here ends as
// NoDecode.
bool Decodes(int32_t type) {
    return (type >= dtList && type <= dtUInt64 && type != dtBitGroup && type != dtArray) ||
           (type >= dtFloatABCD && type <= dtFloatDCBA);
}

} // namespace

TWordOrder TRegisterCodec::OrderOf(bool inOrder, int bytes) {
    if (inOrder)
        return TWordOrder::ABCD;
    return bytes == 4 ? TWordOrder::CDAB : TWordOrder::DCBA;
}

TWordOrder TRegisterCodec::FloatOrder(int32_t dataType) {
    switch (dataType) {
    case dtFloatCDAB:
        return TWordOrder::CDAB;
    case dtFloatBADC:
        return TWordOrder::BADC;
    case dtFloatDCBA:
        return TWordOrder::DCBA;
    default:
        return TWordOrder::ABCD;
    }
}

uint64_t TRegisterCodec::Ordered(const uint8_t* data, int bytes, TWordOrder order) {
    uint64_t v = 0;
    for (int i = 0; i < bytes && i < 8; ++i)
        v = (v << 8) | data[Position(order, bytes, i)];
    return v;
}

int64_t TRegisterCodec::SignExtend(uint64_t value, int bits) {
    if (bits <= 0 || bits >= 64)
        return static_cast<int64_t>(value);
    // With 16 bits and 0xFFFE, flipping the sign bit gives 0x7FFE, and taking away 0x8000 leaves
    // -2. The mask first clears the bits above the width.
    const uint64_t sign = uint64_t(1) << (bits - 1);
    value &= (sign << 1) - 1;
    return static_cast<int64_t>((value ^ sign) - sign);
}

uint32_t TRegisterCodec::BigEndian(const uint8_t* data, int length, int width) {
    const int bytes = width / 8;
    uint32_t v = 0;
    // Leading bytes beyond the width are skipped: 12 34 56 78 at width 16 gives 0x5678.
    for (int i = length > bytes ? length - bytes : 0; i < length; ++i)
        v = (v << 8) | data[i];
    return v;
}

int64_t TRegisterCodec::Reversed(const uint8_t* data, int length, bool sign) {
    // Starting from all ones sign-extends a short negative answer as its bytes shift in; with 8
    // bytes the fill is pushed out entirely.
    const bool negative = sign && length > 0 && (data[0] & 0x80);
    uint64_t v = negative ? ~uint64_t(0) : 0;
    for (int i = length > 8 ? length - 8 : 0; i < length; ++i)
        v = (v << 8) | data[i];
    return static_cast<int64_t>(v);
}

int64_t TRegisterCodec::BitOf(const uint8_t* data, int length, int32_t bitNo) {
    const uint32_t s = BigEndian(data, length, 32);
    // The cast and the remainder keep the shift within 0 to 31, also for a negative bitNo; 35
    // reads bit 3.
    return (s >> (static_cast<uint32_t>(bitNo) % 32)) & 1;
}

float TRegisterCodec::FloatOf(int64_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TDecoded TRegisterCodec::Decode(const TDecodeSpec& spec, const uint8_t* data, int length) {
    if (length < 0 || (length > 0 && !data))
        return BadLength();
    // Comes ahead of the empty check, so an empty answer is a valid empty string.
    if (spec.DataType == dtString)
        return DecodeText(data, length);
    if (!Decodes(spec.DataType))
        return TDecoded{};
    if (length == 0)
        return BadLength();
    uint8_t first = data[0];
    if (spec.ReadFn == 2 && length == 1) {
        first &= 1; // a discrete input answers in the lowest bit
        return DecodeNumber(spec, &first, 1);
    }
    return DecodeNumber(spec, data, length);
}
