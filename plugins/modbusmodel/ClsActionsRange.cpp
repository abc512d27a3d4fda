// Multi-actions with a range record: ranges, decimals, values, texts, locks and reads by
// conditions on other parameters, and the conditional assignments.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "ClsActions.h"
#include "ClsDeviceBase.h"
#include "ClsTrace.h"

namespace {

// Applies one range record to one target value: bounds, decimals, value, texts, locks or reads,
// depending on other parameters. RangeAction, reached from the multi-action run or through
// RunRangeAction, packs its arguments into a TRange and picks a handler by kind and mode. The
// handlers look up the parameters they depend on through RangeRef, IndexRef or IndexRefAll and
// write straight into the live objects. Many of them overwrite a value only when the run is marked
// as a change, while bounds are mostly set regardless. Exceptions pass through RangeAction to its
// caller.
constexpr const char* RangeMethod = "TParamAction::RunRangeAction";

// An index list whose items must all be numbers.
std::vector<int64_t> StrictIndexList(std::string_view text) {
    std::vector<int64_t> items;
    for (std::string_view item : TValueActions::Items(text, '/')) {
        int32_t v = 0;
        // One bad item rejects the whole list. RangeRWLock and Assign41 parse before they write,
        // so nothing has changed when this throws.
        if (!TDeviceFile::TryInt(item, v))
            throw EActionRule("'" + std::string(item) + "' is not a valid integer");
        items.push_back(v);
    }
    return items;
}

// abs of the low 32 bits; the smallest 32-bit number stays as it is.
int64_t Abs32(int64_t value) {
    // The upper half of a 64-bit value is dropped before the sign is looked at, so 0x100000005
    // gives 5 and -7 gives 7. The smallest number is tested apart because its absolute value does
    // not fit in 32 bits and std::abs would be undefined.
    const int32_t v = static_cast<int32_t>(value);
    return v == INT32_MIN ? v : std::abs(v);
}

} // namespace

// Arguments of one RangeAction call, shared by the handlers. It holds references and plain
// pointers and owns nothing, so it must not outlive the call.
struct TParamAction::TRange {
    // Null in flat mode; handlers test it or fall back to the parameter of X.
    __TParamValues* Target;
    TParamValue& X;
    TActionMulti& M;
    TValueActions::TActionMinMaxRange& R;
    TValueActions* Rules;
    // Passed apart from the record, so handlers must read the mode here and not from R.PropMode,
    // which RunRangeAction's caller need not have used.
    int PropMode;
    int Instance;
    bool Change;
    TMBParamList* Changed;
    // The acting value, which may be null; the assignments that use it then count it as 0.
    TParamValue* Owner;
};

void TParamAction::RunRangeAction(__TParamValues* target, TParamValue* x, TActionMulti* m,
                                  TValueActions* rules, int propMode, int instance, bool change,
                                  TMBParamList* changed, TParamValue* owner, TMBParamList* rerun) {
    if (!x || !m || !m->Range || !Model)
        return;
    try {
        // What a handler changed before it threw stays changed; the exception is traced and does
        // not reach the caller.
        RangeAction(target, *x, *m, *m->Range, rules, propMode, instance, change, changed, owner, rerun);
    } catch (const std::exception& e) {
        QV_TRACE(2, RangeMethod, "Range Action Error : %d, %s", m->Kind, e.what());
    }
}

void TParamAction::RangeAction(__TParamValues* target, TParamValue& x, TActionMulti& m,
                               TValueActions::TActionMinMaxRange& r, TValueActions* rules, int propMode,
                               int instance, bool change, TMBParamList* changed, TParamValue* owner,
                               TMBParamList*) {
    // Handlers test for modes 0 and 1 and treat the remainder as mode 2, so other numbers have to
    // be turned away here.
    if (propMode < 0 || propMode > 2)
        return;
    TRange a{target, x, m, r, rules, propMode, instance, change, changed, owner};
    const bool pm0 = propMode == 0, pm1 = propMode == 1, pm2 = propMode == 2;
    switch (m.Kind) {
    case 27:
        RangeByCondition(a);
        return;
    case 43:
        // Shares the code of kind 27 but runs in mode 2 alone, where it can also set the unit
        // text.
        if (pm2)
            RangeByCondition(a);
        return;
    case 28:
        if (!pm2)
            RangeDecimalsFollow(a);
        return;
    case 29:
        RangeRerun(a);
        return;
    case 31:
        RangeValueByCondition(a);
        return;
    case 32:
    case 45:
        if (pm1)
            RangeText(a);
        return;
    case 36:
        if (pm0) {
            // The other parameter's value is used as a position in its own value list, and the
            // name found there becomes the unit.
            const TParamValue& s = *ParamValue(r.pIndex);
            x.Param->Unit = s.Param->ValueList[static_cast<int32_t>(s.Value)].Name;
        }
        return;
    case 37:
        RangeCopy(a);
        return;
    case 38:
        if (!pm0)
            RangeCopyChanged(a);
        return;
    case 39:
        if (!pm2)
            RangeRWLock(a);
        return;
    case 40:
        RangeRead(a);
        return;
    case 41:
        if (!pm1)
            Assign41(a);
        return;
    case 42:
        if (!pm1)
            Assign42(a);
        return;
    case 46:
        // In mode 0 the message appears only on a change, in mode 1 on each run. The user's answer
        // is not used, so it cannot hold back other actions.
        if (!pm2 && (pm1 || change) && Messages.MsgBoxOkCancel)
            Messages.MsgBoxOkCancel(Messages.Object, r.Min1, Text(23, "OK"), Text(24, "Cancel"),
                                    TDeviceFile::IntDef(r.Max1, 0), pm0 ? 2 : 1);
        return;
    default:
        return;
    }
}

TParamValue* TParamAction::IndexRef(const TRange& a, int index) const {
    __TParamValues* g = FindItem(index);
    return g ? GroupValue(*g, a.Instance) : nullptr;
}

std::vector<TParamValue*> TParamAction::IndexRefAll(int index) const {
    __TParamValues* g = FindItem(index);
    // An unknown index gives an empty list instead of an error, so callers that loop over the
    // result simply do nothing.
    return g ? GroupValues(*g) : std::vector<TParamValue*>();
}

TParamValue* TParamAction::RangeRef(const TRange& a, int ref) const {
    // The same reference number is a position among the parameter values in mode 0 and a group
    // index in the other modes. The group lookup can return null, which callers have to test.
    return a.PropMode == 0 ? ParamValue(ref) : IndexRef(a, ref);
}

void TParamAction::ApplyRangeSet(TRange& a, int set) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    // Set 0 takes the first group of record fields and any other number the second, so callers
    // pass 0 or 1.
    const bool first = set == 0;
    // Both bounds are read before the value changes.
    float lo = static_cast<float>(ToFloat(first ? r.Min1 : r.Min2));
    float hi = static_cast<float>(ToFloat(first ? r.Max1 : r.Max2));
    const int32_t use = first ? r.Use1 : r.Use2;
    const bool simple = (first ? r.Simple : r.Simple2) != 0;
    const int d = first ? r.Decimal : r.Decimal2;
    TParamValue& x = a.X;
    // Use 0 puts the value on the lower bound and 1 on the upper one; another number leaves the
    // value alone, as does a run that is not a change.
    const bool setValue = a.Change && (use == 0 || use == 1);
    x.Simple = simple ? 1 : 0;
    x.RangeSet = 1;
    x.Decimal = d;
    double scale = 1;
    if (d != 0 && !simple) {
        // The nudge away from zero protects the last digit: 2.3 as a float is slightly below 2.3,
        // and ten times that would truncate to 22. With one decimal the step is 0.01, so 2.31
        // becomes 23.1 and the value 23. Min and Max keep the small excess.
        const float step = static_cast<float>(1.0 / Pow10(d + 1));
        lo = lo > 0 ? lo + step : lo - step;
        hi = hi > 0 ? hi + step : hi - step;
        scale = Pow10(d);
    }
    if (setValue)
        x.Value = Trunc(scale * (use == 0 ? lo : hi));
    x.Min = scale * lo;
    x.Max = scale * hi;
}

void TParamAction::RangeByCondition(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    if (a.PropMode == 0) {
        const std::vector<int64_t> compare = TValueActions::IndexList(r.UnitIndex);
        int set = 1;
        for (const int64_t c : TValueActions::IndexList(r.sIndex))
            if (Contains(compare, static_cast<int32_t>(ParamValue(static_cast<int>(c))->Value))) {
                set = 0;
                break;
            }
        ApplyRangeSet(a, set);
        return;
    }
    if (a.PropMode == 1) {
        const std::vector<int64_t> numbers = TValueActions::IndexList(r.sIndex);
        // Runs once per value of the condition group and overwrites the range each time, so with
        // several blocks the last one decides.
        for (TParamValue* c : IndexRefAll(r.pIndex))
            ApplyRangeSet(a, Contains(numbers, c->Value) ? 0 : 1);
        return;
    }
    const std::vector<int64_t> selector = TValueActions::IndexList(r.sIndex);
    const TParamValue* c = selector.empty() ? nullptr : IndexRef(a, static_cast<int>(selector[0]));
    // Mode 2 works in two steps: the first parameter in sIndex must hold a listed value, or
    // nothing happens, and then the value of the parameter at pIndex picks the set. A pIndex of -1
    // means the first set.
    if (!c || !Contains(TValueActions::IndexList(r.UnitIndex), c->Value))
        return;
    const TParamValue* s = r.pIndex == -1 ? nullptr : IndexRef(a, r.pIndex);
    if (r.pIndex != -1 && !s)
        return;
    const int64_t set = s ? s->Value : 0;
    // Only two sets can be chosen here, so any other selector value is traced and leaves the range
    // alone instead of falling into the second set.
    if (set != 0 && set != 1) {
        QV_TRACE(3, RangeMethod, "no range set %lld in %s", static_cast<long long>(set), a.X.Param->Name.c_str());
        return;
    }
    // The unit text is looked up first, so that a bad selector changes nothing.
    const std::string* unit = nullptr;
    if (a.M.Kind == 43 && s)
        unit = &s->Param->ValueList[static_cast<int32_t>(set)].Name;
    ApplyRangeSet(a, static_cast<int>(set));
    if (r.Simple3 != 0)
        a.X.Span = std::fabs(a.X.Max - a.X.Min);
    if (unit)
        a.X.Param->Unit = *unit;
}

void TParamAction::RangeDecimalsFollow(TRange& a) {
    int32_t most = 0;
    uint8_t simple = 0;
    for (const int64_t c : TValueActions::IndexList(a.R.sIndex)) {
        const TParamValue* v = RangeRef(a, static_cast<int>(c));
        if (!v)
            return;
        // Takes the largest decimal count among the listed parameters, and the simple flag from
        // the first one that has it. If none has decimals, both results are 0. A missing parameter
        // ends the action before the target is touched.
        if (v->Decimal > most) {
            most = v->Decimal;
            simple = v->Simple;
        }
    }
    TParamValue& x = a.X;
    if (a.Change) {
        bool rescaled = true;
        // The number is converted only between no decimals and some: 5 becomes 500 when two
        // decimals appear, and 512 becomes 5 when two vanish. From one decimal to two the digits
        // stay and just the decimal count changes.
        if (most >= 1 && x.Decimal == 0)
            x.Value = Trunc(x.Value * Pow10(most));
        else if (x.Decimal > 0 && most == 0)
            x.Value = Trunc(x.Value / Pow10(x.Decimal));
        else
            rescaled = false;
        if (rescaled)
            x.RawValue = x.Value;
    }
    x.Decimal = most;
    x.Simple = simple;
}

void TParamAction::RangeRerun(TRange& a) {
    if (!a.Change)
        return;
    const TValueActions::TActionMinMaxRange& r = a.R;
    const auto run = [&](TParamValue* v, TValueActions* rules, bool change, int instance) {
        // The parameter whose change started the run is passed over, so its own rules are not
        // started again from here.
        if (v->Param != a.Changed && rules)
            SetActionRun(v->Param, v, v->Param->ActionKind, rules, instance, change, a.Changed, nullptr);
    };
    const auto ownOr = [&](TParamValue* v) {
        // Rules attached to the parameter come first; GetAction is asked only when there are none.
        // For blocks of a list group the code below goes to GetAction directly, because there the
        // rules are picked per value.
        return v->Param->ValueActions ? v->Param->ValueActions : GetAction(*v, *v->Param);
    };
    for (const int64_t c : TValueActions::IndexList(r.sIndex)) {
        const int index = static_cast<int>(c);
        if (a.PropMode == 0) {
            TParamValue* v = ParamValue(index);
            run(v, ownOr(v), r.Use2 != 0, a.Instance);
            continue;
        }
        __TParamValues* g = FindItem(index);
        // A missing group ends the whole list, so indexes after it are not rerun either.
        if (!g)
            return;
        if (a.PropMode == 2) {
            TParamValue* v = GroupValue(*g, a.Instance);
            run(v, ownOr(v), r.Use2 != 0, a.Instance);
        } else if (!g->ListGroup) {
            run(&g->Value, ownOr(&g->Value), a.Change, a.Instance);
        } else if (r.Use1 != 0) {
            const int selected = Model->GetOwnerListIndex(index);
            TParamValue* v = g->Values[selected];
            run(v, GetAction(*v, *v->Param), r.Use2 != 0, selected);
        } else {
            for (TParamValue* v : GroupValues(*g))
                run(v, GetAction(*v, *v->Param), r.Use2 != 0, a.Instance);
        }
    }
}

void TParamAction::RangeValueByCondition(TRange& a) {
    if (!a.Change)
        return;
    const TValueActions::TActionMinMaxRange& r = a.R;
    const int op = r.pIndex;
    // Position in the candidate array below: 0 when a condition holds and 1 when none does.
    int result = 1;
    bool instanceMatch = false;
    const std::vector<std::string_view> compare = TValueActions::Items(r.UnitIndex, '/');
    for (const int64_t c : TValueActions::IndexList(r.sIndex)) {
        const TParamValue* cv = RangeRef(a, static_cast<int>(c));
        if (!cv)
            return;
        const int32_t value = static_cast<int32_t>(cv->Value);
        int n = 0, differences = 0;
        for (std::string_view item : compare) {
            int64_t v = TDeviceFile::IntDef(item, -1);
            ++n;
            // Compare items are written as shown on screen, so outside mode 0 they are scaled to
            // the condition's decimals: item 5 matches the stored value 50 at one decimal.
            if (a.PropMode != 0 && cv->Decimal > 0 && !cv->Simple)
                v = Trunc(v * Pow10(cv->Decimal));
            // Operators -1 and 0 look for an equal item, 1 wants the value to differ from all of
            // them, and 4 and 5 compare the items with the instance number instead of the value.
            // The listed conditions are alternatives: the first that holds ends the loop.
            if ((op == -1 || op == 0) && value == v) {
                result = 0;
                break;
            }
            if (op == 1 && value != v)
                ++differences;
            if ((op == 4 || op == 5) && TDeviceFile::IntDef(item, -1) == a.Instance) {
                result = 0;
                instanceMatch = true;
                break;
            }
        }
        // Holds when no item was equal. If the compare list yields no items, both counters are 0
        // and this holds as well.
        if (op == 1 && differences == n)
            result = 0;
        if (result == 0)
            break;
    }
    const int32_t afterMatch = TDeviceFile::IntDef(r.Min2, -1);
    // One value written: decimals after an instance match, scaled when the value is.
    const auto write = [&](TParamValue& y, double candidate, bool scaled) {
        // The decimals must be set before the scaling that uses them. With Min2 at 2, a candidate
        // of 1.5 after an instance match is stored as 150. A Min2 that is not a number sets
        // Decimal to -1, and then nothing is scaled.
        if (scaled && instanceMatch)
            y.Decimal = afterMatch;
        if (scaled && y.Decimal > 0 && !y.Simple)
            candidate *= Pow10(y.Decimal);
        y.Value = Trunc(candidate);
    };
    // This case replaces the candidate values by two pair lists: if at least one pair in Max1
    // names a parameter holding the given number, each usable pair in Min1 writes its number to
    // the parameter it names. The target value itself is not written unless a pair names it.
    if (a.PropMode == 0 && op == 5) {
        bool holds = false;
        for (const TValueActions::TPairText& pair : TValueActions::PairItems(r.Max1)) {
            const int32_t ref = TDeviceFile::IntDef(pair.Ref, -1);
            if (pair.Slash && ref >= 0)
                holds = holds || ParamValue(ref)->Value == TDeviceFile::IntDef(pair.Number, -100);
        }
        if (!holds)
            return;
        for (const TValueActions::TPairText& pair : TValueActions::PairItems(r.Min1)) {
            const int32_t ref = TDeviceFile::IntDef(pair.Ref, -1);
            if (pair.Slash && ref >= 0)
                write(*ParamValue(ref), TDeviceFile::IntDef(pair.Number, -100), true);
        }
        return;
    }
    const std::vector<std::string_view> items = TValueActions::Items(r.Min1, '/');
    double candidates[2] = {0, 0};
    int given = 0;
    for (std::string_view item : items)
        if (given < 2)
            candidates[given++] = ToFloat(item);
    if (items.size() > 2)
        QV_TRACE(3, RangeMethod, "more than two values in %s; the first two count", r.Min1.c_str());
    if (a.PropMode == 1 && items.empty() && !r.Min1.empty()) {
        candidates[0] = TDeviceFile::IntDef(r.Min1, -1);
        given = 1;
    }
    if (given == 1 && result == 1)
        return;
    const double candidate = candidates[result];
    // Mode 1 writes to all values of the target group, not just to the one passed in. In modes 1
    // and 2 a list parameter gets the number unscaled and keeps its decimals, since its value is a
    // list entry and not a measured size.
    if (a.PropMode == 1) {
        if (a.Target)
            for (TParamValue* y : GroupValues(*a.Target))
                write(*y, candidate, a.Target->Param->EffectiveType() != dtList);
    } else if (a.PropMode == 2) {
        if (op != 5)
            write(a.X, candidate, (a.Target ? *a.Target->Param : *a.X.Param).EffectiveType() != dtList);
    } else {
        write(a.X, candidate, true);
    }
}

void TParamAction::RangeText(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    const bool format = a.M.Kind == 32;
    const bool oneInteger = HasOneIntConversion(r.UnitIndex);
    // The texts go to the values of the group at pIndex, not to the target value, and are built
    // from the raw value cut to 32 bits.
    for (TParamValue* y : IndexRefAll(r.pIndex)) {
        const int32_t raw = static_cast<int32_t>(y->RawValue);
        if (format) {
            // A text from the file is a format only when it takes exactly this one integer.
            y->Display = oneInteger ? FormatText(r.UnitIndex, raw) : r.UnitIndex;
            y->Decimal = -1;
            if (r.Decimal != 0)
                y->Mask = r.Min1;
        } else {
            y->Display = FormatDecimal(r.Max1, raw);
            // Marks the second kind of text display, with the two texts kept beside it; -1 above
            // marks a finished text.
            y->Decimal = -2;
            y->Text1 = r.Min1;
            y->Text2 = r.Max1;
        }
    }
}

void TParamAction::RangeCopy(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    TParamValue& x = a.X;
    std::vector<TParamValue*> sources;
    bool ungrouped = false;
    if (a.PropMode == 1) {
        __TParamValues* g = FindItem(r.pIndex);
        ungrouped = g && !g->ListGroup;
        sources = IndexRefAll(r.pIndex);
    } else if (TParamValue* s = RangeRef(a, r.pIndex)) {
        sources = {s};
    }
    for (TParamValue* s : sources) {
        // Decimal is no decimal count here but selects what is copied. Cases 0 to 2 write the
        // value and need a change; cases 3 to 7 set bounds and apply on any run. With several
        // sources in mode 1 the last one wins.
        switch (r.Decimal) {
        case 0:
            if (a.Change) {
                x.Value = s->Value;
                x.RawValue = a.PropMode == 0 ? s->Value : s->RawValue;
            }
            break;
        case 1:
        case 2:
            if (a.Change) {
                // For a source without blocks in mode 1 the bounds are taken as named. In the
                // other cases the larger or smaller of the two is used, so a source whose bounds
                // are swapped still gives the right end.
                const double bound =
                    ungrouped ? (r.Decimal == 1 ? s->Max : s->Min)
                              : (r.Decimal == 1 ? std::max(s->Min, s->Max) : std::min(s->Min, s->Max));
                x.Value = x.RawValue = Trunc(bound);
            }
            break;
        case 3:
            x.Max = static_cast<double>(s->Value);
            break;
        case 4:
            x.Min = static_cast<double>(s->Value);
            break;
        case 5:
            // Mode 0 renews the source's span first, while the other modes rely on the one stored
            // earlier. A source from -20 to 80 has span 100 and gives the target -100 to 100.
            if (a.PropMode == 0)
                s->Span = std::fabs(s->Max - s->Min);
            x.Min = -s->Span;
            x.Max = s->Span;
            break;
        case 6:
            x.Min = s->Min;
            x.Max = s->Max;
            break;
        case 7: {
            if (a.PropMode == 1)
                break;
            const TParamValue* high = RangeRef(a, r.Max_1);
            const TParamValue* low = RangeRef(a, r.Min_1);
            if (!high || !low)
                break;
            // The span is the distance between two other parameters: values 80 and 20 give 60, so
            // the target runs from -60 to 60. It is also stored in the source, where case 5 can
            // pick it up later.
            s->Span = std::fabs(static_cast<double>(high->Value - low->Value));
            x.Min = -s->Span;
            x.Max = s->Span;
            break;
        }
        default:
            break;
        }
    }
}

void TParamAction::RangeCopyChanged(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    if (!a.Change || !a.Changed)
        return;
    const TParamValue* condition = nullptr;
    const TParamValue* source = nullptr;
    if (a.PropMode == 1) {
        __TParamValues* g = FindItem(r.pIndex);
        // Mode 1 accepts just a condition without blocks, as there would be no way to tell which
        // block counts. The changed parameter is then read by position, while mode 2 reads both
        // through the current instance.
        if (!g || g->ListGroup)
            return;
        condition = &g->Value;
        source = ParamValue(a.Changed->ParamIndex);
    } else {
        condition = IndexRef(a, r.pIndex);
        source = IndexRef(a, a.Changed->ParamIndex);
    }
    if (condition && source && Contains(TValueActions::IndexList(r.sIndex), condition->Value)) {
        a.X.Value = source->Value;
        a.X.RawValue = source->RawValue;
    }
}

void TParamAction::RangeRWLock(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    const std::vector<int64_t> numbers = StrictIndexList(r.sIndex);
    const std::vector<TParamValue*> conditions =
        a.PropMode == 0 ? std::vector<TParamValue*>{ParamValue(r.pIndex)} : IndexRefAll(r.pIndex);
    TParamValue& x = a.X;
    for (const TParamValue* c : conditions) {
        // With Decimal as the priority, a lock from 1 up to that number keeps the value, and no
        // lock or a higher number lets the change through. The lock is tested again for each
        // condition, since the one before may have altered it.
        if (!Contains(numbers, c->Value) || !(x.RWLock < 1 || x.RWLock >= r.Decimal + 1))
            continue;
        x.RWMode = r.Decimal2;
        LockFor(x, r.Decimal2, r.Decimal);
    }
}

void TParamAction::RangeRead(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    if (!a.Change)
        return;
    const std::vector<int64_t> numbers = TValueActions::IndexList(r.sIndex);
    TMBParamList& p = *a.X.Param;
    if (a.PropMode == 1) {
        for (const TParamValue* c : IndexRefAll(r.pIndex))
            if (Contains(numbers, c->Value) && ParamRead.Function)
                ParamRead.Function(ParamRead.Object, p.ParamIndex);
        return;
    }
    if (Offline)
        return;
    const TParamValue* c = RangeRef(a, r.pIndex);
    if (!c || !Contains(numbers, c->Value))
        return;
    // The read lands in this value, at the address of its own shown entry.
    const int key = ShownKey(p.ParamIndex, a.X.ListPos);
    // The key is an index into the shown list below, so this test comes before a thread is made or
    // an address read.
    if (key < 0)
        throw EActionRule("parameter " + p.Name + " is not shown; it cannot be read");
    // Reads share the last thread as long as it is still in the list. One that has left it may
    // have ended, so a new thread is made instead.
    const bool listed = LastReadProp && ReadProps && ReadProps->IndexOf(LastReadProp) >= 0;
    if (!listed)
        LastReadProp = MakeReadThread();
    ReadAccess.AddReadItem(LastReadProp, p.R, Model->ShownList.UI[key].Address, p.Size, r.Decimal, key,
                           std::string(), &a.X);
}

bool TParamAction::PairsHold(const TRange& a, const std::string& text, bool& ended) const {
    for (const TValueActions::TPairText& pair : TValueActions::PairItems(text)) {
        const int32_t ref = TDeviceFile::IntDef(pair.Ref, -1);
        // Pairs without a slash or a usable reference are skipped, so a text with no usable pair
        // holds. All remaining pairs must match, and a number that cannot be read is compared as
        // -100.
        if (!pair.Slash || ref < 0)
            continue;
        const TParamValue* v = RangeRef(a, ref);
        if (!v) {
            // Tells a missing parameter apart from a pair that does not match. The flag is set but
            // never cleared here, so the caller has to start it at false.
            ended = true;
            return false;
        }
        if (v->Value != TDeviceFile::IntDef(pair.Number, -100))
            return false;
    }
    return true;
}

void TParamAction::Assign41(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    TParamValue* s = RangeRef(a, r.Decimal);
    if (!s)
        return;
    bool holds = false;
    // A comma marks a list of parameter and number pairs. Without one the text is a list of
    // numbers for the source value, which is looked at in mode 2 only; in mode 0 such a text never
    // holds and nothing is assigned.
    if (r.sIndex.find(',') != std::string::npos) {
        bool ended = false;
        holds = PairsHold(a, r.sIndex, ended);
        if (ended)
            return;
    } else if (a.PropMode == 2) {
        holds = Contains(StrictIndexList(r.sIndex), s->Value);
    }
    const int sub = r.pIndex;
    // Sub-modes 0 to 7 write the value and so need a change. From 8 on they set bounds and apply
    // on any run.
    if (!holds || (sub >= 0 && sub <= 7 && !a.Change))
        return;
    TParamValue& x = a.X;
    const bool pm0 = a.PropMode == 0;
    switch (sub) {
    case 0:
        x.Value = s->Value;
        return;
    case 1:
        x.Value = TDeviceFile::IntDef(r.Min1, 0);
        return;
    case 2:
        x.Value = Abs32(s->Value);
        return;
    case 3:
        // Mode 0 takes the bound from the source parameter, mode 2 from the target itself.
        x.Value = Trunc(pm0 ? s->Max : x.Max);
        return;
    case 4:
        x.Value = Trunc(pm0 ? s->Min : x.Min);
        return;
    case 5:
        if (const TParamValue* v = IndexRef(a, TDeviceFile::IntDef(r.Min1, -1)))
            x.Value = v->Value;
        return;
    case 6:
    case 7: {
        const bool largest = sub == 6;
        // The start value is also a limit: a value has to lie above -9999999, or below 9999999 for
        // the smallest, to be taken. If none does, the target keeps its value.
        int64_t best = largest ? -9999999 : 9999999;
        bool found = false;
        for (const int64_t index : TValueActions::IndexList(r.Min1)) {
            const std::vector<TParamValue*> values =
                pm0 ? IndexRefAll(static_cast<int>(index))
                    : std::vector<TParamValue*>{IndexRef(a, static_cast<int>(index))};
            for (const TParamValue* v : values)
                if (v && (largest ? v->Value > best : v->Value < best)) {
                    best = v->Value;
                    found = true;
                }
        }
        if (found)
            x.Value = best;
        return;
    }
    case 8:
    case 9:
        AssignBound(a, sub == 8);
        return;
    case 10:
        x.Min = static_cast<double>(a.Owner ? a.Owner->Value : 0);
        // The value is moved up to the new bound even when the run is not a change, so it cannot
        // be left below the range.
        if (x.Value < x.Min)
            x.Value = Trunc(x.Min);
        return;
    case 11:
        x.Max = static_cast<double>(a.Owner ? a.Owner->Value : 0);
        if (x.Value > x.Max)
            x.Value = Trunc(x.Max);
        return;
    default:
        if (sub >= 12 && sub <= 19)
            AssignSpan(a);
        return;
    }
}

void TParamAction::AssignBound(TRange& a, bool largest) {
    const TParamValue* best = nullptr;
    int64_t start = largest ? -9999999 : 9999999;
    for (const int64_t index : TValueActions::IndexList(a.R.Min1)) {
        const std::vector<TParamValue*> values =
            a.PropMode == 0 ? IndexRefAll(static_cast<int>(index))
                            : std::vector<TParamValue*>{IndexRef(a, static_cast<int>(index))};
        for (const TParamValue* v : values) {
            // Disabled parameters do not count. If no enabled one is found, the target keeps its
            // range and decimals.
            if (!v || v->Enable == 0)
                continue;
            const int64_t bound = best ? best->Value : start;
            if (largest ? v->Value > bound : v->Value < bound)
                best = v;
        }
    }
    if (!best)
        return;
    TParamValue& x = a.X;
    const int p = x.Decimal - best->Decimal;
    if (!x.Simple)
        x.Value = p < 1 ? Trunc(x.Value * Pow10(-p)) : Trunc(x.Value / Pow10(p));
    x.Decimal = best->Decimal;
    // The range is symmetric around zero: a chosen value of 300 gives -300 to 300.
    x.Min = static_cast<double>(-best->Value);
    x.Max = static_cast<double>(best->Value);
}

void TParamAction::AssignSpan(TRange& a) {
    const int sub = a.R.pIndex;
    const TParamValue* low = IndexRef(a, a.R.Min_1);
    const TParamValue* high = IndexRef(a, a.R.Max_1);
    if (!low || !high)
        return;
    const double p1 = static_cast<double>(low->Value), p2 = static_cast<double>(high->Value);
    const double span = static_cast<float>(std::fabs(p2 - p1));
    const double s = a.Owner ? static_cast<float>(a.Owner->Value / Pow10(a.Owner->Decimal)) : 0.0;
    // Models whose name contains this text get a lower bound without the five percent margin in
    // kinds 3 and 4, and in kind 2 only in mode 2.
    const bool av = ModelName.find("AV") != std::string::npos;
    // Sub-modes of the two families: flat positions 12 to 14, block references 14 to 19.
    const int kind = a.PropMode == 0 ? sub - 12 : sub - 14;
    double min = 0, max = 0;
    switch (kind) {
    case 0:
        min = -span;
        max = span;
        break;
    case 1:
        // With low 100 and high 500 the span is 400, so the range is 81 to 540, and the next kind
        // gives 80 to 539. The shift by 1 sets the two ranges one count apart at both ends.
        min = p1 - span * 0.05 + 1;
        max = p2 + span * 0.1;
        break;
    case 2:
        min = a.PropMode == 2 && av ? p1 : p1 - span * 0.05;
        max = p2 + span * 0.1 - 1;
        break;
    case 3:
        min = av ? p1 : p1 - s * 0.05 * span;
        // The acting value, without its decimals, scales the span: 10 at one decimal is 1.0, so
        // low 100 and span 400 give a Max of 539. The result is capped at 9999.
        max = std::min(9999.0, s * 1.1 * span + p1 - 1);
        break;
    case 4:
        min = av ? p1 + 1 : p1 - s * 0.05 * span + 1;
        max = std::min(9999.0, s * 1.1 * span + p1);
        break;
    case 5:
        min = 1;
        max = span * 0.1 - 1;
        break;
    default:
        return;
    }
    // Mode 0 knows just the first three kinds. The test stands before the two writes, so a higher
    // sub-mode leaves the target's bounds unchanged.
    if (a.PropMode == 0 && kind > 2)
        return;
    a.X.Min = min;
    a.X.Max = max;
}

void TParamAction::Assign42(TRange& a) {
    const TValueActions::TActionMinMaxRange& r = a.R;
    if (!a.Change)
        return;
    if (r.sIndex.find(',') != std::string::npos) {
        bool ended = false;
        // A missing parameter and a pair that does not match end the action alike, so the flag is
        // not looked at. A text without a comma sets no condition.
        if (!PairsHold(a, r.sIndex, ended))
            return;
    }
    const TParamValue* s = RangeRef(a, r.Decimal);
    if (!s)
        return;
    std::string lower = r.Min1;
    // The character goes through unsigned char because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Sub-mode 0 acts on a positive source and 1 on a negative one; zero triggers neither. Without
    // a text in Min1 the source value is copied, otherwise the number in Min1 is written. For a
    // negative source, "abs" in any letter case turns -40 into 40.
    if (r.pIndex == 0 && s->Value > 0)
        a.X.Value = r.Min1.empty() ? s->Value : TDeviceFile::IntDef(r.Min1, 0);
    else if (r.pIndex == 1 && s->Value < 0)
        a.X.Value = r.Min1.empty()   ? s->Value
                    : lower == "abs" ? Abs32(s->Value)
                                     : TDeviceFile::IntDef(r.Min1, 0);
}
