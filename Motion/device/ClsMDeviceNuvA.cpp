/*
 * Fits the base drive to the A variant: its texts and limits, the handling of written parameters
 * and a read of the servo state after a reset. ApplyPropData takes the firmware version from the
 * property rows and sets m_ExtFirmware, on which WarningTexts and AfterReset depend. The servo
 * read runs from AfterReset through a one-second timer to ReadServoState and ServoRead. Its answer
 * updates row 52, and a failure leads to another read until m_RetryLimit is reached.
 */
#include "ClsMDeviceNuvA.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>

#include "../function/ClsRadioGroup.h"
#include "../function/ClsProfilePoints.h"
#include "../function/ClsSpinEdit.h"
#include "ClsParamValue.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "_HPinDevice.h"

// A virtual call inside the base constructor cannot reach this class's HomeModeNames, so the menu
// texts are replaced here, once the base part exists.
TVX_DeviceNuvA::TVX_DeviceNuvA(QObject* owner) : TVX_DeviceNuv(owner) {
    m_DeviceType = mdNuvA;
    // The base built the home menu with its own names.
    const std::vector<std::string> names = HomeModeNames();
    const QList<QAction*> items = m_HomePopup->actions();
    for (int i = 0; i < items.size() && i < int(names.size()); ++i)
        items[i]->setText(QString::fromStdString(names[i]));
}

bool TVX_DeviceNuvA::SetTorque(int percent, int) {
    if (percent < -100 || percent > 100 || RefuseUnsent(323))
        return false;
    // Stored in hundredths of a percent: -25 becomes -2500. The member changes only after both
    // checks have passed, so a refused call leaves the last torque in place.
    m_Torque = percent * 100;
    WriteRegisters(8, Be32(m_Torque));
    return true;
}

std::vector<std::string> TVX_DeviceNuvA::OutputNames(bool) const {
    std::vector<std::string> out = {"Alarm", "Inposition", "Comp1", "Comp2", "Servo On"};
    // Out0 to Out9 follow the five fixed names, fifteen in all, whichever model is asked for.
    for (int i = 0; i < 10; ++i)
        out.push_back("Out" + std::to_string(i));
    return out;
}

std::vector<int> TVX_DeviceNuvA::AlarmTexts(bool modelB) const {
    std::vector<int> t = {251, 252, 253, 254, 255, 256, 257, 320, 321,
                          259, 260, 262, 263, 264, 265, 266, 267};
    // The model B alarm goes last, so the seventeen before it keep their positions on both models.
    if (modelB)
        t.push_back(360);
    return t;
}

std::vector<int> TVX_DeviceNuvA::WarningTexts() const {
    std::vector<int> t = {268, 269, 270, 271, 254};
    // The extra warning is also appended last, which leaves the first five positions the same for
    // either firmware.
    if (m_ExtFirmware)
        t.push_back(362);
    return t;
}

std::vector<std::string> TVX_DeviceNuvA::HomeModeNames() const {
    return {"Home Search(0)", "Limit Home Search(1)", "Zero Point Home Search(2)", "Torque Home Search(3)"};
}

void TVX_DeviceNuvA::FillRunModes() {
    SetRunModes({36, 37, 38, 323}, 4);
}

void TVX_DeviceNuvA::ExtraCaptions() {
    // A panel may come without some of these controls, so each is tested before use. The speed
    // caption follows the unit chosen in m_SpeedPPS.
    if (m_Panel.pnlMaxSpeed)
        m_Panel.pnlMaxSpeed->setText(QString::fromStdString(Text(m_SpeedPPS ? 44 : 344)));
    if (m_Panel.LMDTorque)
        m_Panel.LMDTorque->setText(QString::fromStdString(Text(324)));
    if (m_Panel.LMDRiseTime)
        m_Panel.LMDRiseTime->setText(QString::fromStdString(Text(325)));
}

void TVX_DeviceNuvA::ExtraRanges() {
    // The hint repeats the limits as text, so a changed range must be changed in both lines. The
    // edit takes no negative value, although SetTorque accepts percentages down to -100.
    if (TSpinEdit* e = m_Panel.edtTorque) {
        e->setToolTip("0~100");
        e->SetRange(0, 100);
    }
    if (TSpinEdit* e = m_Panel.edtTorqueTime) {
        e->setToolTip("0~10000");
        e->SetRange(0, 10000);
    }
}

void TVX_DeviceNuvA::SetControlPanel(const TControlPanel& panel) {
    TVX_DeviceNuv::SetControlPanel(panel);
}

// ---- settings-page notices

int TVX_DeviceNuvA::OnParameterCommResult(int index, int kind) {
    QV_TRACE(2, "TVX_DeviceNuvA::OnParameterCommResult", "OnParameterCommResult : %d %d", index, kind);
    // Kind 0 answers whether and how the item goes on, with 0 as the refusal. Kind 2 brings the
    // controls in line with the rows, and other kinds return 0.
    if (kind == 0) {
        if (index == 98) {
            // Item 98 is answered with 3 instead of 1 when the value in row 110 starts with the
            // number 3125; a missing row gives 1.
            const TPropValue* row = NodeRow(110);
            return row && LeadingNumber(row->Value) == 3125 ? 3 : 1;
        }
        if (index >= 103 && index <= 105)
            return MsgBoxOkCancel(Text(278), Text(66), Text(67), 1, 0) ? 1 : 0;
        return 1;
    }
    if (kind != 2)
        return 0;
    if (index >= 0 && index <= 3) {
        // The edits stand in the order of rows 9 to 12, so item 2 copies row 11 into the
        // acceleration edit.
        TSpinEdit* edits[4] = {m_StartSpeed.Edit, m_MaxSpeed.Edit, m_AccelTime.Edit, m_DecelTime.Edit};
        if (const TPropValue* row = NodeRow(9 + index); row && edits[index])
            edits[index]->setText(QString::fromStdString(row->Value));
    } else if (index == 42) {
        // A negative ItemIndex is no choice, and the menu then keeps its present mark.
        if (const TPropValue* row = NodeRow(56); row && row->ItemIndex >= 0)
            MarkHomeMode(row->ItemIndex);
    }
    return 1;
}

void TVX_DeviceNuvA::ApplyPropData(void* groups) {
    // Row 7 holds the version text. Without it nothing below runs, the ratio values included.
    TPropValue* row = NodeRow(7);
    if (!row)
        return;
    const auto [project, version] = ParseVersionText(row->Value);
    // The parsed text is replaced in the row itself, so the parsing has to come first.
    AssignCharBuf(row->Value, TPropValue::TextSize, FormatVersionText(project, version));
    // From 16695 on all four parameters show; 16689 and 16690 show only 41 and 42; any other
    // version hides all four.
    if (version >= 16695) {
        SetParamVisible(groups, {41, 42, 43, 54}, true);
        m_ExtFirmware = true;
    } else if (version == 16689 || version == 16690) {
        SetParamVisible(groups, {41, 42}, true);
        SetParamVisible(groups, {43, 54}, false);
    } else {
        SetParamVisible(groups, {41, 42, 43, 54}, false);
        m_ExtFirmware = false;
    }
    TParamValue* e100 = ParamEntry(groups, 100);
    TParamValue* e101 = ParamEntry(groups, 101);
    TParamValue* e102 = ParamEntry(groups, 102);
    if (!e100 || !e101 || !e102)
        return;
    const int32_t v = int32_t(e100->Value);
    // Below 31 the value is an index that stands for thousands: 5 puts 5000 into both entries.
    // From 31 on they stay as they are. The value has no lower bound here, and widening it before
    // the multiplication keeps a large negative one from overflowing.
    if (v < 31) {
        e101->Value = int64_t(v) * 1000;
        e102->Value = int64_t(v) * 1000;
    }
}

// ---- servo state

namespace {
using TServoResult = TMBReadAnswer;
using TServoNext = TMBReadNext;
} // namespace

void TVX_DeviceNuvA::AfterReset() {
    if (!m_ExtFirmware)
        return;
    // The timer is made on the first reset and then reused, with this object as its parent.
    // Starting it while it runs begins the second anew, so resets in quick succession end in one
    // read.
    if (!m_ServoTimer) {
        m_ServoTimer = new QTimer(this);
        m_ServoTimer->setSingleShot(true);
        QObject::connect(m_ServoTimer, &QTimer::timeout, this, [this] { ReadServoState(); });
    }
    m_ServoTimer->start(1000);
}

void TVX_DeviceNuvA::ReadServoState() {
    // A direct call also cancels a delayed read that is still waiting, so the state is not read
    // twice.
    if (m_ServoTimer)
        m_ServoTimer->stop();
    m_ErrCnt = 0; // the retries belong to this read
    ServoRead(3);
}

void TVX_DeviceNuvA::ServoRead(int function) {
    if (!m_OnRead)
        return;
    // The call goes through a local copy and so does not depend on m_OnRead staying unchanged
    // while it runs.
    const TMBReadEvent read = m_OnRead;
    const TServoResult answer = m_Life.Bind<TServoResult, &TVX_DeviceNuvA::OnServoRead>();
    const TServoResult failure = m_Life.Bind<TServoResult, &TVX_DeviceNuvA::OnServoReadFailed>();
    read(function, 5002, 1, TServoNext{}, answer, failure);
}

void TVX_DeviceNuvA::OnServoRead(int32_t length, const uint8_t* data, int32_t) {
    OnServoStateRead(length, data);
}

void TVX_DeviceNuvA::OnServoReadFailed(int32_t length, const uint8_t* data, int32_t) {
    GetServoFail(length, data);
}

void TVX_DeviceNuvA::OnServoStateRead(int32_t length, const uint8_t* data) {
    // One register was asked for, which is two bytes; a shorter or empty answer leaves the row
    // unchanged.
    if (length < 2 || !data)
        return;
    if (TPropValue* row = NodeRow(52))
        row->ItemIndex = (data[1] >> 5) & 1;
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
}

void TVX_DeviceNuvA::GetServoFail(int32_t, const uint8_t*) {
    // With a limit of 3, the counts 0, 1 and 2 lead to another read and 3 ends the attempts,
    // leaving row 52 with its last state. ReadServoState sets the count back to 0.
    if (m_ErrCnt >= m_RetryLimit)
        return;
    ServoRead(4);
    m_ErrCnt += 1;
    QV_TRACE(2, "TVX_DeviceNuvA::GetServoFail", "m_ErrCnt => [Count : %d]", m_ErrCnt);
}
