// The small host of the project window's tests until the main window lands: the tag list's test host
// (the device tree and library, the main window of the view and tool tests with its work spaces and
// property grid, the view manager, the I/O list and the tag list, wired as the main window wires
// them) on a program folder with project tools, view libraries and (on request) a project wizard,
// and on it the project window, wired as the main window wires it, and the project file object over
// them all. The main window's switches and panels are recorders; the run switch calls the project
// window back as the main window does. The clock of the restart timer is the host's.
#pragma once
#include <QDateTime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../system/SystemHost.h"
#include "../tags/TagsHost.h"
#include "ClsProjectFile.h"
#include "FormProject.h"

class QDockWidget;
class QLineEdit;
class TPinzHost;
class TRunUI;

// The probe libraries of the project tests (tests/host/project/Probes.cmake).
namespace TProjectProbes {
// Copies a probe tool into the program folder's tools/ under its own name; the copy's path.
std::string AddTool(const std::string& folder, const std::string& name);
// Copies a probe view into Plugin/.
std::string AddView(const std::string& folder, const std::string& name);
// Copies the wizard whose Connect answers 0 or 1 into the program folder.
std::string AddWizard(const std::string& folder, int answer);
} // namespace TProjectProbes

class TProjectHost {
public:
    explicit TProjectHost(TSystemFolder& folder, int32_t runMode = 0);
    ~TProjectHost();
    TProjectHost(const TProjectHost&) = delete;
    TProjectHost& operator=(const TProjectHost&) = delete;

    // Every main-window call since the last take ("run 1", "panel Report", ...).
    std::vector<std::string> TakeCalls();
    // Adds a device of the library with units (path mode as the device tree's tests use it).
    TLinkData* AddDevice(const std::string& product, int mode, std::initializer_list<const char*> units) {
        return Base->AddDevice(product, mode, units);
    }
    // A view created as the view list creates one.
    TPinzQV* AddView(const std::string& typeText);

    int32_t RunMode;
    int32_t ShowMode = 2;
    QDateTime Now;            // the restart timer's clock
    int Changed = 0;          // project-changed calls
    bool RunCallsBack = true; // the run switch calls SetDAQRun back

    std::unique_ptr<TTagsHost> Base;
    TSystemHost* System = nullptr; // the parts of the base host
    TPinzHost* Main = nullptr;
    TRunUI* Rui = nullptr;
    TfrmDAQList* Tags = nullptr;
    TfrmIOList* IOList = nullptr;
    QLineEdit* PanelCaption = nullptr; // the property panel's device field
    std::unique_ptr<TfrmProject> Project;
    std::unique_ptr<TProjectFile> File;

private:
    void ProjectChanged(void*);
    QDockWidget* CreatePanel(const std::string& caption, int, int, int);
    void FreePanel(QWidget* panel, TProjectInfo* record);
    void ShowPanel(QWidget* control, bool show);
    void ConnectSwitch(bool on);
    void RunSwitch(bool on);
    void LogSwitch(bool on, TToolLogDone done, void* data);
    void ToolNumbers(int first, int second);

    std::vector<std::string> Calls;
};
