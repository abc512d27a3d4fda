// The host end to end on the X server, with a device that drops out: the sample project's copy
// connects and runs by itself against bin/qvmodbussim; the simulator is killed and a new one started
// on the same port, or frozen past the master's time-out and let go on. Meanwhile every node of the
// device tree shows its state as its plug-in gives it (the port and its master are not "Connected"
// while the link is being remade); afterwards the unit reads again by itself into the same data maps
// (bin/qvmapdump holds them in a second process from the first run to the last), and Stop -> Run
// and Disconnect -> Connect work at once; a link that went writes one error line then and one when
// it is back. The times from the simulator's return to the first new record go to
// tests/kept/recovery/. The project's copy sets shorter waits, as a user sets them: for the killed
// simulator the port's reconnect interval, for the stalled one the master's time-out and retries.
#include <QAction>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>
#include <unistd.h>

#include "../datamap/DataMapPeers.h"
#include "ClsSystemTreeModel.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "HostRig.h"
#include "QVDeviceTree.h"
#include "QVGuid.h"
#include "QVIOList.h"

namespace outage {

using TClock = std::chrono::steady_clock;
constexpr int BoundMs = 30000;
// The sample project's settings that bound the return.
constexpr int SampleReconnectMs = 5000; // the port's reconnect interval
constexpr int UnitIntervalMs = 1000;
constexpr int SampleTimeoutMs = 2000; // the master's time-out
constexpr int SampleRetry = 3;        // and its retries: a unit is given up after its third try

enum class TOutage { Killed, Stalled };
struct TCase {
    const char* Name;
    TOutage Outage;
    // The project copy's settings.
    int ReconnectMs;
    int MasterTimeoutMs;
    int Retry;
};
const TCase Cases[] = {{"SimulatorKilled", TOutage::Killed, 250, SampleTimeoutMs, SampleRetry},
                       {"SimulatorStalled", TOutage::Stalled, SampleReconnectMs, 500, 2}};

void PrintTo(const TCase& c, std::ostream* out) {
    *out << c.Name;
}

class HostOutage : public ::testing::TestWithParam<TCase> {
protected:
    void SetUp() override {
        ASSERT_GT(Sim->Port, 0) << Sim->Output();
        Project = CopySampleProject(Folder, Sim->Port);
        std::string text = Folder.Read("Sample/Sample.qvp");
        for (const auto& [element, sample, value] :
             {std::tuple{"ReConnectInterval", SampleReconnectMs, GetParam().ReconnectMs},
              std::tuple{"Timeout", SampleTimeoutMs, GetParam().MasterTimeoutMs},
              std::tuple{"Retry", SampleRetry, GetParam().Retry}}) {
            const std::string tag = std::string("<") + element + ">";
            const std::size_t at = text.find(tag + std::to_string(sample) + "<");
            ASSERT_NE(at, std::string::npos) << "the sample's " << element;
            text.replace(at, tag.size() + std::to_string(sample).size(), tag + std::to_string(value));
        }
        Folder.Write("Sample/Sample.qvp", text);
        Host = std::make_unique<THost>(std::vector<std::string>{"-pquorvista", Project});
        ASSERT_TRUE(Host->Started());
    }
    void TearDown() override {
        if (!Figures.empty()) {
            const std::filesystem::path folder = std::filesystem::path(QV_KEPT_DIR) / "recovery";
            std::filesystem::create_directories(folder);
            std::ofstream(folder / (std::string("Host") + GetParam().Name + ".txt"), std::ios::trunc)
                << Figures;
        }
        Maps.reset();
        if (GetParam().Outage == TOutage::Stalled && Sim)
            Sim->Signal(SIGCONT);
        if (Host)
            Host->Disconnect();
        Host.reset();
    }
    TfrmMain& Main() { return Host->Main(); }

    // The node at depth d of the first branch: 0 the port, 1 its master, 2 the device, 3 the unit.
    TSystemNode* Node(int depth) {
        TSystemNode* node = Main().frmMySystem->Model().Root();
        for (int d = 0; d <= depth && node && !node->Children.empty(); ++d)
            node = node->Children.front().get();
        return node;
    }
    int32_t State(int depth) {
        TSystemNode* node = Node(depth);
        return node && node->Data && node->Data->ConnectState
                   ? std::atomic_ref<const int32_t>(*node->Data->ConnectState).load()
                   : -99;
    }
    // The Status column's text of the node, as the tree shows it.
    std::string Shown(int depth) {
        TSystemTreeModel& model = Main().frmMySystem->Model();
        return model.data(model.IndexOf(Node(depth), 2), Qt::DisplayRole).toString().toStdString();
    }
    std::string States() {
        std::string all;
        for (int d : {0, 1, 3})
            all += std::to_string(d) + ": " + std::to_string(State(d)) + " \"" + Shown(d) + "\"  ";
        return all;
    }

    // Connected and running by itself (run mode 2), the maps held by the reader from now on.
    void WaitForAcquisition() {
        ASSERT_TRUE(
            WaitFor([&] { return Main().connectState == 2 && Main().actDAQRun->isChecked(); }, BoundMs))
            << Host->Messages();
        std::vector<std::string> guids{"-r"};
        for (TTagRow* tag : Host->Tags())
            guids.push_back(GuidToText(tag->IO->Guid));
        ASSERT_GT(guids.size(), 1u);
        Guids.assign(guids.begin() + 1, guids.end());
        ASSERT_TRUE(WaitFor(
            [&] {
                for (const std::string& g : Guids)
                    if (access(("/dev/shm/" + g).c_str(), F_OK) != 0)
                        return false;
                return true;
            },
            BoundMs));
        Maps = std::make_unique<TMapDump>(guids);
        ASSERT_EQ(Maps->greeting, std::vector<std::string>{"open " + std::to_string(Guids.size())});
        ASSERT_TRUE(WaitNewValid()) << "the first samples";
        Connected = Shown(0);
        EXPECT_EQ(Shown(1), Connected);
        EXPECT_EQ(Shown(3), Connected);
    }
    // The error-level lines of the message window, in order.
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Host->Messages());
        for (std::string line; std::getline(in, line);)
            if (line.find("\terror\t") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
    void Drain() {
        std::vector<TRecordLine> got;
        Maps->Read(0, got);
    }
    // A new valid record of the first tag.
    bool WaitNewValid(int ms = BoundMs) {
        std::vector<TRecordLine> got;
        return WaitFor(
            [&] {
                Maps->Read(0, got);
                return std::any_of(got.begin(), got.end(), [](const TRecordLine& r) { return r.State == 1; });
            },
            ms);
    }
    void Figure(const std::string& event, long long ms) {
        const std::string line = std::string("Host") + GetParam().Name + ": " + event +
                                 " -> first new record " + std::to_string(ms) + " ms (reconnect interval " +
                                 std::to_string(GetParam().ReconnectMs) + " ms, unit interval " +
                                 std::to_string(UnitIntervalMs) + " ms, master time-out " +
                                 std::to_string(GetParam().MasterTimeoutMs) + " ms, " +
                                 std::to_string(GetParam().Retry) + " tries)";
        std::printf("%s\n", line.c_str());
        Figures += line + "\n";
    }
    static long long MsSince(TClock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    }

    THostFolder Folder;
    std::unique_ptr<TSimulator> Sim = std::make_unique<TSimulator>();
    std::string Project;
    std::unique_ptr<THost> Host;
    std::unique_ptr<TMapDump> Maps;
    std::vector<std::string> Guids;
    std::string Connected; // the Status text of a connected node
    std::string Figures;
};

TEST_P(HostOutage, TheTreeTellsTheOutageAndTheUnitComesBackByItself) {
    WaitForAcquisition();
    if (HasFatalFailure())
        return;
    const int port = Sim->Port;
    const size_t linesBefore = ErrorLines().size();

    if (GetParam().Outage == TOutage::Killed) {
        Sim.reset(); // SIGTERM by its process id: the link ends
        // The port remakes the link; its master and the unit are not connected meanwhile.
        ASSERT_TRUE(WaitFor([&] { return State(0) != 1; }, BoundMs)) << States();
        EXPECT_TRUE(WaitFor([&] { return State(1) != 1 && State(3) != 1; })) << States();
        EXPECT_NE(Shown(0), Connected) << States();
        EXPECT_NE(Shown(1), Connected) << "the master says what its port says: " << States();
        EXPECT_NE(Shown(3), Connected) << States();
        // Out for more than one attempt to connect again.
        EXPECT_TRUE(WaitFor(
            [&] { return Host->Messages().find("2, Reconnecting TCP/IP Server") != std::string::npos; },
            BoundMs))
            << Host->Messages();
        EXPECT_NE(State(1), 1) << States();
    } else {
        ASSERT_TRUE(Sim->Signal(SIGSTOP));
        // The link stays; the unit that no longer answers is given up.
        ASSERT_TRUE(WaitFor([&] { return State(3) == -1; }, BoundMs)) << States();
        EXPECT_EQ(State(0), 1) << States();
        EXPECT_EQ(State(1), 1) << States();
        EXPECT_NE(Shown(3), Connected) << States();
    }
    Drain();

    TClock::time_point back;
    if (GetParam().Outage == TOutage::Killed) {
        Sim = std::make_unique<TSimulator>(port);
        ASSERT_EQ(Sim->Port, port) << Sim->Output();
        back = TClock::now();
    } else {
        ASSERT_TRUE(Sim->Signal(SIGCONT));
        back = TClock::now();
    }
    ASSERT_TRUE(WaitNewValid()) << States() << "\n" << Host->Messages();
    const long long backMs = MsSince(back);
    Figure("simulator back", backMs);
    // The bound of the sample's own settings, twice for a loaded machine (the copy's are shorter).
    EXPECT_LT(backMs, 2 * (SampleReconnectMs + UnitIntervalMs + SampleTimeoutMs));
    EXPECT_TRUE(WaitFor([&] {
        return Shown(0) == Connected && Shown(1) == Connected && Shown(3) == Connected;
    })) << States();
    if (GetParam().Outage == TOutage::Killed) {
        // The port's error lines of the outage: one when the link went, one when it was back; the
        // attempts between are counted at the information level.
        std::vector<std::string> port;
        const std::vector<std::string> lines = ErrorLines();
        for (size_t i = linesBefore; i < lines.size(); ++i)
            if (lines[i].find("TCP/IP") != std::string::npos)
                port.push_back(lines[i]);
        std::string all;
        for (const std::string& line : port)
            all += line + "\n";
        ASSERT_EQ(port.size(), 2u) << all;
        EXPECT_NE(port[1].find("connected again"), std::string::npos) << all;
        EXPECT_NE(Host->Messages().find("\tinfo\t"), std::string::npos) << "the attempts, counted";
    }
    const std::vector<TTagRow*> tags = Host->Tags();
    ASSERT_EQ(tags.size(), Guids.size());
    EXPECT_EQ(GuidToText(tags[0]->IO->Guid), Guids[0]) << "the same maps";
    EXPECT_TRUE(Main().actDAQRun->isChecked()) << "still running";

    // Stop and Run.
    Main().actDAQRun->trigger();
    ASSERT_FALSE(Main().actDAQRun->isChecked());
    Drain();
    const TClock::time_point run = TClock::now();
    Main().actDAQRun->trigger();
    ASSERT_TRUE(Main().actDAQRun->isChecked()) << Host->Messages();
    ASSERT_TRUE(WaitNewValid()) << Host->Messages();
    Figure("Stop -> Run", MsSince(run));

    // Disconnect and Connect (run mode 2 runs again by itself once connected).
    Main().actDAQRun->trigger();
    Main().actConnect->trigger();
    ASSERT_TRUE(WaitFor([&] { return Main().connectState == 0; })) << Host->Messages();
    Drain();
    const TClock::time_point connect = TClock::now();
    Main().actConnect->trigger();
    ASSERT_TRUE(WaitFor([&] { return Main().connectState == 2; }, BoundMs)) << Host->Messages();
    if (!Main().actDAQRun->isChecked())
        Main().actDAQRun->trigger();
    ASSERT_TRUE(WaitNewValid()) << Host->Messages();
    Figure("Disconnect -> Connect -> Run", MsSince(connect));
    for (const char* failure : {"MakeMapFile fail", "add memory map fail"})
        EXPECT_EQ(Host->Messages().find(failure), std::string::npos) << failure << "\n" << Host->Messages();
}

INSTANTIATE_TEST_SUITE_P(Outages, HostOutage, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(info.param.Name);
                         });

} // namespace outage
