// Named shared memory on POSIX objects: the block and its mutex are two shared-memory objects.
//
// Every component that holds a block keeps a shared open-file-description lock on the block's object;
// a creator sets the block up under an exclusive one. So a name whose object nobody locks was left
// behind by holders that died: a creator takes such a name over, an opener refuses it. The component
// that closes a block last removes both names, as a mapping vanishes with its last handle. A writer
// mark, an exclusive lock on one byte past the holders' range, tells whether a block has a writer.
// The process's block keeper (ClsBlockKeeper) learns each block's name, so that a block whose last
// holder died is removed all the same.
#include "TfisSharedMemory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ClsBlockKeeper.h"
#include "ClsTrace.h"

struct TfisSharedMemory::TSharedMutex {
    pthread_mutex_t Mutex;
};

namespace {

constexpr mode_t UserOnly = 0600;

// The holders' locks cover the bytes below the writer mark, which has a range of its own.
constexpr off_t WriterMarkOffset = off_t(TfisSharedMemory::HoldersLockLength);

// A remover (the last holder's close, a keeper) or a creator holds the exclusive lock for a moment
// only; a shared lock is a holder's for as long as it holds the block.
constexpr int BriefLockWaitMs = 500;

// Takes, converts (atomically) or fails at once to take a lock on the holders' range.
bool LockObject(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_len = WriterMarkOffset;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A view is a reference to the block's open file, and with it to the holder's lock: a forked child
// (a keeper, a program being started) that inherited the view would hold the block as long as it
// lives. Views are not passed on to children.
void KeepFromForks(void* view, std::size_t length) {
    madvise(view, length, MADV_DONTFORK);
}

timespec DeadlineAfter(int ms) {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// A recursive mutex, as a thread may take its own mutex again; robust, so that it is released when
// its owner dies.
int InitSharedMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    const int rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc;
}

// The mutex looks free: its lock word (glibc keeps the owner's thread id there) reads 0. Only read,
// so that waiting leaves the holder's cache line alone until the mutex is released.
bool LooksFree(pthread_mutex_t* mutex) {
#ifdef __GLIBC__
    return std::atomic_ref<int>(mutex->__data.__lock).load(std::memory_order_relaxed) == 0;
#else
    return true;
#endif
}

// Holders keep the mutex while some bytes are copied: waiting a little, with growing pauses and a
// glance at the lock word between them, takes it after them without sleeping in the kernel (and so
// without the kernel's wake-up call on their side). The result of the last attempt: EBUSY when the
// mutex is still held.
int TryBriefly(pthread_mutex_t* mutex) {
    constexpr int Attempts = 10;
    constexpr int MaxPauses = 256;
    int rc = pthread_mutex_trylock(mutex);
    for (int attempt = 0, pauses = 4; rc == EBUSY && attempt < Attempts; ++attempt, pauses *= 2) {
        for (int i = 0; i < std::min(pauses, MaxPauses); ++i)
            CpuRelax();
        if (LooksFree(mutex))
            rc = pthread_mutex_trylock(mutex);
    }
    return rc;
}

} // namespace

TfisSharedMemory::~TfisSharedMemory() {
    CloseMemory();
}

std::string TfisSharedMemory::PosixName(const std::string& shareName) {
    std::string name = "/";
    for (char c : shareName) {
        if (c == '/')
            name += "%2F";
        else if (c == '%')
            name += "%25";
        else
            name += c;
    }
    return name;
}

bool TfisSharedMemory::CreateMemory() {
    if (IsOpen())
        return false;
    lastError_ = shareName_.empty() || size_ <= 0 ? EINVAL : CreateBlock();
    if (lastError_ != 0) {
        CloseMemory();
        return false;
    }
    return true;
}

int TfisSharedMemory::CreateBlock() {
    TBlockKeeper::Ensure();
    const std::string name = PosixName(shareName_);
    int error = ENOENT;
    for (int attempt = 0; attempt < 3 && error == ENOENT; ++attempt) {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, UserOnly);
        if (fd < 0)
            return errno;
        error = TakeOverName(fd);
    }
    if (error != 0)
        return error;
    if ((error = CreateMutex()) != 0)
        return error;
    // A fresh block is zero-filled, also where a dead holder's object is reused.
    if (ftruncate(mapFd_, 0) != 0 || ftruncate(mapFd_, size_) != 0)
        return errno;
    blockSize_ = static_cast<std::size_t>(size_);
    if (!LockObject(mapFd_, F_RDLCK))
        return errno;
    TBlockKeeper::Note(name);
    return 0;
}

// Whether the lock that keeps fd's holders' range from being taken is a brief exclusive one.
bool HeldBriefly(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = WriterMarkOffset;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_WRLCK;
}

// Keeps fd as the block when nobody else holds the object behind the name: 0, or EEXIST when live
// components hold it, or ENOENT when the name was removed meanwhile (fd is closed then).
int TfisSharedMemory::TakeOverName(int fd) {
    struct stat st;
    bool locked = LockObject(fd, F_WRLCK);
    // Someone removing a block nobody holds, or setting one up: its lock goes in a moment.
    for (int waited = 0; !locked && waited < BriefLockWaitMs && HeldBriefly(fd); ++waited) {
        const timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
        locked = LockObject(fd, F_WRLCK);
    }
    if (!locked) {
        close(fd);
        return EEXIST;
    }
    if (fstat(fd, &st) != 0 || st.st_nlink == 0) {
        close(fd);
        return ENOENT;
    }
    mapFd_ = fd;
    return 0;
}

int TfisSharedMemory::CreateMutex() {
    const std::string name = MutexName();
    shm_unlink(name.c_str()); // a dead holder's: the block's name is ours
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, UserOnly);
    if (fd < 0)
        return errno;
    if (ftruncate(fd, sizeof(TSharedMutex)) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    const int error = MapMutex(fd);
    return error != 0 ? error : InitSharedMutex(&mutex_->Mutex);
}

int TfisSharedMemory::OpenMutex() {
    const int fd = shm_open(MutexName().c_str(), O_RDWR, 0);
    return fd < 0 ? errno : MapMutex(fd);
}

// Maps the mutex object and closes fd.
int TfisSharedMemory::MapMutex(int fd) {
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (static_cast<std::size_t>(st.st_size) < sizeof(TSharedMutex))
        error = EINVAL;
    else {
        void* view = mmap(nullptr, sizeof(TSharedMutex), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view == MAP_FAILED) {
            error = errno;
        } else {
            KeepFromForks(view, sizeof(TSharedMutex));
            mutex_ = static_cast<TSharedMutex*>(view);
        }
    }
    close(fd);
    return error;
}

bool TfisSharedMemory::TakeWriterMark() {
    if (!IsOpen())
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = WriterMarkOffset;
    lock.l_len = 1;
    return fcntl(mapFd_, F_OFD_SETLK, &lock) == 0;
}

bool TfisSharedMemory::OpenMemory() {
    if (IsOpen() || shareName_.empty())
        return false;
    if (OpenBlock() != 0 || OpenMutex() != 0) {
        CloseMemory();
        return false;
    }
    return true;
}

int TfisSharedMemory::OpenBlock() {
    TBlockKeeper::Ensure();
    const int fd = shm_open(PosixName(shareName_).c_str(), O_RDWR, 0);
    if (fd < 0)
        return errno;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size == 0) {
        close(fd); // not set up yet
        return ENOENT;
    }
    mapFd_ = fd;
    if (LockObject(fd, F_WRLCK))
        return ENOENT; // its holders are gone: closing removes the names
    if (!LockObject(fd, F_RDLCK))
        return EAGAIN; // a creator is setting it up
    if (fstat(fd, &st) != 0 || st.st_nlink == 0)
        return ENOENT;
    blockSize_ = static_cast<std::size_t>(st.st_size);
    TBlockKeeper::Note(PosixName(shareName_));
    return 0;
}

void* TfisSharedMemory::MapMemory() {
    if (!IsOpen())
        return nullptr;
    const std::size_t length = size_ == 0 ? blockSize_ : static_cast<std::size_t>(size_);
    void* view = MAP_FAILED;
    // A view beyond the block's end would fault on first touch: refused like any failed view.
    if (size_ >= 0 && length <= blockSize_)
        view = mmap(nullptr, length, readOnly_ ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, mapFd_, 0);
    if (view != MAP_FAILED)
        KeepFromForks(view, length);
    if (view != MAP_FAILED && views_.Add({view, length}) >= 0)
        return view;
    if (view != MAP_FAILED)
        munmap(view, length);
    if (ownCount_ > 0)
        ReleaseOwnership();
    return nullptr;
}

bool TfisSharedMemory::UnMapMemory(void* view) {
    if (!IsOpen())
        return false;
    for (int i = 0; i < views_.count; ++i) {
        if (views_[i].Address == view) {
            munmap(view, views_[i].Length);
            views_.Delete(i);
            return true;
        }
    }
    return false;
}

bool TfisSharedMemory::CloseMemory() {
    for (int i = views_.count - 1; i >= 0; --i)
        munmap(views_[i].Address, views_[i].Length);
    views_.Clear();
    GiveUpOwnership();
    if (mutex_)
        munmap(mutex_, sizeof(TSharedMutex));
    mutex_ = nullptr;
    if (mapFd_ >= 0) {
        RemoveNamesIfLast();
        close(mapFd_);
    }
    mapFd_ = -1;
    blockSize_ = 0;
    return true;
}

// A thread's robust mutexes are linked through the mutexes themselves: one still owned must stay
// mapped, so a mutex this thread cannot release is left mapped rather than unmapped under its owner.
void TfisSharedMemory::GiveUpOwnership() {
    while (ownCount_ > 0) {
        if (pthread_mutex_unlock(&mutex_->Mutex) != 0) {
            mutex_ = nullptr;
            break;
        }
        --ownCount_;
    }
    ownCount_ = 0;
}

void TfisSharedMemory::RemoveNamesIfLast() {
    struct stat st;
    if (!LockObject(mapFd_, F_WRLCK) || fstat(mapFd_, &st) != 0 || st.st_nlink == 0)
        return;
    // The mutex name first: a creator may take the block's name as soon as it is gone.
    shm_unlink(MutexName().c_str());
    shm_unlink(PosixName(shareName_).c_str());
}

bool TfisSharedMemory::RequestOwnership() {
    if (!IsOpen())
        return false;
    pthread_mutex_t* mutex = &mutex_->Mutex;
    int rc = TryBriefly(mutex);
    if (rc == EBUSY && timeout_ < 0) {
        rc = pthread_mutex_lock(mutex);
    } else if (rc == EBUSY) {
        const timespec deadline = DeadlineAfter(timeout_);
        rc = pthread_mutex_timedlock(mutex, &deadline);
    }
    if (rc == EOWNERDEAD) {
        // Its owner died holding it: the mutex is ours; the block holds what the owner last wrote.
        QV_TRACE(2, "TfisSharedMemory::RequestOwnership", "%s: owner died, mutex taken over",
                 shareName_.c_str());
        rc = pthread_mutex_consistent(mutex);
        if (rc != 0) {
            pthread_mutex_unlock(mutex);
            return false;
        }
    }
    if (rc != 0)
        return false;
    ++ownCount_;
    return true;
}

bool TfisSharedMemory::ReleaseOwnership() {
    if (!IsOpen() || pthread_mutex_unlock(&mutex_->Mutex) != 0)
        return false;
    if (ownCount_ > 0)
        --ownCount_;
    return true;
}
