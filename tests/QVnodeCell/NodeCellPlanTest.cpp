// Request planning, answer decoding and the value record's expression and tag marks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ClsReadPlan.h"
#include "ClsSampleDecode.h"
#include "ClsSampleRecord.h"

namespace {

// These tests build plan items, answer bytes and value records by hand, call the planning,
// decoding and record functions directly, and compare the results with numbers worked out in
// advance. No device or connection takes part. Each test makes its own data, so the tests can run
// in any order. The one state kept from call to call is the expression cache, which lives inside a
// single test.
TPlanIO IO(int address, int size = 1, int group = 0) {
    TPlanIO io;
    io.Address = io.AddrEntry = address;
    io.Size = size;
    io.R = 3;
    io.UserGroup = group;
    io.Selected = true;
    return io;
}

TEST(ReadPlanTest, SingleRequestStartsAtTheFirstRegister) {
    TPlanIO io = IO(100, 2);
    EXPECT_EQ(TReadPlan::RequestStart(io), 100);
    // With two registers and 100 as the last one, the request has to begin at 100 - 2 + 1 = 99.
    io.AddrUpDown = 1;
    EXPECT_EQ(TReadPlan::RequestStart(io), 99) << "the address names the last register";
}

TEST(ReadPlanTest, BlockCoversLowestToHighestAddress) {
    // The highest item is 20 with size 1, so the quantity is 20 + 1 - 10 = 11. Address 10 occurs
    // at indexes 1 and 3, which settles the tie rule.
    const TBlockPlan plan = TReadPlan::Block({IO(12), IO(10, 2), IO(20), IO(10)});
    EXPECT_EQ(plan.Start, 10);
    EXPECT_EQ(plan.StartIndex, 1) << "the first of equal lows";
    EXPECT_EQ(plan.Quantity, 11);
    // An empty list has no lowest item, and index -1 tells that apart from a real first item at
    // index 0.
    EXPECT_EQ(TReadPlan::Block({}).StartIndex, -1);
}

TEST(ReadPlanTest, UserGroupsJoinByIdAndGroupZeroStandsAlone) {
    // The two items of group 5 are neither adjacent nor in address order, so joining must go by id
    // and the start by lowest address. Item 3 is deselected below and must appear in no group.
    std::vector<TPlanIO> ios = {IO(104, 2, 5), IO(7), IO(100, 1, 5), IO(8), IO(50, 1, 6)};
    ios[3].Selected = false;
    const std::vector<TUserGroupIO> groups = TReadPlan::UserGroups(ios);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].GroupId, 5);
    EXPECT_EQ(groups[0].StartAddress, 100);
    // The index counts in the list passed in, not in Members.
    EXPECT_EQ(groups[0].StartIndex, 2);
    // "Last" means the highest address: 4 + 2 = 6. Using the size of the item listed last, index
    // 2, would give 5.
    EXPECT_EQ(groups[0].Quantity, 6) << "104 - 100 + the last member's size";
    EXPECT_EQ(groups[0].Members, (std::vector<int>{0, 2}));
    EXPECT_EQ(groups[1].GroupId, 0);
    EXPECT_EQ(groups[1].Members, (std::vector<int>{1}));
    EXPECT_EQ(groups[2].Quantity, 1);
}

struct TDecodeCase {
    int Type;
    bool Inv;
    std::vector<uint8_t> Bytes;
    TSampleKind Kind;
    double Value;
};

TEST(SampleDecodeTest, TypesAndByteOrders) {
    // For the 16-bit type 4, Inv takes the first byte as the high one: 1 * 256 + 2 = 258,
    // otherwise 2 * 256 + 1 = 513. For the 32-bit type 5 it takes the high word first, while bytes
    // within a word keep their order, so both rows give 0xFFFF0001 = -65535. Types 20 to 23 spell
    // 0x42C80000 = 100 in four byte orders. Short answers differ by type: three bytes for type 5
    // stay raw bytes, two for type 20 give a float of 0.
    const std::vector<TDecodeCase> cases = {
        {4, true, {0x01, 0x02}, TSampleKind::Number, 258},
        {4, false, {0x01, 0x02}, TSampleKind::Number, 513},
        {3, true, {0xFF, 0xFE}, TSampleKind::Integer, -2},
        {5, false, {0x00, 0x01, 0xFF, 0xFF}, TSampleKind::Integer, -65535},
        {5, true, {0xFF, 0xFF, 0x00, 0x01}, TSampleKind::Integer, -65535},
        {5, false, {1, 2, 3}, TSampleKind::RawBytes, 0},
        {6, false, {0x00, 0x01, 0xFF, 0xFF}, TSampleKind::Number, 4294901761.0},
        {0, true, {0xFF, 0xFF}, TSampleKind::Number, 65535},
        {1, true, {0x00, 0xFF}, TSampleKind::Number, -1},
        {2, true, {0x00, 0xFF}, TSampleKind::Number, 255},
        {20, true, {0x42, 0xC8, 0x00, 0x00}, TSampleKind::Float, 100},
        {23, true, {0x00, 0x00, 0xC8, 0x42}, TSampleKind::Float, 100},
        {21, true, {0x00, 0x00, 0x42, 0xC8}, TSampleKind::Float, 100},
        {22, true, {0xC8, 0x42, 0x00, 0x00}, TSampleKind::Float, 100},
        {20, true, {0x42, 0xC8}, TSampleKind::Float, 0},
        {15, true, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, TSampleKind::Integer, -2},
        {10, true, {0x01, 0x02}, TSampleKind::None, 0},
        {17, true, {0x01, 0x02}, TSampleKind::None, 0},
    };
    for (const TDecodeCase& c : cases) {
        const TSample s =
            TSampleDecode::Decode(c.Type, c.Inv, c.Bytes.data(), static_cast<int>(c.Bytes.size()));
        EXPECT_EQ(s.Kind, c.Kind) << "type " << c.Type;
        // Integer samples carry their result in a separate field. The expected numbers all fit a
        // double exactly, so comparing for equality holds.
        const double got = s.Kind == TSampleKind::Integer ? double(s.Integer) : s.Value;
        EXPECT_EQ(got, c.Value) << "type " << c.Type << " inv " << c.Inv;
    }
}

TEST(SampleDecodeTest, TextSwapsRegisterBytesWithValueInv) {
    const uint8_t ab[] = {0x41, 0x42};
    EXPECT_EQ(TSampleDecode::Decode(8, false, ab, 2).Text, "AB");
    EXPECT_EQ(TSampleDecode::Decode(8, true, ab, 2).Text, "BA");
    // No bytes still yields a text sample, not the None kind.
    EXPECT_EQ(TSampleDecode::Decode(8, false, nullptr, 0).Kind, TSampleKind::Text);
}

TEST(SampleDecodeTest, DiscreteBitsByByteOrder) {
    // In plain order the set bits are 0 and 8 + 7 = 15. With the bytes of the pair swapped, 0x80
    // supplies bit 7 and 0x01 supplies bit 8.
    const uint8_t d[] = {0x01, 0x80};
    EXPECT_EQ(TSampleDecode::DiscreteBit(d, 2, 0, true), 1);
    EXPECT_EQ(TSampleDecode::DiscreteBit(d, 2, 15, true), 1);
    EXPECT_EQ(TSampleDecode::DiscreteBit(d, 2, 7, false), 1);
    EXPECT_EQ(TSampleDecode::DiscreteBit(d, 2, 8, false), 1);
    EXPECT_EQ(TSampleDecode::DiscreteBit(d, 1, 9, true), 0) << "a byte the answer lacks";
    EXPECT_EQ(TSampleDecode::DiscreteBit(d, 2, 16, true), 0);
}

TEST(SampleRecordTest, ExpressionScalesAndSetsReadDecimals) {
    TDAQData record;
    record.Value = 253;
    EXPECT_TRUE(TSampleRecord::ApplyExpression("x/10", 1, record));
    EXPECT_DOUBLE_EQ(record.Value, 25.3);
    EXPECT_EQ(record.Decimals, 1);
    EXPECT_EQ(record.State, dsValid);

    TDAQData same;
    same.Value = 5;
    // True does not mean that an expression ran: empty and malformed ones also return it, and the
    // 3 decimals passed in are not applied.
    EXPECT_TRUE(TSampleRecord::ApplyExpression("", 3, same));
    EXPECT_TRUE(TSampleRecord::ApplyExpression("x+", 3, same)) << "malformed: nothing changes";
    EXPECT_EQ(same.Value, 5);
    EXPECT_EQ(same.Decimals, 0);
}

TEST(SampleRecordTest, FailedExpressionIsStoredAsNoValidSample) {
    for (const char* expression : {"x/0", "sqrt(x)", "log(x)"}) {
        TDAQData record;
        // Each input makes its expression fail: 0/0, the root of -4 and the logarithm of 0.
        record.Value = expression[0] == 's' ? -4 : 0;
        EXPECT_FALSE(TSampleRecord::ApplyExpression(expression, 1, record)) << expression;
        EXPECT_EQ(record.State, dsNoSample) << expression;
        EXPECT_EQ(record.Decimals, DAQTextInPlaceOfValue);
        EXPECT_EQ(record.GetText(), "Cal Error");
        EXPECT_TRUE(std::isfinite(record.Value)) << "no garbage value";
    }
}

// A unit compiles each read expression once: every later sample gets what compiling it anew gives.
TEST(SampleRecordTest, CompiledExpressionsGiveWhatCompilingAnewGives) {
    // One cache serves both rounds, so the second round meets expressions it has already seen,
    // including the empty and malformed ones.
    TExpressionCache cache;
    for (int round = 0; round < 2; ++round)
        for (const char* expression : {"x/10", "", "x+", "x/0", "sqrt(x)", "x*0.5+1"}) {
            // A failure must not affect later samples: sqrt(x) fails for -4 and must work again
            // for 0.
            for (double value : {253.0, -4.0, 0.0}) {
                TDAQData fresh, cached;
                fresh.Value = cached.Value = value;
                // The comparison below covers the whole record, so differing times alone would
                // make it fail.
                cached.Time = fresh.Time;
                const bool freshOk = TSampleRecord::ApplyExpression(expression, 1, fresh);
                EXPECT_EQ(cache.Apply(expression, 1, cached), freshOk) << expression << " " << value;
                EXPECT_EQ(std::memcmp(&fresh, &cached, sizeof fresh), 0) << expression << " " << value;
            }
        }
}

TEST(SampleRecordTest, TagMarks) {
    TDAQData error;
    error.Value = 12;
    TSampleRecord::MarkTag(1, error);
    // The mark changes what is shown, not the number beneath it: the text reads "Tag error" while
    // Value stays 12.
    EXPECT_EQ(error.Value, 12) << "keeps the decoded value";
    EXPECT_EQ(error.Decimals, DAQTextInPlaceOfValue);
    EXPECT_EQ(error.GetText(), "Tag error");
    TDAQData alarm;
    TSampleRecord::MarkTag(2, alarm);
    EXPECT_EQ(alarm.State, dsAlarm);
}

} // namespace
