/*
 * Opens a Unix stream socket at a path, lets in clients of the same user, and cuts what they send
 * into lines and words. Open records FPath only once the socket listens, and Close unlinks just
 * that path, so a refused Open leaves nothing for Close to remove. TakeLines and Words keep no
 * state: the caller holds the pending text of each client between reads.
 */
#include "SimControl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr size_t MaxLine = 4096;

// The path must fit sun_path with its terminating NUL: where that array has 108 bytes, 107 pass
// and 108 are refused.
bool Address(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether some process listens on the socket at the path.
bool Listened(const sockaddr_un& address) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting is only a probe and nothing is sent. Any failure counts as nobody listening, and
    // Open then replaces the socket file.
    const bool up = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return up;
}

} // namespace

TSimControl::~TSimControl() {
    Close();
}

std::string TSimControl::Open(const std::string& path) {
    sockaddr_un address;
    if (!Address(path, address))
        return "the control path is empty or longer than " + std::to_string(sizeof address.sun_path - 1) +
               " bytes";
    struct stat st;
    // lstat judges a symbolic link itself, so a link is refused as no socket and its target is
    // left alone.
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return path + " exists and is no socket";
        if (Listened(address))
            return "another program listens on " + path;
        unlink(path.c_str());
    }
    FListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FListen < 0)
        return std::string("socket: ") + std::strerror(errno);
    // Created for the user only: no moment in which another user could connect.
    const mode_t old = umask(0177);
    const int bound = bind(FListen, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int saved = errno;
    umask(old);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(FListen, 8) != 0) {
        // The message is built before close and unlink, which may overwrite errno. A bind failure
        // uses the copy taken before umask and the later calls.
        const std::string error = path + ": " + std::strerror(bound != 0 ? saved : errno);
        close(FListen);
        FListen = -1;
        // Only a file that this bind created is removed; when bind failed, whatever is at the path
        // belongs to someone else.
        if (bound == 0)
            unlink(path.c_str());
        return error;
    }
    FPath = path;
    return {};
}

void TSimControl::Close() {
    if (FListen >= 0)
        close(FListen);
    FListen = -1;
    if (!FPath.empty())
        unlink(FPath.c_str());
    FPath.clear();
}

int TSimControl::Accept() const {
    const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return -1;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user, so the client cannot state it itself. The descriptor
    // returned below is the caller's to close.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

bool TSimControl::TakeLines(std::string& pending, std::vector<std::string>& lines) {
    // Each pass removes one line with its newline, so an unfinished tail waits in pending for the
    // next read: "a\r\nb\nc" gives "a" and "b" and leaves "c".
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        std::string line = pending.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    // Only the unfinished rest is measured: 4096 bytes without a newline still pass, 4097 do not.
    return pending.size() <= MaxLine;
}

std::vector<std::string> TSimControl::Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    // Runs of blanks give no empty words, and a blank line gives none at all, which callers must
    // expect.
    while (i < line.size()) {
        const size_t b = line.find_first_not_of(" \t", i);
        if (b == std::string::npos)
            break;
        const size_t e = line.find_first_of(" \t", b);
        words.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
        i = e == std::string::npos ? line.size() : e;
    }
    return words;
}
