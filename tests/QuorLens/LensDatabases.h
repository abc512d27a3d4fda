// The real database peers of the analysis program's tests: SQLite files made through QSQLITE, a
// unixODBC setup of the test's own (driver and data-source files, the SQLite ODBC driver), a
// private PostgreSQL server per test case, and the environment a test points at folders of its own.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Sets an environment variable while it lives and puts the former value back.
class TEnvScope {
public:
    TEnvScope(const char* name, const std::string& value);
    ~TEnvScope();
    TEnvScope(const TEnvScope&) = delete;
    TEnvScope& operator=(const TEnvScope&) = delete;

private:
    std::string FName, FSaved;
    bool FHadSaved = false;
};

// Runs statements on an SQLite file (made when missing) through a connection of its own; each
// failure is an exception with the driver's text.
void SqliteExec(const std::string& path, const std::vector<std::string>& statements);
// The path of a file in the build's tests/cache that make writes once (under a lock, into a file
// renamed into place once whole); the name carries what the file depends on. Never changed once in
// place: a case copies it to change it.
std::string CachedTestFile(const std::string& name, const std::function<void(const std::string&)>& make);
// SQLite statements as one key for a cached file's name.
std::string StatementsKey(const std::vector<std::string>& statements);
// The database every source test reads: tables A and AB, a table named with quotes and a dot,
// and "Mixed" of four fields of mixed declared types (INTEGER, REAL, TEXT, DATETIME) with rows.
inline constexpr const char* OddTableName = "we\"ird.na\"me";
void MakeSampleDatabase(const std::string& path);

// unixODBC pointed at files of a folder: odbcinst.ini with the SQLite ODBC driver under the given
// driver names, and the user's odbc.ini with one data source per (name, database file).
class TOdbcSetup {
public:
    TOdbcSetup(const std::string& folder, const std::vector<std::string>& driverNames,
               const std::vector<std::pair<std::string, std::string>>& dataSources);
    static const char* SqliteDriverFile();

private:
    TEnvScope FSystem, FInstall, FUser;
};

// A PostgreSQL server of the test's own: its own folder (made with mkdtemp under /tmp), the files
// of initdb with a password for the superuser (made once into the build's tests/cache and copied
// from there), a Unix socket in that folder and a free port on 127.0.0.1; nothing of it waits for
// the disk. Run as the postgres user when the test runs as root. Stopped by its postmaster's id
// with SIGINT, and the folder removed, when the object goes.
class TPostgresServer {
public:
    static constexpr const char* SuperPassword = "Pg-Super-4711";
    TPostgresServer();
    ~TPostgresServer();
    TPostgresServer(const TPostgresServer&) = delete;
    TPostgresServer& operator=(const TPostgresServer&) = delete;

    bool Running() const { return FRunning; }
    // Why it does not run (names the packages when they are missing).
    const std::string& Error() const { return FError; }
    int Port() const { return FPort; }
    const std::string& Folder() const { return FFolder; }
    // Runs statements as the superuser (over 127.0.0.1); false with the driver's text.
    bool Exec(const std::string& database, const std::vector<std::string>& statements, std::string* error);

private:
    bool Start(std::string& reason);
    bool Run(const std::vector<std::string>& arguments, std::string& output);
    void Stop();

    std::string FBin;
    std::string FFolder;
    bool FAsPostgres = false;
    bool FRunning = false;
    int FPort = 0;
    std::string FError;
};
