// The alive check: the probe itself, and what the engine does with its answer.
#include <gtest/gtest.h>

#include "ClsAliveProbe.h"
#include "TcpEngineFixture.h"
#include "TcpTestPeer.h"

TEST(TAliveProbe, IcmpEchoWhereTheSystemPermitsIt) {
    // Whether the system permits the ICMP socket decides which of the two probe tests runs; the
    // other one is skipped.
    if (!IcmpEchoPermitted())
        GTEST_SKIP() << "ICMP datagram sockets are not permitted here (net.ipv4.ping_group_range)";
    const TAliveProbe probe;
    EXPECT_EQ(probe.Kind(), TAliveKind::IcmpEcho);
    // An ICMP echo has no port, so the port number has no bearing on the reply.
    EXPECT_EQ(probe.Probe("127.0.0.1", 1, 1000), TEchoStatus::Reply);
}

TEST(TAliveProbe, TcpConnectProbeElsewhere) {
    if (IcmpEchoPermitted())
        GTEST_SKIP() << "ICMP echo is permitted: the TCP connect probe is not used";
    const TAliveProbe probe;
    EXPECT_EQ(probe.Kind(), TAliveKind::TcpConnect);
    TTestPeer listening(TPeerMode::Silent);
    TFullListener full;
    const struct {
        int port;
        TEchoStatus status;
    } cases[] = {
        {listening.Start(), TEchoStatus::Reply},
        {FreeLoopbackPort(), TEchoStatus::Unreachable},
        {full.Port(), TEchoStatus::Timeout},
    };
    // Each port brings out one result: a listener completes the connection, a free loopback port
    // refuses it at once, and a listener whose queue is full leaves the attempt unanswered until
    // the 100 run out.
    for (const auto& [port, status] : cases)
        EXPECT_EQ(probe.Probe("127.0.0.1", port, 100), status) << port;
    // A host name that cannot be resolved is an Error, kept apart from a device that is
    // Unreachable.
    EXPECT_EQ(probe.Probe("no such host.invalid", 1, 100), TEchoStatus::Error);
}

class TcpAliveTest : public TcpEngineTest {
protected:
    void UseAliveCheck(int port, int mode) {
        // The interval of 20 set below is also the end of the log text WaitForChecks looks for, so
        // the two have to change together.
        UseClient(port, false);
        engine->SetAliveMode(mode);
        engine->SetAliveInterval(20);
    }
    bool WaitForChecks(int port, std::size_t count) {
        return log.WaitForText("TCP/IP Client check alive : " + Endpoint(port, ":") + ", 20", count);
    }
};

// An answered probe keeps the link in both modes.
TEST_F(TcpAliveTest, AnsweredProbeKeepsASilentDevice) {
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        TTestPeer peer(TPeerMode::Silent);
        const int port = peer.Start();
        UseAliveCheck(port, mode);
        // The ICMP line names no port, so one left from mode 1 would make the count 2 in mode 2.
        log.texts.Clear();
        ASSERT_TRUE(ConnectAndWait());
        engine->SetDAQRun(true);
        ASSERT_TRUE(WaitForChecks(port, 3));
        EXPECT_EQ(engine->State(), 1);
        const std::string kind =
            engine->AliveKind() == TAliveKind::IcmpEcho
                ? "TCP/IP Client check alive by ICMP echo : 127.0.0.1"
                : "TCP/IP Client check alive by TCP connect (ICMP echo not permitted) : " +
                      Endpoint(port, ":");
        EXPECT_EQ(log.Count(kind), 1u) << "which check runs, once per connection";
        engine->Close();
    }
}

// "Only Timeout" drops on a time-out only; "Timeout + Echo" also on an unreachable device.
TEST_F(TcpAliveTest, FailedProbeDropsByMode) {
    if (IcmpEchoPermitted())
        GTEST_SKIP() << "loopback always answers an ICMP echo";
    // Of the four pairs one keeps the link: mode 1 with an unreachable device. A time-out drops it
    // in both modes.
    for (const auto& [mode, timeout, drops] :
         {std::tuple{1, false, false}, {2, false, true}, {1, true, true}, {2, true, true}}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << (timeout ? ", time-out" : ", unreachable"));
        TTestPeer peer(TPeerMode::Silent);
        TFullListener queue(false); // the engine's connection takes its one place
        const int port = timeout ? queue.Port() : peer.Start();
        UseAliveCheck(port, mode);
        log.texts.Clear();
        pins.Clear();
        ASSERT_TRUE(ConnectAndWait());
        if (!timeout) {
            // Closing a listener also resets connections still waiting in its queue, so the peer
            // must have accepted this one first. Otherwise the link itself would break and not
            // just the probe.
            ASSERT_TRUE(peer.WaitForAccepted(1));
            peer.CloseListener();
        } // the connection stays, the port refuses
        engine->SetDAQRun(true);
        if (drops) {
            ASSERT_TRUE(log.WaitForText("TCP/IP Client disconnect : " + Endpoint(port, ":"))) << log.Dump();
            EXPECT_TRUE(WaitForState(0));
            EXPECT_TRUE(pins.WaitForEntry(TTcpPins::Disconnect));
        } else {
            // Three checks have to go by before the state is read, so the link is seen to survive
            // failed probes and not merely to be ahead of the first.
            ASSERT_TRUE(WaitForChecks(port, 3));
            EXPECT_EQ(engine->State(), 1);
        }
        engine->Close();
    }
}

TEST_F(TcpAliveTest, DropWithAutoReconnectPausesAndReconnects) {
    if (IcmpEchoPermitted())
        GTEST_SKIP() << "loopback always answers an ICMP echo";
    TTestPeer peer(TPeerMode::Silent);
    const int port = peer.Start();
    UseAliveCheck(port, 2);
    // With reconnection on, the same drop is reported to the pins as Pause and not as Disconnect.
    engine->SetAutoReconnect(true);
    engine->SetReconnectInterval(10);
    ASSERT_TRUE(ConnectAndWait());
    ASSERT_TRUE(peer.WaitForAccepted(1));
    peer.CloseListener();
    engine->SetDAQRun(true);
    ASSERT_TRUE(log.WaitForText("TCP/IP Client reconnection and unit pause : " + Endpoint(port, ":")));
    EXPECT_TRUE(pins.WaitForEntry(TTcpPins::Pause));
    EXPECT_TRUE(log.WaitForText("1, Reconnecting TCP/IP Server : " + Endpoint(port)));
    // The listener is closed, so no reconnection can succeed; Close ends the attempts.
    engine->Close();
}
