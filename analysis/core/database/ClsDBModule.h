// One database connection of the program with its statement: the connection dialog, each database
// source and each database window holds its own. A module has a named connection of its own (the
// name unique, removed when the module goes) and one query; it keeps the database's table list,
// the chosen table and the statement text. Every value reaches the server as a bound value or a
// name quoted by the provider's rule; a statement copied from another module is read only when it
// is one plain SELECT, and reading a statement's columns fetches no row. Errors are EDatabase with
// the driver's text; no text names the password. Main thread only (a connection belongs to the
// thread that made it).
#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClsDBTypes.h"
#include "ClsSqlText.h"

struct sqlite3_stmt;

namespace lens {

// A statement compiled on an SQLite connection; finalized when it goes.
struct TSqliteFinalize {
    void operator()(sqlite3_stmt* statement) const;
};
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteFinalize>;

class EDatabase : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A column of a table or statement: its name and field-type code.
struct TDBField {
    std::string Name;
    int32_t Type = ftUnknown;
};

class TDBModule {
public:
    // The options line every module starts with.
    static constexpr const char* DesignOption = "SQLite.Direct=True";

    TDBModule();
    ~TDBModule();
    TDBModule(const TDBModule&) = delete;
    TDBModule& operator=(const TDBModule&) = delete;

    TDBConnection Connection;
    // The provider's specific options as the connection options set them; the connection applies
    // DriverVersion=dvAuto (the driver of .accdb files) and Oracle.Direct=True (the server as the
    // database's own address) to an installed ODBC driver.
    std::vector<std::string> SpecificOptions{DesignOption};
    std::vector<std::string> TableList;
    int32_t TableIndex = 0;
    std::string TableName;
    // The query's statement text.
    std::string SQL;

    // The row of the connection's provider, or null for a name that is none of the twelve.
    const TProviderRow* Provider() const;
    // ".accdb" in the database (case-sensitive) sets DriverVersion=dvAuto; else the provider
    // "Oracle" adds Oracle.Direct=True.
    void ApplyConnectionOptions();
    // Connects with the settings (closing any connection first); EDatabase when the provider's
    // driver is missing, an SQLite file does not exist or the server refuses.
    void Connect();
    void Disconnect();
    bool Connected() const;

    // Refills TableList with the database's tables and returns it.
    const std::vector<std::string>& GetTableList();
    // Selects a table of the list: the statement becomes "SELECT * FROM" the quoted name, and its
    // columns are read (no row).
    void OpenTable(int32_t index);
    // The listed table the statement reads (the name after its FROM, by the provider's quoting;
    // one written without quotes in any letter case) becomes TableIndex (unchanged when it names
    // none of the list); returns it.
    int32_t FindTableIndex();
    // What FindTableIndex would give, without changing anything.
    int32_t MatchTableIndex() const;
    // The listed table the statement reads, or -1.
    int32_t StatementTableIndex() const;
    // The place of a table in TableList, or -1.
    int32_t IndexOfTable(const std::string& table) const;
    // Reconnects with the source's settings, table and statement. The statement is opened (its
    // columns read) only when it is one plain SELECT. False when the connection is not open.
    bool AssignFrom(const TDBModule& source);

    // Reads the columns of the statement (no row); EDatabase when it is not one plain SELECT or
    // the server refuses it.
    void OpenStatement();
    // The columns of the open statement, in order; empty while none is open.
    const std::vector<TDBField>& Fields() const { return FFields; }
    bool Active() const { return FActive; }
    // The columns of any single SELECT on this connection, without a row.
    std::vector<TDBField> StatementFields(const std::string& sql);

    // A name quoted by the provider's rule.
    std::string QuoteName(const std::string& name) const;
    // Whether a text is one plain SELECT by the provider's rules of escapes (IsSingleSelect).
    bool IsPlainSelect(const std::string& sql) const;
    TQuoteRule QuoteRule() const;
    // "SELECT fields FROM table" for a table of TableList and fields of it (none: "NULL");
    // EDatabase for a name that is not the database's own.
    std::string SelectOf(const std::string& table, const std::vector<std::string>& fields);

    // The databases the connection can name: the server's (PostgreSQL, MySQL), the catalogs of an
    // ODBC driver (or the database it reached when it lists none), the files of an SQLite
    // connection; EDatabase when the server refuses the question.
    std::vector<std::string> DatabaseNames();
    // A PostgreSQL server's database names read through its maintenance database ("postgres", else
    // "template1") on a connection of its own, as database tools list them: the database field
    // of Connection may be empty or name none yet. EDatabase when the server refuses.
    std::vector<std::string> PostgresDatabaseNames() const;

    // Runs the statement with its rows into Query() (the windows that show rows).
    void Execute();
    // Runs a statement (the module's own or a window's) with its placeholders bound to the texts,
    // forward only (a single pass); SQL stays as it is.
    void Execute(const std::string& statement, const std::vector<std::string>& values);
    // On an SQLite connection: a statement compiled on the connection's own handle with its
    // placeholders bound to the texts and stepped once (sqlite3_stmt_busy: on its first row), for
    // one pass that reads the columns by index without a variant per value; nullptr on the other
    // providers (Execute serves them). EDatabase when the database rejects the statement, as
    // Execute.
    TSqliteStatement RunSqlite(const std::string& statement, const std::vector<std::string>& values);
    QSqlQuery& Query() { return FQuery; }
    QSqlDatabase Database() const { return FDatabase; }
    const QString& ConnectionName() const { return FName; }

private:
    TBackslashEscapes Escapes() const;
    void SetOption(const std::string& name, const std::string& value);
    void AddOption(const std::string& line);
    bool HasOption(const std::string& line) const;
    [[noreturn]] void Fail(const std::string& what, const QString& driverText) const;
    std::vector<TDBField> ReadFields(const QString& statement);

    QString FName;
    QSqlDatabase FDatabase;
    QSqlQuery FQuery;
    std::vector<TDBField> FFields;
    bool FActive = false;
};

// The Qt driver of a route ("QSQLITE", "QPSQL", "QMYSQL", "QODBC").
const char* QtDriverOf(TProviderRoute route);
// The plain sentence for a missing driver, or empty when the provider can be reached.
std::string MissingDriverText(const std::string& provider);

} // namespace lens
