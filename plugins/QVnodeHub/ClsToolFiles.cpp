/*
 * Small helpers shared by the tools: language texts with a fallback, file dialogs, HTML escaping
 * and the comparison of model identities. AskFile takes the list that DialogFilters builds and
 * reports the chosen filter as an index into it, so callers must keep the order of that list. The
 * functions keep no state of their own.
 */
#include "ClsToolFiles.h"

#include <QFileDialog>
#include <cctype>

namespace NodeHub {

std::string LangText(const TTList<std::string>* texts, int index, const char* fallback) {
    // A missing list, an index out of range and an empty entry all lead to the fallback, which
    // must not be null.
    if (texts && index >= 0 && index < texts->count && !(*texts)[index].empty())
        return (*texts)[index];
    return fallback;
}

QString LangQText(const TTList<std::string>* texts, int index, const char* fallback) {
    return QString::fromStdString(LangText(texts, index, fallback));
}

QStringList DialogFilters(const std::string& filterText) {
    const QStringList parts = QString::fromStdString(filterText).split(QLatin1Char('|'));
    QStringList filters;
    // Without a bar the text is taken as a finished Qt filter and passed on unchanged.
    if (parts.size() == 1) {
        if (!parts[0].isEmpty())
            filters << parts[0];
        return filters;
    }
    // Takes caption and pattern in pairs and ignores an odd part at the end. "Text|*.txt;*.csv"
    // becomes "Text (*.txt *.csv)", since Qt separates patterns by blanks.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString caption = parts[i].trimmed();
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        // Qt reads the patterns from the caption's parenthesis; a caption without one gets them.
        filters << (caption.contains(QLatin1Char('('))
                        ? caption
                        : caption + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters;
}

TFileChoice AskFile(QWidget* parent, bool save, const QStringList& filters, const QString& defaultSuffix,
                    const QString& caption) {
    QFileDialog dialog(parent, caption);
    dialog.setObjectName(save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // The dot is removed, so ".csv" and "csv" give the same suffix.
    dialog.setDefaultSuffix(defaultSuffix.startsWith(QLatin1Char('.')) ? defaultSuffix.mid(1)
                                                                       : defaultSuffix);
    TFileChoice choice;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return choice;
    choice.Path = dialog.selectedFiles().front();
    // Stays -1 when the selected filter is not found in the list.
    choice.Filter = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    return choice;
}

std::string HtmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {
// Drops white space and lowers the case, so "AB 10" and "ab10" compare equal.
std::string Folded(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (!std::isspace(c))
            out += static_cast<char>(std::tolower(c));
    return out;
}
} // namespace

bool OtherModel(const std::string& nameA, int32_t hwA, int32_t swA, const std::string& nameB, int32_t hwB,
                int32_t swB) {
    // An empty name or a negative version means unknown and cannot cause a mismatch. Versions 3
    // and -1 agree, 3 and 4 do not; a single known difference is enough.
    const bool otherName = !nameA.empty() && !nameB.empty() && Folded(nameA) != Folded(nameB);
    const bool otherHw = hwA >= 0 && hwB >= 0 && hwA != hwB;
    const bool otherSw = swA >= 0 && swB >= 0 && swA != swB;
    return otherName || otherHw || otherSw;
}

} // namespace NodeHub
