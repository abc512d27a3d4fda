#include "SimFaultCheck.h"

#include <gtest/gtest.h>

using TBytes = TRawModbus::TBytes;

void CheckEachFault(TDriveSim& sim, const TFaultProbe& probe) {
    const bool tcp = sim.Line() == TDriveSim::TLine::Tcp;
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());
    TControlClient& control = sim.Control();
    const TBytes& ident = probe.Ident;
    const TBytes& identReply = probe.IdentReply;
    const uint8_t unit = probe.Unit;
    size_t logged = 0;
    // Sends a request and waits until the simulator has taken it.
    const auto sent = [&](const TBytes& pdu) {
        client->Send(unit, pdu);
        logged += 1;
        return Logged(control, 1).size() == 1;
    };
    const auto index = [&]() -> int {
        const auto reply = client->Ask(unit, ReadPdu(3, probe.Register, 1));
        const std::vector<uint16_t> r = reply ? ReplyRegisters(*reply) : std::vector<uint16_t>{};
        return r.size() == 1 ? r[0] : -1;
    };
    // A request unlike the ones a fault meets: its answer cannot be one of theirs.
    const auto answered = [&](const std::string& what) {
        const auto reply = client->Ask(unit, probe.Other);
        EXPECT_TRUE(reply && *reply == probe.OtherReply) << what << ": the next request is answered";
        Logged(control, 1);
    };

    // drop: the first n requests go unanswered and are not carried out.
    ASSERT_EQ(control.Command("fault drop 2"), "ok");
    ASSERT_TRUE(sent(ident));
    ASSERT_TRUE(sent(WriteRegistersPdu(probe.Register, {5})));
    answered("drop 2");
    EXPECT_EQ(index(), probe.PowerOn) << "a dropped write is not carried out";
    Logged(control, 1);

    // delay: answered, but late.
    ASSERT_EQ(control.Command("fault delay 150 1"), "ok");
    const auto start = std::chrono::steady_clock::now();
    const auto late = client->Ask(unit, ident);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(late && *late == identReply);
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    Logged(control, 1);
    answered("delay");

    // exception: exception 4 and the request not carried out.
    ASSERT_EQ(control.Command("fault exception 1"), "ok");
    const auto refused = client->Ask(unit, WriteRegistersPdu(probe.Register, {6}));
    EXPECT_TRUE(refused && *refused == (TBytes{0x90, 4}));
    Logged(control, 1);
    EXPECT_EQ(index(), probe.PowerOn) << "the request met by the exception is not carried out";
    Logged(control, 1);

    // garble: a well-framed reply whose bytes after the address are inverted.
    ASSERT_EQ(control.Command("fault garble 1"), "ok");
    client->Send(unit, ident);
    TBytes garbled = identReply;
    for (uint8_t& b : garbled)
        b ^= 0xFF;
    const TBytes garbledWire = client->ReplyFrame(unit, garbled);
    EXPECT_EQ(TestHex(client->Read(garbledWire.size())), TestHex(garbledWire));
    Logged(control, 1);
    answered("garble");

    // short: the reply lacks its last three bytes; the next reply follows whole.
    ASSERT_EQ(control.Command("fault short 1"), "ok");
    client->Send(unit, ident);
    TBytes cut = client->ReplyFrame(unit, identReply);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(TestHex(client->Read(cut.size())), TestHex(cut));
    Logged(control, 1);
    answered("short");

    // badcrc (serial only): the reply's check value is wrong, the rest is the reply.
    if (!tcp) {
        ASSERT_EQ(control.Command("fault badcrc 1"), "ok");
        client->Send(unit, ident);
        const TBytes good = client->ReplyFrame(unit, identReply);
        const TBytes bad = client->Read(good.size());
        ASSERT_EQ(bad.size(), good.size());
        EXPECT_EQ(TestHex(TBytes(bad.begin(), bad.end() - 2)), TestHex(TBytes(good.begin(), good.end() - 2)));
        EXPECT_NE(TestCrc16(bad.data(), bad.size() - 2), uint16_t(bad[bad.size() - 2] | bad.back() << 8));
        Logged(control, 1);
        answered("badcrc");
    }

    // silent: nothing is answered or carried out until "fault off".
    ASSERT_EQ(control.Command("fault silent"), "ok");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(sent(i == 1 ? WriteRegistersPdu(probe.Register, {7}) : ident));
    ASSERT_EQ(control.Command("fault off"), "ok");
    answered("silent, then off");
    EXPECT_EQ(index(), probe.PowerOn) << "a write while silent is not carried out";
    Logged(control, 1);

    // off: requests are answered and carried out again.
    const auto written = client->Ask(unit, WriteRegistersPdu(probe.Register, {8}));
    EXPECT_TRUE(written &&
                *written == (TBytes{16, uint8_t(probe.Register >> 8), uint8_t(probe.Register), 0, 1}));
    Logged(control, 1);
    EXPECT_EQ(index(), 8);
}
