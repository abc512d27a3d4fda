// The host's project apart from any window: New, Open, Save, Save As and the close of a project
// with the project file, the modified flag, a run-mode tool's part of the project, and the same
// commands for a run-mode definition loaded in the device tree. The parts (device tree, device
// library, I/O list, tag list, project window, views, property panel) are reached through their
// ports; what needs a window (the file dialogs, the questions and notices, the wizard, the caption,
// the wait cursor, the layout of an opened project) goes through the hooks below, each optional.
// The project commands' enabled states are set in the host's commands. Main thread only.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "ClsHostCommands.h"
#include "ClsSessionParts.h"

class TDeviceTreePort;
class TIOListPort;
class TLibraryPort;
class TProjectFile;
class TProjectWindowPort;
class TPropertyPort;
class TRunControl;
class TTagListPort;
class TViewsPort;

class TProjectSession : public QObject {
    Q_OBJECT
public:
    // commands and run: the host's (not owned).
    TProjectSession(THostCommands& commands, TRunControl& run, QObject* parent = nullptr);
    ~TProjectSession() override;

    void SetParts(const TProjectParts& parts) { FParts = parts; }
    const TProjectParts& Parts() const { return FParts; }
    TProjectFile& File() { return *FFile; }
    // The project file's current name; empty while the project was never saved.
    std::string FileName() const;

    // ---- the commands
    // A new project: the change query, the save question of a modified project, the wizard (once
    // the start-up is through), then every part cleared.
    void New();
    // The open dialog (the plain host only), then Open.
    void OpenCommand();
    // true when the project was opened. Not while connected or busy.
    bool Open(const std::string& path);
    // Save: a saved project to its file, else through the save dialog; a definition through its
    // own dialog.
    void SaveCommand();
    void SaveAsCommand();
    // Saves to the current file, or asks for one; false when it was not saved.
    // The project file on disk holds what a save would write now (a change that the file does not
    // hold, such as a window moved back, asks nothing).
    bool FileHoldsTheProject();
    bool Save();
    // Every part emptied for a new project (closing: the host ends; the project window keeps
    // nothing).
    void Clear(bool closing);
    // A part changed the project: the caption marks it, Save comes back (a run-mode tool's
    // project is the tool's; mode 9 saves at once).
    void Changed();
    // A run-mode tool's project: its System, UserTag (and, in modes 10, 12 and 13, the project
    // window's General, WorkSpace and UIList) in the tool's element.
    void ToolProjectLoad(pugi::xml_node node, const std::string& fileName);
    void ToolProjectSave(pugi::xml_node node, const std::string& fileName);

    // ---- state
    bool Modified = false;
    // The start-up is through: New offers the wizard. Off while a project is being opened.
    bool InitDone = false;
    int32_t* RunMode = nullptr;      // the command line's
    std::string* LastPath = nullptr; // the folder the file dialogs start in

    // ---- the window's part
    // Asked before New, Open, Save and Save As; allows when unset.
    std::function<bool()> ChangeQuery;
    // A file dialog: the chosen path, empty when cancelled; save: a save dialog starting with
    // proposed.
    std::function<std::string(const std::string& title, const std::string& folder, const std::string& filter,
                              const std::string& proposed, bool save)>
        ChooseFile;
    // The save question of a modified project: 1 save (answered through Save), 0 go on, -1 stop.
    std::function<int()> AskSave;
    // The project wizard: 1 or -1 when it built the project or was cancelled.
    std::function<int()> RunWizard;
    std::function<void(const std::string& text)> ShowError;
    std::function<void(bool on)> WaitCursor;
    // The caption: the project's path (empty: never saved), marked when modified.
    std::function<void(const std::string& path, bool marked)> OnCaption;
    // A change in a run-mode tool's mode: true when the tool took it.
    std::function<bool()> ToolTakesChange;
    // An opened project's built-in layout (1 standard, 2 its own, ...), before its run mode starts.
    std::function<void(int layout)> OnLayout;
    // A project was opened: the window comes to the front.
    std::function<void()> OnOpened;
    // A definition's file was opened.
    std::function<void()> OnDefinitionOpened;
    // Before a save: the project's own layout goes into the project.
    std::function<void()> BeforeSave;
    std::function<void(const std::string& text, int level)> OnMessage;

private:
    bool ModeIn(std::initializer_list<int32_t> modes) const;
    bool DefinitionLoaded() const;
    void EnableOpenCommands(bool enabled);
    void Caption(const std::string& path, bool marked);
    void Error(const std::string& text);
    void Wait(bool on);
    bool AskSaveChanges();
    // A save to path through the project file; false after the error notice when it fails.
    bool Write(const std::string& path);
    // Writes and marks the project saved there; false when it could not be written.
    bool WriteAs(const std::string& path);
    // The save dialog of a definition and its save; the chosen path, empty when cancelled.
    std::string SaveDefinitionAs(int title);
    std::string Choose(const std::string& title, const std::string& filter, const std::string& proposed,
                       bool save);
    std::string T(int entry) const;

    THostCommands& FCommands;
    TRunControl& FRun;
    TProjectParts FParts;
    std::unique_ptr<TProjectFile> FFile;
    bool FLoading = false;        // the project file is being read: its new name stays
    std::string FToolProjectFile; // the run-mode tool's project, as the project window reads it
};
