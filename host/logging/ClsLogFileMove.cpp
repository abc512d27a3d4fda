/*
 * Puts a finished file under its final name by rename, or by copy and rename when the two names
 * lie on different file systems. Move tries the rename first and turns to CopyOver only on EXDEV;
 * any other error is reported at once. In CopyOver each step runs only while the earlier ones
 * succeeded, and the first error code is kept for the message.
 */
#include "ClsLogFileMove.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a.qdf" the part before the slash is empty, so the root has to be named explicitly.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns false so that callers can return its result directly. The code is passed in because
// cleanup calls may change errno first.
bool Fail(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + ": " + std::strerror(code);
    return false;
}

// Copies every byte of in to out.
bool CopyBytes(int in, int out, int& code) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno;
            return false;
        }
        // A read of 0 bytes is the end of the file.
        if (n == 0)
            return true;
        const char* data = buffer.data();
        while (n > 0) {
            const ssize_t w = ::write(out, data, static_cast<std::size_t>(n));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                code = w < 0 ? errno : ENOSPC;
                return false;
            }
            data += w;
            n -= w;
        }
    }
}

} // namespace

void TLogFileMove::SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool TLogFileMove::CopyOver(const std::string& from, const std::string& to, std::string* error) {
    const std::string folder = FolderOf(to);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(error, from, errno);
    // The temporary file lies in the target folder so that the later rename stays within one file
    // system. mkostemp replaces the X's in place, so temp then holds the real name.
    std::string temp = folder + "/." + NameOf(to) + ".XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return Fail(error, folder, code);
    }
    struct stat source {};
    // mkostemp creates the file with mode 0600, which would otherwise shut out other users who
    // could read the source.
    if (::fstat(in, &source) == 0)
        ::fchmod(out, source.st_mode & 0777); // the mode the data file was made with
    int code = 0;
    bool ok = CopyBytes(in, out, code);
    ::close(in);
    // Flushed before the rename, or a crash could leave the final name on data that never reached
    // the disk.
    if (ok && ::fsync(out) != 0) {
        code = errno;
        ok = false;
    }
    // Closes even after a failure, but keeps the earlier error code.
    if (::close(out) != 0 && ok) {
        code = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), to.c_str()) != 0) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(error, to, code);
    }
    // Flushing the folder makes the rename itself last through a crash.
    SyncFolder(folder);
    return true;
}

bool TLogFileMove::Move(const std::string& from, const std::string& to, std::string* error) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    const int code = errno;
    if (code != EXDEV)
        return Fail(error, to, code);
    if (!CopyOver(from, to, error))
        return false;
    ::unlink(from.c_str());
    SyncFolder(FolderOf(from));
    return true;
}
