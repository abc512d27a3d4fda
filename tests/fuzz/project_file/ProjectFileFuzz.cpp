// Fuzz target of the project file and the project list: the input is a project file, opened by the
// project file object into the project window (with the main window's work spaces; no plug-ins, so
// what is fuzzed is the projects area's own reading of General, UserTag, WorkSpace and UIList).
// A read project is saved, opened and saved again: the second save gives the bytes of the first.
// The same bytes are then read as the project list's catalogue. Only the file errors may escape.
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "../FuzzSupport.h"
#include "ClsHostWiring.h"
#include "ClsProjectFile.h"
#include "ClsProjectListModel.h"
#include "ClsWorkSpaceManager.h"
#include "FormProject.h"

namespace {
struct THost {
    QMainWindow Main;
    QScrollArea* Box = nullptr;
    std::unique_ptr<TWorkSpaceManager> Spaces;
    std::unique_ptr<TfrmProject> Project;
    TProjectFile File;
    TProjectListModel List;

    THost() {
        auto* panel = new QDockWidget("Main", &Main);
        auto* fill = new QWidget(panel);
        auto* layout = new QVBoxLayout(fill);
        Box = new QScrollArea(fill);
        layout->addWidget(Box);
        panel->setWidget(fill);
        Main.addDockWidget(Qt::TopDockWidgetArea, panel);
        Spaces = std::make_unique<TWorkSpaceManager>(&Main, Box);
        Project = std::make_unique<TfrmProject>();
        Project->SetWorkSpaceManager(Spaces.get());
        THostWiring::Sections(File, nullptr, nullptr, Project.get());
    }
};

THost* host = nullptr;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QV_BIN_DIR", ScratchFolder().c_str(), 1); // an empty program folder: no tools, no views
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(*argc, *argv);
    host = new THost;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = ScratchFile("fuzz.qvp", bytes);
    try {
        host->File.LoadFromFile(path);
        Require(host->File.FileName() == path, "a read file is the current file");
        Require(host->Spaces->GetCount() >= 1, "the first work space stays");
        Require(host->Project->WorkSpaceNodes().size() == size_t(host->Spaces->GetCount()),
                "one node per work space");
        const std::string first = ScratchFolder() + "/first.qvp";
        const std::string second = ScratchFolder() + "/second.qvp";
        host->File.SaveToFile(first);
        host->File.LoadFromFile(first);
        host->File.SaveToFile(second);
        Require(ReadAll(first) == ReadAll(second), "a saved project reads back as saved");
    } catch (const EProjectFile& e) {
        Require(!e.Reason.empty(), "a refused file says why");
    }

    const std::string list = ScratchFile("Projects.xml", bytes);
    if (host->List.Load(list)) {
        const size_t rows = host->List.AllRows().size();
        Require(host->List.AddFolder("7 Days") != nullptr, "a readable list takes a folder");
        Require(host->List.Load(list), "the written list reads again");
        Require(host->List.AllRows().size() == rows + 1, "the folder is kept");
    } else {
        Require(!host->List.CanChange(), "an unreadable list refuses changes");
        Require(ReadAll(list) == bytes, "an unreadable list is not written");
    }
    return 0;
}
