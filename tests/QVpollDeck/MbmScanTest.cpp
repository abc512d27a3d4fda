// Reply recognition of the three framings, grouped by reply class.
#include <gtest/gtest.h>

#include "MbmAscii.h"
#include "MbmRtu.h"
#include "MbmTcp.h"
#include "MbmTestBytes.h"

namespace {


// Takes the expectation from the master's own query builder, then overrides the transaction id so
// that a test can choose which TCP reply matches. Every request carries 246 zero bytes, reads
// included. A width of 2 selects the two-byte count field.
TMbmExpect ExpectFor(uint8_t fn, uint16_t qty, uint16_t tid = 7, int width = 1) {
    static const uint8_t data[246] = {};
    TMbmRequest r;
    r.SlaveAddr = 1;
    r.Function = fn;
    r.Quantity = qty;
    r.Data = data;
    r.DataCount = 246;
    TMbmExpect e = MbmBuildQuery(r, width).Expect;
    e.TransactionId = tid;
    return e;
}

// Recognition common to every framing; the reply frames are made by the framing under test,
// whose bytes MbmFrameTest pins.
class MbmScanAll : public testing::TestWithParam<int> {
protected:
    // The message is slave address, function and data only; the framing under test adds its own
    // header or check. That keeps one set of message bytes usable for all three framings.
    std::vector<uint8_t> Reply(const char* message, uint16_t tid = 7) {
        return MbmFraming(GetParam()).Frame(Hex(message), tid);
    }
    TMbmScan Scan(const TMbmExpect& e, const std::vector<uint8_t>& rx) {
        return MbmFraming(GetParam()).Scan(e, rx);
    }
};

// Tries every proper prefix, from no bytes at all up to one byte short. None may be reported as an
// error, because the rest could still be on its way.
TEST_P(MbmScanAll, ReadReplyCompletesOnlyWithItsLastByte) {
    const std::vector<uint8_t> rx = Reply("01 03 04 00 01 00 02");
    const TMbmExpect e = ExpectFor(3, 2);
    for (size_t n = 0; n < rx.size(); ++n)
        EXPECT_EQ(Scan(e, {rx.begin(), rx.begin() + long(n)}).State, TMbmScanState::Incomplete) << n;
    const TMbmScan s = Scan(e, rx);
    ASSERT_EQ(s.State, TMbmScanState::Complete);
    EXPECT_EQ(s.Message, Hex("01 03 04 00 01 00 02"));
    EXPECT_EQ(s.Length, rx.size());
}

// These replies have no byte count: after address and function come four fixed bytes. For function
// 15 they are the start 00 13 and the quantity 00 0A, which is 10. The last case requests 0x85
// itself, so its echo must complete and not pass for an exception to function 5.
TEST_P(MbmScanAll, EchoRepliesOfEveryWrite) {
    const struct {
        uint8_t Function;
        uint16_t Quantity;
        const char* Message;
    } cases[] = {{5, 1, "01 05 00 00 FF 00"},
                 {6, 1, "01 06 00 01 00 03"},
                 {15, 10, "01 0F 00 13 00 0A"},
                 {16, 2, "01 10 00 01 00 02"},
                 {0x85, 1, "01 85 00 00 FF 00"}};
    for (const auto& c : cases) {
        const TMbmScan s = Scan(ExpectFor(c.Function, c.Quantity), Reply(c.Message));
        EXPECT_EQ(s.State, TMbmScanState::Complete) << int(c.Function);
        EXPECT_EQ(s.Message, Hex(c.Message)) << int(c.Function);
    }
}

// An exception reply carries the request's function with bit 7 set and then one code byte: 3
// becomes 0x83, 16 becomes 0x90.
TEST_P(MbmScanAll, ExceptionRepliesCarryTheirCode) {
    for (const char* code : {"01", "02", "03", "04", "06", "07"}) {
        const TMbmScan s = Scan(ExpectFor(3, 2), Reply((std::string("01 83 ") + code).c_str()));
        ASSERT_EQ(s.State, TMbmScanState::Exception) << code;
        EXPECT_EQ(s.ExceptionCode, Hex(code)[0]);
    }
    EXPECT_EQ(Scan(ExpectFor(16, 2), Reply("01 90 02")).ExceptionCode, 2);
}

TEST_P(MbmScanAll, RepliesOfOtherSlavesAndFunctionsAreSkipped) {
    const TMbmExpect e = ExpectFor(3, 1);
    // A foreign frame leaves the scan Incomplete, not failed, so the wait for the right reply can
    // go on.
    EXPECT_EQ(Scan(e, Reply("02 03 02 00 05")).State, TMbmScanState::Incomplete);
    EXPECT_EQ(Scan(e, Reply("01 04 02 00 05")).State, TMbmScanState::Incomplete);
    const TMbmScan s = Scan(e, Join(Reply("02 03 02 00 09"), Reply("01 03 02 00 05")));
    ASSERT_EQ(s.State, TMbmScanState::Complete);
    EXPECT_EQ(s.Message, Hex("01 03 02 00 05"));
    // The foreign frame's length differs between framings, so only a start beyond zero is checked.
    EXPECT_GT(s.Begin, 0u);
}

// A request code with bit 7 set takes the reply with the same code as its answer.
TEST_P(MbmScanAll, Bit7RequestCodeHasNoExceptionReply) {
    // Taken as an exception, this reply would end with code 2. Here the 02 is the byte count and
    // 00 05 the register.
    const TMbmScan s = Scan(ExpectFor(0x83, 1), Reply("01 83 02 00 05"));
    ASSERT_EQ(s.State, TMbmScanState::Complete);
    EXPECT_EQ(s.Message, Hex("01 83 02 00 05"));
}

INSTANTIATE_TEST_SUITE_P(Framings, MbmScanAll, testing::Values(Rtu, Ascii, Tcp), [](const auto& info) {
    return std::string(info.param == Rtu ? "Rtu" : info.param == Ascii ? "Ascii" : "Tcp");
});

TEST(MbmScanRtu, ExamplesOfTheLine) {
    const TMbmRtu rtu;
    TMbmScan s = rtu.Scan(ExpectFor(3, 1), Hex("01 03 02 00 05 78 47"));
    ASSERT_EQ(s.State, TMbmScanState::Complete);
    EXPECT_EQ(s.Message, Hex("01 03 02 00 05"));
    s = rtu.Scan(ExpectFor(3, 1), Hex("01 83 02 C0 F1"));
    EXPECT_EQ(s.State, TMbmScanState::Exception);
    EXPECT_EQ(s.ExceptionCode, 2);
}

TEST(MbmScanRtu, WrongCrcIsACheckError) {
    // The CRC travels low byte first: 78 47 on the line is 0x4778, and the altered 78 48 reads as
    // 0x4878.
    const TMbmScan s = TMbmRtu().Scan(ExpectFor(3, 1), Hex("01 03 02 00 05 78 48"));
    EXPECT_EQ(s.State, TMbmScanState::CheckError);
    EXPECT_EQ(s.Computed, 0x4778);
    EXPECT_EQ(s.Received, 0x4878);
    // An exception reply has to pass the CRC as well before its code counts.
    EXPECT_EQ(TMbmRtu().Scan(ExpectFor(3, 1), Hex("01 83 02 C0 F2")).State, TMbmScanState::CheckError);
}

TEST(MbmScanRtu, NoiseAheadOfTheReplyIsDropped) {
    // The second noise byte equals the slave address, but the byte after it is 01 and not function
    // 3, so the scan must move on by single bytes. The reply then starts at index 2.
    const TMbmScan s = TMbmRtu().Scan(ExpectFor(3, 1), Hex("55 01 01 03 02 00 05 78 47"));
    ASSERT_EQ(s.State, TMbmScanState::Complete);
    EXPECT_EQ(s.Begin, 2u);
}

TEST(MbmScanRtu, ExceptionIsTakenFromAnyAddress) {
    // The request went to slave 1 and the exception comes from address 0. A normal reply from
    // another address would be skipped.
    const TMbmScan s = TMbmRtu().Scan(ExpectFor(3, 1), TMbmRtu().Frame(Hex("00 83 02"), 0));
    EXPECT_EQ(s.State, TMbmScanState::Exception);
    EXPECT_EQ(s.ExceptionCode, 2);
}

// The two-byte count field belongs to read replies only.
TEST(MbmScanRtu, TwoByteCountField) {
    const TMbmRtu rtu;
    // The count is 00 02, so the frame has 2 + 2 + 2 + 2 = 8 bytes with the CRC. Read as a
    // one-byte count it would be 0, and the frame would seem to end after 5.
    const std::vector<uint8_t> read = rtu.Frame(Hex("01 03 00 02 00 05"), 0);
    EXPECT_EQ(rtu.Scan(ExpectFor(3, 1, 0, 2), {read.begin(), read.end() - 1}).State,
              TMbmScanState::Incomplete);
    EXPECT_EQ(rtu.Scan(ExpectFor(3, 1, 0, 2), read).State, TMbmScanState::Complete);
    // A write echo and an exception have no count field, so the width of 2 must not lengthen them.
    EXPECT_EQ(rtu.Scan(ExpectFor(6, 1, 0, 2), rtu.Frame(Hex("01 06 00 01 00 03"), 0)).State,
              TMbmScanState::Complete);
    EXPECT_EQ(rtu.Scan(ExpectFor(3, 1, 0, 2), rtu.Frame(Hex("01 83 02"), 0)).State, TMbmScanState::Exception);
}

// The LRC is the two's complement of the byte sum. For the read reply 01 + 03 + 02 + 00 + 05 =
// 0x0B, which gives F5; for the exception 01 + 83 + 02 = 0x86, which gives 7A. A bad digit counts
// as a check error, except in the byte count, where it is a size error.
TEST(MbmScanAscii, LrcAndHexErrors) {
    const TMbmAscii ascii;
    const TMbmExpect e = ExpectFor(3, 1);
    const struct {
        const char* Frame;
        TMbmScanState State;
    } cases[] = {
        {":0103020005F5\r\n", TMbmScanState::Complete},
        {":0103020005f5\r\n", TMbmScanState::Complete},       // lower-case digits are read too
        {"xy\x01:0103020005F5\r\n", TMbmScanState::Complete}, // noise ahead of ':'
        {":0103020005F6\r\n", TMbmScanState::CheckError},     // wrong LRC
        {":01030200G5F5\r\n", TMbmScanState::CheckError},     // no hex digit in the data
        {":0103020005FZ\r\n", TMbmScanState::CheckError},     // nor in the LRC
        {":0Z03020005F5\r\n", TMbmScanState::CheckError},     // nor in the address
        {":01030Z0005F5\r\n", TMbmScanState::SizeError},      // nor in the byte count
        {":01830279\r\n", TMbmScanState::CheckError},         // exception with a wrong LRC
        {":0183027A\r\n", TMbmScanState::Exception},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ascii.Scan(e, Chars(c.Frame)).State, c.State) << c.Frame;
}

TEST(MbmScanTcp, LateReplyOfAnEarlierTransactionIsDropped) {
    const TMbmTcp tcp;
    // Both frames fit the request in slave, function and size; only the transaction id, 6 against
    // 7, tells them apart.
    const std::vector<uint8_t> late = tcp.Frame(Hex("01 03 02 00 09"), 6);
    const std::vector<uint8_t> ours = tcp.Frame(Hex("01 03 02 00 05"), 7);
    EXPECT_EQ(tcp.Scan(ExpectFor(3, 1, 7), late).State, TMbmScanState::Incomplete);
    const TMbmScan s = tcp.Scan(ExpectFor(3, 1, 7), Join(late, ours));
    ASSERT_EQ(s.State, TMbmScanState::Complete);
    EXPECT_EQ(s.Message, Hex("01 03 02 00 05"));
    // The late frame is 11 bytes, six of header and five of message, so the reply begins at index
    // 11.
    EXPECT_EQ(s.Begin, late.size());
}

TEST(MbmScanTcp, OtherProtocolIdIsDropped) {
    std::vector<uint8_t> frame = TMbmTcp().Frame(Hex("01 03 02 00 05"), 7);
    // Bytes 2 and 3 hold the protocol id, which is 0 for Modbus. The transaction id still matches,
    // so the id alone causes the drop.
    frame[3] = 1;
    EXPECT_EQ(TMbmTcp().Scan(ExpectFor(3, 1, 7), frame).State, TMbmScanState::Incomplete);
}

TEST(MbmScanTcp, ImpossibleLengthsAreSizeErrors) {
    const TMbmExpect e = ExpectFor(3, 1, 7);
    // Length 1 cannot hold both address and function.
    EXPECT_EQ(TMbmTcp().Scan(e, Hex("00 07 00 00 00 01 01 03")).State, TMbmScanState::SizeError);
    // Length 0x0100 is 256, above the 254 bytes that a Modbus TCP frame can carry after the length
    // field.
    EXPECT_EQ(TMbmTcp().Scan(e, Hex("00 07 00 00 01 00 01 03")).State, TMbmScanState::SizeError);
    // Length 2 leaves no room for the exception code after 0x83.
    EXPECT_EQ(TMbmTcp().Scan(e, Hex("00 07 00 00 00 02 01 83")).State, TMbmScanState::SizeError);
}

TEST(MbmScanTcp, ByteCountBeyondTheFrameIsASizeError) {
    const TMbmExpect e = ExpectFor(3, 1, 7);
    const TMbmScan s = TMbmTcp().Scan(e, TMbmTcp().Frame(Hex("01 03 FF 00 05"), 7));
    // The header's length decides where the frame ends, so the scan completes. The count of 255
    // against two data bytes is left to MbmCheckReply.
    ASSERT_EQ(s.State, TMbmScanState::Complete);
    EXPECT_EQ(MbmCheckReply(e, s.Message).Error, 21);
}

} // namespace
