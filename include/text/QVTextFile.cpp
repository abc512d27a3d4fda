#include "QVTextFile.h"

#include <QFile>
#include <QSaveFile>

bool SaveFileAtomic(const std::string& path, const std::string& bytes, std::string* error) {
    QSaveFile file(QString::fromStdString(path));
    const bool ok =
        file.open(QIODevice::WriteOnly) &&
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) &&
        file.commit();
    if (!ok && error)
        *error = "cannot write " + path + ": " + file.errorString().toStdString();
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string* error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = "cannot open " + path + ": " + file.errorString().toStdString();
        return false;
    }
    const QByteArray all = file.readAll();
    bytes.assign(all.constData(), static_cast<size_t>(all.size()));
    return true;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}
