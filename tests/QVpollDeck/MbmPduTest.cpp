// Requests within the protocol limits, and the check of recognised replies.
#include <gtest/gtest.h>

#include "MbmError.h"
#include "MbmPdu.h"
#include "MbmTestBytes.h"

namespace {

// The data buffer is static, so the query's source bytes outlive the call, and its 255 bytes cover
// any value DataCount can hold. Width is the size of the byte count field expected in the reply.
TMbmQuery Build(uint8_t fn, uint16_t qty, int dataCount, int width = 1) {
    static const std::vector<uint8_t> data(255, 0x5A);
    TMbmRequest r;
    r.SlaveAddr = 1;
    r.Function = fn;
    r.Quantity = qty;
    r.DataCount = uint8_t(dataCount);
    r.Data = data.data();
    return MbmBuildQuery(r, width);
}

struct TLimitCase {
    uint8_t Function;
    uint16_t Quantity;
    int DataCount;
    uint8_t Error;
};

TEST(MbmQuery, ProtocolLimits) {
    // Each limit is tried at its last good value and one beyond. 1968 coils fill 246 bytes and 123
    // registers also 246. 128 registers would need 256 bytes, which is 0 when cut to one byte, so
    // {16, 128, 0, 3} proves that a count of 0 does not match it. Codes with bit 7 set follow the
    // rules of the code without it: 0x83 is limited like 3, and 0x87 is refused like 7.
    const TLimitCase cases[] = {
        {1, 2000, 0, 0}, {1, 2001, 0, 3},    {1, 0, 0, 3},       {2, 2000, 0, 0}, {2, 2001, 0, 3},
        {3, 125, 0, 0},  {3, 126, 0, 3},     {3, 0, 0, 3},       {4, 125, 0, 0},  {4, 126, 0, 3},
        {5, 1, 2, 0},    {5, 1, 1, 3},       {6, 1, 2, 0},       {6, 1, 0, 3},    {15, 10, 2, 0},
        {15, 10, 1, 3},  {15, 1968, 246, 0}, {15, 1969, 247, 3}, {15, 0, 0, 3},   {16, 2, 4, 0},
        {16, 2, 3, 3},   {16, 123, 246, 0},  {16, 124, 248, 3},  {16, 128, 0, 3}, {0x83, 126, 0, 3},
        {0x90, 2, 3, 3}, {0, 1, 0, 1},       {7, 1, 0, 1},       {0x87, 1, 0, 1}, {0xFF, 1, 0, 1},
    };
    for (const TLimitCase& c : cases) {
        const TMbmQuery q = Build(c.Function, c.Quantity, c.DataCount);
        EXPECT_EQ(q.Error, c.Error) << "function " << int(c.Function) << " quantity " << c.Quantity
                                    << " data " << c.DataCount;
        // A refused query has no message but has a text that explains it; an accepted one is the
        // reverse.
        EXPECT_EQ(q.Message.empty(), c.Error != 0);
        EXPECT_EQ(q.Detail.empty(), c.Error == 0) << q.Detail;
    }
}

TEST(MbmQuery, MissingDataPointerCountsAsNoData) {
    TMbmRequest r;
    r.SlaveAddr = 1;
    r.Function = 6;
    // Two is the count that function 6 needs, so the count alone gives no reason to refuse the
    // request.
    r.DataCount = 2;
    EXPECT_EQ(MbmBuildQuery(r, 1).Error, meIllegalDataValue);
}

TEST(MbmQuery, ExpectationOfTheReply) {
    struct {
        uint8_t Function;
        int DataCount;
        uint8_t UnitSize;
        bool Echo;
        // The code that marks an exception reply: the request's code with bit 7 set, so 3 gives
        // 0x83. It is 0 for a request that already has bit 7, whose normal answer would look the
        // same.
        uint8_t ExceptionFunction;
    } cases[] = {
        {1, 0, 1, false, 0x81}, {2, 0, 1, false, 0x82}, {3, 0, 2, false, 0x83}, {4, 0, 2, false, 0x84},
        {5, 2, 2, true, 0x85},  {6, 2, 2, true, 0x86},  {15, 1, 2, true, 0x8F}, {16, 16, 2, true, 0x90},
        {0x81, 0, 1, false, 0}, {0x85, 2, 2, true, 0},  {0x90, 16, 2, true, 0},
    };
    for (const auto& c : cases) {
        // Quantity 8 suits every function here: 8 coils need 1 data byte and 8 registers need 16,
        // as the DataCount column gives them.
        const TMbmQuery q = Build(c.Function, 8, c.DataCount, 2);
        ASSERT_EQ(q.Error, 0) << int(c.Function);
        EXPECT_EQ(q.Expect.UnitSize, c.UnitSize) << int(c.Function);
        EXPECT_EQ(q.Expect.Echo, c.Echo) << int(c.Function);
        EXPECT_EQ(q.Expect.ExceptionFunction(), c.ExceptionFunction) << int(c.Function);
        EXPECT_EQ(q.Expect.LengthWidth, 2);
        // The code goes out unchanged, bit 7 included, although the rules are looked up without
        // it.
        EXPECT_EQ(q.Message[1], c.Function);
    }
}

// One reply and what the check must make of it. Message has neither CRC nor TCP header, and on an
// error Data is empty.
struct TReplyCase {
    const char* Name;
    uint8_t Function;
    uint16_t Quantity;
    int Width;
    const char* Message; // slave address through the last PDU byte
    uint8_t Error;
    const char* Data;
    const char* Detail;
};

class MbmReplyCheck : public testing::TestWithParam<TReplyCase> {};

TEST_P(MbmReplyCheck, DataOrSizeError) {
    const TReplyCase& c = GetParam();
    // Filled in by hand rather than taken from MbmBuildQuery, so that a failure here points to the
    // reply check alone.
    TMbmExpect e;
    e.Slave = 1;
    e.Function = c.Function;
    e.Quantity = c.Quantity;
    // Bit 7 is masked off so that 0x85 is treated as function 5, an echo.
    e.UnitSize = (c.Function & 0x7F) <= 2 ? 1 : 2;
    e.Echo = (c.Function & 0x7F) >= 5;
    e.LengthWidth = c.Width;
    const TMbmReply r = MbmCheckReply(e, Hex(c.Message));
    EXPECT_EQ(r.Error, c.Error);
    EXPECT_EQ(r.Data, Hex(c.Data));
    EXPECT_EQ(r.Detail, c.Detail);
}

// The total size is checked first, then the byte count. Sizes in the texts include two bytes of
// CRC: Fc3Short has 5 bytes, reported as 7, against 2*2+4+1 = 9. A two-byte count field raises the
// expected size to 10. In CountBelowQuantity the size fits two registers, but the count says 2
// where 4 are needed, so nothing is delivered. Write replies return their tail as data: the last
// two bytes for 5, 6 and 16, but address and quantity for 15.
INSTANTIATE_TEST_SUITE_P(
    Replies, MbmReplyCheck,
    testing::Values(TReplyCase{"Fc1", 1, 10, 1, "01 01 02 CD 01", 0, "CD 01", ""},
                    TReplyCase{"Fc1Short", 1, 10, 1, "01 01 01 CD", 21, "", "function 1 rx error : 6, 7"},
                    TReplyCase{"Fc2", 2, 3, 1, "01 02 01 05", 0, "05", ""},
                    TReplyCase{"Fc2Long", 2, 3, 1, "01 02 02 05 00", 21, "", "function 2 rx error : 7, 6"},
                    TReplyCase{"Fc3", 3, 1, 1, "01 03 02 00 05", 0, "00 05", ""},
                    TReplyCase{"Fc3Short", 3, 2, 1, "01 03 02 00 05", 21, "",
                               "function 3 rx error : 7, 9=(2*2+4+1)"},
                    TReplyCase{"Fc4", 4, 1, 1, "01 04 02 12 34", 0, "12 34", ""},
                    TReplyCase{"Fc5", 5, 1, 1, "01 05 00 00 FF 00", 0, "FF 00", ""},
                    TReplyCase{"Fc5Short", 5, 1, 1, "01 05 00 00 FF", 21, "", "function 5 rx error : 7, 8"},
                    TReplyCase{"Fc6", 6, 1, 1, "01 06 00 01 00 03", 0, "00 03", ""},
                    TReplyCase{"Fc15", 15, 10, 1, "01 0F 00 13 00 0A", 0, "00 13 00 0A", ""},
                    TReplyCase{"Fc16", 16, 2, 1, "01 10 00 01 00 02", 0, "00 02", ""},
                    TReplyCase{"Fc16Long", 16, 2, 1, "01 10 00 01 00 02 00", 21, "", ""},
                    TReplyCase{"TwoByteCount", 3, 1, 2, "01 03 00 02 00 05", 0, "00 05", ""},
                    TReplyCase{"TwoByteCountShort", 3, 2, 2, "01 03 00 02 00 05", 21, "",
                               "function 3 rx error : 8, 10=(2*2+4+2)"},
                    // A byte count larger than the bytes that came never reaches past the reply.
                    TReplyCase{"CountBeyondReply", 3, 1, 1, "01 03 09 00 05", 21, "",
                               "function 3 rx byte count error : 9, 2"},
                    // A byte count below what the quantity needs delivers nothing either.
                    TReplyCase{"CountBelowReply", 3, 1, 1, "01 03 01 00 05", 21, "",
                               "function 3 rx byte count error : 1, 2"},
                    TReplyCase{"CountBelowQuantity", 3, 2, 1, "01 03 02 00 05 00 06", 21, "",
                               "function 3 rx byte count error : 2, 4"},
                    TReplyCase{"BitCountBelowQuantity", 1, 10, 1, "01 01 01 CD 01", 21, "",
                               "function 1 rx byte count error : 1, 2"},
                    TReplyCase{"TwoByteCountBelowQuantity", 4, 2, 2, "01 04 00 02 00 05 00 06", 21, "",
                               "function 4 rx byte count error : 2, 4"},
                    TReplyCase{"Bit7CodeIsNormalAnswer", 0x85, 1, 1, "01 85 00 00 FF 00", 0, "FF 00", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
