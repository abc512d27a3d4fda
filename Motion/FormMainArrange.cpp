// The host's tool panels arranged for the motion editions when the tool docks into the host, and
// the project-list panel beside them. The dock site's zones are Qt's dock areas: the root zone's
// right side is the right area, which keeps the site's whole height; the root zone's bottom is the
// bottom area below the left column and the work area; the space zone's left side is the left area;
// the space itself is the top area, which the host's dock site keeps as its centre (the work space
// there below the function windows' tabs). A panel the arrangement auto-hides is docked behind a
// panel of its zone and closed: the Tools tab and the tool view menu bring it back as that tab.
// A panel counts as docked when it is shown in a zone: the host keeps its closed panels in their
// areas, where a closed panel stands in no zone.
#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>
#include <QStyle>
#include <algorithm>

#include "ClsValueList.h"
#include "FormControl.h"
#include "FormDownload.h"
#include "FormMainTravicon.h"
#include "FormMotionPrjList.h"

namespace {
bool Docked(QMainWindow& site, QDockWidget* panel) {
    return panel && !panel->isHidden() && !panel->isFloating() &&
           site.dockWidgetArea(panel) != Qt::NoDockWidgetArea;
}

int Separator(QMainWindow& site) {
    return site.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &site);
}

// The message panel's height: a few lines at any size, no more than a fifth of the site.
int MessageHeight(int siteHeight) {
    return std::clamp(siteHeight / 5, 130, 200);
}
// The height above the message panel: the function windows' tabs over the work space.
int WorkArea(QMainWindow& site) {
    return site.height() - MessageHeight(site.height()) - Separator(site);
}
} // namespace

void TfrmMainVX::DockPanel(QDockWidget* panel, Qt::DockWidgetArea area, bool autoHide, QDockWidget* behind) {
    if (!panel)
        return;
    panel->setFloating(false);
    if (behind && behind != panel && FDockSite->dockWidgetArea(behind) == area)
        FDockSite->tabifyDockWidget(behind, panel);
    else
        FDockSite->addDockWidget(area, panel);
    panel->setProperty("autoHide", autoHide);
    panel->setVisible(!autoHide);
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

void TfrmMainVX::ArrangeCommonPanels(Qt::DockWidgetArea space) {
    QMainWindow& site = *FDockSite;
    site.setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    site.setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    site.setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    site.setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    FArranged.clear();
    QDockWidget** p = FHostPanels;
    // The message panel stays open below the work area: without a panel there the work area's
    // lower edge would have nothing to give its height to, and could not be dragged.
    if (!Docked(site, p[7])) {
        DockPanel(p[7], Qt::BottomDockWidgetArea, false);
        FArranged.push_back({p[7], Qt::Vertical, TArrangedSize::Message});
    }
    if (!Docked(site, p[2]))
        DockPanel(p[2], Qt::LeftDockWidgetArea, false);
    if (!Docked(site, p[4]))
        DockPanel(p[4], Qt::BottomDockWidgetArea, true, p[7]);
    if (!Docked(site, p[5])) {
        DockPanel(p[5], Qt::RightDockWidgetArea, false);
        FArranged.push_back({p[5], Qt::Vertical, TArrangedSize::Half});
        FArranged.push_back({p[5], Qt::Horizontal, TArrangedSize::RightColumn});
    }
    CreateProjectListPanel();
    // The supported-device list on top of the zone it is in (left when it is in none).
    if (QDockWidget* library = p[0]) {
        const Qt::DockWidgetArea area =
            Docked(site, library) ? site.dockWidgetArea(library) : Qt::LeftDockWidgetArea;
        DockPanel(library, area, false);
        for (QDockWidget* other : site.findChildren<QDockWidget*>())
            if (other != library && Docked(site, other) && site.dockWidgetArea(other) == area &&
                site.tabifiedDockWidgets(other).isEmpty()) {
                site.splitDockWidget(library, other, Qt::Vertical);
                break;
            }
        FArranged.push_back({library, Qt::Vertical, TArrangedSize::Third});
        FArranged.push_back({library, Qt::Horizontal, TArrangedSize::LeftColumn});
    }
    // The project list behind My System (docked after the library list, which splits the zone).
    DockPanel(m_PnlPrjList, Qt::LeftDockWidgetArea, true, p[2]);
    if (!Docked(site, p[6])) {
        DockPanel(p[6], Qt::RightDockWidgetArea, false);
        if (Docked(site, p[5]) && site.dockWidgetArea(p[5]) == Qt::RightDockWidgetArea)
            site.splitDockWidget(p[5], p[6], Qt::Vertical);
    }
    // The space: the function windows' tabs (its last zone), the work space below them, the I/O
    // list behind the work space.
    QDockWidget* functions = FindDockPanel(frmControl);
    const bool spaceFree = p[8] && !Docked(site, p[8]);
    if (functions && !Docked(site, functions)) {
        site.addDockWidget(space, functions);
        if (spaceFree) {
            DockPanel(p[8], space, false);
            site.splitDockWidget(functions, p[8], Qt::Vertical);
            FArranged.push_back({functions, Qt::Vertical, TArrangedSize::Functions});
            FArranged.push_back({p[8], Qt::Vertical, TArrangedSize::WorkSpace});
        }
        for (const TFuncDock& d : FDocks)
            if (d.Panel != functions && d.Form != frmDownload && !Docked(site, d.Panel))
                site.tabifyDockWidget(functions, d.Panel);
    } else if (spaceFree) {
        DockPanel(p[8], space, false);
    }
    if (!Docked(site, p[3]))
        DockPanel(p[3], space, true, p[8]);
    FArrangedState.clear();
    FArrangeFresh = true;
    ApplyArrangedSizes();
}

void TfrmMainVX::FollowSiteSize() {
    if (!FArrangeFresh || !FDockSite)
        return;
    if (FArrangedState.isEmpty())
        ApplyArrangedSizes();
    else
        FDockSite->restoreState(FArrangedState);
}

// The sizes of the arrangement for the site as it is now: a panel of a zone takes its share from
// the others of that zone.
void TfrmMainVX::ApplyArrangedSizes() {
    if (!FDockSite)
        return;
    QMainWindow& site = *FDockSite;
    site.layout()->activate();
    const int w = site.width(), h = site.height();
    const auto size = [&](TArrangedSize::TKind kind) {
        switch (kind) {
        case TArrangedSize::Half:
            return h / 2;
        case TArrangedSize::Third:
            return h / 3;
        case TArrangedSize::Message:
            return MessageHeight(h);
        case TArrangedSize::Functions:
            return WorkArea(site) - WorkArea(site) / 3 - Separator(site);
        case TArrangedSize::WorkSpace:
            return WorkArea(site) / 3;
        case TArrangedSize::LeftColumn:
            return std::clamp(w / 5, 240, 320);
        case TArrangedSize::RightColumn:
            return std::clamp(w * 2 / 9, 250, 380);
        }
        return 0;
    };
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QList<QDockWidget*> panels;
        QList<int> sizes;
        for (const TArrangedSize& a : FArranged)
            if (a.Panel && a.Orientation == orientation && !a.Panel->isHidden() && !panels.contains(a.Panel)) {
                panels << a.Panel;
                sizes << size(a.Kind);
            }
        if (!panels.isEmpty())
            site.resizeDocks(panels, sizes, orientation);
    }
    // The property names take half of the property panel's width.
    site.layout()->activate();
    if (FPropList)
        FPropList->SetDividerPosCenter();
}

void TfrmMainVX::ArrangeHostPanels() {
    ArrangeCommonPanels(Qt::TopDockWidgetArea);
}

void TfrmMainVX::ArrangeHostPanelsNC() {
    ArrangeCommonPanels(Qt::TopDockWidgetArea);
}
