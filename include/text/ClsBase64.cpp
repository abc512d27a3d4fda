/*
 * Converts between bytes and padded Base64 text, in buffers of the caller or through a QIODevice.
 * The buffer functions check pointers and sizes first, then hand over to block loops that rely on
 * those checks and pass each group to the triplet or quad step. The stream functions work on a
 * copy in memory and go through the buffer functions, so the same length and padding rules hold
 * for them.
 */
#include "ClsBase64.h"

#include <QIODevice>

#include <climits>
#include <cstring>
#include <vector>

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

int Base64EncodeGetRequiredLength(int n) {
    // The bound keeps the result within int: n = 1610612731 still gives 2147483645.
    if (n <= 0 || n > (INT_MAX - 1) / 4 * 3 - 2)
        return 0;
    return (n + 2) / 3 * 4 + 1;
}

int Base64DecodeGetRequiredLength(int textLength, int padCount) {
    if (textLength <= 0 || textLength % 4 != 0 || padCount < 0 || padCount > 2)
        return 0;
    // Eight characters with one pad hold 8 / 4 * 3 - 1 = 5 bytes.
    return textLength / 4 * 3 - padCount;
}

int Base64PadCount(const char* text) {
    if (text == nullptr)
        return -1;
    const size_t length = std::strlen(text);
    int pads = 0;
    // The length test ends the count for a text made of "=" alone.
    while (size_t(pads) < length && text[length - 1 - pads] == '=')
        ++pads;
    return pads > 2 ? -1 : pads;
}

uint8_t Base64DecodeChar(char c, bool lastGroup) {
    if (c >= 'A' && c <= 'Z')
        return uint8_t(c - 'A');
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return (c == '=' && lastGroup) ? 0 : 255;
}

void Base64EncodeTriplet(uint32_t bits, char* out) {
    // The shifts are 18, 12, 6 and 0, highest bits first: 0x4D616E ("Man") splits into 19, 22, 5
    // and 46, giving "TWFu".
    for (int i = 0; i < 4; ++i)
        out[i] = alphabet[(bits >> (18 - 6 * i)) & 0x3F];
}

int32_t Base64DecodeQuad(const char* quad, bool lastGroup) {
    int32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t v = Base64DecodeChar(quad[i], lastGroup);
        // Valid values end at 63, so 255 is free to mean invalid; four of them fill 24 bits, so a
        // valid result is never negative.
        if (v == 255)
            return -1;
        bits = (bits << 6) | v;
    }
    return bits;
}

void Base64EncodeBlock(const uint8_t* source, int sourceLength, char* dest) {
    int i = 0;
    for (; i + 3 <= sourceLength; i += 3, dest += 4)
        Base64EncodeTriplet(uint32_t(source[i]) << 16 | uint32_t(source[i + 1]) << 8 | source[i + 2], dest);
    const int rest = sourceLength - i;
    if (rest == 0)
        return;
    // The missing bytes count as zero bits, and "=" then replaces the characters that carry none
    // of the source: "M" becomes "TQAA", then "TQ==".
    uint32_t bits = uint32_t(source[i]) << 16;
    if (rest == 2)
        bits |= uint32_t(source[i + 1]) << 8;
    Base64EncodeTriplet(bits, dest);
    dest[3] = '=';
    if (rest == 1)
        dest[2] = '=';
}

// Needs a length that is a multiple of 4: otherwise no group would be the last one, and the final
// quad would be read past the text.
bool Base64DecodeBlock(const char* text, int textLength, int padCount, uint8_t* dest) {
    for (int at = 0; at < textLength; at += 4) {
        const bool last = at + 4 == textLength;
        const int32_t bits = Base64DecodeQuad(text + at, last);
        if (bits < 0)
            return false;
        const uint8_t bytes[3] = {uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
        // "TWE=" decodes to 0x4D6100 with one pad, so two bytes are copied and the filler byte
        // never reaches dest.
        const int count = last ? 3 - padCount : 3;
        std::memcpy(dest, bytes, size_t(count));
        dest += count;
    }
    return true;
}

bool Base64Encode(const void* source, int sourceLength, char* dest, int destSize) {
    if (sourceLength < 0 || destSize < 0 || (sourceLength > 0 && source == nullptr) ||
        (destSize > 0 && dest == nullptr))
        return false;
    // Handled before the length calculation, whose 0 would otherwise be taken for a source too
    // large to encode.
    if (sourceLength == 0) {
        if (destSize > 0)
            dest[0] = '\0';
        return true;
    }
    const int required = Base64EncodeGetRequiredLength(sourceLength);
    if (required == 0 || destSize < required)
        return false;
    Base64EncodeBlock(static_cast<const uint8_t*>(source), sourceLength, dest);
    dest[required - 1] = '\0';
    return true;
}

bool Base64Decode(const char* text, void* dest, int destSize) {
    if (text == nullptr || dest == nullptr || destSize < 0)
        return false;
    const size_t length = std::strlen(text);
    const int pads = Base64PadCount(text);
    // The length is tested as size_t before it is narrowed to int below.
    if (length == 0 || length > size_t(INT_MAX) || pads < 0)
        return false;
    const int required = Base64DecodeGetRequiredLength(int(length), pads);
    if (required == 0 || destSize < required)
        return false;
    return Base64DecodeBlock(text, int(length), pads, static_cast<uint8_t*>(dest));
}

std::string Base64EncodeStream(QIODevice& stream) {
    // A sequential device cannot seek, so its position could not be restored after reading.
    if (!stream.isReadable() || stream.isSequential())
        return {};
    const qint64 position = stream.pos();
    if (!stream.seek(0))
        return {};
    const QByteArray bytes = stream.readAll();
    stream.seek(position);
    if (bytes.size() > INT_MAX)
        return {};
    std::string text(size_t(Base64EncodeGetRequiredLength(int(bytes.size()))), '\0');
    // An empty stream has a required length of 0 and ends here too, with an empty result.
    if (text.empty() || !Base64Encode(bytes.constData(), int(bytes.size()), text.data(), int(text.size())))
        return {};
    text.pop_back(); // the terminator
    return text;
}

bool Base64DecodeStream(std::string_view text, QIODevice& stream) {
    const std::string terminated(text);
    // The decoder finds the end with strlen, so a zero inside the view would silently cut the text
    // short.
    if (terminated.empty() || terminated.size() != std::strlen(terminated.c_str()))
        return false;
    const int size =
        Base64DecodeGetRequiredLength(int(terminated.size()), Base64PadCount(terminated.c_str()));
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    // A pad count of -1 also arrives here as size 0. Decoding finishes before the stream is
    // touched, so a bad character late in the text writes nothing.
    if (size == 0 || !Base64Decode(terminated.c_str(), bytes.data(), size))
        return false;
    if (!stream.isWritable() || stream.write(reinterpret_cast<const char*>(bytes.data()), size) != size)
        return false;
    stream.seek(0);
    return true;
}
