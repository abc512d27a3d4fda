// The host end to end on the X server: the sample project's copy opened from the command line
// (mode 0) connects and runs by itself against bin/qvmodbussim (on its manual clock, which the
// test ticks where it waits for values to move); every tag's data map (read by
// bin/qvmapdump in a second process) shows what the test's own libmodbus client reads from the
// simulator; a picture grabbed from the X server; Stop, a renamed tag, the save question at close
// while still connected, the saved project and config.ini; and a close while running that is
// cancelled leaves acquisition going.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QToolButton>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <unistd.h>

#include "../common/WaitEvents.h"
#include "../datamap/DataMapPeers.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsTagListModel.h"
#include "FormDAQList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormProp.h"
#include "HostRig.h"
#include "QVGuid.h"
#include "QVIOList.h"

namespace {

constexpr int GridValueColumn = 4; // the grid view's "Value"
constexpr int BoundMs = 30000; // bound of a wait that involves the whole acquisition road

// Where a sample tag's value comes from in the simulator, and its scale.
struct TSource {
    enum TKind { Input, Long, Coil, Holding } Kind;
    int Address;
    double Scale;
    int Decimals; // what the grid shows
};
const std::map<std::string, TSource> Sources = {
    {"L1.Voltage", {TSource::Input, 10, 0.1, 1}},  {"L2.Voltage", {TSource::Input, 110, 0.1, 1}},
    {"L3.Voltage", {TSource::Input, 210, 0.1, 1}}, {"L1.Current", {TSource::Input, 20, 0.1, 1}},
    {"L2.Current", {TSource::Input, 120, 0.1, 1}}, {"L3.Current", {TSource::Input, 220, 0.1, 1}},
    {"Energy", {TSource::Long, 30, 0.1, 1}},       {"Over Voltage", {TSource::Coil, 40, 1, 0}},
    {"Phase Loss", {TSource::Coil, 41, 1, 0}},     {"Demand Period", {TSource::Holding, 50, 1, 0}},
};

class HostEndToEnd : public ::testing::Test {
protected:
    // manualClock: the simulator's values change only when the test says so (its second ticks at
    // once when a test waits for values to change). gridIntervalMs: the grid's Update Interval in
    // the project's copy, as a user sets it (0: the sample's second).
    explicit HostEndToEnd(bool manualClock = true, int gridIntervalMs = 0)
        : SimHolder(manualClock ? std::make_unique<TSimulator>(TSimulator::TManualClock{})
                                : std::make_unique<TSimulator>()),
          Sim(*SimHolder), GridIntervalMs(gridIntervalMs) {}
    void SetUp() override {
        ASSERT_GT(Sim.Port, 0) << Sim.Output();
        Project = CopySampleProject(Folder, Sim.Port);
        if (GridIntervalMs > 0) {
            ASSERT_TRUE(SetSampleGridInterval(Folder, GridIntervalMs));
        }
        Original = Folder.Read("Sample/Sample.qvp");
        Host = std::make_unique<THost>(std::vector<std::string>{"-pquorvista", Project});
        ASSERT_TRUE(Host->Started());
        Reader = std::make_unique<TMeterReader>(Sim.Port);
        ASSERT_TRUE(Reader->Connected());
    }
    void TearDown() override {
        Maps.reset();
        if (Host)
            Host->Disconnect();
        Host.reset();
    }
    TfrmMain& Main() { return Host->Main(); }

    // The project's run mode 2: connected and running with no user action; then the tags' maps are
    // read from another process.
    void WaitForAcquisition() {
        ASSERT_TRUE(WaitFor([&] { return Main().connectState == 2 && Main().actDAQRun->isChecked(); }, BoundMs))
            << Host->Messages();
        EXPECT_TRUE(WaitFor([&] { return Host->Messages().find("Start Run!") != std::string::npos; }));
        EXPECT_NE(Host->Messages().find("Connect OK!"), std::string::npos) << Host->Messages();
        Tags = Host->Tags();
        ASSERT_EQ(Tags.size(), Sources.size());
        std::vector<std::string> guids{"-r"};
        for (TTagRow* tag : Tags) {
            ASSERT_TRUE(Sources.count(tag->IO->SourceName)) << tag->IO->SourceName;
            guids.push_back(GuidToText(tag->IO->Guid));
        }
        // The maps are made when the unit starts; the reader opens them once all are there.
        ASSERT_TRUE(WaitFor(
            [&] {
                for (size_t i = 1; i < guids.size(); ++i)
                    if (access(("/dev/shm/" + guids[i]).c_str(), F_OK) != 0)
                        return false;
                return true;
            },
            BoundMs));
        Maps = std::make_unique<TMapDump>(guids);
        ASSERT_EQ(Maps->greeting, std::vector<std::string>{"open " + std::to_string(Tags.size())});
    }
    // The newest value of tag i's map; NaN before its first sample.
    double MapValue(size_t i) {
        const std::vector<TRecordLine> records = TMapDump::Records(Maps->Command("newest " + std::to_string(i)));
        return records.empty() || records[0].Time == 0 ? NAN : records[0].Value;
    }
    // What the simulator holds for tag i now, in the tag's units.
    double SimulatorValue(size_t i) {
        const TSource& s = Sources.at(Tags[i]->IO->SourceName);
        const double raw = s.Kind == TSource::Input     ? Reader->InputRegister(s.Address)
                           : s.Kind == TSource::Long    ? double(Reader->InputLong(s.Address))
                           : s.Kind == TSource::Holding ? Reader->HoldingRegister(s.Address)
                                                        : Reader->Coil(s.Address);
        return raw * s.Scale;
    }
    // Waits until every tag's map has shown the simulator's present value; the lag of each tag goes to
    // the output.
    void ExpectTagsFollowTheSimulator() {
        for (size_t i = 0; i < Tags.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            double shown = NAN, served = NAN;
            EXPECT_TRUE(WaitFor(
                [&] {
                    shown = MapValue(i);
                    served = SimulatorValue(i);
                    return std::abs(shown - served) < 1e-6;
                },
                BoundMs))
                << Tags[i]->IO->TagName << ": map " << shown << ", simulator " << served;
            const auto lag = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   start);
            std::printf("%s = %g after %lld ms\n", Tags[i]->IO->TagName.c_str(), served, (long long)lag.count());
        }
    }
    // Waits until each tag of the list has shown two different values since the call.
    void ExpectValuesChange(const std::vector<std::string>& sources) {
        std::map<size_t, std::set<double>> seen;
        const auto changed = [&] {
            for (size_t i = 0; i < Tags.size(); ++i) {
                if (std::find(sources.begin(), sources.end(), Tags[i]->IO->SourceName) == sources.end())
                    continue;
                const double v = MapValue(i);
                if (!std::isnan(v))
                    seen[i].insert(v);
            }
            for (const auto& [i, values] : seen)
                if (values.size() < 2)
                    return false;
            return seen.size() == sources.size();
        };
        // The simulator's values move once a second of its clock: a second passes at each look.
        EXPECT_TRUE(WaitFor(
            [&] {
                if (changed())
                    return true;
                if (Sim.Control())
                    Sim.Control()->Clock(1000);
                return false;
            },
            BoundMs));
        for (const auto& [i, values] : seen)
            EXPECT_GE(values.size(), 2u) << Tags[i]->IO->TagName;
    }
    TSystemNode* TreeNode(int depth) {
        TSystemNode* node = Main().frmMySystem->Model().Root();
        for (int d = 0; d <= depth && node && !node->Children.empty(); ++d)
            node = node->Children.front().get();
        return node;
    }

    THostFolder Folder;
    std::unique_ptr<TSimulator> SimHolder;
    TSimulator& Sim;
    const int GridIntervalMs;
    std::string Project;
    std::string Original;
    std::unique_ptr<THost> Host;
    std::unique_ptr<TMeterReader> Reader;
    std::unique_ptr<TMapDump> Maps;
    std::vector<TTagRow*> Tags;
};

const std::vector<std::string> ChangingTags = {"L1.Voltage", "L2.Voltage", "L3.Voltage", "L1.Current",
                                               "L2.Current", "L3.Current", "Energy",     "Over Voltage"};

// The answer waits for its box however late the box opens (past the bound of a stray window, as a
// slow save or connect may take), and a stray modal window left up past the bound is closed, not
// waited on. The bound is the answer's own (10 s unless given); a second here.
TEST(HostAnswers, ABoxThatOpensLateIsStillAnsweredAndAStrayModalIsClosed) {
    constexpr int StrayBoundMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    std::shared_ptr<TAnswer> answer = AnswerNextBox(TfrmMsg::mrCancel, {}, StrayBoundMs);
    QDialog stray;
    stray.setObjectName(QStringLiteral("strayDialog"));
    int result = -1;
    bool strayClosed = false;
    int strayUpMs = -1;
    QTimer::singleShot(0, [&] {
        stray.exec(); // closed by the answer's bound
        strayClosed = true;
        // The question opens twice the bound after the answer was set up, and after the stray
        // window closed.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        strayUpMs = int(elapsed.count());
        QTimer::singleShot(std::max(0, 2 * StrayBoundMs - strayUpMs),
                           [&] { result = MsgBoxOkCancel("late question", "OK", "Cancel", 0, 0); });
    });
    ASSERT_TRUE(WaitWithEvents([&] { return result != -1; }, 120000));
    EXPECT_TRUE(strayClosed);
    EXPECT_GE(strayUpMs, StrayBoundMs) << "the stray window stayed up for the bound";
    EXPECT_TRUE(answer->Asked);
    EXPECT_EQ(answer->Text, "late question");
    EXPECT_EQ(result, 0) << "answered with Cancel";
}

TEST_F(HostEndToEnd, SampleRunsByItselfAndSavesARenamedTagAtTheCloseQuestion) {
    Main().resize(1600, 1000);
    Main().move(0, 0);
    WaitForAcquisition();
    ExpectTagsFollowTheSimulator();
    ExpectValuesChange(ChangingTags);

    // The sample's grid view in the work space shows the same values.
    QTreeView* grid = nullptr;
    for (QTreeView* view : Main().findChildren<QTreeView*>())
        if (view->model() && view->model()->headerData(GridValueColumn, Qt::Horizontal).toString() == "Value")
            grid = view;
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), int(Tags.size()));
    // A row shows one of the values its map held meanwhile (the grid reads once a second), with the
    // decimals the meter's model gives the value (one for the measured values).
    for (size_t i = 0; i < Tags.size(); ++i) {
        std::string cell;
        std::set<double> held;
        EXPECT_TRUE(WaitFor(
            [&] {
                cell = grid->model()->index(int(i), GridValueColumn).data().toString().toStdString();
                const double value = MapValue(i);
                held.insert(value);
                if (Tags[i]->IO->SignalType == stDigital) // the model's texts of the alarm bits
                    return cell == (value != 0 ? "On" : "Off");
                const int decimals = Sources.at(Tags[i]->IO->SourceName).Decimals;
                return std::any_of(held.begin(), held.end(), [&cell, decimals](double v) {
                    return !std::isnan(v) && cell == QString::number(v, 'f', decimals).toStdString();
                });
            },
            BoundMs))
            << Tags[i]->IO->TagName << ": grid " << cell << ", map " << MapValue(i);
    }

    // The picture from the X server: the device tree down to the unit, the unit in the property
    // panel, the tag list with its live tags.
    TSystemNode* unit = TreeNode(3);
    ASSERT_NE(unit, nullptr);
    Main().frmMySystem->Tree().expandAll();
    Main().frmMySystem->SetNodeSelect(unit);
    EXPECT_EQ(Main().frmProp->ShownNode(), unit->Data);
    EXPECT_NE(Main().frmProp->edtDevice->text().toStdString().find("Sample Power Meter"), std::string::npos)
        << Main().frmProp->edtDevice->text().toStdString();
    Main().Panel(TfrmMain::pDAQList)->raise(); // its tab in front of the message window's
    for (QWidget* shown : std::vector<QWidget*>{&Main().frmMySystem->Tree(), Main().frmDAQList->Tree(),
                                                Main().frmProp->edtDevice})
        EXPECT_TRUE(WaitFor([shown] { return !shown->visibleRegion().isEmpty(); })) << shown->objectName().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Main().isVisible() && Main().windowHandle() && Main().windowHandle()->isExposed(); }));
    const QImage shot = GrabScreen("host-xvfb.png");
    // The window as Qt renders it, beside what the X server shows.
    EXPECT_TRUE(Main().grab().save(QStringLiteral(QV_SCREENSHOT_DIR "/host-xvfb-window.png")));
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio());
    // The tag list's area of the screen holds its drawn rows, not an empty or black rectangle.
    const QRect tags(Main().frmDAQList->Tree()->viewport()->mapToGlobal(QPoint(0, 0)),
                     Main().frmDAQList->Tree()->viewport()->size());
    std::set<QRgb> colours;
    for (int y = tags.top(); y < tags.bottom(); y += 2)
        for (int x = tags.left(); x < tags.right(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 4u) << "the tag list on the screen";

    // Stop; the connection stays.
    Main().actDAQRun->trigger();
    EXPECT_FALSE(Main().actDAQRun->isChecked());
    EXPECT_EQ(Main().connectState, 2);
    EXPECT_TRUE(WaitFor([&] { return Host->Messages().find("Stop Run!") != std::string::npos; }));

    // A tag renamed in place, then the close: the question comes while the devices are connected.
    const std::string oldName = Tags[0]->IO->TagName;
    const std::string newName = "Line voltage L1";
    TTagListModel& model = Main().frmDAQList->Model();
    ASSERT_TRUE(model.setData(model.IndexOf(Tags[0], TTagListModel::colTagName), QString::fromStdString(newName),
                              Qt::EditRole));
    EXPECT_TRUE(Main().projectModified);
    int stateAtQuestion = -1;
    std::shared_ptr<TAnswer> answer =
        AnswerNextBox(TfrmMsg::mrOk, [&] { stateAtQuestion = Main().connectState; });
    Maps.reset();
    EXPECT_TRUE(Host->Close());
    EXPECT_TRUE(answer->Asked);
    EXPECT_NE(answer->Text.find("Sample.qvp"), std::string::npos) << answer->Text;
    EXPECT_EQ(stateAtQuestion, 2) << "asked before the disconnect";
    Host.reset();

    // Saved: the new name and nothing else changed.
    std::string expected = Original;
    const std::string element = "<TagName>" + oldName + "</TagName>";
    ASSERT_NE(expected.find(element), std::string::npos);
    expected.replace(expected.find(element), element.size(), "<TagName>" + newName + "</TagName>");
    EXPECT_EQ(Folder.Read("Sample/Sample.qvp"), expected);
    const std::string config = Folder.Read("config.ini");
    for (const char* key : {"LastPath=", "ShowMode=", "WorkMonitor="})
        EXPECT_NE(config.find(key), std::string::npos) << key << " in\n" << config;
}

// The close asks only when something the project file holds changed: a view maximised and made
// normal again changes nothing of it; a view left maximised is held by the file (its layout).
TEST_F(HostEndToEnd, TheCloseAsksOnlyWhenTheFileWouldChange) {
    WaitForAcquisition();
    QTreeView* grid = GridOf(Main());
    ASSERT_NE(grid, nullptr);
    QToolButton* maximise = nullptr;
    for (QWidget* w = grid; w && !maximise; w = w->parentWidget())
        maximise = w->findChild<QToolButton*>("btnMaximize");
    ASSERT_NE(maximise, nullptr);
    maximise->click();
    ASSERT_TRUE(WaitFor([&] { return Main().projectModified; })) << "a maximise marks the project";
    maximise->click(); // back to the window's own bounds
    Maps.reset();
    std::shared_ptr<TAnswer> question = AnswerNextBox(TfrmMsg::mrCancel);
    EXPECT_TRUE(Host->Close());
    EXPECT_FALSE(question->Asked) << question->Text;
}

TEST_F(HostEndToEnd, AViewLeftMaximisedIsAChangeTheCloseAsksAbout) {
    WaitForAcquisition();
    QTreeView* grid = GridOf(Main());
    ASSERT_NE(grid, nullptr);
    QToolButton* maximise = nullptr;
    for (QWidget* w = grid; w && !maximise; w = w->parentWidget())
        maximise = w->findChild<QToolButton*>("btnMaximize");
    ASSERT_NE(maximise, nullptr);
    maximise->click();
    ASSERT_TRUE(WaitFor([&] { return Main().projectModified; }));
    Maps.reset();
    std::shared_ptr<TAnswer> question = AnswerNextBox(TfrmMsg::mrIgnore);
    EXPECT_TRUE(Host->Close());
    EXPECT_TRUE(question->Asked);
}

// A panel the project's layout floats out of the window is drawn once the host that opened the
// project from the command line has started (the start-up draws the window only when it is built).
TEST_F(HostEndToEnd, APanelTheProjectFloatsIsDrawnAfterTheStartUp) {
    QDockWidget* panel = Main().Panel(TfrmMain::pProp);
    Main().frmProject->GetProjectInfo()->Layout = 2; // the project's own arrangement
    panel->setFloating(true);
    ASSERT_TRUE(Main().SaveCurrentProject());
    EXPECT_NE(Folder.Read("Sample/Sample.qvp").find("<LayoutData>"), std::string::npos);
    Host->Disconnect();
    Host.reset();

    Host = std::make_unique<THost>(std::vector<std::string>{"-pquorvista", Project});
    ASSERT_TRUE(Host->Started());
    panel = Main().Panel(TfrmMain::pProp);
    ASSERT_TRUE(panel->isFloating());
    EXPECT_TRUE(panel->isVisible());
    std::vector<std::string> undrawn;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->updatesEnabled())
            undrawn.push_back(window->objectName().toStdString());
    for (QWidget* w : Main().findChildren<QWidget*>())
        if (w->isVisible() && !w->updatesEnabled())
            undrawn.push_back(w->objectName().toStdString());
    EXPECT_TRUE(undrawn.empty()) << undrawn.front();
    // A paint reaches the floating panel's property grid and the window's own work space.
    struct TPaintCount : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            Count += e->type() == QEvent::Paint;
            return false;
        }
    };
    for (QWidget* part : {panel->widget(), static_cast<QWidget*>(Main().LMDDockSite1)}) {
        TPaintCount counter;
        part->installEventFilter(&counter);
        part->update();
        EXPECT_TRUE(WaitFor([&] { return counter.Count > 0; })) << part->objectName().toStdString();
        part->removeEventFilter(&counter);
    }
}

// The alarm group's two bits on patterns where they differ: each bit's map, grid cell and the
// simulator's coil read by pymodbus agree. The grid updates every 100 ms, so that each pattern is
// not a second's wait.
class HostAlarmBits : public HostEndToEnd {
protected:
    HostAlarmBits() : HostEndToEnd(true, 100) {}
};

TEST_F(HostAlarmBits, EachBitOfTheAlarmGroupIsItsOwnCoil) {
    ASSERT_NE(Sim.Control(), nullptr);
    WaitForAcquisition();
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < Tags.size(); ++i)
        at[Tags[i]->IO->SourceName] = i;
    ASSERT_TRUE(at.count("Over Voltage") && at.count("Phase Loss"));
    QTreeView* grid = nullptr;
    for (QTreeView* view : Main().findChildren<QTreeView*>())
        if (view->model() && view->model()->headerData(GridValueColumn, Qt::Horizontal).toString() == "Value")
            grid = view;
    ASSERT_NE(grid, nullptr);
    for (const auto& [overVoltage, phaseLoss] : std::vector<std::pair<int, int>>{{1, 0}, {0, 1}, {1, 1}, {0, 0}, {0, 1}}) {
        ASSERT_TRUE(Reader->WriteCoil(40, overVoltage));
        ASSERT_TRUE(Reader->WriteCoil(41, phaseLoss));
        const std::vector<int> served = PymodbusCoils(Sim.Port, 40, 2);
        ASSERT_EQ(served, (std::vector<int>{overVoltage, phaseLoss}));
        const auto shown = [&](const char* tag) {
            const std::string cell =
                grid->model()->index(int(at[tag]), GridValueColumn).data().toString().toStdString();
            return std::make_pair(MapValue(at[tag]), cell);
        };
        const auto text = [](int bit) { return std::string(bit ? "On" : "Off"); };
        EXPECT_TRUE(WaitFor(
            [&] {
                return shown("Over Voltage") == std::make_pair(double(served[0]), text(served[0])) &&
                       shown("Phase Loss") == std::make_pair(double(served[1]), text(served[1]));
            },
            BoundMs))
            << "coils " << served[0] << served[1] << ": Over Voltage map " << shown("Over Voltage").first
            << " grid " << shown("Over Voltage").second << ", Phase Loss map " << shown("Phase Loss").first
            << " grid " << shown("Phase Loss").second;
    }
}

TEST_F(HostEndToEnd, CancelledCloseWhileRunningKeepsAcquiring) {
    WaitForAcquisition();
    ExpectTagsFollowTheSimulator();
    // A change of the project while it runs, so that the close asks.
    TPropValue* description = Main().frmProject->PropList()[TfrmProject::rowDescription];
    description->SetValue("Meter on the test bench");
    Main().frmProject->OnChangeProp(description, TfrmProject::rowDescription, pcTextCommitted, nullptr);
    ASSERT_TRUE(Main().projectModified);

    std::shared_ptr<TAnswer> answer = AnswerNextBox(TfrmMsg::mrCancel);
    EXPECT_FALSE(Host->Close());
    EXPECT_TRUE(answer->Asked);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(Main().connectState, 2);
    EXPECT_TRUE(Main().actDAQRun->isChecked());
    ExpectValuesChange({"Energy", "L1.Voltage"});
    ExpectTagsFollowTheSimulator();
}

} // namespace
