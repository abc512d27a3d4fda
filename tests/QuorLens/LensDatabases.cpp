/*
 * Gives the tests databases to work on: SQLite files built from statements, ODBC ini files reached
 * through environment variables, and a private PostgreSQL server on the loopback address. SQLite
 * and PostgreSQL statements both run through ExecOn, which opens a new named connection for each
 * call. Files that cost time to make are kept in the build's cache, made under a file lock, so
 * test processes running side by side can share them. A server that cannot start leaves its reason
 * in FError instead of throwing; Stop ends it and removes its folder.
 */
#include "LensDatabases.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Keeps a copy of the old value, since setenv may invalidate the pointer getenv returned.
// FHadSaved tells a variable that was unset from one that was empty.
TEnvScope::TEnvScope(const char* name, const std::string& value) : FName(name) {
    if (const char* saved = std::getenv(name)) {
        FSaved = saved;
        FHadSaved = true;
    }
    setenv(name, value.c_str(), 1);
}

TEnvScope::~TEnvScope() {
    if (FHadSaved)
        setenv(FName.c_str(), FSaved.c_str(), 1);
    else
        unsetenv(FName.c_str());
}

namespace {

std::atomic<int> ConnectionCounter{0};

// Statements through a connection of a given driver, removed afterwards.
bool ExecOn(const QString& driver, const std::function<void(QSqlDatabase&)>& setUp,
            const std::vector<std::string>& statements, std::string* error) {
    const QString name = QStringLiteral("lens-test-%1").arg(++ConnectionCounter);
    bool ok = true;
    {
        // The block ends the life of db and its queries before removeDatabase, which Qt requires
        // to find no handle of the connection in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
        setUp(db);
        if (!db.open()) {
            ok = false;
            if (error)
                *error = db.lastError().text().toStdString();
        }
        // Stops at the first failing statement and names it; those before it stay in effect, as no
        // transaction is begun here.
        for (size_t i = 0; ok && i < statements.size(); ++i) {
            QSqlQuery query(db);
            if (!query.exec(QString::fromStdString(statements[i]))) {
                ok = false;
                if (error)
                    *error = statements[i] + ": " + query.lastError().text().toStdString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// An exclusive lock on a file while it lives (the file made when missing).
class TFileLock {
public:
    // O_CLOEXEC keeps started programs from inheriting the descriptor, which would hold the lock
    // after this object is gone. A signal during the wait only repeats flock.
    explicit TFileLock(const std::string& path)
        : FFd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (FFd >= 0)
            while (flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~TFileLock() {
        if (FFd >= 0)
            close(FFd); // lets the lock go
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FFd;
};

} // namespace

// Makes a file once and hands its path to later callers. The name alone decides whether it is made
// again, so it has to change with the content, for example through StatementsKey.
std::string CachedTestFile(const std::string& name, const std::function<void(const std::string&)>& make) {
    const std::string cached = std::string(QV_TEST_CACHE_DIR) + "/" + name;
    std::error_code error;
    fs::create_directories(QV_TEST_CACHE_DIR, error);
    TFileLock lock(cached + ".lock");
    if (!fs::exists(cached)) {
        // The file is made under a neighbouring name and renamed into place, so a process that
        // finds the cached name finds a finished file. What an interrupted run left is removed
        // first.
        const std::string made = cached + ".new";
        fs::remove(made, error);
        try {
            make(made);
        } catch (...) {
            fs::remove(made, error);
            throw;
        }
        fs::rename(made, cached);
    }
    return cached;
}

// The separator keeps the bounds of the statements in the key: "a", "b" and a single "ab" give
// different texts before hashing.
std::string StatementsKey(const std::vector<std::string>& statements) {
    std::string text;
    for (const std::string& s : statements)
        text += s + ";\n";
    return QString::number(qulonglong(std::hash<std::string>{}(text)), 16).toStdString();
}

void SqliteExec(const std::string& path, const std::vector<std::string>& statements) {
    std::string error;
    if (!ExecOn(
            QStringLiteral("QSQLITE"),
            [&](QSqlDatabase& db) { db.setDatabaseName(QString::fromStdString(path)); }, statements, &error))
        throw std::runtime_error("SQLite " + path + ": " + error);
}

// Needs a path without these tables, as a second run fails at the first CREATE TABLE and throws. A
// doubled quote stands for one: the third table is named we"ird.na"me, dot included, with a column
// co"l. The name A is also the start of AB.
void MakeSampleDatabase(const std::string& path) {
    SqliteExec(
        path,
        {"CREATE TABLE \"A\" (\"id\" INTEGER, \"name\" TEXT)",
         "CREATE TABLE \"AB\" (\"k\" INTEGER, \"stamp\" DATETIME, \"label\" TEXT)",
         "CREATE TABLE \"we\"\"ird.na\"\"me\" (\"co\"\"l\" TEXT, \"n\" INTEGER)",
         "CREATE TABLE \"Mixed\" (\"count\" INTEGER, \"level\" REAL, \"note\" TEXT, \"taken\" DATETIME)",
         "INSERT INTO \"A\" VALUES (1, 'one'), (2, 'two')",
         "INSERT INTO \"AB\" VALUES (1, '2026-03-14 08:00:00', 'x')",
         "INSERT INTO \"we\"\"ird.na\"\"me\" VALUES ('q', 7)",
         "INSERT INTO \"Mixed\" VALUES (3, 1.5, 'warm', '2026-03-14 08:00:00'), "
         "(4, 2.5, 'hot', '2026-03-14 09:00:00')"});
}

const char* TOdbcSetup::SqliteDriverFile() {
    return "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
}

namespace {

std::string WriteOdbcFiles(const std::string& folder, const std::vector<std::string>& drivers,
                           const std::vector<std::pair<std::string, std::string>>& sources) {
    fs::create_directories(folder);
    std::ofstream install(folder + "/odbcinst.ini");
    for (const std::string& driver : drivers)
        install << "[" << driver
                << "]\nDescription=SQLite 3 through ODBC\nDriver=" << TOdbcSetup::SqliteDriverFile()
                << "\n\n";
    std::ofstream user(folder + "/odbc.ini");
    // Each source uses the first driver. With the driver SQLite3, a source Plant on /tmp/p.db
    // becomes [Plant], Driver=SQLite3, Database=/tmp/p.db; without drivers the Driver value stays
    // empty.
    for (const auto& [name, database] : sources)
        user << "[" << name << "]\nDriver=" << (drivers.empty() ? "" : drivers.front())
             << "\nDatabase=" << database << "\n\n";
    return folder;
}

} // namespace

// The files are written while the first variable's value is worked out. unixODBC takes the system
// folder from ODBCSYSINI, the name of the driver list from ODBCINSTINI and the user's sources from
// ODBCINI.
TOdbcSetup::TOdbcSetup(const std::string& folder, const std::vector<std::string>& driverNames,
                       const std::vector<std::pair<std::string, std::string>>& dataSources)
    : FSystem("ODBCSYSINI", WriteOdbcFiles(folder, driverNames, dataSources)),
      FInstall("ODBCINSTINI", "odbcinst.ini"), FUser("ODBCINI", folder + "/odbc.ini") {}

// ---- PostgreSQL

namespace {

// Binds to port 0, for which the system picks a free port, and reads the number back; 0 means
// failure. The port is free again after close, so another process may take it before the server
// does.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for a process that is not a child to end (bounded).
bool WaitForExit(pid_t pid, int ms) {
    // A pidfd becomes readable when its process ends, where waitpid would refuse a process that is
    // not a child. ESRCH means it has already ended.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, ms);
    close(fd);
    return ready == 1;
}

// What the server says of its version, e.g. "postgres (PostgreSQL) 15.18 (Debian ...)".
std::string VersionText(const std::string& bin) {
    QProcess version;
    version.start(QString::fromStdString(bin + "/postgres"), {QStringLiteral("--version")});
    if (!version.waitForFinished(10000) || version.exitCode() != 0)
        return {};
    return version.readAllStandardOutput().trimmed().toStdString();
}

} // namespace

// Start may leave a reason from a failed first attempt even when the second succeeds, so it is
// copied to FError only on failure.
TPostgresServer::TPostgresServer() {
    std::string reason;
    FRunning = Start(reason);
    if (!FRunning)
        FError = reason;
}

TPostgresServer::~TPostgresServer() {
    Stop();
}

// The first argument is the program, so the list must not be empty. Under root it runs as postgres
// through runuser, where -- keeps options such as -D for the program itself.
bool TPostgresServer::Run(const std::vector<std::string>& arguments, std::string& output) {
    QProcess process;
    QStringList list;
    QString program;
    if (FAsPostgres) {
        program = QStringLiteral("runuser");
        list << QStringLiteral("-u") << QStringLiteral("postgres") << QStringLiteral("--");
        for (const std::string& a : arguments)
            list << QString::fromStdString(a);
    } else {
        program = QString::fromStdString(arguments.front());
        for (size_t i = 1; i < arguments.size(); ++i)
            list << QString::fromStdString(arguments[i]);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, list);
    if (!process.waitForStarted(10000)) {
        output = program.toStdString() + " does not start";
        return false;
    }
    const bool finished = process.waitForFinished(60000);
    output = process.readAll().toStdString();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TPostgresServer::Start(std::string& reason) {
    const char* const Packages =
        "the packages postgresql (server) and libqt6sql6-psql (Qt driver) are needed";
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        reason = std::string("Qt's PostgreSQL driver QPSQL is missing: ") + Packages;
        return false;
    }
    {
        QProcess config;
        config.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
        if (!config.waitForFinished(10000) || config.exitCode() != 0) {
            reason = std::string("pg_config does not run: ") + Packages;
            return false;
        }
        FBin = config.readAllStandardOutput().trimmed().toStdString();
    }
    if (!fs::exists(FBin + "/initdb") || !fs::exists(FBin + "/pg_ctl")) {
        reason = "initdb and pg_ctl are not in " + FBin + ": " + Packages;
        return false;
    }
    // mkdtemp writes the name into this array, so it cannot be a constant. The path stays short
    // because the server's Unix socket lies in this folder, and the length of a socket path is
    // limited to about 100 bytes.
    char pattern[] = "/tmp/qvpg-XXXXXX";
    if (!mkdtemp(pattern)) {
        reason = "no folder for the server";
        return false;
    }
    FFolder = pattern;
    std::ofstream(FFolder + "/pw") << SuperPassword << "\n";
    // initdb and the server refuse to run as root.
    FAsPostgres = geteuid() == 0;
    const passwd* user = FAsPostgres ? getpwnam("postgres") : nullptr;
    if (FAsPostgres && !user) {
        reason = std::string("there is no user postgres: ") + Packages;
        return false;
    }
    // The server's own user owns its files.
    const auto own = [&] {
        if (!user)
            return;
        for (const auto& entry : fs::recursive_directory_iterator(FFolder))
            (void)chown(entry.path().c_str(), user->pw_uid, user->pw_gid);
        (void)chown(FFolder.c_str(), user->pw_uid, user->pw_gid);
    };
    // mkdtemp opens the folder to its owner only, so postgres can reach pw only after this call.
    own();
    // initdb makes the same files for every case: the first case makes them under a lock into the
    // build's cache (a folder per server version and arguments, renamed into place once whole),
    // the others copy them.
    std::vector<std::string> initdb = {FBin + "/initdb", "--no-sync", "-A",
                                       "scram-sha-256",  "-U",        "postgres"};
    // The key is taken before -D and --pwfile are added: they name this run's random folder and
    // would give each run a cache of its own.
    std::string key = VersionText(FBin) + SuperPassword;
    for (const std::string& a : initdb)
        key += " " + a;
    const std::string cache = std::string(QV_TEST_CACHE_DIR) + "/postgres-" +
                              QString::number(qulonglong(std::hash<std::string>{}(key)), 16).toStdString();
    std::error_code error;
    fs::create_directories(QV_TEST_CACHE_DIR, error);
    std::string output;
    bool made = false;
    {
        TFileLock lock(cache + ".lock");
        if (!fs::exists(cache + "/PG_VERSION")) {
            initdb.insert(initdb.end(), {"-D", FFolder + "/data", "--pwfile=" + FFolder + "/pw"});
            if (!Run(initdb, output)) {
                reason = "initdb failed: " + output;
                return false;
            }
            made = true;
            fs::remove_all(cache + ".new", error);
            // Failing to fill the cache does not fail the start: this case goes on with its own
            // data, and the unfinished copy is removed.
            fs::copy(FFolder + "/data", cache + ".new", fs::copy_options::recursive, error);
            if (!error)
                fs::rename(cache + ".new", cache, error);
            fs::remove_all(cache + ".new", error);
        }
    }
    if (!made) { // the cache's files are never changed once in place
        fs::copy(cache, FFolder + "/data", fs::copy_options::recursive, error);
        if (error) {
            reason = "the server's files do not copy from " + cache + ": " + error.message();
            return false;
        }
        own();
    }
    // Another case may take the free port meanwhile: one more try on another.
    for (int attempt = 0; attempt < 2; ++attempt) {
        FPort = FreePort();
        // The socket lies in the server's own folder and TCP listens on loopback only. Writes need
        // not survive a crash, because Stop removes the data.
        const std::string options = "-k " + FFolder + " -c listen_addresses=127.0.0.1 -p " +
                                    std::to_string(FPort) +
                                    " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
        if (Run({FBin + "/pg_ctl", "-D", FFolder + "/data", "-w", "-t", "60", "-l", FFolder + "/server.log",
                 "-o", options, "start"},
                output))
            return true;
        reason = "the server does not start: " + output + ReadText(FFolder + "/server.log");
    }
    return false;
}

void TPostgresServer::Stop() {
    if (!FFolder.empty()) {
        // The first line of postmaster.pid is the server's process id, and atol stops at its end.
        // A missing file gives 0, which must not reach kill: it would signal the test's own
        // process group.
        const std::string pidText = ReadText(FFolder + "/data/postmaster.pid");
        const pid_t pid = pid_t(std::atol(pidText.c_str()));
        // SIGINT asks PostgreSQL for a fast shutdown, which ends open sessions instead of waiting
        // for them. The wait comes before the folder is removed, as the server still writes there
        // while it stops.
        if (pid > 0 && kill(pid, SIGINT) == 0)
            WaitForExit(pid, 30000);
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }
    FRunning = false;
}

// Each call has its own connection, so session settings and temporary tables are gone by the next
// one. The database has to exist already, such as the postgres one that initdb makes.
bool TPostgresServer::Exec(const std::string& database, const std::vector<std::string>& statements,
                           std::string* error) {
    return ExecOn(
        QStringLiteral("QPSQL"),
        [&](QSqlDatabase& db) {
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(FPort);
            db.setUserName(QStringLiteral("postgres"));
            db.setPassword(QString::fromLatin1(SuperPassword));
            db.setDatabaseName(QString::fromStdString(database));
        },
        statements, error);
}
