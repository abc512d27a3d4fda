// The host's panels arranged by the tool when the holder connects it: on a dock site 600 pixels
// high with nine host panels of the test's own, for the motion and the NC edition, and on the real
// host with the project-list panel (its picture).
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QGridLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionDockWidget>
#include <QTest>

#include "../common/BinDirScope.h"
#include "ClsToolBase.h"
#include "ClsValueList.h"
#include "FormProp.h"
#include "FormSaveLayoutList.h"
#include "FormControl.h"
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
    for (const auto& [what, mode] : {std::pair{"motion edition", 10}, std::pair{"NC edition", 13}}) {
        SCOPED_TRACE(what);
        TArrangeSite host(mode);
        // The properties panel was docked by the host already: it keeps its place.
        host.Site->addDockWidget(Qt::TopDockWidgetArea, host.Panels[5]);
        host.Panels[5]->show();
        ASSERT_TRUE(host.Tool.ShowTool(host.Site));
        const struct {
            int Panel;
            Qt::DockWidgetArea Area;
            bool Shown; // auto-hidden panels are docked behind a tab and closed
        } expected[] = {
            {7, Qt::BottomDockWidgetArea, true}, {2, Qt::LeftDockWidgetArea, true},
            {4, Qt::BottomDockWidgetArea, false}, {5, Qt::TopDockWidgetArea, true},
            {0, Qt::LeftDockWidgetArea, true},    {3, Qt::TopDockWidgetArea, false},
            {6, Qt::RightDockWidgetArea, true},   {8, Qt::TopDockWidgetArea, true},
        };
        for (const auto& e : expected) {
            EXPECT_EQ(host.Area(e.Panel), e.Area) << "panel " << e.Panel;
            EXPECT_EQ(host.Shown(e.Panel), e.Shown) << "panel " << e.Panel;
        }
        EXPECT_EQ(host.Site->tabifiedDockWidgets(host.Panels[7]), QList<QDockWidget*>{host.Panels[4]});
        auto* list = host.Site->findChild<QDockWidget*>("m_PnlPrjList");
        ASSERT_TRUE(list);
        EXPECT_EQ(host.Site->dockWidgetArea(list), Qt::LeftDockWidgetArea);
        EXPECT_FALSE(list->isVisible()) << "auto-hidden";
        EXPECT_TRUE(host.Site->tabifiedDockWidgets(host.Panels[2]).contains(list)) << "behind My System";
        EXPECT_EQ(list->property("Tag").toInt(), 1);
        EXPECT_FALSE(list->widget() == nullptr);
        EXPECT_EQ(list->widget()->objectName().toStdString(), "frmMotionPrjList");
        // The supported-device list on top of its zone; the work space below the function windows.
        host.Site->layout()->activate();
        EXPECT_LT(host.Panels[0]->y(), host.Panels[2]->y());
        QDockWidget* control = host.Site->findChild<QDockWidget*>("dockForfrmControl");
        ASSERT_TRUE(control);
        EXPECT_EQ(host.Site->dockWidgetArea(control), Qt::TopDockWidgetArea);
        EXPECT_FALSE(host.Site->tabifiedDockWidgets(control).contains(host.Panels[8]));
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

// The dock site's separators, found where the site offers a split cursor on lines across it; a
// separator that spans several lines is listed once.
struct TSeparator {
    QPoint At;
    bool Sideways; // moves left and right
};

void SendMouse(QWidget* to, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(to->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

std::vector<TSeparator> Separators(QMainWindow& site) {
    std::vector<TSeparator> found;
    constexpr int Lines = 12;
    for (const bool sideways : {true, false})
        for (int l = 1; l < Lines; ++l) {
            const int length = sideways ? site.width() : site.height();
            for (int t = 0, last = -10; t < length; ++t) {
                const QPoint at = sideways ? QPoint(t, site.height() * l / Lines) : QPoint(site.width() * l / Lines, t);
                SendMouse(&site, QEvent::MouseMove, at, Qt::NoButton);
                if (site.cursor().shape() != (sideways ? Qt::SplitHCursor : Qt::SplitVCursor))
                    continue;
                const bool listed = std::any_of(found.begin(), found.end(), [&](const TSeparator& s) {
                    return s.Sideways == sideways && (sideways ? s.At.x() : s.At.y()) == t;
                });
                if (t - last > 1 && !listed)
                    found.push_back({at, sideways});
                last = t;
            }
        }
    return found;
}

std::vector<QRect> PanelGeometries(QMainWindow& site) {
    std::vector<QRect> g;
    for (QDockWidget* d : site.findChildren<QDockWidget*>())
        g.push_back(d->isVisible() ? d->geometry() : QRect());
    return g;
}

// Drags with the left button as the mouse does; whether a panel's size changed.
bool Drag(QMainWindow& site, QPoint at, QPoint by) {
    const std::vector<QRect> before = PanelGeometries(site);
    SendMouse(&site, QEvent::MouseMove, at, Qt::NoButton);
    SendMouse(&site, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(&site, QEvent::MouseMove, at + by, Qt::LeftButton);
    QCoreApplication::processEvents(); // the site moves its separator on its next round
    SendMouse(&site, QEvent::MouseButtonRelease, at + by, Qt::NoButton);
    QCoreApplication::processEvents();
    return before != PanelGeometries(site);
}

// Whether the panel's title is shown whole in its title bar.
bool TitleWhole(QDockWidget* panel) {
    QStyleOptionDockWidget option;
    option.initFrom(panel);
    option.rect = QRect(0, 0, panel->width(), panel->style()->pixelMetric(QStyle::PM_TitleBarHeight));
    option.title = panel->windowTitle();
    option.closable = option.movable = option.floatable = true;
    const QRect text = panel->style()->subElementRect(QStyle::SE_DockWidgetTitleBarText, &option, panel);
    return panel->fontMetrics().horizontalAdvance(panel->windowTitle()) <= text.width();
}

class MotionDefaultStart : public TMotionMainHost {
protected:
    // The host as a user first sees it at a screen's size.
    void StartAt(QSize size) {
        Host->Main().resize(size);
        Host->Main().move(0, 0);
        Host->Main().show();
        ASSERT_TRUE(WaitUntil([&] { return !Vx->FStarting; }));
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }
    QDockWidget* Panel(int host) const { return Vx->FHostPanels[host]; }
    QDockWidget* ControlPanel() const { return Vx->FindDockPanel(Vx->frmControl); }
    QMainWindow& Site() const { return *Vx->FDockSite; }
};

// Every panel of the default start in front and of a usable size, Property with room for a dozen
// rows, every panel's title whole; at a small and at a large screen.
TEST_F(MotionDefaultStart, EveryPanelIsUsableAtASmallAndALargeScreen) {
    for (const QSize size : {QSize(1024, 768), QSize(1600, 1000)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        if (size.width() != 1024) {
            ASSERT_NO_FATAL_FAILURE(Restart());
        }
        ASSERT_NO_FATAL_FAILURE(StartAt(size));
        SaveMainShot(Host->Main(), "motion_default_start_" + std::to_string(size.width()) + ".png");
        const std::pair<const char*, QDockWidget*> shown[] = {
            {"Support Device List", Panel(0)}, {"My System", Panel(2)},   {"Property", Panel(5)},
            {"Run Time Screen", Panel(6)},     {"Message", Panel(7)},     {"DAQ WorkSpace", Panel(8)},
            {"Control", ControlPanel()}};
        for (const auto& [name, panel] : shown) {
            ASSERT_TRUE(panel) << name;
            EXPECT_FALSE(panel->visibleRegion().isEmpty()) << name << " in front";
            EXPECT_GE(panel->width(), 120) << name;
            EXPECT_GE(panel->height(), 120) << name;
            EXPECT_TRUE(TitleWhole(panel)) << name << " " << panel->width();
        }
        const TClsValueList* property = Host->Main().frmProp->Grid();
        EXPECT_GE(property->height() / property->RowHeight(), 12) << property->height();
        EXPECT_GE(property->DividerPos(), 100) << "the names have half the panel";
        // The Control window whole in its panel.
        EXPECT_GE(ControlPanel()->widget()->width(), Vx->frmControl->minimumSizeHint().width());
        EXPECT_FALSE(Panel(4)->isVisible() || Panel(3)->isVisible() || Vx->m_PnlPrjList->isVisible())
            << "the DAQ list, the I/O list and the project list wait behind their tabs";
    }
    // Every button of every tab with a picture of its own and its caption whole (the 1600 window).
    for (int t = 0; t < Vx->pgMainMenu->count(); ++t) {
        if (!Vx->pgMainMenu->isTabVisible(t))
            continue;
        Vx->pgMainMenu->setCurrentIndex(t);
        QCoreApplication::processEvents();
        const std::string tab = Vx->pgMainMenu->tabText(t).toStdString();
        SaveMainShot(*Vx->pgMainMenu, "motion_ribbon_" + std::to_string(t) + ".png");
        for (QToolButton* b : Vx->pgMainMenu->widget(t)->findChildren<QToolButton*>()) {
            if (!b->isVisible())
                continue;
            EXPECT_FALSE(b->icon().isNull()) << tab << ": " << b->text().toStdString();
            EXPECT_NE(b->property("ImageIndex").toInt(), 16) << tab << ": " << b->text().toStdString() << " a mark, no picture";
            EXPECT_GE(b->width(), b->sizeHint().width()) << tab << ": " << b->text().toStdString();
        }
    }
    Vx->pgMainMenu->setCurrentIndex(0);
}

// Each separator of the dock site moves when dragged; a panel dragged wider and saved as the
// default comes back at that width at the next start.
TEST_F(MotionDefaultStart, EverySeparatorDragsAndTheSavedDefaultComesBackAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(StartAt({1024, 768}));
    const std::vector<TSeparator> separators = Separators(Site());
    EXPECT_GE(separators.size(), 6u) << "left, right, two in the left column, one in the right, work area";
    for (const TSeparator& s : separators) {
        const QByteArray state = Site().saveState();
        const QPoint step = s.Sideways ? QPoint(30, 0) : QPoint(0, 30);
        EXPECT_TRUE(Drag(Site(), s.At, step) || Drag(Site(), s.At, -step))
            << (s.Sideways ? "sideways at " : "up and down at ") << s.At.x() << "," << s.At.y();
        Site().restoreState(state);
        QCoreApplication::processEvents();
    }
    // My System's right edge 40 pixels to the right.
    QDockWidget* mySystem = Panel(2);
    const int width = mySystem->width();
    const QPoint edge(mySystem->geometry().right() + 3, mySystem->geometry().center().y());
    ASSERT_TRUE(Drag(Site(), edge, {40, 0}));
    EXPECT_EQ(mySystem->width(), width + 40);
    const int dragged = mySystem->width();
    // Layout > Save, "Save for Default".
    OnNextModal([](QWidget* modal) {
        auto* dialog = ModalOf<TfrmSaveLayoutList>(modal, "TfrmSaveLayoutList");
        if (!dialog)
            return;
        dialog->chkDefault->click();
        dialog->btnOk->click();
    });
    for (QAction* a : Vx->LayoutMenu->actions())
        if (!a->isSeparator() && a->data().toInt() == 0)
            a->trigger();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_NO_FATAL_FAILURE(StartAt({1024, 768}));
    EXPECT_EQ(Panel(2)->width(), dragged) << "the saved default at the next start";
    EXPECT_FALSE(ControlPanel()->visibleRegion().isEmpty());
}

} // namespace
