// Fuzz target of an analysis project (.qlp) opened by the analysis program's main window: its dock
// layout restored, its sources opened (with and without them, as the open dialog's choice has it),
// its work spaces made and every window it names rebuilt from its own layout. "@DATA@" in the input
// names a folder of the process's own with a host log, both recorder models, an H4LS file and a
// SQLite database (the files of data/, copied afresh for every input). A project that opens is
// saved and opened again: the second opening gives the windows and work spaces of the first.
#include <QApplication>
#include <QDockWidget>
#include <filesystem>
#include <string>

#include "../../common/ProgramFolderCopy.h"
#include "../FuzzQt.h"
#include "../FuzzSupport.h"
#include "ClsDockState.h"
#include "ClsWorkSpaceManager.h"
#include "FormMain.h"

namespace fs = std::filesystem;

namespace {
lens::TfrmMain* window = nullptr;
std::string data;

void CopyData() {
    for (const fs::directory_entry& e : fs::directory_iterator(QV_FUZZ_DATA_DIR))
        fs::copy_file(e.path(), fs::path(data) / e.path().filename(), fs::copy_options::overwrite_existing);
}

std::string WithDataFolder(std::string text) {
    static const std::string mark = "@DATA@";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + data.size()))
        text.replace(at, mark.size(), data);
    return text;
}

struct TShape {
    int Windows = 0;
    int WorkSpaces = 0;
};

TShape Shape() {
    return {int(window->Session.Windows.count), window->WorkSpaces ? window->WorkSpaces->GetCount() : 0};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string folder = ScratchFolder() + "/bin";
    MakeProgramFolderCopy(QV_BIN_DIR, folder, false);
    fs::create_directories(folder + "/home");
    data = ScratchFolder() + "/data";
    fs::create_directories(data);
    setenv("QV_BIN_DIR", folder.c_str(), 1);
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/home/.config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program's own command line only: the start-up opens the files named on it.
    static int arguments = 1;
    static char* program[] = {(*argv)[0], nullptr};
    auto* application = new QApplication(arguments, program);
    AnswerModalsAtOnce(application);
    window = new lens::TfrmMain(lens::TSplashCalls{});
    bool started = false;
    QObject::connect(window, &lens::TfrmMain::StartupFinished, [&started] { started = true; });
    window->resize(1000, 700);
    window->show();
    Require(RunEventsUntil([&started] { return started; }, 30000), "the main window started");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    CopyData();
    const std::string path = ScratchFile("fuzz.qlp", WithDataFolder(text));
    const bool includeSources = size % 2 == 0;
    window->Session.SetNew(); // no save question for what the last input left
    if (!window->OpenProject(path, includeSources))
        return 0;
    QCoreApplication::processEvents();
    Require(TDockState::Readable(window->SaveDockLayout()), "the window's arrangement stays readable");
    const TShape opened = Shape();
    const std::string saved = ScratchFolder() + "/saved.qlp";
    fs::remove(saved);
    if (!window->SaveProject(saved))
        return 0; // a window that cannot write its layout safely says so
    window->Session.SetNew();
    Require(window->OpenProject(saved, includeSources), "a saved project opens");
    QCoreApplication::processEvents();
    const TShape again = Shape();
    Require(again.WorkSpaces == opened.WorkSpaces, "with the work spaces it was saved with");
    Require(again.Windows == opened.Windows, "and its windows");
    window->Session.SetNew();
    return 0;
}
