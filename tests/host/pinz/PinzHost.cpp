/*
 * Builds the surroundings that the tests hand to view managers, lists and tools. TProgramFolder
 * lays out a temporary program folder and fills it with copies of probe libraries on request; its
 * path then goes to TPinzHost, which builds the main window, the panels and the language texts.
 * FillTool() lends these widgets, state fields and callbacks to a tool. Each callback only appends
 * a line to Calls, which TakeCalls() hands over and empties. Because tools receive plain pointers
 * into the host, the host has to outlive them.
 */
#include "PinzHost.h"

#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "ClsLocals.h"
#include "ClsToolBase.h"
#include "ClsValueList.h"
#include "ClsWorkSpaceManager.h"

namespace fs = std::filesystem;

// A line counts when it ends with path, so pass the full path: a bare file name would also match a
// file of that name in another folder.
bool IsMapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

// ---- TProgramFolder

TProgramFolder::TProgramFolder() {
    fs::create_directories(Folder.path / "Plugin");
    fs::create_directories(Folder.path / "tools");
    // QV_BIN_DIR is a string literal here, so the language files come from the build's folder
    // whatever the scope below sets.
    fs::copy(QV_BIN_DIR "/lang", Folder.path / "lang", fs::copy_options::recursive);
    // Set last, when the folder is complete. BinDir is declared after Folder, so the redirection
    // ends before the folder goes.
    BinDir = std::make_unique<TBinDirScope>(Path());
}

TProgramFolder::~TProgramFolder() = default;

// The result follows the directory's order, not that of names, and leaves out names that are not
// there: asked for A and B, it may answer B, A.
std::vector<std::string> TProgramFolder::InPluginOrder(const std::vector<std::string>& names) const {
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(PluginDir()))
        if (const std::string name = entry.path().filename().string();
            std::find(names.begin(), names.end(), name) != names.end())
            listed.push_back(name);
    return listed;
}

std::string TProgramFolder::AddView(const std::string& probe, const std::string& name) {
    // A given name is used whole, so it must bring its own extension.
    const fs::path target = Folder.path / "Plugin" / (name.empty() ? probe + ".rpu" : name);
    // copy_file throws when the target exists, so adding one probe twice needs two names.
    fs::copy_file(QV_HOST_PROBE_DIR "/Plugin/" + probe + ".rpu", target);
    return target.string();
}

std::string TProgramFolder::AddTool(const std::string& probe, const std::string& name) {
    const fs::path target = Folder.path / "tools" / (name.empty() ? probe + ".so" : name);
    fs::copy_file(QV_HOST_PROBE_DIR "/tools/" + probe + ".so", target);
    return target.string();
}

// ---- TPinzHost

namespace {
// The position is the slot number, by which the constructor and FillTool() index Panels;
// reordering the names would label the wrong panels.
const char* const PanelNames[9] = {"pnlToolSupportDev", "pnlToolProject", "pnlToolMySystem",
                                   "pnlToolIOList",     "pnlToolDAQList", "pnlToolProp",
                                   "pnlToolRui",        "pnlToolMessage", "pnlDAQSpace"};

// setWidget() gives the tree to the panel, so the pointer returned is valid only as long as the
// panel is.
QTreeView* TreeIn(QDockWidget* panel, const char* name) {
    auto* tree = new QTreeView(panel);
    tree->setObjectName(name);
    panel->setWidget(tree);
    return tree;
}
} // namespace

TPinzHost::TPinzHost(const std::string& programFolder) {
    // Qt needs the application object before the first widget is made.
    HostApp();
    Main = std::make_unique<QMainWindow>();
    Main->setObjectName("frmMain");
    Main->resize(1000, 700);
    for (int i = 0; i < 9; ++i) {
        // Main owns the panels and, through them, the widgets placed inside; the raw pointers of
        // the host end with it.
        Panels[i] = new QDockWidget(PanelNames[i], Main.get());
        Panels[i]->setObjectName(PanelNames[i]);
        Main->addDockWidget(i == tpDAQSpace ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea, Panels[i]);
    }
    // The main work space: a panel holding a fill holding the scroll box.
    auto* fill = new QWidget(Panels[tpDAQSpace]);
    auto* layout = new QVBoxLayout(fill);
    MainBox = new QScrollArea(fill);
    MainBox->setObjectName("LMDScrollBox1");
    layout->addWidget(MainBox);
    Panels[tpDAQSpace]->setWidget(fill);
    // Has to follow the creation of MainBox, which it is given.
    WorkSpaces = std::make_unique<TWorkSpaceManager>(Main.get(), MainBox);

    auto* property = new QWidget(Panels[tpProperty]);
    auto* propertyLayout = new QVBoxLayout(property);
    Grid = new TClsValueList(property);
    StatusPanel = new QWidget(property);
    StatusPanel->setObjectName("pnlStatus");
    // Stretch 1 lets the grid take the spare height while the status panel keeps its own.
    propertyLayout->addWidget(Grid, 1);
    propertyLayout->addWidget(StatusPanel);
    Panels[tpProperty]->setWidget(property);

    TagTree = TreeIn(Panels[tpDAQList], "vstTags");
    DeviceTree = TreeIn(Panels[tpMySystem], "vstSystem");
    LibraryTree = TreeIn(Panels[tpSupportDevice], "vstLibrary");
    MessageWindow = new QWidget(Panels[tpMessage]);
    MessageWindow->setObjectName("frmMessages");
    Panels[tpMessage]->setWidget(MessageWindow);

    // RunMode already holds its default of 10, as member initialisers run before this body.
    Locals = std::make_unique<TClsLocals>(RunMode, programFolder + "/");
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares them. Members go in reverse order, so WorkSpaces is gone before the window it was
// given.
TPinzHost::~TPinzHost() = default;

std::vector<std::string> TPinzHost::TakeCalls() {
    return std::exchange(Calls, {});
}

void TPinzHost::FillTool(TToolBase& tool) {
    tool.Locals = Locals.get();
    tool.TagTree = TagTree;
    tool.DeviceTree = DeviceTree;
    tool.LibraryTree = LibraryTree;
    tool.MessageWindow = MessageWindow;
    tool.MessageLog = &MessageLog.Sender;
    tool.PropGrid = Grid;
    tool.StatusPanel = StatusPanel;
    tool.StartFile = "/data/start.vxp";
    for (int i = 0; i < 9; ++i)
        tool.Panels[i] = Panels[i];
    // Addresses, not values: a test that changes RunMode or ConnectState later changes what the
    // tool reads.
    tool.RunMode = &RunMode;
    tool.ConnectState = &ConnectState;
    tool.DelSourceHook = &DeleteHook;
    // The closures are bound to this host, which lets them reach its private methods.
    tool.OnLoadProject = MakeClosure<TToolProjectEvent, &TPinzHost::LoadProject>(this);
    tool.OnSaveProject = MakeClosure<TToolProjectEvent, &TPinzHost::SaveProject>(this);
    tool.OnCloseProject = MakeClosure<TToolFlagEvent, &TPinzHost::CloseProject>(this);
    tool.OnConnect = MakeClosure<TToolFlagEvent, &TPinzHost::Connect>(this);
    tool.OnRun = MakeClosure<TToolFlagEvent, &TPinzHost::Run>(this);
    tool.OnLog = MakeClosure<TToolLogEvent, &TPinzHost::Log>(this);
    tool.IOListEntry = MakeClosure<TToolIOListEntry, &TPinzHost::IOList>(this);
    tool.DeviceTreeEntry = MakeClosure<TToolDeviceTreeEntry, &TPinzHost::AddDevice>(this);
}

void TPinzHost::LoadProject(pugi::xml_node node, const std::string& path) {
    Calls.push_back("load " + std::string(node.name()) + " " + path);
}
void TPinzHost::SaveProject(pugi::xml_node node, const std::string& path) {
    Calls.push_back("save " + std::string(node.name()) + " " + path);
}
// A bool prints as a digit, so true gives "close 1".
void TPinzHost::CloseProject(bool flag) {
    Calls.push_back("close " + std::to_string(flag));
}
void TPinzHost::Connect(bool flag) {
    Calls.push_back("connect " + std::to_string(flag));
}
void TPinzHost::Run(bool flag) {
    Calls.push_back("run " + std::to_string(flag));
}
// Pointers are recorded only as present or absent, since addresses differ between runs: true with
// a callback and no data gives "log 1 done". The callback is not called.
void TPinzHost::Log(bool flag, TToolLogDone done, void* userData) {
    Calls.push_back("log " + std::to_string(flag) + (done ? " done" : "") + (userData ? " data" : ""));
}
void TPinzHost::IOList(TLinkData* device, int operation, void* list) {
    Calls.push_back("io-list " + std::to_string(operation) + (device ? " device" : "") +
                    (list ? " list" : ""));
}
TLinkData* TPinzHost::AddDevice(TLinkData* item, int pathMode, TTList<TDAQUseUnit>* units) {
    Calls.push_back("add-device " + std::to_string(pathMode) + (item ? " item" : "") +
                    (units ? " units" : ""));
    // The caller always gets null, as no device is made.
    return nullptr;
}
