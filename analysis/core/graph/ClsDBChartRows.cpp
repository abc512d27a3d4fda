/*
 * Reads query rows into parallel vectors of times and values, and builds the period search that
 * selects such rows. LoadDBChartRows is the entry: it steps a raw SQLite statement where the
 * module gives one and otherwise walks the module's QSqlQuery. Both walks share the column lookup,
 * the time parsing and the number rule, so a change to one walk has to be matched in the other.
 * For a search, the text from TimeColumnSample is passed to PeriodSearch, which shapes its bounds
 * through SearchTimeText. The last functions read and name chart settings.
 */
#include "ClsDBChartRows.h"

#include <QLocale>
#include <cctype>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

#include "ClsDBModule.h"
#include "ClsLogTime.h"

namespace lens {

// StepSpan works on a copy that has no day part, so a step can't carry hours into Day.
void StepDBSpan(TDBSpan& span, int formatType, bool up) {
    TSpan part{span.Hour, span.Min, span.Sec};
    StepSpan(part, formatType, up);
    span.Hour = part.Hour;
    span.Min = part.Min;
    span.Sec = part.Sec;
}

namespace {

// A text value: "." as the decimal point, then the locale's; empty and anything else 0.
double TextValue(const QString& raw, const QLocale& locale) {
    const QString text = raw.trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // The reading with "." wins when both are possible: "1.234" is 1.234 even where the locale
    // groups thousands with a dot. "3,5" fails here and becomes 3.5 only under a locale with a
    // decimal comma.
    double number = text.toDouble(&ok);
    if (ok)
        return number;
    number = locale.toDouble(text, &ok);
    return ok ? number : 0;
}

double VariantValue(const QVariant& value, const QLocale& locale) {
    if (value.isNull())
        return 0;
    const int type = value.metaType().id();
    // Byte arrays take the text path too, so that the locale's decimal point works for them. Other
    // types convert directly, and one with no numeric form gives 0.
    if (type != QMetaType::QString && type != QMetaType::QByteArray) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? number : 0;
    }
    return TextValue(value.toString(), locale);
}

// The columns of the record by name: the time field's (-1 without one: the rows count on from the
// start) and each field's (-1 where the record has none, with rows.Found false). False, with
// rows.Error, when the record has no time field of the name.
bool FindColumns(const QSqlRecord& record, const std::string& timeField,
                 const std::vector<std::string>& fields, TDBChartRows& rows, int& timeColumn,
                 std::vector<int>& columns) {
    timeColumn = -1;
    if (!timeField.empty()) {
        timeColumn = record.indexOf(QString::fromStdString(timeField));
        if (timeColumn < 0) {
            rows.Error = "The query has no column " + timeField + ".";
            return false;
        }
    }
    columns.clear();
    // Found and columns get one entry per requested field, in the same order, so index k means the
    // same field in both and in rows.Values. The lookup by QSqlRecord::indexOf ignores case.
    for (const std::string& field : fields) {
        const int column = record.indexOf(QString::fromStdString(field));
        rows.Found.push_back(column >= 0);
        columns.push_back(column);
    }
    return true;
}

// "yyyy-MM-dd hh:mm:ss" (or with "T") read digit by digit; false for any other text.
template <typename Char> bool CommonTimeKey(const Char* text, qsizetype size, double& key) {
    // The size is tested first because the fixed positions after it may be read only in a text of
    // 19 characters. A fraction or a zone makes the text longer and leaves it to the caller's
    // slower path.
    if (size != 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return false;
    int parts[6];
    static constexpr int At[6] = {0, 5, 8, 11, 14, 17};
    static constexpr int Width[6] = {4, 2, 2, 2, 2, 2};
    for (int k = 0; k < 6; ++k) {
        int n = 0;
        for (int i = At[k]; i < At[k] + Width[k]; ++i) {
            const auto c = text[i];
            if (c < '0' || c > '9')
                return false;
            n = n * 10 + int(c - '0');
        }
        parts[k] = n;
    }
    // key is written only at the very end, so a refused text leaves the caller's value as it was.
    if (parts[3] >= 24 || parts[4] >= 60 || parts[5] >= 60)
        return false;
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return false;
    // Day 0 of the key is 1899-12-30, and the time of day is the fraction: "1900-01-01 12:00:00"
    // gives 2.5. The digits are taken as they stand, with no time zone applied.
    static const qint64 origin = QDate(1899, 12, 30).toJulianDay();
    key = double(date.toJulianDay() - origin) +
          (parts[3] * 3600.0 + parts[4] * 60.0 + parts[5]) / SecondsPerDay;
    return true;
}

} // namespace

double DBChartValue(const QVariant& value) {
    return VariantValue(value, QLocale());
}

bool DBChartTime(const QVariant& value, QDateTime& moment) {
    if (value.isNull())
        return false;
    const int type = value.metaType().id();
    if (type == QMetaType::QDateTime) {
        moment = value.toDateTime();
    } else if (type == QMetaType::QDate) {
        // startOfDay gives the first moment that exists on that date, which matters in zones where
        // a clock change skips midnight.
        moment = value.toDate().startOfDay();
    } else {
        QString text = value.toString().trimmed();
        // Index 10 is the character right after "yyyy-MM-dd"; a space there is turned into the ISO
        // separator before parsing.
        if (text.size() > 10 && text[10] == QLatin1Char(' '))
            text[10] = QLatin1Char('T');
        moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!moment.isValid())
            moment = QDateTime::fromString(text, Qt::ISODate);
    }
    return moment.isValid();
}

// Tries the fixed 19-character form first, since it needs no QDateTime, and hands whatever that
// refuses to DBChartTime. On failure key keeps its old value.
bool DBChartKey(const QVariant& value, double& key) {
    if (value.metaType().id() == QMetaType::QString) {
        const QString text = value.toString();
        if (CommonTimeKey(text.utf16(), text.size(), key))
            return true;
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
    // Sized before the first return, so Values has one vector per field even when the pass ends
    // with an error.
    rows.Values.resize(fields.size());
    if (!query.isActive() || !query.isSelect()) {
        rows.Error = "The query holds no rows.";
        return rows;
    }
    const QSqlRecord record = query.record();
    int timeColumn = -1;
    std::vector<int> columns;
    if (!FindColumns(record, timeField, fields, rows, timeColumn, columns))
        return rows;
    const double step = double(interval) / SecondsPerDay;
    double t = start;
    const QLocale locale; // the default locale, taken once for the pass
    // A query that has already been moved is rewound so that its first row isn't lost. A
    // forward-only query can't go back and is read on from where it stands.
    if (query.at() != QSql::BeforeFirstRow && !query.isForwardOnly())
        query.seek(QSql::BeforeFirstRow);
    while (query.next()) {
        if (timeColumn >= 0) {
            // The return comes before anything of this row is stored, so the rows kept so far
            // still have equal lengths.
            if (!DBChartKey(query.value(timeColumn), t)) {
                rows.Error = "A value of " + timeField + " is no date and time.";
                return rows;
            }
        } else {
            // The step is added before the time is stored, so the first row lies one interval
            // after start. With interval 60 and start 45000 it is 45000 + 60/86400; with interval
            // 0 all rows share the start time.
            t += step;
        }
        rows.Times.push_back(t);
        for (size_t k = 0; k < columns.size(); ++k)
            if (columns[k] >= 0)
                rows.Values[k].push_back(VariantValue(query.value(columns[k]), locale));
    }
    rows.Complete = true;
    return rows;
}

namespace {

// A column of the current row as Qt's SQLite driver gives it, for the uncommon forms.
QVariant SqliteVariant(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant(QMetaType(QMetaType::QString));
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        // SQLite's pointer lasts only until the next step or conversion, so the bytes are copied
        // here. The size is asked for after the pointer, the order SQLite's interface calls for.
        return QVariant(QByteArray(bytes, sqlite3_column_bytes(statement, column)));
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
    }
    }
}

// False when a UTF-8 text cannot be a number by either rule: no digit, no letter of "inf" or
// "nan", nothing beyond ASCII (where another script's digits may be).
bool MayBeNumber(const char* text, int size) {
    for (int i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= '0' && c <= '9') || c >= 0x80 || c == 'n' || c == 'N')
            return true;
    }
    return false;
}

// The walk of ReadDBChartRows over a statement stepped on the SQLite connection (on its first row
// or done): numbers read as they are stored, times in the common text form read from the bytes.
TDBChartRows ReadSqliteRows(sqlite3_stmt* statement, const std::string& timeField,
                            const std::vector<std::string>& fields, double start, int interval) {
    TDBChartRows rows;
    rows.Values.resize(fields.size());
    // A statement is busy while it stands on a row and no longer once it has run to its end. The
    // loop below therefore uses the current row first and steps afterwards; stepping first would
    // drop row one.
    int status = sqlite3_stmt_busy(statement) ? SQLITE_ROW : SQLITE_DONE; // stepped once by the module
    const int count = sqlite3_column_count(statement);
    if (count == 0) {
        rows.Error = "The query holds no rows.";
        return rows;
    }
    // the columns by name, as a record of Qt's matches them, the names as the statement has them
    QSqlRecord record;
    for (int i = 0; i < count; ++i) {
        // The table name is null for a computed column. Where there is one, it lets a field be
        // asked for as "table.column".
        const char* table = sqlite3_column_table_name(statement, i);
        record.append(QSqlField(QString::fromUtf8(sqlite3_column_name(statement, i)), QMetaType(),
                                table ? QString::fromUtf8(table) : QString()));
    }
    int timeColumn = -1;
    std::vector<int> columns;
    if (!FindColumns(record, timeField, fields, rows, timeColumn, columns))
        return rows;
    const double step = double(interval) / SecondsPerDay;
    double t = start;
    const QLocale locale; // the default locale, taken once for the pass
    for (; status == SQLITE_ROW; status = sqlite3_step(statement)) {
        if (timeColumn >= 0) {
            bool read = false;
            if (sqlite3_column_type(statement, timeColumn) == SQLITE_TEXT) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, timeColumn));
                read = CommonTimeKey(text, sqlite3_column_bytes(statement, timeColumn), t);
            }
            // SqliteVariant is built only when the quick reading failed, which keeps the usual
            // text column free of Qt objects. Integers, floats and NULL also come this way, and
            // NULL ends the pass as no date and time.
            if (!read && !DBChartKey(SqliteVariant(statement, timeColumn), t)) {
                rows.Error = "A value of " + timeField + " is no date and time.";
                return rows;
            }
        } else {
            t += step;
        }
        rows.Times.push_back(t);
        for (size_t k = 0; k < columns.size(); ++k) {
            const int column = columns[k];
            if (column < 0)
                continue;
            double value = 0;
            // SQLite types each cell, not the column, so the type is asked for again in every row.
            switch (sqlite3_column_type(statement, column)) {
            case SQLITE_FLOAT:
                value = sqlite3_column_double(statement, column);
                break;
            case SQLITE_INTEGER:
                // Whole numbers beyond 2^53 in size are rounded to the nearest double.
                value = double(sqlite3_column_int64(statement, column));
                break;
            // NULL stays 0 and is still stored, which keeps the column in step with Times.
            case SQLITE_NULL:
                break;
            case SQLITE_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                const int size = sqlite3_column_bytes(statement, column);
                if (MayBeNumber(text, size))
                    value = TextValue(QString::fromUtf8(text, size), locale);
                break;
            }
            default:
                value = VariantValue(SqliteVariant(statement, column), locale);
                break;
            }
            rows.Values[k].push_back(value);
        }
    }
    // The loop also ends on a failed step. The rows read before it stay, Complete remains false,
    // and the message is taken before any other call on the connection can replace it.
    if (status != SQLITE_DONE) {
        rows.Error = sqlite3_errmsg(sqlite3_db_handle(statement));
        return rows;
    }
    rows.Complete = true;
    return rows;
}

} // namespace

TDBChartRows LoadDBChartRows(TDBModule& module, const std::string& statementText,
                             const std::vector<std::string>& values, const std::string& timeField,
                             const std::vector<std::string>& fields, double start, int interval) {
    // An empty statement means the module offers no SQLite handle for this, and the query route
    // below is taken. The statement lives only inside this branch, and the returned rows hold
    // copies of its data.
    if (const TSqliteStatement statement = module.RunSqlite(statementText, values))
        return ReadSqliteRows(statement.get(), timeField, fields, start, interval);
    module.Execute(statementText, values);
    TDBChartRows rows = ReadDBChartRows(module.Query(), timeField, fields, start, interval);
    module.Query().finish();
    return rows;
}

// Walks the sample run by run, replacing the first six runs of digits in order. For the moment
// 2024-03-05 07:08:09.120 the sample "2020/01/01 00:00:00.0" gives "2024/03/05 07:08:09.1", while
// a sample holding only a date gives only a date.
std::string SearchTimeText(const QDateTime& moment, const std::string& sample) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    const int parts[6] = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    static constexpr size_t Widths[6] = {4, 2, 2, 2, 2, 2};
    auto number = [](int value, size_t width) {
        std::string digits = std::to_string(value);
        return digits.size() < width ? std::string(width - digits.size(), '0') + digits : digits;
    };
    std::string text;
    size_t at = 0;
    int part = 0;
    while (at < sample.size()) {
        if (!std::isdigit(static_cast<unsigned char>(sample[at]))) {
            text += sample[at++];
            continue;
        }
        size_t end = at;
        while (end < sample.size() && std::isdigit(static_cast<unsigned char>(sample[end])))
            ++end;
        const size_t width = end - at;
        if (part < 6) {
            // Leaving the loop here keeps at short of the sample's end, which the test after the
            // loop uses to choose the default form. "20240305" stops at once, as its first run has
            // eight digits, not four.
            if (width != Widths[part])
                break; // not the form of a sortable date and time
            text += number(parts[part], width);
        } else if (part == 6 && (sample[at - 1] == '.' || sample[at - 1] == ',')) {
            std::string fraction = number(time.msec(), 3);
            // Milliseconds are padded to three digits, then cut or filled with zeros, not rounded:
            // 120 ms is "1" at width 1 and "120000" at width 6.
            fraction.resize(width, '0');
            text += fraction;
        } else {
            text += sample.substr(at, width); // a zone or anything after the time
        }
        ++part;
        at = end;
    }
    // Fewer than three runs means there is no full date; an empty sample ends up here as well.
    if (at < sample.size() || part < 3)
        return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    return text;
}

std::string TimeColumnSample(TDBModule& module, const std::string& table, const std::string& timeField) {
    const std::string field = module.QuoteName(timeField);
    std::string statement =
        "SELECT " + field + " FROM " + module.QuoteName(table) + " WHERE " + field + " IS NOT NULL";
    const TProviderRow* row = module.Provider();
    // The limit is added only for the three routes named; elsewhere the query is left unlimited
    // and just its first row is fetched.
    if (row && (row->Route == TProviderRoute::Sqlite || row->Route == TProviderRoute::Postgres ||
                row->Route == TProviderRoute::MySql))
        statement += " LIMIT 1";
    std::string sample;
    try {
        module.Execute(statement, {});
        if (module.Query().next()) {
            const QVariant value = module.Query().value(0);
            // A value the driver gives as a date-time leaves the sample empty, and SearchTimeText
            // then uses its default form.
            const int type = value.metaType().id();
            if (type == QMetaType::QString || type == QMetaType::QByteArray)
                sample = value.toString().trimmed().toStdString();
        }
    } catch (const std::exception&) {
        sample.clear(); // the search's own statement says what is wrong
    }
    module.Query().finish();
    return sample;
}

// A null start or end leaves that bound out, and with both null the whole table is selected.
// Values must follow the order of the placeholders, start before end. Names can't be bound as
// values, so they are quoted into the statement.
TPeriodSearch PeriodSearch(const TDBModule& module, const std::string& table, const std::string& timeField,
                           const QDateTime* start, const QDateTime* end, const std::string& sample) {
    TPeriodSearch search;
    search.Statement = "select * from " + module.QuoteName(table);
    const std::string field = module.QuoteName(timeField);
    if (start && end) {
        search.Statement += " where " + field + " >= ? and " + field + " <= ?";
        search.Values = {SearchTimeText(*start, sample), SearchTimeText(*end, sample)};
    } else if (start) {
        search.Statement += " where " + field + " >= ?";
        search.Values = {SearchTimeText(*start, sample)};
    } else if (end) {
        search.Statement += " where " + field + " <= ?";
        search.Values = {SearchTimeText(*end, sample)};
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

// Surrounding blanks are allowed, but "12.5" and numbers too large for an int, such as
// "3000000000", give 0.
int32_t IntegerOrZero(const std::string& text) {
    bool ok = false;
    const int value = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Case and surrounding blanks don't matter. Other texts such as "yes", and a null pointer, which
// Qt turns into an empty string, give the fallback.
bool ReadFlag(const char* text, bool fallback) {
    const QString t = QString::fromUtf8(text).trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    return fallback;
}

} // namespace lens
