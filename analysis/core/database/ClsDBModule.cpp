/*
 * Runs one named Qt SQL connection per module and reads tables, columns and rows through it.
 * Connect needs Connection and, for ODBC, the options of ApplyConnectionOptions; it registers the
 * driver afresh and opens it. GetTableList fills the list that OpenTable, SelectOf and the table
 * lookups work on, so it has to follow Connect. OpenStatement reads the columns of SQL into
 * FFields, while Execute and RunSqlite run a statement for its rows or effect. Failures are thrown
 * as EDatabase, and Disconnect drops query, fields and active state.
 */
#include "ClsDBModule.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>

#include "ClsOdbcNames.h"
#include "ClsSqlText.h"

namespace lens {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Qt knows connections by name, so each module needs its own; the counter is atomic in order that
// modules made on two threads at once still get different numbers.
std::atomic<unsigned> ModuleCounter{0};

// The package that brings a Qt driver on this system.
const char* DriverPackage(TProviderRoute route) {
    switch (route) {
    case TProviderRoute::Sqlite:
        return "libqt6sql6-sqlite";
    case TProviderRoute::Postgres:
        return "libqt6sql6-psql";
    case TProviderRoute::MySql:
        return "libqt6sql6-mysql";
    default:
        return "libqt6sql6-odbc";
    }
}

} // namespace

const char* QtDriverOf(TProviderRoute route) {
    switch (route) {
    case TProviderRoute::Sqlite:
        return "QSQLITE";
    case TProviderRoute::Postgres:
        return "QPSQL";
    case TProviderRoute::MySql:
        return "QMYSQL";
    default:
        return "QODBC";
    }
}

// The checks go from the outside in: the provider's name, Qt's driver plug-in, then for the
// OdbcDriver route an installed ODBC driver. An OdbcDsn row skips the last one, since the data
// source names its driver. An empty text means nothing was found missing.
std::string MissingDriverText(const std::string& provider) {
    const int index = ProviderIndex(provider);
    if (index < 0)
        return "\"" + provider + "\" is not a database provider of this program.";
    const TProviderRow& row = ProviderRow(index);
    if (!QSqlDatabase::isDriverAvailable(QString::fromLatin1(QtDriverOf(row.Route))))
        return std::string("The ") + row.Name + " driver of Qt (" + QtDriverOf(row.Route) +
               ") is not installed: it comes with the package " + DriverPackage(row.Route) + ".";
    if (row.Route == TProviderRoute::OdbcDriver && FindOdbcDriver(row.Name).empty())
        return std::string("No ODBC driver for ") + row.Name +
               " is installed: odbcinst.ini names none with \"" + row.Name + "\" in its name.";
    return {};
}

TDBModule::TDBModule() : FName(QStringLiteral("QuorLens-db-%1").arg(++ModuleCounter)) {}

TDBModule::~TDBModule() {
    Disconnect();
    // removeDatabase wants no handle or query left on the connection; Disconnect has dropped the
    // query, and this drops the handle. The name is not registered if Connect never got that far.
    FDatabase = QSqlDatabase();
    if (QSqlDatabase::contains(FName))
        QSqlDatabase::removeDatabase(FName);
}

const TProviderRow* TDBModule::Provider() const {
    const int index = ProviderIndex(Connection.Provider);
    return index < 0 ? nullptr : &ProviderRow(index);
}

TQuoteRule TDBModule::QuoteRule() const {
    const TProviderRow* row = Provider();
    return row ? row->Quote : TQuoteRule::DoubleQuotes;
}

std::string TDBModule::QuoteName(const std::string& name) const {
    return QuoteIdentifier(name, QuoteRule());
}

// Where a string literal ends depends on whether a backslash escapes a quote, so the same text can
// be one statement for one provider and two for another; the check therefore takes the provider's
// rule.
bool TDBModule::IsPlainSelect(const std::string& sql) const {
    return IsSingleSelect(sql, Escapes());
}

TBackslashEscapes TDBModule::Escapes() const {
    const TProviderRow* row = Provider();
    return row ? BackslashEscapesOf(row->Route) : beAll;
}

void TDBModule::SetOption(const std::string& name, const std::string& value) {
    const std::string line = name + "=" + value;
    // The "=" belongs to the comparison: setting "Driver" leaves "DriverVersion=dvAuto" alone. A
    // match replaces the value, so a name set through here twice keeps one line.
    for (std::string& option : SpecificOptions)
        if (option.rfind(name + "=", 0) == 0) {
            option = line;
            return;
        }
    SpecificOptions.push_back(line);
}

bool TDBModule::HasOption(const std::string& line) const {
    return std::find(SpecificOptions.begin(), SpecificOptions.end(), line) != SpecificOptions.end();
}

void TDBModule::AddOption(const std::string& line) {
    if (std::find(SpecificOptions.begin(), SpecificOptions.end(), line) == SpecificOptions.end())
        SpecificOptions.push_back(line);
}

void TDBModule::ApplyConnectionOptions() {
    // The file name is tested first and for any provider; with an .accdb file the Oracle option is
    // not added. Both tests mind the letter case.
    if (Connection.Database.find(".accdb") != std::string::npos)
        SetOption("DriverVersion", "dvAuto");
    else if (Connection.Provider == "Oracle")
        AddOption("Oracle.Direct=True");
}

void TDBModule::Fail(const std::string& what, const QString& driverText) const {
    std::string text = driverText.trimmed().toStdString();
    // A driver's text never shows the password.
    if (!Connection.Password.empty())
        for (size_t at = text.find(Connection.Password); at != std::string::npos;
             at = text.find(Connection.Password, at))
            text.replace(at, Connection.Password.size(), "***");
    // Fail does not return, and its callers count on that: the lines after a call take the step as
    // done. Without a driver text the message is the first part alone.
    throw EDatabase(text.empty() ? what : what + ": " + text);
}

void TDBModule::Disconnect() {
    // The query goes before the connection closes, because its result belongs to the driver. The
    // checks let this run on a module that was never connected or is already closed.
    FQuery = QSqlQuery();
    FFields.clear();
    FActive = false;
    if (FDatabase.isValid() && FDatabase.isOpen())
        FDatabase.close();
}

bool TDBModule::Connected() const {
    return FDatabase.isValid() && FDatabase.isOpen();
}

void TDBModule::Connect() {
    // The old connection goes first, so a failure further down leaves the module closed and not on
    // its former database.
    Disconnect();
    const TProviderRow* row = Provider();
    if (!row)
        throw EDatabase("\"" + Connection.Provider + "\" is not a database provider of this program.");
    const std::string missing = MissingDriverText(row->Name);
    if (!missing.empty())
        throw EDatabase(missing);
    // The provider may have changed since the last call, so the name is registered again with the
    // driver of this route; the handle is emptied before the removal, as in the destructor.
    FDatabase = QSqlDatabase();
    if (QSqlDatabase::contains(FName))
        QSqlDatabase::removeDatabase(FName);
    FDatabase = QSqlDatabase::addDatabase(QString::fromLatin1(QtDriverOf(row->Route)), FName);
    const QString user = Q(Connection.UserName);
    const QString password = Q(Connection.Password);
    const int port = Connection.Port > 0 ? Connection.Port : -1; // 0: the server's default
    switch (row->Route) {
    case TProviderRoute::Sqlite: {
        if (Connection.Database.empty())
            throw EDatabase("No SQLite database file is given.");
        // The driver would make an empty file in place of a missing one.
        const QFileInfo file(Q(Connection.Database));
        if (!file.exists())
            throw EDatabase("The SQLite database file does not exist: " + Connection.Database);
        if (!file.isFile())
            throw EDatabase("The SQLite database is not a file: " + Connection.Database);
        FDatabase.setDatabaseName(file.absoluteFilePath());
        break;
    }
    case TProviderRoute::Postgres:
    case TProviderRoute::MySql:
        FDatabase.setHostName(Q(Connection.Server));
        FDatabase.setPort(port);
        FDatabase.setUserName(user);
        FDatabase.setPassword(password);
        FDatabase.setDatabaseName(Q(Connection.Database));
        FDatabase.setConnectOptions(row->Route == TProviderRoute::Postgres
                                        ? QStringLiteral("connect_timeout=10")
                                        : QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
        break;
    case TProviderRoute::OdbcDsn:
        // The data source's name is in Server, and Database is not used on this route. The name is
        // checked because Qt's ODBC driver takes a text with "DRIVER=" or "SERVER=" in it as a
        // whole connection string.
        if (!IsValidDataSourceName(Connection.Server))
            throw EDatabase("\"" + Connection.Server + "\" is not an ODBC data-source name.");
        FDatabase.setDatabaseName(Q(Connection.Server));
        FDatabase.setUserName(user.isEmpty() ? user : Q(OdbcValue(Connection.UserName)));
        FDatabase.setPassword(password.isEmpty() ? password : Q(OdbcValue(Connection.Password)));
        break;
    case TProviderRoute::OdbcDriver: {
        // A connection string of the installed driver; every value braced where it must be. The
        // options: DriverVersion=dvAuto takes the driver that names .accdb files where one is
        // installed, Oracle.Direct names the server as the driver's own address of the database
        // (host[:port]/service) without a client's alias.
        const bool accdb = HasOption("DriverVersion=dvAuto");
        // For a provider whose row has server, port and database, the values db1, 1433 and sales
        // add, braces aside, SERVER=db1;PORT=1433;DATABASE=sales; behind the driver's name.
        std::string text = "DRIVER=" + OdbcValue(FindOdbcDriver(row->Name, accdb ? "accdb" : "")) + ";";
        if (row->Server && !Connection.Server.empty())
            text += std::string(HasOption("Oracle.Direct=True") ? "DBQ=" : "SERVER=") +
                    OdbcValue(Connection.Server) + ";";
        if (row->Port && Connection.Port > 0)
            text += "PORT=" + std::to_string(Connection.Port) + ";";
        if (row->DatabaseEdit && !Connection.Database.empty())
            text += std::string(row->Server ? "DATABASE=" : "DBQ=") + OdbcValue(Connection.Database) + ";";
        FDatabase.setDatabaseName(Q(text));
        FDatabase.setUserName(user.isEmpty() ? user : Q(OdbcValue(Connection.UserName)));
        FDatabase.setPassword(password.isEmpty() ? password : Q(OdbcValue(Connection.Password)));
        break;
    }
    }
    if (!FDatabase.open())
        Fail("Cannot connect to the " + std::string(row->Name) + " database", FDatabase.lastError().text());
    FQuery = QSqlQuery(FDatabase);
}

const std::vector<std::string>& TDBModule::GetTableList() {
    // The list is rebuilt in place: a reference from an earlier call shows the new content, and
    // indexes taken before may mean other tables. Views and system tables are left out, and
    // without a connection the list is empty.
    TableList.clear();
    if (Connected())
        for (const QString& table : FDatabase.tables(QSql::Tables))
            TableList.push_back(table.toStdString());
    return TableList;
}

std::vector<TDBField> TDBModule::ReadFields(const QString& statement) {
    if (!Connected())
        throw EDatabase("The database is not connected.");
    QSqlQuery shape(FDatabase);
    shape.setForwardOnly(true);
    // Prepared: a server takes exactly one statement then.
    if (!shape.prepare(statement) || !shape.exec())
        Fail("The statement cannot be read", shape.lastError().text());
    const QSqlRecord record = shape.record();
    const TProviderRoute route = Provider() ? Provider()->Route : TProviderRoute::Sqlite;
    // Qt's SQLite driver drops every double quote from a column's name; the statement has them.
    sqlite3_stmt* compiled = nullptr;
    // The variant's type name is compared before the cast, because data() is an untyped pointer.
    // The statement handle belongs to shape: it is not finalized here and is good while shape
    // lives.
    if (route == TProviderRoute::Sqlite && shape.result()) {
        const QVariant handle = shape.result()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
            compiled = *static_cast<sqlite3_stmt* const*>(handle.data());
    }
    std::vector<TDBField> fields;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        std::string name = field.name().toStdString();
        // A column named a"b comes from Qt as ab and from SQLite in full; Qt's name stays when
        // SQLite gives none.
        if (compiled && i < sqlite3_column_count(compiled))
            if (const char* real = sqlite3_column_name(compiled, i))
                name = real;
        fields.push_back({name, FieldTypeCode(field.metaType().id(), field.typeID(), route)});
    }
    return fields;
}

std::vector<TDBField> TDBModule::StatementFields(const std::string& sql) {
    if (!IsPlainSelect(sql))
        throw EDatabase("Only a single SELECT statement is read here.");
    return ReadFields(Q(ShapeStatement(sql, Escapes())));
}

void TDBModule::OpenStatement() {
    // Cleared first, so that a statement that cannot be read leaves no columns of the one before.
    FFields.clear();
    FActive = false;
    FFields = StatementFields(SQL);
    FActive = true;
}

void TDBModule::OpenTable(int32_t index) {
    if (index < 0 || size_t(index) >= TableList.size())
        throw EDatabase("No table is listed at " + std::to_string(index) + ".");
    TableIndex = index;
    SQL = "SELECT * FROM " + QuoteName(TableList[size_t(index)]);
    OpenStatement();
}

int32_t TDBModule::MatchTableIndex() const {
    const int32_t index = StatementTableIndex();
    return index >= 0 ? index : TableIndex;
}

int32_t TDBModule::StatementTableIndex() const {
    bool quoted = false;
    const std::string table = StatementTable(SQL, &quoted);
    if (table.empty())
        return -1;
    // An exact match goes first: with Orders at 0 and orders at 1, the unquoted name orders gives
    // 1, while ORDERS falls to the second pass and gives 0. A quoted name gets no second pass.
    for (size_t i = 0; i < TableList.size(); ++i)
        if (TableList[i] == table)
            return int32_t(i);
    // a name written without quotes: the server takes it in any letter case
    if (!quoted) {
        const QString folded = Q(table).toCaseFolded();
        for (size_t i = 0; i < TableList.size(); ++i)
            if (Q(TableList[i]).toCaseFolded() == folded)
                return int32_t(i);
    }
    return -1;
}

int32_t TDBModule::IndexOfTable(const std::string& table) const {
    const auto at = std::find(TableList.begin(), TableList.end(), table);
    return at == TableList.end() ? -1 : int32_t(at - TableList.begin());
}

int32_t TDBModule::FindTableIndex() {
    TableIndex = MatchTableIndex();
    return TableIndex;
}

bool TDBModule::AssignFrom(const TDBModule& source) {
    Disconnect();
    Connection = source.Connection;
    TableName = source.TableName;
    // This index counts in the source's own list. It is replaced below by the place of TableName
    // in the new list when the name is found there, as the two lists can differ.
    TableIndex = source.MatchTableIndex();
    ApplyConnectionOptions();
    Connect();
    if (!Connected())
        return false;
    GetTableList();
    SQL = source.SQL;
    // the table chosen stays the table; without one, the statement's
    if (const int32_t chosen = IndexOfTable(TableName); chosen >= 0)
        TableIndex = chosen;
    else if (TableName.empty())
        TableIndex = MatchTableIndex();
    // A copied INSERT or DELETE is never run again; a SELECT gives its columns.
    if (IsPlainSelect(SQL))
        OpenStatement();
    return true;
}

std::string TDBModule::SelectOf(const std::string& table, const std::vector<std::string>& fields) {
    // Both names are checked against the database before the text is built: the table in
    // TableList, the fields in the columns of a fresh query. The comparison minds the letter case,
    // and SQL and FFields stay as they are.
    if (std::find(TableList.begin(), TableList.end(), table) == TableList.end())
        throw EDatabase("The database has no table \"" + table + "\".");
    const std::vector<TDBField> columns =
        ReadFields(Q(ShapeStatement("SELECT * FROM " + QuoteName(table), Escapes())));
    for (const std::string& field : fields)
        if (std::none_of(columns.begin(), columns.end(), [&](const TDBField& c) { return c.Name == field; }))
            throw EDatabase("The table \"" + table + "\" has no field \"" + field + "\".");
    return SelectStatement(fields, table, QuoteRule());
}

std::vector<std::string> TDBModule::DatabaseNames() {
    std::vector<std::string> names;
    const TProviderRow* row = Provider();
    if (!row || !Connected())
        return names;
    QString statement;
    int column = 0;
    switch (row->Route) {
    case TProviderRoute::Postgres:
        statement =
            QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname");
        break;
    case TProviderRoute::MySql:
        statement = QStringLiteral("SHOW DATABASES");
        break;
    case TProviderRoute::Sqlite:
        statement = QStringLiteral("PRAGMA database_list"); // the files of the connection
        // The result's columns are sequence, name and file; the path is column 2, and a database
        // in memory has an empty one, which the loop skips.
        column = 2;
        break;
    case TProviderRoute::OdbcDsn:
    case TProviderRoute::OdbcDriver: {
        // through the driver of the connection: its catalogs, or the database it reached
        const QVariant handle = FDatabase.driver()->handle();
        if (!handle.isValid() ||
            (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0))
            return names;
        return OdbcDatabaseNames(*static_cast<void* const*>(handle.data()));
    }
    }
    QSqlQuery query(FDatabase);
    query.setForwardOnly(true);
    if (!query.exec(statement))
        Fail("The database names cannot be read", query.lastError().text());
    while (query.next())
        if (const QString name = query.value(column).toString(); !name.isEmpty())
            names.push_back(name.toStdString());
    return names;
}

std::vector<std::string> TDBModule::PostgresDatabaseNames() const {
    const std::string missing = MissingDriverText("PostgreSQL");
    if (!missing.empty())
        throw EDatabase(missing);
    // A connection of its own beside the module's, so the list can be read before Connect and
    // without disturbing an open one.
    const QString name = FName + QStringLiteral("-list");
    std::vector<std::string> names;
    QString refused;
    // PostgreSQL has to be given some database to connect to, so two usual ones are tried in turn.
    for (const char* maintenance : {"postgres", "template1"}) {
        {
            // The inner block ends the query and the handle before removeDatabase; the name is
            // then free for the second try.
            QSqlDatabase list = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            list.setHostName(Q(Connection.Server));
            list.setPort(Connection.Port > 0 ? Connection.Port : -1);
            list.setUserName(Q(Connection.UserName));
            list.setPassword(Q(Connection.Password));
            list.setDatabaseName(QString::fromLatin1(maintenance));
            list.setConnectOptions(QStringLiteral("connect_timeout=10"));
            if (list.open()) {
                QSqlQuery query(list);
                query.setForwardOnly(true);
                if (!query.exec(QStringLiteral(
                        "SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname")))
                    refused = query.lastError().text();
                while (query.next())
                    names.push_back(query.value(0).toString().toStdString());
                list.close();
            } else {
                refused = list.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(name);
        if (!names.empty())
            return names;
    }
    Fail("The database names cannot be read", refused);
    return names;
}

void TDBModule::Execute() {
    if (!Connected())
        throw EDatabase("The database is not connected.");
    FQuery = QSqlQuery(FDatabase);
    if (!FQuery.exec(Q(SQL)))
        Fail("The statement cannot be run", FQuery.lastError().text());
    FActive = true;
}

void TSqliteFinalize::operator()(sqlite3_stmt* statement) const {
    // SQLite does not close a connection that still has a statement, so a result of RunSqlite has
    // to be released before Disconnect.
    sqlite3_finalize(statement);
}

TSqliteStatement TDBModule::RunSqlite(const std::string& statementText,
                                      const std::vector<std::string>& values) {
    if (!Connected())
        throw EDatabase("The database is not connected.");
    const QVariant handle = FDatabase.driver()->handle();
    // Null tells the caller that this is not a SQLite connection; failures of the statement throw
    // instead.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* database = *static_cast<sqlite3* const*>(handle.data());
    if (!database)
        return nullptr;
    const auto fail = [&] {
        Fail("The statement cannot be run", QString::fromUtf8(sqlite3_errmsg(database)));
    };
    sqlite3_stmt* compiled = nullptr;
    const char* tail = nullptr;
    const std::string& sql = statementText;
    if (sqlite3_prepare_v2(database, sql.c_str(), int(sql.size()), &compiled, &tail) != SQLITE_OK)
        fail();
    // Owned from here on, so the throws below still finalize it. Empty text or a lone comment
    // compiles without error to a null statement.
    TSqliteStatement statement(compiled);
    if (!statement)
        Fail("The statement cannot be run", QStringLiteral("No statement"));
    // one statement at a time, as Qt's driver takes it
    if (tail && !QString::fromUtf8(tail, int(sql.c_str() + sql.size() - tail)).trimmed().isEmpty())
        Fail("The statement cannot be run",
             QStringLiteral("Unable to execute multiple statements at a time"));
    // SQLite would take an unbound parameter as NULL without complaint, so the counts have to
    // agree.
    if (sqlite3_bind_parameter_count(compiled) != int(values.size()))
        Fail("The statement cannot be run", QStringLiteral("Parameter count mismatch"));
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, as the statement
    // outlives this call and values may not.
    for (size_t i = 0; i < values.size(); ++i)
        if (sqlite3_bind_text(compiled, int(i + 1), values[i].data(), int(values[i].size()),
                              SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    // the first step runs it: a rejected statement fails here, as in Execute
    const int status = sqlite3_step(compiled);
    // On SQLITE_ROW the statement already stands on its first row, so the caller reads that row
    // before it steps again.
    if (status != SQLITE_ROW && status != SQLITE_DONE)
        fail();
    FActive = true;
    return statement;
}

void TDBModule::Execute(const std::string& statement, const std::vector<std::string>& values) {
    if (!Connected())
        throw EDatabase("The database is not connected.");
    FQuery = QSqlQuery(FDatabase);
    FQuery.setForwardOnly(true);
    if (!FQuery.prepare(Q(statement)))
        Fail("The statement cannot be run", FQuery.lastError().text());
    // Values go in by position, in the order of the placeholders and all as text; a quote in one
    // needs no escaping.
    for (const std::string& value : values)
        FQuery.addBindValue(Q(value));
    if (!FQuery.exec())
        Fail("The statement cannot be run", FQuery.lastError().text());
    FActive = true;
}

} // namespace lens
