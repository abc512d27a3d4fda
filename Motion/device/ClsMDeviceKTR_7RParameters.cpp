// The two-axis controller's parameter notices: the gear ratio, the parameter writes' results, the
// circle steps' deceleration points rewritten after a speed change, the connect check.
#include "ClsMDeviceKTR_7R.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "../function/ClsSpinEdit.h"
#include "ClsActionBase.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"
#include "QVNumCast.h"

// ---- parameter notices and gear

void TVX_DeviceKTR_7R::UpdateGearRatio(int axis) {
    // The pulse-scale rows are 35 and 36 for axis 0 and 80 and 81 for axis 1; an axis other than 0
    // is handled as axis 1.
    const std::optional<double> num = RowReal(axis == 0 ? 35 : 80), den = RowReal(axis == 0 ? 36 : 81);
    const std::optional<int> wholeNum = num ? TruncTo<int>(*num) : std::nullopt,
                             wholeDen = den ? TruncTo<int>(*den) : std::nullopt;
    if (!wholeNum || !wholeDen) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::UpdateGearRatio", "no pulse-scale rows of axis %d in 32 bits", axis);
        return;
    }
    const int n = *wholeNum, d = *wholeDen;
    // The factors are computed before a member is touched, so numerator, denominator and both
    // factors change together or, with a zero term, not at all.
    const std::optional<std::pair<double, double>> f = GearFactors(n, d);
    if (!f) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::UpdateGearRatio", "gear %d/%d of axis %d has a zero term: kept", n, d,
                 axis);
        return;
    }
    (axis == 0 ? m_Numerator_X : m_Numerator_Y) = n;
    (axis == 0 ? m_Denominator_X : m_Denominator_Y) = d;
    (axis == 0 ? m_UnitsPerPulse_X : m_UnitsPerPulse_Y) = f->first;
    (axis == 0 ? m_PulsesPerUnit_X : m_PulsesPerUnit_Y) = f->second;
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
}

// Turns the raw pulse limits in the parameter list into scaled decimals, in place. The list must
// hold unscaled values on entry, because the numbers read here are taken as pulses and then
// overwritten with the scaled result.
void TVX_DeviceKTR_7R::OnBeforePropData(void* data) {
    auto* groups = static_cast<TTList<__TParamValues*>*>(data);
    // Gives null for a missing list, a position outside it or an empty group, so each caller can
    // skip that parameter instead of failing the rest.
    const auto entry = [groups](int k) -> TParamValue* {
        return groups && k >= 0 && k < groups->count && (*groups)[k] ? &(*groups)[k]->Value : nullptr;
    };
    try {
        // The raw values are saved before the scaling below overwrites them. Slots alternate by
        // axis: 0, 2 and 4 take positions 22, 23 and 41 of axis 0, while 1, 3 and 5 take 64, 65
        // and 83 of axis 1.
        static constexpr int Positions[6] = {22, 64, 23, 65, 41, 83};
        for (int i = 0; i < 6; ++i)
            if (TParamValue* v = entry(Positions[i]))
                m_RawLimits[i] = int32_t(v->Value);
        for (int axis = 0; axis < 2; ++axis) {
            TParamValue* num = entry(axis == 0 ? 25 : 67);
            TParamValue* den = entry(axis == 0 ? 26 : 68);
            // Without both gear terms the axis is passed over and its three limits stay in pulses.
            if (!num || !den)
                continue;
            const int n = int32_t(num->Value), d = int32_t(den->Value);
            if (axis == 0) {
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "m_Numerator_X: %d", n);
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "m_Denominator_X: %d", d);
            }
            // With a zero term the last stored gear stays in force and the limits below are still
            // scaled with it.
            const std::optional<std::pair<double, double>> f = GearFactors(n, d);
            if (!f) {
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "gear %d/%d has a zero term: factors kept",
                         n, d);
            } else {
                (axis == 0 ? m_Numerator_X : m_Numerator_Y) = n;
                (axis == 0 ? m_Denominator_X : m_Denominator_Y) = d;
                (axis == 0 ? m_UnitsPerPulse_X : m_UnitsPerPulse_Y) = f->first;
                (axis == 0 ? m_PulsesPerUnit_X : m_PulsesPerUnit_Y) = f->second;
            }
            const double perPulse = axis == 0 ? m_UnitsPerPulse_X : m_UnitsPerPulse_Y;
            const int p = DecimalDigitCount(axis == 0 ? m_PulsesPerUnit_X : m_PulsesPerUnit_Y);
            if (axis == 0)
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "Placeval_X: %d", p);
            // raw x units per pulse x 10^(p - 1), in whole numbers so that no rounding shows.
            __int128 F = 1;
            // F becomes 10^(p - 1): p = 4 gives 1000, matching the three decimals set below. The
            // bound of 19 stops it at 10^18, and p of 1 or less leaves it at 1.
            for (int i = 1; i < p && i < 19; ++i)
                F *= 10;
            const __int128 gearNum = axis == 0 ? m_Numerator_X : m_Numerator_Y;
            const __int128 gearDen = axis == 0 ? m_Denominator_X : m_Denominator_Y;
            const int first = axis == 0 ? 0 : 1;
            const int params[3] = {axis == 0 ? 22 : 64, axis == 0 ? 23 : 65, axis == 0 ? 41 : 83};
            const int raws[3] = {m_RawLimits[first], m_RawLimits[first + 2], m_RawLimits[first + 4]};
            for (int i = 0; i < 3; ++i) {
                TParamValue* v = entry(params[i]);
                if (!v)
                    continue;
                // With raw 5000, numerator 1000, denominator 10 and F 1000 the result is 50000,
                // read as 50.000 with three decimals. The division truncates toward zero. The
                // product of two 32-bit terms and 10^18 stays below 5 x 10^36, which 128 bits can
                // hold but 64 cannot. A numerator of zero means no gear has been stored, so the
                // raw value is only shifted.
                v->Value = gearNum != 0 ? int64_t(__int128(raws[i]) * gearDen * F / gearNum)
                                        : int64_t(__int128(raws[i]) * F);
                v->Decimal = p - 1;
                // The limits are the signed 24-bit pulse range in units; the third parameter of
                // each axis may not go negative.
                v->Max = 8388607 * perPulse;
                v->Min = i == 2 ? 0 : -8388608 * perPulse;
            }
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "OnBeforePropData error : %d %s", m_RawLimits[0],
                 e.what());
    }
}

// Kind 0 asks and checks: it returns 0 when a question is declined or the arc check fails, 2 for
// indexes from 86 and 1 otherwise. Kind 2 carries out what follows from a parameter and returns 1.
// Any other kind returns 0 and does nothing.
int TVX_DeviceKTR_7R::OnParameterCommResult(int index, int kind) {
    const auto ask = [this](int text) { return MsgBoxOkCancel(LText(text), Text(66), Text(67), 1, 0); };
    if (kind == 0) {
        // These are the same indexes whose kind 2 branch calls RewriteArcSteps. ValidateArcSteps
        // fills m_ProgramSelected here, and the rewrite later takes its steps from that list.
        if (index == 10 || (index >= 12 && index <= 18)) {
            const bool arcs = std::any_of(m_ProgDataList.begin(), m_ProgDataList.end(),
                                          [](const auto& r) { return IsArc(r->CmdX); });
            if (arcs && !ask(225))
                return 0;
            return ValidateArcSteps() ? 1 : 0;
        }
        if (index == 25 || index == 26 || index == 67 || index == 68) {
            if (!ask(185))
                return 0;
            UpdateGearRatio(index < 50 ? 0 : 1);
            return 1;
        }
        if (index == 85) {
            if (!ask(278))
                return 0;
            // A missing row or an empty selection counts as entry 0. The byte sent is the entry
            // plus one, so it is then 1.
            const TPropValue* choice = NodeRow(101);
            const int v = choice ? std::max(choice->ItemIndex, 0) : 0;
            BroadcastWrite(0, 4, {11, uint8_t(v + 1)});
            return 1;
        }
        return index >= 86 ? 2 : 1;
    }
    if (kind != 2)
        return 0;
    const auto mirror = [this](TSpinEdit* edit, int row, int axis) {
        if (const TPropValue* item = NodeRow(row); edit && item)
            edit->setText(item->Value);
        if (m_Panel.cbbAxis)
            m_Panel.cbbAxis->setCurrentIndex(axis);
    };
    // Converts a row from units to whole pulses, keeps the result in the given slot and writes it
    // to the register. A row of 12.5 at 100 pulses per unit gives 1250.
    const auto inPulses = [this](int row, double perUnit, int slot, int reg) {
        const std::optional<double> v = RowReal(row);
        if (!v) {
            QV_TRACE(2, "TVX_DeviceKTR_7R::OnParameterCommResult", "row %d is no number", row);
            return;
        }
        const double pulses = std::trunc(*v * perUnit);
        // Written as a negated range test so that NaN is refused too; converting such a value to
        // int32_t would be undefined. Slot and register then keep what they had.
        if (!(pulses >= -2147483648.0 && pulses <= 2147483647.0))
            return;
        m_RawLimits[slot] = int32_t(pulses);
        UnitWrite(reg, Be32(m_RawLimits[slot]));
    };
    // The row number is not the index plus a constant: 12 maps to row 22, 41 to 52, 54 to 67 and
    // 83 to 97. Each case therefore names its row.
    switch (index) {
    case 10:
    case 15:
    case 16:
    case 17:
    case 18:
        RewriteArcSteps();
        break;
    case 12:
        // ArcSpeeds reads rows 22 to 24, so a change of these parameters also moves the arc steps'
        // deceleration points.
        mirror(m_AccelTime.Edit, 22, 0), RewriteArcSteps();
        break;
    case 13:
        mirror(m_DecelTime.Edit, 23, 0), RewriteArcSteps();
        break;
    case 14:
        mirror(m_StartSpeed.Edit, 24, 0), RewriteArcSteps();
        break;
    case 54:
        // No arc rewrite is needed for indexes 54 to 56, since ArcSpeeds reads none of rows 67 to
        // 69.
        mirror(m_AccelTime.Edit, 67, 1);
        break;
    case 55:
        mirror(m_DecelTime.Edit, 68, 1);
        break;
    case 56:
        mirror(m_StartSpeed.Edit, 69, 1);
        break;
    case 22:
        inPulses(32, m_PulsesPerUnit_X, 0, 1113);
        break;
    case 23:
        inPulses(33, m_PulsesPerUnit_X, 2, 1115);
        break;
    case 41:
        inPulses(52, m_PulsesPerUnit_X, 4, 1055);
        break;
    case 64:
        inPulses(77, m_PulsesPerUnit_Y, 1, 1131);
        break;
    case 65:
        inPulses(78, m_PulsesPerUnit_Y, 3, 1133);
        break;
    case 83:
        inPulses(97, m_PulsesPerUnit_Y, 5, 1060);
        break;
    default:
        break;
    }
    // Reached for each kind 2 call, also when inPulses gave up, because its return leaves only the
    // lambda.
    UnitWrite(0, {0x0D, 0x01});
    return 1;
}

std::optional<TVX_DeviceKTR_7R::TArcSpeeds> TVX_DeviceKTR_7R::ArcSpeeds() const {
    TArcSpeeds s;
    const std::optional<int64_t> m = RowWhole(20), a = RowWhole(22), d = RowWhole(23), st = RowWhole(24);
    const TPropValue* decelSwitch = NodeRow(13);
    if (!m || !a || !d || !st || !decelSwitch)
        return std::nullopt;
    s.Multiplier = int32_t(*m);
    s.Accel = int32_t(*a);
    // A selected entry decides by its index. With nothing selected (a negative index) the row's
    // number decides instead. When the switch is off, the acceleration also serves as the
    // deceleration.
    const bool own =
        decelSwitch->ItemIndex > 0 || (decelSwitch->ItemIndex < 0 && RowWhole(13).value_or(0) != 0);
    s.Decel = int32_t(own ? *d : *a);
    s.Start = int32_t(*st);
    for (int i = 0; i < 4; ++i) {
        const std::optional<int64_t> v = RowWhole(25 + i);
        // One unreadable drive speed voids the whole set, so no deceleration point is worked out
        // from partly filled speeds.
        if (!v)
            return std::nullopt;
        s.Drive[size_t(i)] = int32_t(*v);
    }
    return s;
}

// Builds the step's words as WriteProgStepX does and reads the point back out of them, so the
// check sees the value that would be sent. It returns -1 for a step out of range, a kind that is
// no arc, missing speeds or unusable geometry.
int32_t TVX_DeviceKTR_7R::CalcArcStepDecelPoint(int step) {
    if (step < 0 || step >= int(m_ProgDataList.size()))
        return -1;
    const TProgData& row = *m_ProgDataList[size_t(step)];
    const std::optional<TArcSpeeds> sp = ArcSpeeds();
    if (!sp || !IsArc(row.CmdX))
        return -1;
    bool usable = false;
    const auto words = TwoAxisWords(row.CmdX, row.ValueX.data(), *sp, &usable);
    if (!usable || words.first.size() < 2)
        return -1;
    // The first point's low 24 bits in the X word, its high byte in the Y word.
    const size_t w = row.CmdX == 5 ? 1 : 2;
    const TWord& x = words.first[w];
    const TWord& y = words.second[w];
    // Y byte 01 and X bytes 02 03 04 give 0x01020304, which is 16909060.
    return int32_t((uint32_t(y[1]) << 24) | (uint32_t(x[1]) << 16) | (uint32_t(x[2]) << 8) | x[3]);
}

// Leaves the numbers of the arc steps in m_ProgramSelected for RewriteArcSteps. The first step
// without a point empties the list, names itself in a message and returns false.
bool TVX_DeviceKTR_7R::ValidateArcSteps() {
    m_ProgramSelected.clear();
    m_ProgressVal = 0;
    for (int n = 0; n < int(m_ProgDataList.size()); ++n) {
        if (!IsArc(m_ProgDataList[size_t(n)]->CmdX))
            continue;
        if (CalcArcStepDecelPoint(n) == -1) {
            m_ProgramSelected.clear();
            ShowMsgBox("[" + LText(130) + " Step " + std::to_string(n) + "] " + LText(192), Text(66));
            return false;
        }
        m_ProgramSelected.push_back(n);
    }
    return true;
}

bool TVX_DeviceKTR_7R::RewriteArcSteps() {
    // The list is emptied on this path too, so a later call cannot pick up steps checked for an
    // earlier change.
    if (m_ProgramSelected.empty() || !m_ProgSynced || m_Transferring) {
        m_ProgramSelected.clear();
        return true;
    }
    const std::vector<int> rows = m_ProgramSelected;
    BeginTransfer(0, int(rows.size()), 200);
    // These two must follow BeginTransfer, which resets both. All writes go out in the loop below,
    // so m_NextItem starts at the total and OnTimerNext finds nothing more to issue.
    m_ItemPerId = true;
    m_NextItem = int(rows.size());
    for (int n : rows) {
        try {
            WriteProgStepX(n, *m_ProgDataList[size_t(n)]);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TVX_DeviceKTR_7R::RewriteArcSteps", "step %d : %s", n, e.what());
        }
    }
    return true;
}

void TVX_DeviceKTR_7R::CheckConnect() {
    if (m_Program.btnDefault) {
        m_Program.btnDefault->setVisible(false);
        m_Program.btnDefault->setDown(true);
    }
    if (m_Node && m_Node->PopupMenu) {
        const QList<QAction*> items = m_Node->PopupMenu->actions();
        // The action is picked by position, the eighth in the menu, so reordering the menu changes
        // what runs here.
        if (items.size() > 7)
            items[7]->trigger();
    }
    Request(5);
}

bool TVX_DeviceKTR_7R::ReadEndParameters() {
    // An unreadable row 2 keeps the present address.
    m_UnitAddress = int(RowWhole(2).value_or(m_UnitAddress));
    if (m_Panel.lbNode)
        m_Panel.lbNode->setText(QString::number(m_UnitAddress));
    const auto show = [this](TSpinEdit* edit, int row) {
        if (const TPropValue* item = NodeRow(row); edit && item)
            edit->setText(item->Value);
    };
    show(m_AccelTime.Edit, 22);
    show(m_DecelTime.Edit, 23);
    show(m_StartSpeed.Edit, 24);
    UpdateGearRatio(0);
    UpdateGearRatio(1);
    ClearIOStatusRows();
    const bool named = InitIOSignalNames();
    BuildIOStatusView(m_StatusColumns, m_StatusWidth);
    // The status view is built whether or not the names were found; the caller learns the outcome
    // from the return value.
    return named;
}
