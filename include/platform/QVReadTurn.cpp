#include "QVReadTurn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace {

int NewEvent() {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::system_category(), "eventfd");
    return fd;
}

void Signal(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

void Drain(int fd) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd, &count, sizeof count);
}

void Close(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void AddWatch(int set, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) != 0)
        throw std::system_error(errno, std::system_category(), "epoll_ctl");
}

// The time left until deadline; false once it has passed.
bool TimeLeft(TDirectRead::TClock::time_point deadline, timespec& left) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - TDirectRead::TClock::now());
    if (ns.count() <= 0)
        return false;
    left.tv_sec = time_t(ns.count() / 1000000000);
    left.tv_nsec = long(ns.count() % 1000000000);
    return true;
}

} // namespace

TReadTurn::TReadTurn(int fd, size_t blockSize) : fd_(fd), block_(blockSize) {
    try {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (epoll_ < 0)
            throw std::system_error(errno, std::system_category(), "epoll_create1");
        holder_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (holder_ < 0)
            throw std::system_error(errno, std::system_category(), "epoll_create1");
        stop_ = NewEvent();
        kick_ = NewEvent();
        wake_ = NewEvent();
        for (const auto& [set, watched] :
             {std::pair{epoll_, fd_}, {epoll_, stop_}, {epoll_, kick_}, {holder_, fd_}, {holder_, wake_}})
            AddWatch(set, watched);
    } catch (...) {
        for (int* owned : {&epoll_, &holder_, &stop_, &kick_, &wake_})
            Close(*owned);
        throw;
    }
}

TReadTurn::~TReadTurn() {
    for (int* owned : {&epoll_, &holder_, &stop_, &kick_, &wake_})
        Close(*owned);
}

TReadTurn::TReady TReadTurn::Wait(int timeoutMs) {
    reader_ = std::this_thread::get_id();
    const TClock::time_point until =
        timeoutMs < 0 ? TClock::time_point::max() : TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        seen_ = generation_.load();
        epoll_event ready[3];
        const int count = ::epoll_wait(epoll_, ready, 3, WaitMs(until));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return TReady::Failed;
        if (count == 0) {
            if (TClock::now() >= until)
                return TReady::Idle;
            continue; // a pause to watch the descriptor again ended
        }
        bool stopped = false, kicked = false;
        events_ = 0;
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == fd_)
                events_ = ready[i].events;
            stopped |= fd == stop_;
            kicked |= fd == kick_;
        }
        if (stopped)
            return TReady::Stopped;
        if (kicked) {
            Drain(kick_);
            std::lock_guard lock(mutex_);
            if (events_ == 0 && failure_ == 0)
                continue; // only told that the descriptor is no longer watched
        }
        return TReady::Events;
    }
}

// The reader watches the descriptor again once no turn was held for RewatchMs; until then it
// sleeps no longer than that.
int TReadTurn::WaitMs(TClock::time_point until) {
    const TClock::time_point now = TClock::now();
    TClock::time_point wake = until;
    {
        std::lock_guard lock(mutex_);
        if (!watched_ && !held_ && !stopping_ && now - givenAt_ >= std::chrono::milliseconds(RewatchMs))
            watched_ = Watch(EPOLLIN);
        if (!watched_)
            wake = std::min(wake, (held_ ? now : givenAt_) + std::chrono::milliseconds(RewatchMs));
    }
    if (wake == TClock::time_point::max())
        return -1;
    if (wake <= now)
        return 0;
    return int(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count());
}

void TReadTurn::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Signal(stop_);
    Signal(wake_); // the holder's ReadUntil looks at stopping_ then
    given_.notify_all();
}

void TReadTurn::Wake() {
    Signal(wake_);
}

// Only the interest in the descriptor changes: a hang-up or error still ends the reader's wait,
// and its Serve then waits for the turn to come back.
bool TReadTurn::Watch(uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd_;
    return ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd_, &event) == 0;
}

// A failure a requester left is served at once; other events seen before a turn was taken may
// be the holder's already, so the reader looks again.
bool TReadTurn::BeginServing(int& failure) {
    std::unique_lock lock(mutex_);
    if (held_ || (generation_ != seen_ && failure_ == 0)) {
        given_.wait(lock, [this] { return !held_ || stopping_; });
        return false;
    }
    serving_ = true;
    failure = std::exchange(failure_, 0);
    return true;
}

void TReadTurn::EndServing() {
    {
        std::lock_guard lock(mutex_);
        serving_ = false;
    }
    given_.notify_all();
}

bool TReadTurn::Take() {
    if (std::this_thread::get_id() == reader_.load())
        return false;
    std::unique_lock lock(mutex_);
    const auto free = [this] { return !serving_ || stopping_; };
    if (!given_.wait_for(lock, std::chrono::milliseconds(TakeWaitMs), free))
        return false;
    if (held_ || stopping_)
        return false;
    if (watched_) {
        if (!Watch(0))
            return false;
        watched_ = false;
        Signal(kick_); // the reader's wait gets its bound
    }
    held_ = true;
    ++generation_;
    return true;
}

void TReadTurn::GiveLocked() {
    if (!held_)
        return;
    held_ = false;
    givenAt_ = TClock::now(); // a requester that comes back soon finds the reader standing aside still
    if (failure_ != 0)
        Signal(kick_);
    given_.notify_all();
}

void TReadTurn::Give() {
    std::lock_guard lock(mutex_);
    GiveLocked();
}

// The turn stays held until the holder gives it: the port stays open until then.
TDirectRead::TWait TReadTurn::EndTurn(int failure) {
    if (failure != 0) {
        std::lock_guard lock(mutex_);
        failure_ = failure;
    }
    return TDirectRead::TWait::Ended;
}

void TReadTurn::AwaitGiven() {
    std::unique_lock lock(mutex_);
    given_.wait(lock, [this] { return !held_; });
}

// Waits on the holder's set for at most left; a kernel without the nanosecond wait gets the time
// in whole milliseconds, rounded up.
int TReadTurn::HolderWait(epoll_event* ready, const timespec& left) {
    static std::atomic<bool> fine{true};
    if (fine.load(std::memory_order_relaxed)) {
        const int count = ::epoll_pwait2(holder_, ready, 2, &left, nullptr);
        if (count >= 0 || errno != ENOSYS)
            return count;
        fine.store(false, std::memory_order_relaxed);
    }
    const long long ms = left.tv_sec * 1000LL + (left.tv_nsec + 999999) / 1000000;
    return ::epoll_wait(holder_, ready, 2, int(std::min<long long>(ms, INT_MAX)));
}

// Anything but bytes (an end, a hang-up, an error, a stop) goes back to the reader thread
// unread, so that it reports it as it would have; only a read error this thread met itself is
// passed on with the turn.
TDirectRead::TWait TReadTurn::ReadUntil(TDirectRead::TClock::time_point deadline, const TDeliver& deliver) {
    for (;;) {
        timespec left;
        if (!TimeLeft(deadline, left))
            return TDirectRead::TWait::Deadline;
        // The holder's own set keeps its watches between waits: a wait costs one call and no
        // registration on the descriptor's wait queues.
        epoll_event ready[2];
        const int count = HolderWait(ready, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || stopping_)
            return EndTurn(0);
        if (count == 0)
            return TDirectRead::TWait::Deadline;
        uint32_t events = 0;
        bool woken = false;
        for (int i = 0; i < count; ++i) {
            if (ready[i].data.fd == fd_)
                events = ready[i].events;
            else
                woken = true;
        }
        if (woken) {
            Drain(wake_);
            return TDirectRead::TWait::Woken;
        }
        if (events & (EPOLLERR | EPOLLHUP))
            return EndTurn(0);
        const ssize_t got = ::read(fd_, block_.data(), block_.size());
        if (got > 0) {
            deliver(block_.data(), int(got));
            return TDirectRead::TWait::Read;
        }
        if (got == 0)
            return EndTurn(0);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return EndTurn(errno);
    }
}
