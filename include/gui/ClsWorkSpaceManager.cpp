/*
 * Keeps a list of scroll boxes, one per work space, and finds the dock panel of a box through its
 * parents instead of storing it. New work spaces are docked as tabs behind the last docked one and
 * share the main panel's header menu. Entry 0 is the main box, which the delete methods here leave
 * in place and the index lookups return when they find nothing. FActiveIndex ties the calls
 * together: adding, selecting and searching set it, and the active name and box are read through
 * it.
 */
#include "ClsWorkSpaceManager.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ClsGradient.h"
#include "FormSelRuiPanel.h"

namespace {
// The panel fill behind a work space's scroll box: silver down to black.
class TWorkSpaceFill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(46, 46, 46));
        DrawGradientRect(p, 0xC0C0C0, 0x000000, 1, rect());
    }
};

// The menu travels as a QObject pointer in a dynamic property. A panel without the property, or
// with something other than a menu in it, gives null.
QMenu* HeaderMenuOf(const QDockWidget* panel) {
    return panel ? qobject_cast<QMenu*>(panel->property(TWorkSpaceManager::HeaderMenuProperty).value<QObject*>())
                 : nullptr;
}
} // namespace

TWorkSpaceManager::TWorkSpaceManager(QMainWindow* dockSite, QScrollArea* mainBox) : FDockSite(dockSite) {
    // The main box must already sit in its dock panel, with the header menu set on that panel,
    // because both are looked up here.
    FWorkSpaces.Add(mainBox);
    FMainPanel = PanelOf(mainBox);
    HeaderMenu = HeaderMenuOf(FMainPanel);
}

TWorkSpaceManager::~TWorkSpaceManager() = default; // the panels belong to the main window

QDockWidget* TWorkSpaceManager::PanelOf(const QScrollArea* box) {
    if (!box || !box->parentWidget())
        return nullptr;
    // A box lies in a fill widget, which is the dock panel's content, so the panel is two parents
    // up. A box placed otherwise gives null, which the callers check for.
    return qobject_cast<QDockWidget*>(box->parentWidget()->parentWidget());
}

void TWorkSpaceManager::InstallHeader(QDockWidget* panel) {
    QMenu* menu = FMainPanel ? HeaderMenuOf(FMainPanel) : HeaderMenu;
    panel->setProperty(HeaderMenuProperty, QVariant::fromValue<QObject*>(menu));
    panel->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(panel, &QWidget::customContextMenuRequested, panel, [this, panel](const QPoint& pos) {
        // Positions from the content's top edge downwards are not the header: with the content at
        // y = 22, a click at 10 opens the menu and one at 30 does not.
        if (panel->widget() && pos.y() >= panel->widget()->y())
            return; // only the header
        // Called before the menu is looked up and shown, so the handler can still adapt it to this
        // panel.
        if (OnHeaderPopup)
            OnHeaderPopup(panel);
        if (QMenu* m = HeaderMenuOf(panel))
            m->popup(panel->mapToGlobal(pos));
    });
}

QScrollArea* TWorkSpaceManager::AddWorkSpace(const std::string& name, bool show) {
    auto* panel = new QDockWidget(QString::fromStdString(name));
    // The counter does not go back when a single work space is deleted, so object names stay
    // distinct until DeleteAll restarts it.
    panel->setObjectName(QStringLiteral("pnlWorkSpace") + QString::number(FPanelCounter++));
    panel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    panel->setProperty("Tag", 1);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    panel->setPalette(pal);
    InstallHeader(panel);

    auto* fill = new TWorkSpaceFill(panel);
    auto* layout = new QVBoxLayout(fill);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QScrollArea(fill);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    // Box and content have to be transparent for the gradient of the fill widget to show through.
    box->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    box->setWidget(new QWidget);
    layout->addWidget(box);
    panel->setWidget(fill);

    // Dock as the last tab of the work spaces' group, else on the site's own area.
    QDockWidget* last = nullptr;
    for (int i = FWorkSpaces.count - 1; i >= 0 && !last; --i) {
        QDockWidget* p = PanelOf(FWorkSpaces[i]);
        // A floating panel, or one docked elsewhere, cannot take the new panel as a tab.
        if (p && p->parentWidget() == FDockSite && !p->isFloating())
            last = p;
    }
    if (last)
        FDockSite->tabifyDockWidget(last, panel);
    else
        FDockSite->addDockWidget(Qt::TopDockWidgetArea, panel);
    panel->setVisible(true);

    // Added after docking, so the search above cannot meet the new panel itself. The new work
    // space becomes the active one even when show is false.
    FWorkSpaces.Add(box);
    FActiveIndex = FWorkSpaces.count - 1;
    if (show)
        panel->raise();
    return box;
}

void TWorkSpaceManager::FreeWorkSpace(int index) {
    QScrollArea* box = FWorkSpaces[index];
    // Fetched before the box is deleted, since the way to the panel leads through the box's
    // parents. FActiveIndex is left for the callers to set.
    QDockWidget* panel = PanelOf(box);
    // Out of the list first: taking the panel off the dock site tells its listeners, which walk it.
    FWorkSpaces.Delete(index);
    delete box;
    if (panel) {
        FDockSite->removeDockWidget(panel);
        delete panel;
    }
}

bool TWorkSpaceManager::DeleteWorkSpace(QScrollArea* box) {
    // A null box means the active work space. An unknown box gives index 0 and is then refused as
    // the main one.
    if (box)
        FActiveIndex = IndexOfBox(box);
    try {
        QScrollArea* active = FWorkSpaces[FActiveIndex];
        if (FActiveIndex == 0 || PanelOf(active) == FMainPanel)
            return false;
        FreeWorkSpace(FActiveIndex);
    } catch (const std::exception&) {
        return false;
    }
    FindShowingWorkSpace();
    return true;
}

void TWorkSpaceManager::DeleteAll() {
    // Runs backwards, so a removal does not shift the entries still to come.
    for (int i = FWorkSpaces.count - 1; i >= 1; --i)
        if (PanelOf(FWorkSpaces[i]) != FMainPanel || !FMainPanel)
            FreeWorkSpace(i);
    FPanelCounter = 0;
    FActiveIndex = 0;
}

QScrollArea* TWorkSpaceManager::FindShowingWorkSpace() {
    for (int i = 0; i < FWorkSpaces.count; ++i) {
        const QDockWidget* panel = PanelOf(FWorkSpaces[i]);
        // A panel can count as visible and still be wholly covered or clipped, so its visible
        // region is tested too. The first match in list order becomes active.
        if (panel && panel->isVisible() && !panel->visibleRegion().isEmpty()) {
            FActiveIndex = i;
            return FWorkSpaces[i];
        }
    }
    return nullptr;
}

QScrollArea* TWorkSpaceManager::SelectWorkSpace() {
    TfrmSelRuiPanel dialog(FDockSite);
    dialog.SetLocals(Locals);
    for (int i = 0; i < FWorkSpaces.count; ++i)
        dialog.AddName(GetName(i));
    int chosen = -1;
    if (dialog.exec() == QDialog::Accepted)
        chosen = dialog.ChosenIndex();
    // Names were added in list order, so the chosen index is used directly. Cancelling leaves -1
    // and returns null.
    return chosen >= 0 && chosen < FWorkSpaces.count ? FWorkSpaces[chosen] : nullptr;
}

std::string TWorkSpaceManager::GetActiveName() const { return GetName(FActiveIndex); }

void TWorkSpaceManager::SetActiveName(const std::string& name) { SetName(FActiveIndex, name); }

QScrollArea* TWorkSpaceManager::GetActiveBox() const { return FWorkSpaces[FActiveIndex]; }

QScrollArea* TWorkSpaceManager::GetBox(int index) const { return FWorkSpaces[index]; }

std::string TWorkSpaceManager::GetName(int index) const {
    const QDockWidget* panel = PanelOf(FWorkSpaces[index]);
    return panel ? panel->windowTitle().toStdString() : std::string();
}

void TWorkSpaceManager::SetName(int index, const std::string& name) {
    if (QDockWidget* panel = PanelOf(FWorkSpaces[index]))
        panel->setWindowTitle(QString::fromStdString(name));
}

void TWorkSpaceManager::SetActiveIndex(int index) {
    QDockWidget* panel = PanelOf(FWorkSpaces[index]);
    FActiveIndex = index;
    if (panel) {
        panel->show();
        panel->raise();
    }
}

int TWorkSpaceManager::IndexOfBox(const QScrollArea* box) const {
    const int i = FWorkSpaces.IndexOf(const_cast<QScrollArea*>(box));
    return i < 0 ? 0 : i;
}

int TWorkSpaceManager::IndexOfPanel(const QWidget* control) const {
    for (int i = 0; i < FWorkSpaces.count; ++i)
        if (control && PanelOf(FWorkSpaces.items[i]) == control)
            return i;
    return 0;
}

int TWorkSpaceManager::IndexOfView(const QWidget* view) const {
    // Starts at the view itself and climbs. A scroll area that is not in the list, such as one
    // inside a work space, is passed over and the climb goes on.
    for (const QWidget* w = view; w; w = w->parentWidget())
        if (const auto* box = qobject_cast<const QScrollArea*>(w)) {
            const int i = FWorkSpaces.IndexOf(const_cast<QScrollArea*>(box));
            if (i >= 0)
                return i;
        }
    return 0;
}
