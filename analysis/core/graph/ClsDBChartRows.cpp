#include "ClsDBChartRows.h"

#include <QLocale>
#include <QSqlQuery>
#include <QSqlRecord>

#include "ClsDBModule.h"
#include "ClsLogTime.h"

namespace lens {

void StepDBSpan(TDBSpan& span, int formatType, bool up) {
    TSpan part{span.Hour, span.Min, span.Sec};
    StepSpan(part, formatType, up);
    span.Hour = part.Hour;
    span.Min = part.Min;
    span.Sec = part.Sec;
}

double DBChartValue(const QVariant& value) {
    if (value.isNull())
        return 0;
    const int type = value.metaType().id();
    if (type != QMetaType::QString && type != QMetaType::QByteArray) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? number : 0;
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    double number = text.toDouble(&ok);
    if (ok)
        return number;
    number = QLocale().toDouble(text, &ok);
    return ok ? number : 0;
}

bool DBChartTime(const QVariant& value, QDateTime& moment) {
    if (value.isNull())
        return false;
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime) {
        moment = value.toDateTime();
    } else if (type == QMetaType::QDate) {
        moment = value.toDate().startOfDay();
    } else {
        QString text = value.toString().trimmed();
        if (text.size() > 10 && text[10] == QLatin1Char(' '))
            text[10] = QLatin1Char('T');
        moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!moment.isValid())
            moment = QDateTime::fromString(text, Qt::ISODate);
    }
    return moment.isValid();
}

bool DBChartKey(const QVariant& value, double& key) {
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        // the common "yyyy-MM-dd hh:mm:ss" read digit by digit
        if (text.size() == 19 && text[4] == QLatin1Char('-') && text[7] == QLatin1Char('-') &&
            (text[10] == QLatin1Char(' ') || text[10] == QLatin1Char('T')) && text[13] == QLatin1Char(':') &&
            text[16] == QLatin1Char(':')) {
            int parts[6];
            static constexpr int At[6] = {0, 5, 8, 11, 14, 17};
            static constexpr int Width[6] = {4, 2, 2, 2, 2, 2};
            bool digits = true;
            for (int k = 0; k < 6 && digits; ++k) {
                int n = 0;
                for (int i = At[k]; i < At[k] + Width[k]; ++i) {
                    const char16_t c = text[i].unicode();
                    digits = digits && c >= u'0' && c <= u'9';
                    n = n * 10 + (c - u'0');
                }
                parts[k] = n;
            }
            const QDate date(parts[0], parts[1], parts[2]);
            if (digits && date.isValid() && parts[3] < 24 && parts[4] < 60 && parts[5] < 60) {
                static const qint64 origin = QDate(1899, 12, 30).toJulianDay();
                key = double(date.toJulianDay() - origin) +
                      (parts[3] * 3600.0 + parts[4] * 60.0 + parts[5]) / SecondsPerDay;
                return true;
            }
        }
    }
    QDateTime moment;
    if (!DBChartTime(value, moment))
        return false;
    key = DateTimeFromQt(moment);
    return true;
}

TDBChartRows ReadDBChartRows(QSqlQuery& query, const std::string& timeField,
                             const std::vector<std::string>& fields, double start, int interval) {
    TDBChartRows rows;
    rows.Values.resize(fields.size());
    if (!query.isActive() || !query.isSelect()) {
        rows.Error = "The query holds no rows.";
        return rows;
    }
    const QSqlRecord record = query.record();
    int timeColumn = -1;
    if (!timeField.empty()) {
        timeColumn = record.indexOf(QString::fromStdString(timeField));
        if (timeColumn < 0) {
            rows.Error = "The query has no column " + timeField + ".";
            return rows;
        }
    }
    std::vector<int> columns;
    for (const std::string& field : fields) {
        const int column = record.indexOf(QString::fromStdString(field));
        rows.Found.push_back(column >= 0);
        columns.push_back(column);
    }
    const double step = double(interval) / SecondsPerDay;
    double t = start;
    if (query.at() != QSql::BeforeFirstRow && !query.isForwardOnly())
        query.seek(QSql::BeforeFirstRow);
    while (query.next()) {
        if (timeColumn >= 0) {
            if (!DBChartKey(query.value(timeColumn), t)) {
                rows.Error = "A value of " + timeField + " is no date and time.";
                return rows;
            }
        } else {
            t += step;
        }
        rows.Times.push_back(t);
        for (size_t k = 0; k < columns.size(); ++k)
            if (columns[k] >= 0)
                rows.Values[k].push_back(DBChartValue(query.value(columns[k])));
    }
    rows.Complete = true;
    return rows;
}

std::string SearchTimeText(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")).toStdString();
}

TPeriodSearch PeriodSearch(const TDBModule& module, const std::string& table, const std::string& timeField,
                           const QDateTime* start, const QDateTime* end) {
    TPeriodSearch search;
    search.Statement = "select * from " + module.QuoteName(table);
    const std::string field = module.QuoteName(timeField);
    if (start && end) {
        search.Statement += " where " + field + " >= ? and " + field + " <= ?";
        search.Values = {SearchTimeText(*start), SearchTimeText(*end)};
    } else if (start) {
        search.Statement += " where " + field + " >= ?";
        search.Values = {SearchTimeText(*start)};
    } else if (end) {
        search.Statement += " where " + field + " <= ?";
        search.Values = {SearchTimeText(*end)};
    }
    return search;
}

} // namespace lens

namespace lens {

const char* DBTimeFormatText(int index) {
    static constexpr const char* Texts[8] = {"dd.hh.nn", "dd.hh.nn.ss", "hh.nn",       "hh.nn.ss",
                                             "nn.ss",    "nn.ss.zzz",   "mm.dd hh:nn", "yyyy.mm.dd hh:nn"};
    return index >= 0 && index < 8 ? Texts[index] : "hh.nn";
}

int32_t IntegerOrZero(const std::string& text) {
    bool ok = false;
    const int value = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool ReadFlag(const char* text, bool fallback) {
    const QString t = QString::fromUtf8(text).trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return fallback;
}

} // namespace lens
