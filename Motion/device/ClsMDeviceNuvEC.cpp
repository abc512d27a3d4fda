/*
 * Serves both the EC drive and its A form: methods test m_DeviceType or call virtual position
 * getters that the A form overrides. ReadEndParameters derives the brake variant from the model
 * text and builds the lamp lists to suit. A written parameter sets m_SavePending, which is cleared
 * when the user agrees to a save, in CheckPendingSave or from the popup. The casts to the A class
 * rest on the type code, so a constructor must set the code that fits its class.
 */
#include "ClsMDeviceNuvEC.h"

#include <QComboBox>
#include <cmath>

#include "../function/ClsRadioGroup.h"
#include "../function/ClsSpinEdit.h"

#include "ClsMDeviceNuvAEC.h"

#include <QMenu>
#include <QVariant>

#include "ClsActionBase.h"
#include "ClsDriveRefresh.h"
#include "ClsParamValue.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVNumCast.h"

TVX_DeviceNuv_EC::TVX_DeviceNuv_EC(QObject* owner) : TDriveBase(owner) {
    m_DeviceType = mdNuvEC;
    m_ResetPopup = RadioPopup({"Reset", "Save Parameter"}, this, [this](int tag) { OnResetPopupClick(tag); });
}

// Leaves the type code and the popup to the derived constructor, so the two-entry popup is not
// built first and then replaced.
TVX_DeviceNuv_EC::TVX_DeviceNuv_EC(TForm, QObject* owner) : TDriveBase(owner) {}

const TDriveBase::TSpeedField* TVX_DeviceNuv_EC::SpeedFields() const {
    // The table is static, so the returned pointer stays valid after the call.
    static constexpr TSpeedField Fields[4] = {{2, 2}, {3, 4}, {5, 4}, {7, 4}};
    return Fields;
}

void TVX_DeviceNuv_EC::StopSlow() {
    if (RefuseUnsent(ltStop, false, true))
        return;
    try {
        WriteItem(CommandTag(12), QVariant(1));
    } catch (const std::exception& e) {
        Trace("StopSlow", e.what());
    }
}

void TVX_DeviceNuv_EC::CheckPendingSave() {
    if (!m_SavePending)
        return;
    // On a refusal the flag stays set, so the next call asks again.
    if (MsgBoxOkCancel(Text(369), Text(66), Text(67), 1, 0)) {
        SaveParameter();
        m_SavePending = false;
    }
}

void TVX_DeviceNuv_EC::OnResetPopupClick(int tag) {
    if (tag == 0) {
        if (MsgBoxOkCancel(Text(104), Text(66), Text(67), 1, 0))
            Reset();
    } else if (tag == 1) {
        if (MsgBoxOkCancel(Text(366), Text(66), Text(67), 1, 0)) {
            SaveParameter();
            // This save covers the pending changes too, so CheckPendingSave has nothing left to
            // ask.
            m_SavePending = false;
        }
    }
}

void TVX_DeviceNuv_EC::UpdateControl() {
    if (!m_IOList)
        return;
    const bool a = m_DeviceType == mdNuvAEC;
    const TSeriesRefreshOut out = RefreshSeries(a ? TDriveSeries::NuvAEC : TDriveSeries::NuvEC, -1, false);
    if (!a && out.RunModeSampled)
        QV_TRACE(2, "TVX_DeviceNuv_EC::UpdateControl", "pRunMode TagData.value : %d", out.RunMode);
}

// Splits the text at each "-" and compares the fourth part exactly: "X-42-M-B" is true, while
// "X-42-M" and "X-42-M-B1" are false. Empty parts count, so two dashes in a row still move the
// position on.
bool TVX_DeviceNuv_EC::BrakeModel(const std::string& model) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = model.find('-', from);
        parts.push_back(model.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    return parts.size() > 3 && parts[3] == "B";
}

bool TVX_DeviceNuv_EC::BuildStatusLists(bool brake) {
    const bool a = m_DeviceType == mdNuvAEC;
    auto axis = std::make_unique<TSeriesAxis>();
    axis->Groups.resize(3);
    TLampGroup& in = axis->Groups[0];
    TLampGroup& out = axis->Groups[1];
    TLampGroup& alarms = axis->Groups[2];
    in = {1, "InputStatus ", {}, {}};
    out = {2, "OutputStatus ", {}, {}};
    alarms = {3, "ErrorStatus ", {}, {}};
    const char* const inputs[12] = {"ORG",
                                    "+LIMIT",
                                    "-LIMIT",
                                    "ALARM RESET",
                                    "HOLD OFF",
                                    "STOP",
                                    "EMG",
                                    "Universal Input1",
                                    "Universal Input2",
                                    "Universal Input3",
                                    "Universal Input4",
                                    "Universal Input5"};
    // The twelve inputs end just before SwitchBase(): items 24 to 35 on the EC form, 25 to 36 on
    // the A form.
    for (int i = 0; i < 12; ++i)
        TDriveStatus::Add(in, i == 6 && !a ? "EMG)" : inputs[i], InputItem() + i);
    // A name's position decides its item. "Servo On" moves the later outputs by one, so Ex_Out1 is
    // item 38 on the EC form and 40 on the A form.
    std::vector<std::string> outputs = {"IN-Position", "ALARM"};
    if (a)
        outputs.push_back("Servo On");
    for (const char* n : {"Ex_Out1", "Ex_Out2", "Ex_Out3", "Ex_Out4"})
        outputs.push_back(n);
    if (brake)
        outputs.push_back(a ? "Brake" : "Break");
    // The outputs before this index are the drive's own signals and are added with false; those
    // from here on, the brake included, with true.
    const size_t firstSwitch = a ? 3 : 2;
    for (size_t i = 0; i < outputs.size(); ++i)
        TDriveStatus::Add(out, outputs[i], SwitchBase() + int(i), i >= firstSwitch);
    for (int i = 0; i < 14; ++i)
        TDriveStatus::Add(alarms, Text(251 + i), 7 + i);
    // Text 267 follows 264 directly, at item 21, so text and item numbers no longer run in step
    // here.
    TDriveStatus::Add(alarms, Text(267), 21);
    // Item 22 is an alarm only on the A form; on the EC form it is already the first panel value.
    if (a && brake)
        TDriveStatus::Add(alarms, Text(360), 22);
    m_Status.Axes.push_back(std::move(axis));
    return true;
}

bool TVX_DeviceNuv_EC::ReadEndParameters() {
    ReadUnitAddress();
    const TPropValue* model = NodeRow(3);
    // A missing model row counts as a drive without a brake.
    const bool brake = model && BrakeModel(model->Value);
    if (m_DeviceType == mdNuvAEC)
        static_cast<TVX_DeviceNuvA_EC*>(this)->m_HasBrake = brake;
    if (!m_Status.Axes.empty())
        ResetStatusView();
    return BuildStatusLists(brake);
}

int TVX_DeviceNuv_EC::OnParameterCommResult(int item, int phase) {
    if (m_DeviceType != mdNuvAEC)
        QV_TRACE(2, "TVX_DeviceNuv_EC::OnParameterCommResult", "OnParameterCommResult : %d", item);
    // The asking items are 109 to 111 on the EC form and 111 to 113 on the A form; a refusal
    // returns 0, other items pass unasked.
    if (phase == 0)
        return item >= AskParamItem() && item <= AskParamItem() + 2 && !AskBeforeWrite() ? 0 : 1;
    if (phase != 2)
        return 0;
    // The offset from the first speed item picks the row: item 95 on the EC form passes 2.
    if (item >= SpeedParamItem() && item <= SpeedParamItem() + 3)
        ShowSpeedRows(9, item - SpeedParamItem());
    // Every item that gets here marks a save as due, not just the speeds.
    m_SavePending = true;
    return 1;
}

void TVX_DeviceNuv_EC::OnBeforePropData(void* groups) {
    RewriteVersionRow();
    if (m_DeviceType != mdNuvAEC) {
        ApplyRatio(groups, 106, 107, 108);
        return;
    }
    TParamValue* index = ParamEntry(groups, 86);
    TParamValue* first = ParamEntry(groups, 87);
    TParamValue* second = ParamEntry(groups, 88);
    // An index below 31 stands for thousands: 4 sets both entries to 4000, in Value and RawValue
    // alike. From 31 on, or with an entry missing, nothing changes.
    if (index && first && second && index->Value < 31)
        first->Value = first->RawValue = second->Value = second->RawValue = index->Value * 1000;
}

QString TVX_DeviceNuv_EC::PanelExtraText(int row, int column) const {
    if (column == 0)
        return QString::fromStdString(Text(row == 7 ? 397 : 398));
    double v = 0;
    // Rows 7 and 8 read PanelItem() and the item after it. Without a sample the cell shows "0"; a
    // value that cannot be converted shows text 161.
    if (!m_Values.Sampled(PanelItem() + row - 7, &v))
        return "0";
    const std::optional<qint64> whole = TruncTo<qint64>(v);
    return whole ? QString::number(*whole) : QString::fromStdString(Text(161));
}

std::vector<std::pair<int, std::vector<int>>> TVX_DeviceNuv_EC::TextLamps() const {
    std::vector<int> alarms;
    for (int t = 251; t <= 264; ++t)
        alarms.push_back(t);
    // The order follows the alarm lamps of BuildStatusLists, with the brake alarm last.
    alarms.push_back(267);
    if (m_DeviceType == mdNuvAEC && static_cast<const TVX_DeviceNuvA_EC*>(this)->m_HasBrake)
        alarms.push_back(360);
    return {{2, alarms}};
}

void TVX_DeviceNuv_EC::FillRunModes() {
    if (m_DeviceType == mdNuvAEC)
        SetRunModes({36, 37, 38}, 3);
    else
        SetRunModes({36, 37}, 3);
}

void TVX_DeviceNuv_EC::ExtraRanges() {
    const bool a = m_DeviceType == mdNuvAEC;
    // Skips an edit the panel lacks. Hint and limits are separate arguments, so a new limit has to
    // be entered in both.
    const auto range = [](TSpinEdit* e, const char* hint, int64_t min, int64_t max) {
        if (e) {
            e->setToolTip(hint);
            e->SetRange(min, max);
        }
    };
    range(m_AccelTime.Edit, a ? "5~10000" : "1~30000", a ? 5 : 1, a ? 10000 : 30000);
    range(m_DecelTime.Edit, a ? "5~10000" : "1~30000", a ? 5 : 1, a ? 10000 : 30000);
    range(m_StartSpeed.Edit, a ? "10~700" : "1~50000", a ? 10 : 1, a ? 700 : 50000);
    range(m_MaxSpeed.Edit, a ? "1~550000" : "1~1000000", 1, a ? 550000 : 1000000);
}

void TVX_DeviceNuv_EC::SetRunMode(int) {
    // The mode is ignored, as these controls are enabled in each one. The casts give the combo and
    // the edit one common type for the list, and null controls are skipped.
    for (const TSpeedPair* pair : {&m_MaxSpeed, &m_AccelTime, &m_DecelTime})
        for (QWidget* w : {static_cast<QWidget*>(pair->Combo), static_cast<QWidget*>(pair->Edit)})
            if (w)
                w->setEnabled(true);
    const bool start = m_DeviceType != mdNuvAEC;
    for (QWidget* w : {static_cast<QWidget*>(m_StartSpeed.Combo), static_cast<QWidget*>(m_StartSpeed.Edit)})
        if (w)
            w->setEnabled(start);
}
