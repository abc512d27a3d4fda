// The answer to a single-parameter write, decoded by the parameter's data type and word order.
#include <gtest/gtest.h>
#include <vector>

#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsWriteAnswer.h"

namespace {

// One row of the decoding table: the parameter's settings, the answer's bytes and the two results
// expected. Size, BitNo and ComboEdit have defaults, so just the rows that depend on them spell
// them out.
struct TCase {
    const char* Name;
    int32_t Type;
    int32_t ValueInv;
    int32_t W;
    std::vector<uint8_t> Bytes;
    int64_t Value;
    int64_t Raw;
    int32_t Size = 1;
    int32_t BitNo = 0;
    bool ComboEdit = false;
};

TEST(WriteAnswer, DecodesByDataTypeAndWordOrder) {
    // Value and Raw differ where decoding goes past the plain number: 0x0008 is raw 8, and its bit
    // 3 gives value 1; 0xFFFE in a list with choices is raw 65534 but value -2. With ValueInv 0
    // the bytes 00 01 00 02 put the low word first, 0x00020001 = 131073; in order they are
    // 0x00010002 = 65538.
    const TCase cases[] = {
        {"coil on", dtBool, 1, 1, {0xFF, 0x00}, 1, 1},
        {"bool one", dtBool, 1, 1, {0x00, 0x01}, 1, 1},
        {"bool zero", dtBool, 1, 1, {0x00, 0x00}, 0, 0},
        {"int16 in order", dtInt16, 1, 2, {0x80, 0x01}, -32767, -32767},
        {"int16 low byte first", dtInt16, 0, 2, {0x80, 0x01}, 384, 384},
        {"uint16", dtUInt16, 1, 2, {0xFF, 0xFE}, 65534, 65534},
        {"int8", dtInt8, 1, 2, {0x00, 0xFF}, -1, -1},
        {"uint8", dtUInt8, 1, 2, {0x00, 0xFF}, 255, 255},
        {"int32 words low first", dtInt32, 0, 2, {0x00, 0x01, 0x00, 0x02}, 131073, 131073},
        {"int32 one word low byte first", dtInt32, 0, 2, {0x01, 0x80}, -32767, -32767},
        {"int32 in order", dtInt32, 1, 2, {0xFF, 0xFF, 0xFF, 0xFE}, -2, -2},
        {"int32 short answer in order", dtInt32, 1, 2, {0x80, 0x01}, -32767, -32767},
        {"uint32 words low first", dtUInt32, 0, 2, {0x00, 0x01, 0x00, 0x02}, 131073, 131073},
        {"uint32 in order", dtUInt32, 1, 2, {0x00, 0x01, 0x00, 0x02}, 65538, 65538},
        {"float low byte first", dtFloat, 0, 2, {0x00, 0x00, 0x80, 0x3F}, 0x3F800000, 0x3F800000},
        {"bit set", dtBit, 1, 2, {0x00, 0x08}, 1, 8, 1, 3},
        {"bit clear", dtBit, 1, 2, {0x00, 0x04}, 0, 4, 1, 3},
        {"list", dtList, 1, 2, {0x00, 0x02}, 2, 2},
        {"list of a text row with choices", dtList, 1, 2, {0xFF, 0xFE}, -2, 65534, 1, 0, true},
    };
    for (const TCase& c : cases) {
        TMBParamList p;
        p.ParamType = c.Type;
        p.ValueInv = c.ValueInv;
        p.W = c.W;
        p.Size = c.Size;
        p.BitNo = c.BitNo;
        TParamValue v;
        // No row expects 77, so a decode that leaves either field untouched fails the row.
        v.Value = v.RawValue = 77;
        EXPECT_TRUE(TWriteAnswer::Decode(p, v, c.ComboEdit, c.Bytes.data(), static_cast<int>(c.Bytes.size())))
            << c.Name;
        EXPECT_EQ(v.Value, c.Value) << c.Name;
        EXPECT_EQ(v.RawValue, c.Raw) << c.Name;
    }
}

// The two bytes equal the parameter's Size of 2 and carry no value, so the result has to come from
// WriteValue.
TEST(WriteAnswer, MultiRegisterEchoTakesTheWrittenValue) {
    for (const int32_t type : {dtInt32, dtUInt32}) {
        SCOPED_TRACE(type);
        TMBParamList p;
        p.ParamType = type;
        p.Size = 2;
        TParamValue v;
        v.WriteValue = 123456;
        v.RawValue = 5;
        const uint8_t echo[] = {0x00, 0x02};
        ASSERT_TRUE(TWriteAnswer::Decode(p, v, false, echo, 2));
        EXPECT_EQ(v.RawValue, 123456);
        EXPECT_EQ(v.Value, 123456);
        // Another echo keeps the last read value.
        v.WriteValue = 9;
        // A count of 5 does not match Size 2: the decode still succeeds, but the value must stay
        // 123456 and not become the pending 9.
        const uint8_t other[] = {0x00, 0x05};
        ASSERT_TRUE(TWriteAnswer::Decode(p, v, false, other, 2));
        EXPECT_EQ(v.Value, 123456);
    }
}

TEST(WriteAnswer, TypesWithoutDecodingLeaveTheValue) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56};
    for (int32_t type : {static_cast<int32_t>(dtString), static_cast<int32_t>(dtBitGroup)}) {
        TMBParamList p;
        p.ParamType = type;
        TParamValue v;
        v.Value = 9;
        EXPECT_FALSE(TWriteAnswer::Decode(p, v, false, bytes, 3)) << type;
        EXPECT_EQ(v.Value, 9);
    }
    // Int32 does decode from two or four bytes, as the table above shows; three bytes or none must
    // be turned down with the value left at 9.
    TMBParamList p;
    p.ParamType = dtInt32;
    p.ValueInv = 0;
    p.Size = 1;
    TParamValue v;
    v.Value = 9;
    EXPECT_FALSE(TWriteAnswer::Decode(p, v, false, bytes, 3)) << "three bytes in swapped words";
    EXPECT_FALSE(TWriteAnswer::Decode(p, v, false, nullptr, 0));
    EXPECT_EQ(v.Value, 9);
}

} // namespace
