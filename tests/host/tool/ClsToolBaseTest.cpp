// The tool holders on real probe tool libraries: the host-services block a tool receives, the
// commands around Connect, the hooks a tool hands back, the events a loaded tool is told of, and
// unloading, read back from the process's memory map.
#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QTreeView>
#include <cstring>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "../../common/LineSearch.h"
#include "../../common/TraceListener.h"
#include "../pinz/PinzHost.h"
#include "CallLog.h"
#include "QVDeviceTree.h"
#include "ClsLocals.h"
#include "ClsToolBase.h"
#include "ClsValueList.h"

namespace {
// Gives an address in decimal, the form in which the probe tools log pointers, so that the two can
// be compared as text. A null pointer reads "0".
std::string Number(const void* pointer) {
    return std::to_string(reinterpret_cast<intptr_t>(pointer));
}

// The calls a tool received, short: "Connect" for the block, the code of every command.
std::vector<std::string> Steps(const std::vector<std::string>& log) {
    // Lines that are neither a block nor a command, such as "Create", are dropped. The code is
    // what stands between "code=", five characters long, and the next blank: "code=32 p1=0" gives
    // "32".
    std::vector<std::string> steps;
    for (const std::string& line : log) {
        if (line.find("Connect block") != std::string::npos)
            steps.push_back("Connect");
        else if (const size_t code = line.find("code="); code != std::string::npos)
            steps.push_back(line.substr(code + 5, line.find(' ', code) - code - 5));
    }
    return steps;
}

// The order is part of what is checked. Code 15 comes both before and after the block.
const std::vector<std::string> ConnectSteps = {"15", "Connect", "15", "54", "4", "55", "57", "3", "62", "83"};

// Runs a TToolBase holder against a real probe library. What the probe was told is read from the
// call log, and whether its library is loaded from the process's memory map.
class ToolBase : public ::testing::Test {
protected:
    void SetUp() override {
        HostApp();
        Host = std::make_unique<TPinzHost>(Folder.Path());
        Action.setCheckable(true);
        // The call log outlives a single test, so its lines and the kept payloads are cleared
        // before each one.
        CallLogTake();
        CallLogForget();
    }
    void TearDown() override {
        // The holder points to the host's panels and trees, so it is released, and its library
        // unloaded, while they still exist.
        Tool.reset();
        Host.reset();
    }
    // A holder of the probe tool, filled as the main window fills it.
    TToolBase& Make(const std::string& probe) {
        // The library's real path is remembered, because IsMapped needs it after the holder has
        // unloaded the library.
        Paths[probe] = Folder.AddTool(probe);
        Tool = std::make_unique<TToolBase>();
        Host->FillTool(*Tool);
        // The name is given in Windows form on purpose. The holder turns "tools\X.dll" into the
        // .so file below the program folder.
        Tool->SetFileName("tools\\" + probe + ".dll");
        Tool->CheckAction = &Action;
        Tool->CommandAction = &Command;
        return *Tool;
    }
    TToolHostBlock KeptBlock(const std::string& probe) {
        TToolHostBlock block;
        const std::string bytes = CallLogKept(probe + " block");
        EXPECT_EQ(bytes.size(), sizeof block);
        // The probe keeps the block as raw bytes. They are copied only when the size matches
        // exactly; otherwise the caller gets a default block along with the failed expectation.
        if (bytes.size() == sizeof block)
            std::memcpy(static_cast<void*>(&block), bytes.data(), sizeof block);
        return block;
    }

    THostApp App;
    TProgramFolder Folder;
    std::unique_ptr<TPinzHost> Host;
    std::unique_ptr<TToolBase> Tool;
    std::map<std::string, std::string> Paths;
    QAction Action;
    QAction Command;
    // The project nodes handed to a holder live in this document, which outlasts the holder
    // because TearDown releases that first.
    pugi::xml_document Project;
};
} // namespace

TEST_F(ToolBase, AMissingLibraryIsNeverLoaded) {
    TToolBase& tool = Make("ToolPlain");
    // The second name replaces the one set by Make, so FileExists has to be worked out anew with
    // each SetFileName.
    tool.SetFileName("tools\\Absent.dll");
    EXPECT_FALSE(tool.FileExists);
    // The action is checked beforehand so that a change would be visible. With nothing loaded,
    // HideTool must neither uncheck it nor drop CheckAction, unlike the case of a loaded tool
    // below.
    Action.setChecked(true);
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    EXPECT_FALSE(tool.ShowTool(Host->Main.get()));
    EXPECT_FALSE(tool.Connect());
    tool.LoadLibrary("Runner");
    tool.HideTool(); // only its line
    const std::vector<std::string> lines = trace.Drain();
    // A missing file is noticed before any attempt to load it, so there is no load failure to
    // trace either.
    EXPECT_FALSE(Has(lines, "Loading Fail"));
    EXPECT_TRUE(Has(lines, "tool hide"));
    EXPECT_TRUE(Action.isChecked());
    EXPECT_EQ(tool.CheckAction, &Action);
    EXPECT_FALSE(tool.IsLoaded());
    EXPECT_TRUE(CallLogTake().empty());
}

TEST_F(ToolBase, ConnectHandsTheToolTheBlockAndTheHostObjects) {
    TToolBase& tool = Make("ToolHooks");
    auto* panel = new QDockWidget("ModBus Editor", Host->Main.get());
    // The panel must be set before ShowTool, since the block is filled and handed over during that
    // call.
    tool.ToolPanel = panel;
    tool.SetProjectNode(Project.append_child("Tool")); // kept for the connect
    ASSERT_TRUE(tool.ShowTool(Host->Main.get()));
    EXPECT_TRUE(Action.isChecked());
    const std::vector<std::string> log = CallLogTake();
    EXPECT_EQ(Steps(log), ConnectSteps);
    EXPECT_EQ(log.front(), "ToolHooks Create parent=- type=5 noform=0");

    // This is the block as the tool received it, before it put in its own closures. That is why
    // ModifiedHook is empty here while the holder's own is set afterwards.
    const TToolHostBlock b = KeptBlock("ToolHooks");
    EXPECT_EQ(b.Version, 1);
    EXPECT_EQ(b.ToolPanel, panel);
    EXPECT_EQ(b.DockSite, Host->Main.get());
    ASSERT_EQ(b.Panels, tool.Panels);
    // The first nine slots carry the host's panels in the same order; the tenth stays null.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(b.Panels[i], Host->Panels[i]) << i;
    EXPECT_EQ(b.Panels[9], nullptr);
    EXPECT_EQ(std::string(b.Panels[tpMySystem]->objectName().toStdString()), "pnlToolMySystem");
    // The block carries the addresses of the holder's closures and not copies, so a tool that uses
    // them depends on the holder staying where it is.
    EXPECT_EQ(b.OnLoadProject, &tool.OnLoadProject);
    EXPECT_EQ(b.OnSaveProject, &tool.OnSaveProject);
    EXPECT_EQ(b.RunMode, &Host->RunMode);
    EXPECT_EQ(CallLogKept("ToolHooks start file"), "/data/start.vxp");
    EXPECT_EQ(b.OnCloseProject, &tool.OnCloseProject);
    EXPECT_EQ(b.OnConnect, &tool.OnConnect);
    EXPECT_EQ(b.OnRun, &tool.OnRun);
    EXPECT_EQ(b.ConnectState, &Host->ConnectState);
    EXPECT_EQ(b.TagTree, static_cast<QWidget*>(Host->TagTree));
    EXPECT_EQ(b.Locals, Host->Locals.get());
    EXPECT_EQ(b.OnLog, &tool.OnLog);
    EXPECT_EQ(b.OnSpare, &tool.OnSpare);
    // The pointer is set but the closure behind it is empty, so a tool has to test the closure
    // before calling it.
    EXPECT_FALSE(*b.OnSpare);
    EXPECT_EQ(b.LibraryTree, static_cast<QWidget*>(Host->LibraryTree));
    EXPECT_EQ(b.Action, &Command); // before the tool put its own closure there
    EXPECT_FALSE(b.ModifiedHook);
    EXPECT_EQ(b.Reserved1, nullptr);
    EXPECT_EQ(b.IOListEntry, &tool.IOListEntry);
    EXPECT_EQ(b.DeviceTreeEntry, &tool.DeviceTreeEntry);
    EXPECT_EQ(b.Reserved2, nullptr);

    // The services reach the host through the block.
    pugi::xml_node node = Project.append_child("Project");
    (*b.OnLoadProject)(node, "/p/a.qvp");
    (*b.OnSaveProject)(node, "/p/b.qvp");
    (*b.OnCloseProject)(true);
    (*b.OnConnect)(true);
    (*b.OnRun)(false);
    (*b.OnLog)(true, TToolLogDone(), &Host->RunMode);
    (*b.IOListEntry)(nullptr, 0, &Host->RunMode);
    EXPECT_EQ((*b.DeviceTreeEntry)(nullptr, -1, nullptr), nullptr);
    // The host records the calls in the order they arrive, so this compares both the order and the
    // arguments.
    EXPECT_EQ(Host->TakeCalls(), (std::vector<std::string>{"load Project /p/a.qvp", "save Project /p/b.qvp",
                                                           "close 1", "connect 1", "run 0", "log 1 data",
                                                           "io-list 0 list", "add-device -1"}));

    // The payloads of the commands.
    const std::string tree = Number(Host->TagTree);
    // The command payloads carry the host's objects as plain addresses. Which of p1 and p3 holds
    // the object differs by code: the grid of code 4 comes in p1, the device tree of code 54 in
    // p3.
    EXPECT_EQ(CallLogKept("ToolHooks code 15"),
              "p1=" + tree + " p2=0 p3=" + Number(tool.ProjectNode) + " value=0 text=");
    EXPECT_EQ(CallLogKept("ToolHooks code 54"),
              "p1=0 p2=0 p3=" + Number(Host->DeviceTree) + " value=0 text=");
    EXPECT_EQ(CallLogKept("ToolHooks code 4"), "p1=" + Number(Host->Grid) + " p2=0 p3=0 value=0 text=");
    EXPECT_EQ(CallLogKept("ToolHooks code 55"),
              "p1=0 p2=0 p3=" + Number(Host->MessageWindow) + " value=0 text=");
    EXPECT_EQ(CallLogKept("ToolHooks code 57"),
              "p1=0 p2=0 p3=" + Number(&Host->MessageLog.Sender) + " value=0 text=");
    EXPECT_EQ(CallLogKept("ToolHooks code 3"),
              "p1=" + Number(Host->StatusPanel) + " p2=0 p3=0 value=0 text=");
    EXPECT_EQ(CallLogKept("ToolHooks code 83"),
              "p1=0 p2=0 p3=" + Number(&Host->DeleteHook) + " value=0 text=");
    EXPECT_FALSE(Has(log, "code=16")); // no tool yet when the node was set

    // The hooks the tool handed back.
    ASSERT_TRUE(tool.ModifiedHook && tool.MayClose && tool.DeviceLinkHook);
    // The pointers passed here only have to arrive unchanged; the probe logs them as numbers.
    tool.ModifiedHook(Host->Main.get(), &tool.ModifiedHook);
    EXPECT_FALSE(tool.MayClose());
    TLinkData link;
    tool.DeviceLinkHook(&link, 2);
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{
                  "ToolHooks#0 Modified " + Number(Host->Main.get()) + " " + Number(&tool.ModifiedHook),
                  "ToolHooks#0 MayClose", "ToolHooks#0 DeviceLink " + Number(&link) + " 2"}));

    // Connecting again sends it all again to the same instance, with the tool's own hook in the block.
    EXPECT_TRUE(tool.Connect());
    // The instance is reused, so there is no "Create" line, yet the whole sequence is sent again.
    // The block now carries the hook that the tool installed the first time.
    const std::vector<std::string> again = CallLogTake();
    EXPECT_EQ(Steps(again), ConnectSteps);
    EXPECT_FALSE(Has(again, "Create"));
    EXPECT_TRUE(KeptBlock("ToolHooks").ModifiedHook == tool.ModifiedHook);
}

TEST_F(ToolBase, AToolThatLeavesTheBlockAloneLeavesTheHooksEmpty) {
    TToolBase& tool = Make("ToolPlain");
    ASSERT_TRUE(tool.Connect());
    EXPECT_EQ(Steps(CallLogTake()), ConnectSteps);
    EXPECT_FALSE(tool.ModifiedHook);
    EXPECT_FALSE(tool.MayClose);
    EXPECT_FALSE(tool.DeviceLinkHook);
}

TEST_F(ToolBase, HideToolDeletesThroughTheToolsOwnLibraryAndUnloadsIt) {
    TToolBase& tool = Make("ToolHooks");
    ASSERT_TRUE(tool.ShowTool(nullptr));
    TToolBase other; // loaded later: the loader's shared entry points are now its library's
    Paths["ToolPlain"] = Folder.AddTool("ToolPlain");
    // Forward slashes and the .so ending are accepted as well as the Windows form.
    other.SetFileName("tools/ToolPlain.so");
    ASSERT_TRUE(other.Connect());
    // The lines from loading both tools are thrown away, so that the comparison below holds only
    // what HideTool causes.
    CallLogTake();
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());

    tool.HideTool();
    EXPECT_TRUE(trace.WaitFor("tool hide"));
    // The order matters: the tool is told to disconnect, then deleted by its own library, and only
    // then may that library be unmapped, since the destructor's code lies in it.
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"ToolHooks#0 Disconnect", "ToolHooks#0 Delete", "ToolHooks#0 ~"}));
    EXPECT_FALSE(IsMapped(Paths["ToolHooks"]));
    EXPECT_TRUE(IsMapped(Paths["ToolPlain"]));
    EXPECT_FALSE(tool.IsLoaded());
    EXPECT_EQ(tool.Tool, nullptr);
    EXPECT_EQ(tool.Module, nullptr);
    EXPECT_FALSE(Action.isChecked());
    // Unloading also lets go of the action. A caller who wants it checked at the next ShowTool has
    // to assign CheckAction again.
    EXPECT_EQ(tool.CheckAction, nullptr);
    EXPECT_FALSE(tool.ModifiedHook || tool.MayClose || tool.DeviceLinkHook);

    // Shown again: a fresh instance.
    ASSERT_TRUE(tool.ShowTool(nullptr));
    const std::vector<std::string> log = CallLogTake();
    EXPECT_EQ(log.front(), "ToolHooks Create parent=- type=5 noform=0");
    EXPECT_EQ(Steps(log), ConnectSteps);
    EXPECT_TRUE(tool.MayClose);
}

TEST_F(ToolBase, EventsReachALoadedToolOnly) {
    TToolBase& tool = Make("ToolPlain");
    int source = 0;
    // The same seven calls are made twice: without a loaded tool they must leave no trace, and
    // with one they must give exactly seven lines in this order.
    const auto tell = [&] {
        tool.OpenFile("/data/motion.vxp");
        tool.SetDAQRun(true);
        tool.SetDAQRun(false);
        tool.SetDAQLog(true);
        tool.SetProjectNode(Project.append_child("Node"));
        tool.SendDAQSourceId(&source);
        tool.SetDelDAQSource(&source);
    };
    tell();
    tool.SetConnect(false);
    EXPECT_TRUE(CallLogTake().empty());

    ASSERT_TRUE(tool.Connect());
    // Connect has logged its own sequence, which is dropped so that only the events remain.
    CallLogTake();
    tell();
    const std::string tree = Number(Host->TagTree);
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{
                  "ToolPlain#0 SendParam kind=54 flag=0 value=0 code=32 p1=" + tree +
                      " text=/data/motion.vxp p3=null",
                  "ToolPlain#0 DAQRun 1", "ToolPlain#0 DAQStop 1",
                  "ToolPlain#0 SendParam kind=54 flag=0 value=0 code=18 p1=0 text= p3=set",
                  "ToolPlain#0 SendParam kind=54 flag=0 value=0 code=16 p1=" + tree + " text= p3=set",
                  "ToolPlain#0 SendParam kind=84 flag=0 value=0 data=" + Number(&source),
                  "ToolPlain#0 SendParam kind=83 flag=0 value=0 data=" + Number(&source)}));
    // Code 18 carries a payload of five numbers, and the first follows the flag: 1 for true, 0 for
    // false.
    EXPECT_TRUE(CallLogKept("ToolPlain code 18").ends_with(" log=1,0,0,0,0"));
    EXPECT_EQ(CallLogKept("ToolPlain code 16"),
              "p1=" + tree + " p2=0 p3=" + Number(tool.ProjectNode) + " value=0 text=");
    tool.SetDAQLog(false);
    EXPECT_TRUE(CallLogKept("ToolPlain code 18").ends_with(" log=0,0,0,0,0"));
    // On a loaded tool, SetConnect(false) arrives as Disconnect; the same call before loading
    // reached nobody.
    tool.SetConnect(false);
    EXPECT_TRUE(Has(CallLogTake(), "ToolPlain#0 Disconnect"));
}

TEST_F(ToolBase, AThrowingToolIsTracedAndStillUnloadedWhole) {
    TToolBase& tool = Make("ToolThrows");
    TTraceListener trace;
    ASSERT_TRUE(trace.Live());
    // Connect still reports success, because the library and its object are there. The exception
    // only ends the sequence, so the commands after the block are not sent and no hooks are taken
    // over.
    EXPECT_TRUE(tool.Connect());
    EXPECT_TRUE(trace.WaitFor("load tool error : ToolThrows, ToolThrows, port gone"));
    EXPECT_EQ(Steps(CallLogTake()), (std::vector<std::string>{"15", "Connect"})); // nothing after it
    EXPECT_FALSE(Action.isChecked());
    EXPECT_FALSE(tool.MayClose);

    // Each step of the unloading catches its own exception. A failed Disconnect does not prevent
    // the delete, and a failed delete does not keep the library mapped.
    tool.UnloadLibrary(); // its Disconnect and its delete throw
    const std::vector<std::string> lines = trace.Drain();
    EXPECT_TRUE(Has(lines, "unload tool lib error : link stuck"));
    EXPECT_TRUE(Has(lines, "unload tool lib error : delete refused"));
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{"ToolThrows#0 Disconnect", "ToolThrows#0 Delete", "ToolThrows#0 ~"}));
    EXPECT_FALSE(IsMapped(Paths["ToolThrows"]));
    EXPECT_FALSE(tool.IsLoaded());
    EXPECT_EQ(tool.Tool, nullptr);
    EXPECT_EQ(tool.Module, nullptr);
    EXPECT_EQ(tool.CheckAction, nullptr);
    EXPECT_TRUE(tool.Connect()); // a fresh instance, so not a second one beside the first
    EXPECT_EQ(CallLogTake().front(), "ToolThrows Create parent=- type=5 noform=0");
}

TEST_F(ToolBase, ARefusedObjectFreesItsLibraryAtOnce) {
    TToolBase& tool = Make("ToolRefuse");
    // The second attempt shows that a refusal leaves nothing behind: the library is loaded and
    // asked again, and the file still counts as present. No "Delete" is logged, as there was no
    // object to delete.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(tool.Connect());
        EXPECT_EQ(CallLogTake(), (std::vector<std::string>{"ToolRefuse Create parent=- type=5 noform=0"}));
        EXPECT_FALSE(IsMapped(Paths["ToolRefuse"]));
        EXPECT_FALSE(tool.IsLoaded());
        EXPECT_EQ(tool.Module, nullptr);
        EXPECT_TRUE(tool.FileExists);
    }
    EXPECT_FALSE(Action.isChecked());
}

TEST_F(ToolBase, LoadLibraryNamesTheToolOnce) {
    TToolBase& tool = Make("ToolPlain");
    tool.LoadLibrary("Run Mode 3");
    // The tool is already loaded, so this call neither creates a second instance nor sends the new
    // name.
    tool.LoadLibrary("again");
    EXPECT_EQ(CallLogTake(),
              (std::vector<std::string>{
                  "ToolPlain Create parent=- type=5 noform=0",
                  "ToolPlain#0 SendParam kind=54 flag=0 value=0 code=53 p1=0 text=Run Mode 3 p3=null"}));
    EXPECT_TRUE(tool.IsLoaded());
    // A tool loaded by name alone has not been connected yet, so Connect still has to send the
    // full sequence.
    EXPECT_TRUE(tool.Connect());
    EXPECT_EQ(Steps(CallLogTake()), ConnectSteps);

    // A new path while loaded leaves no library behind.
    Folder.AddTool("ToolHooks");
    tool.SetFileName("tools\\ToolHooks.dll");
    EXPECT_FALSE(IsMapped(Paths["ToolPlain"]));
    EXPECT_FALSE(tool.IsLoaded());
    EXPECT_TRUE(tool.FileExists);
}

TEST_F(ToolBase, TheThreeToolsTakeTheirLibrariesAndActions) {
    // The probe library is placed under the name the message tool looks for, in different case, to
    // show that the search ignores case.
    const std::string message =
        Folder.AddTool("ToolPlain", "qv_messagetool.SO"); // found without regard to case
    QAction messageAction, timeAction;
    {
        // The inner block ends the holder's life before the map is read again, which shows that
        // its destructor unloads the library.
        TQVMessageTool tool(nullptr, &messageAction);
        EXPECT_EQ(tool.LibraryPath, message);
        EXPECT_TRUE(tool.FileExists);
        EXPECT_EQ(tool.CheckAction, &messageAction);
        ASSERT_TRUE(tool.ShowTool(nullptr));
        EXPECT_TRUE(IsMapped(message));
    }
    EXPECT_FALSE(IsMapped(message)); // unloaded with the holder
    TQVTimeTool time(nullptr, &timeAction);
    // The path is formed even when the file is absent, so LibraryPath being set does not mean that
    // the tool can be loaded; FileExists tells that.
    EXPECT_EQ(time.LibraryPath, Folder.Path() + "/tools/QV_TimeTool.so");
    EXPECT_FALSE(time.FileExists);
    EXPECT_EQ(time.CheckAction, &timeAction);
    EXPECT_EQ(TQVTimeTool().CheckAction, nullptr);

    TQVHMITool hmi;
    // Unlike the other two, this holder has no library of its own accord and stays without one
    // until SetFileName is called.
    EXPECT_TRUE(hmi.LibraryPath.empty());
    EXPECT_FALSE(hmi.FileExists);
    Folder.AddTool("ToolPlain", "QV_Travicon.so");
    // Both the folder and the file name differ in case from what is on disk, and the library is
    // still found.
    hmi.SetFileName("TOOLS\\qv_travicon.dll");
    EXPECT_TRUE(hmi.ShowTool(Host->Main.get()));
    EXPECT_TRUE(hmi.Shown);
    hmi.HideTool();
    hmi.SetFileName("tools\\QV_HMITool.dll");
    // The new name has no file, so ShowTool fails and Shown must stay false.
    EXPECT_FALSE(hmi.ShowTool(Host->Main.get()));
    EXPECT_FALSE(hmi.Shown);
}
