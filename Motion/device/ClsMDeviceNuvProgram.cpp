// The base drive's program table, and the texts and enabling of the Control and Program windows.
#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

#include "../function/ClsMotionImages.h"
#include "../function/ClsRadioGroup.h"
#include "../function/ClsSpinEdit.h"
#include "ClsMDeviceNuv.h"
#include "ClsMDeviceNuvA.h"
#include "FormMsg.h"

namespace {

// Labels and buttons get their text, any other widget its window title. A null widget fails both
// casts and the last test, so callers may pass controls that a form does not have.
void Caption(QWidget* w, const std::string& text) {
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(QString::fromStdString(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(QString::fromStdString(text));
    else if (w)
        w->setWindowTitle(QString::fromStdString(text));
}

void Enable(QWidget* w, bool on) {
    if (w)
        w->setEnabled(on);
}

// Null both for an index past the list and for a control that is not a tool button, so callers
// need a null check before using the result.
QToolButton* ButtonAt(const TControlList& controls, size_t i) {
    return i < controls.size() ? qobject_cast<QToolButton*>(controls[i]) : nullptr;
}

// Images lie in pairs, the enabled one first: with first 4, an enabled button shows image 4 and a
// disabled one image 5.
void Picture(QToolButton* b, TImageList list, int first, bool enabled) {
    SetButtonImage(b, list, first + (enabled ? 0 : 1));
}

} // namespace

TProgTypes TVX_DeviceNuv::CommandTable() const {
    return DriveCommandTable(VariantA(), Text(131));
}

// Works on m_ProgTypes in place. Both limits are written, not just the lower one, so a table cut
// to 8 goes back to 9 when the flag is cleared. Variant A keeps the limits its table came with.
void TVX_DeviceNuv::AdjustCommandTable() {
    // A model-B drive has no output port 9.
    if (!VariantA())
        for (int c : {int(scOPC), int(scOPT)})
            m_ProgTypes[size_t(c)].Edits[0].Max = m_OutputPortMax8 ? 8 : 9;
}

// ---- window texts and control enabling

void TVX_DeviceNuv::ShowOperStatus() {
    QLabel* label = m_Program.lbOperStatus;
    if (!label)
        return;
    // Only link state 1 counts as online; every other state shows text 291 in grey.
    const bool online = LinkState() == 1;
    label->setText(QString::fromStdString(Text(online ? 292 : 291)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, online ? QColor(0xFF, 0xFF, 0x00) : QColor(0xC0, 0xC0, 0xC0));
    label->setPalette(p);
}

void TVX_DeviceNuv::NameAxisSignals() {
    if (m_AxisStatus.empty() || !m_AxisStatus[0])
        return;
    TAxisStatus& axis = *m_AxisStatus[0];
    const std::vector<int> alarms = AlarmTexts(ModelBDrive());
    // Names are matched by position and the shorter list ends the loop, so signals without a text
    // keep the name they have.
    for (size_t i = 0; i < axis.Alarms.size() && i < alarms.size(); ++i)
        axis.Alarms[i].Name = Text(alarms[i]);
    const std::vector<int> warnings = WarningTexts();
    for (size_t i = 0; i < axis.Warnings.size() && i < warnings.size(); ++i)
        axis.Warnings[i].Name = Text(warnings[i]);
}

// The name test passes once ModelChange has stored the series text, so a language change before
// that reaches the base class but none of the captions here.
void TVX_DeviceNuv::SetViewForm(const TTList<std::string>* texts) {
    TMotionBase::SetViewForm(texts);
    // Before the first ModelChange the designer's captions stay.
    if (m_ModelName != SeriesText())
        return;
    ShowOperStatus();
    ProgramTexts();
    const TControlPanel& p = m_Panel;
    Caption(p.pnlStatus, Text(75));
    Caption(p.pnlRotation, Text(76));
    Caption(p.pnlLogicPos, Text(77));
    Caption(p.pnlLogicSpd, Text(78));
    Caption(p.pnlCurrPos, Text(79));
    Caption(p.pnlCurrSpd, Text(80));
    Caption(p.pnlHome, Text(128));
    Caption(p.pnlMaxSpeed, Text(m_OptionFlag ? 44 : 344));
    Caption(p.pnlAccelTime, Text(45));
    Caption(p.pnlDecelTime, Text(46));
    ViewFormExtra();
    // Entries are renamed in place, each only if it exists, so this never changes how many modes
    // are offered. The selection still returns to the first mode.
    if (QComboBox* modes = p.cbbPosMode) {
        if (modes->count() > 0)
            modes->setItemText(0, QString::fromStdString(Text(182)));
        if (modes->count() > 1)
            modes->setItemText(1, QString::fromStdString(Text(181)));
        if (m_ExtFirmware && modes->count() > 2)
            modes->setItemText(2, QString::fromStdString(Text(ThirdModeText)));
        modes->setCurrentIndex(0);
    }
    NameAxisSignals();
    if (VariantA()) {
        Caption(p.pnlStatus, Text(75));
        Caption(p.pnlRotation, Text(76));
        Caption(p.pnlLogicPos, Text(77));
        Caption(p.pnlLogicSpd, Text(78));
        Caption(p.pnlCurrPos, Text(79));
        Caption(p.pnlCurrSpd, Text(80));
        Caption(p.btnHomeGo, Text(128));
    }
}

void TVX_DeviceNuv::ModelChange() {
    // Stored before the program setup, and also the value SetViewForm compares with to decide
    // whether it may write captions.
    m_ModelName = SeriesText();
    ProgramModelChange();
}

// Controls are found by their position in the list, so the form's order and the numbers here must
// agree. A list that is too short gives null, which Enable ignores.
void TVX_DeviceNuv::EnableExtraControls(bool enabled, const TControlList& c) {
    const auto at = [&c](size_t i) { return i < c.size() ? c[i] : nullptr; };
    QToolButton* broad = ButtonAt(c, 0);
    if (broad) {
        broad->setCheckable(true);
        broad->setChecked(m_Broadcast);
    }
    // Stays off whatever the argument says; this class offers no servo command through the button.
    Enable(at(35), false); // btnServoOn
    // btnBroad, btnEMGStop, btnJogCCW, btnJogCW, btnHomeGo, btnHomeOption, rgRunMode, edtPos,
    // btnSpeedUp1, btnSpeedUp2, btnResetPos, btnReset, btnContCW, btnContCCW, btnContStop, btnPosRun,
    // btnPosMinusRun, btnPosStop (and cbbPosMode).
    for (size_t i : {0, 1, 2, 3, 4, 5, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 29, 24})
        Enable(at(i), enabled);
    Enable(m_Panel.cbbPosMode, enabled);
    const auto hints = [&] {
        if (QToolButton* home = ButtonAt(c, 4))
            home->setToolTip(QString::fromStdString(Text(128)));
        if (QToolButton* option = ButtonAt(c, 5))
            option->setToolTip(QString::fromStdString(Text(184)));
    };
    if (!VariantA())
        hints();
    for (size_t i = 6; i <= 13; ++i)
        Enable(at(i), enabled);
    if (VariantA())
        hints();
    if (QComboBox* modes = m_Panel.cbbPosMode) {
        // Here the list is rebuilt, so the third mode appears or vanishes with m_ExtFirmware.
        // Variant A keeps its existing entries and only has their texts renewed.
        if (!VariantA()) {
            modes->clear();
            modes->addItem(QString::fromStdString(Text(182)));
            modes->addItem(QString::fromStdString(Text(181)));
            if (m_ExtFirmware)
                modes->addItem(QString::fromStdString(Text(ThirdModeText)));
        } else {
            if (modes->count() > 0)
                modes->setItemText(0, QString::fromStdString(Text(182)));
            if (modes->count() > 1)
                modes->setItemText(1, QString::fromStdString(Text(181)));
            if (m_ExtFirmware && modes->count() > 2)
                modes->setItemText(2, QString::fromStdString(Text(ThirdModeText)));
        }
        modes->setCurrentIndex(0);
    }
    Picture(broad, TImageList::Small32, 0, enabled);
    Picture(ButtonAt(c, 1), TImageList::Small32, 2, enabled);
    // Buttons of like function share images: both CCW buttons (21 and 2) use pair 0, both CW
    // buttons (20 and 3) pair 2, and both stop buttons (22 and 24) pair 4.
    Picture(ButtonAt(c, 21), TImageList::Large46, 0, enabled);
    Picture(ButtonAt(c, 20), TImageList::Large46, 2, enabled);
    Picture(ButtonAt(c, 22), TImageList::Large46, 4, enabled);
    Picture(ButtonAt(c, 23), TImageList::Large46, 6, enabled);
    Picture(ButtonAt(c, 29), TImageList::Large46, 8, enabled);
    Picture(ButtonAt(c, 24), TImageList::Large46, 4, enabled);
    Picture(ButtonAt(c, 2), TImageList::Large46, 0, enabled);
    Picture(ButtonAt(c, 3), TImageList::Large46, 2, enabled);
    Picture(ButtonAt(c, 4), TImageList::Small32, 4, enabled);
    Picture(ButtonAt(c, 5), TImageList::Small32, 6, enabled);
}

void TVX_DeviceNuv::EnableStepControls(bool enabled, const TControlList& c) {
    const auto at = [&c](size_t i) { return i < c.size() ? c[i] : nullptr; };
    ShowOperStatus();
    // Kept as a member so that the last requested state is still known after the call.
    m_StepControlsEnabled = enabled;
    // edtStep, btnRun, btnStep, btnPause, btnStop, btnClear, btnOpen, btnSave, cbbPgmAxis, btnSeqRun,
    // vst, btnDel, btnDefault, btnUpload, btnDownload, btnCalculator, btnRegister, pnlInputCmd.
    for (size_t i : {11, 5, 6, 7})
        Enable(at(i), enabled);
    Enable(at(13), false);
    Enable(at(14), false);
    Enable(at(0), enabled);
    // The step list stays usable when the other controls are off, so a program can still be looked
    // at.
    Enable(at(10), true);
    for (size_t i : {15, 17})
        if (QWidget* w = at(i))
            w->setVisible(false);
    // Pause and stop (3 and 4) follow the argument alone and stay available when the shown program
    // differs from the drive's. Run, step and sequence run (1, 2 and 9) are narrowed by the loop
    // after this one, which therefore has to come second.
    for (size_t i : {1, 2, 3, 4, 9})
        Enable(at(i), enabled);
    // No run of a program shown that may not be the drive's.
    for (size_t i : {1, 2, 9})
        Enable(at(i), enabled && ProgramInStep());
    Enable(m_ProgramAxisCombo, false);
    Picture(ButtonAt(c, 11), TImageList::Program24, 0, enabled);
    Picture(ButtonAt(c, 5), TImageList::Program24, 2, enabled);
    Picture(ButtonAt(c, 6), TImageList::Program24, 4, enabled);
    Picture(ButtonAt(c, 7), TImageList::Program24, 6, enabled);
    Picture(ButtonAt(c, 1), TImageList::Program24, 8, enabled);
    Picture(ButtonAt(c, 2), TImageList::Program24, 10, enabled);
    Picture(ButtonAt(c, 3), TImageList::Program24, 12, enabled);
    Picture(ButtonAt(c, 4), TImageList::Program24, 14, enabled);
}

void TVX_DeviceNuv::SetOffline() {
    UpdateWaitMsg(-1, "");
}

// ---- the A variant

TTransferStyle TVX_DeviceNuvA::TransferStyle() const {
    // Starts from the common module texts and changes only the variant flag.
    TTransferStyle s = ModuleTextStyle();
    s.VariantA = true;
    return s;
}

void TVX_DeviceNuvA::ViewFormExtra() {
    if (TRadioGroup* modes = m_Panel.rgRunMode) {
        // Text numbers in the order of the radio entries; a group with fewer than four entries
        // gets just the first ones.
        const int entries[4] = {36, 37, 38, 323};
        for (int i = 0; i < 4 && i < modes->Count(); ++i)
            modes->SetItemText(i, QString::fromStdString(Text(entries[i])));
    }
    Caption(m_Panel.LMDTorque, Text(324));
    Caption(m_Panel.LMDRiseTime, Text(325));
}

void TVX_DeviceNuvA::EnableExtraControls(bool enabled, const TControlList& controls) {
    TVX_DeviceNuv::EnableExtraControls(enabled, controls);
}

// Page 3 is the torque mode, which locks the speed and time controls. Any other page unlocks them
// again but does not bring back the combo entries chosen before.
void TVX_DeviceNuvA::SetRunMode(int page) {
    QComboBox* combos[4] = {m_StartSpeed.Combo, m_MaxSpeed.Combo, m_AccelTime.Combo, m_DecelTime.Combo};
    TSpinEdit* edits[4] = {m_StartSpeed.Edit, m_MaxSpeed.Edit, m_AccelTime.Edit, m_DecelTime.Edit};
    const bool torque = page == 3;
    for (QComboBox* c : combos)
        if (c) {
            // Entry 5 exists only in a list of at least six; a shorter list keeps its selection
            // and is merely disabled.
            if (torque && c->count() > 5)
                c->setCurrentIndex(5);
            c->setEnabled(!torque);
        }
    for (TSpinEdit* e : edits)
        Enable(e, !torque);
    // Both time edits take over the torque time. This follows the combo changes, so whatever those
    // put into the edits is replaced.
    if (torque && m_Panel.edtTorqueTime) {
        for (TSpinEdit* e : {m_AccelTime.Edit, m_DecelTime.Edit})
            if (e)
                e->setText(m_Panel.edtTorqueTime->text());
    }
}
