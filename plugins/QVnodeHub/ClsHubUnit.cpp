/*
 * Joins one device unit to the property page, the tags and the tools, and turns their values into
 * writes. Tag writes, raw writes, values by parameter and changed rows are checked against the
 * model and then handed to the unit's TWriteProp. A changed row is written in stages: SetWriteItem
 * notes the item, locks the grid and starts the write, and OnCommTxResult or OnCommTxFailResult
 * ends it with a step queued on the unit. FCurItem, FCurBlock and FCurPos carry the item between
 * these stages, so they describe one row write at a time.
 */
#include "ClsHubUnit.h"

#include <cmath>

#include <QVariant>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsParamValue.h"
#include "ClsReadProp.h"
#include "ClsRowHints.h"
#include "ClsTrace.h"
#include "ClsUnitSteps.h"
#include "NodeHubConst.h"
#include "ClsValueCodec.h"
#include "ClsValueList.h"
#include "ClsWriteAnswer.h"
#include "ClsWriteProp.h"
#include "QVIOLimits.h"
#include "QVNumText.h"

namespace {

// The register address a parameter is written at (AddrUpDown 1 counts down from Address).
int WriteAddress(const TMBParamList& p) {
    // Counting down, a parameter of size 2 at address 100 occupies 99 and 100, and the write
    // starts at 100 - 2 + 1 = 99.
    return p.AddrUpDown == 1 ? p.Address - p.Size + 1 : p.Address;
}

// The low bytes of an array value's elements, or false for a value that is no array.
bool ArrayBytes(const QVariant& value, std::vector<uint8_t>& bytes) {
    // An empty list is still an array: the result is true and no bytes are added.
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    // Only the low byte of an element is kept, so 300 becomes 44.
    for (const QVariant& e : value.toList())
        bytes.push_back(static_cast<uint8_t>(e.toInt() & 0xFF));
    return true;
}

// Passed on by UnitRowChange once a unit row has been taken over, in place of the change type that
// came in.
constexpr auto RowsUpdateChange = static_cast<TPropChangeType>(4);

} // namespace

// The closures made here hold this object's address, so it must stay where it was created for as
// long as the unit, its I/Os or its read threads can call them.
THubUnit::THubUnit(std::unique_ptr<TDeviceUnit> unit, void* node) : Node(node), FUnit(std::move(unit)) {
    FMBWrite = MakeClosure<TMBWriteEvent, &THubUnit::SetMBWrite>(this);
    FMBRead = MakeClosure<TMBReadEvent, &THubUnit::MBRead>(this);
    FWritePropValue = MakeClosure<TWritePropValueEvent, &THubUnit::WritePropValue>(this);
    FWritePropValueAction = MakeClosure<TWritePropValueActionEvent, &THubUnit::WritePropValueAction>(this);
    FRemovePin = MakeClosure<TRemovePinEvent, &TPropUIManage::RequestRemove>(&PropUI);
    // The tool host gets pointers to the members FMBWrite and FRemovePin, not copies, which is why
    // the destructor empties it first.
    FUnit->FToolHost = TUnitToolHost{this, &FMBWrite, &FRemovePin, NodeHub::KindID};
    // Read threads of the parameter actions report here: changed values and finished one-time reads.
    TReadPropAccess& access = FUnit->FParamAction.ReadAccess;
    access.Object = this;
    // The lambda captures nothing and gets this object back through access.Object, which must
    // therefore be set as well.
    access.Make = [](void* object) {
        auto* self = static_cast<THubUnit*>(object);
        TReadProp* t = self->FUnit->MakeReadProp();
        t->OnEnd = MakeClosure<TClosure<void(TReadProp*)>, &THubUnit::SetRunProc_DelReadProp>(self);
        t->OnAction = MakeClosure<TClosure<void(int)>, &THubUnit::SetRunProc_PropAct>(self);
        return t;
    };
}

// The order matters. The tool host points into this object and queued steps capture it, so both go
// first; the tools are unloaded while the unit they work on still exists, and the unit is freed
// last.
THubUnit::~THubUnit() {
    FUnit->FToolHost = {};
    FUnit->Steps().Clear();
    PropUI.UnloadAll();
    FUnit.reset();
}

void THubUnit::SetRowsRefreshed(const TRowsRefreshedEvent& event) {
    FUnit->FHooks.RowsRefreshed = event;
}

// Only the I/Os now in the list are hooked, so this has to run again after the list is rebuilt.
void THubUnit::HookIOs() {
    for (TIOList* io : FUnit->FIOList) {
        io->OnWrite = MakeClosure<TIOSetWriteEvent, &THubUnit::IOSetWrite>(this);
        io->OnBlockWrite = FMBWrite;
    }
}

// Finds the first writable parameter by the address it is written at, not by its stored Address:
// one of size 2 counting down from 100 is found at 99. Kind 0 accepts any write type; -1 means no
// model or no match.
int THubUnit::ParamAt(int address, int kind) const {
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!model)
        return -1;
    for (int i = 0; i < model->Params.count; ++i) {
        const TMBParamList& p = *model->Params[i];
        if (p.W != 0 && (kind == 0 || p.W == kind) && WriteAddress(p) == address)
            return i;
    }
    return -1;
}

// An address without a writable parameter is never a stop item.
bool THubUnit::IsStopItem(int address, int kind, uint16_t value) const {
    const int index = ParamAt(address, kind);
    return index >= 0 && FUnit->FDeviceBase->Params[index]->IsStopWrite(value);
}

// The common permission test of the write paths. A missing model, an index out of range, such as
// the -1 of a failed search, and a parameter without a write type are refused before the model's
// write rules are asked with the present acquisition mode.
bool THubUnit::MayWrite(int paramIndex, int64_t value) {
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!model || paramIndex < 0 || paramIndex >= model->Params.count || model->Params[paramIndex]->W == 0)
        return false;
    return FUnit->FParamAction.GetWriteParam(paramIndex, FUnit->FDAQMode, value) != 0;
}

namespace {

// The number of a written value: numbers and number texts ("12.5", the tag list's floating point
// rows); false for anything else, so a text that is no number is never written as 0.
bool NumberOf(const QVariant& value, double& number) {
    bool ok = false;
    number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    // The bound stays below the largest 64-bit integer, about 9.22e18, so the conversion in
    // IntegerPayload cannot overflow; infinities and NaN are refused for the same reason.
    return ok && std::isfinite(number) && std::fabs(number) <= 9.0e18;
}

// The integer payload of a written value: the number rounded to the nearest integer, half to even.
bool IntegerPayload(const QVariant& value, int64_t& payload) {
    double number = 0;
    if (!NumberOf(value, number))
        return false;
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    payload = static_cast<int64_t>(std::nearbyint(number));
    return true;
}

} // namespace

// Writes a tag's value in one of four forms: the model's fixed bytes, an array as a block, a
// single coil, or one register word. A refusal returns 0; otherwise the result is that of the
// write call.
int THubUnit::IOSetWrite(TIOList* io, int wait, const QVariant& value, TIOWriteResult result) {
    QV_TRACE(0, "THubUnit::IOSetWrite", "%s, IO Set Write : %d",
             FUnit->FDevice ? FUnit->FDevice->FilePath.c_str() : "", FUnit->FConnectStatus.load());
    // Each refusal also calls the result closure, so a caller waiting for an outcome gets one even
    // though nothing was sent.
    const auto refuse = [&](const char* why) {
        QV_TRACE(2, "THubUnit::IOSetWrite", "tag write refused : %s", why);
        FUnit->Message(4, (io ? io->TagName : std::string()) + " : write " + value.toString().toStdString() +
                              " refused, " + why);
        if (result)
            result(0, 0, value);
        return 0;
    };
    TMBParamList* p = io ? io->Param : nullptr;
    if (FUnit->FConnectStatus.load() == 0 || !p)
        return refuse("not connected or no I/O");
    const int index = FUnit->FDeviceBase ? FUnit->FDeviceBase->Params.IndexOf(p) : -1;
    std::vector<uint8_t> bytes;
    // A parameter with fixed write data sends those bytes whatever value is given, so the value
    // need not be a number and the limits below do not apply.
    const bool fixed = p->WData.count > 0;
    const bool array = !fixed && ArrayBytes(value, bytes);
    int64_t payload = 0;
    if (!IntegerPayload(value, payload) && !fixed && !array) {
        QV_TRACE(2, "THubUnit::IOSetWrite", "value type : %d, %s", value.typeId(),
                 value.toString().toStdString().c_str());
        return refuse("no number");
    }
    // The model's limits: nothing outside them is sent, from whichever window the value comes.
    if (double number = 0; !fixed && !array && NumberOf(value, number)) {
        // The limits and the list are tested with the number as given, before it is rounded to the
        // payload.
        if (!IOValueInRange(*io, number))
            return refuse(("out of range " + IORangeText(*io)).c_str());
        if (!IOValueInList(*io, number))
            return refuse("no entry of the list");
    }
    // The low 16 bits go out: -1 is sent as 65535, and 70000 would be sent as 4464.
    const uint16_t x = static_cast<uint16_t>(payload & 0xFFFF);
    if (!MayWrite(index, x))
        return refuse("write permission");
    TWriteProp* w = FUnit->WriteProp();
    const auto full = MakeClosure<TWriteProp::TFullResult, &THubUnit::OnTagWritten>(this);
    // A write the parameter counts as a stop is marked for the write call, in the block, coil and
    // word forms alike.
    const bool first = p->IsStopWrite(x);
    const int slave = static_cast<int>(FUnit->FAddress);
    if (fixed)
        for (unsigned char b : p->WData)
            bytes.push_back(b);
    if (fixed || array)
        return w->SetWriteOutMulti(io, slave, TimeoutMs, 0, full, wait, result, bytes.data(),
                                   static_cast<int>(bytes.size()), p->W, WriteAddress(*p), false, first);
    uint16_t word = x;
    if (p->ParamType == dtBit && p->W == 1) {
        // A bit of a group of coils is a coil of its own: bit n of the group at address a is coil a + n.
        if (io->Value)
            io->Value->Value = x & 1;
        // For a group at address 16, bit 3 is written as coil 19, with only 0 or 1 as its value.
        return w->SetWriteOut(io, slave, TimeoutMs, 0, full, wait, result, static_cast<uint16_t>(x & 1), p->W,
                              WriteAddress(*p) + (p->BitNo & 15), first);
    }
    if (p->ParamType == dtBit) {
        // A register is written as a whole, so its other bits are joined in from the values held
        // for the I/Os at the same address. Setting bit 2 gives 4; if bit 0 is held as 1, the word
        // sent is 5. A bit without such an I/O goes out as 0.
        word = static_cast<uint16_t>((x & 1) << (p->BitNo & 15));
        if (io->Value)
            io->Value->Value = x & 1;
        for (TIOList* other : FUnit->FIOList) {
            const TMBParamList* q = other->Param;
            if (other != io && q && q->ParamType == dtBit && q->Address == p->Address && q->BitNo != p->BitNo &&
                other->Value)
                word |= static_cast<uint16_t>((other->Value->Value & 1) << (q->BitNo & 15));
        }
    }
    return w->SetWriteOut(io, slave, TimeoutMs, 0, full, wait, result, word, p->W, WriteAddress(*p), first);
}

// Receives the outcome of each write IOSetWrite has handed over. The value is stored and the user
// told before the caller's closure is called, so the caller finds the I/O already up to date.
void THubUnit::OnTagWritten(TIOList* io, int ok, void* job, const QVariant& value, TIOWriteResult result) {
    QV_TRACE(2, "THubUnit::OnTagWritten", "on write result : %d", ok);
    const auto* sent = static_cast<const TWriteProp::TMbCommData*>(job);
    // A single word that reached an I/O being acquired is in its data map at once, as a read of
    // the register would show it.
    std::string shown;
    if (io && ok == 1 && sent && !sent->Block)
        shown = FUnit->StoreWrittenValue(io, sent->Value);
    // The outcome for the user, in the tag's units when the poller told them, else as given: an
    // answered write as information, a failed one as an error.
    if (io) {
        const std::string unit = io->UserUnit.empty() ? io->Unit : io->UserUnit;
        if (!shown.empty() && !unit.empty() && io->SignalType == stAnalog)
            shown += " " + unit;
        // A lamp's state as its texts name it ("On", "Off"), not as a number.
        if (io->SignalType == stDigital && io->ValueList && io->ValueList->count == 2 && sent && !sent->Block) {
            // The I/O's own value is preferred because the sent word may hold several bits: for
            // bit 2 the word 4 has a lowest bit of 0, though the state written is 1.
            const int bit = io->Value ? int(io->Value->Value & 1) : int(sent->Value & 1);
            if (!(*io->ValueList)[bit].Name.empty())
                shown = (*io->ValueList)[bit].Name;
        }
        // Without a text from the poller or the list, the value as given is shown, or the sent
        // word if no valid value came along.
        if (shown.empty())
            shown = value.isValid() || !sent ? value.toString().toStdString() : std::to_string(sent->Value);
        FUnit->Message(ok == 1 ? 2 : 4, io->TagName + " : write " + shown + (ok == 1 ? " done" : " failed"));
    }
    if (io && ok == 1 && FUnit->FDeviceBase) {
        const int index = FUnit->FDeviceBase->Params.IndexOf(io->Param);
        // The model's write rules run once more with the word that was sent, now that the write is
        // confirmed; their result is not needed here.
        if (index >= 0)
            FUnit->FParamAction.GetWriteParam(index, FUnit->FDAQMode, sent ? sent->Value : 0);
    }
    if (result)
        result(ok, 0, value);
}

// Writes raw coils or registers for the tools and the I/Os' block writes. Types 1 and 2 are coils
// and registers of the unit itself, 3 and 4 the same for a broadcast, and anything above 9 is a
// read. A negative slave means the unit's own.
int THubUnit::SetMBWrite(int slave, int address, int itemType, int length, const uint8_t* data, TMBWriteResult result,
                         int wait, int flag, int timeoutMs) {
    const auto refuse = [&](const char* why) {
        QV_TRACE(2, "THubUnit::SetMBWrite", "setmbwrite exit, %s : %d, %d, %d", why, slave, address, itemType);
        if (result)
            result(0, flag, QVariant());
        return 0;
    };
    const TPinzQV* master = FUnit->FCommProc ? FUnit->FCommProc->GetParent() : nullptr;
    // The unit must be fully connected, status 1; the port is asked only if there is one.
    if (FUnit->FConnectStatus.load() != 1 || (master && !master->Connected))
        return refuse("not connected");
    const TDeviceBase* model = FUnit->FDeviceBase;
    const int own = static_cast<int>(FUnit->FAddress);
    if (itemType > 9) {
        // Reads go to the unit's own slave only.
        if (slave >= 0 && slave != own)
            return refuse("other slave");
        return FUnit->WriteProp()->SetWriteOutMulti(nullptr, own, timeoutMs, flag, {}, wait, result, data,
                                                    length, itemType, address);
    }
    if (!model)
        return refuse("write permission");
    // Coils: one for the one-byte form (and the two-byte FF 00 form of the broadcast), else length
    // coils; registers: two bytes each.
    const bool coils = itemType == 1 || itemType == 3;
    // Four data bytes are two registers but four coils; the bytes FF 00 with type 3 are one coil.
    const int count = coils ? (itemType == 3 && length == 2 ? 1 : length) : length / 2;
    // The first register's value, or the coil's state (one byte, or FF 00).
    const uint16_t value = !data || length < 1 ? 0
                           : coils             ? (data[0] != 0 ? 1 : 0)
                           : length >= 2       ? static_cast<uint16_t>(data[0] * 256 + data[1])
                                               : data[0];
    bool first = false;
    int to = own;
    if (slave >= 0 && slave != own) {
        // Another slave: only the broadcast the model declares, sent without awaiting an answer
        // (at most holding the queue for the time-out of wait mode 3).
        if (slave != model->BroadcastAddress || (itemType != 3 && itemType != 4))
            return refuse("other slave");
        // No slave answers a Modbus broadcast, so a mode that waits for an answer could not end
        // with one.
        if (wait != TWriteProp::wmNone && wait != TWriteProp::wmTimeoutDrop)
            return refuse("a broadcast awaits no answer");
        const TWriteRange* range = TDeviceBase::RangeOf(model->BroadcastWrites, itemType, address, count);
        if (!range)
            return refuse("broadcast range");
        to = slave;
        // The stop mark comes from the declared range or from a parameter at that address. Types 3
        // and 4 are looked up as 1 and 2, the write types ParamAt compares with.
        first = range->Stop != 0 || IsStopItem(address, itemType == 3 ? 1 : 2, value);
    } else if (itemType == 1 || itemType == 2) {
        // A parameter at the address decides alone: if its permission is refused, the write fails
        // even where a direct range covers it. The direct ranges count only for addresses without
        // a writable parameter.
        const int index = ParamAt(address, itemType);
        if (index >= 0) {
            if (!MayWrite(index, data && length >= 2 ? data[0] * 256 + data[1] : 0))
                return refuse("write permission");
            first = model->Params[index]->IsStopWrite(value);
        } else if (!TDeviceBase::InRanges(model->DirectWrites, itemType, address, count)) {
            return refuse("write permission");
        }
    } else {
        return refuse("write permission");
    }
    // No I/O is passed and the full-result closure is empty, so OnTagWritten is not involved and
    // the outcome goes to the caller's closure only.
    return FUnit->WriteProp()->SetWriteOutMulti(nullptr, to, timeoutMs, flag, {}, wait, result, data, length,
                                                itemType, address, false, first);
}

// The unnamed closure is not used: the answer or the failure of the direct read goes straight to
// the caller.
void THubUnit::MBRead(int function, int address, int quantity, TCommNextEvent, TCommResultEvent answer,
                      TCommResultEvent failure) {
    FUnit->WriteProp()->ReadDirect(function, address, quantity, answer, failure);
}

// Writes a value by parameter index, an array as a block and a number as one word, in the
// wmForever wait mode and without result closures. Refusals and exceptions both end as 0, so
// nothing is thrown at the caller.
int THubUnit::WritePropValue(int paramIndex, const QVariant& value) {
    try {
        const TDeviceBase* model = FUnit->FDeviceBase;
        if (!model || paramIndex < 0 || paramIndex >= model->Params.count || FUnit->FConnectStatus.load() == 0)
            return 0;
        const TMBParamList& p = *model->Params[paramIndex];
        std::vector<uint8_t> bytes;
        const bool block = ArrayBytes(value, bytes);
        int64_t payload = 0;
        if (!block && !IntegerPayload(value, payload)) {
            QV_TRACE(2, "THubUnit::WritePropValue", "value type : %d, %s", value.typeId(),
                     value.toString().toStdString().c_str());
            return 0;
        }
        const uint16_t x = static_cast<uint16_t>(payload & 0xFFFF);
        // No single word stands for a block, so its permission is asked with 0.
        if (!MayWrite(paramIndex, block ? 0 : x))
            return 0;
        TWriteProp* w = FUnit->WriteProp();
        const int slave = static_cast<int>(FUnit->FAddress);
        if (block)
            return w->SetWriteOutMulti(nullptr, slave, TimeoutMs, 0, {}, TWriteProp::wmForever, {}, bytes.data(),
                                       static_cast<int>(bytes.size()), p.W, WriteAddress(p));
        return w->SetWriteOut(nullptr, slave, TimeoutMs, 0, {}, TWriteProp::wmForever, {}, x, p.W, WriteAddress(p));
    } catch (const std::exception& e) {
        QV_TRACE(2, "THubUnit::WritePropValue", "WritePropValue Error : %d, %s", paramIndex, e.what());
        return 0;
    }
}

// Handles the unit's own rows, which are settings of this program and are not written to the
// device: 4 is the interval, 5 the frame time and 6 the name. Changes to other rows are accepted
// without effect.
TPropChangeResult THubUnit::UnitRowChange(TPropValue* row, int index, TPropChangeType type) {
    const int value = TextToIntDef(row->Value, 0);
    if (index == 4) {
        // The interval is taken over on any type of change, while frame time and name wait for the
        // text to be committed. Text that is no number counts as 0.
        if (value < 0)
            return crInputError;
        FUnit->FInterval = static_cast<uint32_t>(value);
    } else if (index == 5 && type == pcTextCommitted) {
        if (value < TextToIntDef(row->Min, 0) || value > TextToIntDef(row->Max, 0))
            return crInputError;
        FUnit->FFrameTime = static_cast<uint32_t>(value);
    } else if (index == 6 && type == pcTextCommitted) {
        FUnit->FUnitName = row->Value;
        FUnit->RepaintNode();
    } else {
        return crSuccess;
    }
    // Reached only when a setting was really taken over; refused and ignored changes have returned
    // before.
    if (OnPropChangeResult)
        OnPropChangeResult(row, index, RowsUpdateChange, nullptr);
    return crSuccess;
}

// A connection alone is not enough: the unit's values must have been read before another block can
// be brought into the rows.
bool THubUnit::ReadyForSelect() const {
    return FUnit->FCommProc && FUnit->FCommProc->IsConnected() && FUnit->FValuesRead == 1;
}

// Shows another block of a list group. With sync, the rows named in SyncProp move to the same
// block; their numbers count from RowBase, so entry 3 with a RowBase of 7 is row 10. The caller
// must make sure there is a model.
void THubUnit::SelectBlock(int block, bool sync) {
    TDeviceBase& model = *FUnit->FDeviceBase;
    for (int s : model.SyncProp)
        if (sync && model.RowBase + s >= 0 && model.RowBase + s < model.WorkRows.count)
            model.WorkRows[model.RowBase + s]->ItemIndex = block;
    FUnit->FParamAction.ModelIndex = FUnit->FModelIndex;
    FUnit->FParamAction.ModelName = FUnit->FModelName;
    // The -1 runs the rules for all rows, after the model index and name are set and before the
    // rows are filled.
    FUnit->FParamAction.SetActionsPropAll(-1);
    FUnit->SetDevicePropData();
}

// An ordinary choice row is written to the device and needs a connection; the owner of a list
// group only needs values already read.
TPropChangeResult THubUnit::ChoiceRowChange(TPropValue* row, int index, TPropChangeType type,
                                            const THubRow& r) {
    if (type != pcTextCommitted && type != pcChoicePicked && type != pcDoubleClick)
        return crSuccess;
    if (r.Param->PropType != pkListOwner) {
        if (!FUnit->FCommProc || !FUnit->FCommProc->IsConnected())
            return crInputError;
        return SetWriteItem(index) == 0 ? crInputError : crSuccess;
    }
    // The owner of a list group selects a block and writes nothing.
    if (FUnit->FValuesRead != 1)
        return crInputError;
    TDeviceBase& model = *FUnit->FDeviceBase;
    // The other owners follow only if this row is itself one of the synchronised ones.
    SelectBlock(row->ItemIndex, model.SyncProp.IndexOf(index - model.RowBase) >= 0);
    return crSuccessUpdate;
}

// Sorts a changed row by what it is: unit settings first, then tool rows, choice rows and plain
// values. Settings and tools come before the connection test, so they work offline as well.
TPropChangeResult THubUnit::OnPropertyChange(TPropValue* row, int index, TPropChangeType type, void*) {
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!row || !model)
        return crSuccess;
    if (index < TDeviceBase::UnitRowCount)
        return UnitRowChange(row, index, type);
    const THubRow r = RowOf(index);
    if (!r || r.Param->PropType == pkRegisterNoIO)
        return crSuccess;
    if (row->Kind == ptRunOut) {
        QV_TRACE(2, "THubUnit::OnPropertyChange", "tool row : %s, %s", r.Param->Name.c_str(),
                 r.Param->ExecutePath.c_str());
        OpenPropTool(r.Param->FormMode, r.Param->ExecutePath);
        return crSuccess;
    }
    // Opening the list changes nothing yet; the connection is tested in ChoiceRowChange, because a
    // group's owner does not need one.
    if (row->Kind == ptCombobox || row->Kind == ptComboEdit)
        return type == pcListOpening ? crSuccess : ChoiceRowChange(row, index, type, r);
    if (!FUnit->FCommProc || !FUnit->FCommProc->IsConnected())
        return crInputError;
    if (row->Kind == ptEdit && type == pcDoubleClick)
        return crSuccess;
    QV_TRACE(0, "THubUnit::OnPropertyChange", "%s, property setting start",
             FUnit->FDevice ? FUnit->FDevice->FilePath.c_str() : "");
    return SetWriteItem(index) == 0 ? crInputError : crSuccess;
}

// Starts writing a row. A result of 1 means the write is under way and its end comes through
// OnCommTxResult or OnCommTxFailResult; 0 means it was refused, and another number is the answer
// of OnWriteState that ended it.
int THubUnit::SetWriteItem(int index) {
    const THubRow r = RowOf(index);
    TDeviceBase* model = FUnit->FDeviceBase;
    if (!r || !model || index >= model->WorkRows.count)
        return 0;
    TPropValue* row = model->WorkRows[index];
    // Stored before the write starts, because the closures for its end get only the answer's bytes
    // and find the item through these fields.
    FCurItem = r.Param->ParamIndex;
    FCurBlock = r.Block;
    FCurPos = r.Pos;
    const int64_t choice = row->ItemIndex;
    // A row with a choice is judged by its index, any other by its text: index 2 asks with 2,
    // index -1 and the text "50" asks with 50.
    if (!MayWrite(FCurItem, choice >= 0 ? choice : TextToIntDef(row->Value, 0))) {
        QV_TRACE(2, "THubUnit::SetWriteItem", "cannot write item : %s, %d", r.Param->Name.c_str(), FCurItem);
        return 0;
    }
    const auto lock = [this](bool on) {
        if (FUnit->FHooks.LockGrid)
            FUnit->FHooks.LockGrid(on);
    };
    lock(true);
    bool rangeCheck = true;
    if (OnWriteState) {
        QV_TRACE(2, "THubUnit::SetWriteItem", "write item 2 : %d", index);
        const int answer = OnWriteState(FCurPos, 0);
        // Answer 1 goes on with the range check and 3 goes on without it. Any other ends here, and
        // the grid is unlocked at once since no write result will do it.
        if (answer != 1 && answer != 3) {
            lock(false);
            return answer;
        }
        rangeCheck = answer == 1;
    } else {
        QV_TRACE(2, "THubUnit::SetWriteItem", "write item 3 : %d", index);
    }
    row->Save();
    // Stays set until OnWriteItemDone or OnCommTxFailResult clears it.
    FUnit->FWriteBusy = 1;
    std::string error;
    if (!FUnit->WriteProp()->WriteParam(FCurItem, row->Value, row->ItemIndex, !rangeCheck,
                                        MakeClosure<TCommResultEvent, &THubUnit::OnCommTxResult>(this),
                                        MakeClosure<TCommResultEvent, &THubUnit::OnCommTxFailResult>(this),
                                        &error)) {
        // A value the write thread refuses ends as a failed write; the page's owner says why.
        const TParamValue* v = FUnit->ValueOf(FCurItem, FCurBlock);
        const std::string range = v && v->RangeSet ? RangeText(v->Min, v->Max) : std::string();
        FUnit->Message(4, r.Param->Name + " : write " + row->Value + " refused, " + error +
                              (error == "range error" && !range.empty() ? " " + range : std::string()));
        // Stored before the failure is reported, so a page that calls TakeRefusal from within
        // OnWriteState already finds the reason.
        FRefusal = TRefusal{error, row->Value, range};
        // Nothing was sent, so no result would arrive; the failure path is called directly to
        // clear the busy flag and release the grid.
        OnCommTxFailResult(0, nullptr, 0);
        return 0;
    }
    return 1;
}

// Hands a refusal out once. The reset is needed because an optional that has been moved from still
// counts as filled.
bool THubUnit::TakeRefusal(TRefusal& refusal) {
    if (!FRefusal)
        return false;
    refusal = std::move(*FRefusal);
    FRefusal.reset();
    return true;
}

// Takes the answer of a row write into the parameter's value. Whatever the decoding gives, and
// even if the value can no longer be found, the closing step is queued, as it alone unlocks the
// grid after a good write.
void THubUnit::OnCommTxResult(int32_t length, const uint8_t* data, int32_t) {
    QV_TRACE(0, "THubUnit::OnCommTxResult", "Comm Tx OK! : %d", length);
    TParamValue* v = FUnit->ValueOf(FCurItem, FCurBlock);
    TMBParamList* p = v ? v->Param : nullptr;
    if (v && p) {
        v->ActState = 1;
        const TDeviceBase* model = FUnit->FDeviceBase;
        const bool comboEdit = model && p->RowIndex >= 0 && p->RowIndex < model->WorkRows.count &&
                               model->WorkRows[p->RowIndex]->Kind == ptComboEdit;
        const int type = p->EffectiveType();
        if (TWriteAnswer::Decode(*p, *v, comboEdit, data, length)) {
            QV_TRACE(0, "THubUnit::OnCommTxResult", "result %d : type(%d), %d", FCurItem, type,
                     int(v->Value));
            if (type == dtList) {
                // With ListSelect -1 the value is looked for in its current list, otherwise in the
                // selected part of the parameter's list. The list's action runs only for a value
                // that is an entry.
                const bool found =
                    v->ListSelect == -1
                        ? std::any_of(v->CurList.begin(), v->CurList.end(),
                                      [v](const TListTypeValue* e) { return e && e->Value == v->Value; })
                        : TValueCodec::FindListChoice(p->ValueList, v->ListSelect, v->Value) >= 0;
                if (found)
                    FUnit->FParamAction.SetListAction(p, v);
            }
        } else if (type == dtString) {
            QV_TRACE(0, "THubUnit::OnCommTxResult", "tx result string %d : type(%d), %s", FCurItem, type,
                     v->Display.c_str());
        }
    }
    // The remaining work changes rows and the grid, so it is left to a step of the unit instead of
    // being done inside the communication callback.
    FUnit->Steps().Schedule(skWriteDone, [this] { OnWriteItemDone(); });
    QV_TRACE(0, "THubUnit::OnCommTxResult", "End Write Item Result Ok");
}

// Gives the first place of the parameter in the list of parameters without a tag. A negative block
// accepts any block; -1 means it is not there.
int THubUnit::NonIOPosition(int paramIndex, int block) const {
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!model)
        return -1;
    const TParamUIList& list = model->NonIOList;
    for (int i = 0; i < list.UI.count; ++i)
        if (list.UI[i].ParamIndex == paramIndex && (block < 0 || list.UI[i].OwnerIndex == block))
            return i;
    return -1;
}

// The end of a good write. The rules run first because they can affect the rows, then the rows are
// filled, and only after that are the busy flag and the grid lock released.
void THubUnit::OnWriteItemDone() {
    TDeviceUnit& u = *FUnit;
    u.FParamAction.ModelIndex = u.FModelIndex;
    u.FParamAction.ModelName = u.FModelName;
    // The written parameter's own rules; a tag parameter's rules run with all rows.
    ApplyModelActions(NonIOPosition(FCurItem, FCurBlock));
    u.SetDevicePropData();
    u.FWriteBusy = 0;
    if (u.FHooks.LockGrid)
        u.FHooks.LockGrid(false);
    if (TClsValueList* grid = Grid())
        grid->SetItemIndex(grid->ItemIndex());
    // OnWriteState is called with 0 before a write, 1 after a failed one and 2 after a good one.
    if (OnWriteState)
        OnWriteState(FCurPos, 2);
}

// The end of a failed or refused write. The rows are filled again from the unit's values before
// the page is told, and the page is told while the write still counts as busy.
void THubUnit::OnCommTxFailResult(int32_t, const uint8_t*, int32_t) {
    FUnit->SetDevicePropData();
    QV_TRACE(2, "THubUnit::OnCommTxFailResult", "Tx Comm Fail!");
    if (OnWriteState)
        OnWriteState(FCurPos, 1);
    FUnit->FWriteBusy = 0;
    // SetWriteItem also calls this directly on a refusal, so the unlocking waits for a step and
    // does not happen while the row change is still being handled.
    FUnit->Steps().Schedule(skUnlock, [this] {
        if (FUnit->FHooks.LockGrid)
            FUnit->FHooks.LockGrid(false);
        QV_TRACE(0, "THubUnit::OnCommTxFailResult", "prop unlock");
    });
}

// Sets a row on behalf of a caller and writes it the way a change on the page would be written.
// For a member of a list group the wanted block is selected first, which needs values already
// read; other rows need only a connection.
void THubUnit::WritePropValueAction(int block, int index, const QVariant& value, int choice) {
    try {
        const THubRow r = RowOf(index);
        TDeviceBase* model = FUnit->FDeviceBase;
        if (!r || !model || index < 0 || index >= model->WorkRows.count)
            return;
        const bool connected = FUnit->FCommProc && FUnit->FCommProc->IsConnected();
        if (block >= 0 && r.Param->ListGroup) {
            if (!ReadyForSelect())
                return;
            SelectBlock(block, true);
        } else if (!connected) {
            return;
        }
        // The row takes the value first; the change below writes it once.
        TPropValue* row = model->WorkRows[index];
        const std::string text = value.toString().toStdString();
        // Without text the choice alone sets the row, even when it is -1. With text, a choice from
        // 0 up is set first and the text after it.
        if (text.empty()) {
            row->ItemIndex = choice;
        } else {
            if (choice >= 0)
                row->ItemIndex = choice;
            row->SetValue(text);
        }
        OnPropertyChange(row, index, pcTextCommitted, nullptr);
        FRefusal.reset(); // a caller's value, not the page's: its refusal is the message line's alone
    } catch (const std::exception& e) {
        QV_TRACE(2, "THubUnit::WritePropValueAction", "WritePropValue Error : %d, %s", index, e.what());
    }
}
