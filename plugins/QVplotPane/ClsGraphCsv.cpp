/*
 * Builds the CSV text in two passes: the header pass also finds the longest series, and the body
 * then writes that many lines.
 */
#include "ClsGraphCsv.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>

#include "ClsGraphConfig.h"
#include "QVTextFile.h"

namespace {

std::string KeyText(double key, bool timeKeys) {
    if (!timeKeys)
        return GeneralText(key);
    // Formatting in UTC adds no zone shift, so local-clock seconds print as they are: 1.5 gives
    // "1970-01-01 00:00:01.500".
    const QDateTime time =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(key * 1000.0)), QTimeZone::utc());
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
                // Separates the empty X and Y cells of a series that has ended, so the columns
                // after it stay aligned.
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
