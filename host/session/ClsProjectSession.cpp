/*
 * Carries out the project commands as a run of questions, file work and state changes. New and
 * Open ask about unsaved changes first, while Save, Save As and the save question end in a shared
 * write step that resets the caption, the Modified flag and the command states once the file is
 * written. A definition loaded in the device tree takes its own branch, which reads and writes
 * through the definition instead of the project file. An unset hook counts as consent, as a
 * cancelled dialog or as nothing to show, depending on what it is asked.
 */
#include "ClsProjectSession.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "ClsDeviceTreePort.h"
#include "ClsIOListPort.h"
#include "ClsLibraryPort.h"
#include "ClsMainTexts.h"
#include "ClsPinzMgr.h"
#include "ClsPrjWatchdog.h"
#include "ClsProjectFile.h"
#include "ClsProjectWindowPort.h"
#include "ClsPropertyPort.h"
#include "ClsRunControl.h"
#include "ClsTagListPort.h"
#include "ClsTrace.h"
#include "ClsViewsPort.h"
#include "QVErrors.h"
#include "QVProject.h"
#include "QVQString.h"

namespace {

std::string FolderOf(const std::string& path) {
    return QFileInfo(Q(path)).absolutePath().toStdString();
}

// A chosen save name gets the extension when it has none.
std::string WithExtension(std::string path, const std::string& extension) {
    // An empty path is a cancelled dialog and stays empty, so the callers can still tell. With
    // "qvp", "plant" becomes "plant.qvp", while "plant.v2" already has a suffix and is kept.
    if (!path.empty() && QFileInfo(Q(path)).suffix().isEmpty())
        path += "." + extension;
    return path;
}

// Sets a flag back to what it was on every way out of a scope.
class TRestore {
public:
    // The value is taken here, so the object has to be made before the flag is changed.
    explicit TRestore(bool& flag) : FFlag(flag), FValue(flag) {}
    ~TRestore() { FFlag = FValue; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    // Held by reference: the flag must outlive this object.
    bool& FFlag;
    bool FValue;
};
} // namespace

TProjectSession::TProjectSession(THostCommands& commands, TRunControl& run, QObject* parent)
    : QObject(parent), FCommands(commands), FRun(run), FFile(std::make_unique<TProjectFile>()) {}

// Defined here, where TProjectFile is complete; the header only declares it, and the unique_ptr
// needs the full type to delete it.
TProjectSession::~TProjectSession() = default;

std::string TProjectSession::FileName() const {
    return FFile->FileName();
}

// ---- helpers

bool TProjectSession::ModeIn(std::initializer_list<int32_t> modes) const {
    // Without a mode pointer the host counts as mode 0.
    const int32_t mode = RunMode ? *RunMode : 0;
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

bool TProjectSession::DefinitionLoaded() const {
    return FRun.DefinitionLoaded();
}

std::string TProjectSession::T(int entry) const {
    return FRun.Text ? FRun.Text(entry) : std::string();
}

void TProjectSession::EnableOpenCommands(bool enabled) {
    // Open refuses while hcProjectOpen is disabled, so this also keeps a second Open out while one
    // is working.
    FCommands.SetEnabled({hcProjectNew, hcProjectList, hcProjectOpen, hcConnect}, enabled);
    FCommands.SetEnabled(hcLogView, true); // Log View says what it opens, also without a log
}

void TProjectSession::Caption(const std::string& path, bool marked) {
    if (OnCaption)
        OnCaption(path, marked);
}

void TProjectSession::Error(const std::string& text) {
    QV_TRACE(2, "TProjectSession", "project file error : %s", text.c_str());
    if (OnMessage)
        OnMessage(text, 4);
    if (ShowError)
        ShowError(text);
}

void TProjectSession::Wait(bool on) {
    if (WaitCursor)
        WaitCursor(on);
}

bool TProjectSession::AskSaveChanges() {
    // Returns true when the caller may go on. Answer 1 depends on Save, so a cancelled dialog or a
    // failed write stops the caller too; 0 goes on without saving, and -1 stops. With no hook the
    // answer is 0.
    const int answer = AskSave ? AskSave() : 0;
    return answer == 1 ? Save() : answer == 0;
}

std::string TProjectSession::Choose(const std::string& title, const std::string& filter,
                                    const std::string& proposed, bool save) {
    // With no dialog hook the result is the same empty string as a cancelled dialog, so the
    // callers need one check for both.
    return ChooseFile ? ChooseFile(title, LastPath ? *LastPath : std::string(), filter, proposed, save)
                      : std::string();
}

// ---- New and the close of a project

void TProjectSession::New() {
    // A project is made anew while no device is connected: the user learns how, not nothing.
    if (FRun.Connected() || FRun.ConnectState != 0) {
        if (OnMessage)
            OnMessage("New refused: connected", 3);
        if (ShowError)
            ShowError(T(mtNewRefused).empty() ? "A new project is made while no device is connected: press Connect to "
                                                "disconnect first (Run stops with it)."
                                              : T(mtNewRefused));
        return;
    }
    if (ChangeQuery && !ChangeQuery())
        return;
    if (Modified && !AskSaveChanges())
        return;
    // Open turns InitDone off before it calls New for a definition, which keeps the wizard away
    // there. Any result other than 1 or -1 falls through to the plain clearing below.
    if (InitDone && FParts.Tree && RunWizard) {
        const int result = RunWizard();
        if (result == 1 || result == -1)
            return; // the wizard built the project, or the choice was cancelled
    }
    Clear(false);
}

void TProjectSession::Clear(bool closing) {
    // Asked once, so the branch below and the early return near the end follow the same answer
    // even though the parts are emptied in between.
    const bool definition = DefinitionLoaded();
    if (FParts.Panel)
        FParts.Panel->ForgetNode();
    if (definition) {
        // With a definition the project file, the project window and the views are left alone, and
        // Connect stays available.
        FParts.Tags->SetNew(false);
        FParts.IOList->Clear();
        FParts.Tree->Clear(false);
        FParts.Library->FreeUserDevices();
        FCommands.SetChecked(hcConnect, false);
        FCommands.SetEnabled(hcConnect, true);
    } else {
        // List and Open are off while the parts are emptied and come back at the end of this
        // branch.
        FCommands.SetEnabled({hcProjectList, hcProjectOpen}, false);
        if (!closing && ModeIn({1, 2, 3}))
            FParts.Library->LoadDeviceList("", true);
        if (FParts.Project)
            FParts.Project->SetNew(closing);
        if (!FLoading) // a project being read keeps its new name
            FFile->Clear();
        if (FParts.Views)
            FParts.Views->ClearPinzDll();
        if (FParts.Tags)
            FParts.Tags->SetNew(false);
        if (FParts.IOList)
            FParts.IOList->Clear();
        if (FParts.Tree)
            FParts.Tree->Clear(closing);
        if (FParts.Library) {
            FParts.Library->SetRenewEnabled(true);
            FParts.Library->FreeUserDevices();
        }
        // Connect comes back with the first device (the tree's re-enable closure) or an opened project.
        FCommands.SetChecked(hcConnect, false);
        FCommands.SetEnabled(hcConnect, false);
        FCommands.SetEnabled({hcProjectList, hcProjectOpen}, true);
    }
    FCommands.SetEnabled(hcProjectSaveAs, false);
    Caption({}, false);
    // Save is offered after a clearing although nothing is modified; Open switches it off again
    // once a project is loaded.
    FCommands.SetEnabled(hcProjectSave, true);
    Modified = false;
    if (definition)
        return;
    if (FParts.Project && !closing)
        FParts.Project->SelectFirst();
    // Reached for a plain project only: a definition keeps its run chain and the watchdog's state.
    FRun.StopChain();
    if (FRun.Watchdog)
        FRun.Watchdog->State = TPrjWatchdog::psNew;
}

// ---- Open

void TProjectSession::OpenCommand() {
    // The dialog is for mode 0, which is also what an unset RunMode means; in other modes the
    // command does nothing.
    if ((RunMode && *RunMode != 0) || (ChangeQuery && !ChangeQuery()))
        return;
    const TXprMgr* definition = FParts.Tree ? FParts.Tree->PinzMgr().XprMgr.get() : nullptr;
    // A loaded definition brings its own file filter; the host's text stands in when that filter
    // is empty.
    const std::string filter = definition && definition->Loaded && !definition->Filter.empty()
                                   ? definition->Filter
                                   : T(mtOpenFilter);
    const std::string path = Choose(T(mtOpenTitle), filter, {}, false);
    if (!path.empty())
        Open(path);
}

bool TProjectSession::Open(const std::string& path) {
    if (!QFileInfo(Q(path)).isFile() || !FCommands.Enabled(hcProjectOpen)) // not while connected or busy
        return false;
    TXprMgr* definition = FParts.Tree ? FParts.Tree->PinzMgr().XprMgr.get() : nullptr;
    const TRestore keepInit(InitDone); // every way out leaves it as it was
    if (definition && definition->Loaded) {
        EnableOpenCommands(false);
        Wait(true);
        // New runs here for its questions and the clearing; with InitDone off it skips the wizard.
        InitDone = false;
        New();
        InitDone = true;
        if (LastPath)
            *LastPath = FolderOf(path);
        definition->OpenFile(path);
        if (OnDefinitionOpened)
            OnDefinitionOpened();
        FCommands.SetEnabled(hcProjectSaveAs, true);
        Wait(false);
        EnableOpenCommands(true);
        // Set after the definition's file is read, so changes reported during the reading leave no
        // mark.
        Modified = false;
        FCommands.SetEnabled(hcProjectSave, false);
        return true;
    }
    if (ChangeQuery && !ChangeQuery())
        return false;
    InitDone = false;
    if (Modified && !AskSaveChanges())
        return false;
    Wait(true);
    EnableOpenCommands(false);
    // The file is read and checked first; only a file that loads clears the open project.
    {
        const TRestore loading(FLoading);
        // While this is set, Clear leaves the project file object alone, so a clearing during the
        // load cannot wipe the name being read.
        FLoading = true;
        try {
            FFile->LoadFromFile(path);
        } catch (...) {
            // A file that cannot be read changed nothing; the open project stays as it was.
            EnableOpenCommands(true);
            // The line before enables Connect regardless; here it goes back to what the untouched
            // tree allows, which is off when the tree is empty.
            FCommands.SetEnabled(hcConnect, FParts.Tree && !FParts.Tree->IsEmpty());
            Error(T(mtOpenFailed) + " : " + path + " : " + CurrentExceptionText());
            return false;
        }
    }
    if (LastPath)
        *LastPath = FolderOf(path);
    // Comes after the load: Clear writes state 2 (new), and a clearing during the load would
    // otherwise overwrite state 3.
    if (FRun.Watchdog)
        FRun.Watchdog->SetOpened(path);
    if (FParts.Library)
        FParts.Library->SetRenewEnabled(false);
    Caption(path, false);
    FCommands.SetEnabled(hcProjectSaveAs, true);
    // Clear disables Connect, so it is switched on here, after the load, together with the open
    // commands.
    EnableOpenCommands(true);
    Modified = false;
    FCommands.SetEnabled(hcProjectSave, false);
    const TProjectInfo* info = FParts.Project ? FParts.Project->GetProjectInfo() : nullptr;
    if (info && info->Layout != 0 && OnLayout)
        OnLayout(info->Layout);
    // A project with RunMode above 0 starts its chain by itself; with 0 it waits for the user. The
    // layout is applied before that.
    if (info && info->RunMode > 0) {
        if (FParts.Tree && FParts.Tree->RefusedSettings() > 0) {
            // Settings were refused and defaults stand in: nothing talks to a device before the
            // user has looked.
            if (OnMessage)
                OnMessage("the project is not connected by itself: " +
                              std::to_string(FParts.Tree->RefusedSettings()) +
                              " of its settings lie outside their ranges (see the messages before)",
                          4);
        } else {
            FRun.StartChain();
        }
    }
    Wait(false);
    if (OnOpened)
        OnOpened();
    return true;
}

// ---- Save and Save As

bool TProjectSession::Write(const std::string& path) {
    try {
        FFile->SaveToFile(path);
        return true;
    } catch (...) {
        Error(T(mtSaveFailed) + " : " + path + " : " + CurrentExceptionText());
        return false;
    }
}

bool TProjectSession::WriteAs(const std::string& path) {
    // The user layout goes into the project first, so the file carries the current arrangement.
    const TProjectInfo* info = FParts.Project ? FParts.Project->GetProjectInfo() : nullptr;
    if (info && info->Layout == 2 && BeforeSave)
        BeforeSave();
    // A failed write leaves the caption, Modified and the Save command as they were, so the
    // changes still count as unsaved.
    if (!Write(path))
        return false;
    Caption(path, false);
    FCommands.SetEnabled(hcProjectSaveAs, true);
    Modified = false;
    FCommands.SetEnabled(hcProjectSave, false);
    return true;
}

std::string TProjectSession::SaveDefinitionAs(int title) {
    // Needs a loaded definition, since the pointer is used unchecked; both callers ask
    // DefinitionLoaded first.
    TXprMgr& definition = *FParts.Tree->PinzMgr().XprMgr;
    const std::string chosen =
        WithExtension(Choose(T(title), definition.Filter,
                             QFileInfo(Q(definition.CurrentFile)).fileName().toStdString(), true),
                      definition.Extension.empty() ? "xpr" : definition.Extension);
    if (chosen.empty())
        return {};
    definition.SaveFile(chosen);
    Caption(chosen, false);
    FCommands.SetEnabled(hcProjectSaveAs, true);
    return chosen;
}

bool TProjectSession::FileHoldsTheProject() {
    const std::string current = FileName();
    // A project without a name has no file to compare with, and a definition is not kept in the
    // project file.
    if (current.empty() || DefinitionLoaded())
        return false;
    try {
        QFile file(Q(current));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Compares the raw bytes with the text a save would produce, so a difference in layout
        // alone also counts as a change. A file that cannot be opened or an exception gives false,
        // meaning that equality was not shown.
        return file.readAll().toStdString() == FFile->SaveToText(current);
    } catch (...) {
        return false;
    }
}

bool TProjectSession::Save() {
    const std::string current = FileName();
    // Saves without a dialog only while the named file still exists. If "/data/plant.qvp" has been
    // moved away, the dialog opens and proposes "plant.qvp".
    if (!current.empty() && QFileInfo(Q(current)).isFile())
        return WriteAs(current);
    const std::string chosen = WithExtension(
        Choose(T(mtSaveTitle), T(mtSaveFilter), QFileInfo(Q(current)).fileName().toStdString(), true), "qvp");
    if (chosen.empty() || !WriteAs(chosen))
        return false;
    // The dialog folder follows only after a successful write.
    if (LastPath)
        *LastPath = FolderOf(chosen);
    return true;
}

void TProjectSession::SaveCommand() {
    if (ChangeQuery && !ChangeQuery())
        return;
    if (!DefinitionLoaded()) {
        Save();
        return;
    }
    if (const std::string chosen = SaveDefinitionAs(mtSaveTitle); !chosen.empty() && LastPath)
        *LastPath = FolderOf(chosen);
}

void TProjectSession::SaveAsCommand() {
    if (ChangeQuery && !ChangeQuery())
        return;
    if (DefinitionLoaded()) {
        SaveDefinitionAs(mtSaveAsTitle);
        return;
    }
    // Save As keeps the dialog folder of the last Open or Save.
    const std::string chosen = WithExtension(Choose(T(mtSaveAsTitle), T(mtSaveAsFilter), {}, true), "qvp");
    if (!chosen.empty())
        WriteAs(chosen);
}

// ---- changes

void TProjectSession::Changed() {
    if (ModeIn({8}))
        return;
    // Asked before the Modified check, so the tool hears of each change that gets here, not just
    // the first.
    if (ToolTakesChange && ToolTakesChange())
        return;
    if (Modified)
        return;
    const TXprMgr* definition = FParts.Tree ? FParts.Tree->PinzMgr().XprMgr.get() : nullptr;
    if (definition && definition->Loaded) {
        Caption(definition->CurrentFile, true);
    } else if (FileName().empty()) {
        // This case stands before mode 9: a project without a name is only marked, because saving
        // at once would bring up the save dialog on a change.
        Caption({}, true);
    } else if (ModeIn({9})) {
        SaveCommand(); // saved at once instead of marked
        return;
    } else {
        Caption(FileName(), true);
    }
    Modified = true;
    FCommands.SetEnabled(hcProjectSave, true);
}

// ---- a run-mode tool's project

void TProjectSession::ToolProjectLoad(pugi::xml_node node, const std::string& fileName) {
    // A missing element gives a null node in pugixml, which is handed on to the parts as it is.
    const pugi::xml_node system = node.child("System");
    const pugi::xml_node userTag = node.child("UserTag");
    // The device list comes from the project's own folder and is loaded before the tree reads its
    // System element.
    FParts.Library->LoadDeviceList(FolderOf(fileName), false);
    FParts.Project->SetNew(false);
    FParts.Tree->LoadSystem(fileName, system);
    FParts.Tags->LoadTags(node, userTag);
    if (ModeIn({10, 12, 13})) {
        FToolProjectFile = fileName; // the project window keeps the name by reference
        FParts.Project->LoadProjectFile(&FToolProjectFile, node.child("General"), userTag,
                                        node.child("WorkSpace"), {}, node.child("UIList"));
    }
}

void TProjectSession::ToolProjectSave(pugi::xml_node node, const std::string& fileName) {
    // Both elements are made first and therefore stand ahead of the project window's elements,
    // although they are filled last. UserTag is shared: in modes 10, 12 and 13 the project window
    // writes into it before the tag list does.
    const pugi::xml_node system = node.append_child("System");
    const pugi::xml_node userTag = node.append_child("UserTag");
    if (ModeIn({10, 12, 13})) {
        FToolProjectFile = fileName;
        FParts.Project->SaveProjectFile(&FToolProjectFile, node.append_child("General"), userTag,
                                        node.append_child("WorkSpace"), node.append_child("UIList"));
    }
    FParts.Tree->SaveSystem(fileName, system);
    FParts.Tags->SaveTags(node, userTag);
}
