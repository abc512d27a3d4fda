// The calls into a device's script: each under the device's lock, with its own context (tag lookup
// and write flag), its arguments in the entry point's order and its result converted to what the
// plug-in expects. A failed call (a script error, or an entry point the script lacks) takes the
// entry point's failure path.
#include <QVariantList>
#include <cmath>

#include "ClsScriptDevice.h"
#include "QVNumText.h"
#include "SerialPlayConst.h"

using namespace SerialPlay;

namespace {

// The call of a device's script running on this thread, innermost first.
struct TCallFrame {
    const TScriptDevice* Device;
    const TScriptCall* Call;
    // The lock this frame runs under: its own, or that of an outer frame when the call is nested.
    // Unlocked releases it through this pointer.
    std::unique_lock<std::mutex>* Lock;
    TCallFrame* Outer;
};
// Each thread has its own chain, so walking it needs no lock, and a call running on another thread
// is not found here.
thread_local TCallFrame* CurrentFrame = nullptr;

TCallFrame* CallFrameOf(const TScriptDevice* device) {
    // Frames of other devices are stepped over: if device A's script leads into device B's on the
    // same thread, a search for A still finds its frame.
    for (TCallFrame* frame = CurrentFrame; frame; frame = frame->Outer)
        if (frame->Device == device)
            return frame;
    return nullptr;
}

// Text and a missing value are false, so a script function that returns nothing reports failure to
// the callers that use this.
bool ToBool(const QVScriptValue& value) {
    return value.IsBool() ? value.Bool() : value.IsNumber() ? value.Number() != 0 : false;
}

// An integer result; fallback for a value that is none.
int ToInt(const QVScriptValue& value, int fallback) {
    if (value.IsInt())
        return static_cast<int>(value.Int());
    // The fraction is cut toward zero, so -1.7 gives -1. A value that is not finite has no integer
    // form and gives the fallback.
    if (value.IsFloat())
        return std::isfinite(value.Float()) ? static_cast<int>(std::trunc(value.Float())) : fallback;
    if (value.IsBool())
        return value.Bool() ? 1 : 0;
    return fallback;
}

std::string ErrorText(const QVScriptResult& result) {
    return result.Error.Message + " (" + result.Error.Position() + ")";
}

} // namespace

// Holds a device's lock for one call and makes the call's context the current one of this thread.
// A call made on a thread that holds the device's lock already (a nested call) takes nothing more.
class TScriptCallScope {
public:
    TScriptCallScope(TScriptDevice& device, const TScriptCall& call) {
        TCallFrame* outer = CallFrameOf(&device);
        // An outer frame does not prove that the lock is held, because Unlocked may have released
        // it. A callback that FComm makes on this same thread during a send then takes the lock
        // itself and gives it back before Unlocked takes it again.
        if (!outer || !outer->Lock->owns_lock())
            lock = std::unique_lock(device.FScriptLock);
        // A nested call that took nothing points to the outer frame's lock, so Unlocked releases
        // the one really held, however deep the call is.
        frame = TCallFrame{&device, &call, outer && !lock.owns_lock() ? outer->Lock : &lock, CurrentFrame};
        CurrentFrame = &frame;
    }
    // The frame leaves the chain first; the lock member is destroyed after this body and releases
    // the mutex last.
    ~TScriptCallScope() { CurrentFrame = frame.Outer; }
    // The thread's chain holds the address of frame, and frame may point to this object's own
    // lock, so a copy would leave both pointing to the wrong object.
    TScriptCallScope(const TScriptCallScope&) = delete;
    TScriptCallScope& operator=(const TScriptCallScope&) = delete;

private:
    std::unique_lock<std::mutex> lock;
    TCallFrame frame{};
};

QVScriptResult TScriptDevice::CallScript(std::string_view function, std::initializer_list<QVScriptValue> args,
                                         const TScriptCall& call) {
    // A device whose script is not running answers with a failed result and not an exception, so
    // callers need one failure path for this, for a script error and for a function the script
    // lacks.
    if (!FEngine || !FRunning) {
        QVScriptResult result;
        result.Ok = false;
        result.Error.Message = "The script of " + FFileName + " is not running";
        return result;
    }
    TScriptCallScope scope(*this, call);
    return FEngine->Call(function, args);
}

QVScriptResult TScriptDevice::ExecuteBody() {
    TScriptCallScope scope(*this, TScriptCall{});
    return FEngine->Execute();
}

// For entry points without an error text of their own. The failed result is still returned, so the
// caller can choose its fallback.
QVScriptResult TScriptDevice::CallTraced(std::string_view function, std::initializer_list<QVScriptValue> args,
                                         const TScriptCall& call) {
    QVScriptResult result = CallScript(function, args, call);
    if (!result)
        SP_TRACE(2, "TScriptDevice::CallScript", "%s, %s, Error %.*s : %s", FPortName.c_str(),
                 FFileName.c_str(), int(function.size()), function.data(), ErrorText(result).c_str());
    return result;
}

const TScriptCall* TScriptDevice::CurrentCall() const {
    // Null when this thread is not inside a call of this device; the API routines test for that
    // before they use the lookup.
    const TCallFrame* frame = CallFrameOf(this);
    return frame ? frame->Call : nullptr;
}

void TScriptDevice::Unlocked(const std::function<void()>& send) {
    TCallFrame* frame = CallFrameOf(this);
    // With no lock held by this thread there is nothing to release, and send runs directly.
    if (!frame || !frame->Lock->owns_lock()) {
        send();
        return;
    }
    // The destructor takes the lock again even when send throws, because the script that called
    // goes on running under it. Other threads may have run the script meanwhile, so state read
    // before the send can have changed.
    struct TRelock {
        std::unique_lock<std::mutex>& lock;
        ~TRelock() { lock.lock(); }
    } relock{*frame->Lock};
    frame->Lock->unlock();
    send();
}

void TScriptDevice::TraceError(const char* method, const char* text, const QVScriptResult& result,
                               int index) {
    // A negative index means the error belongs to no single tag, and the number is left out of the
    // trace.
    if (index >= 0)
        SP_TRACE(2, method, "%s, %s, %s : %d, %s", FPortName.c_str(), FFileName.c_str(), text, index,
                 ErrorText(result).c_str());
    else
        SP_TRACE(2, method, "%s, %s, %s : %s", FPortName.c_str(), FFileName.c_str(), text,
                 ErrorText(result).c_str());
}

// ---- reads

bool TScriptDevice::Call_DAQIO(int unit, int index, int one, const std::string& unitName,
                               const TScriptTagLookup& lookup) {
    // The second member is the write flag: 0 for reads, 1 for writes and the other entry points.
    // SetCommWrite passes it to addSendData with the frames the script queues during this call.
    const TScriptCall call{lookup, 0};
    const QVScriptResult result = CallScript("CommDAQIORead", {unit, index, one, unitName}, call);
    if (!result) {
        TraceError("TScriptDevice::Call_DAQIO", "Error CommDAQIORead", result, index);
        return false;
    }
    return ToBool(result.Value);
}

bool TScriptDevice::Call_DAQIOPLC(int unit, int index, int station, const std::string& deviceCode,
                                  int address, int one, const TScriptTagLookup& lookup) {
    const TScriptCall call{lookup, 0};
    // The PLC form calls the same script function as Call_DAQIO but with six arguments instead of
    // four, so a script has to declare the version that fits its wizard type.
    const QVScriptResult result =
        CallScript("CommDAQIORead", {unit, index, station, deviceCode, address, one}, call);
    if (!result) {
        TraceError("TScriptDevice::Call_DAQIOPLC", "Error CommDAQIORead for PLC", result, index);
        return false;
    }
    return ToBool(result.Value);
}

int TScriptDevice::NextDAQIOIndex(int unit, int index, const TScriptTagLookup& lookup) {
    const QVScriptResult result = CallScript("GetNextDAQIOIndex", {unit, index}, TScriptCall{lookup, 0});
    // If the call fails or the result is no number, the walk goes on to the next tag, so index 4
    // leads to 5. The failure is not traced: a script may leave this function out and have its
    // tags read in order.
    return result ? ToInt(result.Value, index + 1) : index + 1;
}

// ---- writes

bool TScriptDevice::Call_DAQIOWrite(int unit, int index, const TScriptTagLookup& lookup,
                                    const QVariant& value, const TTxCompletion& completion) {
    // A completion cannot be passed into the script, so a number stands for it. The script hands
    // that number to SETCOMMWRITE, which finds the completion again and attaches it to the
    // request.
    const int handle = AddWriteHandle(completion);
    SP_TRACE(0, "TScriptDevice::Call_DAQIOWrite", "Call_DAQIOWrite : %p, %p, %x, %d, %d",
             static_cast<const void*>(&lookup), static_cast<void*>(this), static_cast<unsigned>(unit), unit,
             index);
    const QVScriptResult result =
        CallScript("CommDAQIOWrite", {unit, index, ToScript(value), handle}, TScriptCall{lookup, 1});
    // Removed before the result is looked at, so the failure path leaves no handle behind. The
    // handle serves only during the call; a request queued meanwhile has its own copy of the
    // completion.
    RemoveWriteHandle(handle);
    if (!result) {
        TraceError("TScriptDevice::Call_DAQIOWrite", "Error CommDAQIOWrite", result, index);
        return false;
    }
    return ToBool(result.Value);
}

bool TScriptDevice::Call_DAQIOWritePLC(int unit, int index, const TScriptTagLookup& lookup,
                                       const QVariant& value, const TTxCompletion& completion, int station,
                                       const std::string& deviceCode, int address) {
    const int handle = AddWriteHandle(completion);
    // Station, device code and address stand between the value and the handle, which stays the
    // last argument in both forms of CommDAQIOWrite.
    const QVScriptResult result =
        CallScript("CommDAQIOWrite", {unit, index, ToScript(value), station, deviceCode, address, handle},
                   TScriptCall{lookup, 1});
    RemoveWriteHandle(handle);
    if (!result) {
        SP_TRACE(2, "TScriptDevice::Call_DAQIOWritePLC", "%s, %s, Error CommDAQIOWrite for PLC",
                 FPortName.c_str(), FFileName.c_str());
        return false;
    }
    return ToBool(result.Value);
}

int TScriptDevice::SetUnitPropChange(int unit, int pagePosition, const TScriptTagLookup& lookup,
                                     const TTxCompletion& completion, const std::string& text) {
    const int io = PropIndexToIO(pagePosition);
    // A page position that belongs to no property is refused before the script is called and
    // before a handle is made.
    if (io < 0 || io >= FPropIOs.count)
        return crInputError;
    std::string value = text;
    // For a property with a value list the text is the position of the chosen entry, and the
    // script gets that entry's number: with the numbers 10, 20 and 30, the text "1" becomes "20".
    // Text that is no number, or a position outside the list, is passed on as it was given.
    if (const TTList<TListTypeValue>* list = FPropIOs[io]->ValueList; list && list->count > 0) {
        const int entry = TextToIntDef(text, -1);
        if (entry >= 0 && entry < list->count)
            value = std::to_string((*list)[entry].Value);
    }
    SP_TRACE(0, "TScriptDevice::SetUnitPropChange", "%s, %s, Unit PropChange : %x, %d, %s", FPortName.c_str(),
             FFileName.c_str(), static_cast<unsigned>(unit), pagePosition, value.c_str());
    const int handle = AddWriteHandle(completion);
    const QVScriptResult result =
        CallScript("OnUnitPropChange", {unit, pagePosition, value, handle}, TScriptCall{lookup, 1});
    RemoveWriteHandle(handle);
    // A failing OnUnitPropChange, or a script without one, is traced but answered with crSuccess,
    // as is a result that is no number.
    if (!result) {
        TraceError("TScriptDevice::SetUnitPropChange", "Error OnUnitPropChange", result);
        return crSuccess;
    }
    return ToInt(result.Value, crSuccess);
}

// ---- the receive path

int TScriptDevice::OnRxProtocol(int unit, const QVScriptValue& data, const TScriptCall& call) {
    // Runs with the context saved when the request was built, so SETIODAQDATA called from OnRxData
    // still finds its tags. A failure or a result that is no number gives -1.
    const QVScriptResult result = CallScript("OnRxData", {unit, data}, call);
    if (!result) {
        TraceError("TScriptDevice::OnRxProtocol", "Error OnRxProtocol", result);
        return -1;
    }
    return ToInt(result.Value, -1);
}

QVScriptValue TScriptDevice::GetRxData(const TScriptCall& call) {
    const QVScriptResult result = CallTraced("GetRxData", {}, call);
    return result ? result.Value : QVScriptValue();
}

void TScriptDevice::OnCommWriteStart(int index, const TScriptCall& call) {
    SP_TRACE(0, "TScriptDevice::OnCommWriteStart", "%s, %s, Script Device Write Start : %d",
             FPortName.c_str(), FFileName.c_str(), index);
    CallTraced("OnCommWriteStart", {index}, call);
}

void TScriptDevice::OnPropWriteStart(int index, const TScriptCall& call) {
    SP_TRACE(0, "TScriptDevice::OnPropWriteStart", "%s, %s, Script Device Write Start : %d",
             FPortName.c_str(), FFileName.c_str(), index);
    CallTraced("OnPropWriteStart", {index}, call);
}

// ---- acquisition, menus and unit settings

void TScriptDevice::DAQStart(bool start, int tagCount, const std::string& tagNames) {
    SP_TRACE(0, "TScriptDevice::DAQStart", "%s, %s, Script Device DAQStart : %d", FPortName.c_str(),
             FFileName.c_str(), start ? 1 : 0);
    // The lookup is empty, so SETIODAQDATA and GETUSEDAQIO have no effect or value during this
    // call, while frames sent from it carry the write flag. The menu and setting calls below work
    // the same way.
    CallTraced("OnDAQStart", {start, tagCount, tagNames}, TScriptCall{{}, 1});
}

void TScriptDevice::OnDevicePopupClick(int tag) {
    CallTraced("OnDevicePopupClick", {tag}, TScriptCall{{}, 1});
}

int TScriptDevice::OnUnitPopupClick(int tag) {
    const QVScriptResult result = CallTraced("OnUnitPopupClick", {tag}, TScriptCall{{}, 1});
    // A failed call or a result that is no number counts as 1, which refreshes nothing.
    const int answer = result ? ToInt(result.Value, 1) : 1;
    // An answer of -1 refreshes the units for every wizard type, and 0 only for PLC and manual
    // tags. The refresh runs after CallTraced has returned, outside the scope of that call.
    if ((answer == -1 || (answer == 0 && (FIOWizardType == iwPLCTags || FIOWizardType == iwManualTags))) &&
        FUnitRefresh)
        FUnitRefresh();
    return answer;
}

void TScriptDevice::SetIOInterval(int intervalMs) {
    CallTraced("SetIOInterval", {intervalMs}, TScriptCall{{}, 1});
}

void TScriptDevice::SetFrametime(int frameTimeMs) {
    CallTraced("SetFrametime", {frameTimeMs}, TScriptCall{{}, 1});
}

bool TScriptDevice::CanAddUnit(int unitCount) {
    const QVScriptResult result = CallTraced("AvailableAddUnit", {unitCount}, TScriptCall{{}, 1});
    // A script that lacks AvailableAddUnit, or fails in it, refuses the new unit.
    return result && ToBool(result.Value);
}

void TScriptDevice::AddRawTx(int unit, const uint8_t* bytes, int size, int frameTimeMs, int timeoutMs,
                             const TTxCompletion& completion, const TScriptTagLookup& lookup,
                             TRawTxKind kind) {
    // Without a connection or any bytes the request is dropped, and completion is not called here.
    if (!FComm || !bytes || size <= 0)
        return;
    const TScriptCall call{lookup, 1};
    TScriptTxInfo request;
    request.Unit = unit;
    request.Owner = this;
    request.Name = FFileName;
    request.IoIndex = -1;
    // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
    request.Bytes.assign(bytes, bytes + size);
    // A raw frame gets the same callbacks as one sent by SETCOMMWRITE, so its reply goes through
    // the script's OnRxData too. Its IoIndex of -1 ties it to no tag.
    request.PreSend = [this, call](int index) { OnCommWriteStart(index, call); };
    request.Receive = [this, call](int u, const QVScriptValue& data) { return OnRxProtocol(u, data, call); };
    request.ResultValue = [this, call] { return GetRxData(call); };
    request.FrameTime = frameTimeMs;
    request.Timeout = timeoutMs;
    request.Interval = -1;
    request.Completion = completion;
    request.Urgent = kind == TRawTxKind::Urgent;
    request.Motion = kind == TRawTxKind::Motion;
    FComm->addSendData(std::move(request), 1);
}

// ---- values at the plug-in's edge

QVScriptValue TScriptDevice::ToScript(const QVariant& value, int depth) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return static_cast<int64_t>(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Script integers are signed 64-bit, so a value above their range wraps:
        // 18446744073709551615 becomes -1.
        return static_cast<int64_t>(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        std::vector<QVScriptValue> items;
        // A list at the depth limit becomes an empty array, which bounds the recursion for deeply
        // nested values.
        if (depth >= MaxValueDepth)
            return QVScriptValue::MakeArray(0, {});
        for (const QVariant& item : value.toList())
            items.push_back(ToScript(item, depth + 1));
        return QVScriptValue::MakeArray(0, std::move(items));
    }
    default:
        // QString values arrive here, along with the types not named above; a type that Qt cannot
        // turn into text gives an empty string.
        return value.toString().toStdString();
    }
}

QVariant TScriptDevice::FromScript(const QVScriptValue& value, int depth) {
    switch (value.Kind()) {
    case QVScriptValue::TKind::Int:
        // Integers come back as 64-bit whatever type they had before ToScript, so a receiver
        // should convert the value and not compare its type.
        return QVariant(static_cast<qlonglong>(value.Int()));
    case QVScriptValue::TKind::Float:
        return QVariant(value.Float());
    case QVScriptValue::TKind::Bool:
        return QVariant(value.Bool());
    case QVScriptValue::TKind::Text:
        return QVariant(QString::fromStdString(value.Text()));
    case QVScriptValue::TKind::Array: {
        QVariantList items;
        if (depth >= MaxValueDepth)
            return QVariant(items); // arrays nested deeper than any reply needs are cut
        for (const QVScriptValue& item : value.Array()->Items)
            items.append(FromScript(item, depth + 1));
        return QVariant(items);
    }
    default:
        // A script value of no kind listed above becomes an invalid QVariant, the counterpart of
        // UnknownType in ToScript.
        return {};
    }
}
