// The tools of a unit: its poller and modal tools as a real probe library in a program folder of
// the test's own, and the kept property pins through the device plug-in's side.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "UnitRig.h"

namespace fs = std::filesystem;

namespace {

std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// The device plug-in's side: what reached the kept pins.
struct TPins : TUnitPropPins {
    std::vector<std::string> Calls;
    int32_t Cell = 0;
    TOwnerInfo OwnerAtLoad;
    int32_t* LoadPin(TDeviceUnit& unit, const std::string& name, int mode) override {
        Calls.push_back("Load " + name + " " + std::to_string(mode));
        OwnerAtLoad = unit.FDevice->OwnerInfo;
        return mode == 2 ? &Cell : nullptr;
    }
    void DAQRun(int mode) override { Calls.push_back("DAQRun " + std::to_string(mode)); }
    void DAQStop(int mode) override { Calls.push_back("DAQStop " + std::to_string(mode)); }
    void SendLogStream(void* stream) override { Calls.push_back("Log " + Pointer(stream)); }
};

class UnitTools : public testing::Test {
protected:
    void SetUp() override {
        WaitFor([] { return true; });
        root = fs::temp_directory_path() / ("qv_unittools_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Plugin");
        fs::copy_file(QV_TOOL_PROBE, root / "Plugin/ToolProbe.so");
        fs::copy_file(QV_TOOL_PROBE, root / "RootTool.so");
        saved = getenv("QV_BIN_DIR") ? getenv("QV_BIN_DIR") : "";
        setenv("QV_BIN_DIR", root.c_str(), 1);
        // Held open here, so the unit's unload leaves the probe's log readable.
        probe = dlopen((root / "Plugin/ToolProbe.so").c_str(), RTLD_NOW);
        rootProbe = dlopen((root / "RootTool.so").c_str(), RTLD_NOW);
        ASSERT_TRUE(probe && rootProbe);
        comm.SetParent(&master);
        ASSERT_EQ(comm.Connect(), 1);
    }
    void TearDown() override {
        unit.reset();
        dlclose(probe);
        dlclose(rootProbe);
        setenv("QV_BIN_DIR", saved.c_str(), 1);
        fs::remove_all(root);
    }
    void Open(const std::string& file) {
        ASSERT_TRUE(dev.Load(TestDataFile(file)));
        unit = std::make_unique<TDeviceUnit>(&dev, 1, -1, -1, 0, "", nullptr, &comm);
        unit->FToolHost.Pins = &pins;
        unit->FHooks.RunCompleted = {
            [](void* o, int running) { static_cast<std::vector<int>*>(o)->push_back(running); }, &completed};
    }
    static std::vector<std::string> LogOf(void* library) {
        auto fn = reinterpret_cast<int (*)(char*, int)>(dlsym(library, "ToolProbeLog"));
        std::vector<char> text(16384);
        fn(text.data(), static_cast<int>(text.size()));
        std::vector<std::string> lines;
        std::istringstream in(text.data());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path root;
    std::string saved;
    void* probe = nullptr;
    void* rootProbe = nullptr;
    TFakeMaster master;
    TMbmCommProc comm;
    TDeviceXML dev;
    TPins pins;
    std::vector<int> completed;
    std::unique_ptr<TDeviceUnit> unit;
};

// A modal tool gets the unit's commands in their order, runs inside Connect and is gone after.
TEST_F(UnitTools, ModalToolGetsTheCommandsInOrderAndIsUnloaded) {
    Open("TypesUnit.dev");
    int retry = 0;
    int remove = 0;
    unit->FToolHost.WriteClosure = &retry;
    unit->FToolHost.RemoveClosure = &remove;
    ASSERT_TRUE(unit->OpenPropTool(0, "ToolProbe.dll"));
    const std::string r = Pointer(comm.GetRetryText());
    const std::string w = Pointer(&retry);
    const std::string n = Pointer(nullptr);
    const auto log = LogOf(probe);
    std::vector<std::string> codes;
    for (const std::string& line : log)
        codes.push_back(line.substr(0, line.find(' ', 5)));
    EXPECT_EQ(codes,
              (std::vector<std::string>{"Code 10", "Code 35", "Code 36", "Code 42", "Code 65", "Code 43",
                                        "Code 44", "Code 45", "Code 29", "Code 15", "Connect"}));
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[0], "Code 10 " + n + " " + Pointer(unit.get()));
    EXPECT_EQ(log[3], "Code 42 " + r + " " + w);
    EXPECT_EQ(log[4], "Code 65 " + Pointer(&unit->FInterval) + " " + n);
    EXPECT_EQ(log[5], "Code 43 " + n + " " + w);
    EXPECT_EQ(log[6], "Code 44 " + n + " " + Pointer(&unit->FConnectStatus));
    EXPECT_EQ(log[7], "Code 45 " + n + " " + Pointer(&unit->FDAQMode));
    EXPECT_EQ(log[8], "Code 29 " + n + " " + Pointer(&remove));
    EXPECT_EQ(log[9], "Code 15 " + n + " " + Pointer(dev.XmlNode()));
    EXPECT_EQ(completed, (std::vector<int>{1, 0}));
    // The library was unloaded: only this test's own handle keeps it.
    EXPECT_EQ(dlopen((root / "Plugin/ToolProbe.so").c_str(), RTLD_NOW | RTLD_NOLOAD), probe);
    dlclose(probe);
}

// Tool names are plain file names; a tool found only in the program folder opens too.
TEST_F(UnitTools, ToolNamesArePlainNamesInTheProgramsFolders) {
    Open("TypesUnit.dev");
    EXPECT_EQ(TDeviceUnit::ToolPath("toolprobe.so"), (root / "Plugin/ToolProbe.so").string());
    EXPECT_EQ(TDeviceUnit::ToolPath("RootTool.dll"), (root / "RootTool.so").string());
    for (const std::string& name : std::vector<std::string>{
             "../RootTool.so", "Plugin/ToolProbe.so", (root / "RootTool.so").string(), "Missing.so", ""})
        EXPECT_FALSE(unit->OpenPropTool(0, name)) << name;
    EXPECT_FALSE(unit->OpenPropTool(2, "../prop/Panel.so"));
    EXPECT_TRUE(completed.empty());
    EXPECT_TRUE(pins.Calls.empty());
    ASSERT_TRUE(unit->OpenPropTool(3, "RootTool.so"));
    EXPECT_EQ(LogOf(rootProbe).back(), "Connect");
    EXPECT_FALSE(unit->OpenPropTool(4, "ToolProbe.so")); // no such mode
}

// Kept pins: mode 2 takes the pin's state cell as the unit's; the model's unit tool opens by its
// switches, a forced one without the device's owner information, which comes back afterwards.
TEST_F(UnitTools, KeptPinsAndTheModelsUnitTool) {
    Open("ToolUnit.dev");
    int code = 0, object = 0;
    dev.SetOwnerInfo({&code, &object});
    ASSERT_TRUE(unit->OpenPropTool(1, "Panel.so"));
    EXPECT_EQ(unit->FUnitPinState, nullptr);
    ASSERT_TRUE(unit->OpenPropTool(2, "Panel.so"));
    EXPECT_EQ(unit->FUnitPinState, &pins.Cell);
    pins.Calls.clear();

    unit->OpenUnitTool(0); // AutoUnit and DLLUnit: opened, owner information left in place
    EXPECT_EQ(pins.OwnerAtLoad.Code, &code);
    unit->OpenUnitTool(1);
    EXPECT_EQ(pins.OwnerAtLoad.Code, nullptr);
    EXPECT_EQ(dev.OwnerInfo.Code, &code);
    EXPECT_EQ(pins.Calls, (std::vector<std::string>{"Load UnitPanel.dll 2", "Load UnitPanel.dll 2"}));

    TDeviceXML plain;
    ASSERT_TRUE(plain.Load(TestDataFile("TypesUnit.dev")));
    TDeviceUnit other(&plain, 2, -1, -1, 0, "", nullptr, &comm);
    other.FToolHost.Pins = &pins;
    pins.Calls.clear();
    other.OpenUnitTool(1); // the model names no tool
    EXPECT_TRUE(pins.Calls.empty());
}

// Acquisition commands: the kept pins follow every run and stop; the poller only modes 0, 2 and
// 3 of a unit in use; the stop notice reaches a connected unit's poller even when not in use.
TEST_F(UnitTools, AcquisitionCommandsReachPinsAndPoller) {
    Open("TypesUnit.dev");
    unit->LoadUnitPin((root / "Plugin/ToolProbe.so").string());
    auto* cell = reinterpret_cast<int32_t* (*)()>(dlsym(probe, "ToolProbeStateCell"))();
    EXPECT_EQ(unit->FUnitPinState, cell);
    EXPECT_EQ(LogOf(probe), (std::vector<std::string>{
                                "Code 10 " + Pointer(nullptr) + " " + Pointer(unit.get()), "Connect"}));
    unit->SetDAQRunMode(true, 0);
    unit->SetDAQRunMode(true, 2);
    unit->SetDAQRunMode(true, 3);
    unit->SetDAQRunMode(false, 1); // only the pins
    unit->SetDAQRunMode(false, 0);
    EXPECT_EQ(LogOf(probe), (std::vector<std::string>{"DAQRun 0", "DAQRun 2", "DAQRun 3", "DAQStop 0"}));
    EXPECT_EQ(pins.Calls,
              (std::vector<std::string>{"DAQRun 0", "DAQRun 2", "DAQRun 3", "DAQStop 1", "DAQStop 0"}));
    EXPECT_EQ(unit->FDAQMode, 0);

    int stream = 0;
    pins.Calls.clear();
    unit->SendLogStream(&stream);
    EXPECT_EQ(pins.Calls, (std::vector<std::string>{"Log " + Pointer(&stream)}));
    EXPECT_EQ(LogOf(probe),
              (std::vector<std::string>{"Code 18 " + Pointer(nullptr) + " " + Pointer(&stream)}));

    unit->FUseUnit = 0;
    unit->SetDAQRunMode(true, 0);
    unit->SetDAQStopNotice(false, 0); // not connected: only marked
    EXPECT_EQ(unit->FNotConnectedMark, 1);
    unit->FConnectStatus = TDeviceUnit::csConnectedOk;
    unit->SetDAQStopNotice(false, 0);
    EXPECT_EQ(unit->FNotConnectedMark, 0);
    EXPECT_EQ(LogOf(probe),
              (std::vector<std::string>{"Code 72 " + Pointer(nullptr) + " " + Pointer(unit.get())}));
    unit.reset(); // the poller is unloaded with the unit
    EXPECT_EQ(dlopen((root / "Plugin/ToolProbe.so").c_str(), RTLD_NOW | RTLD_NOLOAD), probe);
    dlclose(probe);
}

} // namespace
