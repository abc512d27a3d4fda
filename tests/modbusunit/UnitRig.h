// What the unit tests stand on: the Qt application whose main thread delivers answers, a port and a
// Modbus master behind the plug-in contract (scripted for the error paths, or the real protocol
// engine towards a libmodbus slave), and a message-log receiver (TMessageLog).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "../common/MessageLogProbe.h"
#include "../common/TestPin.h"
#include "ClsQzTrace.h"
#include "ClsTimeCounter.h"
#include "_HPinDevice.h"
#include "../QVpollDeck/Mbm/TMbmRequest.h"

class TEngineRig;
class TLibmodbusSlave;
struct TOutcome;

// Creates the application once; processes events until the condition holds (false after ms).
bool WaitFor(const std::function<bool()>& condition, int ms = 5000);

// The port: answers command 39 with its frame stopwatch.
class TTestPortPin : public TTestPin {
public:
    TTestPortPin();
    void SendParam(const TPinzSendParam* param) override;
    TTimeCounter Stopwatch;
};

// What a scripted master does with one request.
struct TReply {
    enum TKind { Answer, Error, Silent } Kind = Answer;
    std::vector<uint8_t> Data; // Answer: the data bytes
    uint8_t Code = 0;          // Error: the master's error code
};

// One request as the master saw it.
struct TSeen {
    int Slave, Function, Address, Quantity;
    std::vector<uint8_t> Data;
    int Flags; // the request's Reserved byte
};

// The Modbus master object: registered read handlers, one request at a time.
class TFakeMaster : public TTestPin {
public:
    TFakeMaster();
    ~TFakeMaster() override;
    int Connect(void*) override;
    void Disconnect() override;
    int SendData(const void* data, int length) override;
    int SetAddReadEvent(TPinzQV*, DoNotifyUpdate handler) override;
    int SetDelReadEvent(TPinzQV*, DoNotifyUpdate handler) override;
    // Calls every registered handler now (as a master does from its reply).
    void Notify(int length, const uint8_t* data);

    std::function<TReply(const TMbmRequest&)> Reply;
    std::vector<TSeen> Seen();
    size_t SeenCount();
    // Requests whose Reply has returned: Reply may be replaced once this reaches SeenCount().
    size_t RepliedCount();
    TTestPortPin Port;

private:
    std::mutex Guard;
    size_t Replied = 0;
    std::vector<DoNotifyUpdate> Handlers;
    std::vector<TSeen> Requests;
};

// The master in front of a libmodbus slave over Modbus TCP on 127.0.0.1, through the protocol engine.
class TSlaveMaster : public TFakeMaster {
public:
    TSlaveMaster();
    ~TSlaveMaster() override;
    bool Ready() const { return ready_; }
    // Sets holding registers (function 16) or a coil (function 5) on the slave directly.
    void SetRegisters(uint16_t address, const std::vector<uint16_t>& values);
    std::vector<uint8_t> ReadRegisters(uint16_t address, uint16_t count);

private:
    // One request at a time, each with the time-out its address calls for.
    TOutcome Query(const TMbmRequest& request);
    TOutcome Query(uint8_t fn, uint16_t addr, uint16_t qty, std::vector<uint8_t> data = {});

    std::mutex query_;
    std::unique_ptr<TLibmodbusSlave> slave_;
    std::unique_ptr<TEngineRig> rig_;
    bool ready_ = false;
};

std::string TestDataFile(const std::string& name);
