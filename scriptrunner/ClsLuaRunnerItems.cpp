// The read-items and write-items sequences of the runner.
//
// A script error or a malformed result fails the step: the trace line names the operation with
// the error text (and the script's call stack), and OnItemsFail is called unless the script has
// already handed out a request or an outcome in that operation.
#include "QVLuaRunner.h"

#include <algorithm>
#include <cstdio>

#include <lua.hpp>

#include "ClsLuaProc.h"
#include "ClsLuaTrace.h"

using LuaBind::TCall;
using LuaBind::TRecord;

namespace {

// --- protected bodies ---

struct TStartCall : TCall {
    // Entry names the global function to call, which lets one body serve the start functions of
    // the read and the write sequence.
    const char* Entry = nullptr;
    const char* Name = nullptr;
    int Number = 0;
    // Set by OpenSequence, which returns the script's number. StartInState leaves it false, so
    // there a start function need not return one.
    bool WantResult = false;
    int Result = 0;
};

// entry(runner, name, number)
int StartBody(lua_State* L) {
    auto* call = static_cast<TStartCall*>(LuaBind::CallOf(L));
    LuaBind::PushRunner(L, call->Runner);
    LuaBind::PushText(L, call->Name);
    lua_pushinteger(L, call->Number);
    if (LuaBind::CallGlobal(L, call, call->Entry, 3) && call->WantResult)
        LuaBind::ResultInt(L, call, call->Entry, &call->Result);
    return 0;
}

struct TNextCall : TCall {
    const char* Entry = nullptr;
    int Step = 0;
    bool Flag = false;
    // Borrowed from the runner's state record and turned into a fresh Lua table for the call.
    const TTList<int>* Params = nullptr;
};

// entry(runner, step, flag 0 or 1, parameters)
int NextBody(lua_State* L) {
    auto* call = static_cast<TNextCall*>(LuaBind::CallOf(L));
    LuaBind::PushRunner(L, call->Runner);
    lua_pushinteger(L, call->Step);
    lua_pushinteger(L, call->Flag ? 1 : 0);
    LuaBind::PushIntList(L, call->Params);
    // What the script returns is not read. It makes its request during this call, through the
    // runner methods that end in OnDoReadItemsNext or OnDoWriteItemsNext.
    LuaBind::CallGlobal(L, call, call->Entry, 4);
    return 0;
}

struct TEntryCall : TCall {
    const char* Entry = nullptr;
};

// entry(runner)
int RunnerOnlyBody(lua_State* L) {
    auto* call = static_cast<TEntryCall*>(LuaBind::CallOf(L));
    LuaBind::PushRunner(L, call->Runner);
    LuaBind::CallGlobal(L, call, call->Entry, 1);
    return 0;
}

struct TStepAnswer : TCall {
    // Also used as the prefix of the error text, so a malformed header names the script function
    // that returned it.
    const char* Entry = nullptr;
    // Counts the header as well as the items: 3 means a header and two items.
    int Num = 0;
    int Step = 0;
    bool End = false;
    TTList<int> Params;
};

// The header R[1] of a step result: "_num", "_end", "_step" and the new parameters "_param".
bool ReadStepHeader(lua_State* L, TStepAnswer* answer) {
    const int header = LuaBind::PushHeader(L, answer, answer->Entry);
    if (!header)
        return false;
    TRecord record(L, header, "the header record");
    answer->Num = record.Int("_num");
    answer->End = record.Flag("_end");
    answer->Step = record.Int("_step");
    record.Counted("_param", answer->Params);
    // Takes the header off, so the result table is on top again; ReadItemsOkBody relies on that
    // when it uses the top of the stack as R.
    lua_pop(L, 1);
    if (record.IsBad)
        LuaBind::Fail(answer, "%s: %s", answer->Entry, record.Why);
    return !record.IsBad;
}

struct TItemRecord {
    // Decides how Offset is read in OnDoReadItemsProp: in bits when true, in bytes otherwise. Size
    // has no effect on a bit item.
    bool Bit;
    int Index;
    int Offset;
    int Size;
};

struct TItemsAnswer : TStepAnswer {
    int Length = 0;
    // Points at the caller's answer, which ReadItems_Ok keeps in RxBuff for the length of the
    // step.
    const unsigned char* Data = nullptr;
    TTList<TItemRecord> Items;
};

constexpr char MethodReadItemsOk[] = "QVLua_Runner::ReadItems_Ok";

// Item records R[2] to R[_num].
void ReadItemRecords(lua_State* L, TItemsAnswer* answer, int result) {
    // With a _num of 4 and a table of a header and two items, present is 3 and records 2 and 3 are
    // read. A _num of 1 or less gives no items.
    const int present = static_cast<int>(lua_objlen(L, result));
    if (answer->Num > present)
        LUA_TRACE(2, MethodReadItemsOk,
                  "ReadItems_Ok : _num %d but %d records; the missing items are skipped", answer->Num,
                  present);
    LuaBind::ReadRecords(
        L, result, 2, std::min(answer->Num, present), 0, "item", MethodReadItemsOk, "ReadItems_Ok",
        answer->Items, [](TRecord& item) {
            return TItemRecord{item.Flag("_bit"), item.Int("_index"), item.Int("_offset"), item.Int("_size")};
        });
}

// ReadItems_Ok(runner, length, bytes 1..length)
int ReadItemsOkBody(lua_State* L) {
    auto* answer = static_cast<TItemsAnswer*>(LuaBind::CallOf(L));
    // The order matters: the call leaves the result on the stack, the header check follows, and
    // items are read only when both went well.
    if (LuaBind::CallWithAnswer(L, answer, answer->Entry, answer->Length, answer->Data) &&
        ReadStepHeader(L, answer))
        ReadItemRecords(L, answer, lua_gettop(L));
    return 0;
}

// WriteItems_Ok(runner, 0, an empty table)
int WriteItemsOkBody(lua_State* L) {
    auto* answer = static_cast<TStepAnswer*>(LuaBind::CallOf(L));
    LuaBind::PushRunner(L, answer->Runner);
    // A write has no bytes to pass on, so length 0 and an empty table keep the argument layout of
    // ReadItems_Ok.
    lua_pushinteger(L, 0);
    lua_newtable(L);
    if (LuaBind::CallGlobal(L, answer, answer->Entry, 3))
        ReadStepHeader(L, answer);
    return 0;
}

struct TWriteEntryCall : TCall {
    // The entry number comes straight from the script and is used as a Lua index, so the first
    // entry is 1.
    int Entry = 0;
    int Size = 0;
    int IndexNum = 0;
    int DataNum = 0;
    // Added to each element of 'Param': with 100, the elements 1 and 2 become the indexes 101 and
    // 102. The data values are taken without it.
    int ParamIndex = 0;
    TTList<int> Indexes;
    TTList<int> Data;
};

// Takes count numbers of entry[key], each plus add; the array must hold them all.
void ReadEntryArray(TRecord& entry, const char* key, int count, int add, TTList<int>& out) {
    if (count < 0) {
        entry.Bad("the size record gives a negative count %d for '%s'", count, key);
        return;
    }
    // No lookup is made for a count of 0, so an entry without data may leave the array out.
    if (count == 0)
        return;
    lua_State* L = entry.L;
    const int table = entry.Table(key);
    if (!table) {
        entry.Bad("'%s' of %s is missing; the size record asks for %d values", key, entry.Owner, count);
    } else {
        TRecord array(L, table, key);
        // A longer array is accepted and its surplus ignored; a shorter one fails the entry, so
        // the closure never gets a partial list.
        if (array.Length() < count)
            array.Bad("'%s' of %s holds %d values; the size record asks for %d", key, entry.Owner,
                      array.Length(), count);
        for (int i = 1; i <= count && !array.IsBad; ++i) {
            // Added in 64 bits and checked before the cast: 2147483647 plus 1 is reported as an
            // error and does not wrap to a negative index.
            const int64_t value = int64_t(array.IntAt(i)) + add;
            if (value < INT32_MIN || value > INT32_MAX)
                array.Bad("element %d of '%s' plus %d is out of the int32 range", i, key, add);
            else
                LuaBind::Append(L, out, static_cast<int>(value));
        }
        if (array.IsBad)
            entry.Bad("%s", array.Why);
    }
    lua_pop(L, 1);
}

// return_tblWriteItems()[entry] with the size record return_tblWriteSizeInfo()[1].
int WriteEntryBody(lua_State* L) {
    auto* call = static_cast<TWriteEntryCall*>(LuaBind::CallOf(L));
    if (!LuaBind::CallGlobal(L, call, "return_tblWriteItems", 0) ||
        !LuaBind::ExpectTable(L, call, -1, "the result of return_tblWriteItems"))
        return 0;
    // The position is kept because the size table and its header are pushed on top before the
    // entry is fetched.
    const int entries = lua_gettop(L);
    if (!LuaBind::CallGlobal(L, call, "return_tblWriteSizeInfo", 0) ||
        !LuaBind::PushHeader(L, call, "return_tblWriteSizeInfo"))
        return 0;
    // The sizes are checked before the entry is touched, since they decide how many elements each
    // array must hold.
    TRecord size(L, -1, "the size record");
    call->Size = size.Int("_Size");
    call->IndexNum = size.Int("_IndexNum");
    call->DataNum = size.Int("_DataNum");
    call->ParamIndex = size.Int("_ParamIndex");
    if (size.IsBad) {
        LuaBind::Fail(call, "%s", size.Why);
        return 0;
    }
    char owner[48];
    std::snprintf(owner, sizeof(owner), "write entry %d", call->Entry);
    // An entry number the table does not hold gives nil, which the next check rejects under a name
    // such as "write entry 7".
    lua_rawgeti(L, entries, call->Entry);
    if (!LuaBind::ExpectTable(L, call, -1, owner))
        return 0;
    TRecord entry(L, -1, owner);
    // Both arrays are read before the fault is looked at, and either one can fail the entry.
    ReadEntryArray(entry, "Param", call->IndexNum, call->ParamIndex, call->Indexes);
    ReadEntryArray(entry, "ParamData", call->DataNum, 0, call->Data);
    if (entry.IsBad)
        LuaBind::Fail(call, "%s", entry.Why);
    return 0;
}

// --- steps shared by both sequences ---

struct TSequence {
    // Holds what differs between reading and writing, so OpenSequence and NextStep exist once. The
    // initializers below follow the order of the members.
    const char* OpenMethod;
    // Used as a format with exactly one string argument, the error text.
    const char* OpenErrorTrace;
    const char* StartEntry;
    const char* NextMethod;
    const char* NextOpenTrace;
    const char* NextEntry;
    // Used as a format with two int arguments, the parameter count and the step; a changed text
    // must keep both.
    const char* NextCountTrace;
    const char* NextErrorTrace;
    // Pointer to the runner method that prepares the open state for a step; it fills the string
    // when it returns false.
    bool (QVLua_Runner::*Start)(std::string&);
};

// OpenSequence recognises this object by its address, so it has to be passed by reference and
// never copied.
const TSequence ReadSequence{"QVLua_Runner::SetOpen_ReadItems",
                             "Lua Error : %s",
                             "ReadItems_Start",
                             "QVLua_Runner::ReadItems_Next",
                             "Lua Open : ReadItems_Next",
                             "ReadItems_Next",
                             "ReadItems_Next Param Count : %d, %d",
                             "ReadItems_Next Lua Error : %s",
                             &QVLua_Runner::ReadItems_Start};
const TSequence WriteSequence{"QVLua_Runner::SetOpen_WriteItems",
                              "SetOpen_WriteItems Lua Error : %s",
                              "WriteItems_Start",
                              "QVLua_Runner::WriteItems_Next",
                              "Lua Open : WriteItems_Next",
                              "WriteItems_Next",
                              "WriteItems_Next Param Count : %d, %d",
                              "WriteItems_Next Lua Error : %s",
                              &QVLua_Runner::WriteItems_Start};

// A failed step reaches the plug-in unless the script has already given it something to act on.
void FailStep(QVLua_Runner& runner) {
    // Answered is reset at the start of a step, so a true value means that a callback was reached
    // during this one.
    if (runner.Proc->Answered)
        return;
    // An exception from the plug-in's closure stops here, so TakeOutcome still gets to close the
    // state after a failure.
    try {
        runner.OnDoReadItemsFail();
    } catch (const std::exception& e) {
        LUA_TRACE(2, "QVLua_Runner::OnDoReadItemsFail", "OnItemsFail error : %s", e.what());
    }
}

void SetModel(QVLua_Runner& runner, const char* name, int number) {
    // The name must not point into ModelName, which is cleared before it is read. A name longer
    // than the buffer is cut and stays terminated.
    std::fill(std::begin(runner.ModelName), std::end(runner.ModelName), '\0');
    std::snprintf(runner.ModelName, sizeof(runner.ModelName), "%s", name ? name : "");
    runner.SWVer = number;
}

// Stores the script, model name and number for the later steps and runs the start function once.
// The result is 0 when open is false, with nothing changed, -1 when the lock is not obtained or
// the script fails, and the script's own number otherwise.
int OpenSequence(QVLua_Runner& runner, const TSequence& sequence, bool open, bool fromFile,
                 const char* script, const char* name, int number) {
    if (!open)
        return 0;
    TStepLock lock(*runner.Threads, sequence.OpenMethod);
    if (!lock)
        return -1;
    int result = -1;
    TLuaProc& proc = *runner.Proc;
    try {
        if (&sequence == &ReadSequence)
            LUA_TRACE(0, sequence.OpenMethod, "Lua Open : SetOpen_ReadItems, %s, %d", name ? name : "",
                      number);
        else
            LUA_TRACE(0, sequence.OpenMethod, "Lua Open : SetOpen_WriteItems");
        // Kept in the runner because StartInState hands the same name and number to the start
        // function again at each step.
        SetModel(runner, name, number);
        proc.FromFile = fromFile;
        proc.Script = script ? script : "";
        proc.SetOpen(true);
        TStartCall call;
        call.Runner = &runner;
        call.Entry = sequence.StartEntry;
        call.Name = runner.ModelName;
        call.Number = number;
        call.WantResult = true;
        if (proc.Run(StartBody, call))
            result = call.Result;
        else
            LUA_TRACE(2, sequence.OpenMethod, sequence.OpenErrorTrace, call.Error);
    } catch (const std::exception& e) {
        LUA_TRACE(2, sequence.OpenMethod, sequence.OpenErrorTrace, e.what());
    }
    // The state serves only this one call; NextStep opens the script again from the text stored
    // above.
    proc.SetOpen(false);
    return result;
}

// Opens the state, runs the start function and then the script's next function. After success the
// state is left open for the operation that takes the outcome.
void NextStep(QVLua_Runner& runner, const TSequence& sequence, int step, bool flag) {
    TStepLock lock(*runner.Threads, sequence.NextMethod);
    if (!lock)
        return;
    TLuaProc& proc = *runner.Proc;
    // Cleared before the script can call back, so an answer from an earlier step cannot hide a
    // failure of this one.
    proc.Answered = false;
    std::string error;
    try {
        LUA_TRACE(0, sequence.NextMethod, "%s", sequence.NextOpenTrace);
        proc.SetOpen(true);
        if (!proc.L) {
            error = proc.OpenError;
        } else if ((runner.*sequence.Start)(error)) {
            LUA_TRACE(1, sequence.NextMethod, sequence.NextCountTrace, proc.Params.count, step);
            TNextCall call;
            call.Runner = &runner;
            call.Entry = sequence.NextEntry;
            call.Step = step;
            call.Flag = flag;
            // The list returned by the last successful outcome, so the script carries its
            // parameters from step to step through the runner and not through its globals.
            call.Params = &proc.Params;
            if (proc.Run(NextBody, call))
                return; // the state stays open for the answer
            error = call.Error;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    LUA_TRACE(2, sequence.NextMethod, sequence.NextErrorTrace, error.c_str());
    // If the script made its request and failed afterwards, an answer may still arrive, so the
    // state is kept and FailStep reports nothing.
    if (!proc.Answered)
        proc.SetOpen(false);
    FailStep(runner);
}

bool StartInState(QVLua_Runner& runner, LuaBind::TRunnerClass methods, const char* entry,
                  std::string& error) {
    TLuaProc& proc = *runner.Proc;
    if (!proc.L) {
        error = "no script state is open";
        return false;
    }
    // Registered before the start function runs, so the script can already use the runner's
    // methods there. The read and write sequences pass different method sets.
    if (!LuaBind::RegisterRunnerClass(proc.L.get(), methods, error))
        return false;
    TStartCall call;
    call.Runner = &runner;
    call.Entry = entry;
    call.Name = runner.ModelName;
    call.Number = runner.SWVer;
    if (proc.Run(StartBody, call))
        return true;
    error = call.Error;
    return false;
}

// entry(runner) in the step's state.
bool RunRunnerOnly(QVLua_Runner& runner, const char* entry, std::string& error) {
    TEntryCall call;
    call.Runner = &runner;
    call.Entry = entry;
    if (runner.Proc->Run(RunnerOnlyBody, call))
        return true;
    error = call.Error;
    return false;
}

// Runs the operation that takes a step's outcome (take: true, or false with the error); a
// failure is traced and fails the step. The step's state is closed afterwards.
template <typename F>
void TakeOutcome(QVLua_Runner& runner, const char* method, const char* errorTrace, F take) {
    // The request of the preceding step has left this true; without the reset a failure here would
    // never reach OnItemsFail.
    runner.Proc->Answered = false;
    std::string error;
    // Stays false when the operation throws, so an exception and a reported error take the same
    // path below.
    bool taken = false;
    try {
        taken = take(error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!taken) {
        LUA_TRACE(2, method, errorTrace, error.c_str());
        FailStep(runner);
    }
    // Comes after FailStep, so a failure callback still runs while the state is open.
    runner.Proc->SetOpen(false);
}

void SetAnswer(QVLua_Runner& runner, unsigned char* data, int length) {
    runner.RxBuff = data;
    // Null data or a negative length becomes 0, so the pointer is not followed for such an answer.
    runner.RxLen = data && length > 0 ? length : 0;
}

} // namespace

bool QVLua_Runner::ReadItems_Start(std::string& error) {
    return StartInState(*this, LuaBind::TRunnerClass::ReadItems, "ReadItems_Start", error);
}

bool QVLua_Runner::WriteItems_Start(std::string& error) {
    return StartInState(*this, LuaBind::TRunnerClass::WriteItems, "WriteItems_Start", error);
}

int QVLua_Runner::SetOpen_ReadItems(bool open, bool fromFile, const char* script, const char* name,
                                    int number) {
    return OpenSequence(*this, ReadSequence, open, fromFile, script, name, number);
}

int QVLua_Runner::SetOpen_WriteItems(bool open, bool fromFile, const char* script, const char* name,
                                     int number) {
    return OpenSequence(*this, WriteSequence, open, fromFile, script, name, number);
}

void QVLua_Runner::ReadItems_Next(int step, bool flag) {
    NextStep(*this, ReadSequence, step, flag);
}

void QVLua_Runner::WriteItems_Next(int step, bool flag) {
    NextStep(*this, WriteSequence, step, flag);
}

void QVLua_Runner::ReadItems_Ok(int length, unsigned char* data, int) {
    TStepLock lock(*Threads, MethodReadItemsOk);
    if (!lock)
        return;
    // Has to come first: the step reads the answer from RxBuff and RxLen, and OnDoReadItemsProp
    // checks the items against them.
    SetAnswer(*this, data, length);
    TakeOutcome(*this, MethodReadItemsOk, "ReadItems_Ok Lua Error : %s", [this](std::string& error) {
        TItemsAnswer answer;
        answer.Runner = this;
        answer.Entry = "ReadItems_Ok";
        answer.Data = RxBuff;
        answer.Length = RxLen;
        if (!Proc->Run(ReadItemsOkBody, answer)) {
            error = answer.Error;
            return false;
        }
        // Taken over before the callbacks run, so the new parameters are in place when the plug-in
        // hears of the outcome.
        AssignList(Proc->Params, answer.Params);
        LUA_TRACE(1, MethodReadItemsOk, "ReadItems_Ok Param Count : %d, %d", Proc->Params.count, answer.Num);
        // The items go out after the script call has ended and before the step is reported. A
        // script error or a malformed header therefore delivers no items at all.
        for (const TItemRecord& item : answer.Items)
            OnDoReadItemsProp(item.Bit, item.Index, item.Offset, item.Size);
        OnDoReadItemsOk(answer.Step, answer.End ? risEnd : risNext);
        return true;
    });
    // Drops the pointer to the caller's buffer, whether the step succeeded or failed.
    SetAnswer(*this, nullptr, 0);
}

void QVLua_Runner::ReadItems_Fail(int, unsigned char*, int) {
    static constexpr char Method[] = "QVLua_Runner::ReadItems_Fail";
    TStepLock lock(*Threads, Method);
    if (!lock)
        return;
    // When the script function ends without an error, OnItemsFail is not called from here; the
    // plug-in hears only what the script reports through the runner's methods.
    TakeOutcome(*this, Method, "ReadItems_Fail Lua Error : %s",
                [this](std::string& error) { return RunRunnerOnly(*this, "ReadItems_Fail", error); });
}

void QVLua_Runner::WriteItems_Fail(int, unsigned char*) {}

// Does nothing, like WriteItems_Fail above: the outcome of a write is taken by OnSetWriteResult.
void QVLua_Runner::WriteItems_Ok(int, unsigned char*) {}

// Takes the outcome of a write: a result of 1 or more runs the script's WriteItems_Ok, while 0 or
// a negative number runs WriteItems_Fail. The other two arguments are ignored.
void QVLua_Runner::OnSetWriteResult(int16_t result, const QVariant&, int) {
    static constexpr char Method[] = "QVLua_Runner::OnSetWriteResult";
    TStepLock lock(*Threads, Method);
    if (!lock)
        return;
    LUA_TRACE(1, Method, "OnSetWriteResult : %d", result);
    TakeOutcome(*this, Method, "OnSetWriteResult Lua Error : %s", [this, result](std::string& error) {
        if (result <= 0)
            return RunRunnerOnly(*this, "WriteItems_Fail", error);
        TStepAnswer answer;
        answer.Runner = this;
        answer.Entry = "WriteItems_Ok";
        if (!Proc->Run(WriteItemsOkBody, answer)) {
            error = answer.Error;
            return false;
        }
        AssignList(Proc->Params, answer.Params);
        LUA_TRACE(1, Method, "WriteItems_Ok Param Count : %d, %d, %d", Proc->Params.count, answer.Num,
                  answer.End ? 1 : 0);
        // A write uses the same two status values as a read and ends up in the same OnItemsOk
        // callback.
        OnDoWriteItemsOk(answer.Step, answer.End ? risEnd : risNext);
        return true;
    });
}

// Called by the script's CallWriteItemsNext inside WriteItems_Next, in the step's open state.
bool QVLua_Runner::OnDoWriteItemsNext(int step, int entry, int function, int address, std::string* error) {
    TWriteEntryCall call;
    call.Runner = this;
    call.Entry = entry;
    // A nested protected call in the state that is still executing WriteItems_Next. It calls two
    // more script functions, which must cope with being entered at that point.
    if (!Proc->Run(WriteEntryBody, call)) {
        LUA_TRACE(2, "QVLua_Runner::OnDoWriteItemsNext", "Lua Write Items Next error : %s", call.Error);
        // The text is passed back to the script method that made the call; a null pointer means
        // the caller does not want it.
        if (error)
            *error = std::string("Lua Write Items Next error : ") + call.Error;
        return false;
    }
    // Set only once the entry has been read in full, so a malformed entry can still be reported as
    // a failed step.
    Proc->Answered = true;
    if (OnWriteItemsNext)
        OnWriteItemsNext(step, function, address, call.Size, call.Indexes.items, call.DataNum,
                         call.DataNum > 0 ? call.Data.items : nullptr, call.Indexes.count);
    return true;
}
