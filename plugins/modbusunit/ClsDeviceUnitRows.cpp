// Decoding of read answers into a unit's values, and the property rows shown from them.
#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "ClsValueCodec.h"

namespace {

// Bytes an answer of the parameter must carry at least.
int ExpectedBytes(const TMBParamList& p) {
    // A Size of 0 or less counts as 1, so at least one byte is always required.
    const int size = std::max(p.Size, 1);
    // With R at 1 or 2 the size counts bits packed eight to a byte, so 9 needs 2 bytes. Otherwise
    // it counts registers of two bytes, so 2 needs 4.
    return p.R == 1 || p.R == 2 ? (size + 7) / 8 : 2 * size;
}
} // namespace

// Decodes one answer into a row of the pass list, or into the given value when one is passed,
// which then takes precedence over the row. False means there was no target; a short or
// undecodable answer still returns true and shows up in ActState and FErrorCount.
bool TDeviceUnit::SetReadResult(int length, const uint8_t* data, bool advance, int* row, TParamValue* value) {
    if (FPassList.empty() && !value)
        return false;
    // Row -1 stands for an answer holding user groups. It touches no parameter, and true is
    // returned even if the decoding fails.
    if (row && *row == -1 && !value) {
        if (TValueCodec::DecodeUserGroups(data, length, FUserGroups))
            for (int32_t g : FUserGroups)
                QV_TRACE(0, "TDeviceUnit::SetReadResult",
                         "[DeviceUnit:SetReadResult]VRD User Group Param : %d", g);
        return true;
    }
    const int i = row ? *row : -1;
    TMBParamList* p = value ? value->Param : PassParam(i);
    TParamValue* v = value ? value : PassValue(i);
    if (!p || !v)
        return false;
    const int type = p->EffectiveType();
    QV_TRACE(0, "TDeviceUnit::SetReadResult", "result %d, %d, (%d, 0x%x), %s : %s, %p, Type=[%d]", i,
             p->ParamIndex, p->Address, p->Address, p->Name.c_str(),
             TValueCodec::HexText(data, length).c_str(), static_cast<void*>(v), type);
    // Assumed done at first; the branches below turn it into asFailed where needed. Strings are
    // exempt from the length check, so a shorter text is still decoded.
    v->ActState = asDone;
    if (length < ExpectedBytes(*p) && type != dtString) {
        // A short answer carries no value of this parameter.
        v->ActState = asFailed;
        ++FErrorCount;
    } else if (type == dtBit && !value && row) {
        // One answer serves a whole run of bit rows. The run ends at another type or when the bit
        // number drops: for bits 0, 1, 2, 0 the first three rows are filled and the last 0 starts
        // a new run.
        int prev = -1;
        const int first = p->BitNo;
        for (int j = i; j < PassCount(); ++j) {
            TMBParamList* q = PassParam(j);
            if (q->EffectiveType() != dtBit || q->BitNo < first || q->BitNo < prev)
                break;
            TParamValue* w = PassValue(j);
            if (w) {
                w->ActState = asDone;
                w->Value = TRegisterCodec::BitOf(data, length, q->BitNo);
            }
            QV_TRACE(0, "TDeviceUnit::SetReadResult", "bit list %d, name[%s], bit[%d], bit_data[%d]", j,
                     q->Name.c_str(), q->BitNo, w ? int(w->Value) : 0);
            prev = q->BitNo;
            // Moves the caller's index once per row of the run, including a row without a value.
            // The loop itself counts with j and is not disturbed.
            if (advance)
                ++*row;
        }
    } else {
        const TDecoded d = TValueCodec::Decode({type, p->ValueInv, p->R, p->BitNo}, data, length);
        if (d.Status == TDecodeStatus::Ok) {
            v->RawValue = d.Value;
            // RawValue keeps the decoded number, while Value of a bit parameter holds just its own
            // bit.
            v->Value = type == dtBit ? TRegisterCodec::BitOf(data, length, p->BitNo) : d.Value;
            // Text delivered by the decoder wins. Otherwise Text2 serves as the format, but only
            // for signed 24, 32 and 64-bit types with Decimal at -2; in other cases Display keeps
            // its previous content.
            if (d.HasText)
                v->Display = d.Text;
            else if (v->Decimal == -2 && (type == dtInt32 || type == dtInt24 || type == dtInt64) &&
                     !v->Text2.empty())
                v->Display = TValueCodec::FormatDecimal(v->Text2, int32_t(d.Value));
        } else if (d.Status == TDecodeStatus::BadLength) {
            v->ActState = asFailed;
            ++FErrorCount;
        }
    }
    if (row && !value)
        FGroupPropAction.Action(*row, false);
    // A bit run has already moved the index, so it is stepped here only if it still stands on the
    // starting row. That includes a bit row whose answer was too short.
    if (advance && row && *row == i)
        ++*row;
    QV_TRACE(0, "TDeviceUnit::SetReadResult", "OnCommReadResult : %d, index=%d", length, row ? *row : -1);
    return true;
}

// ---- rows ----

namespace {
// Puts one value into its row by type: choices set ItemIndex, the rest set text. The oneRow flag
// selects the method named in the trace and how a bit is matched to its choices.
void Render(TPropValue& r, const TMBParamList& p, TParamValue& v, bool oneRow) {
    const int type = p.EffectiveType();
    const int count = r.List ? static_cast<int>(r.List->size()) : 0;
    switch (type) {
    case dtList: {
        int entry = -1;
        const int pos = TValueCodec::FindListChoice(p.ValueList, v.ListSelect, v.Value, &entry);
        // A value without a matching entry leaves a negative index in the row and is logged.
        r.ItemIndex = pos;
        if (pos < 0)
            QV_TRACE(2, oneRow ? "TDeviceUnit::SetDevicePropData2" : "TDeviceUnit::SetDevicePropData",
                     "error %s : %s, %d", r.Name, TValueCodec::ListText(p.ValueList).c_str(), int(v.Value));
        return;
    }
    case dtBool:
    case dtBit: {
        bool out = false;
        r.ItemIndex = type == dtBit && !oneRow ? TValueCodec::BitChoice(v.Value, count, p.BitNo)
                                               : TValueCodec::BoolChoice(v.Value, count, &out);
        if (out)
            QV_TRACE(2, oneRow ? "TDeviceUnit::SetDevicePropData2" : "TDeviceUnit::SetDevicePropData",
                     "error %s : %d, %d", r.Name, count, int(v.Value));
        return;
    }
    default:
        break;
    }
    // These signed types are blanked in a disabled row, so no number is shown there.
    if ((type == dtInt16 || type == dtInt32 || type == dtInt24 || type == dtInt64) && !r.Enabled) {
        r.SetValue("");
        return;
    }
    if (type == dtInt16 && r.Kind == ptCombobox) {
        // The value is narrowed to 16 bits with sign before the lookup, so a stored 65535 is
        // searched as -1. A negative ListSelect is treated as 0.
        r.ItemIndex =
            TValueCodec::FindListChoice(p.ValueList, v.ListSelect > 0 ? v.ListSelect : 0, int16_t(v.Value));
        return;
    }
    // When no text comes back for the type, the row keeps both its old value and its old unit.
    if (const auto text = TValueCodec::RowText(type, v.Value, v.Decimal, v.Simple != 0, v.Display)) {
        r.SetValue(*text);
        r.SetUnit(p.Unit);
    }
}
} // namespace

// An explicit name wins over the index. An index outside the model's list gives an empty string.
std::string TDeviceUnit::ModelNameText(const TDeviceBase* model, const std::string& name, int32_t index) {
    if (!name.empty() || !model)
        return name;
    return index >= 0 && index < model->ModelNames.count ? model->ModelNames[index] : std::string();
}

void TDeviceUnit::SetUnitRow(TTList<TPropValue*>& rows, int i, const std::string& text, bool readOnly) {
    // A row table shorter than expected is tolerated: the missing rows are just not written.
    if (i >= rows.count)
        return;
    if (readOnly)
        rows[i]->Kind = ptReadEdit;
    rows[i]->SetValue(text);
}

void TDeviceUnit::SetDevicePropData() {
    if (!FDeviceBase)
        return;
    // The rows belong to the device base, not to the unit, so this call overwrites whatever they
    // showed before.
    TTList<TPropValue*>& rows = FDeviceBase->WorkRows;
    auto unitRow = [&rows](int i, const std::string& text, bool readOnly) {
        SetUnitRow(rows, i, text, readOnly);
    };
    const std::string model = ModelNameText(FDeviceBase, FModelName, FModelIndex);
    unitRow(1, FDeviceBase->DevInfo ? FDeviceBase->DevInfo->ProductName : "", true);
    unitRow(2, std::to_string(FAddress), true);
    unitRow(3, model, true);
    unitRow(4, std::to_string(FInterval), false);
    unitRow(5, std::to_string(FFrameTime), false);
    unitRow(6, FUnitName, false);
    unitRow(7, FVersion, true);
    const int32_t cs = FConnectStatus;
    // Parameter rows become editable only past this point, with a usable connection and
    // FValuesRead at 1.
    if (cs == csNotConnected || cs == csConnectFail || cs == csConnecting || cs == 3 || FValuesRead != 1) {
        // Values read from the device stay shown, not editable, in place of the model's defaults.
        if (FValuesRead == 1 || FValuesRead == 2)
            ShowGroupRows(rows, FParamGroups, true);
        for (__TParamValues* g : FParamGroups)
            if (g->Row >= 0 && g->Row < rows.count)
                rows[g->Row]->Enabled = false;
        return;
    }
    // The actions and the RowsRefreshed hook run before ShowGroupRows, so the rows are built from
    // the state they leave behind.
    FModelAction.Action(FModelIndex, FModelName);
    FModelAction.ActionAllModelName(FModelName);
    for (int i = 0; i < FParamGroups.count; ++i)
        FGroupPropAction.Action(i, false);
    if (FHooks.RowsRefreshed)
        FHooks.RowsRefreshed(&FParamGroups);
    ShowGroupRows(rows, FParamGroups, FReading || FWriting);
}

void TDeviceUnit::ShowGroupRows(TTList<TPropValue*>& rows, TTList<__TParamValues*>& groups,
                                bool passRunning) {
    for (__TParamValues* g : groups) {
        // The first group without a place in the table ends the walk, so groups after it are not
        // refreshed.
        if (g->Row < 0 || g->Row >= rows.count)
            break;
        TPropValue& r = *rows[g->Row];
        TParamValue* v = &g->Value;
        // A list group holds several values and shows the one chosen in its owner's row. No choice
        // (-1) counts as 0, and a choice past the end takes the last value: index 6 of 4 values
        // gives 3. The owner has to come earlier in the groups for its new choice to be used.
        if (g->ListGroup && g->Values.count > 0) {
            int block = 0;
            if (g->Param->Owner)
                for (__TParamValues* o : groups)
                    if (o->Param == g->Param->Owner && o->Row < rows.count)
                        block = std::max(rows[o->Row]->ItemIndex, 0);
            v = g->Values[std::min(block, g->Values.count - 1)];
        }
        // A failure in one group is logged and the walk goes on with the next. Each continue
        // inside likewise leaves only the current group.
        try {
            r.Marker = false;
            r.Visible = v->Visible != 0;
            // During a pass the rows are locked, but values already read are still filled in
            // below.
            if (passRunning) {
                r.Greyed = false;
                r.Enabled = false;
            } else {
                // With -1 a row stays editable until its read fails, which also marks it. With 3
                // it opens only once read and is always greyed. With 2 it is disabled and its old
                // content is left in place.
                switch (v->Enable) {
                case -1:
                    r.Enabled = v->ActState != asFailed;
                    r.Marker = v->ActState == asFailed;
                    break;
                case 0:
                    r.Enabled = false;
                    break;
                case 2:
                    r.Enabled = false;
                    continue;
                case 3:
                    r.Enabled = v->ActState == asDone;
                    r.Greyed = true;
                    break;
                default:
                    r.Enabled = true;
                }
                if (v->RWLock > 0 && v->RWMode == 2) {
                    r.Enabled = false;
                    continue;
                }
                if (v->Enable != 3)
                    r.Greyed = v->RWLock > 0 && v->RWMode == 1;
            }
            // Only a value that was read or written successfully reaches the row; otherwise the
            // row keeps its earlier content.
            if (v->ActState != asDone)
                continue;
            if (g->Param->ActionKind == 7) {
                r.SetValue(v->Display);
                r.SetMask(v->Mask);
                r.Kind = ptMaskEdit;
                continue;
            }
            // Runs after the lock handling, so a parameter with W at 0 is greyed whatever was
            // decided above, except for pkRegisterNoIO.
            if (g->Param->W == 0 && g->Param->PropType != pkRegisterNoIO)
                r.Greyed = true;
            Render(r, *g->Param, *v, false);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TDeviceUnit::SetDevicePropData", "Device Prop Data : %d, %s, %d", g->Row,
                     g->Param->Name.c_str(), int(v->Value));
        }
    }
}

void TDeviceUnit::SetDevicePropData2(int paramIndex) {
    // Index -1 asks for a refresh of all rows, and a missing device base ends in the same call,
    // which then does nothing.
    if (paramIndex == -1 || !FDeviceBase) {
        SetDevicePropData();
        return;
    }
    TParamValue* v = ValueOf(paramIndex);
    TMBParamList* p = v ? v->Param : nullptr;
    if (!p || p->PropType == pkRegisterNoIO || p->RowIndex < 0 || p->RowIndex >= FDeviceBase->WorkRows.count)
        return;
    TPropValue& r = *FDeviceBase->WorkRows[p->RowIndex];
    r.Marker = false;
    r.Visible = v->Visible != 0;
    const int32_t cs = FConnectStatus;
    if (cs == csNotConnected || cs == csConnecting || FReading || FWriting || FValuesRead != 1) {
        r.Greyed = false;
        r.Enabled = false;
    } else {
        // A row locked in this mode is disabled and left before its value is touched, as in
        // ShowGroupRows.
        if (v->RWLock > 0 && v->RWMode == 2) {
            r.Enabled = false;
            return;
        }
        r.Greyed = v->RWLock > 0 && v->RWMode == 1;
        if (v->Enable == -1) {
            // Stricter than the full refresh: a row not read yet is disabled and marked here,
            // while ShowGroupRows does so only after a failure.
            r.Enabled = v->ActState == asDone;
            r.Marker = v->ActState != asDone;
        } else if (v->Enable == 3) {
            r.Enabled = v->ActState == asDone;
            r.Greyed = true;
        } else {
            r.Enabled = v->Enable != 0 && v->Enable != 2;
        }
        if (r.Greyed)
            r.Enabled = true;
    }
    if (p->ActionKind == 7) {
        r.SetValue(v->Display);
        r.SetMask(v->Mask);
        r.Kind = ptMaskEdit;
        return;
    }
    // Unlike ShowGroupRows, this shows the value whatever its ActState is.
    Render(r, *p, *v, true);
}
