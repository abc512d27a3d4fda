// Tool holders: one tool library of the tools folder, loaded on demand, created as a free-standing
// plug-in object, handed the host-services block with Connect, told of run, log, project and tag
// source events, and unloaded. Main thread only.
#pragma once
#include <QObject>
#include <string>

#include "ToolHostBlock.h"
#include "_HPinDevice.h"

class QAction;
class QDockWidget;
class QMainWindow;
class QWidget;
class TClsLocals;
class TClsValueList;
class TqzTrace;

class TToolBase : public QObject {
public:
    explicit TToolBase(QObject* owner = nullptr);
    ~TToolBase() override;
    TToolBase(const TToolBase&) = delete;
    TToolBase& operator=(const TToolBase&) = delete;

    // Path = program folder + rel ("tools\X.dll" names tools/X.so, found without regard to case).
    void SetFileName(const std::string& rel);
    // Loads and creates the tool and sends it code 53 with the name; nothing when the file is
    // missing or the tool is loaded.
    void LoadLibrary(const std::string& toolName);
    // Keeps the dock site, then Connect.
    virtual bool ShowTool(QMainWindow* dockSite);
    // Loads when needed and connects; false when the file is missing or the tool does not load.
    bool Connect();
    // true: fills the block, connects the tool and sends it the host's objects; false: Disconnect.
    void SetConnect(bool connect);
    void HideTool();
    // Disconnects, deletes and unloads the tool; unchecks and forgets the check action.
    void UnloadLibrary();
    void OpenFile(const std::string& path);
    void SetDAQRun(bool run);
    void SetDAQLog(bool on);
    void SetProjectNode(pugi::xml_node node);
    // The tag list's data-source record, as a kind-84 record.
    void SendDAQSourceId(void* source);
    // A deleted data source, as a kind-83 record.
    void SetDelDAQSource(void* source);

    bool IsLoaded() const { return Loaded; }
    const TToolHostBlock& Block() const { return FBlock; }

    // Host-side fields, filled by the owner before the first connect.
    std::string LibraryPath;
    bool FileExists = false;
    bool Loaded = false;
    void* Module = nullptr;
    TPinzQV* Tool = nullptr;
    QAction* CheckAction = nullptr;   // Checked mirrors the result of connecting
    QAction* CommandAction = nullptr; // handed to the tool in the block
    pugi::xml_node_struct* ProjectNode = nullptr;
    TDeletePinzInstance DeleteFunc = nullptr; // the tool library's own
    QMainWindow* DockSite = nullptr;
    int32_t* RunMode = nullptr;
    std::string StartFile;
    QDockWidget* Panels[ToolPanelSlots] = {};
    TToolProjectEvent OnLoadProject;
    TToolProjectEvent OnSaveProject;
    TToolFlagEvent OnCloseProject;
    int32_t* ConnectState = nullptr;
    QWidget* LibraryTree = nullptr;
    QWidget* TagTree = nullptr;
    QWidget* DeviceTree = nullptr;
    QWidget* MessageWindow = nullptr;
    TClsLocals* Locals = nullptr;
    TToolModifiedHook ModifiedHook;     // from the tool; empty while none is connected
    TToolDeviceLinkHook DeviceLinkHook; // from the tool; empty while none is connected
    TClsValueList* PropGrid = nullptr;
    TqzTrace* MessageLog = nullptr;
    TToolSpareEvent OnSpare;
    TToolFlagEvent OnConnect;
    TToolFlagEvent OnRun;
    TToolLogEvent OnLog;
    TToolIOListEntry IOListEntry;
    TToolMayClose MayClose; // from the tool; empty while none is connected
    QWidget* StatusPanel = nullptr;
    QDockWidget* ToolPanel = nullptr;
    TToolDeviceTreeEntry DeviceTreeEntry;
    void* DelSourceHook = nullptr;

private:
    bool Load(const std::string* toolName);
    void FillBlock();
    void Send(int32_t code, void* param1 = nullptr, void* param3 = nullptr, const std::string& text = {});
    void SendRecord(int32_t kind, void* data);

    TToolHostBlock FBlock;
};

// The run-mode tool: its library is set by the run-mode set-up.
class TQVHMITool : public TToolBase {
public:
    explicit TQVHMITool(QObject* owner = nullptr) : TToolBase(owner) {}
    TQVHMITool(QObject* owner, QAction* action);
    bool ShowTool(QMainWindow* dockSite) override;
    bool Shown = false; // the result of the last ShowTool
};

class TQVMessageTool : public TToolBase {
public:
    explicit TQVMessageTool(QObject* owner = nullptr) : TQVMessageTool(owner, nullptr) {}
    TQVMessageTool(QObject* owner, QAction* action);
    ~TQVMessageTool() override;
};

class TQVTimeTool : public TToolBase {
public:
    explicit TQVTimeTool(QObject* owner = nullptr) : TQVTimeTool(owner, nullptr) {}
    TQVTimeTool(QObject* owner, QAction* action);
    ~TQVTimeTool() override;
};
