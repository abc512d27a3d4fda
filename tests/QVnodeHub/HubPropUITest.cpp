// The property-UI settings of a unit in the project: each RUI child opens its plug-in from the
// program's property plug-in folder, which then reads its own child; saving writes them again.
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsHubUnit.h"
#include "HubHost.h"
#include "NodeHubConst.h"
#include "QVPaths.h"

using namespace NodeHub;
namespace fs = std::filesystem;

namespace {

std::string LogOf(const TPropPluginUI* plugin) {
    auto fn = reinterpret_cast<int (*)(char*, int)>(dlsym(plugin->Module, "PropProbeLog"));
    char text[4096] = {};
    fn(text, sizeof text);
    return text;
}

class HubPropUI : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path bin = ProgramFolder();
        root = fs::temp_directory_path() / ("qv_hubrui_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Plugin/prop");
        fs::create_symlink(bin / "Plugin/QVnodeHub.so", root / "Plugin/QVnodeHub.so");
        fs::create_directories(root / "Device");
        fs::create_symlink(bin / "Device/SampleMeter.dev", root / "Device/SampleMeter.dev");
        fs::create_symlink(QV_TEST_DATA_DIR "/ToolMeter.dev", root / "Device/ToolMeter.dev");
        fs::copy_file(QV_PROBE_DIR "/PropA.so", root / "Plugin/prop/PropA.so");
        fs::copy_file(QV_PROBE_DIR "/PropB.so", root / "Plugin/prop/PropB.so");
        saved = bin.string();
        setenv("QV_BIN_DIR", root.c_str(), 1);
        Host = std::make_unique<THubHost>();
        Host->Hub = Host->Load("QVnodeHub.so", nullptr);
        ASSERT_NE(Host->Hub, nullptr);
        Host->Send(cdOwner37, &Host->Tree);
        Host->Send(cdRunMode, nullptr, nullptr, {}, &RunMode);
    }
    void TearDown() override {
        Host.reset();
        setenv("QV_BIN_DIR", saved.c_str(), 1);
        fs::remove_all(root);
    }
    // The unit of the first device, once the host gave the device a node.
    THubUnit* FirstUnit() {
        DeviceNode = Host->Tree.NewNode();
        UnitNode = Host->Tree.NewNode();
        TTList<TDeviceRecordPair> pairs;
        pairs.Add({nullptr, DeviceNode});
        Host->Send(cdDeviceRecords, nullptr, nullptr, {}, &pairs);
        TUnitNodes nodes;
        nodes.Nodes.Add(UnitNode);
        Host->Send(cdUnitNodes, DeviceNode, nullptr, {}, &nodes);
        TTList<TPinUnitInfo> infos;
        Host->Send(cdUnitInfo, DeviceNode, nullptr, {}, &infos);
        return infos.count > 0 ? static_cast<THubUnit*>(infos[0].Unit) : nullptr;
    }

    fs::path root;
    std::string saved;
    int RunMode = 0;
    void* DeviceNode = nullptr;
    void* UnitNode = nullptr;
    std::unique_ptr<THubHost> Host;
};

TEST_F(HubPropUI, EachRuiChildOpensItsPluginAndIsWrittenAgain) {
    pugi::xml_document project;
    ASSERT_TRUE(project.load_string("<Pin><Device File=\"SampleMeter.dev\"><Unit Address=\"3\">"
                                    "<RUI File=\"PropA.so\"><Probe>A1</Probe></RUI>"
                                    "<RUI File=\"PropB.so\"><Probe>B1</Probe></RUI>"
                                    "<RUI File=\"../PropA.so\"><Probe>X</Probe></RUI>"
                                    "</Unit></Device></Pin>"));
    Host->Hub->ReadConfig(project.child("Pin"), prDevice);
    THubUnit* unit = FirstUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->PropUI.Count(), 2) << "a name outside the plug-in folder opens nothing";
    EXPECT_EQ(unit->PropUI.At(0)->FileName, "PropA.so");
    EXPECT_EQ(unit->PropUI.At(1)->FileName, "PropB.so");
    EXPECT_NE(LogOf(unit->PropUI.At(0)).find("Read A1\n"), std::string::npos);
    EXPECT_NE(LogOf(unit->PropUI.At(1)).find("Read B1\n"), std::string::npos);

    Host->Send(cdTagList86, UnitNode);
    EXPECT_EQ(LogOf(unit->PropUI.At(0)), "Code 86\n");
    EXPECT_EQ(LogOf(unit->PropUI.At(1)), "Code 86\n");

    pugi::xml_document saved;
    Host->Hub->WriteConfig(saved.append_child("Pin"));
    pugi::xml_node written = saved.child("Pin").child("Device").child("Unit");
    std::vector<std::string> files;
    for (pugi::xml_node rui : written.children("RUI"))
        files.push_back(std::string(rui.attribute("File").value()) + "=" + rui.child_value("Probe"));
    EXPECT_EQ(files, (std::vector<std::string>{"PropA.so=PropA", "PropB.so=PropB"}));
}

TEST_F(HubPropUI, UnitToolOfTheModelStandsInWhileTheDeviceRuns) {
    RunMode = 1;
    pugi::xml_document project;
    ASSERT_TRUE(project.load_string("<Pin><Device File=\"ToolMeter.dev\"><Unit Address=\"2\">"
                                    "<RUI File=\"PropA.so\"><Probe>A1</Probe></RUI>"
                                    "</Unit></Device></Pin>"));
    Host->Hub->ReadConfig(project.child("Pin"), prDevice);
    THubUnit* unit = FirstUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->PropUI.Count(), 1);
    EXPECT_EQ(unit->PropUI.At(0)->FileName, "PropB.so");
    EXPECT_EQ(LogOf(unit->PropUI.At(0)).find("Read"), std::string::npos) << "the node names another plug-in";
}

} // namespace
