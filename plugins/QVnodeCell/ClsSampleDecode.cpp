/*
 * Turns answer bytes into a typed sample without keeping any state. Decode picks the conversion by
 * data type and leaves the number work to TRegisterCodec; the sample's kind tells the caller which
 * field to use. The bit helpers work separately on answers that carry one bit per I/O.
 */
#include "ClsSampleDecode.h"

#include <algorithm>

#include "ClsRegisterCodec.h"

namespace {
// The register codec's value of the bytes, or 0 when their length has none.
int64_t ValueOf(int32_t type, bool inOrder, const uint8_t* d, int n) {
    // A failed decoding is not told apart from a real 0 here; Decode calls the codec directly
    // where the difference matters.
    const TDecoded r = TRegisterCodec::Decode({type, inOrder ? 1 : 0, 0, 0}, d, n);
    return r.Status == TDecodeStatus::Ok ? r.Value : 0;
}

TSample Of(TSampleKind kind, double value) {
    TSample s;
    s.Kind = kind;
    s.Value = value;
    return s;
}

TSample OfInteger(int64_t value) {
    TSample s;
    s.Kind = TSampleKind::Integer;
    s.Integer = value;
    return s;
}

// The text of a string register: at most 32 bytes, the two bytes of each register swapped when asked.
TSample Text(bool swapped, const uint8_t* d, int n) {
    TSample s;
    s.Kind = TSampleKind::Text;
    const int used = std::min(n, 32);
    s.Text.assign(reinterpret_cast<const char*>(d), static_cast<std::size_t>(used));
    // Bytes "BADC" become "ABCD"; an odd last byte stays in place.
    if (swapped)
        for (int i = 0; i + 1 < used; i += 2)
            std::swap(s.Text[i], s.Text[i + 1]);
    return s;
}
} // namespace

uint32_t TSampleDecode::Word32(const uint8_t* data, int length) {
    return TRegisterCodec::BigEndian(data, length, 32);
}

int TSampleDecode::DiscreteBit(const uint8_t* data, int length, int k, bool valueInv) {
    if (k < 0 || k >= 16)
        return 0;
    // Bit 10 with valueInv is bit 2 of byte 1, and without it bit 2 of byte 0.
    const int byte = (k < 8) == valueInv ? 0 : 1;
    if (byte >= length)
        return 0;
    return (data[byte] >> (k % 8)) & 1;
}

int TSampleDecode::PackedBit(const uint8_t* data, int length, int k, int bits) {
    // The -1 keeps a bit that was not answered apart from one that reads 0.
    if (k < 0 || k >= bits || !data || k / 8 >= length)
        return -1;
    return (data[k / 8] >> (k % 8)) & 1;
}

TSample TSampleDecode::Decode(int32_t paramType, bool valueInv, const uint8_t* d, int n) {
    // An empty answer may come with a null pointer; a null pointer with a length, or a negative
    // length, gives kind None.
    if (n < 0 || (n > 0 && !d))
        return {};
    switch (paramType) {
    case dtList:
    case dtBool:
        return Of(TSampleKind::Number, static_cast<double>(ValueOf(dtList, true, d, n)));
    case dtInt8:
    case dtUInt8:
        return Of(TSampleKind::Number, static_cast<double>(ValueOf(paramType, true, d, n)));
    case dtInt16:
    case dtUInt16:
    case dtWordBit: {
        // The answer's first register; a single byte is the value in either order.
        const auto v = static_cast<uint16_t>(ValueOf(dtUInt16, valueInv || n == 1, d, std::min(n, 2)));
        // 0xFFFE is -2 for dtInt16 and goes on as an integer for the value actions; the other two
        // types give the number 65534.
        return paramType == dtInt16 ? OfInteger(int16_t(v)) : Of(TSampleKind::Number, v);
    }
    case dtInt32: {
        // In order: the first eight bytes at most.
        const TDecoded r =
            TRegisterCodec::Decode({dtInt32, valueInv ? 1 : 0, 0, 0}, d, valueInv ? std::min(n, 8) : n);
        // A length the codec cannot decode is passed on as raw bytes instead of becoming a 0 that
        // looks like a measurement.
        if (r.Status != TDecodeStatus::Ok)
            return Of(TSampleKind::RawBytes, 0);
        return OfInteger(r.Value);
    }
    case dtUInt32:
        return Of(TSampleKind::Number,
                  static_cast<double>(ValueOf(dtUInt32, valueInv, d, valueInv ? std::min(n, 8) : n)));
    case dtFloat:
    case dtFloatABCD:
    case dtFloatCDAB:
    case dtFloatBADC:
    case dtFloatDCBA: {
        // Any length other than four bytes gives 0 and keeps the Float kind.
        if (n != 4)
            return Of(TSampleKind::Float, 0);
        // Plain dtFloat is read as ABCD. The byte order of a float comes from its type alone, so
        // valueInv has no effect here.
        const int32_t type = paramType == dtFloat ? dtFloatABCD : paramType;
        return Of(TSampleKind::Float, TRegisterCodec::FloatOf(ValueOf(type, true, d, 4)));
    }
    case dtString:
        return Text(valueInv, d, n);
    case dtBit:
        // Only the kind is reported for runs; no bit or byte is taken from the answer here.
        return Of(TSampleKind::BitRun, 0);
    case dtArray:
        return Of(TSampleKind::ByteRun, 0);
    case dtInt64:
    case dtUInt64: {
        // The last eight bytes at most, big-endian in either order.
        const int used = std::min(n, 8);
        // With ten bytes the value starts at the third; a shorter answer is used from its start.
        const int64_t v = ValueOf(paramType, true, d + (n - used), used);
        // The cast to unsigned keeps values from 2^63 up positive; as a double they are exact only
        // up to 2^53.
        return paramType == dtInt64 ? OfInteger(v)
                                    : Of(TSampleKind::Number, static_cast<double>(uint64_t(v)));
    }
    default:
        return {};
    }
}
