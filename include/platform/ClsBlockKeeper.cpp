// The keeper is forked from a process that may run many threads, so it does nothing but system
// calls from the fork to its end: no allocation, no locks, no library state. It closes every
// descriptor it inherited at once (a block's descriptor would count it as a holder, a line or
// socket would be kept open), leaves the parent's session, reads the names its parent sends down a
// socket, waits for the parent's end on a process descriptor (which reports it after the parent's
// descriptors are closed, so its holds are gone) and then removes each named block nobody holds.
// Each copy of this code in a process (the program's, and each plug-in library's) has a keeper of
// its own; when a copy goes (its library unloaded, or the process's normal end) it says so, and the
// keeper removes its blocks that nobody holds and ends unless one is still held (a keeper that
// waited for the process's end would pin a copy of the process's memory as it was at the fork).
#include "ClsBlockKeeper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

#include "ClsTrace.h"
#include "TfisSharedMemory.h"

namespace {

constexpr char ShmFolder[] = "/dev/shm";
constexpr size_t MaxNameBytes = 255;
constexpr int ReleaseAnswerMs = 1000; // bound of the keeper's answer when a copy of the code goes
constexpr char KeeperEnds = 'e', KeeperStays = 's';

// The names received so far, one a line, in memory of the keeper's own.
struct TNameBuffer {
    char* Data = nullptr;
    size_t Used = 0;
    size_t Size = 0;

    bool Append(const char* bytes, size_t count) {
        if (Used + count > Size) {
            size_t size = Size ? Size : size_t(1) << 16;
            while (size < Used + count)
                size *= 2;
            void* grown = Data ? mremap(Data, Size, size, MREMAP_MAYMOVE)
                               : mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (grown == MAP_FAILED)
                return false;
            Data = static_cast<char*>(grown);
            Size = size;
        }
        std::memcpy(Data + Used, bytes, count);
        Used += count;
        return true;
    }
};

// Removes the block's two names when nobody holds the block (the last holder's test); false while
// the block is held.
bool RemoveIfUnheld(const char* name, size_t length) {
    constexpr size_t Folder = sizeof ShmFolder - 1;
    constexpr size_t Suffix = sizeof "_SMMutex" - 1;
    char path[Folder + MaxNameBytes + Suffix + 1];
    if (length < 2 || length > MaxNameBytes || name[0] != '/' || std::memchr(name + 1, '/', length - 1))
        return true;
    std::memcpy(path, ShmFolder, Folder);
    std::memcpy(path + Folder, name, length);
    path[Folder + length] = '\0';
    const int fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = TfisSharedMemory::HoldersLockLength;
    struct stat st;
    const bool unheld = fcntl(fd, F_OFD_SETLK, &lock) == 0;
    if (unheld && fstat(fd, &st) == 0 && st.st_nlink > 0 && st.st_uid == geteuid()) {
        // The mutex name first, as the last holder removes them.
        std::memcpy(path + Folder + length, TfisSharedMemory::MutexSuffix, Suffix + 1);
        unlink(path);
        path[Folder + length] = '\0';
        unlink(path);
    }
    close(fd);
    return unheld;
}

// One look at every name received: those nobody holds are removed (and forgotten); true when one
// is still held.
bool RemoveUnheld(TNameBuffer& buffer) {
    bool held = false;
    size_t start = 0;
    for (size_t i = 0; i < buffer.Used; ++i) {
        if (buffer.Data[i] != '\n')
            continue;
        if (i > start && buffer.Data[start] != '\0') {
            if (RemoveIfUnheld(buffer.Data + start, i - start))
                buffer.Data[start] = '\0'; // done with it
            else
                held = true;
        }
        start = i + 1;
    }
    return held;
}

void Pause(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

[[noreturn]] void KeeperMain(int names, pid_t parent) {
    setsid(); // a terminal's or a test runner's signal to the parent's group does not reach it
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    const int high = fcntl(names, F_DUPFD, 10);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0)
        for (int fd = 0; fd < 3; ++fd)
            dup2(null, fd);
    if (high < 0 || dup2(high, 3) != 3)
        _exit(1);
    names = 3;
    if (syscall(SYS_close_range, 4u, ~0u, 0u) != 0)
        for (int fd = 4; fd < 65536; ++fd)
            close(fd);
    const int parentFd = static_cast<int>(syscall(SYS_pidfd_open, parent, 0));
    bool parentGone = getppid() != parent;
    TNameBuffer buffer;
    bool open = true;
    while (!parentGone) {
        pollfd fds[2];
        int count = 0, namesAt = -1, parentAt = -1;
        if (open) {
            namesAt = count;
            fds[count++] = {names, POLLIN, 0};
        }
        if (parentFd >= 0) {
            parentAt = count;
            fds[count++] = {parentFd, POLLIN, 0};
        }
        if (count == 0 || (poll(fds, nfds_t(count), -1) < 0 && errno != EINTR)) {
            // No process descriptor: the parent's end shows in the parent's id, its descriptors'
            // close a moment later.
            while (getppid() == parent)
                Pause(20);
            Pause(200);
            break;
        }
        if (namesAt >= 0 && fds[namesAt].revents != 0) {
            char chunk[4096];
            const ssize_t got = read(names, chunk, sizeof chunk);
            if (got > 0)
                buffer.Append(chunk, size_t(got));
            else if (got == 0 || errno != EINTR) {
                // The copy of the code that started it has gone while the process lives on: its
                // blocks are closed; one still held is another copy's too (and that one's keeper
                // knows it), or a block left open at the process's end, looked at once it ended.
                open = false;
                const bool held = RemoveUnheld(buffer);
                const char answer = held ? KeeperStays : KeeperEnds;
                send(names, &answer, 1, MSG_NOSIGNAL);
                if (!held)
                    _exit(0);
            }
        }
        if (parentAt >= 0 && fds[parentAt].revents != 0)
            parentGone = true;
    }
    // What the parent sent before it ended.
    for (char chunk[4096];;) {
        const ssize_t got = read(names, chunk, sizeof chunk);
        if (got <= 0)
            break;
        buffer.Append(chunk, size_t(got));
    }
    // The parent's descriptors may still be closing for a moment after its end is reported, and
    // another process may hold a block for longer: a block still held is looked at again a few
    // times, then left to its other holders (whose close or keeper removes it).
    constexpr int Rounds = 50;
    constexpr long RoundPauseMs = 20;
    for (int round = 0; round < Rounds && RemoveUnheld(buffer); ++round)
        Pause(RoundPauseMs);
    _exit(0);
}

struct TKeeperLink {
    std::mutex Lock;
    pid_t For = 0;    // the process the link was made in (a forked child makes its own)
    pid_t Keeper = 0; // 0 while none runs
    int Fd = -1;      // this end of the socket to the keeper, open until this copy of the code goes
    std::unordered_set<std::string> Sent;
};

// Never destroyed: it outlives everything of this copy of the code that holds a block.
TKeeperLink& Link() {
    static TKeeperLink* link = new TKeeperLink;
    return *link;
}

// This copy of the code goes (a plug-in library unloaded, or the process's normal end; constructed
// before anything that holds a block, so destroyed after it): the keeper hears the end of the names,
// removes what nobody holds and answers whether it ends; one that ends is collected here.
struct TKeeperRelease {
    ~TKeeperRelease() {
        TKeeperLink& link = Link();
        std::lock_guard lock(link.Lock);
        if (link.Fd < 0)
            return;
        if (link.For == getpid() && link.Keeper > 0 && shutdown(link.Fd, SHUT_WR) == 0) {
            pollfd answer = {link.Fd, POLLIN, 0};
            char said = 0;
            if (poll(&answer, 1, ReleaseAnswerMs) == 1 && read(link.Fd, &said, 1) == 1 && said == KeeperEnds)
                waitpid(link.Keeper, nullptr, 0);
        }
        close(link.Fd);
        link.Fd = -1;
        link.Keeper = 0;
    }
};
const TKeeperRelease Release;

bool StartKeeper(TKeeperLink& link) {
    if (link.Fd >= 0)
        close(link.Fd); // the parent's, inherited by a fork (it stays open in the parent)
    link.Fd = -1;
    link.Keeper = 0;
    link.Sent.clear();
    link.For = getpid();
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const pid_t parent = getpid();
    const pid_t pid = _Fork(); // no fork handlers: the child makes system calls only
    if (pid == 0)
        KeeperMain(fds[0], parent);
    close(fds[0]);
    if (pid < 0) {
        QV_TRACE(2, "TBlockKeeper::Note", "no keeper of the shared blocks: fork failed, errno %d", errno);
        close(fds[1]);
        return false;
    }
    fcntl(fds[1], F_SETFL, O_NONBLOCK); // a name that does not fit is not waited for
    link.Fd = fds[1];
    link.Keeper = pid;
    return true;
}

} // namespace

bool TBlockKeeper::Ensure() {
    TKeeperLink& link = Link();
    std::lock_guard lock(link.Lock);
    return (link.For == getpid() || StartKeeper(link)) && link.Fd >= 0;
}

bool TBlockKeeper::Note(const std::string& objectName) {
    TKeeperLink& link = Link();
    std::lock_guard lock(link.Lock);
    if (link.For != getpid() && !StartKeeper(link))
        return false;
    if (link.Fd < 0)
        return false;
    if (objectName.empty() || objectName.size() > MaxNameBytes || !link.Sent.insert(objectName).second)
        return true;
    const std::string line = objectName + "\n";
    if (send(link.Fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        QV_TRACE(2, "TBlockKeeper::Note", "the keeper did not take %s, errno %d", objectName.c_str(), errno);
        link.Sent.erase(objectName);
        return false;
    }
    return true;
}

int TBlockKeeper::KeeperPid() {
    TKeeperLink& link = Link();
    std::lock_guard lock(link.Lock);
    return link.For == getpid() ? link.Keeper : 0;
}
