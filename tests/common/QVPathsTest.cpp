/*
 * Checks path lookup that ignores letter case, and the choice of the folders for the program and
 * its data. The fixture builds a small tree in a temporary folder, and lookups must return names
 * as they are spelled on disk. The folder tests steer the code through QV_BIN_DIR and
 * XDG_DATA_HOME, so each override object has to stay alive across the calls it is meant to affect.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "QVPaths.h"

namespace {

// Sets an environment variable for the life of the object.
class TEnvOverride {
public:
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not survive the change. The name is kept as a bare pointer and must outlive the object, as a
    // string literal does.
    TEnvOverride(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name))
            saved = old;
        setenv(name, value.c_str(), 1);
    }
    ~TEnvOverride() {
        // Unset and empty are different states: with nothing saved the variable is removed again,
        // not set to "".
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

class QVPaths : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test works on a folder that
        // was never made.
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        QDir(dir.path()).mkpath("Device/User");
        QDir(dir.path()).mkpath("Plugin");
        // The folders have to exist by now: an ofstream creates the file but not the folders above
        // it.
        Touch("Device/User/MyDev.udv");
        Touch("Plugin/QVportLink.so");
        Touch("Config.INI");
    }
    // Creates or truncates the file and writes its relative path into it. The temporary stream
    // closes at the end of the statement, so the file is complete on return.
    void Touch(const std::string& rel) { std::ofstream(root + "/" + rel) << rel; }

    QTemporaryDir dir;
    std::string root;
};

} // namespace

TEST_F(QVPaths, FindNoCaseFindsEntriesOfAnyCase) {
    EXPECT_EQ(FindNoCase(root, "device"), root + "/Device");
    EXPECT_EQ(FindNoCase(root, "config.ini"), root + "/Config.INI");
    EXPECT_EQ(FindNoCase(root, "Config.INI"), root + "/Config.INI");
    // A trailing slash on the folder must not be doubled in the result.
    EXPECT_EQ(FindNoCase(root + "/", "PLUGIN"), root + "/Plugin");
    EXPECT_EQ(FindNoCase(root, "missing.ini"), "");
    EXPECT_EQ(FindNoCase(root, ""), "");
    EXPECT_EQ(FindNoCase(root, "Device/User"), ""); // one name, not a path
    EXPECT_EQ(FindNoCase(root + "/nowhere", "x"), "");
}

TEST_F(QVPaths, ExactNameWinsOverOtherCaseVariants) {
    Touch("b.txt");
    Touch("B.txt");
    EXPECT_EQ(FindNoCase(root, "b.txt"), root + "/b.txt");
    EXPECT_EQ(FindNoCase(root, "B.txt"), root + "/B.txt");
    // Neither file matches exactly, so name order decides: 'B' (0x42) sorts before 'b' (0x62).
    EXPECT_EQ(FindNoCase(root, "B.TXT"), root + "/B.txt"); // first in name order
}

TEST_F(QVPaths, StoredPathsResolveInsideTheBase) {
    EXPECT_EQ(FindPathNoCase(root, "DEVICE\\user\\mydev.UDV"), root + "/Device/User/MyDev.udv");
    // Folders that exist take their spelling on disk and the missing last name keeps the caller's,
    // so a new file lands in the existing folder and not in a second one differing only in case.
    EXPECT_EQ(FindPathNoCase(root, "device/USER/New.udv"), root + "/Device/User/New.udv");
    EXPECT_EQ(FindPathNoCase(root, "NewFolder\\device"), root + "/NewFolder/device");
    // Steps above the base are dropped, which leaves etc/passwd to be looked up below root.
    EXPECT_EQ(FindPathNoCase(root, "..\\..\\etc\\passwd"), root + "/etc/passwd");
    // The folder x does not exist; the ".." after it cancels it, and the leading slash still means
    // the base.
    EXPECT_EQ(FindPathNoCase(root, "/plugin/./x/../QVPORTLINK.so"), root + "/Plugin/QVportLink.so");
    EXPECT_EQ(FindPathNoCase(root, ""), root);
}

TEST(QVPathsText, NormalizeStoredPath) {
    // Runs of separators shrink to one slash, except the pair that opens a server share; a
    // trailing slash stays.
    const std::pair<const char*, const char*> cases[] = {
        {"Device\\User\\a.udv", "Device/User/a.udv"},
        {"a//b\\\\c", "a/b/c"},
        {"\\\\server\\share\\x", "//server/share/x"},
        {"/abs/path/", "/abs/path/"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(NormalizeStoredPath(in), out) << in;
}

TEST_F(QVPaths, ProgramFolderFollowsTheOverride) {
    const TEnvOverride bin("QV_BIN_DIR", root + "/");
    EXPECT_EQ(ProgramFolder(), root);
    EXPECT_EQ(ProgramFile("device\\USER\\mydev.udv"), root + "/Device/User/MyDev.udv");
    EXPECT_EQ(ProgramFile("lang"), root + "/lang");
}

TEST(QVPathsText, ProgramFolderIsTheExecutablesFolder) {
    // An empty override counts as none. The check relies on the test binary being named
    // test_common.
    const TEnvOverride bin("QV_BIN_DIR", "");
    const std::string folder = ProgramFolder();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder + "/test_common"))) << folder;
}

TEST_F(QVPaths, DataFolderIsTheProgramFolderWhenWritable) {
    const TEnvOverride bin("QV_BIN_DIR", root);
    EXPECT_EQ(DataFolder(), root);
    EXPECT_EQ(DataFile("config.ini"), root + "/Config.INI");
}

TEST_F(QVPaths, DataFolderMovesToTheUserFolderWhenProgramFolderIsReadOnly) {
    // Not even root can create files below a regular file.
    const TEnvOverride bin("QV_BIN_DIR", root + "/Config.INI/bin");
    const TEnvOverride data("XDG_DATA_HOME", root + "/home-data");
    const std::string folder = DataFolder();
    // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the folder's name open.
    EXPECT_EQ(folder.rfind(root + "/home-data/", 0), 0u) << folder;
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
    EXPECT_EQ(DataFile("TempLog\\a.qdf"), folder + "/TempLog/a.qdf");
}

TEST_F(QVPaths, ShippedFileIsCopiedIntoTheUserFolder) {
    // A read-only file system that has files in it: the process's own /proc folder.
    const TEnvOverride bin("QV_BIN_DIR", "/proc/self");
    const TEnvOverride data("XDG_DATA_HOME", root + "/home-data");
    // STATUS finds /proc/self/status whatever its case, and the copy takes the name as it is on
    // disk.
    const std::string path = DataFile("STATUS");
    EXPECT_EQ(path, DataFolder() + "/status");
    QFile copy(QString::fromStdString(path));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << path;
    EXPECT_TRUE(copy.readAll().startsWith("Name:"));
    // A name with no shipped file still yields a path in the user folder, but nothing is created
    // there.
    EXPECT_EQ(DataFile("no-such-file"), DataFolder() + "/no-such-file");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(DataFolder() + "/no-such-file")));
}

TEST_F(QVPaths, LocalAppDataDirIsCreated) {
    const TEnvOverride data("XDG_DATA_HOME", root + "/not/yet/there");
    const std::string folder = GetLocalAppDataDir("opRemora");
    EXPECT_EQ(folder, root + "/not/yet/there/opRemora/");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
}
