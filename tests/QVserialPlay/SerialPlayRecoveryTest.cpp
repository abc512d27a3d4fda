// A scripted device that drops out and comes back, on the road the host builds: the peer device
// (on a socat pty pair or on TCP at 127.0.0.1) -> QVportLink.so or QVwireLink.so -> QVserialPlay.so
// with one unit -> the pass-through QVtapNode.so below it, through which everything is connected,
// run and stopped -> the tag's data map, read by qvmapdump in a second process that holds it from
// the first run to the last. The peer is killed and started again, frozen past its reply time-out,
// or goes away with its serial line; the unit must read again by itself into the same map, and
// Stop -> Run and Disconnect -> Connect must work at once afterwards. The times from the peer's
// return to the first new record are written to tests/kept/recovery/.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "../common/MessageLogProbe.h"
#include "../common/TraceListener.h"
#include "SerialPlayHost.h"

namespace {

using TClock = std::chrono::steady_clock;
constexpr int BoundMs = 30000;    // a wait that involves reconnecting and a read cycle
constexpr int ReconnectMs = 250;  // the TCP/IP port's reconnect interval, set on its page
constexpr int PortTryMs = 1000;   // the RS-232 port's tries to open its line again
constexpr int IntervalMs = 200;   // the unit's read interval, set on its property page
constexpr int SampleIntervalMs = 1000; // the sample's own read interval
constexpr int ReplyMs = 500;      // the device's reply time-out (the sample's)
constexpr int CounterTag = 2;     // the peer counts it up at every read

enum class TOutage {
    Killed,  // the peer ends and a new one starts on the same port or terminal
    Stalled, // the peer is frozen (SIGSTOP) past the reply time-out and goes on (SIGCONT)
    LineGone // the serial line goes (socat ends, the peer with it) and comes back with a new peer
};

struct TCase {
    const char* Name;
    TSerialPlayRig::TPortKind Port;
    TOutage Outage;
};

const TCase Cases[] = {
    {"TcpKilled", TSerialPlayRig::pkTcp, TOutage::Killed},
    {"TcpStalled", TSerialPlayRig::pkTcp, TOutage::Stalled},
    {"SerialKilled", TSerialPlayRig::pkSerial, TOutage::Killed},
    {"SerialStalled", TSerialPlayRig::pkSerial, TOutage::Stalled},
    {"SerialLineGone", TSerialPlayRig::pkSerial, TOutage::LineGone},
};

void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

int32_t Load(const int32_t& word) {
    return std::atomic_ref<const int32_t>(word).load();
}

class SerialPlayRecovery : public testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Trace.Live());
        ASSERT_TRUE(Host.Ready());
        const bool tcp = GetParam().Port == TSerialPlayRig::pkTcp;
        TPinDevice log(tcp ? pcmMessageLog : pcmHostObjects);
        log.Param3 = tcp ? static_cast<void*>(&Log.Sender) : &LogSender;
        PinzSendCommand(Host.Port, log);
        if (tcp) {
            TcpPort = Host.Peer->Port();
            TPropList& rows = *Host.Port->PropList;
            rows[11]->ItemIndex = 1; // Auto ReConnect
            Host.Port->PropertyChange(rows[11], 11, pcChoicePicked, nullptr);
            rows[12]->SetValue(std::to_string(ReconnectMs));
            Host.Port->PropertyChange(rows[12], 12, pcTextCommitted, nullptr);
        }
        void* device = Host.AddDevice("SampleAscii.pas");
        ASSERT_NE(device, nullptr);
        Unit = Host.AddUnit(device, "1");
        ASSERT_NE(Unit, nullptr);
        ASSERT_TRUE(Host.SetInterval(Unit, IntervalMs));
        Guids = Host.UseTags(Unit, {CounterTag});
        ASSERT_EQ(Guids.size(), 1u);
        TLinkData* link = Host.Link(Unit);
        ASSERT_NE(link, nullptr);
        UnitState = link->ConnectState;
        ASSERT_NE(UnitState, nullptr);
        Pin = Host.Host.Load("QVtapNode.so", Host.Plugin);
        ASSERT_NE(Pin, nullptr);
    }
    void TearDown() override {
        if (!Figures.empty()) {
            const std::filesystem::path folder =
                std::filesystem::path(QV_BIN_DIR).parent_path() / "tests/kept/recovery";
            std::filesystem::create_directories(folder);
            std::ofstream(folder / (std::string("Script") + GetParam().Name + ".txt"), std::ios::trunc)
                << Figures;
        }
        Reader.reset();
        if (Pin) {
            Pin->DAQStop(drFirst);
            Pin->Disconnect();
        }
    }

    // Connects through the pass-through node as the host does: a TCP client port connects in the
    // background and the main window asks again.
    bool ConnectPin() {
        if (Pin->Connect(nullptr) == 1 && Load(Host.Port->Connected) == 1)
            return true;
        return WaitFor([&] { return Load(Host.Port->Connected) == 1; }, BoundMs) &&
               Pin->Connect(nullptr) == 1;
    }
    // Waits for a new record of the counter after those read so far; the time it took.
    bool WaitNewRecord(int ms = BoundMs) {
        const std::size_t before = Reader->Read(0).size();
        return Reader->WaitRecords(0, before + 1, ms) && Reader->Read(0).back().State == dsValid;
    }
    void Drain() { Reader->Read(0); }

    void StartPeer() {
        if (GetParam().Port == TSerialPlayRig::pkTcp)
            Host.Peer = std::make_unique<TAsciiPeer>(std::string(), std::vector<std::string>{}, TcpPort);
        else
            Host.Peer = std::make_unique<TAsciiPeer>(Host.Line()->A);
        ASSERT_TRUE(Host.Peer->Ready());
    }
    // The trace lines that came since the last look, kept in Traces.
    std::vector<std::string> NewTraces() {
        std::vector<std::string> lines = Trace.Drain();
        Traces.insert(Traces.end(), lines.begin(), lines.end());
        return lines;
    }
    bool SawTimeOut() {
        for (const std::string& line : NewTraces())
            if (line.find("Timeout1") != std::string::npos)
                return true;
        return false;
    }
    bool Traced(const std::string& text) {
        NewTraces();
        return std::any_of(Traces.begin(), Traces.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    void DropOut() {
        const bool tcp = GetParam().Port == TSerialPlayRig::pkTcp;
        NewTraces();
        switch (GetParam().Outage) {
        case TOutage::Killed:
            Host.Peer.reset();
            if (tcp) {
                // The link is remade: the port says so and is out for more than one attempt.
                ASSERT_TRUE(WaitFor([&] { return Load(Host.Port->Connected) != 1; }, BoundMs));
                EXPECT_TRUE(WaitFor([&] { return Log.Saw("2, Reconnecting TCP/IP Server"); }, BoundMs))
                    << Log.All();
                EXPECT_NE(Load(Host.Port->Connected), 1);
            } else {
                ASSERT_TRUE(WaitFor([&] { return SawTimeOut(); }, BoundMs)) << "the reads time out";
                EXPECT_EQ(Load(Host.Port->Connected), 1);
            }
            break;
        case TOutage::Stalled:
            ASSERT_TRUE(Host.Peer->Signal(SIGSTOP));
            ASSERT_TRUE(WaitFor([&] { return SawTimeOut(); }, BoundMs)) << "the reads time out";
            ASSERT_TRUE(WaitFor([&] { return SawTimeOut(); }, BoundMs)) << "and go on timing out";
            EXPECT_EQ(Load(Host.Port->Connected), 1);
            break;
        case TOutage::LineGone:
            Host.Line()->Stop();
            Host.Peer.reset();
            ASSERT_TRUE(WaitFor([&] { return Log.Saw("ejected used comm port"); }, BoundMs)) << Log.All();
            EXPECT_EQ(Load(Host.Port->Connected), 0);
            EXPECT_TRUE(WaitFor([&] { return Load(*UnitState) == 0; })) << "the unit below is disconnected";
            break;
        }
        Drain();
    }
    TClock::time_point ComeBack() {
        switch (GetParam().Outage) {
        case TOutage::Stalled:
            EXPECT_TRUE(Host.Peer->Signal(SIGCONT));
            break;
        case TOutage::LineGone:
            Host.Line()->Start();
            [[fallthrough]];
        case TOutage::Killed:
            StartPeer();
            break;
        }
        return TClock::now();
    }
    static long long MsSince(TClock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    }
    void Figure(const std::string& event, long long ms) {
        const bool tcp = GetParam().Port == TSerialPlayRig::pkTcp;
        const std::string line =
            std::string("Script") + GetParam().Name + ": " + event + " -> first new record " +
            std::to_string(ms) + " ms (unit interval " + std::to_string(IntervalMs) + " ms, reply time-out " +
            std::to_string(ReplyMs) + " ms" +
            (tcp ? ", reconnect interval " + std::to_string(ReconnectMs) + " ms)"
             : GetParam().Outage == TOutage::LineGone ? ", port tried again each " + std::to_string(PortTryMs) + " ms)"
                                                      : std::string(")"));
        std::printf("%s\n", line.c_str());
        Figures += line + "\n";
    }

    TTraceListener Trace;
    TSerialPlayHost Host{GetParam().Port};
    TMessageLog Log;
    TqzTrace* LogSender = &Log.Sender;
    int TcpPort = 0;
    void* Unit = nullptr;
    const int32_t* UnitState = nullptr;
    TPinzQV* Pin = nullptr;
    std::vector<std::string> Guids;
    std::unique_ptr<TMapReader> Reader;
    std::vector<std::string> Traces;
    std::string Figures;
};

TEST_P(SerialPlayRecovery, UnitReadsAgainByItselfIntoItsMapAndStopRunAndReconnectWorkAtOnce) {
    ASSERT_TRUE(ConnectPin()) << Log.All();
    ASSERT_TRUE(WaitFor([&] { return Load(*UnitState) == 1; }));
    ASSERT_TRUE(Pin->DAQRun(drFirst));
    Reader = std::make_unique<TMapReader>(Guids);
    ASSERT_TRUE(WaitNewRecord()) << "the first samples";

    DropOut();
    if (HasFatalFailure())
        return;
    const TClock::time_point back = ComeBack();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WaitNewRecord()) << "port " << Load(Host.Port->Connected) << ", unit " << Load(*UnitState)
                                 << "\n"
                                 << Log.All();
    const long long backMs = MsSince(back);
    Figure("peer back", backMs);
    // Within one reconnect interval (or one try of the port), one unit interval of the sample and a
    // reply time-out; twice that on a loaded machine.
    EXPECT_LT(backMs, 2 * (std::max(ReconnectMs, PortTryMs) + SampleIntervalMs + ReplyMs));
    EXPECT_EQ(Load(Host.Port->Connected), 1);
    EXPECT_EQ(Load(*UnitState), 1);
    EXPECT_EQ(GuidToText((*Host.Tags(Unit))[CounterTag]->Guid), Guids[0]);

    // Stop and Run: the map the reader still holds is taken again and goes on.
    Pin->DAQStop(drFirst);
    Drain();
    const TClock::time_point run = TClock::now();
    ASSERT_TRUE(Pin->DAQRun(drFirst));
    ASSERT_TRUE(WaitNewRecord()) << Log.All();
    Figure("Stop -> Run", MsSince(run));

    // Disconnect and Connect, then Run.
    Pin->Disconnect();
    EXPECT_TRUE(WaitFor([&] { return Load(*UnitState) == 0; }));
    Drain();
    const TClock::time_point connect = TClock::now();
    ASSERT_TRUE(ConnectPin()) << Log.All();
    ASSERT_TRUE(Pin->DAQRun(drFirst));
    ASSERT_TRUE(WaitNewRecord()) << Log.All();
    Figure("Disconnect -> Connect -> Run", MsSince(connect));
    for (const char* failure : {"add daqrun_io fail", "daqrun fail", "SetOpenMemory fail"})
        EXPECT_FALSE(Traced(failure)) << failure;
}

INSTANTIATE_TEST_SUITE_P(Outages, SerialPlayRecovery, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
