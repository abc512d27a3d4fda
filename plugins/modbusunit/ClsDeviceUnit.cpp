/*
 * Builds and owns what one unit needs to run: the value records, the I/O list and the read
 * threads. SetDevice drives the build. It turns the model's shown parameters into groups, flattens
 * the groups into FParamValues, and on request makes I/O entries from them. The groups hold the
 * records, while the flat list, the I/O entries and the read threads only point at them. Groups
 * must therefore exist before the lists, and threads must end before the groups are freed.
 */
#include "ClsDeviceUnit.h"

#include <cstdlib>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsQzTrace.h"
#include "ClsReadProp.h"
#include "ClsTrace.h"
#include "ClsUnitSteps.h"
#include "ClsWriteProp.h"
#include "QVIOList.h"

TDeviceUnit::TDeviceUnit(TDeviceXML* device, uint32_t address, int32_t hwVer, int32_t swVer, int32_t modelIndex,
                         const std::string& modelName, void* tagList, TMbmCommProc* commProc)
    : FDevice(device), FAddress(address), FCommProc(commProc), FHWVer(hwVer), FSWVer(swVer),
      FModelIndex(modelIndex), FTagList(tagList), FSteps(std::make_unique<TUnitSteps>()),
      FWriteContext(std::make_unique<TUnitWriteContext>()) {
    QV_TRACE(0, "TDeviceUnit::TDeviceUnit", "%d, MbUnit : create 1, %s", int(address), modelName.c_str());
    // The model must be chosen before WireEngines and the write context copy FDeviceBase.
    GetDeviceBase(hwVer, swVer, modelName);
    if (FDeviceBase && FDeviceBase->ModelNames.count == 0)
        FModelIndex = -1;
    // The name passed in only helps to choose the model. ConnectCheckOk fills this field from the
    // text the unit answers.
    FModelName.clear();
    // A negative frame interval becomes 0; without a model or its DevInfo the default of 30 stays.
    if (FDeviceBase && FDeviceBase->DevInfo)
        FFrameTime = static_cast<uint32_t>(std::max(FDeviceBase->DevInfo->FrameInterval, 0));
    FWriteContext->Device = FDevice;
    FWriteContext->Model = FDeviceBase;
    FWriteContext->CommProc = FCommProc;
    // Values, address and connection state go in as pointers, so the write thread sees later
    // changes by itself. Model and CommProc are copies, which SetDeviceBase and SetCommProc must
    // renew.
    FWriteContext->Values = &FParamValues;
    FWriteContext->Address = &FAddress;
    FWriteContext->ConnectStatus = &FConnectStatus;
    WireEngines();
    FWriteProp = std::make_unique<TWriteProp>(this, FWriteContext.get());
    FWriteProp->SetFrameTime(&FFrameTime);
    FWriteProp->SetRetryCounter(FUnitPinState);
    FLockClosure = MakeClosure<TPortLockEvent, &TDeviceUnit::LockPort>(this);
    FUnLockClosure = MakeClosure<TPortUnLockEvent, &TDeviceUnit::UnLockPort>(this);
    QV_TRACE(0, "TDeviceUnit::TDeviceUnit", "%d, MbUnit : create 2", int(address));
}

TDeviceUnit::~TDeviceUnit() {
    // An exception leaving a destructor would end the program, so it is caught and traced here.
    try {
        // Pending steps go first, then the threads, and only then the value records they point at.
        FSteps->Clear();
        FreeReadProps();
        // Reset by hand because FWriteContext is declared after FWriteProp: member destruction
        // alone would free the context while the write thread still holds its pointer.
        FWriteProp.reset();
        FreeMbUnit();
        ClearParamValues();
        ClearIOList();
    } catch (const std::exception& e) {
        QV_TRACE(2, "TDeviceUnit::~TDeviceUnit", "modbus unit free error : %s", e.what());
    }
}

// Gives the three action engines the same model, tables and callbacks. The callbacks capture
// nothing and get the unit back as a void pointer, so Object must be exactly this unit.
void TDeviceUnit::WireEngines() {
    for (TActionBase* e : std::initializer_list<TActionBase*>{&FParamAction, &FGroupPropAction, &FModelAction}) {
        e->Device = FDevice;
        e->Model = FDeviceBase;
        e->Groups = &FParamGroups;
        e->Values = &FParamValues;
        e->IOList = &FIOList;
        e->IOAccess.Value = [](const TIOList* io) { return io->Value; };
        e->IOAccess.SetReadMode = [](TIOList* io, int32_t mode) { io->ReadMode = mode; };
        e->IOAccess.SetUse = [](TIOList* io, uint8_t use) { io->Use = use; };
        e->IOAccess.SetUnit = [](TIOList* io, const std::string& unit) { io->Unit = unit; };
        e->Messages.Object = this;
        e->Messages.ShowMsgBox = [](void* o, const std::string& text, const std::string&, const std::string&) {
            static_cast<TDeviceUnit*>(o)->Message(2, text);
        };
        e->Messages.MsgBoxOkCancel = [](void* o, const std::string& text, const std::string& ok,
                                        const std::string& cancel, int waitMs, int layout) {
            const TUnitHostHooks& h = static_cast<TDeviceUnit*>(o)->FHooks;
            // Without a Confirm hook the question counts as cancelled.
            return h.Confirm ? h.Confirm(text, ok, cancel, waitMs, layout) : false;
        };
    }
    FParamAction.ReadProps = &FReadProps;
    FParamAction.ReadAccess.Object = this;
    FParamAction.ReadAccess.Make = [](void* o) { return static_cast<TDeviceUnit*>(o)->MakeReadProp(); };
    FParamAction.ReadAccess.GetCurrentKey = [](TReadProp* t) { return t->GetCurrentKey(); };
    FParamAction.ReadAccess.SetRun = [](TReadProp* t, bool run) { return t->SetRun(run); };
    FParamAction.ReadAccess.AddReadItem = [](TReadProp* t, int function, int address, int quantity, int mode,
                                             int key, const std::string& name, TParamValue* value) {
        t->AddReadItem(function, address, quantity, mode, key, name, value);
    };
    FParamAction.ReadAccess.Free = [](TReadProp* t) { delete t; };
    FParamAction.ReRead.Object = this;
    FParamAction.ReRead.Function = [](void* o, int noConfirm) {
        static_cast<TDeviceUnit*>(o)->RequestReadAll(static_cast<uint32_t>(noConfirm));
    };
}

// ---- value table ----

namespace {
// Only the last group is compared, so the blocks of a list-group parameter must follow one another
// to share a group. Three adjacent entries of such a parameter give one group with three values; a
// plain parameter starts a new group for each entry and uses the record embedded in it.
void AddParamValueTo(TTList<__TParamValues*>& groups, TMBParamList* p, int block) {
    __TParamValues* g = groups.count > 0 ? groups[groups.count - 1] : nullptr;
    if (!g || g->Param != p || !p->ListGroup) {
        g = new __TParamValues;
        g->Row = p->RowIndex;
        g->ParamType = p->ParamType;
        g->ListGroup = p->ListGroup;
        g->Param = p;
        g->Value.Param = p;
        g->Value.Use = 1;
        g->Value.Visible = p->Visible;
        groups.Add(g);
    }
    TParamValue* v = &g->Value;
    if (p->ListGroup) {
        v = new TParamValue;
        v->Param = p;
        v->Use = 1;
        v->Visible = p->Visible;
        // Without a block number the position is the count so far, which gives 0, 1, 2 in order of
        // arrival.
        v->ListPos = block >= 0 ? block : g->Values.count;
        g->Values.Add(v);
    }
    const std::string& lo = p->Min.Display;
    const std::string& hi = p->Max.Display;
    if (!lo.empty() && !hi.empty()) {
        char* endLo = nullptr;
        char* endHi = nullptr;
        const double min = std::strtod(lo.c_str(), &endLo);
        const double max = std::strtod(hi.c_str(), &endHi);
        // Both texts must be numbers to their last character. "0" and "100" give 0 to 100, but "0"
        // and "100 V" give -9999 to 9999, since one bad limit discards both.
        const bool ok = *endLo == 0 && *endHi == 0;
        v->RangeSet = 1;
        v->Min = ok ? min : -9999.0;
        v->Max = ok ? max : 9999.0;
    }
}
} // namespace

void TDeviceUnit::AddParamValue(TMBParamList* p, int block) {
    AddParamValueTo(FParamGroups, p, block);
}

void TDeviceUnit::BuildParamGroups(TDeviceBase* model, TTList<__TParamValues*>& groups) {
    if (!model)
        return;
    const TParamUIList& shown = model->ShownList;
    // Params and UI are parallel lists: entry i of one describes entry i of the other.
    for (int i = 0; i < shown.Params.count; ++i)
        AddParamValueTo(groups, shown.Params[i], shown.UI[i].OwnerIndex);
}

// The resulting list owns nothing. For a list group the embedded Value is left out, as only the
// records per block carry data.
void TDeviceUnit::FlattenParamGroups(const TTList<__TParamValues*>& groups, TTList<TParamValue*>& values) {
    values.Clear();
    for (__TParamValues* g : groups) {
        if (g->ListGroup)
            for (TParamValue* v : g->Values)
                values.Add(v);
        else
            values.Add(&g->Value);
    }
}

TTList<TIOList*>* TDeviceUnit::SetDevice(bool makeIOList) {
    // The flat list and the pass list point into the groups freed here, so both are emptied before
    // anything new is built.
    FParamValues.Clear();
    ClearParamValues();
    FPassList.clear();
    if (FDeviceBase) {
        FDeviceBase->SetPropSelect();
        BuildParamGroups(FDeviceBase, FParamGroups);
    }
    QV_TRACE(0, "TDeviceUnit::SetDevice", "SetDevice End : %d", makeIOList ? 1 : 0);
    BuildValueList();
    if (makeIOList) {
        MakeIOList();
        if (FTagList && FIOList.count > 0 && FHooks.TagList) {
            QV_TRACE(0, "TDeviceUnit::SetDevice", "IOList re Add : %d", FIOList.count);
            // The first call carries the clear flag and no list, the second hands over the new
            // entries.
            FHooks.TagList(FTagList, 1, nullptr);
            FHooks.TagList(FTagList, 0, &FIOList);
        }
        // Set even when no host took the list. From then on ConnectCheckOk keeps the model instead
        // of choosing it again.
        FIOListAnnounced = 1;
    }
    return &FIOList;
}

// Leaves FParamValues alone, so its pointers are stale until BuildValueList runs or the list is
// cleared.
void TDeviceUnit::ClearParamValues() {
    for (__TParamValues* g : FParamGroups)
        delete g;
    FParamGroups.Clear();
}

void TDeviceUnit::BuildValueList() {
    FlattenParamGroups(FParamGroups, FParamValues);
}

// The block only matters for list groups: block 2 finds the record with ListPos 2 or gives null,
// while a plain parameter matches whatever block is asked for.
TParamValue* TDeviceUnit::ValueOf(int paramIndex, int block) const {
    for (TParamValue* v : FParamValues)
        if (v->Param && v->Param->ParamIndex == paramIndex && (block < 0 || v->ListPos == block || !v->Param->ListGroup))
            return v;
    return nullptr;
}

// ---- I/O list ----

void TDeviceUnit::MakeIOList() {
    QV_TRACE(2, "TDeviceUnit::MakeIOList", "MakeIOList 1 -------------------------------------------");
    ClearIOList();
    if (!FDeviceBase)
        return;
    const TParamUIList& list = FDeviceBase->IOUIList;
    for (int i = 0; i < list.Params.count; ++i) {
        TMBParamList* p = list.Params[i];
        const TParamUI& ui = list.UI[i];
        if (p->PropType == pkRegisterNoIO)
            continue;
        auto io = std::make_unique<TIOList>();
        io->SourceName = ui.BlockName.empty() ? p->Name : ui.BlockName + "." + p->Name;
        TParamValue* v = ValueOf(ui.ParamIndex, ui.OwnerIndex);
        if (!v) {
            QV_TRACE(2, "TDeviceUnit::MakeIOList", "%d/%d, make io fail : %d/%d, %s, %s", i, list.Params.count,
                     FParamValues.count, ui.ParamIndex, io->SourceName.c_str(), "no value record");
            // The entry is still held by the unique_ptr, so skipping it frees it.
            continue;
        }
        io->Use = 1;
        // The number is the position in the model's list, not in FIOList. If entry 3 is skipped,
        // the numbers run 2, 4.
        io->IONumber = i;
        io->SignalType = static_cast<TSignalType>(p->SigType); // normalised when the model was read
        io->Access = p->R && p->W ? srtReadWrite : p->W ? srtWrite : p->R ? srtRead : srtNone;
        io->ValueList = &p->ValueList;
        io->DecimalPoint = p->Decimal;
        io->Decimals = p->Decimal;
        io->DataType = p->ParamType;
        io->ParamType = static_cast<TParamType>(p->ParamType);
        io->UserGroup = p->UserGroup;
        io->Param = p;
        io->Unit = p->Unit;
        io->AutoDecimal = p->AutoDecimal;
        // Maps 0 to 1, 1 to 2 and 2 to 0; other values give 1.
        io->ReadMode = p->DAQRunReading == 0 ? 1 : p->DAQRunReading == 1 ? 2 : p->DAQRunReading == 2 ? 0 : 1;
        // atof takes the leading number, so "100 V" gives 100 here, although AddParamValueTo falls
        // back to its wide range for the same text.
        io->Min = p->Min.Display.empty() ? 0 : std::atof(p->Min.Display.c_str());
        io->Max = p->Max.Display.empty() ? 0 : std::atof(p->Max.Display.c_str());
        io->WriteData = &p->WData;
        io->Value = v;
        // The state cell is the record's own Enable field, so ConnectCheckFail marks the value
        // itself when it writes -1 through it. The entry must not be used after its record is
        // freed.
        io->StateCell = &v->Enable;
        FIOList.Add(io.release());
    }
}

void TDeviceUnit::ClearIOList() {
    for (int i = FIOList.count - 1; i >= 0; --i)
        delete FIOList[i];
    FIOList.Clear();
}

// ---- threads ----

TReadProp* TDeviceUnit::MakeReadProp() {
    // The thread is only prepared and listed here; the caller adds the items and starts it.
    auto* t = new TReadProp(this, &FParamValues, FDevice, FCommProc);
    t->OnValue = MakeClosure<TClosure<void(int)>, &TDeviceUnit::SetDevicePropData2>(this);
    t->OnAllRowsAction.Object = &FParamAction;
    t->OnAllRowsAction.Function = [](void* o, int start) { static_cast<TParamAction*>(o)->SetActionsPropAll(start); };
    // The address is a copy, which ConnectCheckOk renews, while the frame time is read through a
    // pointer and follows changes at once.
    t->Address = FAddress;
    t->FrameTime = &FFrameTime;
    t->Busy = FBusyRef;
    t->Decoder.Object = this;
    t->Decoder.Function = [](void* o, int length, const uint8_t* data, bool advance, int* row, TParamValue* value) {
        return static_cast<TDeviceUnit*>(o)->SetReadResult(length, data, advance, row, value);
    };
    t->Connected = FConnectStatus == csConnectedOk;
    FReadProps.Add(t);
    QV_TRACE(1, "TDeviceUnit::MakeReadProp", "MakeReadProp : %p, %d", static_cast<void*>(t), FReadProps.count);
    return t;
}

// Frees every listed thread, so a TReadProp pointer kept from before this call is no longer valid.
void TDeviceUnit::FreeReadProps() {
    for (int i = FReadProps.count - 1; i >= 0; --i) {
        TReadProp* t = FReadProps[i];
        t->Connected = false;
        t->SetRun(false);
        delete t;
    }
    FReadProps.Clear();
}

// The write context and each read thread keep their own copy of the pointer, so all of them must
// be told.
void TDeviceUnit::SetCommProc(TMbmCommProc* commProc) {
    FCommProc = commProc;
    FWriteContext->CommProc = commProc;
    for (TReadProp* t : FReadProps)
        t->SetCommProc(commProc);
}

void TDeviceUnit::SetAddress(uint32_t address) {
    FAddress = address;
    // Values read from the previous address no longer count as read.
    FValuesRead = 0;
}

void TDeviceUnit::Message(int level, const std::string& text) const {
    if (FMsgLog)
        FMsgLog->Send(level, LogSource, text);
}

void TDeviceUnit::RepaintNode() {
    if (FHooks.RepaintNode)
        FHooks.RepaintNode();
}
