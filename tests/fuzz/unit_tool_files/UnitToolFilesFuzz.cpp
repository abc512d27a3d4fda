// Fuzz target of the unit tools' files applied to the shipped device models: the input is opened as
// a property file (.prx) by the parameter-copy window and as a mask file (.msk) and a user-group
// file (.pau) by the mask window, each on a unit (not connected) of every device file of the program
// folder, as their Open buttons do. What a window takes it saves; the saved file opens and saves the
// same again. A file that is refused changes nothing.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../FuzzSupport.h"
#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsMaskFile.h"
#include "ClsParamValue.h"
#include "ClsPropFile.h"
#include "FormPropCopy.h"
#include "FormUserGroup.h"

namespace fs = std::filesystem;

namespace {
struct TModelUnit {
    explicit TModelUnit(const std::string& file) {
        Require(Device.Load(file), "a shipped device file loads");
        Unit = std::make_unique<TDeviceUnit>(&Device, 1, -1, -1, -1, "", nullptr, nullptr);
        Unit->SetDevice(false);
    }
    TDeviceXML Device;
    std::unique_ptr<TDeviceUnit> Unit;
};

std::vector<std::unique_ptr<TModelUnit>> units;

std::string Text(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    char buffer[4096];
    for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        text.append(buffer, n);
    if (f)
        std::fclose(f);
    return text;
}

std::vector<int64_t> ValuesOf(TfrmPropCopy& form) {
    std::vector<int64_t> values;
    for (const TParamValue* v : form.Values())
        values.push_back(v->Value);
    return values;
}

// What a property file gives the form: everything but the value texts.
std::string Values(const TPropFileData& d) {
    std::string text = d.ModelName + "|" + std::to_string(d.Interval) + "|" + std::to_string(d.FrameTime) +
                       "|" + std::to_string(d.SWVer) + "|" + std::to_string(d.HWVer) + "|";
    const auto value = [&text](const TPropFileValue& v) {
        text +=
            std::to_string(v.Index) + "," + std::to_string(v.SimpleDot) + "," + std::to_string(v.Dec) + ";";
    };
    for (const TPropFileSet& set : d.Sets) {
        text += set.Grouped ? "G" : "S";
        if (set.Grouped)
            for (const TPropFileValue& member : set.Members)
                value(member);
        else
            value(set.Single);
    }
    for (const int32_t user : d.UserGroups)
        text += "u" + std::to_string(user);
    return text;
}

void PropertyFile(TModelUnit& m, const std::string& path) {
    TfrmPropCopy form;
    form.SetDevice(&m.Device, {m.Unit.get()}, false, false);
    const bool hadSource = form.Source().Valid;
    const std::vector<int64_t> before = ValuesOf(form);
    std::string error;
    if (!form.LoadPropFile(path, &error)) {
        Require(!error.empty(), "a refused property file says why");
        Require(form.Source().Valid == hadSource && ValuesOf(form) == before, "and changes nothing");
        return;
    }
    const std::string first = ScratchFolder() + "/first.prx";
    const std::string second = ScratchFolder() + "/second.prx";
    Require(form.SavePropFile(first, &error), "taken values are saved");
    TPropFileData back;
    Require(TPropFile::Read(first, back, error), "the saved file reads");
    Require(form.LoadPropFile(first, &error), "and opens");
    Require(form.SavePropFile(second, &error), "and saves again");
    // The value texts are for the file's reader (a value neither read nor opened has none); the
    // rest is the same.
    TPropFileData again;
    Require(TPropFile::Read(second, again, error), "the second file reads");
    Require(Values(back) == Values(again), "a saved property file opens and saves the same values");
}

void MaskFiles(TModelUnit& m, const std::string& path) {
    TDeviceBase* model = m.Unit->FDeviceBase;
    if (!model)
        return;
    TfrmUserGroup form;
    form.SetUnit(m.Unit.get());
    form.SetParaMask(&model->Masks);
    std::string error;
    const std::string first = ScratchFolder() + "/first.msk";
    const std::string second = ScratchFolder() + "/second.msk";
    std::vector<int32_t> hidden;
    for (const TMBParaMaskList& e : model->Masks)
        hidden.push_back(e.Hide);
    if (form.OpenMask(path, &error)) {
        Require(form.SaveMask(first, &error), "an opened mask is saved");
        TMaskFileData back;
        Require(TMaskFile::ReadMask(first, back, error), "the saved mask reads");
        Require(back.Hide.size() == size_t(model->Masks.count), "one flag per mask entry");
        Require(form.OpenMask(first, &error) && form.SaveMask(second, &error), "and opens and saves again");
        Require(Text(first) == Text(second), "a saved mask file opens and saves the same bytes");
    } else {
        std::vector<int32_t> now;
        for (const TMBParaMaskList& e : model->Masks)
            now.push_back(e.Hide);
        Require(now == hidden, "a mask file that is not opened changes no flag");
    }

    form.SetUserGroup(&model->UserGroups);
    const std::string users = ScratchFolder() + "/first.pau";
    const std::string usersAgain = ScratchFolder() + "/second.pau";
    const std::vector<int> listed = form.Users().List();
    if (form.OpenUserGroup(path, &error)) {
        Require(form.Users().List().size() <= size_t(std::max(model->UserGroupNum, 0)),
                "no more users than the registers hold");
        Require(form.SaveUserGroup(users, &error), "an opened user group is saved");
        Require(form.OpenUserGroup(users, &error) && form.SaveUserGroup(usersAgain, &error),
                "and opens and saves again");
        Require(Text(users) == Text(usersAgain), "a saved user-group file opens and saves the same bytes");
    } else {
        Require(form.Users().List() == listed, "a user-group file that is not opened changes nothing");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* application = new QApplication(*argc, *argv);
    // The question before a file of another model is answered at once (closed: not opened).
    auto* answer = new QTimer(application);
    QObject::connect(answer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    answer->start(1);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(fs::path(QV_BIN_DIR) / "Device"))
        if (e.is_regular_file() && (e.path().extension() == ".dev" || e.path().extension() == ".udv"))
            units.push_back(std::make_unique<TModelUnit>(e.path().string()));
    Require(!units.empty(), "the program folder has device files");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = ScratchFile("open.prx", bytes);
    for (const auto& m : units) {
        PropertyFile(*m, path);
        MaskFiles(*m, path);
    }
    return 0;
}
