// The property plug-ins of a unit: two real probe libraries in a program folder of the test's own.
#include <QCoreApplication>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsPropUIManage.h"
#include "../common/EventWait.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh manager and a program folder named by the process id. The probe libraries
// record the calls they receive, and the tests read that record back.
class PropUIManage : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qv_propui_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "plugin/prop");
        fs::copy_file(QV_PROBE_DIR "/PropA.so", root / "plugin/prop/PropA.so");
        fs::copy_file(QV_PROBE_DIR "/PropB.so", root / "plugin/prop/PropB.so");
        // A copy outside plugin/prop, so that the refusal of its absolute path cannot be put down
        // to a missing file.
        fs::copy_file(QV_PROBE_DIR "/PropA.so", root / "PropA.so");
        saved = getenv("QV_BIN_DIR") ? getenv("QV_BIN_DIR") : "";
        setenv("QV_BIN_DIR", root.c_str(), 1);
    }
    void TearDown() override {
        // The manager goes first, while the folder and the libraries it loaded are still in place.
        Manage.reset();
        setenv("QV_BIN_DIR", saved.c_str(), 1);
        fs::remove_all(root);
    }
    // Both probes export the same function name, so the lookup goes through the module handle of
    // the plug-in at index. Reading also empties the log: a second call returns just what came in
    // between.
    std::string LogOf(int index) {
        auto fn = reinterpret_cast<int (*)(char*, int)>(dlsym(Manage->At(index)->Module, "PropProbeLog"));
        char text[4096] = {};
        fn(text, sizeof text);
        return text;
    }
    void AskClose(int index) {
        reinterpret_cast<void (*)()>(dlsym(Manage->At(index)->Module, "PropProbeAskClose"))();
    }
    bool WaitCount(int count) {
        return WaitForEvents([&] { return Manage->Count() == count; }, 5000);
    }

    fs::path root;
    std::string saved;
    uint32_t address = 5;
    TPropUIConfig config;
    // Built with the fixture, before SetUp sets QV_BIN_DIR, so the test folder can matter only to
    // later calls. Declared last, it is destroyed before the address and config whose use it was
    // given.
    std::unique_ptr<TPropUIManage> Manage = std::make_unique<TPropUIManage>();
};

TEST_F(PropUIManage, OnlyPlainNamesInsideThePropFolderLoad) {
    EXPECT_FALSE(Manage->LoadPinFile("../PropA.so", &address, config));
    EXPECT_FALSE(Manage->LoadPinFile((root / "PropA.so").string(), &address, config));
    EXPECT_FALSE(Manage->LoadPinFile("sub/PropA.so", &address, config));
    EXPECT_FALSE(Manage->LoadPinFile("Missing.so", &address, config));
    EXPECT_EQ(Manage->Count(), 0);
    EXPECT_TRUE(Manage->LoadPinFile("PropA.dll", &address, config)) << "stored Windows names stand for .so";
    // The first load came under the .dll name, so a duplicate is recognised by the library it
    // stands for and not by the spelling.
    EXPECT_FALSE(Manage->LoadPinFile("PropA.so", &address, config)) << "loaded once";
    EXPECT_EQ(Manage->Count(), 1);
}

TEST_F(PropUIManage, ConfigurationSequenceAndState) {
    // Connected and started while no plug-in is loaded: the manager has to remember both states
    // and pass them on to a later one, which is why Connect and DAQRun end the log, after the
    // configuration codes.
    Manage->ConnectAll();
    Manage->DAQRunAll(0);
    ASSERT_TRUE(Manage->LoadPinFile("PropA.so", &address, config));
    EXPECT_EQ(LogOf(0), "Code 60\nCode 17\nCode 13\nCode 34\nCode 35\nCode 36\nCode 41\nCode 56\nCode 23\n"
                        "Code 65\nCode 51\nConnect\nDAQRun\n");
    Manage->DisconnectAll();
    int link = 3;
    Manage->SendLinkValue(&link);
    EXPECT_EQ(LogOf(0), "Disconnect\nCode 86\n");
}

TEST_F(PropUIManage, ProjectSettingsFindTheirPlugin) {
    ASSERT_TRUE(Manage->LoadPinFile("PropA.so", &address, config));
    ASSERT_TRUE(Manage->LoadPinFile("PropB.so", &address, config));
    pugi::xml_document doc;
    pugi::xml_node unit = doc.append_child("Unit");
    Manage->WriteConfig(unit);
    pugi::xml_node first = unit.child("RUI");
    EXPECT_STREQ(first.attribute("File").value(), "PropA.so");
    EXPECT_STREQ(first.next_sibling("RUI").attribute("File").value(), "PropB.so");
    // Throws away the entries from loading and WriteConfig, so the logs below hold the reads
    // alone.
    LogOf(0);
    LogOf(1);
    // Both elements go through the same call; one read in each log shows that an element reaches
    // its own plug-in and not the other.
    for (pugi::xml_node rui : unit.children("RUI"))
        Manage->ReadConfig(rui, 0);
    EXPECT_EQ(LogOf(0), "Read PropA\n");
    EXPECT_EQ(LogOf(1), "Read PropB\n");
}

TEST_F(PropUIManage, RemovalRequestsAreQueued) {
    ASSERT_TRUE(Manage->LoadPinFile("PropA.so", &address, config));
    ASSERT_TRUE(Manage->LoadPinFile("PropB.so", &address, config));
    AskClose(0);
    AskClose(1); // a second request before the timer fired is not lost
    // Still two: the request comes from inside the plug-in's own code, which must return before
    // its library can go. Removal happens once WaitCount lets events run.
    EXPECT_EQ(Manage->Count(), 2);
    EXPECT_TRUE(WaitCount(0));
}

} // namespace
