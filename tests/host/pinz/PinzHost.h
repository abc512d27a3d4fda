// A test host for the view manager, the view list and the tool holders: a main window with the
// nine dock panels a tool is handed, the main work space, a property grid, the trees a tool gets
// (standing for the tag list, the device tree and the device library), the message log, the
// language texts and the services the host-services block carries, each recording its calls.
// A program folder of the test's own holds copies of the probe libraries it loads.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "../../common/BinDirScope.h"
#include "../../common/MessageLogProbe.h"
#include "../../common/TempFolder.h"
#include "HostKit.h"
#include "ToolHostBlock.h"

class QDockWidget;
class QMainWindow;
class QScrollArea;
class QTreeView;
class QWidget;
class TClsLocals;
class TClsValueList;
class TToolBase;
class TWorkSpaceManager;

// Whether a file is mapped into this process now, as /proc/self/maps lists it.
bool IsMapped(const std::string& path);

// A program folder for one test, with Plugin/, tools/ and the language files; QV_BIN_DIR points at
// it while it lives.
class TProgramFolder {
public:
    TProgramFolder();
    ~TProgramFolder();
    TProgramFolder(const TProgramFolder&) = delete;
    TProgramFolder& operator=(const TProgramFolder&) = delete;

    // Copies the probe view library <probe>.rpu into Plugin/ as name (default the probe's own file
    // name); the copy's path.
    std::string AddView(const std::string& probe, const std::string& name = {});
    // The same for the probe tool <probe>.so into tools/.
    std::string AddTool(const std::string& probe, const std::string& name = {});
    std::string Path() const { return Folder.path.string(); }
    std::string PluginDir() const { return Path() + "/Plugin/"; }
    // Those of the file names that Plugin/ holds, in the order the folder lists them (the order
    // the view manager scans them in, which is the file system's).
    std::vector<std::string> InPluginOrder(const std::vector<std::string>& names) const;

private:
    TTempFolder Folder{"qv-host-"};
    std::unique_ptr<TBinDirScope> BinDir;
};

class TPinzHost {
public:
    explicit TPinzHost(const std::string& programFolder);
    ~TPinzHost();
    TPinzHost(const TPinzHost&) = delete;
    TPinzHost& operator=(const TPinzHost&) = delete;

    // Fills the tool's host-side fields as the main window does.
    void FillTool(TToolBase& tool);
    // Every service call since the last take, one text each.
    std::vector<std::string> TakeCalls();

    std::unique_ptr<QMainWindow> Main;
    QDockWidget* Panels[9] = {}; // in the order of the block's panel slots
    QScrollArea* MainBox = nullptr;
    std::unique_ptr<TWorkSpaceManager> WorkSpaces;
    TClsValueList* Grid = nullptr;
    QWidget* StatusPanel = nullptr;
    QTreeView* TagTree = nullptr;
    QTreeView* DeviceTree = nullptr;
    QTreeView* LibraryTree = nullptr;
    QWidget* MessageWindow = nullptr;
    TMessageLog MessageLog;
    std::unique_ptr<TClsLocals> Locals;
    int32_t RunMode = 10;
    int32_t ConnectState = 0;
    int DeleteHook = 0; // stands for the deleted-source hook

private:
    void LoadProject(pugi::xml_node node, const std::string& path);
    void SaveProject(pugi::xml_node node, const std::string& path);
    void CloseProject(bool flag);
    void Connect(bool flag);
    void Run(bool flag);
    void Log(bool flag, TToolLogDone done, void* userData);
    void IOList(TLinkData* device, int operation, void* list);
    TLinkData* AddDevice(TLinkData* item, int pathMode, TTList<TDAQUseUnit>* units);

    std::vector<std::string> Calls;
};
