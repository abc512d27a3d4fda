// Read-all and write-all passes of a unit: chains of short main-thread steps.
#include <cstdlib>
#include <cstring>
#include <functional>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsTrace.h"
#include "ClsValueActions.h"
#include "ClsUnitSteps.h"
#include "ClsWriteProp.h"
#include "QVLuaRunner.h"

// Pairs each parameter of NonIOList with this unit's value for it, in list order. Params and UI
// are read with the same index, so the two must run in parallel. FCurItem, PassParam and PassValue
// count positions in this list during a register pass, so it must not change while one runs.
// Without a device base it stays empty.
void TDeviceUnit::BuildPassList() {
    FPassList.clear();
    if (!FDeviceBase)
        return;
    const TParamUIList& list = FDeviceBase->NonIOList;
    for (int i = 0; i < list.Params.count; ++i) {
        TMBParamList* p = list.Params[i];
        FPassList.push_back({p, ValueOf(p->ParamIndex, list.UI[i].OwnerIndex)});
    }
}

int TDeviceUnit::PassCount() const {
    return static_cast<int>(FPassList.size());
}

// Gives null for a row outside the list, so the answer handlers can pass FCurItem even when it has
// moved past the last row.
TParamValue* TDeviceUnit::PassValue(int row) const {
    return row >= 0 && row < PassCount() ? FPassList[static_cast<size_t>(row)].Value : nullptr;
}

TMBParamList* TDeviceUnit::PassParam(int row) const {
    return row >= 0 && row < PassCount() ? FPassList[static_cast<size_t>(row)].Param : nullptr;
}

void TDeviceUnit::ShowProgress(int value, const std::string& caption) {
    const int maximum = PassCount();
    // Percentage of rows handled: row 5 of 20 gives 25.0. An empty list gives 0 instead of a
    // division by zero.
    FProgress = maximum > 0 ? double(value) / maximum * 100.0 : 0.0;
    if (FHooks.Progress)
        FHooks.Progress(true, maximum, value, caption);
    RepaintNode();
}

// ---- read-all ----

void TDeviceUnit::StartReadAll() {
    FValuesRead = 0;
    // OnNextReadProc returns at once while this is 0, so it has to be set before the first step at
    // the end of this method. EndPass clears it.
    FReading = 1;
    FDelReadPropBusy = 0;
    UpdateUnitMenu(false);
    RepaintNode();
    // FValuesRead is already 0 here, so this call disables the parameter rows instead of filling
    // them.
    SetDevicePropData();
    if (FHooks.LockGrid)
        FHooks.LockGrid(true);
    for (TParamValue* v : FParamValues)
        v->ListSelect = 0;
    // The list must exist before the progress call below, which takes PassCount as its maximum.
    BuildPassList();
    if (FHooks.Progress)
        FHooks.Progress(true, PassCount(), 0, "");
    FCurItem = 0;
    FRetryCount = 0;
    const bool script = FDeviceBase && FDeviceBase->Support_ReadItems;
    Message(2, std::string("support ...") + (FDeviceBase && FDeviceBase->Support_ReadItems ? "1" : "0"));
    // Announces the start with 1; EndPass answers with 0 once the pass is over.
    if (FHooks.RunCompleted)
        FHooks.RunCompleted(1);
    if (script)
        StartScriptPass();
    else
        OnNextReadProc(0);
}

// One step of the register pass. It skips rows that are not to be read, sends a single request and
// returns, handing itself over as the follow-up event. FCurItem is not moved for a row that was
// sent: the success and failure handlers do that, so the next call finds the row to go on with.
void TDeviceUnit::OnNextReadProc(int32_t) {
    if (!FReading)
        return;
    // Checked at each step, so a connection lost in the middle of a pass ends it before another
    // request is sent.
    if (FConnectStatus != csConnectedOk) {
        QV_TRACE(0, "TDeviceUnit::OnNextReadProc", "ReadItems Stop!");
        EndPass(false);
        return;
    }
    for (;;) {
        const int i = FCurItem;
        // Also covers an empty list: the pass then completes at its first step without sending
        // anything.
        if (i >= PassCount()) {
            OnReadAllDone();
            return;
        }
        TMBParamList* p = PassParam(i);
        TParamValue* v = PassValue(i);
        // A row is passed over when it has no value, when its Enable is 0 or 2, or when the
        // parameter's R is 0. The loop moves on directly because no answer will come for such a
        // row.
        if (!v || v->Enable == 0 || v->Enable == 2 || p->R == 0) {
            QV_TRACE(2, "TDeviceUnit::OnNextReadProc", "go back next read prop : %d, %d, %s", FCurItem, i,
                     p->Name.c_str());
            ++FCurItem;
            continue;
        }
        QV_TRACE(0, "TDeviceUnit::OnNextReadProc",
                 "%d/%d, Next Read Proc : Unit(%d), addr(%d), updown(%d), type(%d), w_mode(%d), size(%d), %s", i,
                 PassCount(), int(FAddress), p->Address, p->AddrUpDown, p->ParamType, p->W, p->Size, p->Name.c_str());
        const std::string product = FDeviceBase->DevInfo ? FDeviceBase->DevInfo->ProductName : "";
        ShowProgress(i, product + ">>" + std::to_string(FAddress) + " : " + std::to_string(i) + "/" +
                            std::to_string(PassCount()));
        FWriteProp->ReadItem(*p, MakeClosure<TCommResultEvent, &TDeviceUnit::OnCommReadResult>(this),
                             MakeClosure<TCommResultEvent, &TDeviceUnit::OnCommReadFailResult>(this),
                             MakeClosure<TCommNextEvent, &TDeviceUnit::OnNextReadProc>(this));
        return;
    }
}

void TDeviceUnit::OnCommReadResult(int32_t length, const uint8_t* data, int32_t) {
    QV_TRACE(0, "TDeviceUnit::OnCommReadResult", "OnCommReadResult : %d, %d", length, FCurItem);
    // Hands over FCurItem itself, not a copy, because one answer can fill several bit rows and
    // SetReadResult then moves the index past all of them.
    if (length != 0)
        SetReadResult(length, data, true, &FCurItem);
}

// Counts one error per failed request, however many rows it marks. For a plain row FCurItem is
// left alone and the caller moves it.
void TDeviceUnit::MarkFailed(int row) {
    ++FErrorCount;
    TMBParamList* first = PassParam(row);
    if (!first)
        return;
    if (TParamValue* v = PassValue(row))
        v->ActState = asFailed;
    // A failed request for a bit row takes the bit rows after it along, as long as their number is
    // not below the first one's. With bits 3, 4 and 1 in a row, the first two are marked and
    // FCurItem stops at the row of bit 1.
    if (first->ParamType == dtBit) {
        while (FCurItem < PassCount() && PassParam(FCurItem)->ParamType == dtBit &&
               PassParam(FCurItem)->BitNo >= first->BitNo) {
            if (TParamValue* v = PassValue(FCurItem))
                v->ActState = asFailed;
            ++FCurItem;
        }
    }
}

void TDeviceUnit::OnCommReadFailResult(int32_t, const uint8_t*, int32_t) {
    const int i = FCurItem;
    MarkFailed(i);
    // MarkFailed has already moved the index for bit rows. Stepping again without this test would
    // leave one row unread.
    if (FCurItem == i)
        ++FCurItem;
    QV_TRACE(2, "TDeviceUnit::OnCommReadFailResult", "Rx Comm Fail!, %d", i);
}

void TDeviceUnit::RunParamActions() {
    // The model is copied in first because the action object works from its own fields, and the
    // unit's model may differ from the one it last held.
    FParamAction.ModelIndex = FModelIndex;
    FParamAction.ModelName = FModelName;
    FParamAction.SetActionsPropAll(-2);
    FParamAction.SetActionsPropAll(-1);
}

void TDeviceUnit::OnReadAllDone() {
    // Has to be set before EndPass, whose call to SetDevicePropData shows the values as current
    // only when FValuesRead is 1.
    FValuesRead = 1;
    FProgress = 100.0;
    RunParamActions();
    FModelAction.Action(FModelIndex, FModelName);
    FModelAction.ActionAllModelName(FModelName);
    EndPass(true);
}

void TDeviceUnit::OnReadAllFail() {
    // With 0 here, the refresh inside EndPass leaves the parameter rows disabled. The model
    // actions of the successful end are not run.
    FValuesRead = 0;
    FProgress = 0.0;
    RunParamActions();
    EndPass(false);
}

// Every end of a pass, done, failed or stopped: flags cleared, meter hidden, grid unlocked, script
// closed, completion reported.
void TDeviceUnit::EndPass(bool ok) {
    // Remembered before the flags are cleared, so completion is reported only for a pass that was
    // really running, and a second call does not report it twice.
    const bool wasRunning = FReading || FWriting;
    FReading = 0;
    FWriting = 0;
    if (!ok)
        FProgress = 0.0;
    UpdateUnitMenu(false);
    RepaintNode();
    if (FHooks.Progress)
        FHooks.Progress(false, 0, 0, "");
    // Comes after both flags are cleared, since SetDevicePropData keeps the rows locked while
    // either is set.
    SetDevicePropData();
    if (FHooks.LockGrid)
        FHooks.LockGrid(false);
    CloseReadItems();
    if (wasRunning && FHooks.RunCompleted)
        FHooks.RunCompleted(0);
}

void TDeviceUnit::RequestReadAll(uint32_t noConfirm) {
    FNoConfirm = noConfirm;
    // The question is asked in a later step, not inside the caller. FNoConfirm carries the choice
    // there, so a second request before that step replaces it.
    FSteps->Schedule(TUnitSteps::skConfirm, [this] { ConfirmReadAll(); });
}

void TDeviceUnit::ConfirmReadAll() {
    // A nonzero FNoConfirm starts the pass without asking. Otherwise a missing Confirm hook counts
    // as a refusal, and a missing text becomes an empty string.
    if (FNoConfirm == 0) {
        const TTList<std::string>* texts = FDevice ? FDevice->LocalTexts : nullptr;
        auto text = [texts](int i) { return texts && i < texts->count ? (*texts)[i] : std::string(); };
        if (!FHooks.Confirm || !FHooks.Confirm(text(6), text(23), text(24), 5000, 1))
            return;
    }
    StartReadAll();
}

// ---- script-driven read-all ----

void TDeviceUnit::StartScriptPass() {
    const int steps = FDeviceBase->SetOpenReadItems(true, FModelName, FSWVer);
    // Set before the checks below, so that the failure path through OnReadAllFail and EndPass also
    // closes what was opened here.
    FScriptOpen = 1;
    QVLua_Runner* runner = FDeviceBase->GetLuaRunner();
    if (!runner || steps < 0) {
        ++FErrorCount;
        OnReadAllFail();
        return;
    }
    // All handlers are in place before the first ReadItems_Next, because the runner may call them
    // from within that call.
    runner->OnReadItemsNext = QVLua_Runner::TOnReadItemsNext::Of<&TDeviceUnit::OnReadItemsNext>(this);
    runner->OnItemsOk.Object = this;
    runner->OnItemsOk.Code = [](void* o, int step, QVLua_Runner::TReadItemsStatus status) {
        static_cast<TDeviceUnit*>(o)->OnReadItemsOk(step, status);
    };
    runner->OnItemsFail = QVLua_Runner::TOnItemsFail::Of<&TDeviceUnit::OnReadItemsFail>(this);
    runner->OnReadItemsProp = QVLua_Runner::TOnReadItemsProp::Of<&TDeviceUnit::OnReadItemsProp>(this);
    // In a script pass FCurItem holds the script's step number, not a row of the pass list.
    FCurItem = 0;
    FProgress = 0.0;
    if (FHooks.Progress)
        FHooks.Progress(true, steps, 0, "");
    RepaintNode();
    runner->ReadItems_Next(FCurItem, false);
}

void TDeviceUnit::CloseReadItems() {
    if (!FScriptOpen || !FDeviceBase)
        return;
    // Cleared first, which turns further calls into no-ops until a script is opened again.
    FScriptOpen = 0;
    FDeviceBase->SetOpenReadItems(false, {}, 0);
}

void TDeviceUnit::OnReadItemsNext(int step, int function, int address, int quantity) {
    // Asking for a request counts as a report, so HandToScript does not take this step for a
    // failed one.
    FScriptReported = 1;
    if (FConnectStatus != csConnectedOk) {
        QV_TRACE(0, "TDeviceUnit::OnReadItemsNext", "ReadItems Stop!");
        // The runner is still running this call: the script closes after it returns.
        FSteps->Schedule(TUnitSteps::skPassEnd, [this] { EndPass(false); });
        return;
    }
    const std::string product = FDeviceBase->DevInfo ? FDeviceBase->DevInfo->ProductName : "";
    ShowProgress(step, product + ">>" + std::to_string(FAddress) + " : " + std::to_string(step));
    TCommResultEvent answer;
    answer.Object = this;
    // The answer goes back through HandToScript, which uses it before returning, so capturing the
    // data by reference is enough.
    answer.Function = [](void* o, int32_t length, const uint8_t* data, int32_t) {
        auto* unit = static_cast<TDeviceUnit*>(o);
        unit->HandToScript([&](QVLua_Runner& r) { r.ReadItems_Ok(length, const_cast<uint8_t*>(data), 0); });
    };
    TCommResultEvent failure;
    failure.Object = this;
    failure.Function = [](void* o, int32_t, const uint8_t*, int32_t) {
        auto* unit = static_cast<TDeviceUnit*>(o);
        // Each failed request is counted here, retries included; whether to try again is settled
        // by the script or by OnReadItemsFail.
        ++unit->FErrorCount;
        unit->HandToScript([](QVLua_Runner& r) { r.ReadItems_Fail(0, nullptr, 0); });
    };
    FWriteProp->ReadDirect(function, address, quantity, answer, failure);
}

// Hands a step's outcome to the script. A script that neither asks for a request nor reports the
// step has let it fail: it counts as a failed try, so the pass never stalls.
void TDeviceUnit::HandToScript(const std::function<void(QVLua_Runner&)>& call) {
    // An answer that arrives after the script was closed finds no runner and is dropped.
    QVLua_Runner* runner = FScriptOpen && FDeviceBase ? FDeviceBase->GetLuaRunner() : nullptr;
    if (!runner)
        return;
    // Reset right before the call, because the handlers set it while the script is running inside
    // it.
    FScriptReported = 0;
    call(*runner);
    if (!FScriptReported)
        OnReadItemsFail();
}

void TDeviceUnit::ScheduleReadItemsNext() {
    // Runs as a separate step so the runner is not entered again from its own callback. The
    // conditions are tested again there, as the pass may have ended in between. The second
    // argument tells the script whether this is a retry.
    FSteps->Schedule(TUnitSteps::skReadItems, [this] {
        if (FScriptOpen && FDeviceBase && FDeviceBase->GetLuaRunner())
            FDeviceBase->GetLuaRunner()->ReadItems_Next(FCurItem, FRetryCount != 0);
    });
}

void TDeviceUnit::OnReadItemsOk(int step, int status) {
    FScriptReported = 1;
    // Each completed step starts with a fresh count, so failures in different steps do not add up.
    FRetryCount = 0;
    if (status == QVLua_Runner::risEnd) {
        FSteps->Schedule(TUnitSteps::skPassEnd, [this] { OnReadAllDone(); });
        return;
    }
    // The reported step is the one asked for next: ScheduleReadItemsNext passes FCurItem on
    // unchanged.
    FCurItem = step;
    ScheduleReadItemsNext();
}

void TDeviceUnit::OnReadItemsFail() {
    FScriptReported = 1;
    // The first and second failure repeat the same step, since FCurItem is untouched. The third
    // ends the whole pass as failed.
    if (++FRetryCount < 3) {
        ScheduleReadItemsNext();
        return;
    }
    FRetryCount = 0;
    FSteps->Schedule(TUnitSteps::skPassEnd, [this] { OnReadAllFail(); });
}

void TDeviceUnit::OnReadItemsProp(int length, unsigned char* data, bool advance, int* row) {
    SetReadResult(length, data, advance, row);
}

// ---- write-all ----

bool TDeviceUnit::WriteAllData(const TMBParamList& p, const TParamValue& v, std::vector<uint8_t>& bytes,
                               bool& single) {
    // Fills the register bytes for one value and returns false for a type that cannot be written.
    // When single stays true, exactly two bytes are present, and OnNextWriteProc relies on that
    // when it reads bytes 0 and 1.
    bytes.clear();
    single = true;
    const int type = p.EffectiveType();
    // High byte first: 0x1234 is stored as 12 34.
    auto put16 = [&bytes](uint16_t x) {
        bytes.push_back(static_cast<uint8_t>(x >> 8));
        bytes.push_back(static_cast<uint8_t>(x & 0xFF));
    };
    // A value of several registers, whole, in the parameter's word order.
    auto putWords = [&](uint64_t x, int words) {
        single = false;
        // For 0x11223344 in two words, ValueInv 1 gives 11 22 33 44 and any other setting gives 33
        // 44 11 22.
        for (int w = 0; w < words; ++w)
            put16(static_cast<uint16_t>(x >> (16 * (p.ValueInv == 1 ? words - 1 - w : w))));
    };
    const int64_t value = v.Value;
    // Such a value is taken from its text, whatever its type. With Format1 ":" the text "12:30"
    // splits into 12 and 30, sent as the bytes 0C 1E. If Format1 is empty or not found, the whole
    // text is the first number and the second is 0.
    if (p.ActionKind == 7 && p.ValueActions && p.ValueActions->FormatChange && p.ValueActions->FormatChange->count > 0) {
        const auto& f = (*p.ValueActions->FormatChange)[0];
        const std::string& t = v.Display;
        const size_t a = f.Format1.empty() ? std::string::npos : t.find(f.Format1);
        const std::string first = a == std::string::npos ? t : t.substr(0, a);
        std::string second;
        if (a != std::string::npos) {
            const size_t from = a + f.Format1.size();
            const size_t b = f.Format2.empty() ? std::string::npos : t.find(f.Format2, from);
            second = t.substr(from, b == std::string::npos ? std::string::npos : b - from);
        }
        put16(static_cast<uint16_t>(((std::atoi(first.c_str()) & 0xFF) << 8) | (std::atoi(second.c_str()) & 0xFF)));
        return true;
    }
    switch (type) {
    case dtList:
    case dtInt16:
    case dtUInt16:
        put16(static_cast<uint16_t>(value));
        return true;
    case dtInt8:
        // Keeps the sign across the register: -1 becomes FFFF, while the unsigned case below sends
        // 255 as 00FF.
        put16(static_cast<uint16_t>(int16_t(int8_t(value))));
        return true;
    case dtUInt8:
        put16(static_cast<uint16_t>(value & 0xFF));
        return true;
    case dtBool:
        put16(value != 0 ? 1 : 0);
        return true;
    case dtInt32:
    case dtUInt32:
    case dtInt24:
        // A 24-bit value is masked first, so -1 goes out as 00FFFFFF. With a Size below 2 only the
        // low 16 bits are sent.
        if (p.Size >= 2)
            putWords(static_cast<uint64_t>(type == dtInt24 ? value & 0xFFFFFF : value), 2);
        else
            put16(static_cast<uint16_t>(value));
        return true;
    case dtInt64:
    case dtUInt64:
        if (p.Size >= 4 && p.ValueInv == 1) {
            putWords(static_cast<uint64_t>(value), 4);
        } else if (p.Size >= 4) {
            // Here the lowest byte goes first, so the bytes within each register are reversed as
            // well, unlike in putWords: 0x0102030405060708 starts with 08 07.
            single = false;
            for (int i = 0; i < 8; ++i)
                bytes.push_back(static_cast<uint8_t>(uint64_t(value) >> (8 * i)));
        } else {
            put16(static_cast<uint16_t>(value));
        }
        return true;
    case dtString: {
        // The buffer always has the full parameter length. With Size 3, "ABCD" gives 41 42 43 44
        // 00 00; a longer text is cut off without a closing zero.
        const size_t size = static_cast<size_t>(std::max(p.Size, 1)) * 2;
        bytes.assign(size, 0);
        std::memcpy(bytes.data(), v.Display.data(), std::min(size, v.Display.size()));
        single = size == 2;
        return true;
    }
    default:
        return false; // Float and the types without a write rule
    }
}

void TDeviceUnit::StartWriteAll() {
    // Keeps the parameter rows disabled during the pass; EndWriteAll sets it back to 1.
    FValuesRead = 0;
    FWriting = 1;
    SetDevicePropData();
    BuildPassList();
    if (FHooks.Progress)
        FHooks.Progress(true, PassCount(), 0, "");
    if (FHooks.RunCompleted)
        FHooks.RunCompleted(1);
    FCurItem = 0;
    OnNextWriteProc(0);
}

void TDeviceUnit::OnWritePassItemDone(int32_t, const uint8_t*, int32_t) {
    // FCurItem still points at the row that was sent, so the state is set before the index moves.
    if (TParamValue* v = PassValue(FCurItem))
        v->ActState = asDone;
    ++FCurItem;
}

void TDeviceUnit::OnWritePassItemFail(int32_t, const uint8_t*, int32_t) {
    // A refused row is counted and left behind; the pass carries on with the next one.
    ++FErrorCount;
    if (TParamValue* v = PassValue(FCurItem))
        v->ActState = asFailed;
    QV_TRACE(2, "TDeviceUnit::OnWritePassItemFail", "Rx Comm Fail!, %d", FCurItem);
    ++FCurItem;
}

void TDeviceUnit::EndWriteAll() {
    FValuesRead = 1;
    QV_TRACE(0, "TDeviceUnit::OnNextWriteProc", "Set Write Items OK!");
    EndPass(true);
}

void TDeviceUnit::OnNextWriteProc(int32_t) {
    // Ignores a follow-up event that arrives after EndPass has already closed the pass.
    if (!FWriting)
        return;
    if (FConnectStatus != csConnectedOk || !FCommProc) {
        EndPass(false);
        return;
    }
    // Set again at every step, before anything is queued, so the answer reaches this pass's
    // handlers.
    FCommProc->OnResult = MakeClosure<TCommResultEvent, &TDeviceUnit::OnWritePassItemDone>(this);
    FCommProc->OnFail = MakeClosure<TCommResultEvent, &TDeviceUnit::OnWritePassItemFail>(this);
    while (FCurItem < PassCount()) {
        const int i = FCurItem;
        TMBParamList* p = PassParam(i);
        TParamValue* v = PassValue(i);
        if (FHooks.Progress)
            FHooks.Progress(true, PassCount(), i, std::to_string(i) + "/" + std::to_string(PassCount()));
        QV_TRACE(0, "TDeviceUnit::OnNextWriteProc",
                 "%d/%d, Next Send Proc : Unit(%d), addr(%d), type(%d), w_mode(%d), size(%d), %s", i, PassCount(),
                 int(FAddress), p->Address, p->ParamType, p->W, p->Size, p->Name.c_str());
        std::vector<uint8_t> bytes;
        bool single = true;
        // Only rows still at asNone are written, so one already marked done or failed is left out.
        // The test for a value comes first, and WriteAllData is not reached without one.
        const bool writable = v && p->W != 0 && v->Use && v->RWMode != 1 && v->RWMode != 2 && v->Enable != 0 &&
                              v->Enable != 2 && v->ActState == asNone;
        if (!writable || !WriteAllData(*p, *v, bytes, single)) {
            ++FCurItem; // not written; the pass goes on with the next row
            continue;
        }
        const auto next = MakeClosure<TCommNextEvent, &TDeviceUnit::OnNextWriteProc>(this);
        // One register travels as a number, so 12 34 becomes 0x1234. A longer value goes as a
        // block, whose length is given in bits when W is 1: 4 bytes count as 32.
        const bool queued =
            single ? FCommProc->SendData2(int(FAddress), p->W, p->Address, uint16_t(bytes[0] << 8 | bytes[1]), next, true)
                   : FCommProc->SendDataBlock(int(FAddress), p->W, p->Address,
                                              p->W == 1 ? int(bytes.size()) * 8 : int(bytes.size()), bytes.data(), next);
        // The pass ends here because, with nothing queued, there is no answer to wait for.
        if (!queued) {
            EndPass(false);
            return;
        }
        return;
    }
    EndWriteAll();
}
