// The motion tool as the host's run-mode tool holder loads it: its plug-in object, the host-services
// block it takes over, its ribbon on the host's window, its docked function windows and the
// commands it answers.
#include <QDockWidget>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <fstream>
#include <gtest/gtest.h>

#include "../common/BinDirScope.h"
#include "../common/QVTestApp.h"
#include "../common/TraceListener.h"
#include "DriveRoad.h"
#include "ClsToolBase.h"
#include "FormIOStatusGraph.h"
#include "FormMainTravicon.h"
#include "MainHost.h"
#include "DriveRoad.h"
#include "QVDeviceTree.h"
#include "ToolHostBlock.h"
#include "_HPinDevice.h"

namespace {

bool IsMapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

// The host's main window as far as a tool sees it: the top panel the ribbon joins and the dock site.
struct THostWindow {
    THostWindow() {
        window.setObjectName("frmMain");
        window.resize(1280, 800);
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        top = new QWidget(&window);
        top->setObjectName("pnlTop");
        new QVBoxLayout(top);
        site = new QMainWindow(&window);
        site->setObjectName("LMDDockSite1");
        site->setWindowFlags(Qt::Widget);
        site->setCentralWidget(new QWidget(site));
        box->addWidget(top);
        box->addWidget(site, 1);
    }
    QApplication* app = TestApp();
    QWidget window;
    QWidget* top;
    QMainWindow* site;
};

class MotionTool : public ::testing::Test {
protected:
    void SetUp() override {
        tool.SetFileName("tools\\QV_Travicon.dll");
        ASSERT_TRUE(tool.FileExists) << tool.LibraryPath;
        tool.RunMode = &runMode;
        tool.ConnectState = &connectState;
        tool.OnConnect = TToolFlagEvent{
            [](void* self, bool on) { static_cast<MotionTool*>(self)->connects.push_back(on); }, this};
        tool.OnRun = TToolFlagEvent{[](void*, bool) {}, this};
    }
    void TearDown() override { tool.UnloadLibrary(); }

    std::vector<QDockWidget*> Panels() const {
        std::vector<QDockWidget*> out;
        for (QDockWidget* d : host.site->findChildren<QDockWidget*>())
            if (d->objectName().startsWith("dockFor"))
                out.push_back(d);
        return out;
    }
    QTabWidget* Ribbon() const { return host.window.findChild<QTabWidget*>("pgMainMenu"); }
    bool TabShown(const char* name) const {
        QTabWidget* r = Ribbon();
        return r->isTabVisible(r->indexOf(r->findChild<QWidget*>(name)));
    }
    TPinDevice Send(int code, void* p3 = nullptr, int kind = 54) {
        TPinDevice c(code, nullptr, nullptr, {}, 7, p3);
        TPinzSendParam record;
        record.Kind = kind;
        record.Data = &c;
        tool.Tool->SendParam(&record);
        return c;
    }

    TBinDirScope bin{QV_BIN_DIR};
    THostWindow host;
    TQVHMITool tool;
    int32_t runMode = 10;
    int32_t connectState = 0;
    std::vector<bool> connects;
};

TEST_F(MotionTool, TheHolderLoadsTheToolAndTheToolDocksIntoTheHost) {
    ASSERT_TRUE(tool.ShowTool(host.site));
    EXPECT_TRUE(IsMapped("QV_Travicon.so"));
    EXPECT_EQ(tool.Tool->KindID, 1040);
    EXPECT_STREQ(tool.Tool->Name, "opKinara Configure");
    EXPECT_EQ(tool.Tool->GetMaxChild(nullptr), 1);
    // Word 17 and words 18-19 came back as the tool's closures, and code 62 gave the close question.
    EXPECT_TRUE(tool.DeviceLinkHook);
    EXPECT_TRUE(tool.ModifiedHook);
    ASSERT_TRUE(tool.MayClose);
    // The ribbon joined the host's top panel with the motion edition's tabs.
    ASSERT_TRUE(Ribbon());
    EXPECT_EQ(Ribbon()->parentWidget(), host.top)
        << Ribbon()->parentWidget()->objectName().toStdString() << " "
        << Ribbon()->parentWidget()->metaObject()->className();
    EXPECT_TRUE(TabShown("tabHome"));
    EXPECT_FALSE(TabShown("tabNC"));
    for (const char* tab : {"tabFunction", "tabView", "tabTools", "tabHelp"})
        EXPECT_TRUE(TabShown(tab)) << tab;
    // Every function window has one panel, though the block docked them twice.
    std::vector<std::string> names;
    for (QDockWidget* d : Panels())
        names.push_back(d->objectName().toStdString());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"dockForfrm3DEmu", "dockForfrmControl", "dockForfrmDownload",
                                        "dockForfrmIOControl",
                                        "dockForfrmIOStatus", "dockForfrmIOStatusGraph", "dockForfrmProfile",
                                        "dockForfrmProgram"}));
    // The start-up step shows the Control and I/O Control windows and hides the Download tab.
    ASSERT_TRUE(WaitIdle([&] { return !TabShown("tabDownload"); }, 5000));
    EXPECT_TRUE(host.site->findChild<QDockWidget*>("dockForfrmControl")->isVisibleTo(&host.window));
    EXPECT_TRUE(host.site->findChild<QDockWidget*>("dockForfrmIOControl")->isVisibleTo(&host.window));
    // The close question, later than the call that handed it out: nothing changed, the host may close
    // and is disconnected first.
    EXPECT_TRUE(tool.MayClose());
    EXPECT_EQ(connects, std::vector<bool>{false});

    // Hidden: the object is deleted and the library unloaded, with its windows.
    tool.HideTool();
    EXPECT_FALSE(IsMapped("QV_Travicon.so"));
    EXPECT_TRUE(Panels().empty());
    EXPECT_EQ(Ribbon(), nullptr);
    // Shown again: loaded and connected afresh.
    ASSERT_TRUE(tool.ShowTool(host.site));
    EXPECT_TRUE(IsMapped("QV_Travicon.so"));
    EXPECT_EQ(Panels().size(), 8u);
}

// Each button of the Function tab shows the window its tag names, in front of its panel.
TEST_F(MotionTool, TheFunctionButtonsShowTheirWindows) {
    ASSERT_TRUE(tool.ShowTool(host.site));
    host.window.show();
    ASSERT_TRUE(WaitIdle([&] { return !TabShown("tabDownload"); }, 5000));
    const struct {
        const char *button, *panel;
    } cases[] = {{"btnProfile", "dockForfrmProfile"},     {"btnTrace", "dockForfrm3DEmu"},
                 {"btnControl", "dockForfrmControl"},     {"btnIOStatus", "dockForfrmIOStatus"},
                 {"btnProgram", "dockForfrmProgram"},     {"btnGCodeEditor", "dockForfrmIOStatus"},
                 {"LMDSpeedButton4", "dockForfrmProgram"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = host.window.findChild<QToolButton*>(c.button);
        ASSERT_TRUE(button);
        auto* panel = host.site->findChild<QDockWidget*>(c.panel);
        ASSERT_TRUE(panel);
        panel->hide();
        button->click();
        EXPECT_TRUE(
            WaitIdle([&] { return panel->isVisibleTo(&host.window) && panel->widget()->isVisible(); }, 5000));
    }
}

// The Function tab's Logic button opens the Logic window at its first press: a panel of its own in
// the host's dock site holding the window's dock site with "All Actions" (a tree and a search box),
// "Actions" and "Action", and Run and Stop, which stay disabled while there is no action to run.
TEST_F(MotionTool, TheLogicButtonOpensTheLogicWindowInAPanelOfItsOwn) {
    ASSERT_TRUE(tool.ShowTool(host.site));
    host.window.show();
    ASSERT_TRUE(WaitIdle([&] { return !TabShown("tabDownload"); }, 5000));
    EXPECT_EQ(host.site->findChild<QDockWidget*>("dockForfrmActionLogic"), nullptr) << "made on first need";
    auto* logic = host.window.findChild<QToolButton*>("btnLogic");
    ASSERT_TRUE(logic);
    Ribbon()->setCurrentWidget(Ribbon()->findChild<QWidget*>("tabFunction"));
    logic->click();
    auto* panel = host.site->findChild<QDockWidget*>("dockForfrmActionLogic");
    ASSERT_TRUE(panel);
    ASSERT_TRUE(WaitIdle([&] { return panel->isVisibleTo(&host.window) && panel->widget()->isVisible(); }, 5000));
    EXPECT_EQ(panel->windowTitle().toStdString(), "Action Logic");
    QWidget* window = panel->widget();
    EXPECT_EQ(window->objectName().toStdString(), "frmActionLogic");
    std::vector<std::string> inner;
    for (QDockWidget* d : window->findChildren<QDockWidget*>())
        inner.push_back(d->windowTitle().toStdString());
    std::sort(inner.begin(), inner.end());
    EXPECT_EQ(inner, (std::vector<std::string>{"Action", "Actions", "All Actions"}));
    auto* all = window->findChild<QDockWidget*>("pnlAllActions");
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->findChild<QLineEdit*>("edtSearch"));
    EXPECT_TRUE(all->findChild<QTreeWidget*>("vstAllActions"));
    for (const char* name : {"btnRun", "btnStop"}) {
        auto* b = window->findChild<QToolButton*>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_TRUE(b->isVisible()) << name;
        EXPECT_FALSE(b->isEnabled()) << name << ": nothing to run";
    }
    panel->raise();
    SaveMainShot(host.window, "motion_logic_window.png");
    // Hidden and pressed again: the same panel comes back.
    panel->hide();
    logic->click();
    EXPECT_TRUE(WaitIdle([&] { return panel->isVisibleTo(&host.window); }, 5000));
    int panels = 0;
    for (QDockWidget* d : Panels())
        panels += d->objectName() == "dockForfrmActionLogic";
    EXPECT_EQ(panels, 1);
}

// Kind 16 is the Download window; a window whose panel was floated docks again with its alignment,
// and a right-aligned one takes half the width of the work space it lands beside.
TEST_F(MotionTool, KindSixteenShowsTheDownloadWindowAndARightAlignedPanelTakesHalfTheWorkSpace) {
    ASSERT_TRUE(tool.ShowTool(host.site));
    host.window.show();
    ASSERT_TRUE(WaitIdle([&] { return !TabShown("tabDownload"); }, 5000));
    auto* vx = static_cast<TfrmMainVX*>(tool.DeviceLinkHook.Object);
    ASSERT_TRUE(vx);
    auto* download = host.site->findChild<QDockWidget*>("dockForfrmDownload");
    ASSERT_TRUE(download);
    download->hide();
    vx->ShowFunctionWindow(16);
    EXPECT_TRUE(WaitIdle([&] { return download->isVisibleTo(&host.window); }, 5000));
    download->hide();
    vx->ShowFunctionWindow(7); // no window of this kind
    EXPECT_FALSE(download->isVisibleTo(&host.window));

    // The graph's panel, narrow enough to take any half, floated by the user; the other function
    // windows closed, so that none of them holds the zone's width.
    for (QDockWidget* d : Panels())
        d->hide();
    auto* graph = host.site->findChild<QDockWidget*>("dockForfrmIOStatusGraph");
    ASSERT_TRUE(graph);
    graph->show();
    graph->setFloating(true);
    ASSERT_TRUE(WaitIdle([&] { return graph->isFloating(); }, 5000));
    QWidget* space = host.site->centralWidget();
    host.site->layout()->activate();
    const int zone = space->width();
    ASSERT_GT(zone, 2 * graph->minimumSizeHint().width());
    EXPECT_EQ(vx->ShowDockedForm(vx->frmIOStatusGraph, Qt::RightDockWidgetArea), graph);
    host.site->layout()->activate();
    EXPECT_FALSE(graph->isFloating());
    EXPECT_TRUE(graph->isVisibleTo(&host.window));
    EXPECT_EQ(host.site->dockWidgetArea(graph), Qt::RightDockWidgetArea);
    // Half the zone, give or take the separator and the panel's frame.
    EXPECT_NEAR(graph->width(), zone / 2, 12) << "zone " << zone;
    SaveMainShot(host.window, "motion_right_half.png");
}

TEST_F(MotionTool, TheNCEditionShowsTheNCTab) {
    runMode = 13;
    ASSERT_TRUE(tool.ShowTool(host.site));
    EXPECT_FALSE(TabShown("tabHome"));
    EXPECT_FALSE(TabShown("tabDownload"));
    EXPECT_TRUE(TabShown("tabNC"));
    EXPECT_EQ(Ribbon()->currentWidget(), Ribbon()->findChild<QWidget*>("tabNC"));
}

TEST_F(MotionTool, ConnectWithoutABlockOrWithAnotherVersionTakesNothing) {
    ASSERT_TRUE(tool.Connect());
    tool.UnloadLibrary();
    tool.SetFileName("tools\\QV_Travicon.dll");
    // Load the object without showing it, then connect by hand.
    tool.LoadLibrary("opKinara");
    ASSERT_TRUE(tool.Tool);
    EXPECT_EQ(tool.Tool->Connect(nullptr), 1);
    TToolHostBlock block;
    block.Version = 2;
    block.DockSite = host.site;
    EXPECT_EQ(tool.Tool->Connect(&block), 1);
    EXPECT_EQ(block.Action, nullptr);
    EXPECT_FALSE(block.ModifiedHook);
    EXPECT_TRUE(Panels().empty());
    EXPECT_EQ(Ribbon(), nullptr);
}

TEST_F(MotionTool, TheCommandsAnswerAsTheirTableSays) {
    TTraceListener trace;
    ASSERT_TRUE(tool.ShowTool(host.site));
    // 2: value 0 and no parameter 3, whatever came.
    int dummy = 0;
    TPinDevice c = Send(2, &dummy);
    EXPECT_EQ(c.Value, 0);
    EXPECT_EQ(c.Param3, nullptr);
    // 9: the unit list is emptied.
    TTList<TPinUnitInfo> units;
    for (const char* name : {"U1", "U2", "U3"}) {
        TPinUnitInfo u;
        u.Address = name;
        units.Add(u);
    }
    Send(9, &units);
    EXPECT_EQ(units.count, 0);
    // 11 and 20 answer no parameter 3; a code outside the table is left alone.
    EXPECT_EQ(Send(11, &dummy).Param3, nullptr);
    EXPECT_EQ(Send(20, &dummy).Param3, nullptr);
    EXPECT_EQ(Send(99, &dummy).Param3, &dummy);
    // 18: the trace line of the log command.
    if (trace.Live()) {
        int32_t record[4] = {1, 0, 0, 0};
        Send(18, record);
        EXPECT_TRUE(trace.WaitFor("data file : 1"));
    }
    // Kind 83 with code 32 opens nothing and answers nothing.
    TPinDevice open(32, nullptr, nullptr, "/no/such/project.vxp", 5, &dummy);
    TPinzSendParam other;
    other.Kind = 83;
    other.Data = &open;
    tool.Tool->SendParam(&other);
    EXPECT_EQ(open.Value, 5);
    EXPECT_EQ(open.Param3, &dummy);
    // 62: a closure that still answers after the call.
    const TPinDevice ask = Send(62);
    ASSERT_TRUE(ask.Param3);
    const TToolMayClose mayClose = *static_cast<const TToolMayClose*>(ask.Param3);
    EXPECT_TRUE(mayClose());
    // Read handlers: one entry per closure.
    DoNotifyUpdate handler{[](void*, void*, int, int, const void*) {}, &dummy};
    EXPECT_EQ(tool.Tool->SetAddReadEvent(nullptr, handler), 1);
    EXPECT_EQ(tool.Tool->SetAddReadEvent(nullptr, handler), 0);
    EXPECT_EQ(tool.Tool->SetDelReadEvent(nullptr, DoNotifyUpdate{handler.Function, &units}), 0);
    EXPECT_EQ(tool.Tool->SetDelReadEvent(nullptr, handler), 1);
}

} // namespace
