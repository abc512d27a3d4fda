// Fuzz target of the tag-type files applied to real tags: the input is a file opened by both tag
// managers (the PLC sample's .ptf and the manual sample's .tmf) on a unit of their device, as Open
// does. A file that reads replaces the unit's tags with its own and saves as the tags it made; the
// saved file opens and saves the same bytes again. A file that does not read leaves the tags.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "../FuzzSupport.h"
#include "ClsScriptUnit.h"
#include "ClsTagTypeFile.h"
#include "FormManualManager.h"
#include "FormPLCManager.h"
#include "SerialPlayConst.h"

namespace {
struct TManaged {
    explicit TManaged(const char* script) : Device(script, false) {
        Require(Device.ScriptRun(true, true, true), "the sample runs");
        Unit = std::make_unique<TScriptUnit>(&Device);
        Unit->SetLinkData(&Link);
        const bool plc = Device.IOWizardType() == SerialPlay::iwPLCTags;
        if (plc)
            Manager = std::make_unique<TfrmPLCType>();
        else
            Manager = std::make_unique<TfrmManualType>();
        Manager->SetInput(Unit->TagManagerInput());
    }
    std::vector<TTagTypeEntry> Entries() const {
        std::vector<TTagTypeEntry> entries;
        for (const TPLCTagData* record : Unit->TagData())
            entries.push_back(TTagTypeEntry::Of(*record));
        return entries;
    }
    void Open(const std::string& path) {
        Manager->ChooseFile = [path](bool save) { return save ? QString() : QString::fromStdString(path); };
        Manager->Open();
    }
    void Save(const std::string& path) {
        Manager->ChooseFile = [path](bool save) { return save ? QString::fromStdString(path) : QString(); };
        Manager->Save();
    }

    TScriptDevice Device;
    TLinkData Link;
    std::unique_ptr<TScriptUnit> Unit;
    std::unique_ptr<TfrmTagTypeManager> Manager;
};

std::vector<std::unique_ptr<TManaged>> units;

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
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto* application = new QApplication(*argc, *argv);
    // A file that does not read is reported in a message box: closed as soon as its loop runs.
    auto* answer = new QTimer(application);
    QObject::connect(answer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    answer->start(1);
    for (const char* script : {"SampleAsciiPlc.pas", "SampleAsciiManual.js"})
        units.push_back(std::make_unique<TManaged>(script));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& m : units) {
        const std::string extension = m->Manager->PLC() ? ".ptf" : ".tmf";
        const std::string path = ScratchFile("open" + extension, bytes);
        const std::vector<TTagTypeEntry> before = m->Entries();
        TTagTypeFile file(m->Manager->PLC());
        const bool reads = file.Load(path);
        m->Open(path);
        Require(m->Unit->Tags().count == m->Unit->TagData().count, "the unit's lists stay parallel");
        if (!reads) {
            Require(m->Entries() == before, "a file that does not read leaves the tags");
            continue;
        }
        Require(m->Unit->TagData().count == int(file.Entries().size()), "a file's tags replace the unit's");
        const std::string first = ScratchFolder() + "/first" + extension;
        const std::string second = ScratchFolder() + "/second" + extension;
        m->Save(first);
        TTagTypeFile saved(m->Manager->PLC());
        Require(saved.Load(first), "the saved file reads");
        Require(saved.Entries() == m->Entries(), "and holds the unit's tags");
        m->Open(first);
        m->Save(second);
        Require(Text(first) == Text(second), "a saved file opens and saves the same bytes");
    }
    return 0;
}
