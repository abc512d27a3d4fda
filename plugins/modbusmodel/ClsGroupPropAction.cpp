/*
 * Applies a block count to the parameters that depend on it. Action picks the matching rules of
 * one parameter, and ApplyCount then shortens the target row's choices and, unless keepBlocks is
 * set, marks the values of the groups after the target as used or unused, along with their I/Os.
 */
#include "ClsGroupPropAction.h"

#include <algorithm>

#include "ClsDeviceBase.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"

namespace {
constexpr const char* GroupMethod = "TGroupPropAction::Action";
}

void TGroupPropAction::SetIOListUse(const TParamValue* value, uint8_t flag) {
    if (TIOList* io = FindIOList(value); io && IOAccess.SetUse)
        IOAccess.SetUse(io, flag);
}

void TGroupPropAction::Action(int position, bool keepBlocks) {
    if (!Model || position < 0 || position >= Model->Params.count)
        return;
    const TMBParamList& p = *Model->Params[position];
    const TValueActions* rules = p.ValueActions;
    if (!rules)
        return;
    try {
        // A count of zero or less changes nothing, so the earlier block state remains.
        const int64_t n = ParamValue(position)->Value;
        if (n <= 0 || rules->Mode != 1 || rules->GroupMode != 0 || p.ActionKind != 11 || !rules->Multi)
            return;
        for (const TValueActions::TActionMulti* m : *rules->Multi)
            if (m->Kind == 44 && m->IndexChange && m->IndexChange->Index == -1)
                ApplyCount(m->Target, n, keepBlocks);
    } catch (const std::exception& e) {
        QV_TRACE(2, GroupMethod, "Group Prop Action Error : %d, %s, %s", position, p.Name.c_str(), e.what());
    }
}

void TGroupPropAction::ApplyCount(int target, int64_t count, bool keepBlocks) {
    const int row = target + Model->RowBase;
    if (row >= 0 && row < Model->WorkRows.count && row < Model->PropRows.count) {
        // Choices are cut from the definition in PropRows, not from the working row, so a larger
        // count later brings back the ones dropped before.
        const TPropValue& def = *Model->PropRows[row];
        const int choices = def.List ? static_cast<int>(def.List->size()) : 0;
        if (count > choices)
            QV_TRACE(3, GroupMethod, "block count %lld above the %d choices of row %d",
                     static_cast<long long>(count), choices, row);
        // Limits the copy to the choices that exist; the group loop below still compares with the
        // full count.
        const int n = static_cast<int>(std::min<int64_t>(count, choices));
        TPropChoices first;
        if (def.List)
            first.assign(def.List->begin(), def.List->begin() + n);
        Model->WorkRows[row]->Choices() = std::move(first);
    }
    if (keepBlocks)
        return;
    // Walks the consecutive groups until FindItem returns null. With a count of 3, values 0 to 2
    // are used and the rest are not.
    for (int index = target + 1; __TParamValues* g = FindItem(index); ++index)
        for (int k = 0; k < g->Values.count; ++k) {
            TParamValue& v = *g->Values[k];
            const bool use = k < count;
            v.Use = use ? 1 : 0;
            // Only an unused value has Enable changed; a used one keeps its state.
            if (!use)
                v.Enable = 0;
            SetIOListUse(&v, use ? 1 : 0);
        }
}
