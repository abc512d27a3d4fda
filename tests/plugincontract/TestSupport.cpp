#include "TestSupport.h"

#include <QApplication>
#include <dlfcn.h>

#include <gtest/gtest.h>

std::string DoublesDir() {
    return PCT_PLUGIN_DIR;
}
std::string DoublePath(const std::string& name) {
    return DoublesDir() + name + ".so";
}
std::string ProbePath() {
    return PCT_SHELL_DIR "pct_ShellProbe.so";
}
std::string TapPath() {
    return QV_BIN_DIR "/Plugin/QVtapNode.so";
}

bool IsLoaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

// The application object lives from before the first test to after the last: Qt must not be torn
// down by static destructors at exit.
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        App = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { App.reset(); }

private:
    int argc = 1;
    char name[20] = "test_plugincontract";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> App;
};
const auto* const appEnvironment = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);
