/*
 * Saves and reads whole files and escapes single fields for CSV, other delimited text and RTF. The
 * escaping functions return only the field; separators and the surrounding document are the
 * caller's part.
 */
#include "QVTextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

bool SaveFileAtomic(const std::string& path, const std::string& bytes, std::string* error) {
    QSaveFile file(QString::fromStdString(path));
    // The order matters: commit, which puts the new file in place, runs only after a complete
    // write. Without it QSaveFile discards the temporary file and the earlier one stays.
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
        // A quote is written twice, so a"b becomes "a""b".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

QString DelimitedField(const QString& text, QChar delimiter) {
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QString RtfEscaped(const QString& text) {
    QString out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (c == u'\\' || c == u'{' || c == u'}')
            out += u'\\' + QString(c);
        else if (c == u'\n')
            out += QStringLiteral("\\line ");
        else if (u >= 0x20 && u < 0x80)
            out += c;
        else if (u >= 0x80)
            out += QStringLiteral("\\u%1?").arg(static_cast<short>(u));
    }
    return out;
}
