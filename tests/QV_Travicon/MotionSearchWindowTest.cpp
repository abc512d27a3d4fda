// The controller search window on the real host: qvsim-drive behind socat pty pairs listed as the
// RS-232 plug-in's ports, the search's requests on the wire, the found units in the result list,
// their hand-over into My System with the port set up, stopping and closing a waiting step, a port
// that vanishes under a step, a search with nothing to try, and a program folder without the port
// plug-in.
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <dlfcn.h>
#include <map>
#include <set>
#include <sstream>
#include <mutex>
#include <thread>

#include "../../plugins/QVportLink/ClsFindCOM.h"
#include "../sim/SimPeers.h"
#include "ClsMotionBase.h"
#include "FormScanDevice.h"
#include "FormSearch.h"
#include "HostKit.h"
#include "MotionMainHost.h"
#include "MotionTexts.h"
#include "ClsLocals.h"
#include "QVPaths.h"

namespace {

constexpr int BoundMs = 20000; // every wait on the search, the simulators or the tree
// The wait of a step that is answered: the answer ends it, so a loaded machine's answer still counts.
constexpr int AnsweredWaitMs = 5000;
// The wait of a step that gets no answer: the search's own time-out once in a search, then a short one
// (what is checked is that nothing answers and the step ends, not how long it waited).
constexpr int SilentAgainWaitMs = 100;

// The ports the plug-in lists: the test's pty ends, in this order.
std::mutex PortsGuard;
std::vector<TComPortInfo> ListedPorts;
std::vector<TComPortInfo> TestPorts() {
    std::lock_guard lock(PortsGuard);
    return ListedPorts;
}

// One simulated serial line: qvsim-drive on end A of a socat pair, the plug-in's port on end B.
struct TSearchLine {
    explicit TSearchLine(const std::vector<std::string>& options, const char* program = SimDriveProgram)
        : Socat(Folder.path) {
        Socat.Start();
        std::vector<std::string> argv{program,       "--tty",   Socat.A, "--control",
                                      ControlPath(), "--clock", "real"};
        argv.insert(argv.end(), options.begin(), options.end());
        Sim = std::make_unique<TSimProcess>(argv);
        if (Sim->Ready())
            Control = std::make_unique<TControlClient>(ControlPath());
    }
    bool Ready() const { return Sim->Ready() && Control && Control->Connected(); }
    std::string ControlPath() const { return (Folder.path / "control").string(); }

    TTempFolder Folder{"qvsearch"};
    TSocatPair Socat;
    std::unique_ptr<TSimProcess> Sim;
    std::unique_ptr<TControlClient> Control;
};

// A logged request: its time, its line and its unit.
struct TLogged {
    long long Us;
    int Line;
    int Unit;
    std::string Pdu;
};

class MotionSearchWindow : public TMotionMainHost {
protected:
    void SetUp() override {
        TMotionMainHost::SetUp();
        // The search loads this very library (same path) and lists the test's ports through it.
        Module = dlopen(::ProgramFile("Plugin/QVportLink.so").c_str(), RTLD_NOW);
        ASSERT_TRUE(Module) << dlerror();
        auto setSource = reinterpret_cast<void (*)(std::vector<TComPortInfo>(*)())>(
            dlsym(Module, "QVportLinkSetPortSource"));
        ASSERT_TRUE(setSource);
        setSource(TestPorts);
    }
    void TearDown() override {
        TMotionMainHost::TearDown();
        Lines.clear();
        if (Module) {
            reinterpret_cast<void (*)(std::vector<TComPortInfo>(*)())>(
                dlsym(Module, "QVportLinkSetPortSource"))(nullptr);
            dlclose(Module);
        }
    }
    void AddLine(const std::vector<std::string>& options, const char* program = SimDriveProgram) {
        Lines.push_back(std::make_unique<TSearchLine>(options, program));
        ASSERT_TRUE(Lines.back()->Ready()) << Lines.back()->Sim->Err();
        std::lock_guard lock(PortsGuard);
        ListedPorts.clear();
        for (const auto& line : Lines)
            ListedPorts.push_back({line->Socat.B, "socat"});
    }
    // Opens the search from the main window and runs the test's part while it is shown.
    void RunSearch(const std::function<void(TfrmSearch&)>& part) {
        bool ran = false;
        OnNextModal([&](QWidget* modal) {
            auto* search = ModalOf<TfrmSearch>(modal, "TfrmSearch");
            if (!search)
                return;
            ran = true;
            part(*search);
            if (search->isVisible())
                search->reject();
        });
        // The ribbon's Search button, enabled while no connection runs.
        ASSERT_TRUE(Vx->btnSearch->isEnabled());
        Vx->btnSearch->click();
        EXPECT_TRUE(ran);
    }
    static void Mark(QTreeWidget* list, const std::vector<int>& rows) {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setCheckState(0, std::count(rows.begin(), rows.end(), i) ? Qt::Checked
                                                                                            : Qt::Unchecked);
    }
    static bool Finished(TfrmSearch& s) { return !s.btnSearch->isChecked() && !s.StepRunning(); }
    // Whether the lines answer a job's request (known to the test from the units it started).
    using TAnswers = std::function<bool(const TVXSearchInfo&)>;
    static std::vector<int> Ticked(QTreeWidget* list) {
        std::vector<int> rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
                rows.push_back(i);
        return rows;
    }
    // The wait of the step about to start on the job (set only while no step runs).
    void WaitFor(TfrmSearch& s, const TVXSearchInfo& job, const TAnswers& answers) {
        if (answers(job)) {
            s.StepWaitMs = AnsweredWaitMs;
            return;
        }
        s.StepWaitMs = SilentSteps++ ? SilentAgainWaitMs : TfrmSearch::AnswerWaitMs;
    }
    // Clicks Search with the first job's wait set.
    void StartSearch(TfrmSearch& s, const TAnswers& answers) {
        const std::vector<TVXSearchInfo> jobs =
            BuildSearchJobs({Ticked(s.vst), Ticked(s.vst2), Ticked(s.vst3), Ticked(s.vst4), Ticked(s.vstParity)});
        SilentSteps = 0;
        if (!jobs.empty())
            WaitFor(s, jobs.front(), answers);
        s.btnSearch->click();
    }
    // Runs the search to its end, each second's pause between two steps passed over at once: what
    // these tests check is what the steps ask and find, not the pause (the stop test waits it out).
    // With logged, a step's requests (one when answered, two when not) have reached the simulators'
    // logs before the next step starts, so that the merged log keeps the steps' order.
    bool RunToEnd(TfrmSearch& s, const TAnswers& answers, bool logged = false) {
        std::map<int, int> steps; // of each job
        size_t requests = 0;
        bool unheard = false;
        const bool ended = QTest::qWaitFor(
            [&] {
                if (s.TimerNext->isActive() && !s.StepRunning()) {
                    const int current = s.prgSearch->value();
                    const TVXSearchInfo& job = s.Jobs()[size_t(current)];
                    const int done = ++steps[current];
                    if (logged) {
                        requests += answers(job) ? 1 : 2;
                        if (!Heard(requests))
                            return unheard = true;
                    }
                    // An ASCII job without an answer is tried again, four steps in all.
                    const size_t next = job.Found || job.Model != 0 || done >= 4 ? size_t(current) + 1
                                                                                 : size_t(current);
                    if (next < s.Jobs().size())
                        WaitFor(s, s.Jobs()[next], answers);
                    s.TimerNextTimer();
                }
                return Finished(s);
            },
            60000);
        EXPECT_FALSE(unheard) << "the simulators did not log " << requests << " requests";
        return ended && !unheard;
    }
    // Drains the lines' logs into Logs until they hold count requests in all (bounded).
    bool Heard(size_t count) {
        Logs.resize(Lines.size());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BoundMs);
        for (;;) {
            size_t all = 0;
            for (size_t k = 0; k < Lines.size(); ++k) {
                for (std::string& l : Lines[k]->Control->Log())
                    Logs[k].push_back(std::move(l));
                all += Logs[k].size();
            }
            if (all >= count)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    static std::vector<std::string> ResultTexts(TfrmSearch& s) {
        std::vector<std::string> texts;
        for (int i = 0; i < s.vstResult->topLevelItemCount(); ++i)
            texts.push_back(s.vstResult->topLevelItem(i)->text(0).toStdString());
        return texts;
    }
    // Every line's requests, merged in the order of their arrival.
    std::vector<TLogged> Wire() {
        Heard(0);
        std::vector<TLogged> all;
        for (size_t k = 0; k < Lines.size(); ++k)
            for (const std::string& l : Logs[k]) {
                std::istringstream in(l);
                TLogged r{0, int(k), 0, {}};
                in >> r.Us >> r.Unit >> r.Pdu;
                all.push_back(r);
            }
        std::stable_sort(all.begin(), all.end(),
                         [](const TLogged& a, const TLogged& b) { return a.Us < b.Us; });
        return all;
    }
    std::string PortText(int line) const { return Lines[size_t(line)]->Socat.B; }

    void* Module = nullptr;
    std::vector<std::unique_ptr<TSearchLine>> Lines;
    std::vector<std::vector<std::string>> Logs; // each line's requests heard so far
    int SilentSteps = 0;                        // steps without an answer in this search
    // The program folder of an earlier start in this test, kept to its end: Qt keeps the path of the
    // user's settings it found first, and the tool writes them when it is unloaded.
    std::unique_ptr<TMainFolder> Earlier;
};

TEST_F(MotionSearchWindow, FindsUnitsOnTwoPortsAndAddsThemToMySystemWithTheirPort) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base", "--unit", "2:base"}));
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:A"}));
    std::vector<TLogged> wire;
    std::vector<std::string> ports;
    std::map<size_t, int> lineOfPort;
    RunSearch([&](TfrmSearch& s) {
        ASSERT_EQ(s.vst2->topLevelItemCount(), 2);
        EXPECT_EQ(s.vst4->topLevelItemCount(), 31);
        EXPECT_EQ(s.windowTitle(), "Search");
        Mark(s.vst, {2, 4});  // Nuv Series, NuvA Series
        Mark(s.vst3, {0, 1}); // 9600 and 19200: a pty line answers at any speed
        Mark(s.vst4, {0, 1});
        // Both units answer on the first line, unit 1 alone on the second.
        const auto answers = [&](const TVXSearchInfo& job) {
            const bool second = s.PortTexts()[size_t(job.Port)].find(PortText(1)) != std::string::npos;
            return !second || job.Address == 0;
        };
        StartSearch(s, answers);
        ASSERT_EQ(s.Jobs().size(), 16u);
        EXPECT_FALSE(s.vst->isEnabled());
        EXPECT_NE(s.btnSearch->text(), "Search");
        ASSERT_TRUE(RunToEnd(s, answers, true));
        EXPECT_EQ(s.prgSearch->value(), 16);
        EXPECT_TRUE(s.vst->isEnabled());
        EXPECT_EQ(s.btnSearch->text(), "Search");
        // The plug-in lists its ports sorted: which line each port is.
        ports = s.PortTexts();
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < ports.size(); ++i)
                if (ports[i].find(PortText(k)) != std::string::npos)
                    lineOfPort[i] = k;
        ASSERT_EQ(lineOfPort.size(), 2u);
        std::vector<std::string> expected;
        for (const char* family : {"Nuv Series", "NuvA Series"})
            for (int port : {0, 1})
                for (const char* baud : {"9600", "19200"})
                    for (int node : {1, 2})
                        if ((lineOfPort[port] == 0 && family[3] == ' ') ||
                            (lineOfPort[port] == 1 && family[3] == 'A' && node == 1))
                            expected.push_back(std::string(family) + ", " + ports[size_t(port)] + ", " +
                                               baud + ", none, Node" + std::to_string(node) + ", " +
                                               (family[3] == 'A' ? "NuvA-D-A" : "Nuv-D-A"));
        EXPECT_EQ(ResultTexts(s), expected);
        s.grab().save(QString(QV_SCREENSHOT_DIR) + "/motion_search.png");
        wire = Wire();
        s.btnOK->click();
    });

    // One device per port, model, baud rate and parity, below an RS-232 port set up as found; the
    // motion module takes each of their units as a drive of the found model's class.
    ASSERT_EQ(TreeRows(), 4) << Host->MessageText();
    ASSERT_EQ(Devices(), 6);
    std::vector<std::string> set;
    for (const auto& root : Host->Main().frmMySystem->Model().Root()->Children) {
        ASSERT_TRUE(root->Data && root->Data->Pinz);
        TPinzQV* port = root->Data->Pinz;
        ASSERT_EQ(port->KindID, 0) << "an RS-232 port";
        ASSERT_TRUE(port->PropList && port->PropList->count > 8);
        set.push_back((*port->PropList)[6]->ShownText() + "|" + (*port->PropList)[7]->ShownText() + "|" +
                      (*port->PropList)[8]->ShownText());
        // The project keeps the port as it was listed: the link, not the terminal it leads to now.
        pugi::xml_document config;
        port->WriteConfig(config.append_child("Port"));
        const std::string kept = config.child("Port").child_value("Port");
        EXPECT_TRUE(kept == PortText(0) || kept == PortText(1)) << kept;
    }
    std::sort(set.begin(), set.end());
    std::vector<std::string> expectedSet;
    for (const std::string& port : ports)
        for (const char* baud : {"|9600|none", "|19200|none"})
            expectedSet.push_back(port + baud);
    std::sort(expectedSet.begin(), expectedSet.end());
    EXPECT_EQ(set, expectedSet);
    std::multiset<int> classes;
    for (int i = 0; i < Devices(); ++i)
        classes.insert(Vx->FManager->Device(i)->m_DeviceType);
    EXPECT_EQ(classes, (std::multiset<int>{mdNuv, mdNuv, mdNuv, mdNuv, mdNuvA, mdNuvA}));

    // The jobs' order: model, port, baud rate, node; a node that does not answer is asked twice.
    std::map<int, int> portOfLine;
    for (const auto& [port, line] : lineOfPort)
        portOfLine[line] = int(port);
    std::vector<std::tuple<int, int>> order, expectedOrder;
    for (const TLogged& r : wire) {
        EXPECT_EQ(r.Pdu, "040066000C");
        order.emplace_back(portOfLine[r.Line], r.Unit);
    }
    for (int family = 0; family < 2; ++family)
        for (int port : {0, 1})
            for (int baud = 0; baud < 2; ++baud)
                for (int node : {1, 2}) {
                    expectedOrder.emplace_back(port, node);
                    if (lineOfPort[size_t(port)] == 1 && node == 2)
                        expectedOrder.emplace_back(port, node);
                }
    EXPECT_EQ(order, expectedOrder);
    const uint8_t frame[] = {0x01, 0x04, 0x00, 0x66, 0x00, 0x0C};
    EXPECT_EQ(TestCrc16(frame, 6), 0x1010) << "the frame on the wire for unit 1: 01 04 00 66 00 0C 10 10";
}

// A pty line answers at any parity: "even" is what the new ports are set to. Each family is added
// below a port of its own, the ASCII controller from the library's scripted devices.
TEST_F(MotionSearchWindow, FindsTheAsciiControllerAndTheTwoAxisController) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--model", "KTR-9B"}, QV_SIM_KTR9));
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1"}, SimKtr7rProgram));
    std::vector<std::string> ports;
    RunSearch([&](TfrmSearch& s) {
        Mark(s.vst, {0, 1});
        Mark(s.vst3, {0});
        Mark(s.vst4, {0});
        Mark(s.vstParity, {2});
        // The ASCII controller answers on the first line, the two-axis controller on the second.
        const auto answers = [&](const TVXSearchInfo& job) {
            const bool first = s.PortTexts()[size_t(job.Port)].find(PortText(0)) != std::string::npos;
            return first == (job.Model == 0);
        };
        StartSearch(s, answers);
        // The ASCII family has one job per port and baud rate, with no node.
        ASSERT_EQ(s.Jobs().size(), 4u);
        ASSERT_TRUE(RunToEnd(s, answers));
        std::vector<std::string> texts = ResultTexts(s);
        std::sort(texts.begin(), texts.end());
        ports = s.PortTexts();
        const auto port = [&](int line) {
            for (const std::string& p : ports)
                if (p.find(PortText(line)) != std::string::npos)
                    return p;
            return std::string();
        };
        EXPECT_EQ(texts, (std::vector<std::string>{"KTR-7R/7T, " + port(1) + ", 9600, even, Node1, KTR-7R",
                                                   "KTR-9A/9B, " + port(0) + ", 9600, even, Node1, KTR-9B"}));
        s.btnOK->click();
    });
    ASSERT_EQ(TreeRows(), 2) << Host->MessageText();
    ASSERT_EQ(Devices(), 2);
    // Each device's port is the line it was found on, opened as it answered.
    for (int d = 0; d < Devices(); ++d) {
        TMotionBase* device = Vx->FManager->Device(d);
        const bool ascii = device->m_DeviceType == mdKTR9;
        SCOPED_TRACE(ascii ? "KTR-9A/9B" : "KTR-7R/7T");
        EXPECT_TRUE(ascii || device->m_DeviceType == mdKTR7R);
        TPinzQV* port = device->RootPlugin();
        ASSERT_TRUE(port && port->PropList && port->PropList->count > 8);
        EXPECT_NE((*port->PropList)[6]->ShownText().find(PortText(ascii ? 0 : 1)), std::string::npos)
            << (*port->PropList)[6]->ShownText();
        EXPECT_EQ((*port->PropList)[8]->ShownText(), "even");
        // The port opens with the parity chosen from its list, and the project keeps it.
        pugi::xml_document config;
        port->WriteConfig(config.append_child("Port"));
        EXPECT_STREQ(config.child("Port").child_value("Parity"), "2");
        EXPECT_STREQ(config.child("Port").child_value("Baudrate"), "9600");
    }
}

// The families' model names come from the program folder's device files as they are when the
// search starts: a family without its file, or whose file lacks File/Descript, finds nothing.
TEST_F(MotionSearchWindow, TheFamiliesNamesComeFromTheProgramFoldersDeviceFiles) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base", "--unit", "2:CL", "--unit", "3:A"}));
    fs::remove(Folder->File("Device/Nuv.dev"));
    Folder->Write("Device/NuvA.dev",
                  "<?xml version=\"1.0\"?><ParamSet><Params><Device><ModelList><Name>NuvA-D</Name>"
                  "</ModelList></Device></Params></ParamSet>");
    RunSearch([&](TfrmSearch& s) {
        Mark(s.vst, {2, 3, 4});
        Mark(s.vst3, {0});
        Mark(s.vst4, {0, 1, 2});
        const auto answers = [](const TVXSearchInfo&) { return true; }; // units 1 to 3 are there
        StartSearch(s, answers);
        ASSERT_EQ(s.Jobs().size(), 9u);
        ASSERT_TRUE(RunToEnd(s, answers));
        const std::vector<std::string> texts = ResultTexts(s);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Nuv-CL Series, " + s.PortTexts()[0] + ", 9600, none, Node2, Nuv-CL", 0), 0u)
            << texts[0];
    });
}

// The step waits far longer than the test does, so only the stop or the close can end it.
TEST_F(MotionSearchWindow, StopEndsTheWaitingStepAndClosingMidStepFreesThePortSafely) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base"}));
    TControlClient& control = *Lines[0]->Control;
    ASSERT_EQ(control.Command("fault hold 10"), "ok");
    RunSearch([&](TfrmSearch& s) {
        s.StepWaitMs = 600000;
        Mark(s.vst, {2});
        Mark(s.vst3, {0});
        Mark(s.vst4, {0, 1});
        s.btnSearch->click();
        ASSERT_EQ(s.Jobs().size(), 2u);
        ASSERT_EQ(Logged(control, 1).size(), 1u);
        EXPECT_TRUE(s.StepRunning());
        // The rows of the job being tried are yellow.
        const QColor yellow(255, 255, 0);
        EXPECT_EQ(s.vst->topLevelItem(2)->background(0).color(), yellow);
        EXPECT_EQ(s.vst4->topLevelItem(0)->background(0).color(), yellow);
        EXPECT_NE(s.vst4->topLevelItem(1)->background(0).color(), yellow);
        EXPECT_EQ(s.vstParity->topLevelItem(0)->background(0).color(), yellow);
        s.btnSearch->click(); // up: stop
        EXPECT_EQ(s.btnSearch->text(), "Search");
        EXPECT_TRUE(s.vst->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.StepRunning(); }, BoundMs));
        EXPECT_TRUE(s.btnSearch->isEnabled());
        // The held answer comes after the stop: no result, no repeat, no next job.
        ASSERT_EQ(control.Command("release"), "ok");
        // The step's end armed the next-step pause; once it has passed it starts nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.TimerNext->isActive(); }, BoundMs));
        EXPECT_FALSE(s.StepRunning());
        EXPECT_TRUE(control.Log().empty());
        EXPECT_EQ(s.vstResult->topLevelItemCount(), 0);
        EXPECT_EQ(s.prgSearch->value(), 0);

        // Closed while the next search's first step waits: the window ends the step, closes the
        // port and only then frees the port object and unloads its library.
        s.btnSearch->click();
        ASSERT_EQ(Logged(control, 1).size(), 1u);
        ASSERT_TRUE(s.StepRunning());
        s.reject();
    });
    // The held answer reaches a closed port: nothing calls into the freed window.
    ASSERT_EQ(control.Command("release"), "ok");
    ASSERT_EQ(control.Command("fault off"), "ok");
    EXPECT_EQ(control.Command("state").substr(0, 1), "{") << "the simulator runs on";
    EXPECT_EQ(Devices(), 0) << "nothing handed over";
}

TEST_F(MotionSearchWindow, APortThatVanishesUnderAStepEndsItWithAMessage) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base"}));
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base"}));
    ASSERT_EQ(Lines[0]->Control->Command("fault hold 10"), "ok");
    ASSERT_EQ(Lines[1]->Control->Command("fault hold 10"), "ok");
    RunSearch([&](TfrmSearch& s) {
        s.StepWaitMs = 600000;
        Mark(s.vst, {2});
        Mark(s.vst3, {0});
        Mark(s.vst4, {0});
        s.btnSearch->click();
        ASSERT_EQ(s.Jobs().size(), 2u);
        // The first job's line goes away under its step.
        const std::string first = s.PortTexts()[0];
        TSearchLine& line = *Lines[first.find(PortText(0)) != std::string::npos ? 0 : 1];
        TSearchLine& other = &line == Lines[0].get() ? *Lines[1] : *Lines[0];
        ASSERT_EQ(Logged(*line.Control, 1).size(), 1u);
        line.Socat.Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.StepRunning(); }, BoundMs));
        EXPECT_NE(s.lbInfo->text().toStdString().find("the port was lost"), std::string::npos)
            << s.lbInfo->text().toStdString();
        // The search goes on with the other port, whose step is stopped in turn (the pause before
        // it passed over at once).
        ASSERT_TRUE(s.TimerNext->isActive());
        s.TimerNextTimer();
        size_t asked = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (asked += other.Control->Log().size()) > 0; }, BoundMs));
        EXPECT_EQ(asked, 1u);
        s.btnSearch->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.StepRunning(); }, BoundMs));
    });
}

TEST_F(MotionSearchWindow, TheListsMarksAndASearchWithNothingToTry) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base"}));
    RunSearch([&](TfrmSearch& s) {
        // Initial marks: every row but the parities after "none".
        for (QTreeWidget* list : {s.vst, s.vst2, s.vst3, s.vst4})
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                EXPECT_EQ(list->topLevelItem(i)->checkState(0), Qt::Checked)
                    << list->objectName().toStdString();
        EXPECT_EQ(s.vstParity->topLevelItem(0)->checkState(0), Qt::Checked);
        EXPECT_EQ(s.vstParity->topLevelItem(1)->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(s.btnSearch->isEnabled());
        // Before the search: its tries and their time (621 one-step tries and 5 ASCII ones of up to
        // four steps, each step 400 + 400 ms of waiting and the 1 s pause).
        EXPECT_EQ(s.lbEstimate->text().toStdString(), "626 tries, about 19 min 14 s");
        // The port's whole path is shown.
        const QString port = s.vst2->topLevelItem(0)->text(0);
        EXPECT_TRUE(port.startsWith(QString::fromStdString(PortText(0)))) << port.toStdString();
        EXPECT_GE(s.vst2->viewport()->width(), s.vst2->visualItemRect(s.vst2->topLevelItem(0)).right())
            << "no part of the name is cut off";
        s.StepWaitMs = 600000;
        s.btnSearch->click();
        EXPECT_EQ(s.Jobs().size(), 626u) << "the initial marks on one port";
        EXPECT_TRUE(s.lbEstimate->text().startsWith("Try 1 of 626, about 213 h") &&
                    s.lbEstimate->text().endsWith(" left"))
            << s.lbEstimate->text().toStdString() << ": while it runs, what is left (at the test's long wait)";
        s.btnSearch->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.StepRunning(); }, BoundMs));
        s.StepWaitMs = TfrmSearch::AnswerWaitMs;
        s.vst3->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(s.lbEstimate->text().toStdString(), "501 tries, about 15 min 24 s") << "a baud rate fewer";
        s.vst3->topLevelItem(0)->setCheckState(0, Qt::Checked);
        Lines[0]->Control->Log(); // what that search asked
        // A click on a title unchecks a list whose first row is checked, and checks it again.
        emit s.vst4->header()->sectionClicked(0);
        EXPECT_EQ(s.vst4->topLevelItem(30)->checkState(0), Qt::Unchecked);
        EXPECT_FALSE(s.btnSearch->isEnabled()) << "no node ticked";
        EXPECT_EQ(s.lbEstimate->text().toStdString(), "5 tries, about 36 s") << "the ASCII family alone";
        emit s.vstParity->header()->sectionClicked(0);
        EXPECT_EQ(s.vstParity->topLevelItem(4)->checkState(0), Qt::Unchecked);
        emit s.vstParity->header()->sectionClicked(0);
        EXPECT_EQ(s.vstParity->topLevelItem(4)->checkState(0), Qt::Checked);
        EXPECT_TRUE(s.btnSearch->isEnabled());
        // Only the ASCII family makes jobs without a node: without it nothing is tried, and the
        // button comes up again with its caption.
        s.vst->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        ASSERT_TRUE(s.btnSearch->isEnabled());
        s.btnSearch->click();
        EXPECT_TRUE(s.Jobs().empty());
        EXPECT_FALSE(s.btnSearch->isChecked());
        EXPECT_EQ(s.btnSearch->text(), "Search");
        EXPECT_TRUE(s.vst->isEnabled());
        EXPECT_FALSE(s.lbInfo->text().isEmpty());
        EXPECT_TRUE(Lines[0]->Control->Log().empty());
    });
}

// In another language every column title and the running caption of the Search button are the
// language's (entries 11, 142, 143, 144, 368, 145; 279 while a search runs, 87 again after it).
TEST_F(MotionSearchWindow, TheColumnTitlesAndTheRunningCaptionFollowTheLanguage) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base"}));
    for (QAction* a : Vx->LanguageMenu->actions())
        if (a->text() == "Korean")
            a->trigger();
    ASSERT_EQ(Vx->FLocals->Language(), "Korean");
    TTList<std::string> korean;
    MotionTexts(korean, "Korean.lang");
    RunSearch([&](TfrmSearch& s) {
        const std::pair<QTreeWidget*, int> titles[] = {{s.vst, 11},       {s.vst2, 142}, {s.vst3, 143},
                                                       {s.vst4, 144},     {s.vstParity, 368},
                                                       {s.vstResult, 145}};
        for (const auto& [list, entry] : titles)
            EXPECT_EQ(list->headerItem()->text(0).toStdString(), korean[entry]) << list->objectName().toStdString();
        EXPECT_NE(korean[279], "Stop");
        s.StepWaitMs = 600000;
        Mark(s.vst, {2});
        Mark(s.vst3, {0});
        Mark(s.vst4, {0});
        s.btnSearch->click();
        ASSERT_TRUE(s.btnSearch->isChecked());
        EXPECT_EQ(s.btnSearch->text().toStdString(), korean[279]);
        s.btnSearch->click();
        EXPECT_EQ(s.btnSearch->text().toStdString(), korean[87]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.StepRunning(); }, BoundMs));
    });
}

TEST_F(MotionSearchWindow, WithoutThePortPlugInTheWindowSaysSoAndCannotSearch) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base"}));
    fs::remove(Folder->File("Plugin/QVportLink.so"));
    RunSearch([&](TfrmSearch& s) {
        EXPECT_FALSE(s.PluginLoaded());
        EXPECT_EQ(s.vst2->topLevelItemCount(), 0);
        EXPECT_FALSE(s.btnSearch->isEnabled());
        EXPECT_NE(s.lbInfo->text().toStdString().find("QVportLink"), std::string::npos);
        s.vst->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(s.btnSearch->isEnabled()) << "a mark does not enable it";
    });
}

// The tool unloaded and loaded again in one run of the program (the host closed and started again
// on a fresh copy of the program folder): the search window's check marks read back through Qt's
// type registry, which must not point into the library that was unloaded.
TEST_F(MotionSearchWindow, TheWindowOpensAgainAfterTheToolWasUnloadedAndLoadedAgain) {
    ASSERT_NO_FATAL_FAILURE(AddLine({"--unit", "1:base"}));
    const auto marks = [](TfrmSearch& s) {
        ASSERT_GT(s.vst->topLevelItemCount(), 1);
        EXPECT_EQ(s.vst->topLevelItem(0)->checkState(0), Qt::Checked);
        s.vst->topLevelItem(1)->setCheckState(0, Qt::Checked);
        EXPECT_EQ(s.vst->topLevelItem(1)->checkState(0), Qt::Checked);
    };
    RunSearch(marks);
    if (Vx->FModified)
        Vx->UpdateCaption(false);
    Host.reset();
    Earlier = std::move(Folder);
    TMotionMainHost::SetUp();
    ASSERT_TRUE(Vx);
    RunSearch(marks);
}

// The Add Device window runs the fourth popup command of a Modbus device entry only.
TEST_F(MotionSearchWindow, TheAddDeviceWindowScansModbusDeviceEntriesOnly) {
    ASSERT_TRUE(Vx->frmScanDevice);
    EXPECT_EQ(Vx->frmScanDevice->windowTitle(), "Add Device");
    EXPECT_FALSE(Vx->frmScanDevice->isVisible());
    AddDrive(); // a Nuv drive below a TCP/IP port and a Modbus master
    TLinkData* device = nullptr;
    std::function<void(TSystemNode*)> walk = [&](TSystemNode* node) {
        for (const auto& child : node->Children) {
            if (child->Data && child->Data->Pinz &&
                child->Data->Pinz->KindID == TfrmScanDevice::ModbusDeviceKind && !device)
                device = child->Data;
            walk(child.get());
        }
    };
    walk(Host->Main().frmMySystem->Model().Root());
    ASSERT_TRUE(device && device->Parent);
    QMenu menu;
    int ran = -1;
    for (int i = 0; i < 5; ++i)
        QObject::connect(menu.addAction(QString::number(i)), &QAction::triggered, [&ran, i] { ran = i; });
    QMenu* own = device->PopupMenu;
    device->PopupMenu = &menu;
    TfrmScanDevice& scan = *Vx->frmScanDevice;
    scan.AddEntry(device);
    scan.AddEntry(device->Parent); // the master: not a device entry
    ASSERT_EQ(scan.vstDevice->topLevelItemCount(), 2);
    EXPECT_FALSE(scan.Scan(scan.vstDevice->topLevelItem(1)));
    EXPECT_EQ(ran, -1);
    scan.vstDevice->setCurrentItem(scan.vstDevice->topLevelItem(0));
    scan.btnScan->click();
    EXPECT_EQ(ran, 3);
    device->PopupMenu = own;
}

} // namespace
