// The project's System element: the element a save writes, a reload in a fresh window, the command
// sequences of a load, nodes that cannot load (kept and saved back as read), and the tree of a
// run-mode definition.
#include <QDir>
#include <QHeaderView>
#include <filesystem>
#include <map>
#include <sstream>

#include "ClsLocals.h"
#include "QVPaths.h"
#include "SystemFixture.h"

namespace fs = std::filesystem;

namespace {
// Checks how the tree is written to a System element and rebuilt from one. A tree is built, saved,
// cleared and loaded into a second host, and both are compared as text: node shapes, element
// skeletons and serialized bytes. Other tests compare the commands the probe plug-ins log during a
// load, feed in hand-written nodes that cannot load, and walk the tree of a run-mode definition.
// The helpers flatten XML, trees and folders to strings, so a failed comparison prints what
// differs.
class SystemElement : public SystemTest {
protected:
    // Element names with their attributes in order, one a line, nested by indentation; the
    // plug-ins' own content inside Property is left out.
    static void Skeleton(pugi::xml_node node, std::string& out, int depth = 0) {
        out += std::string(size_t(depth), ' ') + node.name();
        for (pugi::xml_attribute a : node.attributes())
            out += std::string(" ") + a.name() + "=" + a.value();
        out += "\n";
        // Property is printed with its own attributes before the cut, so File=SampleMeter.dev
        // shows but the settings nested in it do not.
        if (std::string_view(node.name()) == "Property")
            return;
        for (pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element)
                Skeleton(child, out, depth + 1);
    }
    // Both documents go through the same default formatting, so unequal strings mean a difference
    // in content or order.
    static std::string Bytes(const pugi::xml_document& doc) {
        std::ostringstream out;
        doc.save(out);
        return out.str();
    }
    // Every node of a tree: level, name, address and check state.
    static std::vector<std::string> Shape(TSystemHost& host) {
        std::vector<std::string> lines;
        // The last number is the child count. Anything but Qt::Checked prints as "-", so a
        // partially checked node looks like an unchecked one here.
        for (TSystemNode* n : host.Tree->Model().AllNodes())
            lines.push_back(std::to_string(n->Level()) + " " + host.Text(n, 0) + " | " + host.Text(n, 1) +
                            " | " + (n->Check == Qt::Checked ? "x" : "-") + " " +
                            std::to_string(n->Children.size()));
        return lines;
    }
    static std::string AddressOf(TSystemNode* unit) {
        TPinDevice ask(71, unit);
        PinzSendCommand(unit->Data->Pinz, ask);
        return ask.Text;
    }
    // Every file below a folder with its size and modification time.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file() && !e.is_symlink())
                files[e.path().string()] = std::to_string(e.file_size()) + "@" +
                                           std::to_string(e.last_write_time().time_since_epoch().count());
        return files;
    }
};
} // namespace

TEST_F(SystemElement, TwoPortTreeIsWrittenAsSavedAndRebuiltInAFreshWindow) {
    Host->Chooser.Answer = 0;
    TUnitList meterUnits{"1", "2"};
    TLinkData* meter = Add("Sample Power Meter", 0, &meterUnits.List);
    ASSERT_NE(meter, nullptr);
    TSystemNode* port = Host->Root(0);
    ChooseBelow(port);
    // With -1 no new port is made: this device and the next go below the port chosen above, which
    // is why the skeleton has just two top nodes.
    TLinkData* controller = Add("Sample Temperature Controller", -1);
    TLinkData* live = Add("Live Meter", -1);
    ASSERT_TRUE(controller && live);
    TUnitList stc{"STC5"}, lm{"LM3"};
    Tree().AddUnitsFromList(NodeOf(controller), stc.List);
    Tree().AddUnitsFromList(NodeOf(live), lm.List);
    TUnitList tcpUnits{"7"};
    ASSERT_NE(Add("Sample Power Meter", 1, &tcpUnits.List), nullptr);
    TSystemNode* second = Host->Child(NodeOf(meter), 1);
    // Unchecks one unit of the meter, so the reload has a mixed check state to restore.
    Model().setData(Model().IndexOf(second), int(Qt::Unchecked), Qt::CheckStateRole);
    EXPECT_EQ(AddressOf(Host->Child(NodeOf(controller), 0)), "5") << "STC5 polls address 5";

    pugi::xml_document saved;
    pugi::xml_node system = saved.append_child("System");
    Tree().SaveSystem("Plant.qvp", system);
    std::string skeleton;
    Skeleton(system, skeleton);
    // PID is the DID of the parent, -1 at the top. The three devices on the first port share one
    // object and so one Node with ID=8. DID jumps from 2 to 4 because DID 3 belongs to the
    // pass-through child of device 2, which is not written; in the same way the second port uses
    // 4, 5 and 6.
    EXPECT_EQ(skeleton, "System Width_0=140 Width_1=80 Width_2=80\n"
                        " Node ID=0 PID=-1 DID=0 UsePin=1\n"
                        "  Property\n"
                        "  Node ID=2 PID=0 DID=1 UsePin=1\n"
                        "   Property\n"
                        "   Node ID=8 PID=1 DID=2 UsePin=1\n"
                        "    Property File=SampleMeter.dev\n"
                        " Node ID=1 PID=-1 DID=4 UsePin=1\n"
                        "  Property\n"
                        "  Node ID=2 PID=4 DID=5 UsePin=1\n"
                        "   Property\n"
                        "   Node ID=8 PID=5 DID=6 UsePin=1\n"
                        "    Property File=SampleMeter.dev\n");
    const fs::path kept = fs::path(QV_KEPT_DIR) / "tree";
    // Emptied first, so a file left by an earlier run cannot be taken for the one written now.
    fs::remove_all(kept);
    fs::create_directories(kept);
    ASSERT_TRUE(saved.save_file((kept / "System.xml").c_str()));

    // Taken before Clear, which removes the nodes it reads. The XML in saved is separate from the
    // tree and still serves the load below.
    const std::vector<std::string> before = Shape(*Host);
    Tree().Clear(false);
    EXPECT_TRUE(Objects().empty());
    TSystemHost fresh;
    fresh.Tree->LoadSystem("Plant.qvp", system);
    EXPECT_EQ(Shape(fresh), before);
    TSystemNode* master = fresh.Child(fresh.Root(0), 0);
    ASSERT_EQ(fresh.ChildCount(master), 3) << "one object, its three devices in its order";
    EXPECT_EQ(fresh.Text(fresh.Child(master, 0), 0), "Sample Power Meter");
    EXPECT_EQ(fresh.Text(fresh.Child(master, 1), 0), "Sample Temperature Controller");
    EXPECT_EQ(fresh.Text(fresh.Child(master, 2), 0), "Live Meter");
    TSystemNode* stcUnit = fresh.Child(fresh.Child(master, 1), 0);
    EXPECT_EQ(stcUnit->Data->Name, "STC5") << "the plug-in reports its units with the prefix";
    EXPECT_EQ(AddressOf(stcUnit), "5");
    EXPECT_EQ(fresh.Child(fresh.Child(master, 0), 1)->Check, Qt::Unchecked);

    // Every device object has its pass-through child with DID + 1; links have none.
    std::vector<TPinzQV*> objects;
    for (const TPinList* e : fresh.Tree->PinzMgr().PinList)
        objects.push_back(e->Object);
    int devices = 0;
    for (TPinzQV* o : objects) {
        const bool tapped = std::any_of(objects.begin(), objects.end(), [o](TPinzQV* t) {
            return t->KindID == 200 && t->Parent == o && t->DynamicID == o->DynamicID + 1;
        });
        // The equality checks both directions: a device object without its pass-through child
        // fails, and so does a link, master or pass-through object that has one.
        EXPECT_EQ(tapped, o->KindID == 8) << "kind " << o->KindID;
        devices += o->KindID == 8;
    }
    // One object for the three devices on the first port and one for the meter on the second.
    EXPECT_EQ(devices, 2);

    pugi::xml_document again;
    fresh.Tree->SaveSystem("Plant.qvp", again.append_child("System"));
    // Bytes covers what Skeleton leaves out, the plug-ins' settings inside Property included.
    EXPECT_EQ(Bytes(again), Bytes(saved)) << "saving again gives the same bytes";
}

TEST_F(SystemElement, LoadSendsEveryObjectItsCommandsInOrder) {
    TUnitList units{"P1", "P2"};
    ASSERT_NE(Add("Probe Device", 0, &units.List), nullptr);
    ChooseBelow(Host->Root(0));
    TUnitList none{};
    ASSERT_NE(Tree().AddDevice(Host->Item("Probe Zero"), -1, nullptr), nullptr);
    pugi::xml_document saved;
    pugi::xml_node system = saved.append_child("System");
    Tree().SaveSystem("Probe.qvp", system);
    Tree().Clear(false);

    TSystemHost fresh;
    fresh.Tree->LoadSystem("Probe.qvp", system);
    // The fifteen commands that link and device objects both receive, in this order, right after
    // "88 1". The number after 88 is the use-pin value; unchecking sends "88 0".
    const std::vector<std::string> step3{"60", "17", "82", "51", "37", "38", "15", "20",
                                         "21", "22", "28", "30", "73", "45", "57"};
    std::vector<std::string> link{"88 1"};
    link.insert(link.end(), step3.begin(), step3.end());
    // After ReadConfig the link is asked 20, 21, 22 and 15 a second time, so a plug-in must be
    // able to answer them both before and after its settings are read.
    link.insert(link.end(), {"ReadConfig", "20", "21", "22", "23", "15", "116"});
    EXPECT_EQ(Lines("SysProbeLink.so"), link);
    std::vector<std::string> device{"88 1"};
    device.insert(device.end(), step3.begin(), step3.end());
    // There is one ReadConfig although there are two devices, because both share one object. The
    // pair 11, 9 appears once for each device, and the four 116 are for Probe Device, its units P1
    // and P2, and Probe Zero.
    device.insert(device.end(),
                  {"84", "4", "ReadConfig", "7", "8", "11", "9", "11", "9", "116", "116", "116", "116"});
    EXPECT_EQ(Lines("SysProbeDevice.so"), device)
        << "two devices: 11 and 9 for each; 116 for the device and unit nodes";
    ASSERT_EQ(fresh.ChildCount(fresh.Root(0)), 2);
    EXPECT_EQ(fresh.ChildCount(fresh.Child(fresh.Root(0), 0)), 2);
    EXPECT_EQ(fresh.Text(fresh.Child(fresh.Child(fresh.Root(0), 0), 1), 0), "P2");
    EXPECT_EQ(fresh.Text(fresh.Child(fresh.Root(0), 1), 0), "Probe Zero");
}

TEST_F(SystemElement, NodesThatCannotLoadAreKeptReportedAndSavedBackAsRead) {
    // Each node covers one case: a kind without a plug-in (950, with nested content), an ID that
    // is no number, and a good link (910) with three devices. Of those, the first names an absent
    // file, the second a path instead of a plain name, and the third differs from the library file
    // only in case. Their DIDs 5, 7 and 9 leave DID + 1 free for pass-through children.
    const std::string text = R"(<System Width_0="150">
  <Node ID="950" PID="-1" DID="0" UsePin="1"><Property><Setting>kept</Setting></Property><Node ID="2" PID="0" DID="1"/></Node>
  <Node ID="x" PID="-1" DID="3"><Property/></Node>
  <Node ID="910" PID="-1" DID="4" UsePin="1">
    <Property/>
    <Node ID="911" PID="4" DID="5" UsePin="1"><Property File="Missing.dev"/></Node>
    <Node ID="911" PID="4" DID="7" UsePin="0"><Property File="../Device/ProbeDevice.dev"/></Node>
    <Node ID="911" PID="4" DID="9"><Property File="PROBEZERO.dev"/></Node>
  </Node>
</System>)";
    pugi::xml_document project;
    ASSERT_TRUE(project.load_string(text.c_str()));
    TTempFolder projectFolder{"qvproject"};
    // Snapshot of sizes and times before the load; the same call afterwards must give an equal
    // map.
    const auto programBefore = Files(Folder->Path());
    Tree().LoadSystem((projectFolder.path / "Bad.qvp").string(), project.child("System"));
    EXPECT_EQ(Files(Folder->Path()), programBefore) << "loading writes nothing";
    EXPECT_TRUE(Files(projectFolder.path).empty());

    for (const char* line :
         {"4|MySystem|load pin error : dev_id[950], the node is kept as saved|",
          "4|MySystem|node not loaded, ID or DID is no number : ID=\"x\" DID=\"3\"|",
          "4|MySystem|device file not in the library : Missing.dev|",
          "4|MySystem|device file refused, not a plain file name : ../Device/ProbeDevice.dev|"})
        EXPECT_TRUE(Host->Log.Saw(line)) << line << "\n" << Host->Log.All();
    ASSERT_EQ(Host->ChildCount(Model().Root()), 3);
    // The label is the position among the top nodes, then the ID attribute as read, so the text
    // "x" can be shown too.
    EXPECT_EQ(Host->Text(Host->Root(0), 0), "1:ID=950") << "the node shows the kind no plug-in serves";
    EXPECT_EQ(Host->Text(Host->Root(1), 0), "2:ID=x");
    TSystemNode* link = Host->Root(2);
    ASSERT_EQ(Host->ChildCount(link), 3) << "the rest loads";
    // A device without a definition still gets its node and record; the null DeviceData marks it,
    // and AcceptsUnits then refuses it.
    EXPECT_EQ(Host->Record(Host->Child(link, 0))->DeviceData, nullptr);
    EXPECT_EQ(Host->Record(Host->Child(link, 1))->DeviceData, nullptr);
    // UsePin="0" is honoured even though the device file was refused.
    EXPECT_EQ(Host->Child(link, 1)->Check, Qt::Unchecked);
    // An ASSERT, because the next check dereferences DeviceData.
    ASSERT_NE(Host->Record(Host->Child(link, 2))->DeviceData, nullptr)
        << "a file name is found without regard to case";
    EXPECT_EQ(Host->Record(Host->Child(link, 2))->DeviceData->ProductName, "Probe Zero");
    EXPECT_FALSE(Tree().AcceptsUnits(Host->Record(Host->Child(link, 0)))) << "no units without a definition";
    EXPECT_TRUE(Tree().AcceptsUnits(Host->Record(Host->Child(link, 2))));
    EXPECT_EQ(Tree().Tree().header()->sectionSize(0), 150);

    pugi::xml_document saved;
    Tree().SaveSystem("Bad.qvp", saved.append_child("System"));
    // print writes the whole subtree, so the nested Setting and the child Node of 950 are compared
    // as well as the attributes.
    std::ostringstream original, written;
    project.child("System").child("Node").print(original);
    saved.child("System").child("Node").print(written);
    EXPECT_EQ(written.str(), original.str()) << "the unloaded node comes back with everything in it";
    std::ostringstream second, secondOriginal;
    project.child("System").child("Node").next_sibling("Node").print(secondOriginal);
    saved.child("System").child("Node").next_sibling("Node").print(second);
    EXPECT_EQ(second.str(), secondOriginal.str());
}

// Uses no fixture, so SystemTestApp must come first: Qt widgets need an application object.
// PluginDir is likewise set before LoadXprFile, which loads the objects.
TEST(RunModeTree, DefinitionHidesTheTopBarAndChainsItsObjects) {
    SystemTestApp();
    TfrmMySystem tree;
    tree.PinzMgr().PluginDir = QV_XPR_PLUGIN_DIR;
    TPinzFileList files;
    ASSERT_EQ(tree.LoadXprFile(QV_XPR_DATA, files), 1);
    EXPECT_TRUE(tree.MenuBar()->isHidden());
    TSystemNode* node = tree.Model().Root();
    std::vector<int> ids;
    // Follows the only child from the invisible root down and ends at the first node without
    // children. A second child anywhere stops the test, since front() would hide it.
    while (!node->Children.empty()) {
        ASSERT_EQ(node->Children.size(), 1u) << "each object below the one before";
        node = node->Children.front().get();
        ids.push_back(node->Data->Pinz->DynamicID);
        // The nesting exists in the nodes alone; the link data of each has no parent.
        EXPECT_EQ(node->Data->Parent, nullptr);
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 7, 5}));
    EXPECT_EQ(tree.LastSelected(), tree.Model().Root()->Children.front().get())
        << "the first node is selected";
}
