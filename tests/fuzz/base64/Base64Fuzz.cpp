// Fuzz target of Base64: the input decoded as a text (as device files and definitions carry
// pictures and scripts), and encoded and decoded again, which must give it back.
#include <QBuffer>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../FuzzSupport.h"
#include "ClsBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int length = static_cast<int>(size);

    // As a text: the required length, then a decode into exactly that much room.
    const int pad = Base64PadCount(text.c_str());
    const bool hasZero = text.find('\0') != std::string::npos;
    const int needed = Base64DecodeGetRequiredLength(static_cast<int>(std::strlen(text.c_str())), pad);
    std::vector<uint8_t> decoded(std::max(needed, 0));
    const bool ok = Base64Decode(text.c_str(), decoded.data(), needed);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    const bool streamed = Base64DecodeStream(text, stream);
    if (ok && !hasZero) {
        Require(streamed, "the stream decodes what the buffer decodes");
        Require(stream.data() == QByteArray(reinterpret_cast<const char*>(decoded.data()), needed),
                "both decodes agree");
    }

    // As bytes: encoded and decoded back.
    if (size == 0)
        return 0;
    const int room = Base64EncodeGetRequiredLength(length);
    std::vector<char> encoded(room);
    Require(Base64Encode(data, length, encoded.data(), room), "any bytes encode");
    Require(static_cast<int>(std::string(encoded.data()).size()) == room - 1, "the text fills its room");
    std::vector<uint8_t> back(size);
    Require(Base64Decode(encoded.data(), back.data(), length), "an encoded text decodes");
    Require(std::equal(back.begin(), back.end(), data), "the bytes come back");
    QBuffer source;
    source.setData(reinterpret_cast<const char*>(data), length);
    source.open(QIODevice::ReadOnly);
    Require(Base64EncodeStream(source) == std::string(encoded.data()), "the stream encodes alike");
    return 0;
}
