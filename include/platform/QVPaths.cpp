/*
 * Turns stored or relative names into real paths, and picks the folder where writable files live.
 * Lookups normalise the separators, then walk the path part by part, matching each against the
 * disk without regard to case. DataFile builds on this: it looks in the data folder first, and
 * only when that differs from the program folder and lacks the file does it copy the shipped one
 * over. The write probe's result is shared by all threads under a lock.
 */
#include "QVPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <map>
#include <vector>
#include <mutex>

namespace {

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string S(const QString& s) {
    return s.toStdString();
}

std::string JoinPath(std::string_view a, std::string_view b) {
    if (a.empty())
        return std::string(b);
    std::string out(a);
    if (out.back() != '/')
        out += '/';
    return out + std::string(b);
}

// Whether a file can be created in folder; probed once per folder.
bool CanCreateFilesIn(const std::string& folder) {
    // The lock is held through the probe too, so two threads never probe at once. An answer stays
    // for the life of the process: permissions changed later go unnoticed.
    static std::mutex lock;
    static std::map<std::string, bool> known;
    std::lock_guard<std::mutex> guard(lock);
    auto it = known.find(folder);
    if (it != known.end())
        return it->second;
    // The probe file is removed again when this object goes out of scope.
    QTemporaryFile probe(Q(folder) + "/.qv-write-probe-XXXXXX");
    const bool writable = probe.open();
    known[folder] = writable;
    return writable;
}

std::string UserDataFolder() {
    QString folder;
    // AppDataLocation is built from the application's names, so a call made before they are set
    // can give another folder than a later one.
    if (QCoreApplication::instance() != nullptr && !QCoreApplication::applicationName().isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) // no application object yet: the host's names
        folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/opKinara/Quorvista";
    QDir().mkpath(folder);
    return S(QDir::cleanPath(folder));
}

// Copies a shipped file (or creates a shipped folder) from the program folder into the data
// folder, creating the folders on the way.
void CopyShipped(const std::string& shipped, const std::string& target) {
    const QFileInfo source(Q(shipped));
    // An existing target is never overwritten, which keeps the user's changes.
    if (!source.exists() || QFileInfo::exists(Q(target)))
        return;
    if (source.isDir()) {
        QDir().mkpath(Q(target));
        return;
    }
    QDir().mkpath(QFileInfo(Q(target)).absolutePath());
    // Read and write rather than QFile::copy: that one copies nothing from files that report no
    // size (procfs and the like).
    QFile in(Q(shipped));
    // The target appears only at commit; after a short write it is left absent, not half filled.
    QSaveFile out(Q(target));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return;
    const QByteArray bytes = in.readAll();
    if (out.write(bytes) == bytes.size())
        out.commit();
}

} // namespace

std::string ProgramFolder() {
    const QString overridden = qEnvironmentVariable("QV_BIN_DIR");
    if (!overridden.isEmpty())
        return S(QDir::cleanPath(QDir(overridden).absolutePath()));
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return S(QFileInfo(exe).absolutePath());
}

std::string ProgramFile(std::string_view rel) {
    return FindPathNoCase(ProgramFolder(), rel);
}

std::string DataFolder() {
    return DataFolderOf(ProgramFolder());
}

std::string DataFolderOf(std::string_view programFolder) {
    std::string program = S(QDir::cleanPath(Q(programFolder)));
    return CanCreateFilesIn(program) ? program : UserDataFolder();
}

std::string DataFile(std::string_view rel) {
    const std::string program = ProgramFolder();
    const std::string data = DataFolder();
    const std::string path = FindPathNoCase(data, rel);
    if (data == program || QFileInfo::exists(Q(path)))
        return path;
    // Not there yet: take the shipped file's own spelling and copy it across.
    const std::string shipped = FindPathNoCase(program, rel);
    // shipped begins with program, so the cut leaves the part below it: with program "/opt/qv",
    // "/opt/qv/layouts/a.ini" gives "/layouts/a.ini", which is appended to data.
    const std::string target = data + shipped.substr(program.size());
    CopyShipped(shipped, target);
    return target;
}

std::string FindNoCase(std::string_view folder, std::string_view name) {
    const QString dirPath = Q(folder);
    const QString wanted = Q(name);
    // A name with a separator would reach beyond this one folder.
    if (wanted.isEmpty() || wanted.contains('/'))
        return {};
    if (QFileInfo::exists(dirPath + "/" + wanted))
        return JoinPath(folder, name);
    const QStringList entries = QDir(dirPath).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return JoinPath(folder, S(entry));
    return {};
}

std::string FindPathNoCase(std::string_view base, std::string_view rel) {
    std::vector<std::string> parts; // resolved, below base
    const auto pathOf = [&](size_t count) {
        std::string path(base);
        for (size_t i = 0; i < count; ++i)
            path = JoinPath(path, parts[i]);
        return path;
    };
    const std::string normal = NormalizeStoredPath(rel);
    size_t start = 0;
    // The bound includes size() so that an empty last part is still passed over; start then
    // becomes size() + 1 and ends the loop.
    while (start <= normal.size()) {
        size_t end = normal.find('/', start);
        if (end == std::string::npos)
            end = normal.size();
        const std::string part = normal.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // With nothing left to drop, ".." is ignored: "a/../../b" ends as base + "/b".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        const std::string found = FindNoCase(pathOf(parts.size()), part);
        // Only the spelling found on disk is taken over. Below a missing folder nothing is found,
        // so the remaining parts stay as written.
        parts.push_back(found.empty() ? part : S(QFileInfo(Q(found)).fileName()));
    }
    return pathOf(parts.size());
}

std::string NormalizeStoredPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i] == '\\' ? '/' : path[i];
        // i counts input characters, so only a separator at index 1 may follow another: "//srv//x"
        // becomes "//srv/x", and "///a" becomes "//a".
        if (c == '/' && !out.empty() && out.back() == '/' && i > 1)
            continue;
        out += c;
    }
    return out;
}

std::string GetLocalAppDataDir(std::string_view sub) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const std::string folder = sub.empty() ? S(base) : JoinPath(S(base), sub);
    QDir().mkpath(Q(folder));
    return folder + "/";
}
