// The host's panels arranged by the tool when the holder connects it: on a dock site 600 pixels
// high with nine host panels of the test's own, for the motion and the NC edition, and on the real
// host with the project-list panel (its picture).
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include "../common/BinDirScope.h"
#include "ClsToolBase.h"
#include "FormMotionPrjList.h"
#include "MotionMainHost.h"

namespace {

struct TArrangeSite {
    explicit TArrangeSite(int32_t mode) : RunMode(mode) {
        Window.resize(1000, 600);
        auto* box = new QVBoxLayout(&Window);
        box->setContentsMargins(0, 0, 0, 0);
        Site = new QMainWindow(&Window);
        Site->setWindowFlags(Qt::Widget);
        Site->setCentralWidget(new QWidget(Site));
        box->addWidget(Site);
        for (int i = 0; i < 9; ++i) {
            Panels[i] = new QDockWidget(QString("host panel %1").arg(i), Site);
            Panels[i]->setObjectName(QString("hostPanel%1").arg(i));
            Panels[i]->setWidget(new QLabel(QString("panel %1").arg(i)));
            Panels[i]->hide();
        }
        Window.show();
        Site->resize(1000, 600);
        Tool.SetFileName("tools\\QV_Travicon.dll");
        Tool.RunMode = &RunMode;
        Tool.ConnectState = &ConnectState;
        for (int i = 0; i < 9; ++i)
            Tool.Panels[i] = Panels[i];
    }
    ~TArrangeSite() { Tool.UnloadLibrary(); }
    Qt::DockWidgetArea Area(int i) const { return Site->dockWidgetArea(Panels[i]); }
    bool Shown(int i) const { return Panels[i]->isVisible(); }

    TBinDirScope Bin{QV_BIN_DIR};
    int32_t RunMode, ConnectState = 0;
    QWidget Window;
    QMainWindow* Site;
    QDockWidget* Panels[9];
    TQVHMITool Tool;
};

TEST(MotionArrange, TheHostPanelsLandByTheEditionsTable) {
    MainTestApp();
    struct TCase {
        const char* What;
        int32_t Mode;
        Qt::DockWidgetArea Space;
    };
    for (const TCase& c : {TCase{"motion edition", 10, Qt::LeftDockWidgetArea},
                           TCase{"NC edition", 13, Qt::TopDockWidgetArea}}) {
        SCOPED_TRACE(c.What);
        TArrangeSite host(c.Mode);
        // The properties panel was docked by the host already: it keeps its place.
        host.Site->addDockWidget(Qt::TopDockWidgetArea, host.Panels[5]);
        host.Panels[5]->show();
        ASSERT_TRUE(host.Tool.ShowTool(host.Site));
        const struct {
            int Panel;
            Qt::DockWidgetArea Area;
            bool Shown; // auto-hidden panels are docked and closed
        } expected[] = {
            {7, Qt::BottomDockWidgetArea, false}, {2, Qt::LeftDockWidgetArea, true},
            {4, Qt::BottomDockWidgetArea, false}, {5, Qt::TopDockWidgetArea, true},
            {0, Qt::LeftDockWidgetArea, true},    {3, Qt::LeftDockWidgetArea, false},
            {6, Qt::RightDockWidgetArea, true},   {8, c.Space, true},
        };
        for (const auto& e : expected) {
            EXPECT_EQ(host.Area(e.Panel), e.Area) << "panel " << e.Panel;
            EXPECT_EQ(host.Shown(e.Panel), e.Shown) << "panel " << e.Panel;
        }
        auto* list = host.Site->findChild<QDockWidget*>("m_PnlPrjList");
        ASSERT_TRUE(list);
        EXPECT_EQ(host.Site->dockWidgetArea(list), Qt::LeftDockWidgetArea);
        EXPECT_FALSE(list->isVisible()) << "auto-hidden";
        EXPECT_EQ(list->property("Tag").toInt(), 1);
        EXPECT_FALSE(list->widget() == nullptr);
        EXPECT_EQ(list->widget()->objectName().toStdString(), "frmMotionPrjList");
        // The supported-device list on top of its zone.
        host.Site->layout()->activate();
        EXPECT_LT(host.Panels[0]->y(), host.Panels[2]->y());
        // The heights asked for (a half, a third of 600) are requests to the dock areas, which share
        // a zone among all its panels: only the order is Qt's to keep exactly.
        host.Tool.HideTool();
        EXPECT_EQ(host.Site->findChild<QDockWidget*>("m_PnlPrjList"), nullptr) << "freed with the window";
    }
}

// Without a dock site the tool refuses and nothing is arranged.
TEST(MotionArrange, ARefusedToolArrangesNothing) {
    MainTestApp();
    TArrangeSite host(10);
    ASSERT_FALSE(host.Tool.ShowTool(nullptr) && host.Site->findChild<QDockWidget*>("m_PnlPrjList"));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(host.Area(i), Qt::NoDockWidgetArea) << i;
}

using MotionArrangeHost = TMotionMainHost;

TEST_F(MotionArrangeHost, TheProjectListPanelTakesItsCaptionOnTheRealHost) {
    ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting; }));
    ASSERT_TRUE(Vx->m_PnlPrjList);
    EXPECT_EQ(Vx->m_PnlPrjList->windowTitle().toStdString(), T(89));
    EXPECT_EQ(Vx->frmMotionPrjList->windowTitle().toStdString(), T(89)) << "the list took the texts";
    // The host docked its panels before the tool connected: they keep their places.
    EXPECT_EQ(Vx->FDockSite->dockWidgetArea(Vx->FHostPanels[8]), Qt::TopDockWidgetArea);
    Vx->OnToolCommand(8);
    Host->Main().resize(1280, 800);
    Host->Main().show();
    SaveMainShot(Host->Main(), "motion_arranged.png");
}

} // namespace
