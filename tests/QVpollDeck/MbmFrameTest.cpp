// Exact request frames of the three framings, and the check values.
#include <gtest/gtest.h>

#include "MbmCheck.h"
#include "MbmFraming.h"
#include "MbmTestBytes.h"

namespace {

// The TCP frame has no field of its own, since the test derives it from the RTU one. Data owns the
// bytes that the request will point to.
struct TFrameCase {
    const char* Name;
    TMbmRequest Request;
    std::vector<uint8_t> Data;
    const char* Rtu;   // RTU frame
    const char* Ascii; // ASCII frame without CR LF
};

std::vector<TFrameCase> FrameCases() {
    // Leaves Data and DataCount unset; Build() fills them from the case.
    auto req = [](uint8_t slave, uint8_t fn, uint16_t addr, uint16_t qty) {
        TMbmRequest r;
        r.SlaveAddr = slave;
        r.Function = fn;
        r.RegAddr = addr;
        r.Quantity = qty;
        return r;
    };
    // The ASCII check value is the two's complement of the byte sum: ReadCoils adds up to
    // 01+01+13+25 = 3A, and 100 - 3A = C6. Functions 15 and 16 carry a byte count made from the
    // quantity: 10 coils need 2 bytes, 2 registers need 4. Function 5 and 6 frames do not contain
    // the quantity.
    return {
        {"ReadCoils", req(1, 1, 0x13, 0x25), {}, "01 01 00 13 00 25 0C 14", ":010100130025C6"},
        {"ReadInputs", req(0x11, 2, 0xC4, 0x16), {}, "11 02 00 C4 00 16 BA A9", ":110200C4001613"},
        {"ReadHolding", req(1, 3, 0, 10), {}, "01 03 00 00 00 0A C5 CD", ":01030000000AF2"},
        {"ReadInputRegs", req(0x11, 4, 8, 1), {}, "11 04 00 08 00 01 B2 98", ":110400080001E2"},
        {"WriteCoil", req(1, 5, 0, 1), {0xFF, 0x00}, "01 05 00 00 FF 00 8C 3A", ":01050000FF00FB"},
        {"WriteRegister", req(0x11, 6, 1, 1), {0x00, 0x03}, "11 06 00 01 00 03 9A 9B", ":110600010003E5"},
        {"WriteCoils",
         req(1, 15, 0x13, 10),
         {0xCD, 0x01},
         "01 0F 00 13 00 0A 02 CD 01 72 CB",
         ":010F0013000A02CD0103"},
        {"WriteRegisters",
         req(1, 16, 1, 2),
         {0x00, 0x0A, 0x01, 0x02},
         "01 10 00 01 00 02 04 00 0A 01 02 92 30",
         ":01100001000204000A0102DB"},
        // A code with bit 7 set is laid out as the code without it and sent unchanged.
        {"Bit7WriteCoil", req(1, 0x85, 0, 1), {0xFF, 0x00}, "01 85 00 00 FF 00 8D E4", ":01850000FF007B"},
        // Data beyond what the quantity needs is not sent.
        {"WriteRegistersExtraData",
         req(1, 16, 1, 2),
         {0x00, 0x0A, 0x01, 0x02, 0x77, 0x77},
         "01 10 00 01 00 02 04 00 0A 01 02 92 30",
         ":01100001000204000A0102DB"},
    };
}

class MbmFrame : public testing::TestWithParam<TFrameCase> {
protected:
    TMbmQuery Build() {
        TMbmRequest r = GetParam().Request;
        // Set here and not in FrameCases(), because a pointer stored there would not follow the
        // vector when the case is copied. The parameter lives for the whole test.
        r.Data = GetParam().Data.data();
        r.DataCount = uint8_t(GetParam().Data.size());
        return MbmBuildQuery(r, 1);
    }
};

TEST_P(MbmFrame, RtuAsciiAndTcpBytes) {
    const TMbmQuery q = Build();
    ASSERT_EQ(q.Error, 0) << q.Detail;
    const std::vector<uint8_t> rtu = Hex(GetParam().Rtu);
    EXPECT_EQ(MbmFraming(1).Frame(q.Message, 0), rtu);
    EXPECT_EQ(MbmFraming(2).Frame(q.Message, 0), Chars(std::string(GetParam().Ascii) + "\r\n"));
    // The message common to all framings is the RTU frame without its two CRC bytes.
    const std::vector<uint8_t> message(rtu.begin(), rtu.end() - 2);
    // Transaction number with the high byte first, protocol 0, then the length of the message. The
    // cases are all shorter than 256 bytes, so the high length byte is 0.
    const std::vector<uint8_t> header = {0x12, 0x34, 0, 0, 0, uint8_t(message.size())};
    EXPECT_EQ(MbmFraming(3).Frame(q.Message, 0x1234), Join(header, message));
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Functions, MbmFrame, testing::ValuesIn(FrameCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(MbmFrame, TcpHeaderOfTheFirstRequest) {
    EXPECT_EQ(MbmFraming(3).Frame(Hex("01 03 00 00 00 0A"), 0), Hex("00 00 00 00 00 06 01 03 00 00 00 0A"));
}

TEST(MbmFrame, ModesOtherThanRtuAndTcpAreAscii) {
    EXPECT_EQ(MbmFraming(1).Mode(), 1);
    EXPECT_EQ(MbmFraming(2).Mode(), 2);
    EXPECT_EQ(MbmFraming(3).Mode(), 3);
    EXPECT_EQ(MbmFraming(0).Mode(), 2);
    EXPECT_EQ(MbmFraming(7).Mode(), 2);
}

TEST(MbmCheck, Crc16LowByteFirstAndLrc) {
    EXPECT_EQ(MbmCrc16(Hex("01 03 00 00 00 01")), 0x0A84); // on the wire: 84 0A
    EXPECT_EQ(MbmCrc16({}), 0xFFFF);
    // 01 + 03 + 0A = 0E, and 100 - 0E = F2. With no bytes the sum and its complement are both 0.
    EXPECT_EQ(MbmLrc(Hex("01 03 00 00 00 0A")), 0xF2);
    EXPECT_EQ(MbmLrc({}), 0x00);
    EXPECT_EQ(MbmHexDump(Hex("0A FF 00")), "0A FF 00 ");
}

// A request marked secret: its data bytes and the check value over them are masked in the dump of
// its frame; slave, function, address and quantity stay. Unmarked and read requests dump whole.
TEST(MbmSecretDump, DataAndTheirCheckValueAreMaskedInEachFraming) {
    struct TCase {
        uint8_t Function;
        uint16_t Quantity;
        std::vector<uint8_t> Data;
        uint8_t Flags;
        int Mode;
        const char* Dump;
    };
    // Address 900 is 03 84. RTU masks four bytes: two of data and two of CRC. ASCII spends two
    // characters on each byte, so two data bytes and the LRC make six masks, and CR LF stays
    // readable. TCP has no check value, so just the data is masked. The byte count 02 of function
    // 16 stays visible, and a marked read has no data to mask.
    const std::vector<TCase> cases = {
        {6, 1, {0x04, 0xD2}, MbmSecretData, 1, "01 06 03 84 ** ** ** ** "},
        {6, 1, {0x04, 0xD2}, MbmSecretData, 3, "00 00 00 00 00 06 01 06 03 84 ** ** "},
        {6, 1, {0x04, 0xD2}, MbmSecretData, 2, "3A 30 31 30 36 30 33 38 34 ** ** ** ** ** ** 0D 0A "},
        {16, 1, {0x04, 0xD2}, MbmSecretData, 1, "01 10 03 84 00 01 02 ** ** ** ** "},
        {16, 1, {0x04, 0xD2}, MbmSecretData, 3, "00 00 00 00 00 09 01 10 03 84 00 01 02 ** ** "},
        {5, 1, {0xFF, 0x00}, MbmSecretData, 3, "00 00 00 00 00 06 01 05 03 84 ** ** "},
        {6, 1, {0x04, 0xD2}, 0, 3, "00 00 00 00 00 06 01 06 03 84 04 D2 "},
        {6, 1, {0x04, 0xD2}, 0x02, 3, "00 00 00 00 00 06 01 06 03 84 04 D2 "}, // other bits are not read
        {3, 1, {}, MbmSecretData, 1, "01 03 03 84 00 01 C4 67 "},
    };
    for (const TCase& c : cases) {
        TMbmRequest r;
        r.SlaveAddr = 1;
        r.Function = c.Function;
        r.RegAddr = 900;
        r.Quantity = c.Quantity;
        // The secret mark travels in the Reserved byte of the request.
        r.Reserved = c.Flags;
        r.Data = c.Data.data();
        r.DataCount = uint8_t(c.Data.size());
        const TMbmQuery q = MbmBuildQuery(r, 1);
        ASSERT_EQ(q.Error, 0);
        const TMbmFraming& framing = MbmFraming(c.Mode);
        // SecretFrom belongs to the message without framing; MessageTail adapts it to the framing,
        // whose header and encoding move the data.
        EXPECT_EQ(MbmHexDump(framing.Frame(q.Message, 0), framing.MessageTail(q.SecretFrom)), c.Dump)
            << "function " << int(c.Function) << ", mode " << c.Mode << ", flags " << int(c.Flags);
    }
}

} // namespace
