// The device plug-in's unit as the acquisition reaches it: its settings, its model's I/O and
// check parameters, its request engine's direct reads and the port branch above the master.
// Answers are matched to the request by the engine's sequence number, so an answer is never
// handed to a later request.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ClsUnitLink.h"

class TDeviceUnit;
struct TIOList;

class TDeviceUnitLink : public TUnitLink {
public:
    explicit TDeviceUnitLink(TDeviceUnit& unit);
    ~TDeviceUnitLink() override;

    int SlaveAddress() const override;
    std::string UnitName() const override;
    std::string DeviceName() const override;
    std::string PortName() const override;
    int IntervalMs() const override;
    int FrameTimeMs() const override;
    int RetryLimit() const override;
    TReadKind ReadKind() const override;
    std::vector<TAcqIO>& IOs() override { return FIOs; }
    void RefreshIOs() override;
    const std::vector<TCheckParam>& CheckParams() const override { return FChecks; }
    TDeviceBase* ScriptModel() const override;
    int ConnectState() const override;
    void SetConnectResult(int result, const std::string& text, int hw, int sw) override;
    void SetConnectState(int state) override;
    bool BranchConnected() const override;
    void Repaint() override;
    void Message(int kind, const std::string& text) override;
    void Lock() override;
    void Unlock() override;
    bool PriorityWaiting() const override;
    double SinceTransmitMs() override;
    bool SendRead(int function, int address, int quantity, TResult result, TFailure failure,
                  TAnswerThread answerOn) override;
    // The unit's record of I/O index shows the data map's writer (null when acquisition ends).
    void PublishMap(int index, void* writer) override;
    void RenameMap(int index, const GUID& guid) override;
    void PublishDecimals(int index, int decimals) override;

private:
    static void CopySettings(TAcqIO& io, const TIOList& source);
    void OnDirectResult(int32_t length, const uint8_t* data, int32_t sequence);
    void OnDirectFail(int32_t length, const uint8_t* data, int32_t sequence);

    TDeviceUnit& FUnit;
    std::vector<TAcqIO> FIOs;
    std::vector<TIOList*> FSources; // the unit's records, same order
    std::vector<TCheckParam> FChecks;
    std::vector<int32_t> FActive;

    // The direct read in flight.
    std::mutex FGuard;
    TResult FResult;
    TFailure FFailure;
    uint32_t FExpected = 0;     // its sequence once the engine has it
    std::thread::id FRequester; // the thread that takes the answer itself; none: the main thread
    bool FEarly = false;    // its answer came before the sequence was known
    uint32_t FEarlySeq = 0;
    std::vector<uint8_t> FEarlyData;
    // Main-thread calls posted by this link check it before they run.
    std::shared_ptr<const bool> FAlive = std::make_shared<const bool>(true);
};
