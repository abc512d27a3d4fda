/*
 * Walks a range of slave addresses on a worker thread and sorts the slaves that answer into found
 * units and other devices. Start launches Worker, which calls ScanAddress once per address;
 * ReadEntry sends each request through the engine and sleeps until OnResult or OnFail wakes it.
 * AddRow then decodes the answer and files the row. FGuard protects the flags, progress, answer
 * and result lists that the threads share, and FWake ends the waits. FScanning ends the loop,
 * FStopping cuts the pacing short, and FQuit also breaks off a pending read.
 */
#include "ClsScanWalk.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cctype>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsMbmCommProc.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "NodeHubConst.h"

using Clock = std::chrono::steady_clock;

namespace {

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool HasModelName(const TDeviceBase& model, const std::string& name) {
    for (const std::string& n : model.ModelNames)
        if (Contains(name, Upper(n)))
            return true;
    return false;
}

// Reads a big-endian 16-bit word: bytes 0x01 0x02 give 258. An answer too short to hold it gives
// 0.
int Word(const std::vector<uint8_t>& a, size_t at) {
    return a.size() >= at + 2 ? a[at] * 256 + a[at + 1] : 0;
}

} // namespace

TScanWalk::TScanWalk(TKind kind, TDeviceXML* device, TMbmCommProc* engine, TqzTrace* log)
    : FKind(kind), FDevice(device), FEngine(engine), FLog(log), FContext(std::make_unique<QObject>()) {
    // A null device or one without models leaves FEntries empty, and Start refuses to run in that
    // case.
    if (device && device->Models.count > 0)
        FEntries = EntriesOf(*device->Models[0]);
}

TScanWalk::~TScanWalk() {
    {
        std::lock_guard<std::mutex> lock(FGuard);
        // The worker may be waiting for an answer that is delivered on the main thread, so it must
        // be woken before the join below, or the join would last until the wait runs out. FQuit is
        // needed besides FFailed because ReadEntry clears FFailed before each request.
        FQuit = FStopping = true;
        FScanning = false;
        FFailed = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

std::vector<TScanEntry> TScanWalk::EntriesOf(const TDeviceBase& model) {
    std::vector<TScanEntry> entries;
    for (int i = 0; i < model.IdentList.Params.count; ++i) {
        const TMBParamList* p = model.IdentList.Params[i];
        TScanEntry e;
        e.ReadType = p->R;
        e.Address = p->Address;
        e.Size = p->Size;
        e.DataType = p->ParamType;
        // The text from the UI list wins over the parameter's default; the UI list may be shorter
        // than Params.
        e.Expected = i < model.IdentList.UI.count && !model.IdentList.UI[i].DefaultText.empty()
                         ? model.IdentList.UI[i].DefaultText
                         : p->Default.Display;
        entries.push_back(e);
    }
    return entries;
}

std::string TScanWalk::ModelText(const uint8_t* data, int length, bool unitScan) {
    std::string name;
    // The first four bytes are the two version words that AddRow reads with Word, so the text
    // starts at byte 4. In a unit scan 0xFF ends the text just as 0 does: "ab", 0xFF, "c" gives
    // "AB".
    for (int i = 4; i < length; ++i) {
        const uint8_t b = unitScan && data[i] == 0xFF ? 0 : data[i];
        if (b == 0)
            break;
        name += static_cast<char>(b);
    }
    return Upper(Trim(name));
}

bool TScanWalk::SortUnitScan(const TDeviceXML& device, const std::string& name, int hw, int sw,
                             std::string* trace) {
    std::vector<const TDeviceBase*> candidates;
    for (const TDeviceBase* m : device.Models) {
        const std::vector<TScanEntry> entries = EntriesOf(*m);
        if (entries.empty())
            continue;
        // Only the first identification entry of a model is compared. A model without an expected
        // text there stays a candidate for every name.
        if (entries[0].Expected.empty() || Contains(name, Upper(entries[0].Expected)))
            candidates.push_back(m);
    }
    if (candidates.empty())
        return false;
    // Searching from the back takes the last listed candidate whose versions do not exceed those
    // of the slave. With candidates at hardware 1, 2 and 3 (software 0) and a slave of hardware 2,
    // the second is chosen. If none fits, the first candidate stands.
    const TDeviceBase* chosen = candidates.front();
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if ((*it)->HWVer <= hw && (*it)->SWVer <= sw) {
            chosen = *it;
            break;
        }
    if (trace)
        *trace = chosen->DevInfo ? chosen->DevInfo->ProductName : std::string();
    // Passing the text filter is not enough: the chosen model must either adapt to any name or
    // list a name that the answer contains.
    return chosen->ModelAdapt || HasModelName(*chosen, name);
}

bool TScanWalk::SortAutoScan(const TDeviceBase& model, const TScanEntry& entry, const std::string& name) {
    if (!Contains(name, entry.Expected))
        return false;
    return model.ModelAdapt || HasModelName(model, name);
}

bool TScanWalk::Start(int start, int end, int retryIndex) {
    // A finished worker stays joinable until it is joined, and assigning to a joinable std::thread
    // would terminate the program. A walk still in progress makes the call fail instead of
    // blocking.
    if (FThread.joinable()) {
        std::unique_lock<std::mutex> lock(FGuard);
        if (!FDone)
            return false;
        lock.unlock();
        FThread.join();
    }
    if (FEntries.empty() || !FEngine)
        return false;
    // The lock is held until the thread has been created, so the worker's first look at the shared
    // state waits for Start to return.
    std::lock_guard<std::mutex> lock(FGuard);
    FCurrent = start;
    FEnd = end;
    FRetryIndex = std::max(0, retryIndex);
    FFailures = 0;
    FFound.clear();
    FOthers.clear();
    FScanning = true;
    FStopping = false;
    FDone = false;
    if (FLog && FKind == skUnitScan && FDevice->Models.count > 0 && FDevice->Models[0]->DevInfo)
        FLog->Send(2, NodeHub::ScanLogSource,
                   FDevice->Models[0]->DevInfo->ProductName + ", ModBus Device Unit Scan Start!");
    FThread = std::thread([this] { Worker(); });
    return true;
}

void TScanWalk::Stop() {
    {
        std::lock_guard<std::mutex> lock(FGuard);
        // A read in progress is not broken off: ReadEntry's wait ignores FStopping, so the
        // remaining entries of the current try are still read before the walk ends.
        FStopping = true;
        FScanning = false;
    }
    FWake.notify_all();
}

bool TScanWalk::Scanning() const {
    std::lock_guard<std::mutex> lock(FGuard);
    return FScanning;
}

bool TScanWalk::Done() const {
    std::lock_guard<std::mutex> lock(FGuard);
    return FDone;
}

int TScanWalk::CurrentAddress() const {
    std::lock_guard<std::mutex> lock(FGuard);
    return FCurrent;
}

int TScanWalk::Failures() const {
    std::lock_guard<std::mutex> lock(FGuard);
    return FFailures;
}

std::vector<TScanRow> TScanWalk::Found() const {
    std::lock_guard<std::mutex> lock(FGuard);
    return FFound;
}

std::vector<TScanRow> TScanWalk::Others() const {
    std::lock_guard<std::mutex> lock(FGuard);
    return FOthers;
}

void TScanWalk::SetChecked(int row, bool checked) {
    std::lock_guard<std::mutex> lock(FGuard);
    if (row >= 0 && row < static_cast<int>(FFound.size()))
        FFound[row].Checked = checked;
}

void TScanWalk::Notify() {
    // The call is queued to the thread that owns FContext, so OnChanged runs there and not on the
    // worker. Calls still queued when FContext is destroyed are dropped.
    QMetaObject::invokeMethod(FContext.get(), [this] {
        if (OnChanged)
            OnChanged();
    });
}

void TScanWalk::Worker() {
    for (;;) {
        int address = 0;
        {
            std::lock_guard<std::mutex> lock(FGuard);
            if (!FScanning || FQuit || FCurrent > FEnd)
                break;
            address = FCurrent;
        }
        ScanAddress(address);
        {
            std::lock_guard<std::mutex> lock(FGuard);
            // After a complete walk FCurrent is one past the end address: a walk over 1..10 ends
            // at 11.
            ++FCurrent; // one address per step, whatever the number of entries
        }
        Notify();
    }
    {
        std::lock_guard<std::mutex> lock(FGuard);
        FScanning = false;
        // FDone is set as the last change of state, which is what allows Start to join and launch
        // again.
        FDone = true;
    }
    Notify();
}

bool TScanWalk::ScanAddress(int address) {
    // FRetryIndex counts the extra tries: a value of 2 gives up to three. One answered entry makes
    // the whole address count as answered, and no further try follows.
    for (int attempt = 0; attempt <= FRetryIndex; ++attempt) {
        const Clock::time_point started = Clock::now();
        bool answered = false;
        bool rowAdded = false;
        for (const TScanEntry& entry : FEntries) {
            std::vector<uint8_t> answer;
            if (!ReadEntry(address, entry, answer))
                continue;
            answered = true;
            // Only the first answered entry of data type 8 makes a row, so an address adds at most
            // one row per walk. Answers to other entries still count as a sign of life.
            if (!rowAdded && entry.DataType == 8) {
                AddRow(entry, address, answer);
                rowAdded = true;
            }
        }
        {
            std::lock_guard<std::mutex> lock(FGuard);
            // Counts the failed tries of the current address and falls back to 0 with an answer.
            FFailures = answered ? 0 : attempt + 1;
            if (!answered && attempt < FRetryIndex)
                QV_TRACE(2, "TScanWalk::ScanAddress", "unit retry check comm fail : %d", attempt + 1);
        }
        if (answered) {
            Pace(AnswerPaceMs, Clock::now());
            return true;
        }
        // Measured from the start of the try, so a try that already took longer than FailPaceMs
        // adds no delay. The pause after an answer runs from its end instead.
        Pace(FailPaceMs, started);
        if (!Scanning())
            return false;
    }
    return false;
}

void TScanWalk::Pace(int ms, const Clock::time_point& from) {
    std::unique_lock<std::mutex> lock(FGuard);
    FWake.wait_until(lock, from + std::chrono::milliseconds(ms), [this] { return FStopping || FQuit; });
}

bool TScanWalk::ReadEntry(int address, const TScanEntry& entry, std::vector<uint8_t>& answer) {
    {
        std::lock_guard<std::mutex> lock(FGuard);
        // Cleared before the request goes out; a later reset could wipe an answer that had already
        // arrived and leave the wait to time out.
        FAnswered = FFailed = false;
        FAnswer.clear();
    }
    FEngine->SetLock();
    FEngine->OnDirectResult = MakeClosure<TCommResultEvent, &TScanWalk::OnResult>(this);
    FEngine->OnDirectFail = MakeClosure<TCommResultEvent, &TScanWalk::OnFail>(this);
    // Reads two registers more, starting two earlier, so that the versions precede the text: an
    // entry at 100 of size 8 reads 10 registers from 98.
    FEngine->SendRead(static_cast<uint8_t>(address), entry.ReadType, entry.Address - 2, entry.Size + 2, true);
    bool ok = false;
    {
        // The answer reaches the main thread's timer; wait for it, but never without a bound.
        std::unique_lock<std::mutex> lock(FGuard);
        FWake.wait_for(lock, std::chrono::milliseconds(AnswerWaitMs), [this] { return FAnswered || FFailed || FQuit; });
        // An answer without data ends the wait but counts as a failed read.
        ok = FAnswered && !FAnswer.empty();
        answer = FAnswer;
    }
    // The closures are emptied while the port is still locked, so the next user of the engine does
    // not find them set.
    FEngine->OnDirectResult = {};
    FEngine->OnDirectFail = {};
    FEngine->SetUnLock(false);
    return ok;
}

void TScanWalk::OnResult(int length, const uint8_t* data, int) {
    {
        std::lock_guard<std::mutex> lock(FGuard);
        // The bytes are copied because the worker reads them only after this call has returned.
        if (data && length > 0)
            FAnswer.assign(data, data + length);
        FAnswered = true;
    }
    FWake.notify_all();
}

void TScanWalk::OnFail(int length, const uint8_t* data, int) {
    QV_TRACE(2, "TScanWalk::OnFail", "unit OnCommReadFailResult fail : %d", length > 0 && data ? data[0] : -1);
    {
        std::lock_guard<std::mutex> lock(FGuard);
        FFailed = true;
    }
    FWake.notify_all();
}

void TScanWalk::AddRow(const TScanEntry& entry, int address, const std::vector<uint8_t>& answer) {
    TScanRow row;
    row.Address = address;
    row.HWVer = Word(answer, 0);
    row.SWVer = Word(answer, 2);
    row.ModelName = ModelText(answer.data(), static_cast<int>(answer.size()), FKind == skUnitScan);
    bool unit = false;
    if (FKind == skUnitScan)
        unit = SortUnitScan(*FDevice, row.ModelName, row.HWVer, row.SWVer);
    else
        unit = FDevice->Models.count > 0 && SortAutoScan(*FDevice->Models[0], entry, row.ModelName);
    QV_TRACE(2, "TScanWalk::AddRow", "Scaned Device : model=%s, addr=%d, hw=%d, sw=%d", row.ModelName.c_str(),
             address, row.HWVer, row.SWVer);
    if (unit && FLog && FKind == skUnitScan)
        FLog->Send(2, NodeHub::ScanLogSource,
                   std::to_string(address) + ", ModBus Device Unit Scaned : " + row.ModelName);
    // Taken only for the insertion; the sorting and logging above work on local data and leave the
    // main thread free to read the results.
    std::lock_guard<std::mutex> lock(FGuard);
    (unit ? FFound : FOthers).push_back(row);
}
