/*
 * Pins down the Base64 functions by exact text, buffer sizes, refused arguments and the stream
 * wrappers. Encode and Decode take their buffer sizes from the two length functions, so a round
 * trip checks sizing and coding together. The later tests call the functions directly, with
 * buffers that are too large, too small or null.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <string>

#include "ClsBase64.h"

namespace {

// The required length already counts the terminator. The extra byte gives an empty input, whose
// required length is 0, a buffer with room for one, and c_str() then cuts the result at the first
// zero.
std::string Encode(const std::string& bytes) {
    std::string text(size_t(Base64EncodeGetRequiredLength(int(bytes.size()))) + 1, '\0');
    EXPECT_TRUE(Base64Encode(bytes.data(), int(bytes.size()), text.data(), int(text.size())));
    return text.c_str();
}

// Decodes into a buffer of exactly the required size; false when decoding fails.
bool Decode(const std::string& text, std::string& bytes) {
    // The pad count has to come first because it shortens the result: "Zg==" has 4 characters and
    // 2 pads, so 3 - 2 = 1 byte.
    const int size = Base64DecodeGetRequiredLength(int(text.size()), Base64PadCount(text.c_str()));
    bytes.assign(size_t(size), '\0');
    return Base64Decode(text.c_str(), bytes.data(), size);
}

} // namespace

TEST(ClsBase64, Rfc4648VectorsRoundTrip) {
    const std::pair<std::string, std::string> vectors[] = {
        {"f", "Zg=="},          {"fo", "Zm8="},  {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"}, {"a", "YQ=="},   {"ab", "YWI="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Encode(bytes), text);
        std::string decoded;
        EXPECT_TRUE(Decode(text, decoded)) << text;
        EXPECT_EQ(decoded, bytes);
    }
    // Every byte value once, zero and those above 127 included. 256 is 85 * 3 + 1, so the last
    // group also carries two pads.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    std::string back;
    ASSERT_TRUE(Decode(Encode(all), back));
    EXPECT_EQ(back, all);
}

// Encoding takes 4 characters for each started group of three bytes plus the terminator: 4 bytes
// make 2 groups, so 8 + 1 = 9. Arguments that make no sense give 0 instead of an error code.
TEST(ClsBase64, RequiredLengths) {
    EXPECT_EQ(Base64EncodeGetRequiredLength(0), 0);
    EXPECT_EQ(Base64EncodeGetRequiredLength(1), 5);
    EXPECT_EQ(Base64EncodeGetRequiredLength(3), 5);
    EXPECT_EQ(Base64EncodeGetRequiredLength(4), 9);
    EXPECT_EQ(Base64EncodeGetRequiredLength(-1), 0);
    EXPECT_EQ(Base64EncodeGetRequiredLength(2000000000), 0); // would overflow
    EXPECT_EQ(Base64DecodeGetRequiredLength(4, 2), 1);
    EXPECT_EQ(Base64DecodeGetRequiredLength(8, 0), 6);
    EXPECT_EQ(Base64DecodeGetRequiredLength(0, 0), 0);
    EXPECT_EQ(Base64DecodeGetRequiredLength(6, 0), 0);
    EXPECT_EQ(Base64DecodeGetRequiredLength(8, 3), 0);
    EXPECT_EQ(Base64DecodeGetRequiredLength(8, -1), 0);
}

TEST(ClsBase64, PadCount) {
    EXPECT_EQ(Base64PadCount("YWJj"), 0);
    EXPECT_EQ(Base64PadCount("YWI="), 1);
    EXPECT_EQ(Base64PadCount("YQ=="), 2);
    // Three or more pads give -1, as null does, while empty text simply has none.
    EXPECT_EQ(Base64PadCount("Y==="), -1);
    EXPECT_EQ(Base64PadCount("===="), -1);
    EXPECT_EQ(Base64PadCount(""), 0);
    EXPECT_EQ(Base64PadCount(nullptr), -1);
}

TEST(ClsBase64, EncodeIntoLargerBufferTerminatesRightAfterText) {
    char buffer[16];
    std::memset(buffer, 'X', sizeof buffer);
    ASSERT_TRUE(Base64Encode("abcd", 4, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "YWJjZA==");
    // The text fills bytes 0 to 7 and the terminator byte 8, so the rest must still hold the
    // filler.
    for (size_t i = 9; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], 'X') << "byte " << i << " overwritten";
}

TEST(ClsBase64, EncodeRefusesMissingOrSmallBuffers) {
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_FALSE(Base64Encode("abc", 3, buffer, 4)); // no room for the terminator
    EXPECT_FALSE(Base64Encode(nullptr, 3, buffer, 8));
    EXPECT_FALSE(Base64Encode("abc", 3, nullptr, 8));
    EXPECT_FALSE(Base64Encode("abc", -1, buffer, 8));
    // The filler shows that a refused call writes nothing.
    EXPECT_EQ(buffer[0], 'X');
    // An empty source: only a terminator, and only when there is room for it.
    EXPECT_TRUE(Base64Encode("", 0, buffer, 0));
    EXPECT_EQ(buffer[0], 'X');
    EXPECT_TRUE(Base64Encode(nullptr, 0, buffer, 8));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_TRUE(Base64Encode(nullptr, 0, nullptr, 0));
}

TEST(ClsBase64, DecodeRejectsBadText) {
    const char* bad[] = {
        "",         // empty
        "YQ=",      // length not a multiple of 4
        "YWJjZ",    // the same
        "Y===",     // three pads
        "YQ==YQ==", // "=" in a group before the last
        "Y!Jj",     // outside the alphabet
        "YWJj YQ=", // a blank
        "YWJjYQ-=", // URL alphabet is not this one
    };
    for (const char* text : bad) {
        // Larger than any of these texts could need, so a refusal comes from the text and not from
        // lack of space.
        unsigned char buffer[16];
        EXPECT_FALSE(Base64Decode(text, buffer, sizeof buffer)) << '"' << text << '"';
    }
    unsigned char small[2];
    EXPECT_FALSE(Base64Decode("YWJj", small, sizeof small)); // needs 3
    EXPECT_FALSE(Base64Decode(nullptr, small, sizeof small));
    EXPECT_FALSE(Base64Decode("YWJj", nullptr, 3));
}

TEST(ClsBase64, DecodeLastGroupCountsInnerPadAsZero) {
    std::string bytes;
    // Only trailing "=" counts as padding. The inner one supplies six zero bits, so "YQ=A" gives
    // 0x61, 0, 0.
    ASSERT_TRUE(Decode("YQ=A", bytes)); // pad count 0: three bytes
    EXPECT_EQ(bytes, std::string("a\0\0", 3));
}

TEST(ClsBase64, DecodeKeepsGroupsBeforeTheBadOne) {
    unsigned char buffer[6] = {0};
    // Output is written group by group, so false does not mean an untouched buffer.
    EXPECT_FALSE(Base64Decode("YWJj!!!!", buffer, sizeof buffer));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
}

TEST(ClsBase64, StreamRoundTrip) {
    // The length is given because the content holds a zero byte, where a plain C string would end.
    QByteArray content("layout\0bytes\xff", 13);
    QBuffer source(&content);
    ASSERT_TRUE(source.open(QIODevice::ReadWrite));
    // A position in the middle shows that the whole stream is encoded, not just the rest, and that
    // the position is put back.
    source.seek(5);
    const std::string text = Base64EncodeStream(source);
    EXPECT_EQ(text, "bGF5b3V0AGJ5dGVz/w==");
    EXPECT_EQ(source.pos(), 5);

    QBuffer target;
    ASSERT_TRUE(target.open(QIODevice::ReadWrite));
    ASSERT_TRUE(Base64DecodeStream(text, target));
    // The target is rewound, ready to be read from its start.
    EXPECT_EQ(target.pos(), 0);
    EXPECT_EQ(target.data(), content);

    // Text that fails to decode must leave both the data and the position after "keep" alone.
    QBuffer untouched;
    ASSERT_TRUE(untouched.open(QIODevice::ReadWrite));
    untouched.write("keep");
    EXPECT_FALSE(Base64DecodeStream("", untouched));
    EXPECT_FALSE(Base64DecodeStream("bGF5b3V0A", untouched));
    EXPECT_EQ(untouched.data(), QByteArray("keep"));
    EXPECT_EQ(untouched.pos(), 4);

    QBuffer empty;
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_EQ(Base64EncodeStream(empty), "");
}
