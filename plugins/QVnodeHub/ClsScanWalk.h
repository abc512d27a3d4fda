// The walk over a range of slave addresses that both scan windows run: per address it reads the
// identification entries of the device's first model (two version registers before each) under
// the port lock, and sorts the answering slaves into units of the device and other devices.
// The walk runs on a worker thread of its own; its results are read on the main thread.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;
class TDeviceBase;
class TDeviceXML;
class TMbmCommProc;
class TqzTrace;

struct TScanRow {
    int32_t Address = 0;
    int32_t HWVer = 0;
    int32_t SWVer = 0;
    std::string ModelName;
    bool Checked = true; // unit scan: the row's check box
};

// One identification entry read at every address.
struct TScanEntry {
    int32_t ReadType = 3;
    int32_t Address = 0; // register of the model text; the two version registers precede it
    int32_t Size = 1;
    int32_t DataType = 8;
    std::string Expected; // the entry's expected text
};

class TScanWalk {
public:
    enum TKind { skUnitScan, skAutoScan };
    // Bounds of the waits: an answer that does not come, the pacing after a failure and an answer.
    static constexpr int AnswerWaitMs = 5000;
    static constexpr int FailPaceMs = 100;
    static constexpr int AnswerPaceMs = 50;

    TScanWalk(TKind kind, TDeviceXML* device, TMbmCommProc* engine, TqzTrace* log = nullptr);
    ~TScanWalk();
    TScanWalk(const TScanWalk&) = delete;
    TScanWalk& operator=(const TScanWalk&) = delete;

    // The identification entries of a model (its entries of action kind 1).
    static std::vector<TScanEntry> EntriesOf(const TDeviceBase& model);
    // The model text of an answer: bytes from 4 up to the first zero, trimmed, upper case
    // (unitScan: 0xFF bytes read as 0 first).
    static std::string ModelText(const uint8_t* data, int length, bool unitScan);
    // Whether an answer of the name and versions is a unit of the device (else another device).
    static bool SortUnitScan(const TDeviceXML& device, const std::string& name, int hw, int sw,
                             std::string* trace = nullptr);
    static bool SortAutoScan(const TDeviceBase& model, const TScanEntry& entry, const std::string& name);

    // Starts a walk over start..end with retryIndex + 1 tries per address (main thread).
    bool Start(int start, int end, int retryIndex);
    // Asks the walk to stop after the step in progress; bounded.
    void Stop();
    bool Scanning() const;
    // The worker has finished its last step.
    bool Done() const;
    int CurrentAddress() const;
    int Failures() const;
    std::vector<TScanRow> Found() const;
    std::vector<TScanRow> Others() const;
    // Ticks or unticks a found row (unit scan).
    void SetChecked(int row, bool checked);
    // Called on the main thread after each step that changed something.
    std::function<void()> OnChanged;

private:
    void Worker();
    bool ScanAddress(int address);
    bool ReadEntry(int address, const TScanEntry& entry, std::vector<uint8_t>& answer);
    void Pace(int ms, const std::chrono::steady_clock::time_point& from);
    void AddRow(const TScanEntry& entry, int address, const std::vector<uint8_t>& answer);
    void Notify();
    void OnResult(int length, const uint8_t* data, int reserved);
    void OnFail(int length, const uint8_t* data, int reserved);

    TKind FKind;
    TDeviceXML* FDevice;
    TMbmCommProc* FEngine;
    TqzTrace* FLog;
    std::vector<TScanEntry> FEntries;
    std::unique_ptr<QObject> FContext; // main-thread hand-over

    mutable std::mutex FGuard;
    std::condition_variable FWake;
    bool FScanning = false;
    bool FStopping = false;
    bool FQuit = false;
    bool FDone = true;
    int FCurrent = 0;
    int FEnd = 0;
    int FRetryIndex = 0;
    int FFailures = 0;
    bool FAnswered = false;
    bool FFailed = false;
    std::vector<uint8_t> FAnswer;
    std::vector<TScanRow> FFound;
    std::vector<TScanRow> FOthers;
    std::thread FThread;
};
