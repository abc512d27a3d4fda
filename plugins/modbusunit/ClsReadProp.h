// A read thread of a unit: reads a short list of parameters on a worker of its own, each item once
// (one-time, up to three attempts) or again and again until its value changes or reaches a stop value
// (repeat). Requests go under the port lock after the unit's frame time; results reach the unit on the
// main thread.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClsMbmCommProc.h"
#include "QVClosure.h"

class TDeviceUnit;
class TDeviceXML;
class TParamValue;
template <typename T> class TTList;

class TReadProp {
public:
    enum : int { rmRepeat = 1, rmOneTime = 2 };
    static constexpr int AnswerWaitMs = 2000;
    static constexpr int BusyWaitMs = 500;

    struct TItem {
        int Function = 0;
        int Address = 0;
        int Quantity = 0;
        int Mode = rmOneTime;
        int Key = -1;
        std::string Name;
        TParamValue* Value = nullptr;
        int Retry = 0;
    };

    TReadProp(TDeviceUnit* unit, TTList<TParamValue*>* values, TDeviceXML* device, TMbmCommProc* commProc);
    virtual ~TReadProp();
    TReadProp(const TReadProp&) = delete;
    TReadProp& operator=(const TReadProp&) = delete;

    void AddReadItem(int function, int address, int quantity, int mode, int key, const std::string& name,
                     TParamValue* value);
    // True starts a pass over the queued items (true when it runs afterwards); false stops it, cuts
    // its waits short and empties the list.
    bool SetRun(bool run);
    int GetCurrentKey();
    bool IsRunning() const { return FRunning.load(); }
    void SetCommProc(TMbmCommProc* commProc);
    int ItemCount();

    // Main-thread closures.
    TClosure<void(int paramIndex)> OnValue;              // a value was stored (-1 all rows)
    TClosure<void(TReadProp* thread)> OnEnd;             // a one-time list is done
    TClosure<void(int key)> OnAction;                    // a repeat item changed
    TClosure<void(int start)> OnAllRowsAction;
    // The unit's decoder: false when it did not store the value.
    TClosure<bool(int length, const uint8_t* data, bool advance, int* row, TParamValue* value)> Decoder;

    uint32_t Address = 0;
    const uint32_t* FrameTime = nullptr;
    uint8_t* Busy = nullptr; // while 1 no request is made
    std::atomic<bool> Connected{false};
    bool ForceStore = false;
    std::string StopValues; // "3/7/"
    int RepeatIntervalMs = 1000;
    std::atomic<int> FailedCount{0};

private:
    void ThreadExecute();
    bool Cycle();
    bool OneTimeCheck(const TItem& item);
    bool RepeatCheck(const TItem& item, std::chrono::steady_clock::time_point sentAt);
    bool StoreOneTime(const TItem& item, const std::vector<uint8_t>& bytes);
    bool StoreRepeat(const TItem& item, const std::vector<uint8_t>& bytes);
    void PostMain(std::function<void()> step);
    void OnCommReadResult(int32_t length, const uint8_t* data, int32_t sequence);
    void OnCommReadFailResult(int32_t length, const uint8_t* data, int32_t sequence);
    bool WaitStop(int ms);

    TDeviceUnit* FUnit;
    TTList<TParamValue*>* FValues;
    TDeviceXML* FDevice;
    std::atomic<TMbmCommProc*> FCommProc;

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TItem> FItems;
    std::atomic<bool> FRunning{false};
    bool FStop = false;
    bool FRunSignal = false;
    bool FAnswered = false;
    bool FFailed = false;
    bool FChanged = false;
    int FOverrideMs = 0;
    uint32_t FSeq = 0;     // the request that waits
    uint32_t FLastSeq = 0; // the last request that is over
    std::vector<uint8_t> FAnswerData;
    std::shared_ptr<int> FAlive;
    std::thread FWorker;
};
