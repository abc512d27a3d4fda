// Fuzz target of the expression templates "CalcTemplet.xml": the input is the file, read by the
// templates window as it opens. A file that does not read is reported and never written; one that
// reads writes back to the same templates, and each template is applied to a tag as the
// expression dialog hands it over: its read expression and decimals turn a sample into a record.
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <cmath>
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "ClsCalcTemplete.h"
#include "ClsSampleRecord.h"
#include "DAQData.h"
#include "FormCalcTemplates.h"
#include "QVIOList.h"

namespace {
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

bool Same(const TCalcTempleteFile& a, const TCalcTempleteFile& b) {
    if (a.Templates.size() != b.Templates.size())
        return false;
    for (size_t i = 0; i < a.Templates.size(); ++i) {
        const TCalcTemplete& x = *a.Templates[i];
        const TCalcTemplete& y = *b.Templates[i];
        if (x.Name != y.Name || x.Description != y.Description || x.RExpression != y.RExpression ||
            x.WExpression != y.WExpression || x.RDecimal != y.RDecimal || x.WDecimal != y.WDecimal)
            return false;
    }
    return true;
}

// A tag with the template's expressions, and a sample through its read expression.
void Apply(const std::string& read, const std::string& write, int32_t readDecimals, int32_t writeDecimals) {
    TIOList tag;
    tag.ReadExpression = read;
    tag.WriteExpression = write;
    tag.ReadDecimals = readDecimals;
    tag.WriteDecimals = writeDecimals;
    for (const double value : {0.0, 1.5, -32768.0, 1e300}) {
        TDAQData record;
        record.Value = value;
        record.Decimals = 2;
        record.State = 1;
        const bool applied = TSampleRecord::ApplyExpression(tag.ReadExpression, tag.ReadDecimals, record);
        if (applied)
            Require(record.Decimals == 2 || record.Decimals == tag.ReadDecimals,
                    "the record keeps its decimals or takes the read decimals");
        if (!applied)
            Require(record.State == 0, "a failed evaluation is no sample");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = ScratchFile("CalcTemplet.xml", bytes);
    TCalcTempleteFile file(path);
    if (!file.Read()) {
        Require(!file.Error().empty() && file.Templates.empty(), "an unreadable file says why");
        Require(!file.Write(), "and is not written");
        Require(Text(path) == bytes, "it stays as it was");
        TfrmCalcTemplates window(nullptr, path);
        Require(window.lstTemplete->count() == 0, "the window lists nothing");
        return 0;
    }
    Require(file.Write(), "a read file is written back");
    const std::string first = Text(path);
    TCalcTempleteFile again(path);
    Require(again.Read() && Same(file, again), "and reads back to the same templates");
    Require(again.Write() && Text(path) == first, "and writes the same bytes again");

    // The window lists the templates; each one chosen fills the fields the dialog takes over.
    TfrmCalcTemplates window(nullptr, path);
    Require(window.lstTemplete->count() == int(file.Templates.size()), "one row per template");
    for (int i = 0; i < std::min(window.lstTemplete->count(), 16); ++i) {
        window.lstTemplete->setCurrentRow(i);
        window.lstTempleteClick();
        const TCalcTemplete& t = *file.Templates[size_t(i)];
        Apply(window.edtTempleteExpression->toPlainText().toStdString(),
              window.edtTempleteWExpression->toPlainText().toStdString(),
              window.cbxReadDecimal->currentIndex() - 1, window.cbxWriteDecimal->currentIndex() - 1);
        Apply(t.RExpression, t.WExpression, t.RDecimal, t.WDecimal);
    }
    return 0;
}
