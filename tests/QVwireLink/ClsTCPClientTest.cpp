// The engine as a client of real peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <thread>

#include "../common/HandOverChecks.h"
#include "ClsTcpSocket.h"
#include "ClsWakeEvent.h"
#include "TcpEngineFixture.h"
#include "TcpTestPeer.h"

namespace {
// Drops the reason text and keeps the order, for tests that check only which states were reported
// and in what sequence.
std::vector<int> StateWords(const std::vector<TStatus>& all) {
    std::vector<int> words;
    for (const auto& [state, reason] : all)
        words.push_back(state);
    return words;
}
} // namespace

TEST_F(TcpEngineTest, ClientCarriesBytesBothWaysAndCloses) {
    TTestPeer peer(TPeerMode::Echo);
    const int port = peer.Start();
    UseClient(port, false);
    ASSERT_TRUE(ConnectAndWait());
    // Each attempt first reports 2 while it is under way, then 1 once the link stands. Connect
    // itself returns one of the same words.
    EXPECT_EQ(StateWords(states.Entries()), (std::vector<int>{2, 1}));
    EXPECT_EQ(engine->Connect(1000), 1) << "connected already";
    EXPECT_TRUE(WaitForLastPins(TTcpPins::Connect));

    EXPECT_EQ(engine->Write("hello", 5), 5);
    // Waiting for the echo before the peer sends its own text fixes the order of the two. The echo
    // is 5 bytes and the peer's text 13, hence the 18 awaited next.
    ASSERT_TRUE(received.WaitForSize(5));
    peer.SendToAll("from the peer");
    ASSERT_TRUE(received.WaitForSize(18));
    EXPECT_EQ(received.Bytes(), "hellofrom the peer");

    engine->Close();
    EXPECT_EQ(engine->State(), 0);
    EXPECT_EQ(pins.Entries().back(), TTcpPins::Disconnect);
    // Counted after Close, so that lines logged by the closing itself do not disturb the
    // comparison.
    const auto linesBefore = log.texts.Entries().size();
    EXPECT_EQ(engine->Write("x", 1), -1) << "not connected";
    EXPECT_EQ(log.texts.Entries().size(), linesBefore) << "a write while disconnected logs nothing";
    EXPECT_EQ(engine->Read(nullptr, 0), 0);
}

TEST_F(TcpEngineTest, BlockReachesTheCallbackAsOneCall) {
    TTestPeer peer(TPeerMode::Echo);
    UseClient(peer.Start(), false);
    ASSERT_TRUE(ConnectAndWait());
    const std::string frames(3 * 260, 'm'); // three frames written at once
    ASSERT_EQ(engine->Write(frames.data(), int(frames.size())), int(frames.size()));
    ASSERT_TRUE(received.WaitForSize(frames.size()));
    // Blocks lists the length of each callback call. One entry of 780 is wanted; three entries of
    // 260 would have the right bytes but fail here.
    EXPECT_EQ(received.Blocks(), std::vector<int>{int(frames.size())});
}

TEST_F(TcpEngineTest, RefusedWithoutReconnectFailsWithReasonTwo) {
    const int port = FreeLoopbackPort();
    UseClient(port, false);
    // Connect returns 2 before the refusal is known to the caller. The failure arrives later
    // through the status callback, as -1.
    EXPECT_EQ(engine->Connect(1000), 2);
    ASSERT_TRUE(WaitForState(-1));
    // Only the final entry carries a reason, the text "2"; the entry for the attempt has an empty
    // one.
    EXPECT_EQ(states.Entries(), (std::vector<TStatus>{{2, ""}, {-1, "2"}}));
    EXPECT_TRUE(log.WaitForText(Endpoint(port) + ", Connection refused"));
    EXPECT_TRUE(log.WaitForText("TCP/IP Client Connection Fail 2 : " + Endpoint(port) + ", Connect=0"));
}

TEST_F(TcpEngineTest, ConnectTimesOutOnAPeerThatNeverAccepts) {
    TFullListener full;
    UseClient(full.Port(), false);
    engine->SetConnectTimeout(200);
    EXPECT_EQ(engine->Connect(200), 2);
    // The second call also gets 2, but the state list checked below holds a single 2, which shows
    // that no second attempt was begun.
    EXPECT_EQ(engine->Connect(200), 2) << "an attempt under way is not started again";
    ASSERT_TRUE(WaitForState(-1));
    EXPECT_EQ(StateWords(states.Entries()), (std::vector<int>{2, -1}));
    EXPECT_TRUE(log.WaitForText(Endpoint(full.Port()) + ", Connection timed out"));
}

TEST_F(TcpEngineTest, CloseEndsAnAttemptUnderWay) {
    TFullListener full;
    UseClient(full.Port(), true);
    engine->SetConnectTimeout(0); // the system's own time-out, far longer than the test
    EXPECT_EQ(engine->Connect(0), 2);
    // The pending attempt would otherwise go on for the system's time-out, and the Connect to the
    // live peer below could not be served in time.
    engine->Close();
    TTestPeer peer(TPeerMode::Echo); // the next Connect is served at once
    ASSERT_TRUE(engine->SetPort(peer.Start()));
    ASSERT_TRUE(ConnectAndWait());
}

// A wake ends a connect wait only when the waiter finds a request behind it; one it takes without
// a request (its request was served already) leaves the wait to run on to its end.
TEST(ConnectWait, AWakeEndsItOnlyWithARequest) {
    // One way of waiting: whether a check is passed at all, what that check answers, and the error
    // the wait must end with.
    struct TCase {
        const char* name;
        bool withCheck;
        bool request;
        int error;
    };
    for (const TCase& c :
         {TCase{"any wake", false, false, ECANCELED}, TCase{"a request", true, true, ECANCELED},
          TCase{"no request", true, false, ETIMEDOUT}}) {
        SCOPED_TRACE(c.name);
        TFullListener full;
        TWakeEvent wake;
        // Signalled before the wait starts, so the wake is already pending and the test needs
        // neither a second thread nor any timing.
        wake.Signal();
        int checks = 0;
        const std::function<bool()> cancelled = [&] {
            ++checks;
            // Takes the wake, so nothing is left pending. In the "no request" case the wait then
            // runs on for its 200 ms and ends in ETIMEDOUT, with the check called just once.
            wake.Drain();
            return c.request;
        };
        // Without a check, nullptr becomes an empty std::function, and the wake alone is enough to
        // end the wait with ECANCELED.
        const TSocketResult result =
            ConnectTcp("127.0.0.1", full.Port(), 200, wake.Fd(), c.withCheck ? cancelled : nullptr);
        EXPECT_FALSE(result.Socket.Valid());
        EXPECT_EQ(result.Error, c.error);
        EXPECT_EQ(checks, c.withCheck ? 1 : 0);
    }
}

// Retry Count N > 0 allows N - 1 reconnection attempts; 0 and 1 give up at the first wake-up.
TEST_F(TcpEngineTest, RetryCountRule) {
    for (const auto& [retryCount, attempts] : {std::pair{0, 0}, {1, 0}, {3, 2}}) {
        SCOPED_TRACE(retryCount);
        // A new engine for each count keeps retry state from carrying over. Its callbacks and
        // message log must be set again, because the earlier ones went with the old object.
        engine = std::make_unique<TClsTCP>();
        engine->SetMessageLog(&trace);
        engine->SetStatusCallback([this](int state, const std::string& reason) {
            states.Add({state, reason});
        });
        engine->SetPinsCallback([this](TTcpPins action) { pins.Add(action); });
        // Cleared only after the old engine has been replaced, so the counts below cover this
        // engine alone.
        log.texts.Clear();
        const int port = FreeLoopbackPort();
        UseClient(port, true, retryCount);
        states.Clear();
        EXPECT_EQ(engine->Connect(1000), 2);
        ASSERT_TRUE(log.WaitForText("TCP/IP Client disconnect : " + Endpoint(port, ":")));
        ASSERT_TRUE(WaitForState(-1));
        EXPECT_EQ(log.Count(", Reconnecting TCP/IP Server : " + Endpoint(port)), std::size_t(attempts));
        // The first attempt gives 2 and its failure 4; each retry adds two more 4s, and giving up
        // adds -1. A count of 3 gives 2, 4, 4, 4, 4, 4, -1, while 0 and 1 give 2, 4, -1.
        std::vector<int> expected = {2, 4};
        for (int i = 0; i < attempts; ++i)
            expected.insert(expected.end(), {4, 4}); // the attempt and its failure
        expected.push_back(-1);
        EXPECT_EQ(StateWords(states.Entries()), expected);
        EXPECT_TRUE(WaitForLastPins(TTcpPins::Disconnect));
    }
}

TEST_F(TcpEngineTest, NegativeRetryCountRetriesUntilClose) {
    const int port = FreeLoopbackPort();
    UseClient(port, true, -1);
    EXPECT_EQ(engine->Connect(1000), 2);
    // The number at the head of the line is the retry's own count, so the fifth such line must
    // begin with 5. No disconnect line may appear among them, since a negative count never runs
    // out.
    ASSERT_TRUE(log.WaitForPart(", Reconnecting TCP/IP Server : ", 5));
    EXPECT_TRUE(log.WaitForText("5, Reconnecting TCP/IP Server : " + Endpoint(port)));
    EXPECT_EQ(log.Count("TCP/IP Client disconnect"), 0u);
    engine->Close();
    // Once the connect thread has taken the request, a Connect to a live peer starts afresh.
    TTestPeer peer(TPeerMode::Echo);
    ASSERT_TRUE(engine->SetPort(peer.Start()));
    ASSERT_TRUE(ConnectAndWait());
    // A successful link sets the count back to 0, although at least five retries went before it.
    EXPECT_EQ(engine->ReconnectCount(), 0);
}

TEST_F(TcpEngineTest, ReconnectsAfterThePeerIsStoppedAndStartedAgain) {
    TTestPeer peer(TPeerMode::Echo);
    const int port = peer.Start();
    UseClient(port, true);
    ASSERT_TRUE(ConnectAndWait());
    engine->SetDAQRun(true);
    // The peer must have accepted the link before it stops. One still waiting in the listen queue
    // would be reset, not closed, and this test is about a plain close.
    ASSERT_TRUE(peer.WaitForAccepted(1));

    peer.Stop();
    ASSERT_TRUE(log.WaitForText("Disconnected TCP/IP Client : " + Endpoint(port)));
    EXPECT_TRUE(log.WaitForText("TCP/IP Client reconnection and unit pause : " + Endpoint(port)));
    EXPECT_TRUE(WaitForLastPins(TTcpPins::Pause)) << "running: acquisition waits for the link";
    // Waiting for the second retry makes sure the count has left 0 before the peer returns, so the
    // later check for 0 proves that it was set back.
    ASSERT_TRUE(log.WaitForText("2, Reconnecting TCP/IP Server : " + Endpoint(port)));
    // The same port is needed, because the engine goes on dialling the one it was given at the
    // start.
    peer.Start(port);
    ASSERT_TRUE(WaitForState(1));
    EXPECT_EQ(engine->ReconnectCount(), 0);
    EXPECT_TRUE(WaitForLastPins(TTcpPins::Resume)) << "running: acquisition resumes";

    EXPECT_EQ(engine->Write("again", 5), 5);
    ASSERT_TRUE(received.WaitForSize(5));
    EXPECT_EQ(received.Bytes(), "again");
}

TEST_F(TcpEngineTest, ResetByThePeer) {
    for (const bool autoReconnect : {false, true}) {
        SCOPED_TRACE(autoReconnect);
        TTestPeer peer(TPeerMode::Reset);
        const int port = peer.Start();
        UseClient(port, autoReconnect, -1, 5000);
        states.Clear();
        log.texts.Clear();
        ASSERT_TRUE(ConnectAndWait());
        // The write succeeds, since it only hands the bytes to the system. The reset it provokes
        // is noticed afterwards and told through the log and the states.
        EXPECT_EQ(engine->Write("request", 7), 7);
        ASSERT_TRUE(log.WaitForText("TCP/IP Client check connection error! : " + Endpoint(port) +
                                    ", Connection reset by peer"));
        if (autoReconnect) {
            ASSERT_TRUE(log.WaitForText("TCP/IP Client reconnection and unit pause : " + Endpoint(port)));
            // The list must stop at the 4 for the lost link. A retry already reported would add a
            // further 4.
            EXPECT_EQ(StateWords(states.Entries()), (std::vector<int>{2, 1, 4}));
            EXPECT_TRUE(WaitForLastPins(TTcpPins::Pause));
        } else {
            ASSERT_TRUE(log.WaitForText("TCP/IP Client disconnect : " + Endpoint(port)));
            EXPECT_EQ(StateWords(states.Entries()), (std::vector<int>{2, 1, 0}));
            EXPECT_TRUE(WaitForLastPins(TTcpPins::Disconnect));
        }
        EXPECT_EQ(engine->Write("x", 1), -1);
        // With a retry count of -1 the engine would keep dialling this pass's peer, so it is
        // closed before the next pass.
        engine->Close();
    }
}

// A peer that takes nothing: writes fail after the time-out, with -1, and reconnect when asked to.
TEST_F(TcpEngineTest, WriteToAPeerThatNeverReads) {
    for (const bool autoReconnect : {false, true}) {
        SCOPED_TRACE(autoReconnect);
        TTestPeer peer(TPeerMode::NoRead);
        UseClient(peer.Start(), autoReconnect);
        engine->SetConnectTimeout(200); // also the write time-out
        states.Clear();
        log.texts.Clear();
        ASSERT_TRUE(ConnectAndWait());
        const std::string chunk(1 << 20, 'w');
        int result = 0;
        // The socket buffers take the first chunks even though the peer reads nothing, so how many
        // writes succeed is not fixed. The loop stops at the first failure, or after 256 MiB.
        for (int i = 0; i < 256 && result >= 0; ++i)
            result = engine->Write(chunk.data(), int(chunk.size()));
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(log.WaitForText("TCP/IP Client write error! : 127.0.0.1, Connection timed out"));
        if (autoReconnect) {
            EXPECT_TRUE(
                log.WaitForText("TCP/IP Client reconnection and unit pause : " + Endpoint(peer.Port(), ":")));
            // The first link has already put a 1 in the list, so waiting for that word alone would
            // end too early. Five entries ending in 1 mean the second link is up.
            ASSERT_TRUE(
                states.WaitFor([](const auto& all) { return all.size() >= 5 && all.back().first == 1; }));
            // A failed write reports 3 where a link lost to the peer reports 4, and a new attempt
            // and link follow it as 2 and 1.
            EXPECT_EQ(StateWords(states.Entries()), (std::vector<int>{2, 1, 3, 2, 1}))
                << "reconnected at once";
        } else {
            EXPECT_EQ(engine->State(), 1) << "the link stays without auto reconnect";
        }
        engine->Close();
    }
}

TEST_F(TcpEngineTest, SilentPeerNeverHangsTheCaller) {
    TTestPeer peer(TPeerMode::Silent);
    UseClient(peer.Start(), false);
    ASSERT_TRUE(ConnectAndWait());
    // The 100 requests come to only 700 bytes, which the socket buffers hold with ease, so no
    // write has cause to wait for the peer.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(engine->Write("request", 7), 7);
    engine->Close();
    EXPECT_EQ(engine->State(), 0);
    EXPECT_TRUE(received.Bytes().empty());
}

namespace {
// Reads this process's resident memory from Linux's procfs. For "VmRSS:    5120 kB" it skips the
// six characters of the label, and stol passes over the blanks and stops at the unit, giving 5120.
// Returns 0 if the line is not found.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
} // namespace

TEST_F(TcpEngineTest, FloodingPeerCostsBoundedMemory) {
    TTestPeer peer(TPeerMode::Flood);
    UseClient(peer.Start(), false);
    struct TCount {
        std::atomic<long long> total{0};
        std::atomic<int> largest{0};
        TRecorder<int> progress;
    };
    // The callback holds its own share of the counters, so they outlive this test body for as long
    // as the engine keeps the callback.
    auto count = std::make_shared<TCount>();
    engine->SetClientReceive([count](const std::uint8_t*, int length) {
        count->largest = std::max(count->largest.load(), length);
        // Tests the new total returned by the addition itself. Once 268435456 bytes are in, every
        // further block adds an entry, and the wait below needs only one.
        if ((count->total += length) >= (256ll << 20))
            count->progress.Add(1);
    });
    const long before = ResidentKiB();
    ASSERT_TRUE(ConnectAndWait());
    ASSERT_TRUE(count->progress.WaitFor([](const auto& all) { return !all.empty(); }, 60000))
        << "256 MiB delivered";
    // Measured before Close, while the engine still holds whatever it has buffered.
    const long grown = ResidentKiB() - before;
    engine->Close();
    // No call may bring more than 64 KiB, so the 256 MiB arrive in at least 4096 calls.
    EXPECT_LE(count->largest.load(), 65536);
    // The limit is 32 MiB, an eighth of what was streamed; an engine that stored the bytes would
    // go past it.
    EXPECT_LT(grown, 32 * 1024) << "KiB grown while 256 MiB streamed through";
}

TEST(TClsTCP, PortsOutsideTheRangeAreRefused) {
    TClsTCP engine;
    // The pairs test both sides of each edge: 0 and 1, 65535 and 65536. Keep 502 last, as the
    // check after the loop expects it.
    for (const auto& [port, accepted] : {std::pair{0, false},
                                         {-1, false},
                                         {65536, false},
                                         {100000, false},
                                         {1, true},
                                         {65535, true},
                                         {502, true}}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(engine.SetPort(port), accepted);
    }
    EXPECT_EQ(engine.Port(), 502) << "the last accepted port";
}

TEST(TClsTCP, DefaultsAndAddress) {
    TClsTCP engine;
    EXPECT_EQ(engine.Address(), "127.0.0.1");
    EXPECT_EQ(engine.Port(), 502);
    EXPECT_EQ(engine.SocketType(), 1);
    EXPECT_EQ(engine.ConnectTimeout(), 3000);
    EXPECT_FALSE(engine.AutoReconnect());
    EXPECT_TRUE(engine.AnyAddress());
    EXPECT_EQ(engine.State(), 0);
    engine.SetAddress("0");
    EXPECT_EQ(engine.Address(), "127.0.0.1") << "\"0\" keeps the address";
    engine.SetAddress("127.0.0.2");
    EXPECT_EQ(engine.Address(), "127.0.0.2");
    const auto& local = engine.LocalAddresses();
    EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
}

TEST(TClsTCP, WritesTheStateWordItIsGiven) {
    TTestPeer peer(TPeerMode::Echo);
    // Declared before the engine, and so destroyed after it, because the engine is given its
    // address to write to.
    std::int32_t connected = 0;
    TClsTCP engine;
    engine.SetStateAddress(&connected);
    ASSERT_TRUE(engine.SetPort(peer.Start()));
    TRecorder<int> states;
    engine.SetStatusCallback([&](int state, const std::string&) { states.Add(state); });
    EXPECT_EQ(engine.Connect(1000), 2);
    ASSERT_TRUE(states.WaitForEntry(1));
    // Read through atomic_ref because the engine may write the word from another thread; a plain
    // read could be a data race.
    EXPECT_EQ(std::atomic_ref<std::int32_t>(connected).load(), 1);
    engine.Close();
    EXPECT_EQ(std::atomic_ref<std::int32_t>(connected).load(), 0);
}

TEST_F(TcpEngineTest, ReceiveCallbackMayCloseTheLink) {
    TTestPeer peer(TPeerMode::Echo);
    UseClient(peer.Start(), true);
    TRecorder<int> closed;
    engine->SetClientReceive([&](const std::uint8_t*, int) {
        // Close is called from inside the engine's own delivery of bytes, so it must not wait for
        // that delivery to finish. The entry added after it shows that it returned.
        engine->Close();
        closed.Add(1);
    });
    ASSERT_TRUE(ConnectAndWait());
    ASSERT_EQ(engine->Write("bye", 3), 3);
    ASSERT_TRUE(closed.WaitForEntry(1));
    // Auto reconnect is on, so 0 here also shows that a Close from the callback is not taken for a
    // lost link.
    EXPECT_EQ(engine->State(), 0);
    EXPECT_EQ(engine->Write("x", 1), -1);
    // The first callback would close the new link too, and it refers to a local recorder that is
    // gone before the engine is.
    engine->SetClientReceive([this](const std::uint8_t* data, int length) { received.Add(data, length); });
    states.Clear();
    ASSERT_TRUE(ConnectAndWait()) << "connects again";
    EXPECT_EQ(engine->Write("hi", 2), 2);
    EXPECT_TRUE(received.WaitForSize(2));
}

// ---- a requester's turn at the client link (the direct read)

namespace {
// Sends the received bytes to a hand-over log in place of the fixture's recorder, so the tests can
// follow them whether or not a requester holds the turn.
class TcpEngineTurn : public TcpEngineTest {
protected:
    TcpEngineTurn() {
        engine->SetClientReceive([this](const std::uint8_t* data, int length) { turnLog.Add(data, length); });
        engine->SetAliveMode(0);
    }
    // turnLog belongs to this class and is destroyed before the base fixture's engine. Closing
    // here ends the link while the log that the receive callback writes to still exists.
    void TearDown() override { engine->Close(); }
    void Send(const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(engine->Write(bytes.data(), int(bytes.size())), int(bytes.size()));
    }
    // Every state word and message-log text since the last clear, the peer's port written "P".
    std::vector<std::string> Told(int port) {
        std::vector<std::string> told;
        for (const int state : StateWords(states.Entries()))
            told.push_back(std::to_string(state));
        for (std::string text : log.texts.Entries()) {
            // Each peer has its own port, so the texts of two runs match only with it replaced.
            // The search restarts after each replacement and ends because "P" brings in no digits.
            for (size_t at; (at = text.find(std::to_string(port))) != text.npos;)
                text.replace(at, std::to_string(port).size(), "P");
            told.push_back(text);
        }
        return told;
    }

    THandOverLog turnLog;
};
} // namespace

TEST_F(TcpEngineTurn, BytesBeforeDuringAndAfterAWaitReachTheReceiverOnceInOrder) {
    TTestPeer peer(TPeerMode::Echo);
    UseClient(peer.Start(), false);
    EXPECT_FALSE(engine->DirectRead().Take()) << "no link, no turn";
    ASSERT_TRUE(ConnectAndWait());
    // The peer echoes, so whatever this sends comes back as received data for the checks to
    // follow.
    const TPeerSend send = [this](const std::vector<uint8_t>& bytes) { Send(bytes); };
    ExpectHandOversInOrder(engine->DirectRead(), turnLog, send);
    ExpectHandOversUnderLoad(engine->DirectRead(), turnLog, send);
    ExpectTurnRefusals(engine->DirectRead(), turnLog, send);
}

// A peer that closes or resets the link while a requester waits in its turn, or just after a turn
// was given back (the reader thread still standing aside), ends the turn, and the engine's reader
// thread tells of the end exactly as it does when no turn was held.
TEST_F(TcpEngineTurn, APeerThatGoesAwayDuringOrAfterAWaitIsToldAsWithoutOne) {
    // The values also index told, one list for each way of holding the turn.
    enum TTurn { NoTurn, Waiting, GivenBack };
    for (const TPeerMode mode : {TPeerMode::Echo, TPeerMode::Reset}) {
        std::vector<std::string> told[3];
        for (const TTurn turnAt : {NoTurn, Waiting, GivenBack}) {
            SCOPED_TRACE(std::string(mode == TPeerMode::Echo ? "closed" : "reset") +
                         (turnAt == Waiting     ? ", waiting"
                          : turnAt == GivenBack ? ", after a turn"
                                                : ""));
            TTestPeer peer(mode);
            const int port = peer.Start();
            UseClient(port, false);
            states.Clear();
            log.texts.Clear();
            pins.Clear();
            ASSERT_TRUE(ConnectAndWait());
            ASSERT_TRUE(WaitForLastPins(TTcpPins::Connect));
            // A connection the peer has not accepted yet would be reset when it stops.
            ASSERT_TRUE(peer.WaitForAccepted(1, 10000));
            TRecorder<bool> taken;
            // Preset to a value other than the expected one, so Ended can only have come from
            // ReadUntil.
            TDirectRead::TWait result = TDirectRead::TWait::Read;
            std::thread holder;
            if (turnAt == Waiting) {
                // ReadUntil blocks, so the turn is held on a thread of its own while this one
                // makes the peer go away. The 60 seconds only bound the wait; the end of the link
                // should finish it long before.
                holder = std::thread([&] {
                    const std::unique_ptr<TDirectTurn> turn = TakeTurn(engine->DirectRead());
                    taken.Add(bool(turn));
                    if (turn)
                        result = turn->ReadUntil(TDirectRead::TClock::now() + std::chrono::seconds(60));
                });
                ASSERT_TRUE(taken.WaitForEntry(true));
            } else if (turnAt == GivenBack) {
                // The turn is a temporary, destroyed as soon as it has been tested, so it is given
                // back before the peer goes away.
                ASSERT_TRUE(TakeTurn(engine->DirectRead()));
            }
            // The echoing peer closes the link by stopping; the other resets it in answer to data,
            // so two bytes are sent to set that off.
            if (mode == TPeerMode::Echo)
                peer.Stop();
            else
                Send({'r', 'q'});
            EXPECT_TRUE(WaitForLastPins(TTcpPins::Disconnect));
            // Joining before result is read makes the holder's write to it visible here and rules
            // out a race.
            if (holder.joinable())
                holder.join();
            if (turnAt == Waiting) {
                EXPECT_EQ(result, TDirectRead::TWait::Ended);
            }
            told[turnAt] = Told(port);
            engine->Close();
        }
        EXPECT_EQ(told[Waiting], told[NoTurn]);
        EXPECT_EQ(told[GivenBack], told[NoTurn]);
        // Three empty lists would also compare equal, so this makes sure that something was told.
        EXPECT_GE(told[NoTurn].size(), 4u) << "states 2, 1, 0 and a message";
    }
}
