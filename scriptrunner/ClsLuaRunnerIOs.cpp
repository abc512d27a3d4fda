// Grouped I/O reads and I/O value decoding. Each calling thread runs its grouped-read steps in
// a state of its own (TLuaProcs); offsets and counts the script returns are checked against the
// answer and the caller's buffer before anything is written.
#include "QVLuaRunner.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include <lua.hpp>

#include "ClsLuaProc.h"
#include "ClsLuaTrace.h"

using LuaBind::TCall;
using LuaBind::TRecord;

namespace {

// Shared by the method and the protected body helpers, so both trace under one name.
constexpr char MethodReadIOsNext[] = "QVLua_Runner::ReadIOs_Next";
constexpr char MethodRxBuff[] = "QVLua_Runner::ReadIOs_RxBuff";
constexpr char MethodGetIOData[] = "QVLua_Runner::GetIOData";

// A value record of the script: "io_idx" (when asked for), "comm_ok", "value", "decimal", "msg", "unit".
TDAQDataLua ReadValueRecord(TRecord& record, bool withIndex) {
    // Starts from a zeroed value, so io_idx stays 0 when it is not asked for. A value comes back
    // even if a field was malformed; IODataBody looks at the record's IsBad before it keeps one.
    TDAQDataLua value{};
    if (withIndex)
        value.io_idx = record.Int("io_idx");
    value.comm_ok = record.Int("comm_ok");
    value.value = record.Number("value");
    value.decimal = record.Int("decimal");
    record.Text("msg", value.msg, sizeof(value.msg));
    record.Text("unit", value.unit, sizeof(value.unit));
    return value;
}

// --- protected bodies ---

struct TIOStartCall : TCall {
    // The lists and the model name are borrowed and have to live until the protected call has
    // returned. SetOpen_ReadIOs leaves Params null and the two switches false; ReadIOs_Start sets
    // them.
    const TTList<int>* List = nullptr;
    const TTList<int>* Params = nullptr;
    const char* ModelName = nullptr;
    bool Flag = false;
    bool WithParams = false; // pass the parameter table as fifth argument
    bool Refill = false;     // take the parameter table back as the script left it
    // The number the script returned: SetOpen_ReadIOs hands it to its caller, ReadIOs_Start only
    // traces it.
    int Result = 0;
    int Count = 0;
    // Collected here during the protected call and copied to the caller's list only after it
    // succeeded, so a script error leaves that list as it was.
    TTList<int> NewParams;
};

// ReadIOs_Start(runner, list, model name, flag [, parameters])
int IOStartBody(lua_State* L) {
    auto* call = static_cast<TIOStartCall*>(LuaBind::CallOf(L));
    LuaBind::PushIntList(L, call->Params);
    // The parameter table is pushed before the runner and the other arguments, so it lies below
    // them and is still at this index after the call has consumed its arguments.
    const int params = lua_gettop(L);
    LuaBind::PushRunner(L, call->Runner);
    LuaBind::PushIntList(L, call->List);
    LuaBind::PushText(L, call->ModelName);
    lua_pushboolean(L, call->Flag);
    if (call->WithParams)
        lua_pushvalue(L, params);
    // Ends here on a failed call, on a result that is not a usable number, or when no refill was
    // asked for. The outcome travels in the call record, so the body returns no Lua values.
    if (!LuaBind::CallGlobal(L, call, "ReadIOs_Start", call->WithParams ? 5 : 4) ||
        !LuaBind::ResultInt(L, call, "ReadIOs_Start", &call->Result) || !call->Refill)
        return 0;
    // Reads the very table the script was given as its fifth argument, so changes made to it in
    // place are picked up.
    TRecord list(L, params, "the parameter list");
    call->Count = list.CountedValues(call->NewParams);
    if (list.IsBad)
        LuaBind::Fail(call, "%s", list.Why);
    return 0;
}

struct TIONextCall : TCall {
    int IOIndex = 0;
    bool Flag = false;
    const TTList<int>* Params = nullptr;
    const TTList<int>* IOParams = nullptr;
    // From here on the fields are results; ReadIOs_Next copies them to its caller only when the
    // whole body succeeded.
    int NewIndex = 0;
    int Addr = 0;
    int Size = 0;
    int Mode = 0;
    bool IOData = false;
    TTList<TIOSourceInfo> Sources;
};

// "_IOIdx": element 1 the count n, elements 2 to n+1 the source records.
void ReadSources(lua_State* L, TIONextCall* call, TRecord& result, int table) {
    // For a table {3, a, b, c} the length is 4, present is 3 and elements 2 to 4 are read. An
    // unusable count fails the whole result, while a count that is merely too large is traced and
    // cut down.
    TRecord array(L, table, "_IOIdx");
    const int count = array.IntAt(1);
    // Element 1 is the count itself and is not a record; the lower limit keeps an empty table from
    // giving -1.
    const int present = std::max(array.Length() - 1, 0);
    if (array.IsBad || count < 0) {
        result.Bad("the count of '_IOIdx' is not a number of 0 or more");
        return;
    }
    if (count > present)
        LUA_TRACE(2, MethodReadIOsNext, "read_ios next : '_IOIdx' announces %d records and holds %d", count,
                  present);
    // With 5 announced and 3 present the last element read is min(5, 3) + 1 = 4, so the reading
    // ends at the last record that exists.
    LuaBind::ReadRecords(
        L, table, 2, std::min(count, present) + 1, 1, "source record", MethodReadIOsNext, "read_ios next",
        call->Sources, [](TRecord& source) {
            return TIOSourceInfo{source.Int("_Index"), source.Int("_Size"), source.Int("_Offset")};
        });
}

// ReadIOs_Next(runner, I/O index, flag 0 or 1, parameters, I/O parameters)
int IONextBody(lua_State* L) {
    auto* call = static_cast<TIONextCall*>(LuaBind::CallOf(L));
    LuaBind::PushRunner(L, call->Runner);
    lua_pushinteger(L, call->IOIndex);
    // Passed as a number, unlike the boolean of ReadIOs_Start. In Lua 0 counts as true, so the
    // script has to compare the value and not just test it.
    lua_pushinteger(L, call->Flag ? 1 : 0);
    LuaBind::PushIntList(L, call->Params);
    LuaBind::PushIntList(L, call->IOParams);
    if (!LuaBind::CallGlobal(L, call, "ReadIOs_Next", 5) ||
        !LuaBind::ExpectTable(L, call, -1, "the result of ReadIOs_Next"))
        return 0;
    TRecord result(L, -1, "the result of ReadIOs_Next");
    // A malformed field does not end the reading here; the fault is remembered in the record and
    // looked at once, after the last field.
    call->NewIndex = result.Int("_IOIndex");
    call->Addr = result.Int("_Addr");
    call->Size = result.Int("_Size");
    call->Mode = result.Int("_Mode");
    call->IOData = result.Flag("_IOData");
    if (const int sources = result.Table("_IOIdx"))
        ReadSources(L, call, result, sources);
    // Removes what the lookup of '_IOIdx' left on the stack, whether or not it was a table.
    lua_pop(L, 1);
    if (result.IsBad)
        LuaBind::Fail(call, "%s", result.Why);
    return 0;
}

struct TRxBuffCall : TCall {
    // Data is the caller's buffer and is only read during the script call. What the script wants
    // changed is gathered in Bytes, Params and Values and applied by ReadIOs_RxBuff afterwards.
    int Length = 0;
    const unsigned char* Data = nullptr;
    // False when the calling thread has no I/O parameter list; '_Params' is then not read even if
    // the script reports a change.
    bool WantParams = false;
    int Num = 0;
    int IONum = 0;
    bool ParamChanged = false;
    TTList<unsigned char> Bytes;
    int ParamCount = 0;
    TTList<int> Params;
    TTList<TDAQDataLua> Values;
};

// The elements 1..num-1 that a header count num announces; a count below 1 announces none.
int AnnouncedBelow(int num) {
    // The count is one more than the number of elements: 5 announces 4, while 1, 0 and negative
    // numbers announce none.
    return num > 1 ? num - 1 : 0;
}

// "_RxBuff"[1.._num-1]: the bytes to write back, never more than the answer holds.
void ReadRewrite(TRecord& header, TRxBuffCall* call) {
    // A _num of 9 announces 8 bytes; with an answer of 5 bytes the count is cut to 5.
    // ReadIOs_RxBuff relies on this limit when it copies the bytes into the caller's buffer.
    int count = AnnouncedBelow(call->Num);
    if (count > call->Length) {
        LUA_TRACE(2, MethodRxBuff,
                  "read_ios_rxbuff : _num %d exceeds the answer of %d bytes; only %d are written", call->Num,
                  call->Length, call->Length);
        count = call->Length;
    }
    // Leaves before the lookup below has pushed anything, so there is nothing to pop. A script
    // that rewrites no bytes may therefore omit '_RxBuff'.
    if (count <= 0)
        return;
    lua_State* L = header.L;
    const int table = header.Table("_RxBuff");
    if (!table) {
        header.Bad("'_RxBuff' is missing; _num asks for %d bytes", count);
    } else {
        TRecord bytes(L, table, "_RxBuff");
        // Too few bytes fail the call, in contrast to a _num that is too large for the answer: the
        // rewrite is taken in full up to the limit or not at all.
        if (bytes.Length() < count)
            bytes.Bad("'_RxBuff' holds %d bytes; _num asks for %d", bytes.Length(), count);
        // Only the low eight bits are kept, so 300 becomes 44 and -1 becomes 255. The loop ends at
        // the first element that is not usable.
        for (int i = 1; i <= count && !bytes.IsBad; ++i)
            LuaBind::Append(L, call->Bytes, static_cast<unsigned char>(bytes.IntAt(i) & 0xFF));
        // The fault is handed up to the header, which is the one RxBuffBody examines.
        if (bytes.IsBad)
            header.Bad("%s", bytes.Why);
    }
    lua_pop(L, 1);
}

// Value records "_IOData"[1.._IONum-1]; a malformed one is skipped (records carry their io_idx).
void ReadRxValues(TRecord& header, TRxBuffCall* call) {
    lua_State* L = header.L;
    const int table = header.Table("_IOData");
    // Without a table present is 0, so the count below comes down to 0 too and no record is read.
    const int present = table ? static_cast<int>(lua_objlen(L, table)) : 0;
    int count = AnnouncedBelow(call->IONum);
    if (count > present) {
        LUA_TRACE(2, MethodRxBuff, "read_ios_rxbuff : _IONum %d but %d value records", call->IONum, present);
        count = present;
    }
    LuaBind::ReadRecords(L, table, 1, count, 0, "value record", MethodRxBuff, "read_ios_rxbuff", call->Values,
                         [](TRecord& record) { return ReadValueRecord(record, true); });
    lua_pop(L, 1);
}

// ReadIOs_RxBuff(runner, bytes 1..length)
int RxBuffBody(lua_State* L) {
    auto* call = static_cast<TRxBuffCall*>(LuaBind::CallOf(L));
    LuaBind::PushRunner(L, call->Runner);
    // The bytes are numbered from 1 here, whereas IODataBody numbers them from 0; scripts depend
    // on the difference.
    LuaBind::PushBytes(L, call->Data, call->Length, 1);
    if (!LuaBind::CallGlobal(L, call, "ReadIOs_RxBuff", 2))
        return 0;
    const int headerIndex = LuaBind::PushHeader(L, call, "ReadIOs_RxBuff");
    if (!headerIndex)
        return 0;
    TRecord header(L, headerIndex, "the header record");
    call->Num = header.Int("_num");
    call->ParamChanged = header.Flag("_ParamChanged");
    call->IONum = header.Int("_IONum");
    // Each part is read only while the header is still free of faults. One fault fails the whole
    // call, so the bytes, parameters and values are applied together or not at all.
    if (!header.IsBad)
        ReadRewrite(header, call);
    if (!header.IsBad && call->ParamChanged && call->WantParams)
        call->ParamCount = header.Counted("_Params", call->Params);
    if (!header.IsBad)
        ReadRxValues(header, call);
    if (header.IsBad)
        LuaBind::Fail(call, "%s", header.Why);
    return 0;
}

struct TIOOkCall : TCall {
    // Length and Data describe the caller's answer; Params receives the list that the thread
    // passes to its next ReadIOs_Next.
    int Length = 0;
    const unsigned char* Data = nullptr;
    TTList<int> Params;
};

// ReadIOs_Ok(runner, length, bytes 1..length)
int IOOkBody(lua_State* L) {
    auto* call = static_cast<TIOOkCall*>(LuaBind::CallOf(L));
    if (!LuaBind::CallWithAnswer(L, call, "ReadIOs_Ok", call->Length, call->Data))
        return 0;
    const int headerIndex = LuaBind::PushHeader(L, call, "ReadIOs_Ok");
    if (!headerIndex)
        return 0;
    TRecord header(L, headerIndex, "the header record");
    // The returned count is not needed, because the list carries its own.
    header.Counted("_param", call->Params);
    if (header.IsBad)
        LuaBind::Fail(call, "%s", header.Why);
    return 0;
}

struct TIODataCall : TCall {
    // Text may be paired with an empty answer: GetIOData sets Length to 0 when there are no bytes.
    // Values receives one entry per record, in the script's order.
    const char* Text = nullptr;
    int Length = 0;
    const unsigned char* Data = nullptr;
    TTList<TDAQDataLua> Values;
};

// ReadIODataProcess(text, bytes 0..length-1). Records are matched by position, so a malformed
// record is kept as a communication fault (comm_ok 0) in its place.
int IODataBody(lua_State* L) {
    auto* call = static_cast<TIODataCall*>(LuaBind::CallOf(L));
    LuaBind::PushText(L, call->Text);
    LuaBind::PushBytes(L, call->Data, call->Length, 0);
    if (!LuaBind::CallGlobal(L, call, "ReadIODataProcess", 2) ||
        !LuaBind::ExpectTable(L, call, -1, "the result of ReadIODataProcess"))
        return 0;
    TRecord result(L, -1, "the result of ReadIODataProcess");
    // The result has the form {3, a, b, c}: element 1 is the count and the records follow it. A
    // missing or negative count fails the call.
    int count = result.IntAt(1);
    if (result.IsBad || count < 0) {
        LuaBind::Fail(call, "the count of ReadIODataProcess's result is not a number of 0 or more");
        return 0;
    }
    const int present = std::max(result.Length() - 1, 0);
    // Announced records that are absent get no placeholder, so the output is then shorter than the
    // script's count.
    if (count > present) {
        LUA_TRACE(2, MethodGetIOData, "GetIOData : %d values announced, %d present", count, present);
        count = present;
    }
    for (int i = 0; i < count; ++i) {
        // The first pass, i = 0, reads element 2, which the traces call value record 1.
        lua_rawgeti(L, result.Index, i + 2);
        // Declared inside the loop because the record built below refers to this text while it is
        // read. The longest text, with a ten-digit number, has 23 characters and fits.
        char owner[40];
        std::snprintf(owner, sizeof(owner), "value record %d", i + 1);
        TDAQDataLua value{};
        if (!lua_istable(L, -1)) {
            LUA_TRACE(2, MethodGetIOData, "GetIOData : %s is a %s; kept as a fault", owner,
                      luaL_typename(L, -1));
        } else {
            TRecord record(L, -1, owner);
            value = ReadValueRecord(record, false);
            if (record.IsBad) {
                LUA_TRACE(2, MethodGetIOData, "GetIOData : %s; kept as a fault", record.Why);
                // Drops the fields read before the fault was found. Otherwise a record with
                // comm_ok 1 and a malformed value would pass as a good reading.
                value = TDAQDataLua{};
            }
        }
        // Runs for good and faulty records alike, which keeps the output aligned with the script's
        // positions.
        LuaBind::Append(L, call->Values, value);
        // Takes the record off again; without this the stack would grow by one slot per value.
        lua_pop(L, 1);
    }
    return 0;
}

// Adds to what the list already holds and does nothing for a null list. ReadIOs_Next empties its
// target first; ReadIOs_RxBuff and GetIOData keep the caller's earlier entries.
template <typename T> void AppendAll(TTList<T>* out, const TTList<T>& values) {
    if (!out)
        return;
    for (const T& value : values)
        out->Add(value);
}

// Count first, then the values: the layout of every I/O parameter list.
void RefillCounted(TTList<int>& list, int count, const TTList<int>& values) {
    // A count of 3 with the values 7, 8, 9 gives the list 3, 7, 8, 9. The values must come from a
    // different list, because the target is emptied first.
    list.Clear();
    list.Add(count);
    for (int value : values)
        list.Add(value);
}

} // namespace

// Runs ReadIOs_Start with four arguments in a state local to this call, apart from the state the
// calling thread keeps for its steps. Gives the script's number, or 0 when the lock is not
// obtained, the script does not load or the call fails. The first argument is ignored.
int QVLua_Runner::SetOpen_ReadIOs(bool, bool fromFile, const char* script, TTList<int>* list, bool flag) {
    static constexpr char Method[] = "QVLua_Runner::SetOpen_ReadIOs";
    TStepLock lock(*Threads, Method);
    if (!lock)
        return 0;
    try {
        std::string error;
        LuaBind::TStatePtr L = LuaBind::OpenScript(fromFile, script, true, error);
        TIOStartCall call;
        call.Runner = this;
        call.List = list;
        call.ModelName = ModelName;
        call.Flag = flag;
        if (L && LuaBind::Run(L.get(), IOStartBody, call))
            return call.Result;
        // Without a state the loader's text tells the reason; with one, the reason is in the call
        // record.
        LUA_TRACE(2, Method, "SetOpen_ReadIOs Error : %s", L ? call.Error : error.c_str());
    } catch (const std::exception& e) {
        LUA_TRACE(2, Method, "SetOpen_ReadIOs Error : %s", e.what());
    }
    return 0;
}

// Runs in the calling thread's open state (from ReadIOs_Next).
bool QVLua_Runner::ReadIOs_Start(TTList<int>* list, bool flag, TTList<int>* parameters) {
    static constexpr char Method[] = "QVLua_Runner::ReadIOs_Start";
    TLuaProc& proc = Threads->OfThisThread();
    // Only the pointer is kept. ReadIOs_RxBuff may write through the thread's copy in a later
    // call, so the caller's list has to live at least that long.
    IOParams = parameters;
    proc.IOParams = parameters;
    LUA_TRACE(0, Method, "ReadIOs_Start : %s, %d", ModelName, flag);
    TIOStartCall call;
    call.Runner = this;
    call.List = list;
    call.Params = parameters;
    call.ModelName = ModelName;
    call.Flag = flag;
    call.WithParams = true;
    // The list is rewritten only when the flag is set and a list was passed, which is also what
    // makes the dereference below valid.
    call.Refill = flag && parameters;
    if (!proc.Run(IOStartBody, call)) {
        LUA_TRACE(2, Method, "Lua Error : %s", call.Error);
        return false;
    }
    if (call.Refill) {
        // Three values give a list of four elements, since the count comes first; the trace shows
        // both numbers.
        RefillCounted(*parameters, call.Count, call.NewParams);
        LUA_TRACE(0, Method, "io count : %d, %d, %d", call.Result, parameters->count, call.Count);
    }
    return true;
}

// Opens the calling thread's state, runs ReadIOs_Start in it and then asks the script for the next
// request. On success ioIndex and out are updated and the state remains open for ReadIOs_RxBuff
// and ReadIOs_Ok. On a script or load failure both keep their values and the state is closed.
bool QVLua_Runner::ReadIOs_Next(bool fromFile, const char* script, int& ioIndex, bool flag,
                                TIODataInfoLua* out, TTList<int>* list, bool flag2, TTList<int>* parameters) {
    TStepLock lock(*Threads, MethodReadIOsNext);
    if (!lock)
        return false;
    TLuaProc& proc = Threads->OfThisThread();
    std::string error;
    try {
        LUA_TRACE(0, MethodReadIOsNext, "Lua Open : ReadIOs_Next 1, %" PRIxPTR ", %d", TraceAddress(&proc),
                  proc.State);
        proc.FromFile = Threads->LastFromFile = fromFile;
        // A null script is stored as an empty string, since a std::string must not be built from
        // null. ReadIOs_RxBuff opens its state from the stored text if it finds none open.
        proc.Script = Threads->LastScript = script ? script : "";
        proc.SetOpen(true);
        // A failed open shows as a missing state, with the reason left in OpenError.
        if (!proc.L) {
            error = proc.OpenError;
        } else if (!ReadIOs_Start(list, flag2, parameters)) {
            error = "ReadIOs_Start failed";
        } else {
            TIONextCall call;
            call.Runner = this;
            call.IOIndex = ioIndex;
            call.Flag = flag;
            // These are the parameters the script returned from its last successful ReadIOs_Ok on
            // this thread.
            call.Params = &proc.Params;
            // Read after ReadIOs_Start, which has set this pointer and may have refilled the list,
            // so the script sees the new contents.
            call.IOParams = proc.IOParams;
            if (proc.Run(IONextBody, call)) {
                ioIndex = call.NewIndex;
                if (out) {
                    out->Addr = call.Addr;
                    out->Mode = call.Mode;
                    out->Size = call.Size;
                    out->IOData = call.IOData;
                    // Emptied because AppendAll only adds; records of an earlier request would
                    // otherwise stay in front of the new ones.
                    out->IOIdx.Clear();
                    AppendAll(&out->IOIdx, call.Sources);
                }
                return true; // the state stays open for the answer
            }
            error = call.Error;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    LUA_TRACE(2, MethodReadIOsNext, "read_ios next error : %s", error.c_str());
    // Reached by the failure paths only, as success has returned above; a failed request gets no
    // answer that would need the state.
    proc.SetOpen(false);
    return false;
}

bool QVLua_Runner::ReadIOs_RxBuff(int length, unsigned char* data, TTList<TDAQDataLua>* out) {
    TStepLock lock(*Threads, MethodRxBuff);
    if (!lock)
        return false;
    TLuaProc& proc = Threads->OfThisThread();
    // With a length of 0 ReadRewrite takes no bytes, so the copy further down writes nothing even
    // when data is null.
    if (!data || length < 0)
        length = 0;
    // Declared outside the try block because the handler at the end traces IONum.
    TRxBuffCall call;
    try {
        // The script is loaded again from the text this thread remembers; ReadIOs_Start is not run
        // in the new state.
        if (!proc.L) {
            LUA_TRACE(2, MethodRxBuff, "read_ios_rxbuff 1 : %d, %" PRIxPTR ", %" PRIxPTR ", %s", length,
                      TraceAddress(&proc), TraceAddress(proc.L.get()), proc.Script.c_str());
            proc.SetOpen(true);
            if (!proc.L) {
                LUA_TRACE(2, MethodRxBuff, "read_ios_rxbuff 2 : %d, %" PRIxPTR ", %" PRIxPTR ", %s", length,
                          TraceAddress(&proc), TraceAddress(proc.L.get()), proc.Script.c_str());
                return false;
            }
        }
        call.Runner = this;
        call.Length = length;
        call.Data = data;
        call.WantParams = proc.IOParams != nullptr;
        if (proc.Run(RxBuffBody, call)) {
            // Overwrites the answer from its first byte; ReadRewrite has limited the bytes to the
            // length, so they fit. It happens after the script call has succeeded, so a script
            // error leaves the buffer unchanged.
            std::copy(call.Bytes.begin(), call.Bytes.end(), data);
            if (call.ParamChanged && proc.IOParams)
                RefillCounted(*proc.IOParams, call.ParamCount, call.Params);
            AppendAll(out, call.Values);
            return true; // the state stays open for ReadIOs_Ok
        }
        LUA_TRACE(2, MethodRxBuff, "read_ios_rxbuff error : %s, %d, %d", call.Error, length, call.IONum);
    } catch (const std::exception& e) {
        LUA_TRACE(2, MethodRxBuff, "read_ios_rxbuff error : %s, %d, %d", e.what(), length, call.IONum);
    }
    return false;
}

// Last step of a grouped read: gives the answer to the script, takes over the parameters for the
// next request and closes the thread's state.
void QVLua_Runner::ReadIOs_Ok(int length, unsigned char* data, int) {
    static constexpr char Method[] = "QVLua_Runner::ReadIOs_Ok";
    TStepLock lock(*Threads, Method);
    if (!lock)
        return;
    TLuaProc& proc = Threads->OfThisThread();
    RxBuff = data;
    // Null data or a negative length gives an answer of 0 bytes.
    RxLen = data && length > 0 ? length : 0;
    try {
        TIOOkCall call;
        call.Runner = this;
        call.Length = RxLen;
        call.Data = RxBuff;
        // The parameters are stored outside the Lua state and so survive its closing. After a
        // script error the former ones remain in force.
        if (proc.Run(IOOkBody, call))
            AssignList(proc.Params, call.Params);
        else
            LUA_TRACE(2, Method, "ReadIOs_Ok Lua Error : %s", call.Error);
    } catch (const std::exception& e) {
        LUA_TRACE(2, Method, "ReadIOs_Ok Lua Error : %s", e.what());
    }
    // Placed after the handler, so the state is closed on success and on error alike.
    proc.SetOpen(false);
    // The buffer belongs to the caller, so no pointer to it is kept beyond the call.
    RxBuff = nullptr;
    RxLen = 0;
}

// Decodes bytes with the script's ReadIODataProcess in a state of its own, so it needs no earlier
// open or read step. The values are added to out; after a script error out keeps what it had.
void QVLua_Runner::GetIOData(bool fromFile, const char* script, const char* text, int length,
                             const unsigned char* data, TTList<TDAQDataLua>* out) {
    TStepLock lock(*Threads, MethodGetIOData);
    if (!lock)
        return;
    try {
        std::string error;
        LuaBind::TStatePtr L = LuaBind::OpenScript(fromFile, script, true, error);
        TIODataCall call;
        call.Runner = this;
        call.Text = text;
        call.Length = data && length > 0 ? length : 0;
        call.Data = data;
        if (L && LuaBind::Run(L.get(), IODataBody, call))
            AppendAll(out, call.Values);
        else
            LUA_TRACE(2, MethodGetIOData, "GetIOData Error : %s", L ? call.Error : error.c_str());
    } catch (const std::exception& e) {
        LUA_TRACE(2, MethodGetIOData, "GetIOData Error : %s", e.what());
    }
}
