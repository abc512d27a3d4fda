// Fuzz target of the motion tool's files opened through its windows, on the host of the motion
// edition with the tool and the built plug-ins loaded: the same bytes as the layout file
// (VXlayout.xml: the layout list read as the start-up reads it, the default applied, each named
// layout chosen on the View tab), the project list (MotionProjects.xml, shown by the project-list
// window with every row clicked), a motion project (.vxp) opened by the main window with the
// devices it names and saved again, and a download file (.vkd) opened by the Download window.
// The dock site's arrangement stays one the check takes.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QMainWindow>
#include <filesystem>
#include <fstream>

#include "../FuzzQt.h"
#include "../FuzzSupport.h"
#include "../main_window/MainFuzzHost.h"
#include "ClsDockState.h"
#include "ClsMotionManager.h"
#include "ClsProjectListModel.h"
#include "ClsVXProjectFile.h"
#include "FormDownload.h"
#include "FormMain.h"
#include "FormMainTravicon.h"
#include "FormMotionPrjList.h"
#include "FormMySystem.h"

namespace {
TfrmMainVX* vx = nullptr;
std::string saveAs; // the file the next save dialog chooses

void Write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

void RequireArrangementReadable() {
    Require(TDockState::Readable(vx->FDockSite->saveState()), "the dock site's arrangement is readable");
}

void Layouts(std::string_view bytes) {
    Write(vx->FLayoutFileName, bytes);
    vx->cbbLayout->clear();
    vx->LoadLayoutList();
    vx->ApplyDefaultLayout(3);
    RequireArrangementReadable();
    for (int i = 0; i < std::min(vx->cbbLayout->count(), 8); ++i) {
        vx->cbbLayout->setCurrentIndex(i);
        emit vx->cbbLayout->activated(i);
        RequireArrangementReadable();
    }
}

void ProjectList(std::string_view bytes) {
    Write(FuzzProgramFolder() + "/" + TfrmMotionPrjList::ListFile, bytes);
    TfrmMotionPrjList& list = *vx->frmMotionPrjList;
    list.LoadProjectList();
    const std::vector<TProjectListRow*> rows = list.Model().AllRows();
    for (size_t i = 0; i < rows.size() && i < 16; ++i)
        list.ClickRow(rows[i]);
    list.ClickRow(nullptr);
}

void Project(std::string_view bytes) {
    const std::string path = ScratchFile("fuzz.vxp", bytes);
    if (!vx->LoadProject(path))
        return;
    QCoreApplication::processEvents();
    Require(vx->ProjectFile().FileName() == path, "an opened project is the project's file");
    const std::string saved = ScratchFolder() + "/saved.vxp";
    std::filesystem::remove(saved);
    saveAs = saved;
    if (vx->btnSaveasPrjClick()) {
        Require(std::filesystem::exists(saved), "a project saved is written");
        Require(vx->LoadProject(saved), "and opens again");
        QCoreApplication::processEvents();
    }
    vx->FModified = false;
    vx->btnProjectNewClick();
}

void Download(std::string_view bytes) {
    vx->frmDownload->LoadDownloadFile(ScratchFile("fuzz.vkd", bytes));
    QCoreApplication::processEvents();
    vx->frmDownload->ClearSaved();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    TfrmMain& main = StartFuzzMainWindow(true, argc, argv, "-popkinara", {"QV_Travicon.so"});
    Require(bool(main.frmMySystem->HMILink), "the motion tool is connected");
    vx = static_cast<TfrmMainVX*>(main.frmMySystem->HMILink.Object);
    vx->FileDialog = [](const std::string&, const std::string&, const std::string&, const std::string&,
                        bool save) { return save ? std::exchange(saveAs, std::string()) : std::string(); };
    Require(RunEventsUntil([] { return !vx->FStarting && !vx->FLayoutFileName.empty(); }, 30000),
            "the motion window started");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Layouts(bytes);
    ProjectList(bytes);
    Project(bytes);
    Download(bytes);
    return 0;
}
