/*
 * Asks for a file to save to and returns a path only when the final name is free or the user
 * agrees to replace the file. RunSaveDialog settles the name and hands it to MayReplaceFile, which
 * takes its wording from the text list through Entry.
 */
#include "ClsSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "FormMsg.h"

namespace {
// A null list, an index outside it and an empty entry all give the fallback, so the question has
// its wording even without loaded texts.
std::string Entry(const TTList<std::string>* texts, int n, const char* fallback) {
    return texts && n >= 0 && n < texts->count && !(*texts)[n].empty() ? (*texts)[n] : std::string(fallback);
}
} // namespace

bool MayReplaceFile(const std::string& path, const TTList<std::string>* texts) {
    const QFileInfo file(QString::fromStdString(path));
    if (!file.exists())
        return true;
    return MsgBoxOkCancel(file.fileName().toStdString() + Entry(texts, 240, " already exists. Replace it?"),
                          Entry(texts, 66, "OK"), Entry(texts, 67, "Cancel"), 1, 0);
}

std::string RunSaveDialog(QWidget* owner, const std::string& title, const std::string& folder,
                          const std::string& filter, const std::string& suffix, const std::string& proposed,
                          const TTList<std::string>* texts) {
    QFileDialog dialog(owner, QString::fromStdString(title), QString::fromStdString(folder),
                       QString::fromStdString(filter));
    dialog.setObjectName("SaveDialog1");
    // The dialog's own question would name the file as typed, before the suffix.
    dialog.setOptions(QFileDialog::DontResolveSymlinks | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(suffix));
    if (!proposed.empty())
        dialog.selectFile(QString::fromStdString(proposed));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // A name with a dot of its own gets no suffix from the dialog: the tool's files always carry it.
    QString path = dialog.selectedFiles().front();
    const QString dotted = "." + QString::fromStdString(suffix);
    // Must precede the check, so that the question concerns the name returned. With suffix "vkp",
    // "prog.bak" becomes "prog.bak.vkp", while "PROG.VKP" stays as it is because case is ignored.
    if (!suffix.empty() && !path.endsWith(dotted, Qt::CaseInsensitive))
        path += dotted;
    return MayReplaceFile(path.toStdString(), texts) ? path.toStdString() : std::string();
}
