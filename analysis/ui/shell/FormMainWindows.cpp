// The main window's commands for analysis windows and work spaces: a new window by the window
// table, the closures the windows report through, Data Calculate, adding, deleting and renaming
// work spaces, the dock layout, and the project's save commands.
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "ClsDockState.h"
#include "ClsLensImages.h"
#include "ClsLensLocals.h"
#include "ClsTrace.h"
#include "ClsWindowGeometry.h"
#include "ClsWorkSpaceManager.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormRUI.h"
#include "FormSetName.h"
#include "FormWindows.h"

namespace lens {

namespace {

// Creates analysis windows, listens to them and to the dock panels, and saves the project. A
// button click leads to NewWindow, which looks up the window class, takes the showing work space,
// hands over services and enters the window in Session.Windows and the window list. From then on
// the window reports through closures: closing takes it out of both, moving adjusts the scroll
// range, and changes end in SetModified. Dock panels report the same way through WatchDock. The
// save commands call Session.SetSaved only after SaveProject succeeded.
struct TWindowButton {
    QToolButton* TfrmMain::*Button;
    TWindowKind Kind;
};

// One row ties a button to the kind that NewWindow receives; connecting and enabling both run over
// this table. The database buttons are left out because they also depend on a connected source,
// which EnableDBButtons handles.
constexpr TWindowButton WindowButtons[] = {{&TfrmMain::LMDSpeedButton8, TWindowKind::Spread},
                                           {&TfrmMain::LMDSpeedButton10, TWindowKind::Graph},
                                           {&TfrmMain::LMDSpeedButton12, TWindowKind::VerticalGraph},
                                           {&TfrmMain::LMDSpeedButton13, TWindowKind::AlarmSpread},
                                           {&TfrmMain::LMDSpeedButton7, TWindowKind::Statistic}};

} // namespace

// Meant to run once: a second call would connect the buttons again, and one click would then open
// two windows.
void TfrmMain::ApplyWindowClasses() {
    RegisterWindowClasses(WindowClasses, *this);
    for (const TWindowButton& entry : WindowButtons) {
        const TWindowKind kind = entry.Kind;
        connect(this->*entry.Button, &QToolButton::clicked, this, [this, kind] { NewWindow(kind); });
    }
    // The database windows' buttons follow a database source as well.
    connect(btnDBGrid, &QToolButton::clicked, this, [this] { NewWindow(TWindowKind::DBGrid); });
    connect(btnDBChart, &QToolButton::clicked, this, [this] { NewWindow(TWindowKind::DBGraph); });
    UpdateWindowButtons();
}

void TfrmMain::UpdateWindowButtons() {
    for (const TWindowButton& entry : WindowButtons)
        (this->*entry.Button)->setEnabled(WindowClasses.Find(entry.Kind) != nullptr);
}

// A class may be registered late, since the table's buttons are judged again here. The database
// buttons are judged at the next EnableDBButtons call.
void TfrmMain::AddWindowClass(TWindowKind kind, TWindowClass windowClass) {
    WindowClasses.Register(kind, std::move(windowClass));
    UpdateWindowButtons();
}

// Without a showing work space, or without a manager at all, the answer is the fixed scroll box of
// the first panel.
QScrollArea* TfrmMain::ShowingWorkSpace() {
    if (QScrollArea* box = WorkSpaces ? WorkSpaces->FindShowingWorkSpace() : nullptr)
        return box;
    // No work-space panel shows: the first work space takes the window, and its panel is shown.
    if (WorkSpaces)
        WorkSpaces->SetActiveIndex(0);
    pnlAnalSpace->show();
    pnlAnalSpace->raise();
    return LMDScrollBox1;
}

// Used by NewWindow and LoadWindows alike, so a new window and a restored one get the same
// equipment. A service the row does not ask for stays null or unset, and the window has to test
// for it. Config and Windows point at the session's own objects, not at copies.
void TfrmMain::GiveWindowServices(TFormRUI* window, const TWindowRow& row) {
    window->setLocals(Locals->Section(row.Texts));
    if (row.HasSecondTexts)
        window->setSecondLocals(Locals->Section(row.SecondTexts));
    TWindowServices services;
    services.Config = row.GetsConfig ? &Session.Config : nullptr;
    services.Windows = row.GetsWindows ? &Session.Windows : nullptr;
    if (row.GetsDataCalculate)
        services.DataCalculate = [this](TFormRUI* statistic, TTList<TDAQData_Info*>* channels, int end,
                                        int start) { DataCalculate(statistic, channels, end, start); };
    services.Locals = row.GetsLocals ? Locals.get() : nullptr;
    window->TakeServices(services);
}

// Returns null when the kind has no class, Create gives nothing or the settings are refused; in
// these cases no list has been touched and SetModified is not called from here.
TFormRUI* TfrmMain::NewWindow(TWindowKind kind) {
    const TWindowClass* windowClass = WindowClasses.Find(kind);
    if (!windowClass)
        return nullptr;
    const TWindowRow& row = WindowRow(kind);
    QScrollArea* box = ShowingWorkSpace();
    TFormRUI* window = windowClass->Create(box);
    if (!window)
        return nullptr;
    // its closures, texts and settings
    window->OnModified = [this](int) { SetModified(); };
    GiveWindowServices(window, row);
    // Settings are asked before the window enters a list, so a refusal needs no more than deleting
    // it. OnModified is cut first so that the deletion cannot mark the project changed.
    // ApplySettings also runs for a class without a Settings step.
    if (row.SettingsFirst) {
        if (windowClass->Settings && !windowClass->Settings(window)) {
            window->OnModified = nullptr;
            delete window;
            return nullptr;
        }
        if (windowClass->ApplySettings)
            windowClass->ApplySettings(window);
    }
    window->OnWindowClose = [this](TFormRUI* closed) { OnWindowClosed(closed); };
    window->OnPosChanged = [this](TFormRUI* moved) { OnWindowMoved(moved); };
    // the lists
    Session.Windows.Add(window);
    // Listed before it is shown, so the move notices that come with showing already find the
    // window in Session.Windows and count it in the extent.
    frmWindows->AddWindow(box, window, row.ListImage);
    window->show();
    SetModified();
    return window;
}

// A window the session does not hold, for instance one already removed, leaves the window list
// untouched.
void TfrmMain::OnWindowClosed(TFormRUI* window) {
    if (Session.RemoveWindow(window) && frmWindows)
        frmWindows->RemoveWindow(window);
}

void TfrmMain::OnWindowMoved(TFormRUI* window) {
    QScrollArea* box = window->WorkSpace();
    QWidget* contents = box ? box->widget() : nullptr;
    if (!contents)
        return;
    // The work space's scroll range is the extent of its windows; the positions stay.
    std::vector<QRect> placed;
    // Only windows in the same work space count; those in other boxes have their own scroll range.
    for (TFormRUI* other : Session.Windows)
        if (other->WorkSpace() == box)
            placed.push_back(other->geometry());
    // A new minimum size can change the scroll range, and Qt clamps the bar values to it, so both
    // are kept and set again afterwards.
    const int horizontal = box->horizontalScrollBar()->value();
    const int vertical = box->verticalScrollBar()->value();
    contents->setMinimumSize(WindowsExtent(placed));
    box->horizontalScrollBar()->setValue(horizontal);
    box->verticalScrollBar()->setValue(vertical);
    // Only the corner of the corrected rectangle is used; the window keeps its size.
    const QRect reachable = KeepReachable(window->geometry());
    if (reachable != window->geometry())
        window->move(reachable.topLeft());
    // The first notice of a window (its pending move and resize as it shows) is its place, not a
    // change of it.
    const QRect last = window->property("qvPlaced").toRect();
    window->setProperty("qvPlaced", window->geometry());
    // An unset property reads as an invalid rectangle, which marks the first notice. If 10,10 with
    // 300x200 is stored, a repeat of it changes nothing, while 20,10 with the same size marks the
    // project.
    if (last.isValid() && last != window->geometry())
        SetModified();
}

void TfrmMain::SetModified(int) {
    Session.SetModified();
}

// With neither a project path nor a window there is nothing to save, so opening data files or
// rearranging panels then does not mark the project changed.
bool TfrmMain::HoldsWork() const {
    return !Session.ProjectPath().empty() || Session.Windows.count > 0;
}

// Without a statistic window a new one is opened, which can fail or be refused and then ends the
// call. The end index comes before the start here but after it in RunCalculate: 500, 100 is passed
// on as 100, 500.
void TfrmMain::DataCalculate(TFormRUI* statistic, TTList<TDAQData_Info*>* channels, int endIndex,
                             int startIndex) {
    if (!statistic)
        statistic = NewWindow(TWindowKind::Statistic);
    const TWindowClass* windowClass = WindowClasses.Find(TWindowKind::Statistic);
    if (!statistic || !windowClass)
        return;
    if (windowClass->RunCalculate)
        windowClass->RunCalculate(statistic, channels, startIndex, endIndex);
    SetModified();
}

// ---- work spaces

namespace {

// The name dialog of the work-space commands; true with the name on OK.
bool AskName(QWidget* owner, const TTList<std::string>& main, const std::string& start, std::string& name) {
    TfrmSetName dialog(owner);
    // A text missing from the list leaves the dialog's own wording in place; the same holds for
    // the three below.
    if (const std::string* caption = TextAt(main, 20))
        dialog.setWindowTitle(QString::fromStdString(*caption));
    if (const std::string* ok = TextAt(main, 24))
        dialog.btnOk->setText(QString::fromStdString(*ok));
    if (const std::string* cancel = TextAt(main, 25))
        dialog.btnCancel->setText(QString::fromStdString(*cancel));
    if (const std::string* label = TextAt(main, 29))
        dialog.lblName->setText(QString::fromStdString(*label));
    dialog.edtName->setText(QString::fromStdString(start));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The name is written on OK only, so after a cancel the caller's string is unchanged.
    name = dialog.edtName->text().toStdString();
    return true;
}

} // namespace

// Call it once for a panel, since each call adds another set of connections.
void TfrmMain::WatchDock(QDockWidget* panel) {
    // A panel that comes in front of its tab group or goes behind it is only looked at: the
    // layout changes when a panel is closed or opened, moved or floated.
    panel->setProperty("qvClosed", panel->isHidden());
    // A tab that goes behind another is invisible but not hidden, so closed stays false and only
    // the delete action is refreshed. Closing the panel turns false into true, and the change
    // counts as a new arrangement.
    connect(panel, &QDockWidget::visibilityChanged, this, [this, panel] {
        const bool closed = panel->isHidden();
        const bool changed = panel->property("qvClosed").toBool() != closed;
        panel->setProperty("qvClosed", closed);
        DockLayoutChanged(changed);
    });
    connect(panel, &QDockWidget::dockLocationChanged, this, [this] { DockLayoutChanged(true); });
    connect(panel, &QDockWidget::topLevelChanged, this, [this] { DockLayoutChanged(true); });
}

void TfrmMain::btnAddScreenClick() {
    if (!WorkSpaces)
        return;
    std::string name;
    if (!AskName(this, Locals->GetMainList(), TextOr(MainText(20), ""), name))
        return;
    QScrollArea* box = WorkSpaces->AddWorkSpace(name, true);
    // Without the watch, closing or moving the new panel would go unnoticed by DockLayoutChanged.
    if (QDockWidget* panel = qobject_cast<QDockWidget*>(box->parentWidget()->parentWidget()))
        WatchDock(panel);
    frmWindows->AddWorkSpace(box);
    actSpaceDel->setEnabled(true);
    SetModified();
}

void TfrmMain::btnDelScreenClick() {
    if (!WorkSpaces)
        return;
    if (!MsgBoxOkCancel(TextOr(MainText(23), ""), TextOr(MainText(24), "OK"), TextOr(MainText(25), "Cancel"),
                        0, 0))
        return;
    // Looked up after the question, so the work space that shows once the box is closed is the one
    // removed.
    QScrollArea* box = WorkSpaces->FindShowingWorkSpace();
    if (!box || box == WorkSpaces->GetBox(0))
        return; // the first work space is never removed
    // The window list lets go of the box first, while the box still exists.
    frmWindows->RemoveWorkSpace(box);
    WorkSpaces->DeleteWorkSpace(box);
    SetModified();
}

void TfrmMain::actSpaceEditExecute() {
    if (!WorkSpaces || !WorkSpaces->FindShowingWorkSpace())
        return;
    std::string name;
    if (!AskName(this, Locals->GetMainList(), WorkSpaces->GetActiveName(), name))
        return;
    WorkSpaces->SetActiveName(name);
    frmWindows->RepaintList();
    SetModified();
}

// pnlAnalSpace is the panel that ShowingWorkSpace raises for the first work space, which must
// stay, so deleting is off in its menu.
void TfrmMain::HeaderPopup(QDockWidget* panel) {
    actSpaceDel->setEnabled(panel != pnlAnalSpace);
}

// The delete action follows the showing work space on each notice, while the project is marked
// only for a real rearrangement and only if there is work to save.
void TfrmMain::DockLayoutChanged(bool arranged) {
    if (!WorkSpaces || FLoadingProject)
        return;
    if (QScrollArea* box = WorkSpaces->FindShowingWorkSpace()) {
        actSpaceDel->setEnabled(box != WorkSpaces->GetBox(0));
        if (arranged && HoldsWork())
            SetModified();
    }
}

QByteArray TfrmMain::SaveDockLayout() const {
    return saveState();
}

// The reason is worded to fit the brackets of LoadProject's message; a caller that does not want
// it passes null.
bool TfrmMain::LoadDockLayout(const QByteArray& layout, std::string* why) {
    if (layout.isEmpty()) {
        if (why)
            *why = "it is empty";
        return false;
    }
    return TDockState::Restore(*this, layout, why);
}

// ---- saving the project

bool TfrmMain::SaveProjectAs() {
    QFileDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(SaveDialogName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setWindowTitle(QString::fromStdString(TextOr(MainText(39), "")));
    if (const std::string* filter = MainText(40))
        dialog.setNameFilter(QString::fromStdString(*filter));
    // A name typed without an ending gets this one: plan becomes plan.qlp.
    dialog.setDefaultSuffix(QStringLiteral("qlp"));
    if (!Session.LastSaveFolder.empty())
        dialog.setDirectory(QString::fromStdString(Session.LastSaveFolder));
    if (!Session.ProjectPath().empty())
        dialog.selectFile(QString::fromStdString(Session.ProjectPath()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false; // the project stays as it is
    const QString chosen = dialog.selectedFiles().front();
    // Remembered before writing, so the next dialog starts in this folder even if the save fails.
    Session.LastSaveFolder = QFileInfo(chosen).absolutePath().toStdString();
    if (!SaveProject(chosen.toStdString()))
        return false;
    Session.SetSaved(chosen.toStdString());
    ShowSaveButtons(true);
    return true;
}

// True means the project was written, and actNewExecute relies on that before it clears the work.
// A known path whose file has gone is treated like an unnamed project and leads to the Save As
// dialog.
bool TfrmMain::SaveCommand() {
    const std::string path = Session.ProjectPath();
    if (!path.empty() && QFileInfo::exists(QString::fromStdString(path))) {
        if (!SaveProject(path))
            return false; // the project stays modified
        Session.SetSaved(path);
        return true;
    }
    return SaveProjectAs();
}

void TfrmMain::btnSaveProjectClick() {
    SaveCommand();
}

void TfrmMain::btnSaveasProjectClick() {
    SaveProjectAs();
}

} // namespace lens
