// A device that drops out and comes back, on the whole road as the host builds it: nodecell_slave
// (Modbus TCP on 127.0.0.1, or RTU on a socat pty pair) -> QVwireLink.so or QVportLink.so ->
// QVpollDeck.so -> QVnodeHub.so with one unit and the unit poller it loads -> the pass-through
// QVtapNode.so below the device, through which everything is connected, run and stopped -> the I/Os'
// data maps, read by qvmapdump in a second process that holds them from the first run to the last.
// The slave is killed and started again, or frozen past the time-outs and let go on; the unit must
// come back by itself with the same maps, and Stop -> Run and Disconnect -> Connect must work at
// once afterwards. The times from the slave's return to the first new record are written to
// tests/kept/recovery/.
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../common/MessageLogProbe.h"
#include "../datamap/DataMapPeers.h"
#include "../QVportLink/PortLinkPty.h"
#include "HubHost.h"
#include "HubWait.h"
#include "MbmPeers.h"
#include "NodeHubConst.h"
#include "QVIOList.h"
#include "QVPaths.h"

using namespace NodeHub;

namespace {

using TClock = std::chrono::steady_clock;
constexpr int BoundMs = 30000;       // a wait that involves reconnecting, checking and a read cycle
constexpr int ReconnectMs = 250;     // the TCP/IP port's reconnect interval, set on its page
constexpr int RecoveryCheckMs = 1000; // the given-up unit's recovery check, and the serial port's retry
constexpr int IntervalMs = 100;      // the unit's Repeat Interval, set on its page

int32_t Load(const int32_t* word) {
    return std::atomic_ref<const int32_t>(*word).load();
}

enum class TBusLine { Tcp, Rtu };
enum class TOutage {
    Killed,  // the slave ends and a new one starts on the same port or terminal
    Stalled, // the slave is frozen (SIGSTOP) past the time-outs and goes on (SIGCONT)
    PortGone // the serial device goes away with the slave (socat ends) and both come back
};

struct TCase {
    const char* Name;
    TBusLine Line;
    TOutage Outage;
    const char* Device; // with identification (ChainMeter) or without (PlainMeter)
};

const TCase Cases[] = {
    {"TcpKilledIdentified", TBusLine::Tcp, TOutage::Killed, "ChainMeter.dev"},
    {"TcpKilledPlain", TBusLine::Tcp, TOutage::Killed, "PlainMeter.dev"},
    {"TcpStalledIdentified", TBusLine::Tcp, TOutage::Stalled, "ChainMeter.dev"},
    {"TcpStalledPlain", TBusLine::Tcp, TOutage::Stalled, "PlainMeter.dev"},
    {"RtuKilledIdentified", TBusLine::Rtu, TOutage::Killed, "ChainMeter.dev"},
    {"RtuKilledPlain", TBusLine::Rtu, TOutage::Killed, "PlainMeter.dev"},
    {"RtuStalledPlain", TBusLine::Rtu, TOutage::Stalled, "PlainMeter.dev"},
    {"RtuPortGoneIdentified", TBusLine::Rtu, TOutage::PortGone, "ChainMeter.dev"},
    {"RtuPortGonePlain", TBusLine::Rtu, TOutage::PortGone, "PlainMeter.dev"},
};

void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

// The figures of one case, a line per event, in tests/kept/recovery/<case>.txt for the note.
void KeepFigures(const std::string& name, const std::string& lines) {
    const std::filesystem::path folder =
        std::filesystem::path(QV_BIN_DIR).parent_path() / "tests/kept/recovery";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (name + ".txt"), std::ios::trunc) << lines;
}

class Recovery : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        for (const char* file :
             {"QVwireLink.so", "QVportLink.so", "QVpollDeck.so", "QVnodeCell.so", "QVtapNode.so"})
            if (!std::filesystem::exists(ProgramFile(std::string("Plugin/") + file)))
                GTEST_SKIP() << file << " is not built";
        if (GetParam().Line == TBusLine::Tcp)
            MakeTcpPort();
        else
            MakeSerialPort();
        ASSERT_NE(Port, nullptr);
        ASSERT_NE(Master, nullptr);
        // The port's messages go to the log too: the TCP/IP port takes the sender, the RS-232 port
        // the host's pointer to it.
        TPinDevice log(GetParam().Line == TBusLine::Tcp ? pcmMessageLog : pcmHostObjects);
        log.Param3 = GetParam().Line == TBusLine::Tcp ? static_cast<void*>(&Log.Sender) : &LogSender;
        PinzSendCommand(Port, log);
        // Short time-outs and reconnect interval keep the outages short.
        (*Master->PropList)[6]->SetValue("500"); // Timeout
        Host.Hub = Host.Load("QVnodeHub.so", Master);
        ASSERT_NE(Host.Hub, nullptr);
        Host.Send(cdOwner37, &Host.Tree);
        TqzTrace* sender = &Log.Sender;
        Host.Send(cdMsgLog, nullptr, nullptr, {}, &sender);
        const std::string file = std::string(QV_TEST_DATA_DIR "/") + GetParam().Device;
        ASSERT_EQ(Host.AddDevice(file, &DeviceNode), 0);
        ASSERT_EQ(Host.AddUnit(DeviceNode, file, 1, &UnitNode), 0);
        // Reads every 100 ms, not every second: a stalled slave is given up sooner.
        ASSERT_TRUE(Host.SetRepeatInterval(UnitNode, IntervalMs));
        State = static_cast<const int32_t*>(Host.Send(cdUnitTree, UnitNode).Param3);
        ASSERT_NE(State, nullptr);
        TPinDevice status(22);
        PinzSendCommand(Master, status);
        MasterState = static_cast<const int32_t*>(status.Param3);
        ASSERT_NE(MasterState, nullptr);
        // The host's node below the device: connect, run and stop go through it.
        Pin = Host.Load("QVtapNode.so", Host.Hub);
        ASSERT_NE(Pin, nullptr);
    }
    void TearDown() override {
        if (!Figures.empty())
            KeepFigures(GetParam().Name, Figures);
        Reader.reset();
        if (Pin) {
            Pin->DAQStop(drFirst);
            Pin->Disconnect();
        }
    }

    void MakeTcpPort() {
        StartSlave();
        ASSERT_TRUE(Slave->Ready());
        TcpPort = Slave->ReadyLine().substr(6);
        ASSERT_TRUE(Host.LoadTcpMaster(TcpPort, &Port, &Master));
        (*Port->PropList)[12]->SetValue(std::to_string(ReconnectMs)); // ReConnect Intervel
    }
    void MakeSerialPort() {
        Pair = std::make_unique<TSerialPair>();
        StartSlave();
        ASSERT_TRUE(Slave->Ready());
        Port = Host.Load("QVportLink.so", nullptr);
        ASSERT_NE(Port, nullptr);
        ASSERT_TRUE(UsePtyLine(Port, Pair->B(), Settings));
        Master = Host.Load("QVpollDeck.so", Port);
    }
    void StartSlave() {
        std::vector<std::string> argv{QV_NODECELL_SLAVE};
        if (GetParam().Line == TBusLine::Rtu)
            argv.insert(argv.end(), {"rtu", Pair->A()});
        else if (!TcpPort.empty())
            argv.push_back(TcpPort);
        Slave = std::make_unique<TPeerProcess>(argv, "ready");
    }

    // Connects through the pass-through node as the host does: a TCP client port connects in the
    // background, and the master below it connects only to a connected port.
    bool ConnectPin() {
        if (Pin->Connect(nullptr) == 1 && Load(MasterState) == 1)
            return true;
        return WaitFor([&] { return Load(&Port->Connected) == 1; }) && Pin->Connect(nullptr) == 1;
    }
    bool UnitConnected() {
        return WaitFor([&] { return Load(State) == 1; }, BoundMs);
    }
    TTList<TIOList*>& IOs() { return *static_cast<TTList<TIOList*>*>(Host.Send(cdIOList, UnitNode).Param3); }

    // Connected, running, the maps published and held by the reader process.
    void StartAcquisition() {
        ASSERT_TRUE(ConnectPin()) << Log.All();
        ASSERT_TRUE(UnitConnected()) << "unit state " << Load(State) << "\n" << Log.All();
        TTList<TIOList*>& ios = IOs();
        ASSERT_EQ(ios.count, 2);
        for (TIOList* io : ios)
            io->InUse = 1;
        ASSERT_TRUE(Pin->DAQRun(drFirst));
        ASSERT_TRUE(WaitFor([&] { return ios[0]->DataMap && ios[1]->DataMap; }));
        Guids = {ios[0]->Guid, ios[1]->Guid};
        Reader = std::make_unique<TMapDump>(
            std::vector<std::string>{"-r", GuidToText(Guids[0]), GuidToText(Guids[1])});
        ASSERT_TRUE(WaitForValid()) << "the first samples";
    }

    // Takes the first I/O's records the reader has not given yet.
    void Drain() {
        std::vector<TRecordLine> got;
        Reader->Read(0, got);
        Seen.insert(Seen.end(), got.begin(), got.end());
    }
    // Waits for a new valid record of the first I/O; the records taken meanwhile land in Seen.
    bool WaitForValid(int ms = BoundMs) {
        std::vector<TRecordLine> got;
        return WaitFor(
            [&] {
                Reader->Read(0, got);
                Seen.insert(Seen.end(), got.begin(), got.end());
                return std::any_of(got.begin(), got.end(), [](const TRecordLine& r) { return r.State == 1; });
            },
            ms);
    }
    bool SawNoSample() const {
        return std::any_of(Seen.begin(), Seen.end(), [](const TRecordLine& r) { return r.State == 0; });
    }

    // The outage until the unit no longer reads: the truth of every node's state meanwhile.
    void DropOut() {
        if (GetParam().Outage == TOutage::PortGone) {
            Pair->Stop();
            Slave->Stop();
            // The port is ejected: the nodes below it are stopped and disconnected, and say so.
            ASSERT_TRUE(WaitFor([&] { return Log.Saw("ejected used comm port"); }, BoundMs)) << Log.All();
            EXPECT_EQ(Load(&Port->Connected), 0);
            EXPECT_TRUE(WaitFor([&] { return Load(MasterState) == 0 && Load(State) == 0; }))
                << "master " << Load(MasterState) << ", unit " << Load(State);
            return;
        }
        if (GetParam().Outage == TOutage::Killed)
            Slave->Stop();
        else
            ASSERT_TRUE(Slave->Signal(SIGSTOP));
        if (GetParam().Line == TBusLine::Tcp && GetParam().Outage == TOutage::Killed) {
            // The link is remade: the port, the master and the unit say so.
            ASSERT_TRUE(WaitFor([&] { return Load(&Port->Connected) != 1; }, BoundMs));
            EXPECT_TRUE(WaitFor([&] { return Load(MasterState) != 1 && Load(State) != 1; }))
                << "master " << Load(MasterState) << ", unit " << Load(State);
            // Out for more than one attempt to connect again.
            EXPECT_TRUE(WaitFor([&] { return Log.Saw("2, Reconnecting TCP/IP Server"); }, BoundMs))
                << Log.All();
            EXPECT_NE(Load(&Port->Connected), 1);
            EXPECT_NE(Load(MasterState), 1);
        } else {
            // The line stays; the unit that no longer answers is given up.
            ASSERT_TRUE(WaitFor([&] { return Load(State) == -1; }, BoundMs)) << Load(State) << "\n"
                                                                             << Log.All();
            EXPECT_EQ(Load(&Port->Connected), 1);
            EXPECT_EQ(Load(MasterState), 1);
        }
        // The I/O whose read was given up, or every I/O when the link went, has a record of no sample.
        std::vector<TRecordLine> got;
        EXPECT_TRUE(WaitFor([&] {
            for (int io = 0; io < 2; ++io) {
                Reader->Read(io, got);
                Seen.insert(Seen.end(), got.begin(), got.end());
            }
            return SawNoSample();
        })) << "the maps say that the values stopped";
        Seen.clear();
    }
    // The slave is there again; the time of its return.
    TClock::time_point ComeBack() {
        if (GetParam().Outage == TOutage::PortGone)
            Pair->Start();
        if (GetParam().Outage != TOutage::Stalled) {
            StartSlave();
            EXPECT_TRUE(Slave->Ready());
        } else {
            EXPECT_TRUE(Slave->Signal(SIGCONT));
        }
        return TClock::now();
    }
    static long long MsSince(TClock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    }
    void Figure(const std::string& event, long long ms) {
        const std::string line =
            std::string(GetParam().Name) + ": " + event + " -> first new record " + std::to_string(ms) +
            " ms (unit interval " + std::to_string(IntervalMs) + " ms, master time-out 500 ms" +
            (GetParam().Line == TBusLine::Tcp ? ", reconnect interval " + std::to_string(ReconnectMs) + " ms)"
             : GetParam().Outage == TOutage::PortGone ? ", port tried again each " + std::to_string(RecoveryCheckMs) + " ms)"
                                                      : ")");
        std::printf("%s\n", line.c_str());
        Figures += line + "\n";
    }

    TMessageLog Log;
    TqzTrace* LogSender = &Log.Sender;
    THubHost Host;
    std::unique_ptr<TSerialPair> Pair;
    std::unique_ptr<TPeerProcess> Slave;
    std::string TcpPort;
    pugi::xml_document Settings;
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
    TPinzQV* Pin = nullptr;
    void* DeviceNode = nullptr;
    void* UnitNode = nullptr;
    const int32_t* State = nullptr;
    const int32_t* MasterState = nullptr;
    std::vector<GUID> Guids;
    std::unique_ptr<TMapDump> Reader;
    std::vector<TRecordLine> Seen;
    std::string Figures;
};

TEST_P(Recovery, UnitComesBackByItselfWithItsMapsAndStopRunAndReconnectWorkAtOnce) {
    StartAcquisition();
    if (HasFatalFailure())
        return;

    DropOut();
    if (HasFatalFailure())
        return;
    const TClock::time_point back = ComeBack();
    ASSERT_TRUE(WaitForValid()) << "unit " << Load(State) << ", master " << Load(MasterState) << ", port "
                                << Load(&Port->Connected) << "\n"
                                << Log.All();
    const long long backMs = MsSince(back);
    Figure("slave back", backMs);
    // Within one recovery check (or reconnect interval, which is shorter) and one unit interval;
    // four times that on a loaded machine (no tighter than the bound of the earlier, longer settings).
    EXPECT_LT(backMs, 4 * (RecoveryCheckMs + IntervalMs));
    // The identification's answer reaches the unit's state on the main thread, maybe after the
    // first record.
    EXPECT_TRUE(WaitFor([&] { return Load(State) == 1; })) << "unit " << Load(State);
    EXPECT_EQ(Load(MasterState), 1);
    EXPECT_EQ(Load(&Port->Connected), 1);
    TTList<TIOList*>& ios = IOs();
    EXPECT_EQ(ios[0]->Guid, Guids[0]);
    EXPECT_TRUE(ios[0]->DataMap && ios[1]->DataMap) << "the maps stay published";
    std::vector<TRecordLine> level;
    EXPECT_TRUE(WaitFor([&] { return Reader->Read(1, level) > 0 && level.back().State == 1; }))
        << "every I/O is read again, also the one given up first";

    // Stop and Run: the maps the reader still holds are taken again and go on.
    Pin->DAQStop(drFirst);
    EXPECT_FALSE(Log.Saw("MakeMapFile fail")) << Log.All();
    Drain();
    const TClock::time_point run = TClock::now();
    ASSERT_TRUE(Pin->DAQRun(drFirst));
    ASSERT_TRUE(WaitForValid()) << Log.All();
    Figure("Stop -> Run", MsSince(run));
    EXPECT_FALSE(Log.Saw("MakeMapFile fail")) << Log.All();
    EXPECT_FALSE(Log.Saw("add memory map fail")) << Log.All();

    // Disconnect and Connect, then Run.
    Pin->Disconnect();
    EXPECT_TRUE(WaitFor([&] { return Load(State) == 0 && Load(MasterState) == 0; }));
    Drain();
    const TClock::time_point connect = TClock::now();
    ASSERT_TRUE(ConnectPin()) << Log.All();
    ASSERT_TRUE(UnitConnected()) << Log.All();
    ASSERT_TRUE(Pin->DAQRun(drFirst));
    ASSERT_TRUE(WaitForValid()) << Log.All();
    Figure("Disconnect -> Connect -> Run", MsSince(connect));
    EXPECT_FALSE(Log.Saw("MakeMapFile fail")) << Log.All();
}

INSTANTIATE_TEST_SUITE_P(Outages, Recovery, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace
