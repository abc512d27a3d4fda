// The database chart's rows without a window: one pass over the bound query's rows into a cache of
// times and values (one column per field), the value rule (numbers, texts with "." or the locale's
// decimal point, anything else 0), the period search's statement with quoted names and bound times,
// and the span of the visible time window with days. Keys are day-based date-times.
#pragma once
#include <QDateTime>
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "ClsTrendRules.h"

class QSqlQuery;

namespace lens {

class TDBModule;

// The width of the visible time window; the wheel never changes the days.
struct TDBSpan {
    int32_t Day = 0;
    int32_t Hour = 0;
    int32_t Min = 1;
    int32_t Sec = 0;
    int64_t Seconds() const { return int64_t(Day) * 86400 + int64_t(Hour) * 3600 + int64_t(Min) * 60 + Sec; }
    // The same length as the trend chart's span (days as hours), for its page rules.
    TSpan AsTrendSpan() const { return TSpan{Day * 24 + Hour, Min, Sec}; }
    bool operator==(const TDBSpan&) const = default;
};
// One wheel step of the span by the format type (the trend chart's rule; days stay).
void StepDBSpan(TDBSpan& span, int formatType, bool up);

// A value of the query: a number as it is, a text read with "." and then with the locale's decimal
// point; NULL, an empty text and anything else 0.
double DBChartValue(const QVariant& value);

// The time of a row's time column; false when it is no date-time.
bool DBChartTime(const QVariant& value, QDateTime& moment);
// The same as a day-based key; "yyyy-MM-dd hh:mm:ss" texts are read without a QDateTime.
bool DBChartKey(const QVariant& value, double& key);

// The rows of one pass: Times[i] and Values[field][i].
struct TDBChartRows {
    std::vector<double> Times;
    std::vector<std::vector<double>> Values;
    std::vector<bool> Found; // per field: the query has its column
    bool Complete = false;   // false: the pass ended early (what was read stays)
    std::string Error;
    int64_t Count() const { return int64_t(Times.size()); }
};

// Walks the executed query once. With a time field its column gives each time, else the time is
// start plus n × interval seconds for row n (from 1). A field the query lacks keeps no values; a
// missing time column, or a time value that is no date-time, ends the pass.
TDBChartRows ReadDBChartRows(QSqlQuery& query, const std::string& timeField,
                             const std::vector<std::string>& fields, double start, int interval);

// Runs a statement on the module's connection (the module's own statement stays) with its
// placeholders bound to the texts and reads its rows as ReadDBChartRows does, in one pass;
// EDatabase when the database rejects the statement. On SQLite the statement is stepped on the
// connection's handle, the columns read by index; elsewhere it runs in the module's query, which is
// finished after the pass.
TDBChartRows LoadDBChartRows(TDBModule& module, const std::string& statement,
                             const std::vector<std::string>& values, const std::string& timeField,
                             const std::vector<std::string>& fields, double start, int interval);

// The text a search time is bound as, in the form of a value the time column holds: the sample's
// digits replaced by the moment's (year, month, day, hour, minute, second and a fraction after "."
// or ",", each as wide as in the sample), its other characters kept, so that texts compare as their
// times. A sample that does not start with a four-digit year (or none: a column of date-times)
// gives "yyyy-MM-dd HH:mm:ss", which a server also reads as a date-time.
std::string SearchTimeText(const QDateTime& moment, const std::string& sample = {});
// The first value of the table's time column when the database holds it as text; empty for a
// date-time of the driver, no value or a statement the database rejects.
std::string TimeColumnSample(TDBModule& module, const std::string& table, const std::string& timeField);

// The period search: "select * from" the quoted table, with " where" the quoted time field compared
// with one placeholder per ticked bound (inclusive); the bound texts in order, in the form of the
// column's sample value.
struct TPeriodSearch {
    std::string Statement;
    std::vector<std::string> Values;
};
TPeriodSearch PeriodSearch(const TDBModule& module, const std::string& table, const std::string& timeField,
                           const QDateTime* start, const QDateTime* end, const std::string& sample = {});

} // namespace lens

namespace lens {

struct TDBData_Info;

// The database chart's settings record, edited by its settings dialog and stored in its layout.
struct TDBGraphCfg {
    std::string Caption;
    uint32_t Colour = 0xFFFFFF;
    std::string Kind; // the chart kind's index text; empty until the dialog was first confirmed
    std::string YMax = "50";
    std::string YMin = "-50";
    TDBSpan Span;
    int32_t LineWidth = 2;
    int32_t PointSize = 2;
    int32_t DIAxis = 30;
    std::string TimeType = "hh.nn.ss";
    int32_t TimeFormat = 2;
    int32_t Interval = 1;
    bool PointShow = true;
    bool ShowTagName = false;
    bool ShowTagCheckbox = false;
    TDBData_Info* TimeField = nullptr; // the database list's record; not owned
};

// The format text of a format choice ("hh.nn" outside 0 to 7).
const char* DBTimeFormatText(int index);
// A text read as a whole number, 0 when it is none.
int32_t IntegerOrZero(const std::string& text);
// The three boolean attributes: "true"/"false", and "1"/"0" read too.
bool ReadFlag(const char* text, bool fallback);

} // namespace lens
