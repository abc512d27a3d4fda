// The engine as a server of plain clients on loopback addresses.
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "TcpEngineFixture.h"
#include "TcpTestPeer.h"

namespace {
// Waits, yielding, until condition holds or the bound passes (for values the engine only exposes).
bool WaitUntil(const std::function<bool()>& condition, int boundMs = WaitBoundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Server receive blocks, checked as they come: never two at once, each from one client only.
struct TBlockCheck {
    // Take sets this on entry and clears it before leaving. An exchange that returns true means
    // another thread was still inside, which counts as an overlap.
    std::atomic<bool> inside{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> mixed{0};
    std::map<char, long> bytes; // written inside a delivery; read once the deliveries are in
    TRecorder<int> deliveries;

    void Take(const std::uint8_t* data, int length) {
        if (inside.exchange(true))
            ++overlaps;
        // The first byte stands for the sender, since each client sends one repeated letter.
        // Reading it requires a length of at least 1.
        const char first = char(data[0]);
        if (std::any_of(data, data + length, [first](std::uint8_t b) { return char(b) != first; }))
            ++mixed;
        // The map has no lock of its own and relies on deliveries not overlapping. It is updated
        // before deliveries.Add, so a thread that WaitForTotal has released sees the finished
        // sums.
        bytes[first] += length;
        inside = false;
        deliveries.Add(length);
    }
    bool WaitForTotal(long total) {
        return deliveries.WaitFor(
            [total](const auto& all) { return std::accumulate(all.begin(), all.end(), 0L) == total; });
    }
};
} // namespace

class TcpServerTest : public TcpEngineTest {
protected:
    TcpServerTest() {
        engine->SetServerReceive([this](const std::uint8_t* data, int length) { check.Take(data, length); });
    }
    int Listen(const std::string& address = "127.0.0.1") {
        engine->SetSocketType(0);
        engine->SetAnyAddress(address == "0.0.0.0");
        engine->SetAddress(address);
        int result = -1;
        for (int tries = 0; tries < 5 && result != 1; ++tries) { // a free port may be taken meanwhile
            // The port is released before the engine binds it, so each try takes a new one. The
            // member ends up with the port of the last try, which is where the clients must
            // connect.
            port = FreeLoopbackPort();
            EXPECT_TRUE(engine->SetPort(port));
            result = engine->Connect(1000);
        }
        return result;
    }
    // A client's connect can finish in the kernel's queue before the engine accepts it, so a Write
    // straight after connecting could miss it. The local port in the text tells two clients of the
    // same address apart.
    bool WaitForAccepted(const TTestClient& client) {
        return log.WaitForText("TCP/IP Server client accepted : 127.0.0.1:" +
                               std::to_string(client.LocalPort()));
    }

    int port = 0;
    TBlockCheck check;
};

TEST_F(TcpServerTest, TwoClientsShareOneStream) {
    ASSERT_EQ(Listen(), 1);
    EXPECT_EQ(engine->State(), 1);
    EXPECT_EQ(engine->Connect(1000), 1) << "listening already";
    EXPECT_EQ(engine->Write("none", 4), 0) << "no client: nothing written";

    TTestClient first(port), second(port);
    ASSERT_TRUE(WaitForAccepted(first));
    ASSERT_TRUE(WaitForAccepted(second));
    EXPECT_EQ(engine->Write("abc", 3), 3) << "the bytes written";
    EXPECT_EQ(first.Receive(3), "abc");
    EXPECT_EQ(second.Receive(3), "abc");

    constexpr int Blocks = 300, BlockSize = 512;
    auto send = [](TTestClient& client, char letter) {
        for (int i = 0; i < Blocks; ++i)
            client.Send(std::string(BlockSize, letter));
    };
    // Two threads send at once so that the engine has data from both clients waiting together,
    // which gives overlaps and mixed blocks a chance to show.
    std::thread a(send, std::ref(first), 'A'), b(send, std::ref(second), 'B');
    a.join();
    b.join();
    // The total is 2 * 300 * 512 = 307200 bytes. This wait must come before check.bytes is read,
    // because the map is filled on the delivering side.
    ASSERT_TRUE(check.WaitForTotal(2L * Blocks * BlockSize));
    EXPECT_EQ(check.overlaps, 0) << "handlers see one block at a time";
    EXPECT_EQ(check.mixed, 0) << "a block holds one client's bytes";
    EXPECT_EQ(check.bytes['A'], long(Blocks) * BlockSize);
    EXPECT_EQ(check.bytes['B'], long(Blocks) * BlockSize);

    second.Close();
    // The engine learns of the close in its own time. A Write before the count falls to 1 could
    // still try the departed client and log the error that is ruled out below.
    ASSERT_TRUE(WaitUntil([&] { return engine->ServerClientCount() == 1; }));
    EXPECT_EQ(engine->Write("xyz", 3), 3);
    EXPECT_EQ(first.Receive(3), "xyz");
    EXPECT_EQ(log.Count("TCP/IP Server write error!"), 0u) << "the client that left got nothing";

    engine->Close();
    EXPECT_EQ(engine->State(), 0);
    EXPECT_TRUE(first.SeesEnd());
    // A fresh client whose connect is refused closes its own socket, so Connected() is false.
    EXPECT_FALSE(TTestClient(port).Connected()) << "no longer listening";
}

TEST_F(TcpServerTest, AllowListRefusesOtherPeers) {
    engine->SetAllowedPeers({"127.0.0.2"});
    ASSERT_EQ(Listen("0.0.0.0"), 1);
    TTestClient refused(port, "127.0.0.1"), allowed(port, "127.0.0.2");
    // Even the refused client connects, because the kernel completes the handshake before the
    // engine sees who it is. The refusal shows afterwards as the closed connection.
    ASSERT_TRUE(refused.Connected());
    EXPECT_TRUE(
        log.WaitForText("TCP/IP Server client refused : 127.0.0.1:" + std::to_string(refused.LocalPort())));
    EXPECT_TRUE(refused.SeesEnd());
    EXPECT_TRUE(
        log.WaitForText("TCP/IP Server client accepted : 127.0.0.2:" + std::to_string(allowed.LocalPort())));
    EXPECT_EQ(engine->Write("ok", 2), 2);
    EXPECT_EQ(allowed.Receive(2), "ok");
    EXPECT_EQ(engine->ServerClientCount(), 1);
}

TEST_F(TcpServerTest, ListeningAddressDecidesWhereClientsReachIt) {
    for (const auto& [address, reached] : {std::pair{"0.0.0.0", true}, {"127.0.0.1", false}}) {
        SCOPED_TRACE(address);
        ASSERT_EQ(Listen(address), 1);
        EXPECT_EQ(TTestClient(port, "127.0.0.1", "127.0.0.2").Connected(), reached);
        EXPECT_TRUE(TTestClient(port).Connected());
        engine->Close();
    }
}

TEST_F(TcpServerTest, PortInUseFailsToListen) {
    TTestPeer holder(TPeerMode::Silent);
    engine->SetSocketType(0);
    engine->SetAnyAddress(false);
    // The holder goes on listening on this port, so the engine's bind must fail. Listen() would
    // not do here, since it picks another port for every try.
    ASSERT_TRUE(engine->SetPort(holder.Start()));
    EXPECT_EQ(engine->Connect(1000), -1);
    EXPECT_TRUE(log.WaitForText("TCP Server active fail : 127.0.0.1"));
}

TEST_F(TcpServerTest, HandlerFailureDropsOnlyThatClient) {
    engine->SetServerReceive([](const std::uint8_t* data, int length) {
        if (std::string(reinterpret_cast<const char*>(data), std::size_t(length)) == "boom")
            throw std::runtime_error("handler failed");
    });
    ASSERT_EQ(Listen(), 1);
    TTestClient failing(port), other(port);
    ASSERT_TRUE(WaitForAccepted(failing));
    ASSERT_TRUE(WaitForAccepted(other));
    failing.Send("boom");
    EXPECT_TRUE(failing.SeesEnd());
    // The failing client can see its end before the engine has updated its count, so the count is
    // waited for before writing to the remaining client.
    ASSERT_TRUE(WaitUntil([&] { return engine->ServerClientCount() == 1; }));
    EXPECT_EQ(engine->Write("still", 5), 5);
    EXPECT_EQ(other.Receive(5), "still");
}

// A client that takes nothing is dropped after the write time-out; the others keep getting data.
TEST_F(TcpServerTest, StuckClientIsDropped) {
    // Also the write time-out; long enough that a loaded machine cannot hold the reading client up as long.
    engine->SetConnectTimeout(2000);
    ASSERT_EQ(Listen(), 1);
    TTestClient stuck(port), reading(port);
    ASSERT_TRUE(WaitForAccepted(stuck));
    ASSERT_TRUE(WaitForAccepted(reading));
    std::atomic<bool> done{false};
    std::thread drain([&] {
        // Each Receive lasts at most 100 ms, so the thread notices done soon after the writing
        // loop ends.
        while (!done)
            reading.Receive(1 << 20, 100);
    });
    const std::string chunk(1 << 16, 'w');
    int result = 0;
    // The stuck client's buffers fill up because nothing reads them, and then a write to it has to
    // time out. The loop stops when the count drops. Its limit of 4096 blocks of 65536 bytes, 256
    // MiB, keeps the test finite if no client is dropped.
    for (int i = 0; i < 4096 && engine->ServerClientCount() == 2; ++i)
        result = engine->Write(chunk.data(), int(chunk.size()));
    done = true;
    drain.join();
    // The result is that of the last Write alone, 65536, and not a sum over the loop.
    EXPECT_EQ(result, int(chunk.size())) << "the reading client got every block";
    EXPECT_TRUE(log.WaitForText("TCP/IP Server write error! : 127.0.0.1, Connection timed out"));
    EXPECT_TRUE(WaitUntil([&] { return engine->ServerClientCount() == 1; }));
}

// A handler that closes the port on a client's thread while the other client keeps sending.
TEST_F(TcpServerTest, HandlerMayCloseThePort) {
    TRecorder<int> closed;
    engine->SetServerReceive([&](const std::uint8_t* data, int length) {
        if (std::string(reinterpret_cast<const char*>(data), std::size_t(length)).find("close") !=
            std::string::npos) {
            engine->Close();
            // The entry is added after Close returns, so waiting for it also proves that closing
            // from inside a delivery does not block for good.
            closed.Add(1);
        }
    });
    ASSERT_EQ(Listen(), 1);
    TTestClient closing(port), busy(port);
    ASSERT_TRUE(WaitForAccepted(closing));
    ASSERT_TRUE(WaitForAccepted(busy));
    std::thread sender([&] {
        // Connected() stays true after the server closes, because Send leaves the socket open on
        // failure. The later sends then just return, and the loop ends by its count.
        for (int i = 0; i < 2000 && busy.Connected(); ++i)
            busy.Send(std::string(256, 'b'));
    });
    closing.Send("close");
    ASSERT_TRUE(closed.WaitForEntry(1));
    EXPECT_TRUE(closing.SeesEnd());
    EXPECT_TRUE(busy.SeesEnd());
    sender.join();
    EXPECT_EQ(engine->State(), 0);
    ASSERT_EQ(Listen(), 1) << "listens again";
}
