// Round trips of a 12-byte request (a Modbus TCP read request) to an echo peer on 127.0.0.1: written
// through the connection engine and answered through its reader thread and receive callback; the
// same through the QVwireLink plug-in (SendData, and a read handler registered with the port), once
// waited for as the Modbus master waits (the port's direct read: the waiting thread reads the socket
// and runs the read handlers itself) and once through the port's reader thread; and a plain blocking
// socket that sends and receives on the benchmark's own thread. The runs are repeated and
// interleaved; the last line gives the ratio of the median rates, plug-in / blocking socket.
#include <QApplication>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BenchRatio.h"
#include "ClsTCP.h"
#include "PinzCodes.h"
#include "PinzLoader.h"
#include "QVDirectRead.h"
#include "QVWaitWord.h"
#include "QVwireLinkConst.h"
#include "TcpTestPeer.h"
#include "_HPinDevice.h"

namespace {

constexpr unsigned char Request[12] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06,
                                       0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
constexpr int RequestBytes = sizeof Request;
constexpr auto AnswerBound = std::chrono::seconds(5);

// Counts answered bytes and wakes the benchmark's thread when a whole answer is in, as the Modbus
// master's receive queue wakes its waiting request.
class TAnswerWait {
public:
    void Add(int length) {
        received += length;
        arrived.Notify();
    }
    bool WaitFor(long long total) {
        return arrived.WaitUntil(TWaitWord::TClock::now() + AnswerBound, [&] { return received >= total; });
    }
    // The same wait, reading the port on this thread while it holds the port's turn; the rest
    // comes through the port's reader thread when the turn went back to it.
    bool ReadFor(long long total, TDirectTurn& turn) {
        const auto deadline = TDirectRead::TClock::now() + AnswerBound;
        while (turn && received < total)
            if (turn.ReadUntil(deadline) == TDirectRead::TWait::Deadline)
                return false;
        return WaitFor(total);
    }

private:
    std::atomic<long long> received{0};
    TWaitWord arrived;
};

void BM_EngineRoundTrip(benchmark::State& state) {
    TTestPeer peer(TPeerMode::Echo);
    TClsTCP engine;
    engine.SetPort(peer.Start());
    TAnswerWait answers;
    TAnswerWait connected;
    engine.SetClientReceive([&](const std::uint8_t*, int length) { answers.Add(length); });
    engine.SetStatusCallback([&](int status, const std::string&) {
        if (status == 1)
            connected.Add(1);
    });
    if (engine.Connect(1000) != 2 || !connected.WaitFor(1)) {
        state.SkipWithError("no connection to the echo peer");
        return;
    }
    long long expected = 0;
    for (auto _ : state) {
        expected += RequestBytes;
        if (engine.Write(Request, RequestBytes) != RequestBytes || !answers.WaitFor(expected)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    engine.Close();
}

// The port's read handler: counts the answer bytes.
void OnPortRead(void* answers, void*, int, int length, const void*) {
    static_cast<TAnswerWait*>(answers)->Add(length);
}

// Waits for the port's connected field, running the main thread's queue as a host does (the port
// writes the field again from there after the shell has stored Connect's result).
bool WaitForConnected(const TPinzQV& port) {
    const auto deadline = std::chrono::steady_clock::now() + AnswerBound;
    while (std::atomic_ref<const int32_t>(port.Connected).load() != 1)
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        else
            QCoreApplication::processEvents();
    return true;
}

// direct: each answer is read by the benchmark's thread through the port's direct read.
void PluginRoundTrips(benchmark::State& state, bool direct) {
    TPinzEntries library;
    void* module = PINZ_LoadDll(QV_BIN_DIR "/Plugin/QVwireLink.so", library);
    TPinzQV* port =
        module ? library.Create(QCoreApplication::instance(), nullptr, ntDevice, false, nullptr) : nullptr;
    if (!port) {
        state.SkipWithError("QVwireLink.so cannot be loaded");
        PINZ_FreeDll(module);
        return;
    }
    TTestPeer peer(TPeerMode::Echo);
    (*port->PropList)[WireLink::rowPort]->SetValue(std::to_string(peer.Start()));
    TAnswerWait answers;
    DoNotifyUpdate handler;
    handler.Function = &OnPortRead;
    handler.Object = &answers;
    port->SetAddReadEvent(port, handler);
    TPinDevice offer(pcmDirectRead);
    PinzSendCommand(port, offer);
    TDirectRead* reader = direct ? PinzReply<pcmDirectRead>(offer) : nullptr;
    if (port->Connect(nullptr) != 2 || !WaitForConnected(*port) || (direct && !reader)) {
        state.SkipWithError("no connection to the echo peer");
    } else {
        long long expected = 0;
        for (auto _ : state) {
            expected += RequestBytes;
            TDirectTurn turn(reader);
            if (port->SendData(Request, RequestBytes) != RequestBytes ||
                !(direct ? answers.ReadFor(expected, turn) : answers.WaitFor(expected))) {
                state.SkipWithError("no answer");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
    }
    port->Disconnect();
    library.Delete(port);
    QCoreApplication::processEvents();
    PINZ_FreeDll(module);
}

void BM_PluginRoundTrip(benchmark::State& state) {
    PluginRoundTrips(state, true);
}

void BM_PluginReaderRoundTrip(benchmark::State& state) {
    PluginRoundTrips(state, false);
}

int BlockingClient(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &peer.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        ::close(fd);
        return -1;
    }
    timeval bound = {5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    return fd;
}

bool BlockingRoundTrip(int fd) {
    if (::send(fd, Request, RequestBytes, MSG_NOSIGNAL) != RequestBytes)
        return false;
    unsigned char answer[RequestBytes];
    for (int got = 0; got < RequestBytes;) {
        const ssize_t n = ::recv(fd, answer + got, std::size_t(RequestBytes - got), 0);
        if (n <= 0)
            return false;
        got += int(n);
    }
    return true;
}

void BM_BlockingSocketRoundTrip(benchmark::State& state) {
    TTestPeer peer(TPeerMode::Echo);
    const int fd = BlockingClient(peer.Start());
    if (fd < 0) {
        state.SkipWithError("no connection to the echo peer");
        return;
    }
    for (auto _ : state) {
        if (!BlockingRoundTrip(fd)) {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
}

} // namespace

BENCHMARK(BM_EngineRoundTrip)->UseRealTime();
BENCHMARK(BM_PluginRoundTrip)->UseRealTime();
BENCHMARK(BM_PluginReaderRoundTrip)->UseRealTime();
BENCHMARK(BM_BlockingSocketRoundTrip)->UseRealTime();

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("TCP round trips, plug-in / blocking socket", "BM_PluginRoundTrip/real_time",
                        "BM_BlockingSocketRoundTrip/real_time", ItemsPerSecond);
    benchmark::Shutdown();
    return 0;
}
