/*
 * Checks the value codec in both directions of its use: answer bytes decoded to a number or text,
 * and a stored number turned into the text or list choice a row shows. Most tests are tables of
 * cases run through one call, so a new case is usually one more line. Decoding reports its outcome
 * as a status, while the text functions signal "nothing to show" with an empty optional, an empty
 * string or -1. Signs matter on both sides, since some types get theirs on decoding and Int24 gets
 * its own in the row text.
 */
#include "ClsValueCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ClsMBParamList.h"
#include "TTList.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Read function 3 is the default, so the masking of discrete inputs stays out of play unless a
// test asks for function 2.
TDecoded DecodeOf(int32_t type, int32_t inv, const Bytes& d, int32_t readFn = 3, int32_t bitNo = 0) {
    return TValueCodec::Decode({type, inv, readFn, bitNo}, d.data(), static_cast<int>(d.size()));
}

struct NumberCase {
    // Becomes part of the test's name, so it must be unique in the table and hold letters, digits
    // or underscores.
    const char* Name;
    int32_t Type;
    int32_t Inv;
    Bytes Data;
    int64_t Want;
};

class DecodeNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(DecodeNumber, GivesValue) {
    const NumberCase& c = GetParam();
    TDecoded r = DecodeOf(c.Type, c.Inv, c.Data);
    ASSERT_EQ(r.Status, TDecodeStatus::Ok);
    EXPECT_EQ(r.Value, c.Want);
    EXPECT_FALSE(r.HasText);
}

// Inv 1 reads big-endian: FF 38 as Int16 is -200. Inv 0 reads the same two bytes as 0x38FF, which
// is 14591. For four bytes it swaps the words, so 86 A0 00 01 gives 0x000186A0, or 100000. A short
// Int64 takes its sign from the bytes present, so 80 00 is -32768, while one byte as Int16 stays
// 0x85. Int24 stays positive here. A float gives its bit pattern and is not swapped by Inv 0. Of
// an answer that is too long, the last bytes count.
INSTANTIATE_TEST_SUITE_P(
    ByTypeAndWordOrder, DecodeNumber,
    testing::Values(
        NumberCase{"Int8LastByte", dtInt8, 1, {0x12, 0xF0}, -16},
        NumberCase{"UInt8LastByte", dtUInt8, 1, {0x12, 0xF0}, 0xF0},
        NumberCase{"Int16Inv1", dtInt16, 1, {0xFF, 0x38}, -200},
        NumberCase{"Int16Inv0", dtInt16, 0, {0xFF, 0x38}, 14591},
        NumberCase{"Int16OneByte", dtInt16, 1, {0x85}, 0x85},
        NumberCase{"UInt16Inv1", dtUInt16, 1, {0xFF, 0x38}, 0xFF38},
        NumberCase{"UInt16Inv0", dtUInt16, 0, {0x38, 0xFF}, 0xFF38},
        NumberCase{"Int32Inv1", dtInt32, 1, {0x00, 0x01, 0x86, 0xA0}, 100000},
        NumberCase{"Int32Inv1Negative", dtInt32, 1, {0xFF, 0xFE, 0x79, 0x60}, -100000},
        NumberCase{"Int32Inv0LowWordFirst", dtInt32, 0, {0x00, 0x01, 0x86, 0xA0},
                   int32_t(0x86A00001u)},
        NumberCase{"Int32Inv0Positive", dtInt32, 0, {0x86, 0xA0, 0x00, 0x01}, 100000},
        NumberCase{"Int32Inv0OneRegister", dtInt32, 0, {0x38, 0xFF}, -200},
        NumberCase{"Int24DecodesAsInt32", dtInt24, 1, {0x00, 0xFF, 0xFF, 0xFF}, 0xFFFFFF},
        NumberCase{"UInt32Inv1NoSign", dtUInt32, 1, {0xFF, 0xFF, 0xFF, 0xFE}, 4294967294LL},
        NumberCase{"UInt32Inv0", dtUInt32, 0, {0xFF, 0xFE, 0xFF, 0xFF}, 4294967294LL},
        NumberCase{"Int64Inv1", dtInt64, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x38}, -200},
        NumberCase{"Int64Inv1Short", dtInt64, 1, {0x80, 0x00}, -32768},
        NumberCase{"Int64Inv0LittleEndian", dtInt64, 0, {0x38, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                   -200},
        NumberCase{"UInt64Inv1", dtUInt64, 1, {0x80, 0, 0, 0, 0, 0, 0, 1}, int64_t(0x8000000000000001ull)},
        NumberCase{"UInt64Inv1ShortNoSign", dtUInt64, 1, {0x80, 0x00}, 0x8000},
        NumberCase{"UInt64Inv0", dtUInt64, 0, {1, 0, 0, 0, 0, 0, 0, 0x80}, int64_t(0x8000000000000001ull)},
        NumberCase{"ListSigned32", dtList, 1, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        NumberCase{"FloatBitPattern", dtFloat, 0, {0xC0, 0x20, 0x00, 0x00}, int32_t(0xC0200000u)},
        NumberCase{"BoolZero", dtBool, 1, {0x00, 0x00}, 0},
        NumberCase{"BoolNonZero", dtBool, 1, {0x00, 0x02}, 1},
        NumberCase{"LongAnswerKeepsLastBytes", dtUInt16, 1, {0xAA, 0xBB, 0xCC, 0xDD, 0x12, 0x34}, 0x1234}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.Name); });

// Function 2 with one byte keeps just bit 0, so FE reads as 0. Function 1 keeps the whole byte,
// and as a Bool any nonzero byte is 1.
TEST(DecodeBits, DiscreteInputMaskedCoilNot) {
    EXPECT_EQ(DecodeOf(dtBool, 1, {0xFE}, 2).Value, 0);
    EXPECT_EQ(DecodeOf(dtUInt8, 1, {0xFF}, 2).Value, 1);
    EXPECT_EQ(DecodeOf(dtUInt8, 1, {0xFE}, 1).Value, 0xFE);
    EXPECT_EQ(DecodeOf(dtBool, 1, {0xFE}, 1).Value, 1);
    // only a one-byte discrete-input answer is masked
    EXPECT_EQ(DecodeOf(dtUInt16, 1, {0x01, 0xFE}, 2).Value, 0x01FE);
}

// 00 05 is the number 5, with bits 0 and 2 set. Bit 33 wraps to bit 1, which is clear, and bit 32
// to bit 0, which is set.
TEST(DecodeBits, BitGroupTakesEachBit) {
    const Bytes d{0x00, 0x05};
    std::vector<int64_t> bits;
    for (int b = 0; b < 3; ++b)
        bits.push_back(DecodeOf(dtBit, 1, d, 3, b).Value);
    EXPECT_EQ(bits, (std::vector<int64_t>{1, 0, 1}));
    EXPECT_EQ(TRegisterCodec::BitOf(d.data(), 2, 33), 0); // bit numbers wrap at 32
    EXPECT_EQ(TRegisterCodec::BitOf(d.data(), 2, 32), 1);
    const Bytes high{0x80, 0x00, 0x00, 0x00};
    EXPECT_EQ(TRegisterCodec::BitOf(high.data(), 4, 31), 1);
}

// The text ends before the first zero byte, so the 0x43 behind it is dropped. Without a zero all
// bytes are text.
TEST(DecodeText, StringCutAtZero) {
    TDecoded r = DecodeOf(dtString, 1, {0x41, 0x42, 0x00, 0x43});
    ASSERT_EQ(r.Status, TDecodeStatus::Ok);
    EXPECT_TRUE(r.HasText);
    EXPECT_EQ(r.Text, "AB");
    EXPECT_EQ(DecodeOf(dtString, 1, {0x41, 0x42}).Text, "AB");
    EXPECT_EQ(DecodeOf(dtString, 1, {}).Text, "");
}

// With Inv 0 the length has to suit the type: 3 or 6 bytes are refused for 32-bit values and 4
// bytes for an Int64, though Inv 1 accepts short answers. A type without decoding is reported
// differently from a bad length.
TEST(DecodeErrors, UndefinedLengthsAndTypesAreReported) {
    struct Case {
        int32_t Type, Inv;
        Bytes Data;
        TDecodeStatus Want;
    } cases[] = {
        {dtInt16, 1, {}, TDecodeStatus::BadLength},
        {dtInt16, 0, {0x12}, TDecodeStatus::BadLength},
        {dtInt32, 0, {1, 2, 3}, TDecodeStatus::BadLength},
        {dtUInt32, 0, {1, 2, 3, 4, 5, 6}, TDecodeStatus::BadLength},
        {dtInt64, 0, {1, 2, 3, 4}, TDecodeStatus::BadLength},
        {dtUInt64, 0, {1, 2}, TDecodeStatus::BadLength},
        {dtBitGroup, 1, {1, 2}, TDecodeStatus::NoDecode},
        {12, 1, {1, 2}, TDecodeStatus::NoDecode},
        {13, 1, {1, 2}, TDecodeStatus::NoDecode},
        {17, 1, {1, 2}, TDecodeStatus::NoDecode},
        {-1, 1, {1, 2}, TDecodeStatus::NoDecode},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeOf(c.Type, c.Inv, c.Data).Status, c.Want) << "type " << c.Type << " inv " << c.Inv;
    // A null pointer is refused even with a plausible count, and so is a negative count.
    EXPECT_EQ(TValueCodec::Decode({dtInt16, 1, 3, 0}, nullptr, 2).Status, TDecodeStatus::BadLength);
    EXPECT_EQ(TValueCodec::Decode({dtInt16, 1, 3, 0}, nullptr, -1).Status, TDecodeStatus::BadLength);
}

TEST(DecodeUserGroups, ThirtyRegistersInOrder) {
    Bytes d(60);
    for (int k = 0; k < 30; ++k) {
        // Register k holds k + 1. The last one also has a high byte of FF, making 0xFF1E, which
        // would turn negative if it were read as signed.
        d[2 * k] = static_cast<uint8_t>(k == 29 ? 0xFF : 0);
        d[2 * k + 1] = static_cast<uint8_t>(k + 1);
    }
    // The old entries must be replaced, not added to, so the size afterwards is 30 and not 32.
    std::vector<int32_t> groups{7, 7};
    ASSERT_TRUE(TValueCodec::DecodeUserGroups(d.data(), 60, groups));
    ASSERT_EQ(groups.size(), 30u);
    EXPECT_EQ(groups[0], 1);
    EXPECT_EQ(groups[28], 29);
    EXPECT_EQ(groups[29], 0xFF1E); // unsigned
    // 58 bytes are one register short. The call fails and leaves the caller's list untouched.
    std::vector<int32_t> kept{7};
    EXPECT_FALSE(TValueCodec::DecodeUserGroups(d.data(), 58, kept));
    EXPECT_EQ(kept, std::vector<int32_t>{7});
}

TEST(HexText, UpperCaseNoSeparators) {
    const Bytes d{0x00, 0xAB, 0x0F};
    EXPECT_EQ(TValueCodec::HexText(d.data(), 3), "00AB0F");
    EXPECT_EQ(TValueCodec::HexText(d.data(), 0), "");
}

// Digits fill the pattern from the right: 5 in "00.00" is padded to 00.05, and 1234567 in
// "000.000" puts its extra digit in the first group. The sign goes in front. A pattern without a
// dot gives no text.
TEST(FormatDecimal, DigitGroups) {
    struct Case {
        const char* Pattern;
        int64_t Number;
        const char* Want;
    } cases[] = {
        {"00.00", 5678, "56.78"}, {"0.0.0", 123, "1.2.3"}, {"00.00", 5, "00.05"},
        {"000.000", 1234567, "1234.567"}, {"0000", 12, ""}, {"00.00", -5678, "-56.78"},
        {"", 12, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TValueCodec::FormatDecimal(c.Pattern, c.Number), c.Want) << c.Pattern;
}

// Decimals scale an integer, so 1500 with 1 gives 150.0, but a simple value keeps its size and
// gives 1500.0. The number is first cut to its type: 0x1F0 as Int8 is F0, or -16, and 16777215 as
// Int24 is -1, which one decimal makes -0.1. A float is read from its bit pattern, and decimals
// set just its digits. The text "shown" must not turn up in these results.
TEST(RowText, NumbersByType) {
    struct Case {
        int32_t Type;
        int64_t Value;
        int32_t Decimals;
        bool Simple;
        const char* Want;
    } cases[] = {
        {dtInt16, 1500, 1, false, "150.0"},
        {dtInt16, 1500, 1, true, "1500.0"},
        {dtInt16, 0xFF38, 0, false, "-200"},
        {dtInt8, 0x1F0, 0, false, "-16"},
        {dtUInt8, 0x1F0, 0, false, "240"},
        {dtUInt16, -1, 0, false, "65535"},
        {dtInt32, -100000, 0, false, "-100000"},
        {dtInt32, 123456, 2, false, "1234.56"},
        {dtUInt32, -2, 0, false, "4294967294"},
        {dtInt24, 8388608, 0, false, "-8388608"},
        {dtInt24, 8388607, 0, false, "8388607"},
        {dtInt24, 16777215, 0, false, "-1"},
        {dtInt24, 16777215, 1, false, "-0.1"},
        {dtInt64, -5000000000LL, 0, false, "-5000000000"},
        {dtInt64, 12345, 2, false, "123.45"},
        {dtUInt64, -1, 0, false, "18446744073709551615"},
        {dtFloat, int32_t(0xC0200000u), 2, false, "-2.50"},
        {dtFloat, 0x3F800000, 0, false, "1"},
    };
    for (const Case& c : cases) {
        auto text = TValueCodec::RowText(c.Type, c.Value, c.Decimals, c.Simple, "shown");
        ASSERT_TRUE(text.has_value()) << c.Type;
        EXPECT_EQ(*text, c.Want) << "type " << c.Type << " value " << c.Value;
    }
}

// Decimals from a device file or an answer are printed with at most 18 digits, however many they ask.
TEST(RowText, PrecisionIsBounded) {
    // The integer calls pass simple as true, so 5 is not divided and the expected text is the same
    // for integers and for 0x40A00000, which is 5.0 as a float.
    const std::string eighteen = "5." + std::string(18, '0');
    for (int32_t decimals : {18, 19, 1000000000, INT32_MAX}) {
        EXPECT_EQ(TValueCodec::RowText(dtInt16, 5, decimals, true, "").value_or("?"), eighteen) << decimals;
        EXPECT_EQ(TValueCodec::RowText(dtInt64, 5, decimals, true, "").value_or("?"), eighteen) << decimals;
        EXPECT_EQ(TValueCodec::RowText(dtFloat, 0x40A00000, decimals, false, "").value_or("?"), eighteen)
            << decimals;
    }
    // The largest float with every digit still fits the text.
    const std::string big = TValueCodec::RowText(dtFloat, 0x7F7FFFFF, 1000000000, false, "").value_or("?");
    // 39 digits, the point and 18 decimals make 58 characters, the longest text among these cases.
    EXPECT_EQ(big, "340282346638528859811704183484516925440." + std::string(18, '0'));
}

// Decimals of -2 make the number types show the display text instead of the value 42. A string
// shows its text with 0 decimals too. The types in the last loop give an empty optional, which is
// not the same as an empty text.
TEST(RowText, DisplayTextAndTypesWithoutText) {
    for (int32_t type : {dtInt16, dtInt32, dtInt24, dtInt64, dtFloat})
        EXPECT_EQ(TValueCodec::RowText(type, 42, -2, false, "1.2.3").value_or("?"), "1.2.3") << type;
    EXPECT_EQ(TValueCodec::RowText(dtString, 0, 0, false, "AB").value_or("?"), "AB");
    for (int32_t type : std::initializer_list<int32_t>{dtList, dtBool, dtBitGroup, dtBit, 12, 13})
        EXPECT_FALSE(TValueCodec::RowText(type, 1, 0, false, "x").has_value()) << type;
}

class ListChoice : public testing::Test {
protected:
    // The "-" entries separate blocks: A, then B and C, then D. They carry the value 0 like A and
    // B, so a search that took a separator for a choice would show up.
    void SetUp() override {
        for (auto [name, value] : {std::pair{"A", 0}, {"-", 0}, {"B", 0}, {"C", 1}, {"-", 0}, {"D", 1}}) {
            TListTypeValue v;
            v.Name = name;
            v.Value = value;
            List.Add(v);
        }
    }
    TTList<TListTypeValue> List;
};

// The result is the position inside the block and entry the index in the whole list: in block 1, C
// is choice 1 and entry 3. Index 0 is not confined to A, since the value 1 gives 3, C's place in
// the whole list. An unknown value or block gives -1.
TEST_F(ListChoice, BlocksAndWholeList) {
    int entry = -1;
    EXPECT_EQ(TValueCodec::FindListChoice(List, 1, 1, &entry), 1);
    EXPECT_EQ(entry, 3);
    EXPECT_EQ(TValueCodec::FindListChoice(List, 2, 1, &entry), 0);
    EXPECT_EQ(entry, 5);
    EXPECT_EQ(TValueCodec::FindListChoice(List, 0, 0, &entry), 0);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(TValueCodec::FindListChoice(List, 0, 1), 3);
    EXPECT_EQ(TValueCodec::FindListChoice(List, 1, 7), -1);
    EXPECT_EQ(TValueCodec::FindListChoice(List, 3, 1), -1);
    // the 32-bit compare inside blocks
    EXPECT_EQ(TValueCodec::FindListChoice(List, 1, 0x100000001LL), 1);
    EXPECT_EQ(TValueCodec::ListText(List), "A(0), -(0), B(0), C(1), -(0), D(1), ");
}

// A Bool value beyond the two choices falls on the last one and sets out, for 5 as for -1. Without
// choices the result is -1.
TEST(Choices, BoolAndBit) {
    bool out = false;
    EXPECT_EQ(TValueCodec::BoolChoice(1, 2, &out), 1);
    EXPECT_FALSE(out);
    EXPECT_EQ(TValueCodec::BoolChoice(5, 2, &out), 1);
    EXPECT_TRUE(out);
    EXPECT_EQ(TValueCodec::BoolChoice(-1, 2, &out), 1);
    EXPECT_TRUE(out);
    EXPECT_EQ(TValueCodec::BoolChoice(0, 0, &out), -1);
    // The value 1 counts as set although bit 3 is clear. Other values are tested by their bit:
    // 0x08 has bit 3 set but not bit 2.
    EXPECT_EQ(TValueCodec::BitChoice(1, 2, 3), 1);
    EXPECT_EQ(TValueCodec::BitChoice(0x08, 2, 3), 1);
    EXPECT_EQ(TValueCodec::BitChoice(0x08, 2, 2), 0);
}

} // namespace
