// The small host that drives the device tree and the device library until the main window lands:
// a program folder of its own, the real plug-in manager scanning it, the English texts, a message
// log, a scripted communication-interface chooser and recorders for the tree's handlers.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../common/BinDirScope.h"
#include "../../common/MessageLogProbe.h"
#include "../../common/TempFolder.h"
#include "HostKit.h"
#include "ClsComInterface.h"
#include "ClsPinzMgr.h"
#include "QVDeviceTree.h"

class QWidget;
class TClsLocals;
class TfrmMySystem;
class TfrmRegister;
struct TSystemNode;

// The one application object of the test binary, and QV_BIN_DIR set to the build's program folder
// unless a test has set it.
void SystemTestApp();

// The device tree's probe link and device (tests/host/system/probe) and their library entry
// "Probe Device" in a program folder made from the build's; before the host starts.
void AddSystemProbes(const std::string& programFolder);

// A program folder for one test: Plugin/ with links to the build's plug-ins and the probes, lang/
// and config.ini from the build's program folder, Device/ with the shipped samples and the tests'
// definitions (their @ICON@ replaced by a generated bitmap). QV_BIN_DIR names it while it lives.
class TSystemFolder {
public:
    TSystemFolder();
    ~TSystemFolder();
    TSystemFolder(const TSystemFolder&) = delete;
    TSystemFolder& operator=(const TSystemFolder&) = delete;

    std::string Path() const { return Folder.path.string(); }
    std::string Device(const std::string& name) const { return Path() + "/Device/" + name; }
    // Base64 of a 16 x 16 bitmap file: a coloured square on a white (transparent) ground.
    static std::string IconText(unsigned rgb);

private:
    TTempFolder Folder{"qvsystem"};
    std::unique_ptr<TBinDirScope> BinDir;
};

// The communication-interface chooser, answered by the test.
class TScriptedChooser : public TComInterfaceChooser {
public:
    struct TScript {
        bool Ok = true;
        int Answer = 0;
        TLinkData* Node = nullptr;
        int Shown = 0;
        std::vector<std::vector<int32_t>> Alternatives; // what the chooser was offered
        std::vector<std::string> Texts;
    };
    explicit TScriptedChooser(TScript& script) : Script(script) {}
    void SetLocals(const TTList<std::string>& texts) override;
    void SetPinzFiles(TDeviceXMLData* header, const TPinzFileList* files) override;
    void SetDeviceTree(TDeviceXMLData*, const TSystemTreeModel*) override {}
    bool Execute() override {
        ++Script.Shown;
        return Script.Ok;
    }
    int Answer() const override { return Script.Answer; }
    TLinkData* Node() const override { return Script.Node; }

private:
    TScript& Script;
};

class TSystemHost {
public:
    // Scans the program folder's plug-ins, loads the device library (with the project folder when
    // given) and wires both windows as the main window will.
    explicit TSystemHost(const std::string& projectFolder = {});
    ~TSystemHost();

    // The library's record of a model, by its product name.
    TLinkData* Item(const std::string& product) const;
    TSystemNode* Root(int index) const;
    TSystemNode* Child(TSystemNode* node, int index) const;
    int ChildCount(TSystemNode* node) const;
    std::string Text(TSystemNode* node, int column) const;
    TLinkData* Record(TSystemNode* node) const;
    // A probe library's recorded lines since the last call (the library must be loaded).
    static std::vector<std::string> ProbeLines(const std::string& library);
    // The codes (first word of each line) among a probe's lines.
    static std::vector<int> Codes(const std::vector<std::string>& lines);

    // Handler records.
    struct TIOCall {
        TLinkData* Link;
        int Flag;
        int Count; // records in the list, -1 without list
    };
    std::vector<TIOCall> IOCalls;
    std::vector<std::pair<TLinkData*, int>> NodeEvents;
    std::vector<TLinkData*> Added;
    std::vector<TLinkData*> Renames;
    int ModifiedCount = 0;
    bool Permit = true;
    int PermissionAsks = 0;
    TScriptedChooser::TScript Chooser;

    std::unique_ptr<TClsLocals> Locals;
    TMessageLog Log;
    TPinzFileList Files;
    std::unique_ptr<TfrmRegister> Library;
    std::unique_ptr<TfrmMySystem> Tree;

private:
    void OnIOList(TLinkData* link, int flag, void* list);
    void OnNodeEvent(TLinkData* link, int flag);
    void OnNodeAdded(int, TLinkData* link);
    void OnRename(TLinkData* link);
    void OnModified(void*);
    bool OnPermission(int, void*);
};
