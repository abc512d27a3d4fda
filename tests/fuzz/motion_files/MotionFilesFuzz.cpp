// Fuzz target of the motion tool's files read by its own readers, the same bytes as each kind: a
// drive program file (.vkp) against the command table of every drive series, the two-axis
// controller's .vkp and its older editor's .dat (read, and opened by a device of the class offline
// as its Program window's Open does), the serial controller's .vkp and its own .nvd (the same), a
// download file (.vkd), a motion project file (.vxp, and its summary as the project list reads it)
// and the layout file (VXlayout.xml). What a reader takes writes back to a text that reads the same.
#include <QApplication>
#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>

#include "../FuzzQt.h"
#include "../FuzzSupport.h"
#include "ClsDockState.h"
#include "ClsDownloadFile.h"
#include "ClsDriveProgramFile.h"
#include "ClsKtr9ControllerFile.h"
#include "ClsKtr9ProgramFile.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsMotionLayoutFile.h"
#include "ClsProjectListModel.h"
#include "ClsStepImage.h"
#include "ClsStepImageClMt.h"
#include "ClsVXProjectFile.h"

namespace {

// Both devices are created once at start-up and reused for all inputs, so state left by one input
// can carry over into the next.
TVX_DeviceKTR_7R* twoAxis = nullptr;
TVX_DeviceKTR_9* serial = nullptr;

void DriveProgram(const std::string& bytes) {
    // Static, so the four tables are built on the first input and shared by later ones.
    static const TProgTypes tables[] = {DriveCommandTable(false, "Empty"), DriveCommandTable(true, "Empty"),
                                        ClCommandTable("Empty"), MtCommandTable("Empty")};
    for (const TProgTypes& types : tables) {
        TDriveProgramFile file;
        std::string error;
        if (!file.Read(bytes, types, error)) {
            Require(!error.empty(), "a refused program file says why");
            continue;
        }
        // The reference is the text written after the first read, not the input itself, so the
        // input may differ in form from what is written; from then on, reading and writing must
        // change nothing.
        const std::string text = file.Text();
        TDriveProgramFile again;
        Require(again.Read(text, types, error), "a written program file reads");
        Require(again.Text() == text, "and writes the same");
    }
}

void TwoAxisProgram(const std::string& bytes) {
    std::vector<TVX_DeviceKTR_7R::TFileRow> rows;
    bool parameters = false;
    std::string model, error;
    if (TVX_DeviceKTR_7R::ReadProgramFile(bytes, rows, parameters, model, error)) {
        const std::string text = TVX_DeviceKTR_7R::ProgramFileText(rows, 1, {});
        std::vector<TVX_DeviceKTR_7R::TFileRow> back;
        Require(TVX_DeviceKTR_7R::ReadProgramFile(text, back, parameters, model, error),
                "a written two-axis program reads");
        Require(TVX_DeviceKTR_7R::ProgramFileText(back, 1, {}) == text, "and writes the same");
    } else {
        Require(!error.empty(), "a refused two-axis program says why");
    }
    // The device opens the bytes whether or not the reader above took them, and its result is not
    // checked: these calls just have to return. The same bytes go in under both extensions.
    twoAxis->OpenProgramFile(ScratchFile("fuzz.vkp", bytes));
    twoAxis->OpenProgramFile(ScratchFile("fuzz.dat", bytes));
}

void SerialProgram(const std::string& bytes) {
    // The same bytes are read once with the parameters flag clear and once with it set, and the
    // text is read back with the flag it was first read with.
    for (const bool parameters : {false, true}) {
        TKtr9ProgramFile file;
        std::string error;
        if (!file.Read(bytes, parameters, error)) {
            Require(!error.empty(), "a refused controller program says why");
        } else {
            const std::string text = file.Text();
            TKtr9ProgramFile again;
            Require(again.Read(text, parameters, error), "a written controller program reads");
            Require(again.Text() == text, "and writes the same");
        }
        // For this format just the refusal is checked; nothing is written back.
        TKtr9ControllerFile own;
        if (!own.Read(bytes, parameters, error))
            Require(!error.empty(), "a refused controller file says why");
    }
    TKtr9ControllerFile header;
    std::string error;
    // The outcome is ignored, since a header may be taken or refused; the call is made to run the
    // header reader on arbitrary bytes.
    header.ReadHeader(bytes, error);
    serial->OpenProgramFile(ScratchFile("fuzz.vkp", bytes));
    serial->OpenProgramFile(ScratchFile("fuzz.nvd", bytes));
}

void DownloadFile(const std::string& bytes) {
    TDownloadFile file;
    std::string error;
    if (!file.Load(ScratchFile("fuzz.vkd", bytes), error)) {
        Require(!error.empty(), "a refused download file says why");
        return;
    }
    // Lists the device models in file order, so comparing two lists checks count, order and names
    // together. The result of ModelClass is dropped; it is called to run the lookup on names that
    // come from the input.
    const auto models = [](const TDownloadFile& f) {
        std::vector<std::string> names;
        for (const pugi::xml_node device : f.Devices()) {
            names.push_back(TDownloadFile::ModelOf(device));
            TDownloadFile::ModelClass(names.back());
        }
        return names;
    };
    const std::string saved = ScratchFolder() + "/saved.vkd";
    Require(file.Save(saved, error), "a read download file is written");
    TDownloadFile again;
    Require(again.Load(saved, error), "and reads");
    Require(models(again) == models(file), "with its devices");
    // Taken from the reloaded file before it is saved again, so the comparison below is between
    // two files that have each been through a save.
    const std::string text = again.Text();
    Require(again.Save(saved, error), "and is written again");
    TDownloadFile third;
    Require(third.Load(saved, error) && third.Text() == text, "the same");
}

void ProjectFile(const std::string& bytes) {
    const std::string path = ScratchFile("fuzz.vxp", bytes);
    // Runs before the open and regardless of its outcome, so the summary reader also meets files
    // that the project reader refuses.
    TProjectListModel::ReadSummary(path, true);
    TVXProjectFile file;
    std::string error;
    size_t visited = 0;
    // Reads the name of each child of the root it is handed, which touches the nodes; the sum
    // itself is not checked.
    file.AddLoadListener([&visited](pugi::xml_node root) {
        for (const pugi::xml_node node : root.children())
            visited += std::string_view(node.name()).size();
    });
    if (!file.Open(path, &error)) {
        Require(!error.empty() && file.FileName().empty(), "a refused project opens nothing and says why");
        return;
    }
    const std::string saved = ScratchFolder() + "/saved.vxp";
    Require(file.Save(saved, &error), "an opened project is saved");
    // The same object opens its own saved file, replacing the project it holds.
    Require(file.Open(saved, &error), "and opens again");
}

void LayoutFile(const std::string& bytes) {
    const std::string path = ScratchFile("VXlayout.xml", bytes);
    std::vector<std::string> names;
    std::string error;
    // The two readers must agree: a file whose names cannot be listed must also be refused when a
    // layout is read from it.
    if (!TMotionLayoutFile::LoadNames(path, names, &error)) {
        Require(!error.empty(), "an unreadable layout file says why");
        TMotionLayout layout;
        Require(!TMotionLayoutFile::Read(path, nullptr, layout, &error), "and applies nothing");
        return;
    }
    // A placeholder that makes the loop run one step further, where a null name is passed. With
    // two stored names, indexes 0 and 1 pass a name and index 2 passes null.
    names.push_back({}); // the default
    for (size_t i = 0; i < names.size() && i < 16; ++i) {
        TMotionLayout layout;
        // Either answer is accepted from both calls; the stored state comes from the input and
        // need not be a valid arrangement.
        if (TMotionLayoutFile::Read(path, i + 1 < names.size() ? &names[i] : nullptr, layout, &error))
            TDockState::Readable(layout.State);
    }
    const std::string name = "fuzz layout";
    // At most the first 64 input bytes, fewer if the input is shorter and none if it is empty.
    // They are raw bytes, so the file has to store arbitrary binary and return it unchanged.
    const QByteArray state = QByteArray::fromStdString(bytes.substr(0, 64));
    Require(TMotionLayoutFile::Save(path, &name, state, 3, 100, &error), "a readable layout file takes a layout");
    TMotionLayout back;
    Require(TMotionLayoutFile::Read(path, &name, back, &error) && back.State == state,
            "which reads back");
    // The numbers 3 and 100 given to Save come back as text.
    Require(back.Columns == "3" && back.Width == "100", "with its grid settings");
    Require(TMotionLayoutFile::Delete(path, {name}, &error), "and is deleted");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const std::string home = ScratchFolder() + "/home";
    std::filesystem::create_directories(home);
    // Set before the application and the devices are created, so that paths derived from the home
    // folder fall inside the scratch folder. These two replace existing values, whereas the
    // platform below is a default that a value already in the environment overrides.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Has to exist before any widget is made, and is never deleted, so it lasts as long as the two
    // devices.
    auto* application = new QApplication(*argc, *argv);
    AnswerModalsAtOnce(application);
    twoAxis = new TVX_DeviceKTR_7R;
    serial = new TVX_DeviceKTR_9;
    serial->m_ModelName = "KTR-9B";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built with an explicit size, so zero bytes in the input are kept and do not end the string.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    DriveProgram(bytes);
    TwoAxisProgram(bytes);
    SerialProgram(bytes);
    DownloadFile(bytes);
    ProjectFile(bytes);
    LayoutFile(bytes);
    return 0;
}
