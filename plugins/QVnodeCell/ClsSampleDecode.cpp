#include "ClsSampleDecode.h"

#include <algorithm>
#include <cstring>

namespace {
uint64_t BigEndian(const uint8_t* d, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | d[i];
    return v;
}

int64_t SignExtend(uint64_t v, int bits) {
    if (bits <= 0 || bits >= 64)
        return static_cast<int64_t>(v);
    const uint64_t sign = uint64_t(1) << (bits - 1);
    v &= (sign << 1) - 1;
    return static_cast<int64_t>((v ^ sign) - sign);
}

float FloatOfBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Types 5 and 6: the integer in the byte orders both share; false for a length they do not read.
bool WordInteger(bool valueInv, bool sign, const uint8_t* d, int n, int64_t& out) {
    if (valueInv) {
        const int used = std::min(n, 8);
        const uint64_t v = BigEndian(d, used);
        out = sign ? SignExtend(v, used * 8) : static_cast<int64_t>(v);
        return n > 0;
    }
    if (n == 2) {
        const uint64_t v = d[0] | (uint64_t(d[1]) << 8);
        out = sign ? SignExtend(v, 16) : static_cast<int64_t>(v);
        return true;
    }
    if (n == 4) {
        const uint64_t low = BigEndian(d, 2);
        const uint64_t high = BigEndian(d + 2, 2);
        const uint64_t v = (high << 16) | low;
        out = sign ? SignExtend(v, 32) : static_cast<int64_t>(v);
        return true;
    }
    return false;
}
} // namespace

uint32_t TSampleDecode::Word32(const uint8_t* data, int length) {
    const int from = std::max(0, length - 4);
    return static_cast<uint32_t>(BigEndian(data + from, length - from));
}

int TSampleDecode::DiscreteBit(const uint8_t* data, int length, int k, bool valueInv) {
    if (k < 0 || k >= 16)
        return 0;
    const int byte = (k < 8) == valueInv ? 0 : 1;
    if (byte >= length)
        return 0;
    return (data[byte] >> (k % 8)) & 1;
}

TSample TSampleDecode::Decode(int32_t paramType, bool valueInv, const uint8_t* d, int n) {
    TSample s;
    if (n < 0 || (n > 0 && !d))
        return s;
    switch (paramType) {
    case 0:
    case 9:
        s.Kind = TSampleKind::Number;
        s.Value = static_cast<int32_t>(static_cast<uint32_t>(BigEndian(d + std::max(0, n - 4), std::min(n, 4))));
        break;
    case 1:
    case 2:
        s.Kind = TSampleKind::Number;
        if (n > 0)
            s.Value = paramType == 1 ? double(int8_t(d[n - 1])) : double(d[n - 1]);
        break;
    case 3:
    case 4:
    case 12: {
        uint32_t v = 0;
        if (n >= 2)
            v = valueInv ? (d[0] << 8) | d[1] : d[0] | (d[1] << 8);
        else if (n == 1)
            v = d[0];
        if (paramType == 3) {
            s.Kind = TSampleKind::Integer;
            s.Integer = int16_t(v);
        } else {
            s.Kind = TSampleKind::Number;
            s.Value = v;
        }
        break;
    }
    case 5:
        s.Kind = WordInteger(valueInv, true, d, n, s.Integer) ? TSampleKind::Integer : TSampleKind::RawBytes;
        break;
    case 6: {
        int64_t v = 0;
        s.Kind = TSampleKind::Number;
        s.Value = WordInteger(valueInv, false, d, n, v) ? double(v) : 0.0;
        break;
    }
    case 7:
    case 20:
    case 21:
    case 22:
    case 23: {
        s.Kind = TSampleKind::Float;
        if (n != 4)
            break;
        static constexpr int Orders[5][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {2, 3, 0, 1}, {1, 0, 3, 2}, {3, 2, 1, 0}};
        const int* order = Orders[paramType == 7 ? 0 : paramType - 19];
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits = (bits << 8) | d[order[i]];
        s.Value = FloatOfBits(bits);
        break;
    }
    case 8: {
        s.Kind = TSampleKind::Text;
        const int used = std::min(n, 32);
        s.Text.assign(reinterpret_cast<const char*>(d), static_cast<std::size_t>(used));
        if (valueInv)
            for (int i = 0; i + 1 < used; i += 2)
                std::swap(s.Text[i], s.Text[i + 1]);
        break;
    }
    case 11:
        s.Kind = TSampleKind::BitRun;
        break;
    case 13:
        s.Kind = TSampleKind::ByteRun;
        break;
    case 15:
    case 16: {
        const int used = std::min(n, 8);
        const uint64_t v = BigEndian(d + (n - used), used);
        if (paramType == 15) {
            s.Kind = TSampleKind::Integer;
            s.Integer = SignExtend(v, used * 8);
        } else {
            s.Kind = TSampleKind::Number;
            s.Value = double(v);
        }
        break;
    }
    default:
        break;
    }
    return s;
}
