/*
 * Builds a window made of a button row above an embedded QMainWindow, which serves only as a
 * docking area for three panels. The constructor does all the work: it creates the widgets, wraps
 * the contents in docks through Panel and arranges them. No signal is connected here.
 */
#include "FormActionLogic.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Wraps the content in a dock that can be moved and floated but has no close button, since the
// closable feature is left out. The dock takes ownership of the content, which is why callers may
// create it without a parent.
QDockWidget* Panel(QMainWindow* site, const char* name, const char* caption, QWidget* content,
                   Qt::DockWidgetArea area) {
    auto* panel = new QDockWidget(caption, site);
    panel->setObjectName(name);
    panel->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    panel->setWidget(content);
    site->addDockWidget(area, panel);
    return panel;
}

QTreeWidget* List(QWidget* parent, const char* name, const char* column) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(name);
    tree->setHeaderLabels({column});
    tree->header()->setStretchLastSection(true);
    return tree;
}
} // namespace

TfrmActionLogic::TfrmActionLogic(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmActionLogic");
    setWindowTitle("Action Logic");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 4, 4, 0);
    const auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        b->setMinimumWidth(64);
        b->setEnabled(false);
        b->setToolTip("No actions to run");
        buttons->addWidget(b);
        return b;
    };
    btnRun = button("btnRun", "Run");
    btnStop = button("btnStop", "Stop");
    buttons->addStretch();
    box->addLayout(buttons);

    DockSite = new QMainWindow(this);
    DockSite->setObjectName("LMDDockSite1");
    // A QMainWindow is a top-level window by default, even with a parent; this flag makes it an
    // ordinary child that the layout can hold.
    DockSite->setWindowFlags(Qt::Widget);
    DockSite->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    box->addWidget(DockSite, 1);

    auto* all = new QWidget;
    auto* allBox = new QVBoxLayout(all);
    allBox->setContentsMargins(2, 2, 2, 2);
    edtSearch = new QLineEdit(all);
    edtSearch->setObjectName("edtSearch");
    edtSearch->setPlaceholderText("Search");
    allBox->addWidget(edtSearch);
    vstAllActions = List(all, "vstAllActions", "Action");
    allBox->addWidget(vstAllActions, 1);
    pnlAllActions = Panel(DockSite, "pnlAllActions", "All Actions", all, Qt::LeftDockWidgetArea);

    vstActions = List(nullptr, "vstActions", "Action");
    pnlActions = Panel(DockSite, "pnlActions", "Actions", vstActions, Qt::RightDockWidgetArea);
    pnlActionView = new QWidget;
    pnlActionView->setObjectName("pnlActionView");
    pnlActionView->setMinimumHeight(160); // the edited action's own room below the list
    pnlAction = Panel(DockSite, "pnlAction", "Action", pnlActionView, Qt::RightDockWidgetArea);
    // Puts the second dock below the first within the right area. Both must have been added to the
    // site before.
    DockSite->splitDockWidget(pnlActions, pnlAction, Qt::Vertical);
}
