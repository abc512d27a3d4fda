// List actions: the rules of a list parameter's current entry change other parameters' choice
// lists, value lists, shown groups and enable states.
#include <algorithm>

#include "ClsActions.h"
#include "ClsDeviceBase.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"

namespace {

constexpr const char* ListMethod = "TParamAction::SetListAction";

TPropChoices NamesOf(const TParamAction::TListPairs& pairs) {
    TPropChoices names;
    for (const auto& pair : pairs)
        names.push_back(pair.Name);
    return names;
}

int32_t ToInt32(int64_t v) {
    // Clamping comes before the cast so that a large number saturates instead of wrapping:
    // 3000000000 becomes 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

void TParamAction::ClearListActions(TMBParamList* p) {
    if (!p)
        return;
    try {
        // Throws while one of these rule sets is running. The catch below only traces it, so
        // callers get no sign that nothing was emptied.
        CheckNotRunning(*p);
        if (p->ValueActions) {
            p->ValueActions->Empty();
            return;
        }
        for (int i = p->ValueList.count - 1; i >= 0; --i)
            if (p->ValueList[i].Actions)
                p->ValueList[i].Actions->Empty();
    } catch (const std::exception& e) {
        QV_TRACE(2, "TParamAction::ClearListActions", "List Action Error : %s, %s", p->Name.c_str(),
                 e.what());
    }
}

void TParamAction::RebuildChoices(TPropValue& row, const TMBParamList& p, int group) const {
    TPropChoices names;
    int counter = 0;
    for (const TListTypeValue& e : p.ValueList) {
        // An entry named "-" separates groups, counted from 0. With A, B, -, C, D, group 0 gives A
        // and B, and group 1 gives C and D. Group -1 stops at the first entry and leaves no
        // choices.
        if (e.Name == "-") {
            if (++counter > group)
                break;
            continue;
        }
        if (counter > group)
            break;
        if (counter == group)
            names.push_back(e.Name);
    }
    // ItemIndex is not adjusted, so a caller that shortens the list has to check the selection
    // itself.
    row.Choices() = std::move(names);
}

void TParamAction::GiveValueList(TMBParamList& f, const TListPairs& pairs, double scale) {
    // The pairs can belong to a rule set that is running now. If that set hung on f's own entries,
    // clearing the list would free it in mid-use, so this check must come before any change.
    CheckNotRunning(f);
    // Values of this unit that pointed into the old list forget it.
    if (Groups)
        for (__TParamValues* g : *Groups)
            for (TParamValue* v : GroupValues(*g))
                if (v->Param == &f)
                    v->CurList.Clear();
    if (Values)
        for (TParamValue* v : *Values)
            if (v && v->Param == &f)
                v->CurList.Clear();
    // This must follow the CurList clearing above, or values would still point at entries that are
    // gone.
    f.ClearValueList();
    // Each number is scaled, truncated toward zero and clamped to 32 bits: 5 with scale 100 is
    // stored as 500.
    for (const auto& pair : pairs)
        f.AddListValue(pair.Name, ToInt32(Trunc(pair.Value * scale)));
}

void TParamAction::SetListAction(TMBParamList* p, TParamValue* v) {
    // Only rules of value-list entries run here; a parameter with its own rule set is left out.
    if (!p || !v || !Model || p->ValueActions)
        return;
    try {
        TValueActions* a = GetAction(*v, *p);
        if (!a)
            return;
        // Marks the rule set as running until the block ends, which is what CheckNotRunning relies
        // on to protect it.
        TRunScope scope(*this, a);
        if (p->ActionKind == 4 && a->ListChange) {
            for (int k = 0; k < a->ListChange->count; ++k) {
                TValueActions::TActionListChange& l = (*a->ListChange)[k];
                if (l.Target < 0)
                    continue;
                // Each rule has its own try, so one that throws is traced with its position and
                // the next still runs.
                try {
                    ListChangeRule(*a, l);
                } catch (const std::exception& e) {
                    QV_TRACE(2, ListMethod, "List Action Error : %d, %s, %s", k, p->Name.c_str(), e.what());
                }
            }
        } else if (p->ActionKind == 11 && a->Multi) {
            for (int k = 0; k < a->Multi->count; ++k) {
                try {
                    // False ends the whole run, whereas a thrown error skips just this rule.
                    if (!ListMulti(*v, *a, *(*a->Multi)[k]))
                        return;
                } catch (const std::exception& e) {
                    QV_TRACE(2, ListMethod, "List Action Error : %d, %s, %s", k, p->Name.c_str(), e.what());
                }
            }
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, ListMethod, "List Action Error : %s, %s", p->Name.c_str(), e.what());
    }
}

void TParamAction::ListChangeRule(TValueActions& a, TValueActions::TActionListChange& l) {
    // A nonzero mode changes only the choices shown in the row; mode 0 also replaces the target's
    // value list.
    if (a.Mode != 0) {
        TPropValue* row = WorkRow(l.Target);
        if (!row)
            throw EActionRule("no row for parameter " + std::to_string(l.Target));
        if (!SameChoices(row, l.List))
            row->Choices() = NamesOf(l.List);
        return;
    }
    TMBParamList& t = *Model->Params[l.Target];
    TPropValue& row = *Model->WorkRows[t.RowIndex];
    // Equal names end the rule here, so repeating it neither rebuilds the value list nor empties
    // the rules of its entries.
    if (SameChoices(&row, l.List))
        return;
    // Checked before the row is touched, so that a refusal leaves choices and value list matching.
    CheckNotRunning(t);
    row.Choices() = NamesOf(l.List);
    ClearListActions(&t);
    GiveValueList(t, l.List, 1.0);
}

bool TParamAction::ListMulti(TParamValue& v, TValueActions& a, TActionMulti& m) {
    const bool flat = a.Mode == 0;
    const int kind = m.Kind;
    // Kinds not handled here count as done, so the run goes on. Kind 51 is taken only in the group
    // modes.
    if (kind != 4 && kind != 20 && kind != 26 && (flat || kind != 51))
        return true;
    if (m.Target < 0)
        return true;
    if (kind == 51) {
        if (!FindItem(m.Target))
            return false;
        return MultiModelSegment(m);
    }
    __TParamValues* e = nullptr;
    TParamValue* w = nullptr;
    if (flat) {
        // A missing value throws here, which skips one rule; a missing group in the branch below
        // ends the run.
        w = ParamValue(m.Target);
    } else {
        e = FindItem(m.Target);
        if (!e)
            return false;
        int block = v.ListPos;
        // When the acting value has no block, the choice selected in the row of the target's owner
        // picks it. Without such a row the block stays -1, which GroupValue refuses for a
        // list-group row.
        if (block < 0 && e->ListGroup) {
            const TPropValue* ownerRow = e->Param->Owner ? WorkRow(e->Param->Owner->ParamIndex) : nullptr;
            block = ownerRow ? ownerRow->ItemIndex : -1;
        }
        w = GroupValue(*e, block);
    }
    TMBParamList& f = *w->Param;
    TPropValue& row = *Model->WorkRows[f.RowIndex];
    if (kind == 4) {
        if (!m.ListChange)
            throw EActionRule("list change without its list");
        const TValueActions::TActionListChange& l = *m.ListChange;
        CheckNotRunning(f);
        // Values with decimals are stored as whole numbers, so list type 0 scales the entries to
        // match: with Decimal 2, an entry of 5 becomes 500. Simple values and other list types are
        // taken as they are.
        const double scale = l.ListType == 0 && !w->Simple ? Pow10(w->Decimal) : 1.0;
        if (l.ListType != 0 && flat)
            ClearListActions(&f);
        f.ParamTypeOverride = dtList;
        GiveValueList(f, l.List, scale);
        row.Kind = l.ListType != 0 ? ptComboEdit : ptCombobox;
        if (l.ListType != 0 && !flat)
            row.ItemIndex = -1;
        row.Choices() = NamesOf(l.List);
        if (w->ActState == 3)
            w->ActState = 1;
        return true;
    }
    if (kind == 20) {
        if (!m.IndexChange)
            throw EActionRule("group change without its index");
        w->ListSelect = m.IndexChange->Index;
        RebuildChoices(row, f, w->ListSelect);
        return true;
    }
    if (!m.Condition)
        throw EActionRule("group condition without its record");
    const TValueActions::TActionConditionEnDi& c = *m.Condition;
    const std::vector<int64_t> groups = TValueActions::IndexList(c.Group);
    // The first number is the group to show when the condition holds, the last the one when it
    // does not. A single number leaves the other case at -1, which empties the choices.
    const int32_t holding = groups.empty() ? -1 : static_cast<int32_t>(groups.front());
    const int32_t other = groups.size() > 1 ? static_cast<int32_t>(groups.back()) : -1;
    const std::vector<int64_t> items = TValueActions::IndexList(c.Condition);
    for (const int64_t index : TValueActions::IndexList(c.sIndex)) {
        TParamValue* cv = nullptr;
        if (flat) {
            cv = ParamValue(static_cast<int>(index));
        } else {
            __TParamValues* g = FindItem(static_cast<int>(index));
            if (!g)
                break;
            cv = GroupValue(*g, v.ListPos);
        }
        // The test uses the position of the selected list entry, not the raw value.
        const bool holds = Contains(items, GetAction2(*cv, *cv->Param));
        // In the group modes all blocks of the target are set and the loop goes on, so the last
        // index decides. In flat mode the first condition that holds ends the search.
        if (!flat) {
            for (TParamValue* y : GroupValues(*e))
                y->ListSelect = holds ? holding : other;
            continue;
        }
        w->ListSelect = holds ? holding : other;
        if (holds)
            break;
    }
    RebuildChoices(row, f, w->ListSelect);
    // The new group may be shorter than the old selection: index 4 with three choices falls back
    // to entry 0 and value 0. An index of -1 is left alone.
    if (row.ItemIndex >= static_cast<int>(row.Choices().size())) {
        row.ItemIndex = 0;
        w->Value = 0;
    }
    return true;
}
