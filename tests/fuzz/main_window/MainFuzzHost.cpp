#include "MainFuzzHost.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../common/MainWindowStart.h"
#include "../../common/ProgramFolderCopy.h"
#include "../FuzzSupport.h"
#include "ClsProjectFile.h"
#include "FormMain.h"
#include "FormProject.h"

namespace {
TfrmMain* window = nullptr;
TCommandParam* param = nullptr; // lives as long as the process: never torn down at exit
std::string folder;
std::string saveAs; // the file the next save dialog chooses

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

std::string FuzzFileText(const std::string& path) {
    return Text(path);
}

const std::string& FuzzProgramFolder() {
    return folder;
}

TfrmMain& StartFuzzMainWindow(bool plugins, int* argc, char*** argv, const std::string& runMode,
                              const std::vector<std::string>& tools) {
    if (window)
        return *window;
    folder = ScratchFolder() + "/bin";
    MakeProgramFolderCopy(QV_BIN_DIR, folder, plugins);
    for (const std::string& tool : tools)
        std::filesystem::create_symlink(std::string(QV_BIN_DIR) + "/tools/" + tool, folder + "/tools/" + tool);
    std::filesystem::create_directories(folder + "/home");
    setenv("QV_BIN_DIR", folder.c_str(), 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/home/.config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* application = new QApplication(*argc, *argv);
    // The plug-ins stay mapped for the life of the process: the host loads and frees some of them,
    // and libFuzzer keeps the coverage counters of every library it saw loaded.
    if (plugins)
        for (const std::filesystem::directory_entry& e :
             std::filesystem::directory_iterator(folder + "/Plugin"))
            Require(dlopen(e.path().c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr, "a plug-in loads");
    for (const std::string& tool : tools)
        Require(dlopen((folder + "/tools/" + tool).c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr, "a tool loads");
    // Every modal window (a message box, a question) is closed as soon as its loop runs.
    auto* answer = new QTimer(application);
    QObject::connect(answer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    answer->start(1);
    bool started = false;
    param = StartMainWindow({runMode}, window, started).release();
    Require(window != nullptr && started, "the main window started");
    window->FileDialog = [](const std::string&, const std::string&, const std::string&, const std::string&,
                            bool save) {
        return save ? std::exchange(saveAs, std::string()) : std::string();
    };
    return *window;
}

int FuzzProjectFile(const uint8_t* data, size_t size) {
    TfrmMain& main = *window;
    const std::string path =
        ScratchFile("fuzz.qvp", std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string before = main.ProjectFileName();
    if (!main.OpenProject(path)) {
        Require(main.ProjectFileName() == before, "a file that does not open leaves the project");
        return 0;
    }
    main.TimerFileOpenDoIt->stop(); // the automatic run of a project is not what is read here
    Require(main.ProjectFileName() == path, "an opened file is the project's file");
    const std::string first = ScratchFolder() + "/first.qvp";
    const std::string second = ScratchFolder() + "/second.qvp";
    const auto save = [&main](const std::string& to) {
        std::filesystem::remove(to);
        saveAs = to;
        main.actSaveasPrjExecute();
        return main.ProjectFileName() == to && std::filesystem::exists(to);
    };
    Require(save(first), "an opened project is saved");
    Require(main.OpenProject(first), "a saved project opens");
    main.TimerFileOpenDoIt->stop();
    Require(save(second), "and is saved again");
    Require(Text(first) == Text(second), "a saved project reads back as saved");
    return 0;
}
