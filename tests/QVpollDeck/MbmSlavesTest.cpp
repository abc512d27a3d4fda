// The master against independent slaves: libmodbus over Modbus TCP on 127.0.0.1 and over RTU on a
// socat pty pair, pymodbus as an ASCII slave on a pty pair; each with the request waiting on the
// receive queue and with the request reading its link itself.
#include <gtest/gtest.h>

#include <thread>
#include <tuple>

#include "MbmError.h"
#include "MbmPeers.h"
#include "MbmRig.h"
#include "MbmTestBytes.h"

namespace {


// Holding-register addresses at which the libmodbus slave program misbehaves.
constexpr uint16_t Silent = 0x0E00, Partial = 0x0E01, BadCheck = 0x0E02, Short = 0x0E03, LateFirst = 0x0E04;
constexpr uint16_t NotHexData = 0x0E05, NotHexCount = 0x0E06; // ASCII only
constexpr uint16_t ExceptionBase = 0x0F00;

// One slave of the framing and the master's link to it, with one of the two waits.
class MbmSlaves : public testing::TestWithParam<std::tuple<int, bool>> {
protected:
    static int Mode() { return std::get<0>(GetParam()); }
    static bool Direct() { return std::get<1>(GetParam()); }

    // A reply the test expects never races the time-out, however loaded the machine; the tests of a
    // time-out set their own.
    void SetUp() override { Link(10000); }

    void Link(int timeoutMs) {
        rig_.reset();
        const int mode = Mode();
        if (mode == Tcp) {
            slave_ = std::make_unique<TLibmodbusSlave>();
            ASSERT_TRUE(slave_->Ready());
        } else if (!pty_) {
            pty_ = std::make_unique<TSerialPair>();
            if (mode == Rtu) {
                slave_ = std::make_unique<TLibmodbusSlave>(pty_->A());
                ASSERT_TRUE(slave_->Ready());
            } else {
                ascii_ = std::make_unique<TPymodbusAsciiSlave>(pty_->A());
                ASSERT_TRUE(ascii_->Ready());
            }
        }
        rig_ = std::make_unique<TEngineRig>(mode, timeoutMs);
        if (mode == Tcp) {
            const int fd = ConnectLoopback(slave_->Port());
            ASSERT_GE(fd, 0);
            rig_->AttachSocket(fd, Direct());
        } else {
            rig_->AttachSerial(pty_->B(), Direct());
        }
    }

    void TearDown() override {
        rig_.reset();
        slave_.reset();
        ascii_.reset();
        pty_.reset();
    }

    std::unique_ptr<TSerialPair> pty_;
    std::unique_ptr<TLibmodbusSlave> slave_;
    std::unique_ptr<TPymodbusAsciiSlave> ascii_;
    std::unique_ptr<TEngineRig> rig_;
};

struct TExchange {
    uint8_t Function;
    uint16_t Address;
    uint16_t Quantity;
    const char* Data;  // data sent
    const char* Reply; // data bytes delivered
};

// Every function code, and the reads that show the writes reached the slave.
TEST_P(MbmSlaves, FunctionCodes) {
    const TExchange exchanges[] = {
        {1, 0, 10, "", "49 02"},
        {2, 0, 10, "", "55 01"},
        {3, 5, 3, "", "00 05 00 06 00 07"},
        {4, 0, 2, "", "03 E8 03 E9"},
        {5, 10, 1, "FF 00", "FF 00"},
        {1, 10, 1, "", "01"},
        {6, 20, 1, "12 34", "12 34"},
        {3, 20, 1, "", "12 34"},
        {15, 30, 10, "FF 03", "00 1E 00 0A"},
        {1, 30, 10, "", "FF 03"},
        {16, 40, 2, "AB CD 12 34", "00 02"},
        {3, 40, 2, "", "AB CD 12 34"},
        {3, 0, 125, "", nullptr},
        {1, 0, 200, "", nullptr},
    };
    for (const TExchange& x : exchanges) {
        const TOutcome o = rig_->Run(x.Function, x.Address, x.Quantity, Hex(x.Data));
        ASSERT_TRUE(o.Answered) << int(x.Function) << " at " << x.Address << ": " << o.Error << " "
                                << o.Message;
        if (x.Reply)
            EXPECT_EQ(o.Data, Hex(x.Reply)) << int(x.Function) << " at " << x.Address;
        else
            EXPECT_EQ(o.Data.size(), x.Function == 3 ? 2u * x.Quantity : (x.Quantity + 7u) / 8);
    }
}

TEST_P(MbmSlaves, ExceptionReplies) {
    EXPECT_EQ(rig_->Run(3, 300, 1).Error, meIllegalDataAddress);
    EXPECT_EQ(rig_->Run(1, 199, 2).Error, meIllegalDataAddress);
    for (int code = 1; code <= 4; ++code) {
        const TOutcome o = rig_->Run(3, uint16_t(ExceptionBase + code), 1);
        EXPECT_EQ(o.Error, code);
        EXPECT_FALSE(o.Answered);
    }
    if (Mode() != Ascii) { // the pymodbus slave takes any value of a coil
        EXPECT_EQ(rig_->Run(5, 0, 1, Hex("12 34")).Error, meIllegalDataValue);
    }
}

// Only the silent address waits out a short time-out; a part of a reply must come within its
// time-out for the error to be 23, and a whole reply never races one, however loaded the machine.
TEST_P(MbmSlaves, TimeOutsChecksumAndSize) {
    rig_->Engine.SetTimeoutMs(300);
    EXPECT_EQ(rig_->Run(3, Silent, 2).Error, meTimeOut);
    rig_->Engine.SetTimeoutMs(500); // the part of the reply comes first, however loaded the machine
    EXPECT_EQ(rig_->Run(3, Partial, 2).Error, meRxTimeOut);
    rig_->Engine.SetTimeoutMs(10000);
    EXPECT_EQ(rig_->Run(3, Short, 2).Error, meSizeWrong);
    if (Mode() != Tcp) {
        EXPECT_EQ(rig_->Run(3, BadCheck, 2).Error, meCheckValue);
    }
    if (Mode() == Ascii) {
        EXPECT_EQ(rig_->Run(3, NotHexData, 2).Error, meCheckValue);
        EXPECT_EQ(rig_->Run(3, NotHexCount, 2).Error, meSizeWrong);
    }
    EXPECT_TRUE(rig_->Run(3, 0, 2).Answered); // and the link still serves
}

class MbmSlavesTcp : public MbmSlaves {};

TEST_P(MbmSlavesTcp, LateReplyOfAnotherTransactionIsDropped) {
    const TOutcome o = rig_->Run(3, LateFirst, 2);
    EXPECT_EQ(o.Error, -1);
    EXPECT_EQ(o.Data, Hex("AA AA AA AA"));
}

// A second request while one waits is refused; dropping the link ends the waiting one.
TEST_P(MbmSlaves, BusyAndLinkDropped) {
    Link(60000);
    TOutcome first;
    std::thread waiting([&] { first = rig_->Run(3, Silent, 2); });
    ASSERT_TRUE(rig_->WaitForTransmits(1));
    EXPECT_EQ(rig_->Run(3, 0, 1).Error, meBusy);
    rig_->Engine.SetConnected(false);
    waiting.join();
    EXPECT_EQ(first.Error, meLinkDropped);
}

std::string CaseName(const testing::TestParamInfo<std::tuple<int, bool>>& info) {
    const int mode = std::get<0>(info.param);
    return std::string(mode == Rtu     ? "Rtu"
                       : mode == Ascii ? "Ascii"
                                       : "Tcp") +
           (std::get<1>(info.param) ? "_Direct" : "_Queue");
}

INSTANTIATE_TEST_SUITE_P(Tcp, MbmSlavesTcp, testing::Combine(testing::Values(Tcp), testing::Bool()),
                         CaseName);

INSTANTIATE_TEST_SUITE_P(Framings, MbmSlaves,
                         testing::Combine(testing::Values(Rtu, Ascii, Tcp), testing::Bool()), CaseName);

} // namespace
