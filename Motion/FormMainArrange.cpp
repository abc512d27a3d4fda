// The host's tool panels arranged for the motion editions when the tool docks into the host, and
// the project-list panel beside them. The dock site's zones are Qt's dock areas: the root zone's
// sides and the space zone's are the areas of the same side; a panel the arrangement auto-hides is
// docked and closed (the Tools tab and the tool view menu show it). The NC edition's work space
// fills the top area, which the host's dock site keeps as its centre.
#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>

#include "FormMainTravicon.h"
#include "FormMotionPrjList.h"

namespace {
bool Docked(QMainWindow& site, QDockWidget* panel) {
    return panel && !panel->isFloating() && site.dockWidgetArea(panel) != Qt::NoDockWidgetArea;
}
} // namespace

void TfrmMainVX::DockPanel(QDockWidget* panel, Qt::DockWidgetArea area, int height, bool autoHide) {
    if (!panel)
        return;
    panel->setFloating(false);
    FDockSite->addDockWidget(area, panel);
    panel->show();
    if (height > 0) {
        FDockSite->resizeDocks({panel}, {height}, Qt::Vertical);
        FArrangedHeights.emplace_back(panel, height);
    }
    panel->setProperty("autoHide", autoHide);
    if (autoHide)
        panel->hide();
}

void TfrmMainVX::CreateProjectListPanel() {
    if (!m_PnlPrjList) {
        m_PnlPrjList = new QDockWidget(FDockSite);
        m_PnlPrjList->setObjectName("m_PnlPrjList");
        m_PnlPrjList->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                  QDockWidget::DockWidgetFloatable);
    }
    m_PnlPrjList->setWindowTitle(QString::fromStdString(Text(89)));
    m_PnlPrjList->setProperty("Tag", 1);
    m_PnlPrjList->setProperty("ImageIndex", 8);
    m_PnlPrjList->resize(500, m_PnlPrjList->height());
    frmMotionPrjList->setParent(m_PnlPrjList);
    m_PnlPrjList->setWidget(frmMotionPrjList);
    frmMotionPrjList->show();
    if (FTexts.count > 0)
        frmMotionPrjList->setLocals(&FTexts, FFontName);
}

void TfrmMainVX::ArrangeCommonPanels() {
    QMainWindow& site = *FDockSite;
    FArrangedHeights.clear();
    const int h = site.height();
    QDockWidget** p = FHostPanels;
    if (!Docked(site, p[7]))
        DockPanel(p[7], Qt::BottomDockWidgetArea, 0, true);
    if (!Docked(site, p[2]))
        DockPanel(p[2], Qt::LeftDockWidgetArea, 0, false);
    if (!Docked(site, p[4]))
        DockPanel(p[4], Qt::BottomDockWidgetArea, 0, true);
    if (!Docked(site, p[5]))
        DockPanel(p[5], Qt::RightDockWidgetArea, h / 2, false);
    CreateProjectListPanel();
    DockPanel(m_PnlPrjList, Qt::LeftDockWidgetArea, 0, true);
    // The supported-device list on top of the zone it is in (left when it is in none).
    if (QDockWidget* library = p[0]) {
        const Qt::DockWidgetArea area =
            Docked(site, library) ? site.dockWidgetArea(library) : Qt::LeftDockWidgetArea;
        DockPanel(library, area, 0, false);
        for (QDockWidget* other : site.findChildren<QDockWidget*>())
            if (other != library && other->isVisible() && Docked(site, other) &&
                site.dockWidgetArea(other) == area && site.tabifiedDockWidgets(other).isEmpty()) {
                site.splitDockWidget(library, other, Qt::Vertical);
                break;
            }
        site.resizeDocks({library}, {h / 3}, Qt::Vertical);
        FArrangedHeights.emplace_back(library, h / 3);
    }
    if (!Docked(site, p[3]))
        DockPanel(p[3], Qt::LeftDockWidgetArea, h / 2, true);
    if (!Docked(site, p[6]))
        DockPanel(p[6], Qt::RightDockWidgetArea, h / 2, false);
}

// The heights asked for while docking, once more on the settled zones: a later panel of the same
// zone takes its share from them.
void TfrmMainVX::ApplyArrangedHeights() {
    FDockSite->layout()->activate();
    QList<QDockWidget*> panels;
    QList<int> heights;
    for (const auto& [panel, height] : FArrangedHeights)
        if (panel->isVisible()) {
            panels << panel;
            heights << height;
        }
    if (!panels.isEmpty())
        FDockSite->resizeDocks(panels, heights, Qt::Vertical);
    FArrangedHeights.clear();
}

void TfrmMainVX::ArrangeHostPanels() {
    ArrangeCommonPanels();
    if (!Docked(*FDockSite, FHostPanels[8]))
        DockPanel(FHostPanels[8], Qt::LeftDockWidgetArea, 0, false);
    ApplyArrangedHeights();
}

void TfrmMainVX::ArrangeHostPanelsNC() {
    ArrangeCommonPanels();
    if (!Docked(*FDockSite, FHostPanels[8]))
        DockPanel(FHostPanels[8], Qt::TopDockWidgetArea, 0, false);
    ApplyArrangedHeights();
}
