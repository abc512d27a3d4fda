// Fuzz target of the main window's layout files: the input is the user layouts "daqlayout.xml" and
// then the dock arrangement "default.xml" of the program folder. The window reads the names, each
// user layout is restored onto the dock site as the layout list does, one is stored and read back;
// the arrangement is restored as the start-up does, saved and read back. A file that cannot be read
// is never written.
#include <QByteArray>
#include <QComboBox>
#include <QMainWindow>
#include <algorithm>
#include <fstream>

#include "../FuzzSupport.h"
#include "../main_window/MainFuzzHost.h"
#include "ClsDockState.h"
#include "ClsLayoutFiles.h"
#include "FormMain.h"

namespace {
TfrmMain* window = nullptr;

void Write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
}

void UserLayouts(std::string_view bytes) {
    const std::string path = window->layoutFile;
    Write(path, bytes);
    window->LoadLayoutNames();
    const TLayoutNames names = TLayoutFile::LoadNames(path);
    Require(window->cbbLayout->count() == int(names.Names.size()), "the list shows every name");
    if (!names.Error.empty()) {
        Require(FuzzFileText(path) == bytes, "an unreadable layout file is not written");
        return;
    }
    for (int i = 0; i < std::min(window->cbbLayout->count(), 8); ++i)
        window->cbbLayout->setCurrentIndex(i); // restores the layout of that name
    const QByteArray state = window->LMDDockSite1->saveState();
    Require(TDockState::Readable(state), "the window's own arrangement is readable");
    std::string error;
    TLayoutSite site;
    site.Names = {"WorkSpace"};
    Require(TLayoutFile::SaveLayout(path, "fuzz layout", state, site, &error),
            "a readable file takes a layout");
    QByteArray back;
    Require(TLayoutFile::ReadLayout(path, "fuzz layout", back, &error) && back == state,
            "the stored layout reads back");
    const TLayoutNames after = TLayoutFile::LoadNames(path);
    Require(after.Error.empty() && !after.Names.empty() && after.Names.back() == "fuzz layout",
            "its name is listed");
    Require(TLayoutFile::DeleteLayouts(path, {"fuzz layout"}, &error), "and can be deleted");
}

void DockArrangement(std::string_view bytes) {
    const std::string path = window->defaultLayoutFile;
    Write(path, bytes);
    QByteArray state;
    std::string error;
    if (TDockLayoutFile::Load(path, state, &error)) {
        if (TDockState::Readable(state)) // as the start-up restores it
            window->LMDDockSite1->restoreState(state);
    } else
        Require(!error.empty(), "an arrangement that is not read says why");
    const QByteArray now = window->LMDDockSite1->saveState();
    Require(TDockLayoutFile::Save(path, now, &error), "the arrangement is saved");
    QByteArray back;
    Require(TDockLayoutFile::Load(path, back, &error) && back == now, "and reads back");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    window = &StartFuzzMainWindow(false, argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UserLayouts(bytes);
    DockArrangement(bytes);
    return 0;
}
