// The protocol engine on a byte link (socket or pty) whose reader thread feeds the engine's receive
// queue, with the outcome of each request recorded on the requesting thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClsMbm.h"
#include "MbmTestPort.h"

// What one request ended with.
struct TOutcome {
    bool Answered = false;
    int Error = -1; // -1: no error reported
    std::string Message;
    std::vector<uint8_t> Data;
};

class TEngineRig {
public:
    // mode 1 RTU, 2 ASCII, 3 Modbus TCP; takes over fd.
    TEngineRig(int mode, int fd, int timeoutMs);
    ~TEngineRig();

    TOutcome Run(const TMbmRequest& request);
    TOutcome Run(uint8_t fn, uint16_t addr, uint16_t qty, std::vector<uint8_t> data = {}, uint8_t wait = 1);
    // Every error code reported so far, by any thread.
    std::vector<int> Errors();
    // Waits (bounded) until count frames went out; false when they did not.
    bool WaitForTransmits(int count);

    ClsModbusM Engine;
    TTestPort& Port() { return *port_; }

private:
    std::unique_ptr<TTestPort> port_;
    std::mutex mutex_;
    std::condition_variable transmitted_;
    int transmits_ = 0;
    std::vector<int> errors_;
};
