// Adding devices from the library: the path rule, the chain of objects with their dynamic ids and
// command sequences, reuse of existing ports, masters and device objects, and adds that fail.
#include <QDockWidget>
#include <dlfcn.h>

#include "ClsDeviceLibraryModel.h"
#include "QVPaths.h"
#include "SystemFixture.h"

namespace {
// The tests add a product by name and path mode, then compare three views of the result: the
// tree's nodes, the loaded objects, and what the probe plug-ins recorded.
class AddDevice : public SystemTest {};

// Answers -1 for a missing node, record or object, so a broken chain fails a comparison and does
// not crash the test.
int Kind(TSystemNode* node) {
    return node && node->Data && node->Data->Pinz ? node->Data->Pinz->KindID : -1;
}

void SetProbeRefuse(int refuse) {
    // RTLD_NOLOAD gives a handle just when the library is already loaded, so the switch is set in
    // the copy the tree uses. A device using the probe must therefore have been added first.
    void* module = dlopen(ProgramFile("Plugin/SysProbeDevice.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr) << "the device probe is loaded";
    auto set = reinterpret_cast<void (*)(int)>(dlsym(module, "SystemProbeRefuse"));
    ASSERT_NE(set, nullptr);
    set(refuse);
    // Gives back the reference dlopen took; otherwise the probe would stay loaded after its last
    // device goes.
    dlclose(module);
}
} // namespace

TEST_F(AddDevice, SampleMeterOverTcpBuildsPortMasterDeviceAndPassThroughWithTheirIds) {
    // The counter holds the next id to give out, so the four objects of this chain get 5, 6, 7 and
    // 8.
    Tree().PinzMgr().LastDynamicID = 5;
    Host->Chooser.Answer = 1;
    // Picking the model in the library (Enter or double-click) hands it to the tree.
    QTreeView* library = Host->Library->Tree();
    for (const auto& group : Host->Library->Model().Groups())
        for (const auto& device : group->Children)
            if (device->Data->DeviceData->ProductName == "Sample Power Meter")
                library->setCurrentIndex(Host->Library->Model().IndexOf(device.get()));
    Host->Library->AddSelected();

    EXPECT_EQ(Host->Chooser.Shown, 1);
    // The two alternatives are lists of kinds from the port down. Answer 1 takes {1, 2, 8}, which
    // are the kinds checked on the port, master and device nodes.
    EXPECT_EQ(Host->Chooser.Alternatives, (std::vector<std::vector<int32_t>>{{0, 2, 8}, {1, 2, 8}}));
    ASSERT_EQ(Host->ChildCount(Model().Root()), 1);
    TSystemNode* port = Host->Root(0);
    TSystemNode* master = Host->Child(port, 0);
    TSystemNode* device = Host->Child(master, 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Kind(port), 1);
    EXPECT_EQ(Kind(master), 2);
    EXPECT_EQ(Kind(device), 8);
    EXPECT_EQ(Host->Text(device, 0), "Sample Power Meter");
    EXPECT_EQ(Host->Text(port, 0).substr(0, 2), "1:") << "a root node shows its position";

    // The pass-through object is looked up by its kind among the loaded objects, not through the
    // tree.
    const std::vector<TPinzQV*> tap = ObjectsOfKind(200);
    ASSERT_EQ(tap.size(), 1u);
    const struct {
        TPinzQV* object;
        int id;
        TPinzQV* parent;
    } ids[] = {{port->Data->Pinz, 5, nullptr},
               {master->Data->Pinz, 6, port->Data->Pinz},
               {device->Data->Pinz, 7, master->Data->Pinz},
               {tap[0], 8, device->Data->Pinz}};
    // Ids rise from parent to child, and the parent pointers join the four objects into one chain.
    for (const auto& e : ids) {
        EXPECT_EQ(e.object->DynamicID, e.id);
        EXPECT_EQ(e.object->Parent, e.parent) << e.id;
    }
    EXPECT_EQ(Tree().LastSelected(), device) << "the new device is selected";
}

TEST_F(AddDevice, ExistingPortAndMasterAreReusedAndASecondDeviceHangsOnTheSameObject) {
    Host->Chooser.Answer = 0; // RS-232
    TLinkData* first = Add("Sample Power Meter", -1);
    ASSERT_NE(first, nullptr);
    TSystemNode* port = Host->Root(0);
    ASSERT_EQ(Kind(port), 0);
    // Counted after the first add, so an object the second one loads would show up as a
    // difference.
    const size_t loaded = Objects().size();

    // Chooses the existing port as the place for the next add. With mode -1 the new device then
    // joins this chain.
    ChooseBelow(port);
    TLinkData* second = Add("Sample Temperature Controller", -1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Host->ChildCount(Model().Root()), 1) << "no second port";
    TSystemNode* master = Host->Child(port, 0);
    EXPECT_EQ(Host->ChildCount(port), 1) << "no second master";
    ASSERT_EQ(Host->ChildCount(master), 2);
    // The two tree nodes have separate records, but both records point to one device object.
    EXPECT_EQ(second->Pinz, first->Pinz) << "the device object serves both devices";
    EXPECT_EQ(Objects().size(), loaded) << "no new object, no new pass-through object";
    EXPECT_EQ(ObjectsOfKind(200).size(), 1u);
    EXPECT_EQ(Host->Text(Host->Child(master, 1), 0), "Sample Temperature Controller");
}

TEST_F(AddDevice, ProbeChainGetsTheCommandSequencesOfANewLinkAndDevice) {
    TLinkData* record = Add("Probe Device", 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Host->Chooser.Shown, 0) << "a path mode needs no chooser";
    // The order of the codes is part of the check: a plug-in may rely on an earlier command when a
    // later one arrives.
    EXPECT_EQ(Codes("SysProbeLink.so"), (std::vector<int>{60, 66, 51, 15, 20, 21, 22, 23, 45, 64}));
    EXPECT_EQ(Codes("SysProbeDevice.so"),
              (std::vector<int>{60, 66, 37, 38, 1, 11, 17, 82, 51, 30, 73, 51, 15, 20, 21, 22, 23, 45, 64}));
    EXPECT_EQ(Host->Added.size(), 2u) << "the node-added handler for each new node";
    EXPECT_EQ(record->DeviceData->ProductName, "Probe Device");
    // Records are linked like the nodes: the device's parent is the record of the port node.
    EXPECT_EQ(record->Parent, Host->Root(0)->Data);

    // A second device on the same object gets the sequence of a device on a found object.
    ChooseBelow(Host->Root(0));
    ASSERT_NE(Add("Probe Zero", -1), nullptr);
    // Reading the codes also empties the record, so these belong to the second add. Compared with
    // a new object, 66, the second 51 and 45 are absent, and 15 comes after 23.
    EXPECT_EQ(Codes("SysProbeDevice.so"),
              (std::vector<int>{60, 37, 38, 1, 11, 17, 82, 51, 30, 73, 20, 21, 22, 23, 15, 64}));
    EXPECT_TRUE(Codes("SysProbeLink.so").empty()) << "a found link is sent nothing";
}

TEST_F(AddDevice, OneEntryPathIsAddedAtOnceAndOnlyDevStopsASecondTopInstance) {
    ASSERT_NE(Add("Probe Only", -1), nullptr);
    EXPECT_EQ(Host->Chooser.Shown, 0) << "Supported 911, -1: alternative 0 at once";
    // The second add answers null, and the count below shows that it left no extra node at the
    // top.
    EXPECT_EQ(Add("Probe Only", -1), nullptr);
    EXPECT_EQ(Host->ChildCount(Model().Root()), 1);
}

TEST_F(AddDevice, ChooserCancelAddsNothing) {
    Host->Chooser.Ok = false;
    EXPECT_EQ(Add("Sample Power Meter", -1), nullptr);
    // Shows that the add got as far as the chooser, so the empty tree is due to the cancel.
    EXPECT_EQ(Host->Chooser.Shown, 1);
    EXPECT_TRUE(Tree().IsEmpty());
    EXPECT_TRUE(Objects().empty());
}

TEST_F(AddDevice, KindWithoutPluginInTheMiddleRemovesWhatTheAddMade) {
    EXPECT_EQ(Add("Probe Broken", 0), nullptr);
    EXPECT_TRUE(Tree().IsEmpty()) << "the link made before the missing kind goes again";
    EXPECT_TRUE(Objects().empty()) << "and its object is unloaded; no pass-through object";
    EXPECT_TRUE(Host->Log.Saw("4|MySystem|load pin error : dev_id[950]|")) << Host->Log.All();
}

TEST_F(AddDevice, DeviceThePluginRefusesLeavesNoNode) {
    ASSERT_NE(Add("Probe Device", 0), nullptr);
    // Comes after the first add, because the switch can be set once the probe is loaded.
    SetProbeRefuse(1);
    // On the existing object: the new device node goes.
    ChooseBelow(Host->Root(0));
    // Mode -1 works below the chosen link, so a single new node has to be removed and the first
    // device stays.
    EXPECT_EQ(Add("Probe Zero", -1), nullptr);
    EXPECT_EQ(Host->ChildCount(Host->Root(0)), 1);
    // On a new object: the whole chain this add made goes.
    const size_t loaded = Objects().size();
    // Mode 0 starts a new chain at the top. Both the root count and the object count must return
    // to their earlier values.
    EXPECT_EQ(Add("Probe Zero", 0), nullptr);
    EXPECT_EQ(Host->ChildCount(Model().Root()), 1);
    EXPECT_EQ(Objects().size(), loaded);
    EXPECT_TRUE(Host->Log.Saw("device not added, its definition did not load")) << Host->Log.All();
    // The switch lives in the loaded library, not in the fixture, so it is put back for later
    // adds.
    SetProbeRefuse(0);
}

TEST_F(AddDevice, VirtualDeviceGetsItsUtilityWindowDocked) {
    // Declared before dock, which keeps its address, so the window outlives the struct that hands
    // it out.
    QDockWidget window;
    struct TDock {
        QDockWidget* Window;
        std::vector<std::string> Names;
        std::vector<QWidget*> Placed;
        // Returns the same window for each request and notes the name, so an unwanted second
        // request is seen in the length of Names.
        QDockWidget* Make(const std::string& name, int, int, int) {
            Names.push_back(name);
            return Window;
        }
        void Place(QWidget* w, int) { Placed.push_back(w); }
    } dock{&window, {}, {}};
    Tree().OnCreateDockWindow = MakeClosure<TDockWindowFactory, &TDock::Make>(&dock);
    Tree().OnPlaceDockWindow = MakeClosure<TDockWindowPlacer, &TDock::Place>(&dock);
    TLinkData* record = Add("Probe Virtual", -1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(dock.Names, std::vector<std::string>{"Probe Virtual"});
    EXPECT_EQ(dock.Placed, std::vector<QWidget*>{&window});
    EXPECT_EQ(record->UtilityWindow, &window);
    const std::vector<std::string> lines = Lines("SysProbeVirtual.so");
    // Searches the lines, since the plug-in records other calls besides the connect.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Connect 1 window"), lines.end())
        << "connected with the host-services block: word 0 is 1, word 1 the window";
    // Another pass (after the next add) makes no second window.
    ASSERT_NE(Add("Probe Only", -1), nullptr);
    // The virtual device already has its UtilityWindow, so the pass after this add must not ask
    // for another one.
    EXPECT_EQ(dock.Names.size(), 1u);
}
