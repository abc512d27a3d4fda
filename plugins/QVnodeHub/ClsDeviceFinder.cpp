/*
 * Resolves the device file name stored in a project to a path on this machine. The stored folder
 * is dropped and only the file name counts. Names with a user-file extension are searched in three
 * folders in turn, while others are placed directly in the program's device folder. The result
 * also carries the last folder tried, which is set even when nothing is found.
 */
#include "ClsDeviceFinder.h"

#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "QVPaths.h"
#include "QVProductFolder.h"

namespace {

std::string Lower(std::string s) {
    // The unsigned parameter matters: tolower is undefined for negative char values, as bytes of
    // non-ASCII names can be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ProductFolder(int runMode) {
    const char* word = DeviceLibraryFolderWord(runMode);
    // A null word becomes an empty string, since a std::string must not be built from null.
    return word ? word : std::string();
}

std::string FolderOf(const std::string& path) {
    const size_t slash = NormalizeStoredPath(path).rfind('/');
    return slash == std::string::npos ? std::string(".") : NormalizeStoredPath(path).substr(0, slash);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    // The error_code form reports failures as false instead of throwing.
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace

std::string DeviceFileName(const std::string& stored) {
    const std::string path = NormalizeStoredPath(stored);
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TDeviceFileFind FindProjectDeviceFile(const std::string& stored, int runMode, const std::string& basePath,
                                      std::string documents) {
    TDeviceFileFind find;
    const std::string name = DeviceFileName(stored);
    const std::string device = ProgramFile("device");
    // Only the text from the last dot counts: "a.UDV" is a user file, "a.udv.bak" is not.
    find.User = Lower(Extension(name)).find(".udv") != std::string::npos;
    if (!find.User) {
        // Found is set here without looking at the disk.
        find.Found = true;
        find.LastFolder = device;
        find.Path = FindPathNoCase(device, name);
        return find;
    }
    if (documents.empty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    const std::string product = ProductFolder(runMode);
    const std::string docs = documents.empty() || product.empty()
                                 ? std::string("/Device/user")
                                 : FindPathNoCase(documents, product + "/Device/user");
    // The order is the priority: the first folder holding the name wins over later copies.
    const std::string folders[] = {FindPathNoCase(device, "user"), docs,
                                   FindPathNoCase(FolderOf(basePath), "Device/user")};
    for (const std::string& folder : folders) {
        find.LastFolder = folder;
        const std::string path = FindPathNoCase(folder, name);
        // An empty name matches nothing, yet LastFolder still advances to the third folder.
        if (!name.empty() && IsFile(path)) {
            find.Found = true;
            find.Path = path;
            return find;
        }
    }
    return find;
}
