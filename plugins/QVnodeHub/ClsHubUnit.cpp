#include "ClsHubUnit.h"

#include <QVariant>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsParamValue.h"
#include "ClsTrace.h"
#include "ClsWriteProp.h"
#include "QVNumText.h"

namespace {

// The register address a parameter is written at (AddrUpDown 1 counts down from Address).
int WriteAddress(const TMBParamList& p) {
    return p.AddrUpDown == 1 ? p.Address - p.Size + 1 : p.Address;
}

// The low bytes of an array value's elements, or false for a value that is no array.
bool ArrayBytes(const QVariant& value, std::vector<uint8_t>& bytes) {
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    for (const QVariant& e : value.toList())
        bytes.push_back(static_cast<uint8_t>(e.toInt() & 0xFF));
    return true;
}

constexpr auto UpdateChange = static_cast<TPropChangeType>(4);

} // namespace

THubUnit::THubUnit(std::unique_ptr<TDeviceUnit> unit, void* node) : Node(node), FUnit(std::move(unit)) {
    FMBWrite = MakeClosure<TMBWriteEvent, &THubUnit::SetMBWrite>(this);
    FWritePropValue = MakeClosure<TWritePropValueEvent, &THubUnit::WritePropValue>(this);
}

THubUnit::~THubUnit() {
    PropUI.UnloadAll();
    FUnit.reset();
}

void THubUnit::HookIOs() {
    for (TIOList* io : FUnit->FIOList) {
        io->OnWrite = MakeClosure<TIOSetWriteEvent, &THubUnit::IOSetWrite>(this);
        io->OnBlockWrite = FMBWrite;
    }
}

int THubUnit::ParamAt(int address) const {
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!model)
        return -1;
    for (int i = 0; i < model->Params.count; ++i)
        if (model->Params[i]->W != 0 && WriteAddress(*model->Params[i]) == address)
            return i;
    return -1;
}

bool THubUnit::MayWrite(int paramIndex, int64_t value) {
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!model || paramIndex < 0 || paramIndex >= model->Params.count || model->Params[paramIndex]->W == 0)
        return false;
    return FUnit->FParamAction.GetWriteParam(paramIndex, FUnit->FDAQMode, value) != 0;
}

int THubUnit::IOSetWrite(TIOList* io, int wait, const QVariant& value, TIOWriteResult result) {
    QV_TRACE(0, "THubUnit::IOSetWrite", "%s, IO Set Write : %d",
             FUnit->FDevice ? FUnit->FDevice->FilePath.c_str() : "", FUnit->FConnectStatus.load());
    const auto refuse = [&](const char* why) {
        QV_TRACE(2, "THubUnit::IOSetWrite", "tag write refused : %s", why);
        if (result)
            result(0, 0, value);
        return 0;
    };
    TMBParamList* p = io ? io->Param : nullptr;
    if (FUnit->FConnectStatus.load() == 0 || !p)
        return refuse("not connected or no I/O");
    const int index = FUnit->FDeviceBase ? FUnit->FDeviceBase->Params.IndexOf(p) : -1;
    const uint16_t x = static_cast<uint16_t>(value.toLongLong() & 0xFFFF);
    if (!MayWrite(index, x))
        return refuse("write permission");
    TWriteProp* w = FUnit->WriteProp();
    const auto full = MakeClosure<TWriteProp::TFullResult, &THubUnit::OnTagWritten>(this);
    const int slave = static_cast<int>(FUnit->FAddress);
    std::vector<uint8_t> bytes;
    if (p->WData.count > 0) {
        for (unsigned char b : p->WData)
            bytes.push_back(b);
        return w->SetWriteOutMulti(io, slave, TimeoutMs, 0, full, wait, result, bytes.data(),
                                   static_cast<int>(bytes.size()), p->W, WriteAddress(*p));
    }
    if (ArrayBytes(value, bytes))
        return w->SetWriteOutMulti(io, slave, TimeoutMs, 0, full, wait, result, bytes.data(),
                                   static_cast<int>(bytes.size()), p->W, WriteAddress(*p));
    uint16_t word = x;
    if (p->ParamType == dtBit) {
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
    return w->SetWriteOut(io, slave, TimeoutMs, 0, full, wait, result, word, p->W, WriteAddress(*p));
}

void THubUnit::OnTagWritten(TIOList* io, int ok, void* job, const QVariant& value, TIOWriteResult result) {
    QV_TRACE(2, "THubUnit::OnTagWritten", "on write result : %d", ok);
    if (io && ok == 1 && FUnit->FDeviceBase) {
        const int index = FUnit->FDeviceBase->Params.IndexOf(io->Param);
        const auto* item = static_cast<const TWriteProp::TMbCommData*>(job);
        if (index >= 0)
            FUnit->FParamAction.GetWriteParam(index, FUnit->FDAQMode, item ? item->Value : 0);
    }
    if (result)
        result(ok, 0, value);
}

int THubUnit::SetMBWrite(int slave, int address, int itemType, int length, const uint8_t* data, TMBWriteResult result,
                         int wait, int flag, int timeoutMs) {
    const auto refuse = [&](const char* why) {
        QV_TRACE(2, "THubUnit::SetMBWrite", "setmbwrite exit, %s : %d, %d, %d", why, slave, address, itemType);
        if (result)
            result(0, flag, QVariant());
        return 0;
    };
    const TPinzQV* master = FUnit->FCommProc ? FUnit->FCommProc->GetParent() : nullptr;
    if (FUnit->FConnectStatus.load() != 1 || (master && !master->Connected))
        return refuse("not connected");
    // Only the unit's own slave is written through it.
    if (slave >= 0 && static_cast<uint32_t>(slave) != FUnit->FAddress)
        return refuse("other slave");
    const bool read = itemType > 9;
    if (!read) {
        const int index = ParamAt(address);
        const int64_t value = data && length >= 2 ? data[0] * 256 + data[1] : 0;
        if (index < 0 || !MayWrite(index, value))
            return refuse("write permission");
    }
    return FUnit->WriteProp()->SetWriteOutMulti(nullptr, static_cast<int>(FUnit->FAddress), timeoutMs, flag, {}, wait,
                                                result, data, length, itemType, address);
}

int THubUnit::WritePropValue(int paramIndex, const QVariant& value) {
    try {
        const TDeviceBase* model = FUnit->FDeviceBase;
        if (!model || paramIndex < 0 || paramIndex >= model->Params.count || FUnit->FConnectStatus.load() == 0)
            return 0;
        const TMBParamList& p = *model->Params[paramIndex];
        std::vector<uint8_t> bytes;
        const bool block = ArrayBytes(value, bytes);
        const uint16_t x = static_cast<uint16_t>(value.toLongLong() & 0xFFFF);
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

TPropChangeResult THubUnit::UnitRowChange(TPropValue* row, int index, TPropChangeType type) {
    const int value = TextToIntDef(row->Value, 0);
    if (index == 4) {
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
    if (OnPropChangeResult)
        OnPropChangeResult(row, index, UpdateChange, nullptr);
    return crSuccess;
}

TPropChangeResult THubUnit::OnPropertyChange(TPropValue* row, int index, TPropChangeType type, void*) {
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!row || !model)
        return crSuccess;
    if (index < TDeviceBase::UnitRowCount)
        return UnitRowChange(row, index, type);
    if (type != pcTextCommitted && type != pcChoicePicked)
        return crSuccess;
    const int paramIndex = const_cast<TDeviceBase*>(model)->IndexOfParam(index);
    if (paramIndex < 0 || model->Params[paramIndex]->PropType == pkRegisterNoIO)
        return crSuccess;
    if (!FUnit->FCommProc || !FUnit->FCommProc->IsConnected())
        return crInputError;
    const int64_t choice = row->ItemIndex;
    if (!MayWrite(paramIndex, choice >= 0 ? choice : TextToIntDef(row->Value, 0))) {
        QV_TRACE(2, "THubUnit::OnPropertyChange", "cannot write item : %s, %d",
                 model->Params[paramIndex]->Name.c_str(), paramIndex);
        return crInputError;
    }
    bool rangeCheck = true;
    if (OnWriteState) {
        const int answer = OnWriteState(paramIndex, 0);
        if (answer != 1 && answer != 3)
            return crInputError;
        rangeCheck = answer == 1;
    }
    row->Save();
    FCurItem = paramIndex;
    FUnit->FWriteBusy = 1;
    const bool queued = FUnit->WriteProp()->WriteParam(
        paramIndex, row->Value, row->ItemIndex, !rangeCheck, MakeClosure<TCommResultEvent, &THubUnit::OnGridWriteOk>(this),
        MakeClosure<TCommResultEvent, &THubUnit::OnGridWriteFail>(this));
    if (!queued) {
        FUnit->FWriteBusy = 0;
        return crInputError;
    }
    return crSuccess;
}

void THubUnit::OnGridWriteOk(int32_t length, const uint8_t* data, int32_t) {
    QV_TRACE(0, "THubUnit::OnGridWriteOk", "Comm Tx OK! : %d", length);
    if (TParamValue* v = FUnit->ValueOf(FCurItem))
        v->ActState = 1;
    FUnit->FWriteBusy = 0;
    FUnit->SetDevicePropData();
    if (OnWriteState)
        OnWriteState(FCurItem, 2);
}

void THubUnit::OnGridWriteFail(int32_t, const uint8_t*, int32_t) {
    FUnit->SetDevicePropData();
    QV_TRACE(2, "THubUnit::OnGridWriteFail", "Tx Comm Fail!");
    if (OnWriteState)
        OnWriteState(FCurItem, 1);
    FUnit->FWriteBusy = 0;
}
