// The main window's project commands: New, Open with its open-mode dialog, the project's writing
// and reading (sources, dock layout, work spaces, windows rebuilt by their IDs), and the database
// connect command.
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QScrollArea>
#include <QToolButton>

#include "ClsFileNames.h"
#include "ClsLensImages.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsProjectFile.h"
#include "ClsTrace.h"
#include "ClsWorkSpaceManager.h"
#include "FormDAQList.h"
#include "FormDBConfig.h"
#include "FormDBList.h"
#include "FormDataFiles.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormProjectOpenMode.h"
#include "FormRUI.h"
#include "FormWindows.h"

namespace lens {

// Empties, reads and writes the main window's project, and connects a database source. Opening
// passes through actNewExecute first, which offers to save and then clears windows, lists, sources
// and work spaces; LoadProject then refills them in the order of their dependence. LoadWindows
// comes last because a window is placed by its work-space index and reads its layout against a
// list filled from the sources. SaveProject gathers the same parts into a fresh document. Session
// holds the open windows and the project path; reading and writing leave the path to the calling
// command.
void TfrmMain::EnableDBButtons(bool enabled) {
    const bool grid = enabled && WindowClasses.Find(TWindowKind::DBGrid);
    const bool chart = enabled && WindowClasses.Find(TWindowKind::DBGraph);
    btnDBGrid->setEnabled(grid);
    SetImage(btnDBGrid, grid ? biDBGrid : biDBGridOff);
    btnDBChart->setEnabled(chart);
    SetImage(btnDBChart, chart ? biDBChart : biDBChartOff);
}

// Only the Save As button follows the argument: New passes false, an opened project or a finished
// Save As passes true.
void TfrmMain::ShowSaveButtons(bool saveAs) {
    ShowProjectState();
    btnSaveasProject->setEnabled(saveAs);
    SetImage(btnSaveasProject, saveAs ? biSaveAs : biSaveAsOff);
}

// ---- New

bool TfrmMain::actNewExecute() {
    if (Session.Modified()) {
        const std::string question = TextOr(MainText(41), "");
        // The message is rich text, so the file name is escaped; a name such as a<b.qlp would
        // otherwise be read as markup.
        const std::string text =
            "<p><b><font size=\"2\" color=\"#00B050\">" +
            QString::fromStdString(FileNameOf(Session.ProjectPath())).toHtmlEscaped().toStdString() +
            "</font></b></p><p>&nbsp;</p>" + question;
        const int answer = MsgBoxChoice(text, TextOr(MainText(24), "OK"), TextOr(MainText(25), "Cancel"), 3,
                                        0, TextOr(MainText(42), "New without saving"));
        // The box has three answers: cancel ends here, OK must save first, and the third passes
        // both tests and drops the changes.
        if (answer == TfrmMsg::mrCancel)
            return false;
        // "Save" that saved nothing (its dialog cancelled, the file not written) keeps the work.
        if (answer == TfrmMsg::mrOk && !SaveCommand())
            return false;
    }
    // Counting down keeps the index valid when a closing window takes itself out of
    // Session.Windows through OnWindowClosed. OnPosChanged is cut first, so a late move cannot
    // reach OnWindowMoved while the windows go.
    for (int i = Session.Windows.count - 1; i >= 0; --i) {
        TFormRUI* window = Session.Windows[i];
        window->OnPosChanged = nullptr;
        window->close();
    }
    Session.Windows.Clear();
    // The lists that point into the sources go with them.
    frmDBList->ClearList();
    frmDAQList->ClearList();
    frmDataFiles->ClearAll();
    frmWindows->ClearList();
    if (WorkSpaces) {
        WorkSpaces->DeleteAll();
        // Box 0 is still there after DeleteAll. It gets the default name back and is entered again
        // in the window list, which was emptied just above.
        WorkSpaces->SetName(0, TextOr(MainText(20), "Analysis Space"));
        frmWindows->AddWorkSpace(WorkSpaces->GetBox(0));
    }
    // Only the first work space is left, and that one cannot be deleted.
    actSpaceDel->setEnabled(false);
    pnlDataFiles->show();
    Session.SetNew();
    ShowSaveButtons(false);
    EnableDBButtons(false);
    return true;
}

// ---- Open

void TfrmMain::btnOpenProjectClick() {
    QFileDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(OpenDialogName));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QString::fromStdString(TextOr(MainText(38), "Open Project")));
    dialog.setNameFilter(QString::fromStdString(TextOr(MainText(40), "QuorLens Project (*.qlp)")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front(); // of several, the first counts
    TfrmProjectOpenMode mode(this);
    mode.SetProjectFile(path);
    mode.SetTexts(QString::fromStdString(TextOr(MainText(24), "")),
                  QString::fromStdString(TextOr(MainText(47), "")));
    if (mode.exec() != QDialog::Accepted)
        return;
    // The check box travels on as includeSources, through LoadProject to the data files and to the
    // LoadLayout of each window.
    OpenProject(path.toStdString(), mode.cbxIncludeTags->isChecked());
}

bool TfrmMain::OpenProject(const std::string& path, bool includeSources) {
    if (QFileInfo::exists(QString::fromStdString(path))) {
        // A cancelled question or save of New ends the opening: the present project stays as it is.
        if (!actNewExecute())
            return false;
        // The wait cursor starts only after New, whose question and save dialog need the user.
        // LoadProject adds to what is present and clears nothing itself, so New has to come before
        // it.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        LoadProject(path, includeSources);
        QApplication::restoreOverrideCursor();
        raise();
        activateWindow();
    }
    Session.SetSaved(path);
    ShowSaveButtons(true);
    return true;
}

// Returns false when the document cannot be read, and also when LoadWindows stopped early; in the
// second case the sources, work spaces and windows placed so far stay open.
bool TfrmMain::LoadProject(const std::string& path, bool includeSources) {
    TProjectDocument document;
    std::string error;
    if (!document.Load(path, &error)) {
        ShowError("The project " + path + " cannot be read: " + error);
        return false;
    }
    const TProjectElements elements = document.Elements();
    // While this is set, DockLayoutChanged returns at once, so adding panels and restoring the
    // layout do not mark the project changed.
    FLoadingProject = true;
    // 1. the sources, then the lists built from them
    frmDataFiles->LoadDataFiles(elements.DataFiles, includeSources, elements.UIList);
    frmDAQList->SetDataList(frmDataFiles->Sources.Entries());
    frmDBList->SetDataList(frmDataFiles->Sources.Entries());
    if (frmDBList->HasRows())
        EnableDBButtons(true);
    // 2. the work spaces (before the layout, so that it finds their panels)
    const std::vector<std::string> names = ReadWorkSpaces(elements.WorkSpace);
    // The first name goes to the work space that New left, the others get new ones: three names
    // make one SetName and two AddWorkSpace calls.
    for (size_t i = 0; i < names.size() && WorkSpaces; ++i) {
        if (i == 0) {
            WorkSpaces->SetName(0, names[0]);
            continue;
        }
        QScrollArea* box = WorkSpaces->AddWorkSpace(names[i], true);
        // The dock panel sits two parents above the scroll box. The cast gives null for another
        // kind of widget, which is then not watched.
        if (auto* panel = qobject_cast<QDockWidget*>(box->parentWidget()->parentWidget()))
            WatchDock(panel);
        frmWindows->AddWorkSpace(box);
        actSpaceDel->setEnabled(true);
    }
    frmWindows->RepaintList();
    // 3. the dock layout; one that does not decode leaves the layout as it is, a damaged one is
    // refused with a message
    QByteArray layout;
    if (ReadLayoutData(elements.General, layout)) {
        LayoutStream = layout;
        std::string why;
        if (!LoadDockLayout(LayoutStream, &why)) {
            QV_TRACE(2, "TfrmMain::LoadProject", "dock layout of %s not taken : %s", path.c_str(), why.c_str());
            ShowError("The project " + path + " has a damaged dock layout (" + why +
                      "): the panels keep their arrangement.");
        }
    }
    // 4. the windows
    const bool placed = LoadWindows(ReadUIEntries(elements.UIList), includeSources);
    FLoadingProject = false;
    // 5. one message with what the windows could not restore
    std::string notes;
    // The exchange empties the notes of each window while reading them, so a note is reported
    // once.
    for (TFormRUI* window : Session.Windows)
        for (const std::string& note : std::exchange(window->LayoutNotes, {}))
            notes += "\n" + window->windowTitle().toStdString() + ": " + note;
    if (!notes.empty())
        ShowError("The project " + FileNameOf(path) + " opened without all of its content:" + notes);
    return placed;
}

// An entry of an unregistered kind, or one whose Create gives null, is skipped and the loop goes
// on. A bad work-space index or a layout that throws ends the loop with false, and the windows
// built before it stay.
bool TfrmMain::LoadWindows(const std::vector<TUIEntry>& entries, bool includeSources) {
    for (const TUIEntry& entry : entries) {
        // With two work spaces the indexes 0 and 1 pass, while -1 and 2 stop the reading.
        if (!WorkSpaces || entry.TabIndex < 0 || entry.TabIndex >= WorkSpaces->GetCount()) {
            ShowError(
                "List index out of bounds (" + std::to_string(entry.TabIndex) +
                "): the project names no work space of that index; the windows after it are not opened.");
            return false;
        }
        const TWindowClass* windowClass = WindowClasses.Find(entry.Kind);
        if (!windowClass) {
            QV_TRACE(2, "TfrmMain::LoadProject", "no window class for ID %d", entry.Id);
            continue;
        }
        QScrollArea* box = WorkSpaces->GetBox(entry.TabIndex);
        TFormRUI* window = windowClass->Create(box);
        if (!window)
            continue;
        const TWindowRow& row = WindowRow(entry.Kind);
        // Texts and services are handed over before LoadLayout, so the window has them while it
        // reads.
        GiveWindowServices(window, row);
        window->OnWindowClose = [this](TFormRUI* closed) { OnWindowClosed(closed); };
        const bool database = entry.Kind == TWindowKind::DBGrid || entry.Kind == TWindowKind::DBGraph;
        try {
            // The database kinds read against the database list, the others against the DAQ list;
            // LoadProject has filled both by now.
            window->LoadLayout(entry.UI, database ? frmDBList->vst : frmDAQList->vst, includeSources);
        } catch (const std::exception& failure) { // a layout the window cannot read ends the reading
            // The window is in no list yet; without its closure, deleting it cannot report a close
            // to OnWindowClosed.
            window->OnWindowClose = nullptr;
            delete window;
            ShowError(std::string("A window of the project cannot be read: ") + failure.what() +
                      " The windows after it are not opened.");
            return false;
        }
        window->show();
        // Only now the closures that mark the project changed: loading changes nothing.
        window->OnPosChanged = [this](TFormRUI* moved) { OnWindowMoved(moved); };
        window->OnModified = [this](int) { SetModified(); };
        if (windowClass->Loaded)
            windowClass->Loaded(window);
        // Entered only after loading succeeded, so a window that failed never shows up in the
        // session or the window list.
        Session.Windows.Add(window);
        frmWindows->AddWindow(box, window, row.ListImage);
    }
    return true;
}

// Writes to the path only through document.Save at the end, so a failure in an earlier step does
// not reach that call. On true the caller still has to call Session.SetSaved.
bool TfrmMain::SaveProject(const std::string& path) {
    TProjectDocument document;
    document.Create();
    const TProjectElements elements = document.Elements();
    std::string error;
    if (!frmDataFiles->SaveDataFiles(elements.DataFiles, &error)) {
        ShowError("The project " + path + " is not saved: " + error);
        return false;
    }
    LayoutStream = SaveDockLayout();
    WriteLayoutData(elements.General, LayoutStream);
    std::vector<std::string> names;
    // Names go out in index order, because on reading the TabIndex of a window entry counts
    // through this same order.
    for (int i = 0; WorkSpaces && i < WorkSpaces->GetCount(); ++i)
        names.push_back(WorkSpaces->GetName(i));
    WriteWorkSpaces(elements.WorkSpace, names);
    try {
        frmWindows->SaveUIList(elements.UIList);
    } catch (const std::exception& failure) { // a window that cannot write its layout safely
        ShowError("The project " + path + " is not saved: " + failure.what());
        return false;
    }
    if (!document.Save(path, &error)) {
        ShowError("The project cannot be saved to " + path + ": " + error);
        return false;
    }
    return true;
}

// ---- databases

void TfrmMain::btnDBConnectClick() {
    TfrmDBConfig dialog(this);
    dialog.setLocals(Locals->GetDBConfigList());
    if (dialog.exec() != QDialog::Accepted)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frmDataFiles->OpenDBSource(*dialog.DBModule, nullptr);
    // The list is set again from all sources, not extended by the new one.
    frmDBList->SetDataList(frmDataFiles->Sources.Entries());
    QApplication::restoreOverrideCursor();
    EnableDBButtons(true);
    pnlToolDBList->show();
    pnlDataFiles->show();
    // Unlike opening data files, a connected database marks the project changed without asking
    // HoldsWork, so even an unnamed project with no windows counts as modified.
    SetModified();
}

} // namespace lens
