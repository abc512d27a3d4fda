// What the unit and device tools share: their language texts, their file dialogs, the way they
// write files (whole or not at all) and the texts of their exports. Main thread.
#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "QVTextFile.h"
#include "TTList.h"

class QWidget;

namespace NodeHub {

// Text index of the plug-in's language list, or the fallback when the list lacks it.
std::string LangText(const TTList<std::string>* texts, int index, const char* fallback);
QString LangQText(const TTList<std::string>* texts, int index, const char* fallback);

// Filters of a file dialog from a filter text "Text File(*.txt)|*.txt|..." (pairs of a caption
// and its patterns, or Qt's own "Caption (*.x)" form).
QStringList DialogFilters(const std::string& filterText);

// The file a save or open dialog gave: the path and the index of the chosen filter; an empty path
// when the user cancelled.
struct TFileChoice {
    QString Path;
    int Filter = -1;
};
// A file dialog of the parent's (object name "SaveDialog1" or "OpenDialog1"), modal.
TFileChoice AskFile(QWidget* parent, bool save, const QStringList& filters, const QString& defaultSuffix,
                    const QString& caption = {});

// Whole files and CSV fields: the common library's (QVTextFile.h).
using ::CsvField;
using ::ReadWholeFile;
using ::SaveFileAtomic;
// The namespace of the tools' XML files' root attribute xmlns.
inline constexpr const char* SchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
// A text for HTML: &, <, > and " as entities.
std::string HtmlEscaped(const std::string& text);
// Whether values of one model and version (name, hardware, software) belong to another: names that
// differ (blanks and letter case aside) or versions that differ, where both sides know them.
bool OtherModel(const std::string& nameA, int32_t hwA, int32_t swA, const std::string& nameB, int32_t hwB,
                int32_t swB);

} // namespace NodeHub
