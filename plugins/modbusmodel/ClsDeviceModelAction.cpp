/*
 * Adjusts a model's parameters and work rows to the chosen model code. Action splits the code into
 * segments and looks each one up, while ActionAllModelName compares the whole code with patterns;
 * both hand the first matching detail to ApplyDetail. That runs the detail's acts as group or flat
 * acts, which exclude parameters, replace choices or set ranges and decimals. The results live in
 * the shared parameter values and WorkRows. Action first clears the exclusion marks and
 * ActionAllModelName does not, so marks set by the latter are lost if Action runs after it.
 */
#include "ClsDeviceModelAction.h"

#include <algorithm>
#include <cctype>

#include "ClsDeviceBase.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"

namespace {

// Characters from a 0-based position, shorter or empty past the end.
std::string Cut(const std::string& text, size_t from, size_t width) {
    // substr throws when it starts past the end, so that case is caught first.
    return from < text.size() ? text.substr(from, width) : std::string();
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "_" in the model code stands for any character of the detail name.
bool MatchesPattern(const std::string& code, const std::string& name) {
    // Just the length of the code is compared: "ab_" matches "abc", "abxyz" and even "ab", while
    // "abc" does not match "ab".
    for (size_t i = 0; i < code.size(); ++i)
        if (code[i] != '_' && (i >= name.size() || code[i] != name[i]))
            return false;
    return true;
}

// The choices of a definition row at the listed positions, built whole before the row changes.
TPropChoices Subset(const TPropValue& def, const TAct& act) {
    const TPropChoices empty;
    const TPropChoices& from = def.List ? *def.List : empty;
    TPropChoices out;
    for (int k = 0; k < act.Count && k < TAct::MaxEntries; ++k) {
        // Values holds positions in the definition list: with choices A, B, C and Values 2, 0 the
        // result is C, A. A position outside the list throws, and the caller's row is still
        // unchanged.
        const int at = act.Values[k];
        if (at < 0 || at >= static_cast<int>(from.size()))
            throw EArrayBounds(at, static_cast<int>(from.size()));
        out.push_back(from[at]);
    }
    return out;
}

TPropChoices Names(const TAct& act) {
    // Count comes with the act and may lie outside the array, so it is limited to 0..MaxEntries
    // before it is used as a pointer offset.
    return TPropChoices(act.Names, act.Names + std::clamp(act.Count, 0, TAct::MaxEntries));
}

} // namespace

void TDeviceModelAction::Action(int modelIndex, const std::string& modelName) {
    if (!Model || Model->ModelInfos.count == 0)
        return;
    std::string code = modelName;
    // A given name goes before the index; the index is checked and used only when the name is
    // empty.
    if (code.empty()) {
        if (modelIndex < 0 || modelIndex >= Model->ModelNames.count)
            return;
        code = Model->ModelNames[modelIndex];
    }
    QV_TRACE(0, "TDeviceModelAction::Action", "Set Model Action Start : %d, %ss ----------- ", modelIndex,
             modelName.c_str());
    if (Values)
        for (TParamValue* v : *Values)
            if (v->Enable == 2)
                v->Enable = -1;
    size_t at = 0;
    for (const TMBModelInfo* info : Model->ModelInfos) {
        const size_t width = info->Name.size();
        if (info->Type == 2 && info->Details) {
            // Compares the piece of the code with the same number of characters of the detail
            // name. If the code is too short, the piece is shorter or empty and matches only a
            // name equally short.
            const std::string segment = Cut(code, at, width);
            for (const TMBModelInfo::TDetail& d : *info->Details)
                if (Cut(d.Name, 0, width) == segment) {
                    // A detail with ActMode 0 passes null and changes nothing, but it still ends
                    // the search.
                    ApplyDetail(d.Mode, d.ActMode ? d.Actions.get() : nullptr, false);
                    break;
                }
        }
        // Advances for infos of other types as well, since their characters are part of the code:
        // widths 3, 2 and 4 start at 0, 3 and 5.
        at += width;
    }
    QV_TRACE(0, "TDeviceModelAction::Action", "Set Model Action End : %d, %s ----------- ", modelIndex,
             modelName.c_str());
}

void TDeviceModelAction::ActionAllModelName(const std::string& modelName) {
    QV_TRACE(0, "TDeviceModelAction::ActionAllModelName", "Set Model Action Start : %s ----------- ",
             modelName.c_str());
    if (Model && Model->ModelAll.Type == 2 && Model->ModelAll.Details) {
        // Both sides are lowered, so case does not matter here, while Action compares segments
        // exactly.
        const std::string code = Lower(modelName);
        for (const TMBModelInfo::TDetail& d : *Model->ModelAll.Details)
            if (MatchesPattern(code, Lower(d.Name))) {
                ApplyDetail(d.Mode, d.ActMode ? d.Actions.get() : nullptr, true);
                break;
            }
    }
    QV_TRACE(0, "TDeviceModelAction::ActionAllModelName", "Set Model Action End : %s ----------- ",
             modelName.c_str());
}

// A nonzero mode takes the acts as addressing whole groups, 0 as addressing single parameter
// values. Acts run in list order, so a later one can overwrite what an earlier one set.
void TDeviceModelAction::ApplyDetail(int mode, const TTList<TAct>* acts, bool allModels) {
    if (!acts)
        return;
    for (const TAct& act : *acts) {
        // One act naming a parameter or position the model lacks is skipped; the others apply.
        try {
            if (mode != 0)
                ApplyGroupAct(act, allModels);
            else
                ApplyFlatAct(act);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TDeviceModelAction::Action", "Model Action Error : %d, %d, %s", act.Index, act.Mode,
                     e.what());
        }
    }
}

// Marks all values of the group with 2; allModels and ListGroup change just the trace text.
void TDeviceModelAction::ExcludeGroup(__TParamValues& group, int index, bool allModels) {
    const TMBParamList& p = *group.Param;
    for (TParamValue* v : GroupValues(group)) {
        v->Enable = 2;
        if (group.ListGroup)
            QV_TRACE(0, "TDeviceModelAction::Action", "Models %d : %s", index, p.Name.c_str());
        else if (allModels)
            QV_TRACE(0, "TDeviceModelAction::ActionAllModelName", "Model %d : %s", index, p.Name.c_str());
        else
            QV_TRACE(0, "TDeviceModelAction::Action", "Model %d : %s, ParamType=%d", index, p.Name.c_str(),
                     p.ParamType);
    }
}

// act.Index counts from the first parameter row, without the unit rows. An index with no work row
// throws, and ApplyDetail then skips this act.
void TDeviceModelAction::ApplyGroupAct(const TAct& act, bool allModels) {
    TPropValue* row = WorkRow(act.Index);
    if (!row)
        throw EArrayBounds(Model->RowBase + act.Index, Model->WorkRows.count);
    // May be null, as for a row without parameter values; the modes below then act on the row
    // alone or do nothing.
    __TParamValues* group = FindItem(act.Index);
    switch (act.Mode) {
    case 0:
        if (row->Kind != ptCategory) {
            if (group)
                ExcludeGroup(*group, act.Index, allModels);
            return;
        }
        // A heading hides every parameter up to the next heading.
        for (int k = act.Index + 1; TPropValue* r = WorkRow(k); ++k) {
            // The next heading ends the range; after the last section the loop ends when WorkRow
            // gives null.
            if (r->Kind == ptCategory)
                break;
            if (__TParamValues* g = FindItem(k))
                ExcludeGroup(*g, k, allModels);
            else
                r->Enabled = false;
        }
        return;
    case 1: {
        if (!group) {
            // The choices come from the definition row in PropRows, not from the work row, so
            // repeated acts do not narrow an already shortened list.
            if (row->List)
                *row->List = Subset(*Model->PropRows[Model->RowBase + act.Index], act);
            return;
        }
        for (TParamValue* v : GroupValues(*group)) {
            TMBParamList& p = *v->Param;
            // The old selection may not exist in the new list, so it is dropped.
            v->ListSelect = -1;
            TPropValue* own = p.RowIndex < Model->WorkRows.count ? Model->WorkRows[p.RowIndex] : nullptr;
            if (!own || !own->List)
                continue;
            // Names and entries are collected before CurList and the row are touched, so an
            // exception on the way leaves both as they were. They are filled in step: Values 2, 0
            // puts entry 2 first in each, and a position in the row's choices is the same position
            // in CurList.
            TPropChoices names;
            std::vector<TListTypeValue*> entries;
            for (int k = 0; k < act.Count && k < TAct::MaxEntries; ++k) {
                TListTypeValue& e = p.ValueList[act.Values[k]];
                names.push_back(e.Name);
                entries.push_back(&e);
            }
            v->CurList.Clear();
            for (TListTypeValue* e : entries)
                v->CurList.Add(e);
            *own->List = std::move(names);
        }
        return;
    }
    case 2:
        if (row->List)
            *row->List = Names(act);
        return;
    case 3:
        // Decimals and ranges are left alone when the act comes from ActionAllModelName.
        if (group && !allModels)
            for (TParamValue* v : GroupValues(*group))
                ApplyDecimal(act, *v);
        return;
    default:
        return;
    }
}

void TDeviceModelAction::ApplyFlatAct(const TAct& act) {
    TParamValue& v = *ParamValue(act.Index);
    const TMBParamList& p = *v.Param;
    switch (act.Mode) {
    case 0:
        v.Enable = 2;
        return;
    case 2: {
        TPropValue* row = WorkRow(act.Index);
        // The names apply only while the owner's row has the position this value belongs to
        // selected; with ListPos 1 and the owner at 0 nothing changes.
        const TPropValue* owner = p.Owner ? WorkRow(p.Owner->ParamIndex) : nullptr;
        if (row && row->List && owner && owner->ItemIndex == v.ListPos)
            *row->List = Names(act);
        return;
    }
    case 3:
        // Stricter than mode 3 of a group act, which does not look at Kind.
        if (p.ValueActions && p.ValueActions->Kind == 6)
            ApplyDecimal(act, v);
        return;
    default:
        return;
    }
}

void TDeviceModelAction::ApplyDecimal(const TAct& act, TParamValue& v) {
    const TMBParamList& p = *v.Param;
    // Both limits are converted before anything is stored, so an exception here would leave the
    // rule and the value unchanged.
    const double min = ToFloat(p.Min.Display);
    const double max = ToFloat(p.Max.Display);
    if (p.ValueActions && p.ValueActions->DecimalChange && p.ValueActions->DecimalChange->count > 0) {
        // The rule belongs to the parameter's ValueActions, so the change is seen by whatever else
        // uses that rule set. Just the first rule is changed.
        TValueActions::TActionDecimalChange& rule = (*p.ValueActions->DecimalChange)[0];
        rule.Simple = act.Values[0];
        rule.Decimal = act.Values[1];
    }
    v.RangeSet = 1;
    v.Min = min;
    v.Max = max;
    // The value keeps a plain 0 or 1 while the rule keeps the number as given: Values 5, 2 store
    // Simple 5 in the rule and 1 here, with Decimal 2 in both.
    v.Simple = act.Values[0] != 0 ? 1 : 0;
    v.Decimal = act.Values[1];
}
