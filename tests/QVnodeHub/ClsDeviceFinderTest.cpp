#include "ClsDeviceFinder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "QVPaths.h"

namespace fs = std::filesystem;

namespace {

// A program folder of its own (QV_BIN_DIR) with a device folder, a documents folder and a project
// folder, each holding user device files.
class DeviceFinder : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("qv_finder_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin/Device/User");
        fs::create_directories(root / "docs/opVestral/Device/user");
        fs::create_directories(root / "docs/Quorvista/Device/user");
        fs::create_directories(root / "proj/Device/user");
        saved = getenv("QV_BIN_DIR") ? getenv("QV_BIN_DIR") : "";
        setenv("QV_BIN_DIR", (root / "bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("QV_BIN_DIR", saved.c_str(), 1);
        fs::remove_all(root);
    }
    void Touch(const fs::path& p) { std::ofstream(p) << "<x/>"; }
    TDeviceFileFind Find(const std::string& name, int runMode) {
        return FindProjectDeviceFile(name, runMode, (root / "proj/x.qvp").string(), (root / "docs").string());
    }
    fs::path root;
    std::string saved;
};

TEST_F(DeviceFinder, UserFilesInSearchOrder) {
    Touch(root / "proj/Device/user/A.udv");
    EXPECT_EQ(Find("A.udv", 1).Path, (root / "proj/Device/user/A.udv").string());
    Touch(root / "docs/opVestral/Device/user/A.udv");
    EXPECT_EQ(Find("A.udv", 2).Path, (root / "docs/opVestral/Device/user/A.udv").string());
    // Run mode 0 looks in the other product folder, so the project folder's copy wins.
    EXPECT_EQ(Find("A.udv", 0).Path, (root / "proj/Device/user/A.udv").string());
    Touch(root / "bin/Device/User/A.udv");
    const TDeviceFileFind first = Find("A.UDV", 1);
    EXPECT_TRUE(first.Found && first.User);
    EXPECT_EQ(fs::path(first.Path).parent_path(), root / "bin/Device/User");
}

// The tool editions have product folders of their own (their logs go there), but no device library:
// a user file below their folder is never found.
TEST_F(DeviceFinder, ToolEditionsSearchNoDocumentsFolder) {
    for (const auto& [mode, word] : {std::pair{10, "opKinara"}, std::pair{11, "opLumiro"},
                                     std::pair{14, "opTrevane"}, std::pair{15, "opSkelda"}}) {
        fs::create_directories(root / "docs" / word / "Device/user");
        Touch(root / "docs" / word / "Device/user/T.udv");
        const TDeviceFileFind f = Find("T.udv", mode);
        EXPECT_FALSE(f.Found) << "run mode " << mode << ": " << f.Path;
        EXPECT_EQ(fs::path(f.LastFolder), root / "proj/Device/user") << "run mode " << mode;
    }
}

TEST_F(DeviceFinder, MissingUserFileNamesTheLastFolder) {
    const TDeviceFileFind f = Find("Gone.udv", 1);
    EXPECT_FALSE(f.Found);
    EXPECT_EQ(fs::path(f.LastFolder), root / "proj/Device/user");
}

TEST_F(DeviceFinder, DeviceFilesAreTakenFromTheDeviceFolderUntested) {
    const TDeviceFileFind f = Find("Nowhere.dev", 1);
    EXPECT_TRUE(f.Found);
    EXPECT_FALSE(f.User);
    EXPECT_EQ(fs::path(f.Path), root / "bin/Device/Nowhere.dev");
}

TEST_F(DeviceFinder, StoredFoldersAreDropped) {
    Touch(root / "bin/Device/User/B.udv");
    EXPECT_EQ(DeviceFileName("C:\\x\\y\\B.udv"), "B.udv");
    EXPECT_EQ(fs::path(Find("..\\..\\B.udv", 1).Path).parent_path(), root / "bin/Device/User");
    EXPECT_EQ(fs::path(Find("../../etc/passwd.dev", 1).Path), root / "bin/Device/passwd.dev");
}

} // namespace
