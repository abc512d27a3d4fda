/*
 * Lets one holder at a time own a name, through an flock on a file in a folder private to the
 * user. Take finds the folder, derives the file name, opens the file and tries the lock without
 * waiting; the open descriptor then is the mark. Release closes it and leaves the file in place.
 */
#include "ClsInstanceMark.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClsTrace.h"

namespace {

// A folder of this user that nobody else may enter.
bool Private(const std::string& folder) {
    struct stat info;
    // lstat does not follow a symbolic link, so a link to a folder is refused; mode 0750 leaves
    // 050 under the mask and is refused too.
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 077) == 0;
}

// The mark's name as one file name: separators and dots at the start cannot climb out of the folder.
std::string FileNameOf(const std::string& name) {
    std::string file;
    for (const char c : name)
        file += c == '/' || c == '\\' ? '_' : c;
    // An empty name gives _.lock, and ../a gives _.._a.lock.
    if (file.empty() || file[0] == '.')
        file.insert(0, "_");
    return file + ".lock";
}

} // namespace

std::string TInstanceMark::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return Private(runtime) ? std::string(runtime) : std::string();
    const char* temp = std::getenv("TMPDIR");
    const std::string base = temp && *temp ? temp : "/tmp";
    const std::string folder = base + "/quorvista-" + std::to_string(getuid());
    // A folder that exists already is accepted here; Private then checks its owner and mode.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return Private(folder) ? folder : std::string();
}

TInstanceMark::~TInstanceMark() {
    Release();
}

void TInstanceMark::Release() {
    if (FFd >= 0)
        close(FFd); // the lock goes with the descriptor
    FFd = -1;
}

TInstanceMark::TResult TInstanceMark::Take(const std::string& name) {
    Release();
    const std::string folder = RuntimeFolder();
    if (folder.empty()) {
        QV_TRACE(3, "TInstanceMark::Take", "no private runtime folder for the instance mark %s",
                 name.c_str());
        return TResult::Unavailable;
    }
    FPath = folder + "/" + FileNameOf(name);
    const int fd = open(FPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        QV_TRACE(3, "TInstanceMark::Take", "instance mark %s : %s", FPath.c_str(), strerror(errno));
        return TResult::Unavailable;
    }
    // The lock belongs to this one open of the file, so a second mark in the same process is
    // turned away as well.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close may change errno.
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK)
            return TResult::HeldElsewhere;
        QV_TRACE(3, "TInstanceMark::Take", "instance mark %s : %s", FPath.c_str(), strerror(error));
        return TResult::Unavailable;
    }
    FFd = fd;
    return TResult::Taken;
}
