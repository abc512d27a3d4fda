#include "ClsGraphCsv.h"

#include <QDateTime>
#include <QSaveFile>
#include <QTimeZone>
#include <cmath>

#include "ClsGraphConfig.h"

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

namespace {

std::string KeyText(double key, bool timeKeys) {
    if (!timeKeys)
        return GeneralText(key);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(key * 1000.0)), QTimeZone::utc());
    return time.toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
}

} // namespace

std::string GraphCsvText(const std::vector<TCsvSeries>& series, bool timeKeys) {
    std::string text;
    size_t rows = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        if (i)
            text += ',';
        text += CsvField(series[i].Title + " X") + ',' + CsvField(series[i].Title + " Y");
        rows = std::max(rows, series[i].Points.size());
    }
    text += "\r\n";
    for (size_t r = 0; r < rows; ++r) {
        for (size_t i = 0; i < series.size(); ++i) {
            if (i)
                text += ',';
            if (r >= series[i].Points.size()) {
                text += ',';
                continue;
            }
            const auto& [x, y] = series[i].Points[r];
            text += CsvField(KeyText(x, timeKeys)) + ',' + (std::isnan(y) ? std::string() : GeneralText(y));
        }
        text += "\r\n";
    }
    return text;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        if (error)
            *error = file.errorString().toStdString();
        return false;
    }
    return true;
}
