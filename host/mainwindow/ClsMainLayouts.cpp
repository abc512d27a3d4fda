/*
 * Arranges the dock panels of the main window and keeps those arrangements in the project, in the
 * default file and in the user's layout file. ConnectLayoutCommands ties the actions and signals
 * to the private handlers, which then work on the window's panels, layout box and work-space
 * manager. An arrangement is the byte array of QMainWindow::saveState; before it goes back into
 * the dock site it is read and checked, and a failure is reported instead of thrown. The
 * work-space commands act on the manager's active work space, which the header menu sets before it
 * opens. LoadLayoutNames has to run before a user layout is saved, deleted or applied, because it
 * sets the path of the layout file.
 */
#include "ClsMainLayouts.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <algorithm>

#include "ClsDockState.h"
#include "ClsLayoutFiles.h"
#include "ClsLocals.h"
#include "ClsMainTexts.h"
#include "ClsMonitor.h"
#include "ClsRunUI.h"
#include "ClsTrace.h"
#include "ClsWorkSpaceManager.h"
#include "FormDelLayoutList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormProject.h"
#include "FormSaveLayoutList.h"
#include "FormSetName.h"
#include "QVPaths.h"
#include "QVProject.h"
#include "QVQString.h"
#include "QVViewContract.h"

namespace {
// Pixel heights of the open and the folded ribbon; LMDButton1Click switches between the two.
constexpr int RibbonHeight = 120;
constexpr int RibbonCollapsed = 25;
// The texts of the work-space name dialog in the ProjectList section.
constexpr int ProjectListOk = 10;
constexpr int ProjectListCancel = 11;
constexpr int ProjectListName = 12;

// The entry of a language section, or the fallback when the section lacks it.
std::string SectionText(const TClsLocals* locals, TLocalSection section, int entry, const char* fallback) {
    // The count is tested before the entry is read, so a section shorter than expected gives the
    // fallback. An empty text counts as a missing one, and so does having no locals at all.
    if (locals && entry < locals->Texts(section).count && !locals->Text(section, entry).empty())
        return locals->Text(section, entry);
    return fallback;
}

// Caption, OK and Cancel of a layout dialog from the Main texts.
void SetLayoutDialogTexts(QDialog& dialog, QPushButton* ok, QPushButton* cancel, const TClsLocals* locals,
                          int caption, const char* fallback) {
    dialog.setWindowTitle(QString::fromStdString(SectionText(locals, lsMain, caption, fallback)));
    ok->setText(QString::fromStdString(SectionText(locals, lsMain, mtOk, "OK")));
    cancel->setText(QString::fromStdString(SectionText(locals, lsMain, mtNo, "Cancel")));
}

// Looks among the menu's own entries only, not in submenus, and compares the object name with its
// case. Gives null when no entry has the name.
QAction* MenuAction(const QMenu* menu, const char* name) {
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

// The search starts at the parent, so a window that is itself a scroll area does not find itself.
// The nearest scroll area wins; a null window gives null.
QScrollArea* ScrollBoxOf(QWidget* window) {
    for (QWidget* w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* box = qobject_cast<QScrollArea*>(w))
            return box;
    return nullptr;
}
} // namespace

TMainLayouts::TMainLayouts(TfrmMain& window) : FMain(window) {}

void TMainLayouts::ConnectLayoutCommands() {
    // Stored as a function, not as a list, so that actDualMonitorExecute asks for the monitors as
    // they are at the click.
    FMain.monitorList = CurrentMonitors;
    // The free space of the dock site: it takes the width the side zones leave and no height, so
    // the side zones keep their widths and the work space above it its height.
    auto* freeSpace = new QWidget(FMain.LMDDockSite1);
    freeSpace->setObjectName("pnlFreeSpace");
    freeSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    freeSpace->setFixedHeight(0);
    FMain.LMDDockSite1->setCentralWidget(freeSpace);
    // Tag 1 exempts a panel from the Runtime arrangement, which hides the dock panels without it.
    // CreateToolPanel gives its panels the same tag.
    FMain.FPanels[TfrmMain::pDAQSpace]->setProperty(TagProperty, 1);
    // Choosing a built-in arrangement leaves no user layout selected.
    for (QAction* a : {FMain.Action12, FMain.Action14})
        connect(a, &QAction::triggered, this, [this] {
            // setChecked does not emit triggered, so ApplyBuiltInLayout does not pass through
            // here. The blocker keeps the cleared index from reaching ApplyUserLayout.
            const QSignalBlocker quiet(FMain.cbbLayout);
            FMain.cbbLayout->setCurrentIndex(-1);
        });
    connect(FMain.actLayout, &QAction::triggered, this, [this] {
        if (FMain.menuLayout)
            FMain.menuLayout->popup(QCursor::pos());
    });
    connect(FMain.miSave, &QAction::triggered, this, &TMainLayouts::miSaveClick);
    connect(FMain.miDel, &QAction::triggered, this, &TMainLayouts::miDelClick);
    // The index of the signal is dropped and read again from the box. The signal also comes when
    // code moves the index, which is why the methods below block it while they update the box.
    connect(FMain.cbbLayout, &QComboBox::currentIndexChanged, this, [this] { ApplyUserLayout(); });

    // The header menu of the DAQ work space; the added work spaces get it from the manager.
    QDockWidget* space = FMain.FPanels[TfrmMain::pDAQSpace];
    space->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(space, &QWidget::customContextMenuRequested, this, [this, space](const QPoint& at) {
        // The position is in the panel's coordinates and the content starts below the title bar.
        // With the content at y 24, a click at y 10 opens the menu and one at y 30 does not.
        if (space->widget() && at.y() >= space->widget()->y())
            return; // only the header
        // Has to come before popup: it makes this panel's work space the active one and sets
        // whether Delete is enabled, and the menu's commands rely on both.
        pnlDAQSpaceHeaderPopup(space);
        FMain.pm1->popup(space->mapToGlobal(at));
    });
    FMain.workSpaces->OnHeaderPopup = [this](QDockWidget* panel) { pnlDAQSpaceHeaderPopup(panel); };
    connect(MenuAction(FMain.pm1, "AddWorkSpace1"), &QAction::triggered, this,
            &TMainLayouts::AddWorkSpace1Click);
    connect(MenuAction(FMain.pm1, "DelWorkSpace1"), &QAction::triggered, this,
            &TMainLayouts::DelWorkSpace1Click);
    connect(MenuAction(FMain.pm1, "ReName1"), &QAction::triggered, this, &TMainLayouts::ReName1Click);
    // The signal names the dock panel whose tab was chosen, which may be a tool panel. The handler
    // therefore ignores it and asks the manager which work space is showing.
    connect(FMain.LMDDockSite1, &QMainWindow::tabifiedDockWidgetActivated, this,
            [this] { LMDDockSite1Change(); });

    // The project form is read from the window at each click, so these actions can be wired while
    // there is no form and do nothing until there is one.
    connect(FMain.actStepAlign, &QAction::triggered, this, [this] {
        if (FMain.frmProject)
            FMain.frmProject->AlignStep();
    });
    connect(FMain.actHorizAlign, &QAction::triggered, this, [this] {
        if (FMain.frmProject)
            FMain.frmProject->AlignHorizontal();
    });
    connect(FMain.actVertAlign, &QAction::triggered, this, [this] {
        if (FMain.frmProject)
            FMain.frmProject->AlignVertical();
    });
    connect(FMain.actDualMonitor, &QAction::triggered, this, &TMainLayouts::actDualMonitorExecute);
    connect(FMain.LMDButton1, &QPushButton::clicked, this, &TMainLayouts::LMDButton1Click);
}

void TMainLayouts::LoadLayoutNames() {
    FMain.layoutFile = DataFile(TLayoutFile::FileName);
    const TLayoutNames names = TLayoutFile::LoadNames(FMain.layoutFile);
    FMain.cbbLayout->clear();
    for (const std::string& name : names.Names)
        FMain.cbbLayout->addItem(QString::fromStdString(name));
    // A file that cannot be read stays as it is; the message window names it once it exists.
    FMain.layoutError = names.Error;
    if (!FMain.layoutError.empty())
        QV_TRACE(2, "TMainLayouts::LoadLayoutNames", "layout file error : %s", FMain.layoutError.c_str());
}

// Standard is rebuilt from code, Runtime only hides panels of the arrangement that is there, and
// every other value takes the project's stream. Without a project form that last case does
// nothing.
void TMainLayouts::ApplyBuiltInLayout(int choice) {
    if (choice == 0) {
        FMain.Action12->setChecked(true);
        // ShowLayoutCaption reads the check mark of Action14, so it has to follow setChecked.
        ShowLayoutCaption();
        ArrangeDesignedLayout();
    } else if (choice == 1) {
        FMain.Action14->setChecked(true);
        ShowLayoutCaption();
        // Only direct children of the dock site are visited, so a dock panel nested inside another
        // window is left alone. A panel without the tag property reads as 0 and is hidden.
        for (QDockWidget* panel :
             FMain.LMDDockSite1->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (panel->property(TagProperty).toInt() != 1)
                panel->hide();
    } else if (FMain.frmProject) {
        QBuffer& stream = FMain.frmProject->LayoutStream();
        stream.seek(0);
        std::string why;
        // An empty stream is a project without a stored arrangement and passes in silence.
        // Readable runs first, so restoreState never sees bytes it has refused; when restoreState
        // itself refuses, the traced reason stays empty.
        if (!stream.data().isEmpty() &&
            (!TDockState::Readable(stream.data(), &why) || !FMain.LMDDockSite1->restoreState(stream.data())))
            QV_TRACE(2, "TMainLayouts::ApplyBuiltInLayout", "project layout not applied : %d bytes %s",
                     static_cast<int>(stream.data().size()), why.c_str());
    }
}

// With the texts "Layout" and "Runtime" the action reads "   Layout - Runtime". Without a Layout
// text the action keeps the caption it has.
void TMainLayouts::ShowLayoutCaption() {
    if (!FMain.MainText(mtLayout).empty())
        FMain.actLayout->setText(
            Q("   " + FMain.MainText(mtLayout) + " - " +
              FMain.MainText(FMain.Action14->isChecked() ? mtLayoutRuntime : mtLayoutStandard)));
}

void TMainLayouts::StoreProjectLayout() {
    const TProjectInfo* info = FMain.frmProject ? FMain.frmProject->GetProjectInfo() : nullptr;
    if (!info || info->Layout != 2)
        return;
    QBuffer& stream = FMain.frmProject->LayoutStream();
    // The old bytes go first, since writing over them would leave their tail: 900 new bytes over
    // 1200 old ones would keep 300 stale bytes at the end. The last seek leaves the stream at its
    // start for the next reader.
    stream.buffer().clear();
    stream.seek(0);
    stream.write(FMain.LMDDockSite1->saveState());
    stream.seek(0);
}

// Rebuilds the whole arrangement in a fixed order: corners, docking, splitting and tabbing,
// showing, raising, and the sizes last. Splitting and tabbing need their first panel docked
// already, and the sizes need the zones in their final form.
void TMainLayouts::ArrangeDesignedLayout() {
    QMainWindow& site = *FMain.LMDDockSite1;
    // The four corners go to the side zones, so the left and right columns run the full height and
    // the top and bottom zones lie between them.
    site.setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    site.setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    site.setCorner(Qt::TopRightCorner, Qt::RightDockWidgetArea);
    site.setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);
    for (QDockWidget* panel : FMain.FPanels)
        panel->setFloating(false);
    // The DAQ work space keeps the work spaces and tool panels tabbed with it.
    if (site.dockWidgetArea(FMain.FPanels[TfrmMain::pDAQSpace]) != Qt::TopDockWidgetArea)
        site.addDockWidget(Qt::TopDockWidgetArea, FMain.FPanels[TfrmMain::pDAQSpace]);
    // Left: Project over My System; the lists as tabs behind the Project panel.
    site.addDockWidget(Qt::LeftDockWidgetArea, FMain.FPanels[TfrmMain::pProject]);
    // The first panel gives up part of its place, so Project has to be docked before this call;
    // Vertical puts My System below it.
    site.splitDockWidget(FMain.FPanels[TfrmMain::pProject], FMain.FPanels[TfrmMain::pMySystem], Qt::Vertical);
    for (TfrmMain::TPanel tab : {TfrmMain::pIOList, TfrmMain::pSupportDev, TfrmMain::pProjectList})
        site.tabifyDockWidget(FMain.FPanels[TfrmMain::pProject], FMain.FPanels[tab]);
    // Right: Property, the view list behind it.
    site.addDockWidget(Qt::RightDockWidgetArea, FMain.FPanels[TfrmMain::pProp]);
    site.tabifyDockWidget(FMain.FPanels[TfrmMain::pProp], FMain.FPanels[TfrmMain::pRui]);
    // Bottom: Message in front, the tag list as its second tab.
    site.addDockWidget(Qt::BottomDockWidgetArea, FMain.FPanels[TfrmMain::pMessage]);
    site.tabifyDockWidget(FMain.FPanels[TfrmMain::pMessage], FMain.FPanels[TfrmMain::pDAQList]);
    // A zone is as narrow as the user makes it; the windows' own minimum widths do not hold it.
    for (QDockWidget* panel : FMain.FPanels) {
        // A minimum of 0 means none was set, and the layout would then follow the content's own
        // size hint. An explicit 60 replaces that hint; a window with a minimum of its own keeps
        // it.
        if (panel->widget() && panel->widget()->minimumWidth() == 0)
            panel->widget()->setMinimumWidth(60);
        panel->show();
    }
    // Done after tabbing and showing, because these do not reliably leave the wanted tab in front.
    // The panels tabbed behind these three stay reachable by their tabs.
    for (TfrmMain::TPanel front : {TfrmMain::pProject, TfrmMain::pProp, TfrmMain::pMessage})
        FMain.FPanels[front]->raise();
    // The sizes go to the zones as they are now, with the panels just shown in them. The DAQ work
    // space takes the height the message zone leaves; the free space below it has none.
    site.layout()->invalidate();
    // activate lays the site out at once. Otherwise that would wait for the event loop, and
    // resizeDocks would work on the zones as they were before.
    site.layout()->activate();
    const int separator = site.style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, &site);
    // At a height of 900 and a separator of 6 the column is 894: My System gets 298 and Project
    // 596. Subtracting the third, instead of computing two thirds, gives the rounding rest to
    // Project, so the two add up exactly. A site lower than 300 is treated as 300.
    const int column = std::max(300, site.height()) - separator;
    site.resizeDocks({FMain.FPanels[TfrmMain::pProject], FMain.FPanels[TfrmMain::pProp]}, {340, 340},
                     Qt::Horizontal);
    site.resizeDocks({FMain.FPanels[TfrmMain::pProject], FMain.FPanels[TfrmMain::pMySystem]},
                     {column - column / 3, column / 3}, Qt::Vertical);
    // Two separators count here, as the empty central widget lies between the top and bottom
    // zones. At a height of 900 and a separator of 6 the work space gets 900 - 209 - 12 = 679; at
    // 300 the result would be 79, so the floor of 100 applies.
    site.resizeDocks({FMain.FPanels[TfrmMain::pDAQSpace], FMain.FPanels[TfrmMain::pMessage]},
                     {std::max(100, site.height() - 209 - 2 * separator), 209}, Qt::Vertical);
}

// True only when an arrangement was really restored. A missing file gives false without a trace,
// as it is normal before the first save; a file that exists but cannot be read or used is traced.
bool TMainLayouts::LoadDefaultLayout() {
    QByteArray state;
    std::string error;
    if (!TDockLayoutFile::Load(FMain.defaultLayoutFile, state, &error)) {
        if (QFileInfo::exists(QString::fromStdString(FMain.defaultLayoutFile)))
            QV_TRACE(2, "TMainLayouts::LoadDefaultLayout", "default layout error : %s", error.c_str());
        return false;
    }
    if (!TDockState::Readable(state, &error)) {
        QV_TRACE(2, "TMainLayouts::LoadDefaultLayout", "default layout not applied : %s", error.c_str());
        return false;
    }
    return FMain.LMDDockSite1->restoreState(state);
}

// A failed write is reported in the trace and the message window, but the caller does not learn of
// it and goes on.
void TMainLayouts::SaveDefaultLayout() {
    std::string error;
    if (!TDockLayoutFile::Save(FMain.defaultLayoutFile, FMain.LMDDockSite1->saveState(), &error)) {
        QV_TRACE(2, "TMainLayouts::SaveDefaultLayout", "default layout not written : %s", error.c_str());
        FMain.MessageLine("default layout not written : " + error);
    }
}

void TMainLayouts::ShowLayoutFileError(const std::string& error) {
    QV_TRACE(2, "TfrmMain", "layout file error : %s", error.c_str());
    FMain.MessageLine("layout file not read : " + error, 4);
    // The box gets the error escaped, so that a "<" in a path or parser message shows as a
    // character and is not taken as markup. The message line gets the plain text.
    ShowMsgBox(Q("layout file not read : " + error).toHtmlEscaped().toStdString(),
               FMain.MainText(mtOk).empty() ? "OK" : FMain.MainText(mtOk));
}

// Writes the current arrangement under the entered name, together with the names of the work
// spaces and the active one. The layout box changes only after the file was written, so it does
// not offer a layout that failed to save.
void TMainLayouts::miSaveClick() {
    TfrmSaveLayoutList dialog(&FMain);
    SetLayoutDialogTexts(dialog, dialog.btnOk, dialog.btnCancel, FMain.locals.get(), 91, "Save Layout");
    for (int i = 0; i < FMain.cbbLayout->count(); ++i)
        dialog.cbbLayoutList->addItem(FMain.cbbLayout->itemText(i));
    // The first item added to a combo box becomes its current one. Clearing index and text keeps a
    // quick OK from replacing the first layout in the list.
    dialog.cbbLayoutList->setCurrentIndex(-1);
    dialog.cbbLayoutList->setEditText(QString());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The entered text names the layout; one picked from the list is that list entry.
    const QString name = dialog.cbbLayoutList->currentText();
    TLayoutSite site;
    site.ActiveIndex = FMain.workSpaces->GetActiveIndex();
    site.ActiveName = FMain.workSpaces->GetActiveName();
    for (int i = 0; i < FMain.workSpaces->GetCount(); ++i)
        site.Names.push_back(FMain.workSpaces->GetName(i));
    std::string error;
    if (!TLayoutFile::SaveLayout(FMain.layoutFile, name.toStdString(), FMain.LMDDockSite1->saveState(), site,
                                 &error)) {
        ShowLayoutFileError(error);
        return;
    }
    // Without the blocker, selecting the saved name would run ApplyUserLayout and restore the
    // arrangement that was just taken from the site.
    const QSignalBlocker quiet(FMain.cbbLayout);
    int index = FMain.cbbLayout->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        FMain.cbbLayout->addItem(name);
        index = FMain.cbbLayout->count() - 1;
    }
    FMain.cbbLayout->setCurrentIndex(index);
}

void TMainLayouts::miDelClick() {
    TfrmDelLayoutList dialog(&FMain);
    SetLayoutDialogTexts(dialog, dialog.btnOk, dialog.btnCancel, FMain.locals.get(), 92, "Delete Layout");
    for (int i = 0; i < FMain.cbbLayout->count(); ++i)
        dialog.lstLayout->addItem(FMain.cbbLayout->itemText(i));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // By name: the file may have changed since the list was read.
    const std::vector<std::string> names = dialog.SelectedNames();
    // OK without a selection leaves the file untouched.
    if (names.empty())
        return;
    std::string error;
    if (!TLayoutFile::DeleteLayouts(FMain.layoutFile, names, &error)) {
        ShowLayoutFileError(error);
        return;
    }
    // Removing the current entry moves the index to another one, which would otherwise be applied
    // as if the user had chosen it.
    const QSignalBlocker quiet(FMain.cbbLayout);
    // Runs backwards because a removal shifts only the entries after it: when entry 3 of 0 to 4
    // goes, entry 4 becomes 3 and has been looked at already.
    for (int i = FMain.cbbLayout->count() - 1; i >= 0; --i)
        if (std::find(names.begin(), names.end(), FMain.cbbLayout->itemText(i).toStdString()) != names.end())
            FMain.cbbLayout->removeItem(i);
}

void TMainLayouts::ApplyUserLayout() {
    // Index -1 means no user layout is chosen, as after a clear of the box; the panels stay as
    // they are.
    if (FMain.cbbLayout->currentIndex() < 0)
        return;
    QByteArray arrangement;
    std::string error;
    if (!TLayoutFile::ReadLayout(FMain.layoutFile, FMain.cbbLayout->currentText().toStdString(), arrangement,
                                 &error)) {
        // A read can fail without an error text; then nothing is said and the dock site stays as
        // it is.
        if (!error.empty())
            FMain.MessageLine("layout file not read : " + error, 4);
        return;
    }
    // The site is touched only once the arrangement has been read. A refusal names the layout and
    // the reason in the message window, without a box that has to be closed.
    if (!TDockState::Restore(*FMain.LMDDockSite1, arrangement, &error)) {
        const std::string name = FMain.cbbLayout->currentText().toStdString();
        QV_TRACE(2, "TMainLayouts::ApplyUserLayout", "layout not applied : %s %s", name.c_str(), error.c_str());
        FMain.MessageLine("layout not applied : " + name + " : " + error, 4);
    }
}

void TMainLayouts::pnlDAQSpaceHeaderPopup(QDockWidget* panel) {
    FHeaderPanel = panel;
    const int index = FMain.workSpaces->IndexOfPanel(panel);
    // Rename and Delete work on the manager's active work space, not on the clicked panel, so the
    // clicked one has to become active first.
    FMain.workSpaces->SetActiveIndex(index);
    // Work space 0 and the DAQ panel cannot be deleted. DelWorkSpace1Click tests the index once
    // more before it acts.
    if (QAction* del = MenuAction(FMain.pm1, "DelWorkSpace1"))
        del->setEnabled(panel != FMain.FPanels[TfrmMain::pDAQSpace] && index != 0);
}

bool TMainLayouts::AskWorkSpaceName(const std::string& proposed, std::string& name) {
    TfrmSetName dialog(&FMain);
    dialog.setWindowTitle(Q(SectionText(FMain.locals.get(), lsMain, mtWorkSpace, "WorkSpace")));
    dialog.btnOk->setText(Q(SectionText(FMain.locals.get(), lsProjectList, ProjectListOk, "OK")));
    dialog.btnCancel->setText(Q(SectionText(FMain.locals.get(), lsProjectList, ProjectListCancel, "Cancel")));
    dialog.lblName->setText(Q(SectionText(FMain.locals.get(), lsProjectList, ProjectListName, "Name")));
    dialog.edtName->setText(Q(proposed));
    dialog.edtName->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // name is written only after OK; on Cancel the caller's string stays as it was.
    name = dialog.edtName->text().toStdString();
    return true;
}

void TMainLayouts::AddWorkSpace1Click() {
    std::string name;
    if (!AskWorkSpaceName(SectionText(FMain.locals.get(), lsMain, mtWorkSpace, "WorkSpace"), name))
        return;
    // The box has to exist first: the run UI takes it as its current box and the project form adds
    // a node for it, so that both agree with the manager.
    QScrollArea* box = FMain.workSpaces->AddWorkSpace(name, true);
    if (FMain.runUI)
        FMain.runUI->RuiBox = box;
    if (FMain.frmProject)
        FMain.frmProject->AddWorkSpaceNode(box, name);
    FMain.OnProjectChanged(&FMain);
}

void TMainLayouts::DelWorkSpace1Click() {
    if (FMain.frmProject && FMain.workSpaces->GetActiveIndex() != 0)
        FMain.frmProject->DelWorkSpace(FMain.workSpaces->GetActiveBox());
}

void TMainLayouts::ReName1Click() {
    std::string name;
    // The proposed name is that of the active work space, which the header menu has just set to
    // the clicked one.
    if (!AskWorkSpaceName(FMain.workSpaces->GetActiveName(), name))
        return;
    if (FMain.frmProject)
        FMain.frmProject->RenameWorkSpace(name);
    FMain.OnProjectChanged(&FMain);
}

void TMainLayouts::LMDDockSite1Change() {
    if (!FMain.workSpaces)
        return;
    // Taken before the calls below, so that a change of the active work space during them shows in
    // the comparison at the end.
    const int before = FMain.workSpaces->GetActiveIndex();
    QScrollArea* box = FMain.workSpaces->FindShowingWorkSpace();
    // With no work space showing, the box used last stays the current one.
    if (!box)
        return;
    if (FMain.frmProject)
        FMain.frmProject->SetCurrentBox(box);
    if (FMain.runUI)
        FMain.runUI->RuiBox = box;
    // The project keeps the active work space; showing the same one again changes nothing.
    if (FMain.workSpaces->GetActiveIndex() != before)
        FMain.OnProjectChanged(&FMain);
}

void TMainLayouts::OnViewWindowMoved(QWidget* window) {
    QScrollArea* box = ScrollBoxOf(window);
    QWidget* surface = window ? window->parentWidget() : nullptr;
    if (!box || !surface || !FMain.frmProject)
        return;
    // A window off the top or wholly off the left edge comes back to where it can be grabbed.
    if (window->y() < 0)
        window->move(window->x(), 0);
    // One pixel column stays inside: a window 200 wide at x = -250 moves to -199, while one
    // already at -199 is left there.
    if (window->x() <= -window->width())
        window->move(1 - window->width(), window->y());
    // The range reaches the furthest window of this work space; the view stays where it was.
    const int tag = 1 + FMain.workSpaces->IndexOfBox(box);
    // The tag is the index plus one, since an unset property reads as 0: the first work space has
    // tag 1, the second 2. GetRuiExtent gets the same number to measure this work space's windows.
    surface->setProperty(TagProperty, tag);
    int right = 0;
    int bottom = 0;
    FMain.frmProject->GetRuiExtent(tag, right, bottom);
    // Read before the surface changes size, because a new range can move or clamp the scroll bars;
    // both values are put back afterwards.
    const int across = box->horizontalScrollBar()->value();
    const int down = box->verticalScrollBar()->value();
    // The minimum follows the extent down as well as up, while the resize only ever enlarges. A
    // surface of 800 x 600 with an extent of 1000 x 400 becomes 1000 x 600.
    surface->setMinimumSize(right, bottom);
    surface->resize(surface->size().expandedTo(QSize(right, bottom)));
    box->horizontalScrollBar()->setValue(across);
    box->verticalScrollBar()->setValue(down);
    FMain.OnProjectChanged(&FMain);
}

QDockWidget* TMainLayouts::CreateToolPanel(const std::string& caption, int, int dock, int imageIndex) {
    auto* panel = new QDockWidget(Q(caption), FMain.LMDDockSite1);
    // saveState and restoreState recognise a panel by its object name, so the name is built from
    // the caption and is the same in each session: "Time  Tool" gives pnlTool_Time_Tool. Two
    // panels with the same caption would share a name.
    panel->setObjectName(QString("pnlTool_") + Q(caption).simplified().replace(' ', '_'));
    panel->setProperty(TagProperty, 1);
    panel->setWindowIcon(FMain.Image(imageIndex));
    if (dock)
        FMain.LMDDockSite1->tabifyDockWidget(FMain.FPanels[TfrmMain::pDAQSpace], panel); // the tab goes last
    else
        FMain.LMDDockSite1->addDockWidget(Qt::TopDockWidgetArea, panel);
    QAction* entry = new QAction("   " + Q(caption), FMain.miWindow);
    // The entry carries its panel as a property, so the panel can be found from the menu entry
    // without a separate list.
    entry->setProperty(TfrmMain::PanelProperty, QVariant::fromValue<QObject*>(panel));
    FMain.miWindow->insertAction(FMain.miDAQSpace, entry);
    // The entry goes with its panel; left in the menu it would hold a pointer to a deleted object.
    // deleteLater puts the removal off until the event loop runs.
    connect(panel, &QObject::destroyed, entry, &QObject::deleteLater);
    FMain.OnProjectChanged(&FMain);
    return panel;
}

void TMainLayouts::DockPluginWindow(QWidget* control, int show) {
    auto* panel = qobject_cast<QDockWidget*>(control);
    if (!panel)
        return;
    // Only a panel with no place yet is docked. One that floats or already has an area stays where
    // the user put it.
    if (!panel->isFloating() && FMain.LMDDockSite1->dockWidgetArea(panel) == Qt::NoDockWidgetArea)
        FMain.LMDDockSite1->tabifyDockWidget(FMain.FPanels[TfrmMain::pDAQSpace], panel);
    // A show of 0 does not hide the panel; it only makes sure that it is docked.
    if (show) {
        panel->show();
        panel->raise();
    }
}

// The first click stores the window's bounds and widens it, the next one puts the stored bounds
// back; dualMonitor tells which of the two is due.
void TMainLayouts::actDualMonitorExecute() {
    if (FMain.dualMonitor) {
        FMain.setGeometry(FMain.normalBounds);
    } else {
        FMain.normalBounds = FMain.geometry();
        const std::vector<TMonitorArea> monitors =
            FMain.monitorList ? FMain.monitorList() : std::vector<TMonitorArea>{};
        if (monitors.size() == 2) {
            const int count = static_cast<int>(monitors.size());
            int width = 0;
            for (int i = 0; i < count; ++i) {
                const int left = monitors[i].Bounds.left();
                if (i == 0)
                    QV_TRACE(0, "TMainLayouts::actDualMonitorExecute", "primary monitor : %d/%d, left=%d", i,
                             count, left);
                else
                    QV_TRACE(0, "TMainLayouts::actDualMonitorExecute", "monitor : %d/%d, left=%d", i, count,
                             left);
                width += monitors[i].Bounds.width();
            }
            // The primary monitor comes first; the span starts at the other one when it lies left of it.
            const int left = std::min(monitors[0].Bounds.left(), monitors[1].Bounds.left());
            const int top = std::min(monitors[0].Bounds.top(), monitors[1].Bounds.top());
            // With a primary monitor 1920 wide at 0 and another 1280 wide at -1280, the window
            // starts at -1280 and is 3200 wide. Its height stays as it was.
            FMain.setGeometry(left, top, width, FMain.normalBounds.height());
        }
    }
    FMain.dualMonitor = !FMain.dualMonitor;
}

void TMainLayouts::LMDButton1Click() {
    // Every height above 25 counts as open, so the first click folds the ribbon even when its
    // height is neither of the two constants.
    FMain.pgMainMenu->setFixedHeight(FMain.pgMainMenu->height() > RibbonCollapsed ? RibbonCollapsed
                                                                                  : RibbonHeight);
    if (FMain.frmProject)
        FMain.frmProject->RepaintRuiPanels();
}
