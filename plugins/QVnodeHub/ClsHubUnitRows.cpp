// The unit's side of the property grid (the parameter of a row, the hint line, the key filter and
// the host's row queries), its deferred jobs on the step timer, and its property-UI plug-ins.
#include <QLabel>
#include <QString>
#include <pugixml.hpp>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsHubUnit.h"
#include "ClsParamValue.h"
#include "ClsReadProp.h"
#include "ClsRowHints.h"
#include "ClsTrace.h"
#include "ClsUnitSteps.h"
#include "ClsValueCodec.h"
#include "ClsValueList.h"
#include "NodeHubConst.h"
#include "NodeHubRecords.h"

// ---- rows ----

THubRow THubUnit::RowOf(int row) const {
    // The parameter is found in two steps: the row gives the first entry of ShownList that uses
    // it, and the block selected for the row is added as an offset. If the first entry is 10 and
    // block 2 is selected, the result is entry 12, kept only if that entry still belongs to the
    // same row. A negative block index counts as 0.
    const TDeviceBase* m = FUnit->FDeviceBase;
    const int first = m ? m->IndexOfParam(row) : -1;
    // Without a model or a matching parameter the record stays empty and tests false, so callers
    // check it before they use Param or Value.
    if (first < 0)
        return {};
    int k = first + std::max(m->GetOwnerListIndex(row - m->RowBase), 0);
    // A selection beyond the group's blocks stands for its first block.
    if (k >= m->ShownList.Params.count || m->ShownList.Params[k]->RowIndex != row)
        k = first;
    const TParamUI& ui = m->ShownList.UI[k];
    THubRow r;
    r.Param = m->ShownList.Params[k];
    r.Block = ui.OwnerIndex;
    r.Pos = k;
    // The value is looked up by parameter index and block, not by k. A null result makes the whole
    // record test false.
    r.Value = FUnit->ValueOf(ui.ParamIndex, ui.OwnerIndex);
    return r;
}

// Null until the unit has a device with a value list, so callers test the result each time.
TClsValueList* THubUnit::Grid() const {
    return FUnit->FDevice ? static_cast<TClsValueList*>(FUnit->FDevice->ValueList) : nullptr;
}

// The text list may be shorter than the index asked for. The lead is then empty and a caption
// simply starts with its colon.
std::string THubUnit::HintLead() const {
    const TTList<std::string>* texts = FUnit->FDevice ? FUnit->FDevice->LocalTexts : nullptr;
    return texts && texts->count > NodeHub::TextRangeHint ? (*texts)[NodeHub::TextRangeHint] : std::string();
}

void THubUnit::SetHint(bool failed, const std::string& caption) {
    // HintLine is a QPointer and turns null when the label is destroyed, so hints that come after
    // the device window has closed are dropped here.
    if (!HintLine)
        return;
    HintLine->setStyleSheet(failed ? "color: red;" : "color: white;");
    HintLine->setText(QString::fromStdString(caption));
}

void THubUnit::SetKeyFilter(bool on) {
    TClsValueList* grid = Grid();
    if (!grid)
        return;
    if (!on) {
        grid->OnEditKeyPress2 = nullptr;
        return;
    }
    // The grid may still hold this handler after the unit is gone. FAlive dies with the unit, so
    // the weak pointer is tested before anything reached through this.
    grid->OnEditKeyPress2 = [alive = std::weak_ptr<int>(FAlive), this](QObject*, QChar& key) {
        if (alive.lock())
            OnRowKeyPress(key);
    };
}

// Does nothing without a grid, so it has to be called once the device's value list exists.
void THubUnit::HookRowEnter() {
    if (TClsValueList* grid = Grid())
        grid->OnEnterIndex = [alive = std::weak_ptr<int>(FAlive), this](TPropValue* row, int index) {
            if (alive.lock())
                OnRowEnter(row, index);
        };
}

void THubUnit::OnRowKeyPress(QChar& key) const {
    // While disconnected, keys pass unfiltered.
    if (FUnit->FConnectStatus.load() == 0)
        return;
    // The key is passed by reference, and a null character is what tells the grid to drop it. The
    // comparison is case sensitive: with "AB" allowed, "a" is refused.
    if (!QString::fromStdString(FAllowedChars).contains(key))
        key = QChar();
}

namespace {
// The row of a read, enabled parameter that shows a hint; null otherwise. A choice row without a
// selection selects the value.
TPropValue* HintRow(TDeviceBase& model, const THubRow& r) {
    if (!r || r.Param->RowIndex < 0 || r.Param->RowIndex >= model.WorkRows.count)
        return nullptr;
    TPropValue* g = model.WorkRows[r.Param->RowIndex];
    if (r.Value->ActState != 1 || r.Value->Enable == 0 || g->Kind == ptReadEdit)
        return nullptr;
    if (g->Kind == ptCombobox) {
        // Only a missing selection (-1) is filled in, so a choice already made in the grid is
        // kept. GetRowRange comes through here too and therefore has the same side effect.
        if (g->ItemIndex == -1)
            g->ItemIndex = static_cast<int32_t>(r.Value->Value);
        return nullptr;
    }
    return g;
}
} // namespace

void THubUnit::OnRowEnter(TPropValue* row, int index) {
    if (!row)
        return;
    if (row->Marker) {
        SetHint(true, " comm error!");
        return;
    }
    // The hint and key filter of the row entered before are removed first, so the early returns
    // below leave neither behind.
    SetHint(false, "");
    SetKeyFilter(false);
    const std::string lead = HintLead();
    // These two rows take their bounds from the grid row itself, so they are answered before the
    // connection is checked. With Min 1, Max 10 and Unit s, row 5 shows "1 ~ 10 s" after the lead
    // and row 4 leaves the upper bound blank.
    if (index == 4 || index == 5) {
        // The repeat interval has a lower bound only.
        SetHint(false, lead + " : " + row->Min + " ~ " + (index == 5 ? row->Max : "") + " " + row->Unit);
        return;
    }
    TDeviceBase* model = FUnit->FDeviceBase;
    if (!model || FUnit->FConnectStatus.load() == 0 || FUnit->FReading || FUnit->FWriting)
        return;
    const THubRow r = RowOf(index);
    // Called for its checks and for the selection it may set on a choice row; the returned row
    // itself is not needed.
    if (!HintRow(*model, r))
        return;
    const TMBParamList& p = *r.Param;
    const TRangeHint range = TRowHints::RangeOf(p, *r.Value);
    // This caption is the default. The rule cases below may replace it with a more specific one.
    if (range.Kind != TRangeHint::hkNone)
        SetHint(false, TRowHints::Caption(lead, range));
    const TValueActions* rules = p.ValueActions;
    if (range.TextFormat || p.EffectiveType() == dtList || !rules)
        return;
    switch (rules->Kind) {
    // The key handler reads FAllowedChars at each key press, so the text is stored before the
    // filter goes on. For allowed text "0123" and bounds 0 and 50, a numeric parameter shows
    // "[0123]0 ~ 50" after the lead, a string parameter only the bracketed part.
    case 11:
        if (const std::string* text = TRowHints::TextCheckOf(p)) {
            FAllowedChars = *text;
            SetKeyFilter(true);
            SetHint(false,
                    lead + " : [" + *text + "]" +
                        (p.EffectiveType() != dtString ? p.Min.Display + " ~ " + p.Max.Display : ""));
        }
        break;
    case 7:
        if (rules->FormatChange && rules->FormatChange->count > 0)
            SetHint(false, lead + " : " + p.Min.Display + " ~ " + p.Max.Display + " " + p.Unit);
        break;
    // Entering such a row rebuilds the choice lists of the rows its rule targets.
    case 15:
        ApplyEnableListChange(r);
        break;
    default:
        break;
    }
}

// The caller must have checked the model and the parameter's ValueActions, as both are
// dereferenced at once. The target of the first EnDi entry is the controlling parameter: its
// present value picks one of its choices, and the list changes attached to that choice are applied
// to their target rows.
void THubUnit::ApplyEnableListChange(const THubRow& entered) {
    TDeviceBase& model = *FUnit->FDeviceBase;
    TParamAction& engine = FUnit->FParamAction;
    const TValueActions& rules = *entered.Param->ValueActions;
    if (!rules.EnDi || rules.EnDi->count == 0)
        return;
    try {
        __TParamValues* group = engine.FindItem((*rules.EnDi)[0].Target);
        if (!group)
            return;
        // A controlling parameter in a list group is read in the entered row's block, or block 0
        // if that row has none; outside a group the block is -1.
        const TParamValue& t =
            *TActionBase::GroupValue(*group, group->ListGroup ? std::max(entered.Block, 0) : -1);
        const TMBParamList& tp = *group->Param;
        // Without ListSelect the value is itself the choice index, so value 2 means ValueList[2].
        // With ListSelect, FindListChoice translates the value into e, and a negative result ends
        // the work.
        int e = static_cast<int>(t.Value);
        if (t.ListSelect > 0 && TValueCodec::FindListChoice(tp.ValueList, t.ListSelect, t.Value, &e) < 0)
            return;
        if (e < 0 || e >= tp.ValueList.count || !tp.ValueList[e].Actions || !tp.ValueList[e].Actions->Multi)
            return;
        const TParamValue& v = *entered.Value;
        for (const TValueActions::TActionMulti* m : *tp.ValueList[e].Actions->Multi) {
            __TParamValues* target = engine.FindItem(m->Target);
            if (!target)
                return;
            if (m->Kind != 4 || !m->ListChange)
                continue;
            const TValueActions::TActionListChange& l = *m->ListChange;
            TMBParamList& q = *target->Param;
            if (q.RowIndex < 0 || q.RowIndex >= model.WorkRows.count)
                continue;
            TPropValue& f = *model.WorkRows[q.RowIndex];
            // Taken before Choices() is called, because the code below relies on List existing
            // from then on and could no longer tell a new list from an old one.
            const bool hadList = f.List != nullptr;
            f.Kind = l.ListType != 0 ? ptComboEdit : ptCombobox;
            if (!hadList) {
                f.Choices();
                q.ClearValueList();
                // Values of a plain choice list are scaled to the entered value's decimals unless
                // that value is Simple: at a scale of 10, an entry of 2 is stored as 20. Editable
                // lists keep their values unscaled.
                const double scale = l.ListType != 0 || v.Simple ? 1.0 : TActionBase::Pow10(v.Decimal);
                for (const auto& entry : l.List)
                    q.AddListValue(entry.Name, static_cast<int32_t>(entry.Value * scale));
            }
            if (!hadList || f.Kind == ptCombobox)
                q.ParamTypeOverride = 0;
            // The shown names are replaced on each pass, so entering the row again does not append
            // duplicates.
            f.List->clear();
            for (const auto& entry : l.List)
                f.List->push_back(entry.Name);
            f.ItemIndex = f.Kind == ptComboEdit ? -1 : static_cast<int32_t>(v.Value);
        }
    } catch (const std::exception& e) {
        // An exception ends here with a trace and does not reach the grid's event handler. Rows
        // changed before it stay changed.
        QV_TRACE(2, "THubUnit::OnRowEnter", "enable list change error : %s", e.what());
    }
}

TRowRange THubUnit::GetRowRange(int row) {
    TRowRange out;
    TDeviceBase* model = FUnit->FDeviceBase;
    if (!model || FUnit->FConnectStatus.load() == 0 || FUnit->FReading || FUnit->FWriting)
        return out;
    const THubRow r = RowOf(row);
    if (!HintRow(*model, r))
        return out;
    // Found says that the row takes a hint, even if it has no numeric range; Min, Max and Decimals
    // are filled only for a numeric one.
    out.Found = true;
    const TRangeHint range = TRowHints::RangeOf(*r.Param, *r.Value);
    if (range.Kind == TRangeHint::hkNumbers) {
        out.Min = range.Min;
        out.Max = range.Max;
        out.Decimals = range.Decimals;
    }
    return out;
}

int THubUnit::GetPropGroup(int row) const {
    return FUnit->FDeviceBase ? TRowHints::PropGroup(*FUnit->FDeviceBase, row) : -1;
}

void THubUnit::FillReportTable(void* table) {
    auto* t = static_cast<TReportTable*>(table);
    const TDeviceBase* model = FUnit->FDeviceBase;
    if (!t || !model)
        return;
    // Cell text is fetched on demand and not stored in the table. The node number is used as the
    // index into Params, which is why exactly one node is added per parameter, in order.
    t->SetCellText([alive = std::weak_ptr<int>(FAlive), this](int node, int column) {
        return alive.lock() ? GetReportCellText(node, column) : std::string();
    });
    t->Clear();
    t->BeginUpdate();
    for (int i = 0; i < model->Params.count; ++i)
        t->AddNode();
    t->EndUpdate();
}

std::string THubUnit::GetReportCellText(int node, int column) const {
    const TDeviceBase* model = FUnit->FDeviceBase;
    // The table may ask for a node after the model has changed or gone; an index outside Params
    // gives empty text.
    if (!model || node < 0 || node >= model->Params.count)
        return {};
    return TRowHints::ReportCell(*model->Params[node], node, column);
}

// ---- deferred jobs ----

void THubUnit::ApplyModelActions(int start) {
    // Runs at once in the caller, unlike SetRunProc_PropAct, which leaves the parameter actions to
    // the step timer.
    TDeviceUnit& u = *FUnit;
    u.FModelAction.Action(u.FModelIndex, u.FModelName);
    u.FModelAction.ActionAllModelName(u.FModelName);
    u.FParamAction.SetActionsPropAll(start);
}

// Rows are queued without a check for duplicates, so a row added twice is applied twice.
void THubUnit::SetRunProc_PropAct(int row) {
    FPropActs.push_back(row);
    QV_TRACE(4, "THubUnit::SetRunProc_PropAct", "Add Run PropAct : %d, %d",
             static_cast<int>(FPropActs.size()), row);
    FUnit->Steps().Schedule(skPropAct, [this] { OnRunProcTimer_PropAct(); });
}

void THubUnit::OnRunProcTimer_PropAct() {
    TDeviceUnit& u = *FUnit;
    // The engine gets the model index and name as they are when the step runs, not as they were
    // when the row was queued.
    u.FParamAction.ModelIndex = u.FModelIndex;
    u.FParamAction.ModelName = u.FModelName;
    // Going from the back keeps the remaining indices valid across erase and also copes with rows
    // queued by the actions themselves. With rows 3 and 7 queued, 7 runs first; if it adds 9,
    // erasing 7 leaves 3 and 9, then 3 runs, and 9 waits for the step scheduled below.
    for (int i = static_cast<int>(FPropActs.size()) - 1; i >= 0; --i) {
        u.FParamAction.SetActionsPropAll(FPropActs[i]);
        u.SetDevicePropData();
        if (TClsValueList* grid = Grid())
            grid->update();
        FPropActs.erase(FPropActs.begin() + i);
    }
    if (!FPropActs.empty())
        u.Steps().Schedule(skPropAct, [this] { OnRunProcTimer_PropAct(); });
}

// The thread is only queued here and is deleted later by the timer step, so the caller's pointer
// stays valid until that step runs.
void THubUnit::SetRunProc_DelReadProp(TReadProp* thread) {
    FDelReadProps.push_back(thread);
    QV_TRACE(0, "THubUnit::SetRunProc_DelReadProp", "Add Del ReadProp : %p, %d, %d",
             static_cast<void*>(thread), static_cast<int>(FDelReadProps.size()), FUnit->ReadProps().count);
    if (!FUnit->FDelReadPropBusy)
        FUnit->Steps().Schedule(skDelReadProp, [this] { OnRunProcTimer_DelReadProp(); });
}

void THubUnit::OnRunProcTimer_DelReadProp() {
    TDeviceUnit& u = *FUnit;
    TTList<TReadProp*>& threads = u.ReadProps();
    u.FDelReadPropBusy = 1;
    QV_TRACE(0, "THubUnit::OnRunProcTimer_DelReadProp", "Del ReadProp 1 : %d",
             static_cast<int>(FDelReadProps.size()));
    for (int i = static_cast<int>(FDelReadProps.size()) - 1; i >= 0; --i) {
        TReadProp* t = FDelReadProps[i];
        // The pointer is compared by address only and not dereferenced until it is found in the
        // unit's list; at ends as -1 if it is missing.
        int at = threads.count - 1;
        while (at >= 0 && threads[at] != t)
            --at;
        FDelReadProps.erase(FDelReadProps.begin() + i);
        // A thread no longer in the unit's list was freed elsewhere; its address may be reused.
        if (at < 0)
            continue;
        t->SetRun(false);
        QV_TRACE(1, "THubUnit::OnRunProcTimer_DelReadProp", "Del ReadProp 2 : %p, %d", static_cast<void*>(t),
                 threads.count);
        // Both remaining references, LastReadProp and the list entry, are dropped before the
        // delete, so neither is left pointing at freed memory.
        if (u.FParamAction.LastReadProp == t)
            u.FParamAction.LastReadProp = nullptr;
        threads.Delete(at);
        delete t;
        QV_TRACE(1, "THubUnit::OnRunProcTimer_DelReadProp", "Del ReadProp 3 : %d, %d, %d", threads.count, i,
                 at);
    }
    u.FDelReadPropBusy = 0;
    QV_TRACE(0, "THubUnit::OnRunProcTimer_DelReadProp", "Del ReadProp 4 : %d, %d",
             static_cast<int>(FDelReadProps.size()), threads.count);
}

// Only the queues are emptied: the threads named in them are not deleted, and a step already
// scheduled finds nothing to do.
void THubUnit::ClearJobs() {
    FPropActs.clear();
    FDelReadProps.clear();
}

// ---- property-UI plug-ins ----

bool THubUnit::OpenPropTool(int mode, const std::string& name) {
    return FUnit->OpenPropTool(mode, name);
}

int32_t* THubUnit::LoadPin(TDeviceUnit& u, const std::string& name, int mode) {
    TPropUIConfig config;
    config.Unit = &u;
    // The pin receives addresses of members of this object and of the unit, not copies, so it must
    // not be used after either is destroyed.
    config.MBWrite = &FMBWrite;
    config.Lock = u.LockClosure();
    config.UnLock = u.UnLockClosure();
    config.Master = u.FCommProc ? u.FCommProc->GetParent() : nullptr;
    config.HostBlock = u.FMsgLog;
    // This is a number carried in a pointer-sized field, not an address to dereference.
    config.HostParam = reinterpret_cast<void*>(static_cast<intptr_t>(u.FToolHost.PinType));
    config.Tree = Tree;
    config.LinkData = u.FTagList;
    config.RowList = u.FDeviceBase ? &u.FDeviceBase->WorkRows : nullptr;
    config.UnitValue65 = &u.FInterval;
    config.DeviceValue = u.FDevice ? u.FDevice->RunMode : nullptr;
    void* state = nullptr;
    if (mode == 2) {
        PropUI.DeviceClosure = const_cast<void*>(TagListEvent);
        // The reply goes into a local variable, so the pin has to fill it while it loads; the
        // address is dead once this method returns.
        config.Reply23 = &state;
    }
    if (!PropUI.LoadPinFile(name, &u.FAddress, config))
        return nullptr;
    // The link record keeps the address of the pin's state, not its value. If the pin gave no
    // reply, the earlier address stays.
    if (mode == 2 && state && Link)
        Link->UnitPinState = static_cast<int32_t*>(state);
    // State is requested only in mode 2, so in other modes the result is null even when the pin
    // loaded.
    return static_cast<int32_t*>(state);
}

void THubUnit::ReadPropUIConfig(pugi::xml_node node, int value) {
    TDeviceXML* device = FUnit->FDevice;
    const TDevInfo* info = FUnit->FDeviceBase ? FUnit->FDeviceBase->DevInfo.get() : nullptr;
    const int run = device && device->RunMode ? *device->RunMode : 0;
    // In run modes 1 and 3 a model that names its own unit plug-in takes precedence: the File
    // attribute is not read, and the settings are read with 1 in place of the given value.
    if (device && info && info->DLLUnit == 1 && (run == 1 || run == 3)) {
        const TOwnerInfo owner = device->OwnerInfo;
        // The owner info is blank only while the tool opens and is put back before the settings
        // are read.
        device->SetOwnerInfo({});
        OpenPropTool(2, info->DLLUnitFile);
        device->SetOwnerInfo(owner);
        PropUI.ReadConfig(node, 1);
        return;
    }
    // A missing File attribute reads as an empty name. The tool is opened before ReadConfig so
    // that the settings find it loaded.
    OpenPropTool(2, node.attribute("File").value());
    PropUI.ReadConfig(node, value);
}

void THubUnit::WritePropUIConfig(pugi::xml_node node) {
    PropUI.WriteConfig(node);
}

void THubUnit::AddTagListPins() {
    // A pin gets the tag list as its link data when LoadPin loads it; this sends the unit's
    // present list through PropUI afterwards.
    PropUI.SendLinkData(FUnit->FTagList);
}

void* THubUnit::GetHostValue74() const {
    return FUnit->GetHostValue74();
}
