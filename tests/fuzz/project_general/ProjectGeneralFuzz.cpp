// Fuzz target of a project file's General element beyond its schedule: the input is the element's
// XML text. What the project window reads (the project record, the Base64 dock layout, the CSV time
// rule, the data-file name rule) writes back and reads again to the same element; a decoded layout is
// restored onto a dock site; the CSV rule's patterns format a moment; the name rule names a data file
// in a folder whose files are named by the element's texts.
#include <QApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QMainWindow>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "../FuzzSupport.h"
#include "ClsDataFileName.h"
#include "ClsDockState.h"
#include "ClsLogScheduleLink.h"
#include "ClsLogTime.h"
#include "ClsProjectGeneral.h"

namespace fs = std::filesystem;

namespace {
QMainWindow* site = nullptr;

std::string Written(const TProjectInfo& info, const TProjectGeneral& values, TScheduleLink& schedule) {
    pugi::xml_document document;
    TGeneralCodec::Write(document.append_child("General"), info, values, schedule);
    std::ostringstream text;
    document.save(text);
    return text.str();
}

// A file of that name in the data folder when the name can be one.
void Place(const std::string& folder, const std::string& name) {
    if (name.empty() || name.size() > 200 || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name == "." || name == "..")
        return;
    std::ofstream(folder + "/" + name).put('x');
}

void CheckName(const std::string& name) {
    Require(!name.empty() && name != "." && name != "..", "a data file has a name");
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        Require(c != '/' && c != '\\' && u >= 0x20 && u != 0x7F, "a data file's name stays in its folder");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(*argc, *argv);
    site = new QMainWindow;
    for (const char* name : {"pnlProject", "pnlMySystem", "pnlDAQSpace", "pnlMessage"}) {
        auto* panel = new QDockWidget(name, site);
        panel->setObjectName(name);
        site->addDockWidget(Qt::LeftDockWidgetArea, panel);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pugi::xml_document document;
    if (!document.load_buffer(data, size))
        return 0;
    const pugi::xml_node general = document.document_element();
    TProjectInfo info;
    TProjectGeneral values;
    TGeneralCodec::Read(general, info, values);
    Require(values.HasLayoutData == (info.Layout == 2 && values.HasLayoutData), "a layout only for Layout 2");

    // Written, read and written again: the same element.
    TLogScheduleLink schedule;
    schedule.LoadFromXML(general.child("Schedule"));
    const std::string first = Written(info, values, schedule);
    pugi::xml_document back;
    Require(back.load_string(first.c_str()), "a written element reads");
    TProjectInfo info2;
    TProjectGeneral values2;
    TGeneralCodec::Read(back.document_element(), info2, values2);
    TLogScheduleLink schedule2;
    schedule2.LoadFromXML(back.document_element().child("Schedule"));
    Require(Written(info2, values2, schedule2) == first, "and writes the same again");
    Require(values2.HasLayoutData == (values.HasLayoutData && !values.LayoutData.isEmpty()),
            "a stored layout reads back");
    if (values2.HasLayoutData)
        Require(values2.LayoutData == values.LayoutData, "with its bytes");

    // The layout onto a dock site, as a project of Layout 2 opens: only a stream laid out as the
    // dock site writes it.
    if (values.HasLayoutData && TDockState::Readable(values.LayoutData))
        site->restoreState(values.LayoutData);

    // The CSV rule's patterns: each letter gives a few characters at most, literals themselves.
    const QDateTime moment(QDate(2024, 2, 29), QTime(23, 59, 58, 999));
    for (const std::string& pattern : {values.CsvRule.DatePattern(), values.CsvRule.TimePattern()}) {
        const QString qpattern = QString::fromStdString(pattern);
        const QString text = FormatDateTime(qpattern, moment);
        Require(text.size() <= 4 * qpattern.size(), "a pattern's text is bounded by the pattern");
    }

    // The name rule over a folder of files named by the element's texts.
    const std::string folder = ScratchFolder() + "/data";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    for (const std::string* text : {&info.Company, &info.Worker, &info.Description})
        for (const char* extension : {"", ".qdf", ".csv", ".QDF"})
            Place(folder, *text + extension);
    for (const int fileType : {0, 1}) {
        const std::string name =
            MakeDataFileName(fileType, info.NameRule, info.DataFolder, folder, info.Name, moment);
        CheckName(name);
        bool sequence = false;
        for (const int item : info.NameRule)
            sequence = sequence || item == nrSequence;
        if (sequence) {
            // A name made with a sequence number is taken by no file of the folder.
            const std::string file = name + (fileType == 0 ? ".qdf" : ".csv");
            Require(!fs::exists(folder + "/" + file, ignored), "the sequence number is a new one");
        }
    }
    return 0;
}
