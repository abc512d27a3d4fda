// The parameter actions: finding the rule set of a value, the passes over all rows or one changed
// parameter, and the plain rule kinds.
#include <cmath>

#include "ClsActions.h"
#include "ClsDeviceBase.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "QVFormat.h"

namespace {

// A rule can run another parameter's rules, so nesting is bounded: 32 rule sets may be active at
// once and the 33rd is refused.
constexpr int MaxRunDepth = 32;

// Entries named "-" divide a ValueList into groups; what stands before the first one belongs to
// group 0.
bool IsSeparator(const TListTypeValue& e) {
    return e.Name == "-";
}

// Step 1 of the rule-set lookup: with a list selection k > 0, the entry of the k-th group whose
// value is the value; n stays when there is none.
int32_t InSelectedGroup(const TParamValue& v, const TMBParamList& p, int32_t n) {
    // With the entries A=1, "-"=0, B=1, a ListSelect of 1 and a value of 1, entry 0 is passed over
    // because no separator has been counted yet, and the result is position 2.
    int separators = 0;
    for (int i = 0; i < p.ValueList.count; ++i) {
        const TListTypeValue& e = p.ValueList[i];
        if (IsSeparator(e))
            ++separators;
        // The comparison is made in 64 bits, so a value too large for 32 bits can't match an entry
        // through truncation.
        if (separators == v.ListSelect && static_cast<int64_t>(e.Value) == v.Value)
            return i;
    }
    return n;
}

// Turns a value into its list position; the first of several equal entries wins. Without a match n
// comes back unchanged, and the callers then treat the value itself as a position.
int32_t PositionOfValue(const TMBParamList& p, int32_t n) {
    for (int i = 0; i < p.ValueList.count; ++i)
        if (p.ValueList[i].Value == n)
            return i;
    return n;
}

bool InCurrentList(const TParamValue& v, int32_t n) {
    for (const TListTypeValue* e : v.CurList)
        if (e->Value == n)
            return true;
    return false;
}

} // namespace

// The depth is tested before the push. If the constructor throws, the destructor doesn't run, so
// FRunning stays balanced.
TParamAction::TRunScope::TRunScope(TParamAction& engine, const TValueActions* rules) : FEngine(engine) {
    if (engine.FRunning.size() >= MaxRunDepth)
        throw EActionRule("rules run each other more than " + std::to_string(MaxRunDepth) + " deep");
    engine.FRunning.push_back(rules);
}

// Scopes are nested on the call stack, so the last element is the one this scope pushed.
TParamAction::TRunScope::~TRunScope() {
    FEngine.FRunning.pop_back();
}

// Compares addresses, not contents: two rule sets with equal rules count as different.
bool TParamAction::IsRunning(const TValueActions* rules) const {
    for (const TValueActions* r : FRunning)
        if (r == rules)
            return true;
    return false;
}

// Guards the replacement of a parameter's list. RunRules works through a reference to the active
// rule set, so neither the parameter's own rules nor those of a list entry may be replaced while
// they are on FRunning. Throws EActionRule in that case.
void TParamAction::CheckNotRunning(const TMBParamList& p) const {
    bool running = IsRunning(p.ValueActions);
    for (const TListTypeValue& e : p.ValueList)
        running = running || IsRunning(e.Actions);
    if (running)
        throw EActionRule("the rules of " + p.Name + " run; its list is not replaced");
}

// Maps the value to a list position, by a route that depends on ListSelect, and returns the rules
// of that entry. With the entries 10, 20, 30, a ListSelect of 0 and a value of 20, the position is
// 1 and list[1].Actions is returned. Null means that the value has no rules.
TValueActions* TParamAction::GetAction(const TParamValue& v, const TMBParamList& p) const {
    const TTList<TListTypeValue>& list = p.ValueList;
    int32_t n = static_cast<int32_t>(v.Value);
    if (v.ListSelect > 0) {
        n = InSelectedGroup(v, p, n);
    } else if (v.ListSelect == -1) {
        // With ListSelect -1 a negative value selects the parameter's own rules. Other values are
        // looked up in CurList first; one not found there goes on to the position test below.
        if (n < 0)
            return p.ValueActions;
        for (TListTypeValue* e : v.CurList)
            if (e->Value == n)
                return e->Actions;
    } else if (n >= 0) {
        n = PositionOfValue(p, n);
    }
    // -1 stands for no selection and ends the search without a trace. It has to be tested before
    // the search by value, which would accept an entry whose value is -1.
    if (n == -1)
        return nullptr;
    if (n >= 0 && n < list.count)
        return list[n].Actions;
    // Reached when n is no valid position: a negative value, or one that the selected group or
    // CurList didn't contain. The whole list is then searched by value, so an entry of another
    // group can still supply the rules.
    for (const TListTypeValue& e : list)
        if (!IsSeparator(e) && e.Value == n)
            return e.Actions;
    QV_TRACE(2, "TParamAction::GetAction", "index error, %s : %d, %d", p.Name.c_str(), n, list.count);
    return nullptr;
}

// Follows the same ListSelect cases as GetAction but returns a number instead of rules, with -1
// for none. It has no final search by value: a result outside the list is traced and becomes -1.
int TParamAction::GetAction2(const TParamValue& v, const TMBParamList& p) const {
    const TTList<TListTypeValue>& list = p.ValueList;
    int32_t n = static_cast<int32_t>(v.Value);
    if (v.ListSelect > 0) {
        n = InSelectedGroup(v, p, n);
    } else if (v.ListSelect == -1) {
        // Here the value itself is returned, not a position in ValueList, and a negative value is
        // passed on as it is.
        if (n < 0 || InCurrentList(v, n))
            return n;
    } else {
        if (n < 0) {
            if (v.ListSelect < -1)
                QV_TRACE(2, "TParamAction::GetAction2", "index error %s : %d, %d", p.Name.c_str(), n,
                         list.count);
            return -1;
        }
        // An empty list has no positions to check against, so the value passes through; the range
        // test below would turn it into -1.
        if (list.count == 0)
            return n;
        n = PositionOfValue(p, n);
    }
    if (n == -1)
        return -1;
    if (n < 0 || n >= list.count) {
        QV_TRACE(2, "TParamAction::GetAction2", "index error %s : %d, %d", p.Name.c_str(), n, list.count);
        return -1;
    }
    return n;
}

// Finds the first parameter whose action kind is 13, the kind that sets read/write modes and
// locks. RunAllRows runs it ahead of the other rows.
int TParamAction::FindRWModeParam() const {
    if (!Model)
        return -1;
    for (int i = 0; i < Model->Params.count; ++i)
        if (Model->Params[i]->ActionKind == 13)
            return i;
    return -1;
}

// Compares names in order and ignores the entries' values. A missing row or a row without a list
// counts as empty, so it equals an empty list.
bool TParamAction::SameChoices(const TPropValue* row, const TListPairs& list) {
    const size_t n = row && row->List ? row->List->size() : 0;
    if (n != list.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if ((*row->List)[i] != list[i].Name)
            return false;
    return true;
}

void TParamAction::StartReadThreads() {
    if (!ReadProps || !ReadAccess.SetRun)
        return;
    // A snapshot: starting a thread may not change the list, but the list is the unit's.
    const std::vector<TReadProp*> threads(ReadProps->begin(), ReadProps->end());
    for (TReadProp* t : threads)
        ReadAccess.SetRun(t, true);
}

// A start of 0 or more is an index into NonIOList; -1 and -2 run all rows, -2 with fewer of them
// filtered out. Standard exceptions end here as a trace, and one that leaves a pass also skips
// RunActProp.
void TParamAction::SetActionsPropAll(int start) {
    QV_TRACE(0, "TParamAction::SetActionsPropAll", "Action Prop All Start : %d ----------- ", start);
    try {
        if (Model && Values) {
            if (start == -1 || start == -2)
                RunAllRows(start);
            else if (start >= 0)
                RunOneParam(start);
            RunActProp();
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TParamAction::SetActionsPropAll", "Action Error : %d, %d, %d, %s, %d, error:%s", start,
                 -1, -1, "", 0, e.what());
    }
    QV_TRACE(0, "TParamAction::SetActionsPropAll", "Action Prop All End : %d ----------- ", start);
}

void TParamAction::RunAllRows(int start) {
    const int rw = FindRWModeParam();
    if (rw >= 0) {
        TMBParamList* p = Model->Params[rw];
        // This row has its own try block, so a failure in it doesn't keep the other rows from
        // running.
        try {
            TParamValue* v = ParamValue(rw);
            const int key = ShownKey(rw, -1);
            TValueActions* rules = p->ParamType != dtList
                                       ? p->ValueActions
                                       : p->ValueList[static_cast<int32_t>(v->Value)].Actions;
            // A parameter that isn't shown has a negative key and runs with owner -1, that is,
            // without a block.
            const int owner = key >= 0 ? Model->ShownList.UI[key].OwnerIndex : -1;
            SetActionRun(p, v, p->ActionKind, rules, owner, false, nullptr, nullptr);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TParamAction::SetActionsPropAll", "Action Error : %d, %d, %d, %s, %d, error:%s",
                     start, rw, -1, p->Name.c_str(), 0, e.what());
        }
    }
    const TParamUIList& list = Model->NonIOList;
    for (int b = 0; b < list.Params.count; ++b) {
        TMBParamList* p = list.Params[b];
        const TParamUI& u = list.UI[b];
        // Each entry carries its parameter and block; its value is looked up by them.
        if (u.ParamIndex == rw || p->ActionKind == 0)
            continue;
        // Declared outside the try block so that the handler can report the value; it is still
        // null when the lookup itself failed.
        TParamValue* v = nullptr;
        try {
            v = ParamValue(u.ParamIndex, u.OwnerIndex);
            // Enable 2 excludes a row from both full passes, while Enable 0 excludes it from pass
            // -1 alone.
            if (v->Enable == 2 || (start == -1 && v->Enable == 0))
                continue;
            // Except in pass -2, a row that belongs to a block runs only if that block is the one
            // currently selected for its parameter. Rows with owner -1 belong to no block and
            // pass.
            if (start != -2 && u.OwnerIndex != -1 && u.OwnerIndex != Model->GetOwnerListIndex(u.ParamIndex))
                continue;
            TValueActions* rules = p->ValueActions;
            if (p->ParamType == dtList || p->ParamType == dtBool) {
                rules = GetAction(*v, *p);
                // ActState records the outcome of the lookup: 1 when the value has rules, 3 when
                // it has none.
                v->ActState = rules ? 1 : 3;
                if (!rules)
                    continue;
            }
            SetActionRun(p, v, p->ActionKind, rules, u.OwnerIndex, false, nullptr, nullptr);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TParamAction::SetActionsPropAll", "Action Error : %d, %d, %d, %s, %d, error:%s",
                     start, b, -1, p->Name.c_str(), v ? static_cast<int>(v->Value) : 0, e.what());
        }
    }
    StartReadThreads();
}

// Runs the rules of one entry after a change. Start is a position in NonIOList, not a parameter
// index; the parameter index is taken from the UI entry. Unlike the full passes it handles no
// exceptions itself, so a failed value lookup goes up to SetActionsPropAll.
void TParamAction::RunOneParam(int start) {
    const TParamUIList& list = Model->NonIOList;
    if (start >= list.Params.count)
        return;
    TMBParamList* p = list.Params[start];
    const TParamUI& u = list.UI[start];
    TParamValue* v = ParamValue(u.ParamIndex, u.OwnerIndex);
    if (v->Enable == 0 || p->ActionKind == 0)
        return;
    QV_TRACE(4, "TParamAction::SetActionsPropAll", "ower_group : %d", u.OwnerIndex);
    TValueActions* rules = p->ValueActions;
    const TPropValue* row = WorkRow(u.ParamIndex);
    // A list parameter edited in a ptComboEdit row keeps the parameter's own rules instead of
    // those of the selected entry. Without a row the entry's rules are used.
    if (p->ParamType == dtList && (!row || row->Kind != ptComboEdit)) {
        rules = GetAction(*v, *p);
        v->ActState = rules ? 1 : 3;
    }
    if (!rules)
        return;
    // Passes change as true and names p as the changed parameter; kinds 9 and 10 behave
    // differently because of this.
    SetActionRun(p, v, p->ActionKind, rules, u.OwnerIndex, true, p, nullptr);
    StartReadThreads();
}

// Runs the ActProp parameters as kind 16 after either kind of pass. For a list group the currently
// selected block supplies the value, and a block index outside the group is traced and skipped.
void TParamAction::RunActProp() {
    for (const int index : Model->ActProp) {
        __TParamValues* g = FindItem(index);
        if (!g)
            continue;
        TMBParamList& p = *g->Param;
        int a = -1;
        TParamValue* w = &g->Value;
        if (g->ListGroup) {
            a = Model->GetOwnerListIndex(index);
            if (a < 0 || a >= g->Values.count) {
                QV_TRACE(2, "TParamAction::SetActionsPropAll", "act : %d, %d, %s", a, g->Values.count,
                         p.Name.c_str());
                continue;
            }
            w = g->Values[a];
        }
        // The value is used directly as a position in the list, so it must be within range before
        // the entry's rules are taken.
        if (w->Value >= 0 && w->Value < p.ValueList.count)
            SetMultiActionRun(&p, w, 16, p.ValueList[static_cast<int32_t>(w->Value)].Actions, a, false,
                              nullptr, nullptr);
    }
}

// Mode 0 means plain parameters, whatever GroupMode says. Otherwise GroupMode 0 addresses all
// blocks and 1 the owner's block; a Mode of 1 with a GroupMode of 2 gives tmNone.
TParamAction::TTargetMode TParamAction::TargetMode(const TValueActions& rules) {
    if (rules.Mode == 0)
        return tmFlat;
    if (rules.GroupMode == 0)
        return tmAllBlocks;
    return rules.GroupMode == 1 ? tmOwnerBlock : tmNone;
}

bool TParamAction::ResolveTarget(TTargetMode mode, int target, int instance, TTarget& out) const {
    // The caller reuses one TTarget for all its rules, so leftovers of the previous rule are
    // cleared first. In flat mode Group isn't filled in; code must check the mode before it reads
    // Group.
    out = TTarget();
    if (mode == tmFlat) {
        TParamValue* v = ParamValue(target);
        out.Param = v->Param;
        out.Values = {v};
        return true;
    }
    __TParamValues* g = FindItem(target);
    if (!g)
        return false;
    out.Group = g;
    out.Param = g->Param;
    if (mode == tmOwnerBlock)
        out.Values = {GroupValue(*g, instance)};
    else
        out.Values = GroupValues(*g);
    return true;
}

void TParamAction::TraceRuleError(TTargetMode mode, int position, const TMBParamList* target,
                                  const TMBParamList* acting, const std::exception& e) const {
    if (mode == tmFlat)
        QV_TRACE(2, "TParamAction::SetMultiActionRun", "Param Action Error : %d", position);
    else if (mode == tmAllBlocks)
        QV_TRACE(2, "TParamAction::SetMultiActionRun", "All Group Action Error : %d, %s, %s", position,
                 target ? target->Name.c_str() : "", acting ? acting->Name.c_str() : "");
    else
        QV_TRACE(2, "TParamAction::SetMultiActionRun", "Owner Group Action Error : %d", position);
    QV_TRACE(2, "TParamAction::SetMultiActionRun", "  %s", e.what());
}

// Calls apply for each rule in order until it returns false. The try block is inside the loop, so
// a rule that throws is traced and the next one still runs. A null list means there are no rules
// of this kind.
template <typename R, typename F>
void TParamAction::EachRule(TTList<R>* list, TTargetMode mode, const TMBParamList& p, F&& apply) {
    if (!list)
        return;
    for (int k = 0; k < list->count; ++k) {
        try {
            if (!apply((*list)[k]))
                return;
        } catch (const std::exception& e) {
            TraceRuleError(mode, k, nullptr, &p, e);
        }
    }
}

// Entry point for one rule set, also used recursively by kind 12. Exceptions stop here, including
// the one for too much nesting, so a failing nested run doesn't abort the rules of the set that
// started it.
void TParamAction::SetActionRun(TMBParamList* p, TParamValue* v, uint32_t kind, TValueActions* rules,
                                int ownerGroup, bool change, TMBParamList* changed, TMBParamList* rerun) {
    if (!p || !v || !rules || !Model)
        return;
    try {
        TRunScope scope(*this, rules);
        RunRules(*p, *v, kind, *rules, ownerGroup, change, changed, rerun);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TParamAction::SetActionRun", "Action Run Error : %s, %u, %s", p->Name.c_str(), kind,
                 e.what());
    }
}

void TParamAction::RunRules(TMBParamList& p, TParamValue& v, uint32_t kind, TValueActions& rules, int owner,
                            bool change, TMBParamList* changed, TMBParamList* rerun) {
    const TTargetMode mode = TargetMode(rules);
    // Kinds 9, 10 and 11 don't resolve targets in this method, so they go on even when the rules
    // address no blocks.
    if (mode == tmNone && kind != 9 && kind != 10 && kind != 11)
        return;
    TTarget t;
    // The targets of one rule; false when the rule has none in this unit.
    const auto targets = [&](int target) { return target >= 0 && ResolveTarget(mode, target, owner, t); };
    switch (kind) {
    case 3:
    case 15:
        // An acting value with Enable 3 hands its 3 on to targets in the owner's block that the
        // rule would set to 1. A rule with Enable 0 still sets 0.
        EachRule(rules.EnDi.get(), mode, p, [&](const TValueActions::TActionEnDi& r) {
            if (targets(r.Target))
                for (TParamValue* x : t.Values)
                    x->Enable = mode == tmOwnerBlock && v.Enable == 3 && r.Enable == 1 ? 3 : r.Enable;
            return true;
        });
        return;
    case 5:
        EachRule(rules.UnitChange.get(), mode, p, [&](const TValueActions::TActionUnitChange& r) {
            if (targets(r.Target)) {
                // The unit is stored on the parameter as well as on the resolved values, so even a
                // rule for one block changes the parameter's unit.
                t.Param->Unit = r.Unit;
                for (TParamValue* x : t.Values)
                    SetIOListUnit(x, r.Unit);
            }
            return true;
        });
        return;
    case 6:
        EachRule(rules.DecimalChange.get(), mode, p, [&](const TValueActions::TActionDecimalChange& r) {
            if (!targets(r.Target))
                return true;
            // The acting parameter's limits are handed on only in owner-block mode and when both
            // have a text. Otherwise the targets keep the range they have.
            const bool range = mode == tmOwnerBlock && !p.Min.Display.empty() && !p.Max.Display.empty();
            const double min = range ? static_cast<float>(ToFloat(p.Min.Display)) : 0;
            const double max = range ? static_cast<float>(ToFloat(p.Max.Display)) : 0;
            for (TParamValue* x : t.Values) {
                x->Decimal = r.Decimal;
                x->Simple = r.Simple != 0 ? 1 : 0;
                if (range) {
                    x->RangeSet = 1;
                    x->Min = min;
                    x->Max = max;
                }
            }
            return true;
        });
        return;
    case 7:
        if (mode != tmFlat)
            return;
        EachRule(rules.FormatChange.get(), mode, p, [&](const TValueActions::TActionFormatChange& r) {
            if (targets(r.Target))
                for (TParamValue* x : t.Values) {
                    // Shows the value as two numbers, the low byte last. 3102 is 0x0C1E, so with
                    // ":" as Format1 and an empty Format2 it reads "12:30"; single digits get a
                    // leading zero. The mask below repeats the same two separators.
                    x->Display =
                        QVFormat("%.2d%s%.2d%s", static_cast<int32_t>(x->Value >> 8), r.Format1.c_str(),
                                 static_cast<int32_t>(x->Value & 0xFF), r.Format2.c_str());
                    x->Mask = "99" + r.Format1 + "99" + r.Format2;
                }
            return true;
        });
        return;
    case 9:
        StatusWord(v, mode, change);
        return;
    case 10:
        // Clears the value on a change pass, except in owner-block mode when the value belongs to
        // the changed parameter itself. A full pass leaves it alone.
        if (change && (mode != tmOwnerBlock || changed != v.Param))
            v.Value = 0;
        return;
    case 11:
        if (p.Size > 1)
            SetMultiValueText(&p, &v, kind, &rules, owner, change, changed);
        else
            SetMultiActionRun(&p, &v, kind, &rules, owner, change, changed, rerun);
        return;
    case 12:
        if (mode == tmFlat)
            return;
        EachRule(rules.IndexChange.get(), mode, p, [&](const TValueActions::TActionIndexChange& r) {
            // Each target runs its own rules, picked by its value as a list position. They run
            // with change false, so a target of kind 10 isn't cleared. Parameters that target each
            // other would recurse without end; the depth limit of TRunScope stops them.
            if (targets(r.Target))
                for (TParamValue* x : std::vector<TParamValue*>(t.Values)) {
                    TMBParamList& xp = *x->Param;
                    SetActionRun(&xp, x, xp.ActionKind, xp.ValueList[static_cast<int32_t>(x->Value)].Actions,
                                 owner, false, changed, nullptr);
                }
            return true;
        });
        return;
    case 13:
        EachRule(rules.RWMode.get(), mode, p, [&](const TValueActions::TActionRWMode& r) {
            if (!targets(r.Target))
                return true;
            for (TParamValue* x : t.Values) {
                // RWLock holds the priority plus 1, and 0 means unlocked. A lock of 2 comes from
                // priority 1: a rule of priority 3 is refused since 2 < 4, while priorities 1 and
                // 0 get through.
                if (x->RWLock > 0 && x->RWLock < r.Priority + 1) {
                    // A lock of a smaller priority number holds; on a list-group row only that block.
                    if (mode == tmAllBlocks && t.Group->ListGroup)
                        continue;
                    // Returning false ends the whole rule list, not just this target.
                    return false;
                }
                x->RWMode = r.RWMode;
                LockFor(*x, r.RWMode, r.Priority);
            }
            return true;
        });
        return;
    case 14:
        EachRule(rules.ValueMsg.get(), mode, p, [&](const TValueActions::TActionValueMsg& r) {
            if (!targets(r.Target))
                return true;
            for (TParamValue* x : t.Values) {
                // A value that doesn't match gets Decimal 0, which takes back the -1 set with an
                // earlier message.
                if (x->Value != r.Value) {
                    x->Decimal = 0;
                    continue;
                }
                x->Decimal = -1;
                x->Display = r.Msg;
                // Stops at the first match. A later rule for the same target with another value
                // would otherwise reset Decimal to 0.
                if (mode != tmAllBlocks)
                    return false;
                if (t.Group->ListGroup)
                    break;
            }
            return true;
        });
        return;
    // These kinds have nothing to do here and return silently, so they don't reach the trace for
    // unknown kinds.
    case 0:
    case 1:
    case 2:
    case 4:
    case 8:
        return;
    default:
        QV_TRACE(3, "TParamAction::SetActionRun", "unknown action kind %u : %s", kind, p.Name.c_str());
        return;
    }
}

// Mode 0 releases the lock, 1 and 2 take it, and other modes leave it as it is. The added 1 keeps
// a lock of priority 0 distinct from no lock.
void TParamAction::LockFor(TParamValue& x, int32_t mode, int32_t priority) {
    if (mode == 0)
        x.RWLock = 0;
    else if (mode == 1 || mode == 2)
        x.RWLock = priority + 1;
}

// Splits a packed word: bits 0-1 are the decimals, bits 2-3 a status and the upper 16 bits the
// number. In a group mode 0x00FA0001 gives one decimal, status 0 and the value 250.
void TParamAction::StatusWord(TParamValue& v, TTargetMode mode, bool change) {
    if (change)
        return;
    // The group modes read the word from v.Value and overwrite it with the number below, so each
    // run needs a fresh word there. Flat mode reads RawValue, which stays untouched.
    const uint32_t w = static_cast<uint32_t>(mode == tmFlat ? v.RawValue : v.Value);
    v.Decimal = static_cast<int32_t>(w & 3);
    const int status = static_cast<int>((w >> 2) & 3);
    static const char* const Texts[] = {"", "HHHH", "LLLL", "BURN"};
    // A nonzero status replaces the number on display: 0x4 gives status 1 and "HHHH". Decimal
    // becomes -1, as it does for the messages of kind 14.
    if (status != 0) {
        v.Display = Texts[status];
        v.Decimal = -1;
    }
    // In flat mode with status 0 v.Value is kept. The upper half is taken as unsigned, so 0xFFFF
    // becomes 65535, not -1.
    if (mode != tmFlat || status == 0)
        v.Value = (w >> 16) & 0xFFFF;
    QV_TRACE(0, "TParamAction::SetActionRun", "action .. : index %d, status %d, decimal %d, Dec %d, %s",
             static_cast<int>(w), status, static_cast<int>(w & 3), v.Decimal, v.Display.c_str());
}
