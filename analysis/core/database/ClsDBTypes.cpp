/*
 * Keeps the fixed tables of providers and field types and answers lookups in them, with no state
 * that changes. A column's type is settled in two steps: the driver's own type number is looked up
 * in the table of its route, and where that gives nothing the Qt value type decides. The
 * providers' file filters are stored as caption and pattern pairs split by bars, and are turned
 * into the form Qt's file dialogs take only when asked for.
 */
#include "ClsDBTypes.h"

#include <QMetaType>
#include <cstring>

namespace lens {

namespace {

using PR = TProviderRoute;
using QR = TQuoteRule;

// name, server, port, login, database edit, database list, filter, filter index, route, quotes
constexpr TProviderRow Providers[ProviderCount] = {
    {"Access", false, false, true, true, false, "All Files|*.*", 1, PR::OdbcDriver, QR::Brackets},
    {"Advantage", false, false, true, true, true, "All Files|*.*|DB Files|*.adi;*.add;*.adt;*.adm;*.ai", 2,
     PR::OdbcDriver, QR::DoubleQuotes},
    {"ASE", true, true, true, true, false, "All Files|*.*|DB Files|*.ase", 2, PR::OdbcDriver,
     QR::DoubleQuotes},
    {"DB2", true, true, true, true, true, "All Files|*.*|DB Files|*.db2", 2, PR::OdbcDriver,
     QR::DoubleQuotes},
    {"DBF", false, false, true, true, true, "All Files|*.*|DB Files|*.dbf", 2, PR::OdbcDriver,
     QR::DoubleQuotes},
    {"InterBase", true, false, true, true, true, "All Files|*.*|DB Files|*.gdb;*.fdb", 2, PR::OdbcDriver,
     QR::DoubleQuotes},
    {"MySQL", true, true, true, true, true, "All Files|*.*|DB Files|*.isd;*.ism;*.frm;*.myi;*.myd", 2,
     PR::MySql, QR::BackQuotes},
    {"ODBC", true, false, true, false, true, "All Files|*.*", 1, PR::OdbcDsn, QR::DoubleQuotes},
    {"Oracle", true, false, true, false, false, "All Files|*.*|DB Files|*.dat;*.dbf", 2, PR::OdbcDriver,
     QR::DoubleQuotes},
    {"PostgreSQL", true, true, true, true, true, "All Files|*.*|DB Files|*.sql", 2, PR::Postgres,
     QR::DoubleQuotes},
    {"SQL Server", true, true, true, true, false, "All Files|*.*|DB Files|*.mdf;*.ldf;*.ndf", 2,
     PR::OdbcDriver, QR::Brackets},
    {"SQLite", false, false, false, true, false, "All Files|*.*|DB Files|*.db;*.sqlite", 2, PR::Sqlite,
     QR::DoubleQuotes},
};

// Indexed directly by field-type code, so the order must follow the ft constants; a name inserted
// or moved here shifts the names of the codes after it.
constexpr const char* FieldTypeNames[FieldTypeCount] = {
    "Unknown",     "String",    "Smallint",  "Integer",       "Word",     "Boolean",      "Float",
    "Currency",    "BCD",       "Date",      "Time",          "DateTime", "Bytes",        "VarBytes",
    "AutoInc",     "Blob",      "Memo",      "Graphic",       "FmtMemo",  "ParadoxOle",   "DBaseOle",
    "TypedBinary", "Cursor",    "FixedChar", "WideString",    "Largeint", "ADT",          "Array",
    "Reference",   "DataSet",   "OraBlob",   "OraClob",       "Variant",  "Interface",    "IDispatch",
    "Guid",        "TimeStamp", "FMTBcd",    "FixedWideChar", "WideMemo", "OraTimeStamp", "OraInterval"};

struct TTypePair {
    int Driver;
    int32_t Code;
};

// PostgreSQL type numbers (the catalogue's object ids).
constexpr TTypePair PostgresTypes[] = {
    {16, ftBoolean},    {17, ftBlob},       {18, ftString},   {19, ftString}, {20, ftLargeint},
    {21, ftSmallint},   {23, ftInteger},    {25, ftMemo},     {700, ftFloat}, {701, ftFloat},
    {790, ftCurrency},  {1042, ftString},   {1043, ftString}, {1082, ftDate}, {1083, ftTime},
    {1114, ftDateTime}, {1184, ftDateTime}, {1700, ftFMTBcd}, {2950, ftGuid}};
// MySQL column types.
constexpr TTypePair MySqlTypes[] = {{0, ftBCD},       {1, ftSmallint}, {2, ftSmallint}, {3, ftInteger},
                                    {4, ftFloat},     {5, ftFloat},    {7, ftDateTime}, {8, ftLargeint},
                                    {9, ftInteger},   {10, ftDate},    {11, ftTime},    {12, ftDateTime},
                                    {13, ftSmallint}, {15, ftString},  {16, ftBoolean}, {246, ftFMTBcd},
                                    {252, ftBlob},    {253, ftString}, {254, ftString}};
// ODBC SQL data types.
constexpr TTypePair OdbcTypes[] = {
    {1, ftString},    {12, ftString},   {-1, ftMemo},     {-8, ftString},  {-9, ftString}, {-10, ftMemo},
    {3, ftBCD},       {2, ftFMTBcd},    {4, ftInteger},   {5, ftSmallint}, {6, ftFloat},   {7, ftFloat},
    {8, ftFloat},     {9, ftDate},      {91, ftDate},     {10, ftTime},    {92, ftTime},   {11, ftDateTime},
    {93, ftDateTime}, {-5, ftLargeint}, {-6, ftSmallint}, {-7, ftBoolean}, {-2, ftBytes},  {-3, ftVarBytes},
    {-4, ftBlob},     {-11, ftGuid}};

// Scans from the front, so the first pair with the number wins. On a miss the code is left as the
// caller set it. The array size is deduced, so a table can grow without a count to keep in step.
template <size_t N> bool Lookup(const TTypePair (&table)[N], int driver, int32_t& code) {
    for (const TTypePair& pair : table)
        if (pair.Driver == driver) {
            code = pair.Code;
            return true;
        }
    return false;
}

int32_t MetaTypeCode(int id) {
    switch (id) {
    case QMetaType::Bool:
        return ftBoolean;
    case QMetaType::Short:
    case QMetaType::SChar:
        return ftSmallint;
    case QMetaType::UShort:
    case QMetaType::UChar:
        return ftWord;
    case QMetaType::Int:
        return ftInteger;
    // An unsigned 32-bit value can exceed 2147483647, the largest a signed integer of that width
    // holds, so it is reported with the 64-bit types.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
        return ftFloat;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::Char:
        return ftString;
    case QMetaType::QByteArray:
        return ftBlob;
    case QMetaType::QDate:
        return ftDate;
    case QMetaType::QTime:
        return ftTime;
    case QMetaType::QDateTime:
        return ftDateTime;
    case QMetaType::QUuid:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

} // namespace

// An index out of range gives the default provider's row instead of failing. The -1 of
// ProviderIndex is therefore accepted here too, and a caller that must tell an unknown name apart
// has to test for it first.
const TProviderRow& ProviderRow(int index) {
    return Providers[index >= 0 && index < ProviderCount ? index : DefaultProviderIndex];
}

// The match is exact, letter case included: "SQLite" is found, "sqlite" gives -1.
int ProviderIndex(const std::string& name) {
    for (int i = 0; i < ProviderCount; ++i)
        if (name == Providers[i].Name)
            return i;
    return -1;
}

// Negative codes and codes past the table give an empty string, so a code from outside can be
// passed without a check.
std::string FieldTypeName(int32_t code) {
    return code >= 0 && code < FieldTypeCount ? FieldTypeNames[code] : std::string();
}

// Plain strings count because dates are often stored as text. Long text does not: a PostgreSQL
// varchar (1043) maps to ftString and passes, while text (25) maps to ftMemo and fails.
bool IsTimeAxisType(int32_t code) {
    return code == ftString || code == ftDate || code == ftTime || code == ftDateTime;
}

// The route must belong to the driver that gave the number, because the same number means
// different things: 10 is a date for MySQL but a time for ODBC, and 7 is a date with time for
// MySQL but a float for ODBC. A number its table lacks is no error; it falls through to the Qt
// type, and a type unknown there as well gives ftUnknown.
int32_t FieldTypeCode(int metaTypeId, int driverType, TProviderRoute route) {
    int32_t code = ftUnknown;
    if (driverType != -1) {
        switch (route) {
        case TProviderRoute::Postgres:
            if (Lookup(PostgresTypes, driverType, code))
                return code;
            break;
        case TProviderRoute::MySql:
            if (Lookup(MySqlTypes, driverType, code))
                return code;
            break;
        case TProviderRoute::OdbcDsn:
        case TProviderRoute::OdbcDriver:
            if (Lookup(OdbcTypes, driverType, code))
                return code;
            break;
        // SQLite has no table of type numbers here, so its columns are typed by the Qt type alone.
        case TProviderRoute::Sqlite:
            break;
        }
    }
    return MetaTypeCode(metaTypeId);
}

// Turns "All Files|*.*|DB Files|*.db;*.sqlite" into "All Files (*.*);;DB Files (*.db *.sqlite)".
// Each round takes one caption and its patterns. Null or empty text gives an empty result, and a
// last caption with no bar after it is dropped.
std::string DialogFilter(const char* filter) {
    std::string out;
    const std::string text = filter ? filter : "";
    size_t at = 0;
    while (at <= text.size()) {
        const size_t bar = text.find('|', at);
        if (bar == std::string::npos)
            break;
        const std::string caption = text.substr(at, bar - at);
        const size_t end = text.find('|', bar + 1);
        // The last pair has no closing bar, so its patterns run to the end of the text.
        std::string patterns =
            text.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
        // Qt separates the patterns inside the parentheses by spaces. This must come before the
        // caption is compared below, which uses the converted text.
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        if (!out.empty())
            out += ";;";
        // a caption that names its patterns already ("CSV File(*.csv)") is the dialog's text as it is
        const std::string named = "(" + patterns + ")";
        // The size test comes first because the subtraction is unsigned and would wrap for a
        // caption shorter than the patterns. With "CSV File(*.csv)" and "*.csv" the caption ends
        // in "(*.csv)" and is kept unchanged.
        const bool names = caption.size() >= named.size() &&
                           caption.compare(caption.size() - named.size(), named.size(), named) == 0;
        out += names ? caption : caption + " " + named;
        if (end == std::string::npos)
            break;
        // After a trailing bar this equals the text's size; the loop runs once more, finds no bar
        // and stops.
        at = end + 1;
    }
    return out;
}

} // namespace lens
