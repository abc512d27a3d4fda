// The protocol engine on a byte link whose reader thread feeds the engine's receive queue: a socket
// with a plain reader, or a serial device through the serial port core; with direct, the engine's
// waits read the link on the requesting thread (the link's TDirectRead). The outcome of each
// request is recorded on the requesting thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ClsComPort.h"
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
    // mode 1 RTU, 2 ASCII, 3 Modbus TCP.
    TEngineRig(int mode, int timeoutMs);
    ~TEngineRig();

    // Takes over a connected socket.
    void AttachSocket(int fd, bool direct = false);
    // Opens a serial device at 115200 baud; throws EComPort.
    void AttachSerial(const std::string& device, bool direct = false);
    // Transmits through write; the link's reader pushes what it receives into Engine.Queue().
    void AttachTransmit(std::function<int(const uint8_t* data, int length)> write);

    TOutcome Run(const TMbmRequest& request);
    TOutcome Run(uint8_t fn, uint16_t addr, uint16_t qty, std::vector<uint8_t> data = {}, uint8_t wait = 1);
    // Every error code reported so far, by any thread.
    std::vector<int> Errors();
    // Waits (bounded) until count frames went out; false when they did not.
    bool WaitForTransmits(int count);

    ClsModbusM Engine;

private:
    int Write(const uint8_t* data, int length);

    std::unique_ptr<TTestPort> socket_;
    std::unique_ptr<TComPort> serial_;
    std::function<int(const uint8_t* data, int length)> transmit_;
    std::mutex mutex_;
    std::condition_variable transmitted_;
    int transmits_ = 0;
    std::vector<int> errors_;
};
