// What the acquisition of one unit needs of the unit, its device model, its request engine and the
// plug-in branch above it. The device plug-in's unit is reached through an implementation of this
// class; the acquisition logic itself knows nothing else of it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ClsReadPlan.h"
#include "QVGuid.h"

class TClsDaqMM;
class TDeviceBase;
class TMBParamList;
struct TListTypeValue;
template <typename T> class TTList;

// Connection states of a unit.
enum TPinConnectState : int32_t {
    csPinConnectFail = -1,
    csPinNotConnected = 0,
    csPinConnectedOk = 1,
    csPinConnecting = 2,
    csPinReConnecting = 3,
    csPinReConnecting2 = 4,
};

// One I/O of the unit as acquisition reads it, in the unit's I/O order.
struct TAcqIO {
    TPlanIO Plan;
    const TMBParamList* Param = nullptr; // its value actions
    // The device model's parameters, where the value actions find a neighbouring parameter.
    const TTList<TMBParamList*>* ModelParams = nullptr;
    int32_t ParamType = 0;
    bool ValueInv = true; // the parameter's ValueInv is 1
    int32_t BitNo = 0;
    bool Enabled = true;
    bool Active = true;
    int32_t Access = 2; // 1: write only
    std::string Expression;
    int32_t ReadDecimals = -1;
    int32_t Decimals = 0;
    int32_t ShownDecimals = 0; // what the unit's own record of the I/O shows
    int32_t TagState = 0; // 0 normal, 1 error tag, 2 alarm tag
    int32_t ErrorMark = 0;
    GUID Guid{};
    std::string TagName;
    // Log description.
    std::string SourceName;
    std::string Unit;
    std::string UserUnit;
    std::string Description;
    int32_t SignalKind = 0;
    const TTList<TListTypeValue>* ValueList = nullptr;
    void* Source = nullptr; // the unit's own record of the I/O
    // The I/O's data-map writer while acquisition runs.
    TClsDaqMM* Map = nullptr;

    bool Readable() const { return Enabled && Active && Plan.ReadMode != 0 && Access != 1 && Plan.Selected; }
};

// A parameter the connection check reads.
struct TCheckParam {
    int32_t R = 3;
    int32_t Address = 0;
    int32_t Size = 1;
    int32_t ParamType = 0;
    int64_t Default = 0;
    std::string ExpectedText; // text parameters
};

// How the device model wants the unit read.
enum class TReadKind { SingleIO, Block, UserGroups, ScriptGroups };

class TUnitLink {
public:
    // Answer bytes, on the thread the request names.
    using TResult = std::function<void(int count, const uint8_t* data)>;
    // A failed request, on the requesting thread: value 1 and the master's error code.
    using TFailure = std::function<void(int value, int code)>;
    // Where an answer reaches its result closure: the main thread later, or the requesting thread
    // before SendRead returns.
    enum class TAnswerThread { Main, Requester };

    virtual ~TUnitLink() = default;

    virtual int SlaveAddress() const = 0;
    virtual std::string UnitName() const = 0;
    virtual std::string DeviceName() const = 0; // the model's product name
    virtual std::string PortName() const = 0;
    virtual int IntervalMs() const = 0;
    virtual int FrameTimeMs() const = 0;
    virtual int RetryLimit() const = 0; // -1 without limit
    virtual TReadKind ReadKind() const = 0;
    virtual std::vector<TAcqIO>& IOs() = 0;
    // Takes the I/Os' selection, read settings and texts from the unit again (before a first run).
    virtual void RefreshIOs() {}
    virtual const std::vector<TCheckParam>& CheckParams() const = 0;
    // The device model whose script forms the read groups and decodes answers; null without one.
    virtual TDeviceBase* ScriptModel() const { return nullptr; }

    virtual int ConnectState() const = 0;
    // The unit's connect-check result (main thread for 1; any thread otherwise).
    virtual void SetConnectResult(int result, const std::string& text, int hw, int sw) = 0;
    // The retry chain moves the state to 3 or 4 directly.
    virtual void SetConnectState(int state) = 0;
    // Every plug-in object from the unit's device up to the port is connected.
    virtual bool BranchConnected() const = 0;
    // The unit's node shows a changed count (any thread).
    virtual void Repaint() {}
    // A line for the host's message log (kind, text).
    virtual void Message(int kind, const std::string& text) {}

    // The unit's own record of I/O index shows the writer of its data map (null: none).
    virtual void PublishMap(int index, void* writer) {}
    // The unit's own record of I/O index names its data map by this GUID from now on, as the
    // host's lists and the views find the map by it (main thread, before the views open).
    virtual void RenameMap(int index, const GUID& guid) {}
    // The unit's own record of I/O index shows its values with these decimals (main thread).
    virtual void PublishDecimals(int index, int decimals) {}

    // The port branch's lock, re-entrant for its owner.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // A write that goes ahead of every other request waits for the port lock.
    virtual bool PriorityWaiting() const { return false; }
    // Milliseconds since the port's last transmission or delivered answer.
    virtual double SinceTransmitMs() = 0;
    // Sends one read request and waits for the master: an answer goes to result on the thread
    // answerOn names, a failure to failure before this returns. False when nothing was sent.
    virtual bool SendRead(int function, int address, int quantity, TResult result, TFailure failure,
                          TAnswerThread answerOn) = 0;
};
