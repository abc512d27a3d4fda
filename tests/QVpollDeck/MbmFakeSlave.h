// A scripted slave on one end of a socket pair: it collects each request frame and answers with
// whatever the test's handler returns (nothing, a part, or a whole reply).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TFakeSlave {
public:
    // Request frame (whole) and its number from 0 -> bytes to send back.
    using THandler = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request, int index)>;

    TFakeSlave(int fd, int mode, THandler handler);
    ~TFakeSlave();

    // Waits (bounded) until count requests have come; false when they did not.
    bool WaitForRequests(int count);
    int Requests();
    // Sends bytes outside of a request.
    void Send(const std::vector<uint8_t>& bytes);

private:
    void Run();
    size_t RequestLength(const std::vector<uint8_t>& in) const;

    int fd_;
    int mode_;
    THandler handler_;
    int stop_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable seen_;
    int requests_ = 0;
    std::thread thread_;
};
