/*
 * A worker thread polls the socket and a stop pipe, gathers what arrives, cuts it into whole
 * request frames by the framing mode and writes back the handler's answer. The request counter is
 * shared with the test's thread under mutex_, and seen_ wakes a waiting test. The destructor
 * writes to the pipe and joins the thread before it closes the descriptors that the thread polls.
 */
#include "MbmFakeSlave.h"

#include <chrono>
#include <poll.h>
#include <unistd.h>

TFakeSlave::TFakeSlave(int fd, int mode, THandler handler)
    : fd_(fd), mode_(mode), handler_(std::move(handler)) {
    if (pipe(stop_) != 0)
        stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

TFakeSlave::~TFakeSlave() {
    const char c = 0;
    (void)!write(stop_[1], &c, 1);
    thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
}

bool TFakeSlave::WaitForRequests(int count) {
    std::unique_lock lock(mutex_);
    return seen_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_ >= count; });
}

int TFakeSlave::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TFakeSlave::Send(const std::vector<uint8_t>& bytes) {
    (void)!write(fd_, bytes.data(), bytes.size());
}

// Bytes of the first request in `in`, 0 while it is incomplete.
size_t TFakeSlave::RequestLength(const std::vector<uint8_t>& in) const {
    // The two bytes at 4 and 5 count what follows the first six: 00 06 gives a frame of 12.
    if (mode_ == 3)
        return in.size() >= 6 ? size_t(6 + (in[4] << 8 | in[5])) : 0;
    if (mode_ == 2) {
        for (size_t i = 0; i < in.size(); ++i)
            if (in[i] == '\n')
                return i + 1;
        return 0;
    }
    if (in.size() < 2)
        return 0;
    // Byte 6 counts the data: 7 bytes before it and 2 of CRC make 9, so 4 data bytes give 13.
    if ((in[1] & 0x7F) == 15 || (in[1] & 0x7F) == 16)
        return in.size() >= 7 ? size_t(9 + in[6]) : 0;
    return 8;
}

void TFakeSlave::Run() {
    std::vector<uint8_t> in;
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        poll(fds, 2, -1);
        if (fds[1].revents)
            return;
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        in.insert(in.end(), buffer, buffer + n);
        // One read may bring several frames or a part of one; a rest that is still incomplete
        // stays in `in`.
        for (size_t length; (length = RequestLength(in)) && length <= in.size();) {
            const std::vector<uint8_t> request(in.begin(), in.begin() + long(length));
            in.erase(in.begin(), in.begin() + long(length));
            int index;
            {
                std::lock_guard lock(mutex_);
                index = requests_;
            }
            // Called without the lock, so a handler may itself call Requests().
            const std::vector<uint8_t> reply = handler_(request, index);
            if (!reply.empty())
                (void)!write(fd_, reply.data(), reply.size());
            {
                std::lock_guard lock(mutex_);
                // Counted after the reply is written, so WaitForRequests(1) returns with the first
                // reply already sent.
                ++requests_;
            }
            seen_.notify_all();
        }
    }
}
