// The multi-action run: each multi-action of a rule set on its target parameter.
#include <algorithm>
#include <cmath>

#include "ClsActions.h"
#include "ClsDeviceBase.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"

namespace {

// Walks the multi-action entries of one rule set in list order and applies each to the values of
// its target parameter. SetMultiActionRun bundles the call's arguments into a TRun, RunMulti drops
// entries whose kind has no effect in the current target mode and resolves the target, and
// RunMultiOn hands the entry to RangeAction or to the code for its kind. Values, parameters and
// rows are changed in place, so a later entry works on what earlier ones left and the list order
// matters. An exception ends the entry that threw it; the trace names that entry and the run goes
// on.
constexpr const char* MultiMethod = "TParamAction::SetMultiActionRun";
// Upper end of the kind numbers accepted without a trace. A kind inside the range that Acts
// refuses is skipped silently, while one above it is reported as unknown.
constexpr int LastKnownKind = 53;

// Both Acts and RunMultiOn ask this function, so the filter and the dispatch agree on what goes to
// RangeAction. The set depends on the mode: kind 36 is a range kind only when both flags are
// false, and flat mode keeps just 31, 37 and 41.
bool IsRangeKind(int k, bool flat, bool all) {
    if (flat)
        return k == 31 || k == 37 || k == 41;
    if (all)
        return k == 28 || k == 29 || k == 31 || k == 32 || (k >= 37 && k <= 43) || k == 45 || k == 46;
    return k == 27 || k == 28 || k == 29 || k == 31 || k == 32 || (k >= 36 && k <= 43) || k == 45 || k == 46;
}

// Whether a multi kind does anything in a target mode.
bool Acts(int k, bool flat, bool all) {
    // Kinds handled in every mode. A new kind needs an entry here or in the mode lists below as
    // well as a case in RunMultiOn; without the entry it is skipped and nothing is traced.
    static const int Everywhere[] = {3, 5, 6, 10, 11, 12, 13, 14, 16, 17, 18, 20, 25, 34};
    if (std::find(std::begin(Everywhere), std::end(Everywhere), k) != std::end(Everywhere))
        return true;
    if (IsRangeKind(k, flat, all))
        return true;
    if (flat)
        return k == 23 || k == 26;
    if (all)
        return k == 4 || k == 19 || k == 26 || k == 35 || k == 47 || k == 51;
    return k == 4 || k == 19 || k == 22 || k == 24 || k == 30 || k == 35;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text cannot loop: replacing "1" by "11" in "1-1" gives "11-11" and stops. The searched text
    // must not be empty, which holds for the caller here because it passes a number turned into
    // text.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

void TParamAction::SetMultiActionRun(TMBParamList* p, TParamValue* v, uint32_t callKind, TValueActions* rules,
                                     int instance, bool change, TMBParamList* changed, TMBParamList* rerun) {
    if (!p || !v || !rules || !rules->Multi || !Model)
        return;
    const TTargetMode mode = TargetMode(*rules);
    if (mode == tmNone)
        return;
    try {
        TRunScope scope(*this, rules);
        TRun run{*p, *v, callKind, *rules, mode, instance, change, changed, rerun};
        const TTList<TActionMulti*>& list = *rules->Multi;
        for (int k = 0; k < list.count; ++k) {
            TActionMulti& m = *list[k];
            // A negative target means something different per mode. In flat mode it ends the whole
            // list, in owner-block mode it skips this entry, and in all-blocks mode the entry
            // still goes to RunMulti, because kind 51 finds its group without a target.
            if (m.Target < 0 && mode == tmFlat)
                break;
            if (m.Target < 0 && mode == tmOwnerBlock)
                continue;
            try {
                // False ends the list. It can only come from kind 51, through MultiModelSegment;
                // an entry that is unknown, inactive or without a resolved target returns true, so
                // the entries after it still run.
                if (!RunMulti(run, m))
                    break;
            } catch (const std::exception& e) {
                // The target number is checked against the parameter list once more, because an
                // entry can fail with a number outside it. The trace then gets a null target
                // instead of reading past the list.
                const TMBParamList* target =
                    m.Target >= 0 && m.Target < Model->Params.count ? Model->Params[m.Target] : nullptr;
                TraceRuleError(mode, k, target, p, e);
            }
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, MultiMethod, "Multi Action Error : %s, %s", p->Name.c_str(), e.what());
    }
}

bool TParamAction::RunMulti(TRun& run, TActionMulti& m) {
    const bool flat = run.Mode == tmFlat, all = run.Mode == tmAllBlocks;
    if (m.Kind < 0 || m.Kind > LastKnownKind) {
        QV_TRACE(3, MultiMethod, "unknown multi-action kind %d : %s", m.Kind, run.P.Name.c_str());
        return true;
    }
    if (!Acts(m.Kind, flat, all))
        return true;
    // Handled before the target is resolved: this kind takes its group from the index in its own
    // range record, and m.Target plays no part.
    if (m.Kind == 51)
        return MultiModelSegment(m);
    TTarget t;
    if (ResolveTarget(run.Mode, m.Target, run.Instance, t))
        RunMultiOn(run, m, t);
    return true;
}

void TParamAction::RunMultiOn(TRun& run, TActionMulti& m, TTarget& t) {
    const int kind = m.Kind;
    // Each value of the target gets its own RangeAction call with the same record, so an exception
    // at one value leaves the values after it undone. In flat mode the group and the rerun
    // parameter are passed as null, which is why the range code tests its target group before
    // using it.
    if (IsRangeKind(kind, run.Mode == tmFlat, run.Mode == tmAllBlocks)) {
        TValueActions::TActionMinMaxRange& r = Record(m.Range, kind);
        for (TParamValue* x : t.Values)
            RangeAction(run.Mode == tmFlat ? nullptr : t.Group, *x, m, r, &run.Rules, r.PropMode,
                        run.Instance, run.Change, run.Changed, &run.V,
                        run.Mode == tmFlat ? nullptr : run.Rerun);
        return;
    }
    switch (kind) {
    case 3: {
        const uint8_t en = Record(m.EnDi, kind).Enable;
        for (TParamValue* x : t.Values) {
            const int32_t compared = run.Mode == tmOwnerBlock ? x->Enable : run.V.Enable;
            // State 3 survives an enable: compared state 3 with record value 1 stays 3, while
            // record value 0 turns it into 0. The state compared is the target's own in
            // owner-block mode and the acting value's in the other modes.
            x->Enable = compared == 3 && en == 1 ? 3 : en;
        }
        return;
    }
    case 4:
        MultiListChange(run, m, t);
        return;
    case 5:
        if (run.V.Enable != 0)
            t.Param->Unit = run.P.ValueList[GetAction2(run.V, run.P)].Name;
        return;
    case 6:
        MultiDecimals(run, m, t);
        return;
    case 10:
        if (run.Change)
            for (TParamValue* x : t.Values)
                x->Value = 0;
        return;
    case 11: {
        const int32_t index = Record(m.IndexChange, kind).Index;
        // Outside all-blocks mode the parameter that was just changed is left alone, so the rule
        // does not overwrite the new entry.
        if (!run.Change || (run.Mode != tmAllBlocks && t.Param == run.Changed))
            return;
        for (TParamValue* x : t.Values)
            x->Value = Trunc(index * (x->Simple ? 1.0 : Pow10(x->Decimal)));
        return;
    }
    case 12:
        MultiCondEnable(run, m, t);
        return;
    case 13:
        MultiRangeSelect(run, m, t);
        return;
    case 14:
        // The callback runs only when the acting parameter is itself the one that was changed, not
        // when its rules run as a consequence of another change.
        if (&run.P == run.Changed && ReRead.Function)
            ReRead.Function(ReRead.Object, Record(m.Range, kind).PropMode);
        return;
    case 16: {
        const TValueActions::TActionValueMsg& r = Record(m.ValueMsg, kind);
        for (TParamValue* x : t.Values) {
            // Decimal -1 goes together with a text in Display, as in RangeText. A value that does
            // not match gets Decimal 0, whatever decimals it had before, and its Display is not
            // touched.
            if (x->Value == r.Value) {
                x->Decimal = -1;
                x->Display = r.Msg;
            } else {
                x->Decimal = 0;
            }
        }
        return;
    }
    case 17:
        MultiRangeFromActing(run, m, t);
        return;
    case 18:
        MultiRerun(run, m, t);
        return;
    case 19:
        MultiBlockEnable(run, m, t);
        return;
    case 20: {
        const int32_t index = Record(m.IndexChange, kind).Index;
        for (TParamValue* x : t.Values)
            x->ListSelect = index;
        return;
    }
    case 22: {
        const TValueActions::TActionConditionEnDi& c = Record(m.Condition, kind);
        // The record's group text is read as a block number and must equal the current instance. A
        // text that is not a number counts as -1, so it matches a run whose instance is -1. State
        // 3 is never overwritten here.
        for (TParamValue* x : t.Values)
            if (TDeviceFile::IntDef(c.Group, -1) == run.Instance && x->Enable != 3)
                x->Enable = c.Enable;
        return;
    }
    case 23: {
        const int32_t offset = Record(m.UnitChange, kind).Offset;
        // Register 0 holds the highest 16 bits. With two registers, offset 0 gives a shift of 16
        // and offset 1 a shift of 0, so 0x00010002 yields 1 and 2.
        const int shift = 16 * (run.P.Size - offset - 1);
        // A shift below 0 or from 64 up is undefined for a 64-bit number, so it is refused first.
        // The offset needs its own test: offset -1 of two registers gives shift 32, which would
        // pass the other two.
        if (offset < 0 || shift < 0 || shift >= 64)
            throw EActionRule("register " + std::to_string(offset) + " is outside the " +
                              std::to_string(run.P.Size) + " registers of " + run.P.Name);
        for (TParamValue* x : t.Values)
            x->Value = static_cast<int16_t>(static_cast<uint64_t>(run.V.Value) >> shift);
        return;
    }
    case 24: {
        const TValueActions::TActionConditionEnDi& c = Record(m.Condition, kind);
        // The change goes into the acting value's Display; the target's values stay as they are.
        ReplaceAll(run.V.Display, std::to_string(c.pIndex), c.Condition);
        return;
    }
    case 25:
        MultiPolling(run, m, t);
        return;
    case 26:
        MultiListSelect(run, m, t);
        return;
    case 30:
        if (run.Change)
            SetActionsPropAll(-1);
        return;
    case 34:
        MultiRWMode(run, m, t);
        return;
    case 35: {
        const std::string& unit = Record(m.UnitChange, kind).Unit;
        t.Param->Unit = unit;
        for (TParamValue* x : t.Values)
            SetIOListUnit(x, unit);
        return;
    }
    case 47: {
        const int32_t propMode = Record(m.Range, kind).PropMode;
        for (TParamValue* x : t.Values)
            x->Visible = propMode == 0 ? 1 : 0;
        return;
    }
    default:
        return;
    }
}

void TParamAction::MultiListChange(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionListChange& l = Record(m.ListChange, m.Kind);
    TParamValue* x = t.Values.empty() ? nullptr : t.Values[0];
    // In a list group the block to change is the one selected in the owner's row. When the run is
    // for a certain instance and another block is selected, nothing happens, because the row shows
    // that other block.
    if (run.Mode == tmAllBlocks && t.Group->ListGroup) {
        const TPropValue* ownerRow = t.Param->Owner ? WorkRow(t.Param->Owner->ParamIndex) : nullptr;
        const int selected = ownerRow ? ownerRow->ItemIndex : -1;
        if (run.Instance >= 0 && selected != run.Instance)
            return;
        x = t.Group->Values[run.Instance >= 0 ? run.Instance : selected];
    }
    TMBParamList& f = *t.Param;
    TPropValue* row = WorkRow(f.ParamIndex);
    if (!row || !x)
        throw EActionRule("parameter " + f.Name + " has no row");
    // Stands before the first change to the parameter or its row, so an exception from here or
    // from the test above leaves both as they were.
    CheckNotRunning(f);
    // The list numbers are scaled like the value only for list type 0 and a value that is not
    // simple: two decimals give a scale of 100. In the other cases the scale is 1.
    const double scale = l.ListType == 0 && !x->Simple ? Pow10(x->Decimal) : 1.0;
    row->Choices();
    f.ParamTypeOverride = dtList;
    GiveValueList(f, l.List, scale);
    row->Kind = l.ListType == 0 ? ptCombobox : ptComboEdit;
    if (x->ActState == 3)
        x->ActState = 1;
    TPropChoices names;
    for (const auto& pair : l.List)
        names.push_back(pair.Name);
    *row->List = std::move(names);
    // Chooses the row's entry after the list and row kind are in place. An editable combo gets no
    // selection. In all-blocks mode the acting value is itself the position; otherwise the first
    // entry equal to the target's value is selected, and with no equal entry the row keeps its old
    // position.
    if (row->Kind == ptComboEdit) {
        row->ItemIndex = -1;
    } else if (run.Mode == tmAllBlocks) {
        row->ItemIndex = static_cast<int32_t>(run.V.Value);
    } else {
        for (int i = 0; i < f.ValueList.count; ++i)
            if (f.ValueList[i].Value == x->Value) {
                row->ItemIndex = i;
                break;
            }
    }
}

void TParamAction::MultiDecimals(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionDecimalChange& r = Record(m.DecimalChange, m.Kind);
    const bool floor = run.Mode == tmAllBlocks && t.Group && t.Group->ListGroup;
    for (TParamValue* x : t.Values) {
        // Any setting but 2 changes just the reading of the number: the flag and decimals are
        // replaced, while value and bounds keep their digits.
        if (r.Simple != 2) {
            x->Simple = r.Simple != 0 ? 1 : 0;
            x->Decimal = r.Decimal;
            continue;
        }
        // A plain integer: the scaled value, range without decimals.
        const double scale = x->Simple ? 1.0 : Pow10(x->Decimal);
        // At two decimals, 1234 becomes 12. The rounding differs for negative numbers: -150
        // becomes -1 by truncation, but -2 in a list group in all-blocks mode, where it is rounded
        // down. The scale was taken from Decimal, so Decimal may be cleared only after value and
        // bounds are converted.
        x->Value = floor ? Trunc(std::floor(x->Value / scale)) : Trunc(x->Value / scale);
        x->Min = static_cast<double>(Trunc(x->Min / scale));
        x->Max = static_cast<double>(Trunc(x->Max / scale));
        x->Simple = 0;
        x->Decimal = 0;
    }
}

void TParamAction::MultiCondEnable(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionConditionEnDi& c = Record(m.Condition, m.Kind);
    TParamValue* cv = nullptr;
    const int selector = TDeviceFile::IntDef(c.sIndex, 0);
    // The selector text decides how pIndex is read. Flat mode, and owner-block mode with a
    // selector other than 0 or 2, take it as a position in the parameter values; otherwise it
    // names a group, from which the current instance's value is taken. A selector that is not a
    // number counts as 0.
    if (run.Mode == tmFlat || (run.Mode == tmOwnerBlock && selector != 0 && selector != 2)) {
        cv = ParamValue(c.pIndex);
    } else {
        __TParamValues* g = FindItem(c.pIndex);
        if (!g)
            return;
        cv = GroupValue(*g, run.Instance);
    }
    const std::vector<int64_t> items = TValueActions::IndexList(c.Condition);
    uint8_t enable = c.Enable;
    bool matched = false;
    // A disabled condition parameter disables the target in flat mode, whatever its value. In the
    // other modes a condition in state 0 or 2 leaves the target untouched, and the comparison uses
    // the result of GetAction2 instead of the plain value.
    if (run.Mode == tmFlat) {
        if (cv->Enable == 0)
            enable = 0;
        matched = cv->Enable == 0 || Contains(items, cv->Value);
    } else {
        if (cv->Enable == 0 || cv->Enable == 2)
            return;
        matched = Contains(items, GetAction2(*cv, *cv->Param));
    }
    for (TParamValue* x : t.Values) {
        // The first value with a lock ends the work, and values before it in the list keep their
        // new state.
        if (x->RWLock > 0) {
            if (run.Mode == tmAllBlocks)
                break;
            return;
        }
        if (matched)
            x->Enable = enable;
        else if (TDeviceFile::IntDef(c.Group, 0) == 0)
            x->Enable = enable ? 0 : 1;
    }
}

void TParamAction::MultiRangeFromActing(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionIndexChange& r = Record(m.IndexChange, m.Kind);
    if (run.V.Enable == 0 || run.V.Enable == 2 || t.Param->ParamTypeOverride == dtList)
        return;
    const double a = static_cast<double>(run.V.Value), o = r.Offset, s = run.V.Span;
    for (TParamValue* x : t.Values) {
        // Index selects how the bounds follow the acting value a. With a = 100, offset 5 and span
        // 200, index 0 gives Min 105, index 1 gives Max 105, index 2 gives -95 to 95, index 3
        // gives Max 85 and index 4 gives Min 125.
        switch (r.Index) {
        case 0:
            x->Min = a + o;
            if (run.Change && x->Value < x->Min)
                x->Value = Trunc(x->Min);
            break;
        case 1:
            x->Max = a + o;
            if (run.Change && x->Value > x->Max)
                x->Value = Trunc(x->Max);
            break;
        case 2:
            x->Min = o - a;
            x->Max = a - o;
            break;
        case 3:
            x->Max = o + (a - 0.1 * s);
            break;
        case 4:
            x->Min = o + 0.1 * s + a;
            break;
        default:
            break;
        }
        // The bounds were computed from the acting value's unscaled number, so the target must
        // take over its decimals too, or the same digits would mean another size.
        x->Simple = run.V.Simple;
        x->Decimal = run.V.Decimal;
        x->RangeSet = 1;
        // Indexes 2 to 4 do not adjust the value themselves, so it is brought into the range here.
        // The upper bound is applied last and wins if Min lies above Max.
        if (run.Mode == tmAllBlocks && !t.Group->ListGroup && run.Change) {
            if (x->Value < x->Min)
                x->Value = Trunc(x->Min);
            if (x->Value > x->Max)
                x->Value = Trunc(x->Max);
        }
    }
}

void TParamAction::MultiRerun(TRun& run, TActionMulti& m, TTarget& t) {
    if (run.CallKind == 16)
        return;
    TMBParamList& tp = *t.Param;
    // Outside flat mode a target that is the parameter given as run.Rerun is refused, which stops
    // two parameters from rerunning each other's rules in turn. The nested call below passes the
    // acting parameter in that last position.
    if (run.Mode != tmFlat && (&tp == run.Rerun || run.V.Enable == 0))
        return;
    // Loops over a copy, so the iteration stays valid whatever the nested runs do to the target.
    // Rules attached to the parameter come before those GetAction picks by value, and the nested
    // run gets false for change.
    for (TParamValue* x : std::vector<TParamValue*>(t.Values)) {
        TValueActions* rules = tp.ValueActions ? tp.ValueActions : GetAction(*x, tp);
        if (rules)
            SetActionRun(&tp, x, tp.ActionKind, rules, run.Instance, false, run.Changed, &run.P);
    }
}

void TParamAction::MultiBlockEnable(TRun& run, TActionMulti& m, TTarget&) {
    const TValueActions::TActionConditionEnDi& c = Record(m.Condition, m.Kind);
    int32_t block = -1;
    bool found = false;
    for (const TValueActions::TPairText& pair : TValueActions::PairItems(c.Condition))
        if (TDeviceFile::IntDef(pair.Ref, -1) == run.V.ListPos) {
            block = pair.Slash ? TDeviceFile::IntDef(pair.Number, -1) : -1;
            found = true;
            break;
        }
    if (!found || block < 0 || !Groups)
        return;
    int start = 0; // the group last enabled for an earlier index
    for (std::string_view item : TValueActions::Items(c.Group, '/')) {
        int32_t index = 0;
        // Each item names a row, and the groups wanted lie below it: item 3 with a row base of 1
        // means rows above index 4. A text that is not a number gives the count of work rows as
        // threshold.
        const int threshold =
            TDeviceFile::TryInt(item, index) ? index + Model->RowBase : Model->WorkRows.count;
        bool enabled = false;
        int lastRow = -1;
        for (int gi = start; gi < Groups->count; ++gi) {
            __TParamValues& g = *(*Groups)[gi];
            if (!g.ListGroup) {
                if (enabled)
                    break;
                continue;
            }
            // Enabling covers one unbroken run of list groups. With threshold 10 and groups at
            // rows 9, 11, 12 and 14, rows 11 and 12 are set and the gap before 14 ends the search.
            // The next item starts at the last group set here, so items must name rising rows.
            if (enabled && g.Param->RowIndex > lastRow + 1)
                break;
            if (block >= g.Values.count)
                continue;
            TParamValue& x = *g.Values[block];
            if (x.Param && x.Param->RowIndex > threshold) {
                x.Enable = c.Enable;
                enabled = true;
                lastRow = g.Param->RowIndex;
                start = gi;
            }
        }
    }
}

TReadProp* TParamAction::MakeReadThread() {
    TReadProp* thread = ReadAccess.Make ? ReadAccess.Make(ReadAccess.Object) : nullptr;
    // Checks the add function as well as the thread, because callers use ReadAccess.AddReadItem
    // right after this without a test of their own.
    if (!thread || !ReadAccess.AddReadItem)
        throw EActionRule("the unit gives no read thread");
    return thread;
}

void TParamAction::RemoveReadThread(int key, bool fromLast, TTarget& t, int instance) {
    if (!ReadAccess.GetCurrentKey)
        return;
    const int n = ReadProps->count;
    for (int k = 0; k < n; ++k) {
        const int i = fromLast ? n - 1 - k : k;
        TReadProp* thread = (*ReadProps)[i];
        if (ReadAccess.GetCurrentKey(thread) != key)
            continue;
        if (ReadAccess.SetRun)
            ReadAccess.SetRun(thread, false);
        // The thread is stopped, taken off the list and dropped from LastReadProp before it is
        // freed, so neither place keeps a pointer to freed memory; RangeRead would otherwise reuse
        // it. The loop's fixed count stays valid because the method returns after one removal.
        ReadProps->Delete(i);
        if (LastReadProp == thread)
            LastReadProp = nullptr;
        if (ReadAccess.Free)
            ReadAccess.Free(thread);
        if (fromLast)
            QV_TRACE(0, MultiMethod, "rpOff : %d, %d, %d, %d, %d", t.Param->RowIndex,
                     Model->IndexOfParam(t.Param->RowIndex), instance, key, ReadProps->count);
        return;
    }
}

void TParamAction::MultiPolling(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionMinMaxRange& r = Record(m.Range, m.Kind);
    if (!ReadProps)
        return;
    TMBParamList& tp = *t.Param;
    for (TParamValue* x : t.Values) {
        // The key is the shown entry of this parameter and block; its address is that entry's.
        const int key = ShownKey(tp.ParamIndex, x->ListPos);
        // The key indexes the shown list on the next line, so a parameter that is not shown must
        // be refused first, even when polling is to be switched off.
        if (key < 0)
            throw EActionRule("parameter " + tp.Name + " is not shown; it cannot be polled");
        const int address = Model->ShownList.UI[key].Address;
        const bool inUse = run.Mode != tmOwnerBlock || x->Use;
        if (r.PropMode == 0) {
            RemoveReadThread(key, run.Mode == tmOwnerBlock, t, run.Instance);
        } else if (r.PropMode == 1) {
            bool polled = false;
            // Looks for a thread already reading this entry, so that repeating the rule does not
            // start a second one for the same key.
            for (TReadProp* thread : *ReadProps)
                polled = polled || (ReadAccess.GetCurrentKey && ReadAccess.GetCurrentKey(thread) == key);
            if (!polled && ReadAccess.Make && !Offline && inUse)
                ReadAccess.AddReadItem(MakeReadThread(), tp.R, address, tp.Size, 1, key, r.sIndex, x);
        } else if (r.PropMode == 2 && run.Change && !Offline && inUse) {
            // Makes a new thread each time and remembers it; a later RangeRead can add its items
            // to the same thread while it is still listed.
            LastReadProp = MakeReadThread();
            ReadAccess.AddReadItem(LastReadProp, tp.R, address, tp.Size, 2, key, std::string(), x);
        }
    }
}

TParamValue* TParamAction::BlockValue(TTargetMode mode, int index, int instance) const {
    if (mode == tmFlat)
        return ParamValue(index);
    __TParamValues* g = FindItem(index);
    return g ? GroupValue(*g, instance) : nullptr;
}

void TParamAction::MultiListSelect(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionConditionEnDi& c = Record(m.Condition, m.Kind);
    const std::vector<int64_t> items = TValueActions::IndexList(c.Condition);
    const std::vector<int64_t> groups = TValueActions::IndexList(c.Group);
    const int64_t holding = groups.empty() ? -1 : groups.front();
    const int64_t other = groups.size() > 1 ? groups.back() : -1;
    for (const int64_t index : TValueActions::IndexList(c.sIndex)) {
        TParamValue* cv = BlockValue(run.Mode, static_cast<int>(index), run.Instance);
        if (!cv)
            return;
        // The conditions are tried in order and the first match ends the search. With a group list
        // of 2 and 5 a match selects 2 and a miss 5; with a single entry a miss selects -1. A
        // condition without a group ends the search and leaves the last selection written.
        const bool matched = Contains(items, GetAction2(*cv, *cv->Param));
        for (TParamValue* x : t.Values)
            x->ListSelect = static_cast<int32_t>(matched ? holding : other);
        if (matched)
            return;
    }
}

bool TParamAction::ModelSegment(int segment, std::string& text) const {
    if (Model->ModelInfos.count == 0)
        return false;
    std::string code = ModelName;
    if (code.empty()) {
        if (ModelIndex < 0 || ModelIndex >= Model->ModelNames.count)
            return false;
        code = Model->ModelNames[ModelIndex];
    }
    // Segment widths are the lengths of the info names. With names of 2, 3 and 1 characters,
    // segment 1 starts at 2 and is 3 long, so "AB123C" gives "123". A code too short to reach the
    // segment gives an empty text and still returns true. The segment must be a valid position in
    // the info list.
    const int width = static_cast<int>(Model->ModelInfos[segment]->Name.size());
    size_t at = 0;
    for (int s = 0; s < segment; ++s)
        at += Model->ModelInfos[s]->Name.size();
    text = at < code.size() ? code.substr(at, width) : std::string();
    return true;
}

bool TParamAction::MultiModelSegment(TActionMulti& m) {
    const TValueActions::TActionMinMaxRange& r = Record(m.Range, m.Kind);
    __TParamValues* g = FindItem(r.pIndex);
    std::string segment;
    // Without the group or a model code this entry cannot be decided, and false ends the rest of
    // the multi-action list. A segment that is merely not among the texts returns true, and the
    // list goes on.
    if (!g || !ModelSegment(r.Min_1, segment))
        return false;
    const std::vector<std::string_view> texts = TValueActions::Items(r.sIndex, '/');
    if (std::find(texts.begin(), texts.end(), segment) == texts.end())
        return true;
    const int32_t n = TDeviceFile::IntDef(r.Min1, 0);
    if (r.Decimal == 0) {
        for (TParamValue* x : GroupValues(*g))
            x->Enable = n;
    } else if (r.Decimal == 1) {
        for (TParamValue* x : GroupValues(*g))
            x->ListSelect = n;
        if (TPropValue* row = WorkRow(g->Param->ParamIndex))
            RebuildChoices(*row, *g->Param, n);
    }
    return true;
}

void TParamAction::MultiRWMode(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionValueMsg& r = Record(m.ValueMsg, m.Kind);
    for (TParamValue* x : t.Values) {
        // A lower lock number is the stronger one. With priority 2, locks 1 and 2 keep the value
        // as it is, while 0, meaning not locked, and 3 let the change through. RangeRWLock applies
        // the same test.
        if (x->RWLock >= 1 && x->RWLock < r.Priority + 1)
            continue;
        if (run.Mode == tmAllBlocks && t.Group->ListGroup)
            x->Visible = 1;
        if (r.Value >= 0 && r.Value <= 2) {
            x->RWMode = r.Value;
            LockFor(*x, r.Value, r.Priority);
        }
    }
}

void TParamAction::MultiRangeSelect(TRun& run, TActionMulti& m, TTarget& t) {
    const TValueActions::TActionMinMaxRange& r = Record(m.Range, m.Kind);
    // The selector names a parameter whose value 0, 1 or 2 picks one of the three range sets. If
    // the text is not a number, the first set is used.
    const int selector = TDeviceFile::IntDef(r.UnitIndex, -1);
    int64_t k = 0;
    if (selector >= 0) {
        TParamValue* s = BlockValue(run.Mode, selector, run.Instance);
        if (!s)
            return;
        k = s->Value;
    }
    if (k < 0 || k > 2) {
        QV_TRACE(3, MultiMethod, "no range set %lld in %s", static_cast<long long>(k), t.Param->Name.c_str());
        return;
    }
    const std::string* mins[] = {&r.Min1, &r.Min2, &r.Min3};
    const std::string* maxs[] = {&r.Max1, &r.Max2, &r.Max3};
    const int32_t uses[] = {r.Use1, r.Use2, r.Use3};
    // Bounds are read before anything changes.
    const auto bound = [&](const std::string& text) -> float {
        // In the other modes a bound that cannot be read throws and ends the entry with nothing
        // changed. In all-blocks mode it is traced and counts as 0, so the range is still set.
        if (run.Mode != tmAllBlocks)
            return static_cast<float>(ToFloat(text));
        try {
            return static_cast<float>(ToFloat(text));
        } catch (const std::exception& e) {
            QV_TRACE(2, MultiMethod, "double convert error : %s", e.what());
            return 0;
        }
    };
    float lo = bound(*mins[k]), hi = bound(*maxs[k]);
    const int32_t use = uses[k];
    const bool setValue = run.Change && (use == 0 || use == 1);
    // Takes back what a list change did to the parameter: the row becomes a plain edit field and a
    // list type becomes a 16-bit integer, since a range has no use for choices.
    if (TPropValue* row = WorkRow(t.Param->ParamIndex);
        row && (row->Kind == ptCombobox || row->Kind == ptComboEdit))
        row->Kind = ptEdit;
    if (t.Param->ParamTypeOverride == dtList)
        t.Param->ParamTypeOverride = dtInt16;
    const int d = r.Decimal;
    if (d != 0 && r.Simple == 0 && run.Mode != tmFlat) {
        // Moves each bound away from zero by a tenth of its last decimal, so that float rounding
        // cannot cost a digit when the scaled value is truncated. At two decimals 1.5 becomes
        // 1.501, then 150.1, and the value is 150. Flat mode skips this.
        const float step = static_cast<float>(1.0 / Pow10(d + 1));
        lo = lo <= 0 ? lo - step : lo + step;
        hi = hi <= 0 ? hi - step : hi + step;
    }
    const double scale = d != 0 && r.Simple == 0 ? Pow10(d) : 1.0;
    for (TParamValue* x : t.Values) {
        x->Simple = r.Simple != 0 ? 1 : 0;
        x->RangeSet = 1;
        x->Decimal = d;
        if (setValue)
            x->Value = Trunc(scale * (use == 0 ? lo : hi));
        x->Min = scale * lo;
        x->Max = scale * hi;
        if (r.Simple2 != 0)
            x->Span = std::fabs(x->Max - x->Min);
    }
}
