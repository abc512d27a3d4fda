/*
 * Drives one tool library through its life: the path is set, the library loaded and its object
 * created, the host block and objects are handed over, events are forwarded, and the whole is
 * taken down again. Connect loads on demand and then runs SetConnect, while LoadLibrary loads
 * without connecting. Commands go through Send and bare records through SendRecord; the event
 * methods send nothing while Tool is null. SetFileName has to come first, since both ways of
 * loading depend on the FileExists it finds.
 */
#include "ClsToolBase.h"

#include <QAction>
#include <QCoreApplication>
#include <filesystem>
#include <pugixml.hpp>

#include "ClsTrace.h"
#include "LogRecords.h"
#include "PinzCodes.h"
#include "PinzLoader.h"
#include "QVPaths.h"

TToolBase::TToolBase(QObject* owner) : QObject(owner) {}

TToolBase::~TToolBase() {
    UnloadLibrary();
}

void TToolBase::SetFileName(const std::string& rel) {
    if (Loaded)
        UnloadLibrary(); // a loaded library is never left behind unreferenced
    LibraryPath = ProgramFile(PINZ_LibraryName(rel));
    std::error_code ec;
    // An error during the check counts as a missing file. The result is kept, so a library that
    // appears later is seen only after another SetFileName.
    FileExists = std::filesystem::is_regular_file(LibraryPath, ec);
    Loaded = false;
    Module = nullptr;
    Tool = nullptr;
}

bool TToolBase::Load(const std::string* toolName) {
    TPinzEntries entries;
    void* module = PINZ_LoadDll(LibraryPath.c_str(), entries);
    if (!module)
        return false;
    TPinzQV* tool = nullptr;
    try {
        tool = entries.Create(QCoreApplication::instance(), nullptr, ntFree, false, nullptr);
    } catch (...) {
        // Module is not stored yet, so UnloadLibrary could not free the library after a throw.
        PINZ_FreeDll(module);
        throw;
    }
    if (!tool) {
        // A refused object leaves no library behind: the holder is back to having a path only.
        PINZ_FreeDll(module);
        return false;
    }
    Module = module;
    Tool = tool;
    DeleteFunc = entries.Delete; // the loader's shared slots change with every load
    if (toolName)
        Send(pcmToolName, nullptr, nullptr, *toolName);
    Loaded = true;
    return true;
}

void TToolBase::LoadLibrary(const std::string& toolName) {
    if (!FileExists || Loaded)
        return;
    Load(&toolName);
}

bool TToolBase::ShowTool(QMainWindow* dockSite) {
    DockSite = dockSite;
    return Connect();
}

bool TToolBase::Connect() {
    if (!FileExists)
        return false;
    if (!Loaded && !Load(nullptr))
        return false;
    SetConnect(true);
    return true;
}

void TToolBase::Send(int32_t code, void* param1, void* param3, const std::string& text) {
    TPinDevice command(code, param1, nullptr, text, 0, param3);
    PinzSendCommand(Tool, command);
}

void TToolBase::SendRecord(int32_t kind, void* data) {
    if (!Tool)
        return;
    TPinzSendParam record;
    record.Kind = kind;
    record.Data = data;
    Tool->SendParam(&record);
}

// The block holds addresses of this holder's members, which are good only as long as the holder
// lives, and of StartFile's buffer, good only until that string changes. Starting from an empty
// block drops what a tool wrote into it at an earlier connect.
void TToolBase::FillBlock() {
    FBlock = TToolHostBlock();
    FBlock.ToolPanel = ToolPanel;
    FBlock.DockSite = DockSite;
    FBlock.Panels = Panels;
    FBlock.OnLoadProject = &OnLoadProject;
    FBlock.OnSaveProject = &OnSaveProject;
    FBlock.RunMode = RunMode;
    FBlock.StartFile = StartFile.c_str();
    FBlock.OnCloseProject = &OnCloseProject;
    FBlock.OnConnect = &OnConnect;
    FBlock.OnRun = &OnRun;
    FBlock.ConnectState = ConnectState;
    FBlock.TagTree = TagTree;
    FBlock.Locals = Locals;
    FBlock.OnLog = &OnLog;
    FBlock.OnSpare = &OnSpare;
    FBlock.LibraryTree = LibraryTree;
    FBlock.Action = CommandAction;
    FBlock.ModifiedHook = ModifiedHook;
    FBlock.IOListEntry = &IOListEntry;
    FBlock.DeviceTreeEntry = &DeviceTreeEntry;
}

void TToolBase::SetConnect(bool connect) {
    if (!Tool)
        return;
    if (!connect) {
        Tool->Disconnect();
        return;
    }
    FillBlock();
    Send(pcmFirstXmlNode, TagTree, ProjectNode);
    int connected = 0;
    try {
        connected = Tool->Connect(&FBlock);
    } catch (...) {
        const std::string error = CurrentExceptionText();
        QV_TRACE(2, "TToolBase::SetConnect", "load tool error : %s, %s, %s", Tool->GetName(), Tool->Name,
                 error.c_str());
        return;
    }
    // The tool can set this hook in the block during Connect; the copy kept here is also what the
    // next FillBlock hands out.
    ModifiedHook = FBlock.ModifiedHook;
    if (CheckAction)
        CheckAction->setChecked(connected != 0);
    Send(pcmFirstXmlNode, TagTree, ProjectNode);
    Send(pcmDeviceTree, nullptr, DeviceTree);
    Send(pcmPropertyGrid, PropGrid);
    Send(pcmMessageWindow, nullptr, MessageWindow);
    Send(pcmMessageLog, nullptr, MessageLog);
    Send(pcmStatusPanel, StatusPanel);
    TPinDevice mayClose(pcmMayClose);
    PinzSendCommand(Tool, mayClose);
    if (const TToolMayClose* answer = PinzReply<pcmMayClose>(mayClose))
        MayClose = *answer;
    Send(pcmDeletedSourceHook, nullptr, DelSourceHook);
    // Action goes out as the QAction in CommandAction. A different pointer on return is the tool's
    // TToolDeviceLinkHook; without the comparison the action itself would be read as a hook.
    if (FBlock.Action && FBlock.Action != CommandAction)
        DeviceLinkHook = *static_cast<const TToolDeviceLinkHook*>(FBlock.Action);
}

void TToolBase::HideTool() {
    QV_TRACE(0, "TToolBase::HideTool", "tool hide");
    UnloadLibrary();
}

// Does nothing once Loaded is false, so derived and base destructors can both call it. An owner
// that connects again afterwards has to set CheckAction anew for the mark to follow.
void TToolBase::UnloadLibrary() {
    if (!Loaded)
        return;
    // Each step on its own: a tool that throws while disconnecting is still deleted and unloaded.
    const auto guarded = [](auto step) {
        try {
            step();
        } catch (...) {
            QV_TRACE(2, "TToolBase::UnloadLibrary", "unload tool lib error : %s",
                     CurrentExceptionText().c_str());
        }
    };
    if (Tool) {
        guarded([this] { Tool->Disconnect(); });
        TPinzQV* tool = Tool;
        // Cleared before the delete, so that calls arriving here while the object is destroyed
        // find no tool.
        Tool = nullptr;
        guarded([this, tool] { DeleteFunc(tool); });
    }
    // The hooks point into the library.
    ModifiedHook = {};
    MayClose = {};
    DeviceLinkHook = {};
    // Freed last, because the tool's code, DeleteFunc included, lives in this library.
    if (Module)
        guarded([this] { PINZ_FreeDll(Module); });
    Module = nullptr;
    Loaded = false;
    if (CheckAction)
        CheckAction->setChecked(false);
    CheckAction = nullptr;
}

void TToolBase::OpenFile(const std::string& path) {
    if (Tool)
        Send(pcmFile, TagTree, nullptr, path);
}

void TToolBase::SetDAQRun(bool run) {
    if (!Tool)
        return;
    if (run)
        Tool->DAQRun(drSecond);
    else
        Tool->DAQStop(drSecond);
}

void TToolBase::SetDAQLog(bool on) {
    if (!Tool)
        return;
    TLogCommandRecord record;
    record.Command = on ? lcStart : lcSave;
    Send(pcmLogCommand, nullptr, &record);
}

void TToolBase::SetProjectNode(pugi::xml_node node) {
    // Only pugixml's internal pointer is kept and it owns nothing, so the document has to outlive
    // it. It is stored without a tool as well, and SetConnect sends it later.
    ProjectNode = node.internal_object();
    if (Tool)
        Send(pcmSecondXmlNode, TagTree, ProjectNode);
}

void TToolBase::SendDAQSourceId(void* source) {
    SendRecord(pkInteger, source);
}

void TToolBase::SetDelDAQSource(void* source) {
    SendRecord(pkDeletedSource, source);
}

// ---- the three tools

TQVHMITool::TQVHMITool(QObject* owner, QAction* action) : TToolBase(owner) {
    // No path is set here, so ShowTool returns false until SetFileName has found a library.
    CheckAction = action;
}

bool TQVHMITool::ShowTool(QMainWindow* dockSite) {
    Shown = TToolBase::ShowTool(dockSite);
    return Shown;
}

TQVMessageTool::TQVMessageTool(QObject* owner, QAction* action) : TToolBase(owner) {
    // This only sets and checks the path; the library is loaded by the first LoadLibrary or
    // Connect.
    SetFileName("tools\\QV_MessageTool.dll");
    CheckAction = action;
}

TQVMessageTool::~TQVMessageTool() {
    UnloadLibrary();
}

TQVTimeTool::TQVTimeTool(QObject* owner, QAction* action) : TToolBase(owner) {
    SetFileName("tools\\QV_TimeTool.dll");
    CheckAction = action;
}

TQVTimeTool::~TQVTimeTool() {
    UnloadLibrary();
}
