// The register codec: the word-order table and the float types it decodes.
#include "ClsRegisterCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Rows of four bytes hold the same number, 0x11223344, stored in each order. Eight bytes in CDAB
// order reverse all four words while each word keeps its byte order. With two bytes there is no
// word to swap, so CDAB reads them as they stand. No bytes give 0.
TEST(RegisterCodec, WordOrderTableReadsEachOrder) {
    struct Case {
        TWordOrder Order;
        Bytes Data;
        uint64_t Want;
    } cases[] = {
        {TWordOrder::ABCD, {0x11, 0x22, 0x33, 0x44}, 0x11223344},
        {TWordOrder::CDAB, {0x33, 0x44, 0x11, 0x22}, 0x11223344},
        {TWordOrder::BADC, {0x22, 0x11, 0x44, 0x33}, 0x11223344},
        {TWordOrder::DCBA, {0x44, 0x33, 0x22, 0x11}, 0x11223344},
        {TWordOrder::CDAB, {0x11, 0x22}, 0x1122},
        {TWordOrder::DCBA, {0x22, 0x11}, 0x1122},
        {TWordOrder::CDAB, {0x77, 0x88, 0x55, 0x66, 0x33, 0x44, 0x11, 0x22}, 0x1122334455667788},
        {TWordOrder::DCBA, {0x33, 0x22, 0x11}, 0x112233},
        {TWordOrder::BADC, {0x11, 0x22, 0x33}, 0x112233}, // an odd count reads big-endian
        {TWordOrder::DCBA, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TRegisterCodec::Ordered(c.Data.data(), static_cast<int>(c.Data.size()), c.Order), c.Want)
            << static_cast<int>(c.Order) << " over " << c.Data.size() << " bytes";
}

// With the flag set, four bytes read big-endian. Without it the width decides: 2 and 8 bytes are
// fully reversed, but 4 bytes swap only their words.
TEST(RegisterCodec, ValueInvPicksTheOrderByWidth) {
    EXPECT_EQ(TRegisterCodec::OrderOf(true, 4), TWordOrder::ABCD);
    EXPECT_EQ(TRegisterCodec::OrderOf(false, 2), TWordOrder::DCBA);
    EXPECT_EQ(TRegisterCodec::OrderOf(false, 4), TWordOrder::CDAB);
    EXPECT_EQ(TRegisterCodec::OrderOf(false, 8), TWordOrder::DCBA);
}

TEST(RegisterCodec, OrderedFloatsNeedFourBytes) {
    // 100.0 is 42 C8 00 00.
    const struct {
        int32_t Type;
        Bytes Data;
    } cases[] = {{dtFloatABCD, {0x42, 0xC8, 0x00, 0x00}},
                 {dtFloatCDAB, {0x00, 0x00, 0x42, 0xC8}},
                 {dtFloatBADC, {0xC8, 0x42, 0x00, 0x00}},
                 {dtFloatDCBA, {0x00, 0x00, 0xC8, 0x42}}};
    for (const auto& c : cases) {
        // The second field is 1 in each case, so the order comes from the type. Value carries the
        // bit pattern, which FloatOf turns into the number.
        const TDecoded d = TRegisterCodec::Decode({c.Type, 1, 3, 0}, c.Data.data(), 4);
        ASSERT_EQ(d.Status, TDecodeStatus::Ok) << c.Type;
        EXPECT_EQ(TRegisterCodec::FloatOf(d.Value), 100.0f) << c.Type;
        // One register is half a float and must be reported, not padded.
        EXPECT_EQ(TRegisterCodec::Decode({c.Type, 1, 3, 0}, c.Data.data(), 2).Status,
                  TDecodeStatus::BadLength);
    }
    EXPECT_EQ(TRegisterCodec::Decode({dtArray, 1, 3, 0}, cases[0].Data.data(), 4).Status,
              TDecodeStatus::NoDecode);
}

} // namespace
