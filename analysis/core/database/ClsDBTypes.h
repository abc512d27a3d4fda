// What the database sources share: the six connection settings, the twelve provider names with
// the controls and open-file filters of each in the connection dialog and the way each is reached
// here, the 42 field-type codes with their names and the mapping of a driver's column type to them.
#pragma once
#include <cstdint>
#include <string>

namespace lens {

// The settings that travel between the dialog, the sources, the grid and the project file.
struct TDBConnection {
    std::string Provider;
    std::string Server;
    int32_t Port = 0;
    std::string UserName;
    std::string Password; // in the clear in memory only
    std::string Database; // a file path or a database name, by provider
};

// How a provider is reached.
enum class TProviderRoute {
    Sqlite,     // the embedded database: the database is a file path
    Postgres,   // the PostgreSQL server driver
    MySql,      // the MySQL server driver
    OdbcDsn,    // an ODBC data source: the server field is its name
    OdbcDriver, // an ODBC driver the user installed, by a connection string
};
// How a provider quotes a table or field name.
enum class TQuoteRule { DoubleQuotes, BackQuotes, Brackets };

struct TProviderRow {
    const char* Name;
    bool Server, Port, Login, DatabaseEdit, DatabaseList; // enabled controls; the list shown
    const char* Filter;                                   // of the browse button, "caption|pattern|..."
    int FilterIndex;                                      // 1-based
    TProviderRoute Route;
    TQuoteRule Quote;
};
inline constexpr int ProviderCount = 12;
// Row of the provider box, in its order ("Access" to "SQLite"); index outside 0..11 gives row 11.
const TProviderRow& ProviderRow(int index);
// The row of a provider name, or -1.
int ProviderIndex(const std::string& name);
// The provider the dialog starts with: the embedded one that needs no server.
inline constexpr int DefaultProviderIndex = 11;

// Field data-type codes of the data-access layer (0 to 41).
enum TFieldTypeCode : int32_t {
    ftUnknown = 0,
    ftString = 1,
    ftSmallint = 2,
    ftInteger = 3,
    ftWord = 4,
    ftBoolean = 5,
    ftFloat = 6,
    ftCurrency = 7,
    ftBCD = 8,
    ftDate = 9,
    ftTime = 10,
    ftDateTime = 11,
    ftBytes = 12,
    ftVarBytes = 13,
    ftAutoInc = 14,
    ftBlob = 15,
    ftMemo = 16,
    ftFixedChar = 23,
    ftWideString = 24,
    ftLargeint = 25,
    ftGuid = 35,
    ftTimeStamp = 36,
    ftFMTBcd = 37,
};
inline constexpr int FieldTypeCount = 42;
// The name of a code ("Unknown" to "OraInterval"); empty outside 0 to 41.
std::string FieldTypeName(int32_t code);
// String, Date, Time and DateTime: the fields that can serve as a time axis.
bool IsTimeAxisType(int32_t code);
// The code of a column: Qt's meta type id of its values and the driver's own type number (-1
// when the driver gives none) of the route's driver.
int32_t FieldTypeCode(int metaTypeId, int driverType, TProviderRoute route);

// A browse filter "All Files|*.*|DB Files|*.db;*.sqlite" as a file dialog takes it:
// "All Files (*.*);;DB Files (*.db *.sqlite)".
std::string DialogFilter(const char* filter);

} // namespace lens
