/*
 * Locates the log folders level by level, from documents to product folder to subfolder, and
 * creates the last two when missing. An empty string means failure, and each level passes it on,
 * so no path is built on an empty base.
 */
#include "ClsLogFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "QVPaths.h"
#include "QVProductFolder.h"
#include "QVQString.h"

const char* TLogFolders::ProductWord(int32_t runMode) {
    // A mode without a product folder logs into the host's own, never into the current folder.
    const char* word = ProductFolderWord(runMode);
    return word ? word : "Quorvista";
}

std::string TLogFolders::DocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The application data location depends on the application's name, so it is asked for only
    // when a name is set.
    if (folder.isEmpty() && QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) {
        const std::string data = GetLocalAppDataDir("opKinara/Quorvista");
        if (data.empty())
            return {};
        folder = Q(data);
    }
    // Cleaning removes a trailing '/', which callers rely on when they add their own separator.
    return QDir::cleanPath(folder).toStdString();
}

bool TLogFolders::MakeFolder(const std::string& folder) {
    if (folder.empty())
        return false;
    const QString path = Q(folder);
    if (QFileInfo(path).isDir())
        return true;
    // The second test confirms that a directory really stands at the path after mkpath.
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

std::string TLogFolders::ProductFolder(int32_t runMode) {
    const std::string documents = DocumentsFolder();
    if (documents.empty())
        return {};
    const std::string product = FindPathNoCase(documents, ProductWord(runMode));
    // The '/' is added only on success, so a failure stays an empty string and not "/".
    return MakeFolder(product) ? product + "/" : std::string();
}

std::string TLogFolders::SubFolder(int32_t runMode, const std::string& rel) {
    const std::string product = ProductFolder(runMode);
    if (product.empty())
        return {};
    const std::string folder = FindPathNoCase(product, rel);
    return MakeFolder(folder) ? folder + "/" : std::string();
}
