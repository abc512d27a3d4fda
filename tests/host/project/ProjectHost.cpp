#include "ProjectHost.h"

#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <filesystem>

#include "../pinz/PinzHost.h"
#include "ClsHostWiring.h"
#include "ClsLocals.h"
#include "ClsRunUI.h"
#include "ClsValueList.h"
#include "ClsWorkSpaceManager.h"
#include "ClsSystemTreeView.h"
#include "FormMySystem.h"
#include "QVPaths.h"
#include <QTreeView>

namespace fs = std::filesystem;

std::string TProjectProbes::AddTool(const std::string& folder, const std::string& name) {
    fs::create_directories(fs::path(folder) / "tools");
    const fs::path target = fs::path(folder) / "tools" / (name + ".so");
    fs::copy_file(QV_PROJECT_PROBE_DIR "/tools/" + name + ".so", target,
                  fs::copy_options::overwrite_existing);
    return target.string();
}

std::string TProjectProbes::AddView(const std::string& folder, const std::string& name) {
    const fs::path target = fs::path(folder) / "Plugin" / (name + ".rpu");
    fs::copy_file(QV_PROJECT_PROBE_DIR "/Plugin/" + name + ".rpu", target,
                  fs::copy_options::overwrite_existing);
    return target.string();
}

std::string TProjectProbes::AddWizard(const std::string& folder, int answer) {
    const fs::path target = fs::path(folder) / "QVprjWizard.so";
    fs::copy_file(QV_PROJECT_PROBE_DIR "/wizard" + std::to_string(answer) + "/QVprjWizard.so", target,
                  fs::copy_options::overwrite_existing);
    return target.string();
}

TProjectHost::TProjectHost(TSystemFolder& folder, int32_t runMode)
    : RunMode(runMode), Now(QDate(2024, 3, 4), QTime(10, 0)), Base(std::make_unique<TTagsHost>(folder)) {
    Base->RunMode = runMode;
    System = &Base->System;
    Main = Base->Panels.get();
    Rui = Base->RunUI.get();
    Tags = Base->Tags_.get();
    IOList = Base->IOList.get();
    PanelCaption = new QLineEdit(Main->Grid->parentWidget());
    PanelCaption->setObjectName("lblPropCaption");

    Project = std::make_unique<TfrmProject>();
    TfrmProject& p = *Project;
    p.SetRunModePtr(&RunMode);
    p.SetShowMode(&ShowMode);
    THostWiring::SharePanel({Main->Grid, PanelCaption, nullptr}, nullptr, nullptr, &p);
    THostWiring::Views(Rui, nullptr, nullptr, &p);
    p.SetMessages(&System->Log.Sender);
    p.SetLanguageNode(System->Locals->RuiNode());
    p.Locals = System->Locals.get();
    p.SetLocals(System->Locals->Texts(lsProject));
    p.SetScheduleTexts(&System->Locals->Texts(lsSchedule));
    p.SetClock([this] { return Now; });
    THostWiring::Project(p, *Tags, System->Tree.get(), Main->WorkSpaces.get());
    THostHandlers host;
    host.ProjectChanged = MakeClosure<TProjectChangedEvent, &TProjectHost::ProjectChanged>(this);
    host.CreatePanel = MakeClosure<TToolPanelFactory, &TProjectHost::CreatePanel>(this);
    host.FreePanel = MakeClosure<TToolPanelRelease, &TProjectHost::FreePanel>(this);
    host.ShowPanel = MakeClosure<TShowPanelEvent, &TProjectHost::ShowPanel>(this);
    host.ConnectSwitch = MakeClosure<TToolFlagEvent, &TProjectHost::ConnectSwitch>(this);
    host.RunSwitch = MakeClosure<TToolFlagEvent, &TProjectHost::RunSwitch>(this);
    host.LogSwitch = MakeClosure<TToolLogEvent, &TProjectHost::LogSwitch>(this);
    THostWiring::Handlers(host, nullptr, nullptr, &p);
    p.OnToolNumbers = MakeClosure<TToolNumbersEvent, &TProjectHost::ToolNumbers>(this);

    File = std::make_unique<TProjectFile>();
    THostWiring::Sections(*File, System->Tree.get(), Tags, Project.get());
    // A new project, as the main window starts one.
    Project->SetNew(false);
    Tags->SetNew(false);
    Tags->Logger().ProjectInfo = Project->GetProjectInfo();
}

TProjectHost::~TProjectHost() {
    File.reset();
    Project.reset();
    Base.reset();
}

std::vector<std::string> TProjectHost::TakeCalls() {
    return std::exchange(Calls, {});
}

TPinzQV* TProjectHost::AddView(const std::string& typeText) {
    for (TRunPluginUI& entry : Rui->PluginUIList)
        if (entry.TypeText == typeText) {
            const size_t before = Rui->RunPinList.size();
            Rui->AddRui(&entry);
            return Rui->RunPinList.size() > before ? Rui->RunPinList.back()->Pinz : nullptr;
        }
    return nullptr;
}

void TProjectHost::ProjectChanged(void*) {
    ++Changed;
}

QDockWidget* TProjectHost::CreatePanel(const std::string& caption, int, int, int) {
    auto* panel = new QDockWidget(QString::fromStdString(caption), Main->Main.get());
    Main->Main->addDockWidget(Qt::BottomDockWidgetArea, panel);
    Calls.push_back("panel " + caption);
    return panel;
}

void TProjectHost::FreePanel(QWidget* panel, TProjectInfo* record) {
    Calls.push_back("free panel " + (record ? record->Caption : std::string()));
    delete panel;
}

void TProjectHost::ShowPanel(QWidget* control, bool show) {
    Calls.push_back(std::string("show panel ") + (show ? "1 " : "0 ") +
                    (control ? control->windowTitle().toStdString() : std::string()));
}

void TProjectHost::ConnectSwitch(bool on) {
    Calls.push_back("connect " + std::to_string(on));
}

void TProjectHost::RunSwitch(bool on) {
    Calls.push_back("run " + std::to_string(on));
    if (RunCallsBack)
        Project->SetDAQRun(on);
}

void TProjectHost::LogSwitch(bool on, TToolLogDone, void*) {
    Calls.push_back("log " + std::to_string(on));
}

void TProjectHost::ToolNumbers(int first, int second) {
    Calls.push_back("numbers " + std::to_string(first) + " " + std::to_string(second));
}
