/*
 * Decides whether a parameter write may go, by running the rules attached to the parameter or to
 * its selected choice. GetWriteParam takes the rule set from RuleSetOf and goes through its
 * multi-actions in order; some refuse the write, others change another parameter or an I/O. A
 * refusal returns at once, and changes made by earlier rules stay in place. The bar on writing
 * during a DAQ run comes last.
 */
#include "ClsActions.h"

#include <algorithm>

#include "ClsDeviceBase.h"
#include "ClsDeviceFile.h"
#include "ClsDeviceXML.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "ClsValueActions.h"

namespace {

constexpr const char* WriteParamMethod = "TParamAction::GetWriteParam";

bool Listed(const std::string& list, int64_t value) {
    const std::vector<int64_t> items = TValueActions::IndexList(list);
    return std::find(items.begin(), items.end(), value) != items.end();
}

bool HasKind14(const TValueActions* rules) {
    if (!rules || !rules->Multi)
        return false;
    for (const TValueActions::TActionMulti* m : *rules->Multi)
        if (m->Kind == 14)
            return true;
    return false;
}

} // namespace

std::string TParamAction::Text(int index, const char* fallback) const {
    const TTList<std::string>* texts = Device ? Device->LocalTexts : nullptr;
    return texts && index < texts->count ? (*texts)[index] : std::string(fallback);
}

// The parameter's own rule set, else the rule set of its current choice.
TValueActions* TParamAction::RuleSetOf(const TMBParamList& p, int64_t value) const {
    // The parameter's own rule set wins, and the entries' rule sets are then not consulted.
    if (p.ValueActions)
        return p.ValueActions;
    if (p.ValueList.count == 0)
        return nullptr;
    // RowIndex already includes the row base, so it indexes WorkRows directly.
    const TPropValue* row = p.RowIndex < Model->WorkRows.count ? Model->WorkRows[p.RowIndex] : nullptr;
    if (row && row->ItemIndex >= 0 && row->ItemIndex < p.ValueList.count)
        return p.ValueList[row->ItemIndex].Actions;
    // Without a valid selection in the row, the low 16 bits of the value serve as the list
    // position: 65538 gives position 2.
    return p.ValueList[static_cast<int16_t>(value & 0xFFFF)].Actions;
}

bool TParamAction::ForbidsWhileRunning(const TMBParamList& p) const {
    if (p.ValueActions)
        return HasKind14(p.ValueActions);
    // All entries are searched, not just the selected one, so a single entry with kind 14 bars the
    // parameter whatever its choice.
    for (const TListTypeValue& entry : p.ValueList)
        if (HasKind14(entry.Actions))
            return true;
    return false;
}

void TParamAction::RefuseWhileRunning() const {
    // The answer is ignored: the write is refused with either button.
    if (Messages.MsgBoxOkCancel)
        Messages.MsgBoxOkCancel(Messages.Object, Text(59, "Read All Param cannot write in DAQRun mode!"),
                                Text(23, "OK"), Text(24, "Cancel"), 0, 0);
    QV_TRACE(4, WriteParamMethod, "Read All Param cannot write in DAQRun mode!");
}

int TParamAction::GetWriteParam(int i, uint8_t daqRun, int64_t value) {
    if (!Model || !Values)
        return 1;
    const TMBParamList& p = *Model->Params[i];
    if (p.ActionKind != 11)
        return 1;
    // ParamValue throws EActionRule when the unit has no such value, and nothing here catches it,
    // so the caller must.
    const TParamValue& v = *ParamValue(i); // by the parameter it carries, not by position
    const TValueActions* rules = RuleSetOf(p, value);
    if (!rules)
        return 1;
    if (rules->Multi) {
        for (const TValueActions::TActionMulti* m : *rules->Multi) {
            if (m->Kind == 10) {
                // A missing target is only traced here and does not refuse the write, unlike kinds
                // 21 and 33 below.
                if (__TParamValues* e = FindItem(m->Target))
                    e->Value.Value = 0;
                else
                    QV_TRACE(2, WriteParamMethod, "not find param value : %s, %d", p.Name.c_str(), m->Target);
            } else if (m->Kind == 21 && m->Condition) {
                __TParamValues* e = FindItem(m->Target);
                if (!e)
                    return 0;
                const TParamValue& t = e->ListGroup ? *e->Values[v.ListPos] : e->Value;
                // The first listed value equal to the target's decides: with Enable set the rule
                // passes, otherwise its text is shown and the write refused. With values 1 and 3,
                // Enable clear and a target of 3, the write is refused; a target of 2 passes.
                for (int64_t c : TValueActions::IndexList(m->Condition->Condition)) {
                    if (t.Value != c)
                        continue;
                    if (m->Condition->Enable)
                        break;
                    if (Messages.ShowMsgBox)
                        Messages.ShowMsgBox(Messages.Object, m->Condition->Group, "OK", "");
                    return 0;
                }
            } else if (m->Kind == 33 && m->Range) {
                const __TParamValues* e = FindItem(m->Target);
                if (!e)
                    return 0;
                // This compares the number shown in the working row, not the value the unit holds.
                const int32_t shown = TDeviceFile::IntDef(Model->WorkRows[e->Param->RowIndex]->Value, -1);
                if (Listed(m->Range->UnitIndex, shown))
                    return 0;
            } else if (m->Kind == 50 && m->Range) {
                // FindIOList accepts a null group, so a target missing from the unit just skips
                // the rule.
                if (TIOList* io = FindIOList(FindItem(m->Target)); io && IOAccess.SetReadMode)
                    IOAccess.SetReadMode(io, m->Range->PropMode);
            }
        }
    }
    // Reached only after the rules have run, so their resets and read-mode changes stand even when
    // the write is refused here.
    if (!daqRun || !ForbidsWhileRunning(p))
        return 1;
    RefuseWhileRunning();
    return 0;
}
