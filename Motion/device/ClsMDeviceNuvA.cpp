#include "ClsMDeviceNuvA.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "../function/ClsRadioGroup.h"
#include "../function/ClsSpinEdit.h"

TVX_DeviceNuvA::TVX_DeviceNuvA(QObject* owner) : TVX_DeviceNuv(owner) {
    m_DeviceType = mdNuvA;
    // The base built the home menu with its own names.
    const std::vector<std::string> names = HomeModeNames();
    const QList<QAction*> items = m_HomePopup->actions();
    for (int i = 0; i < items.size() && i < int(names.size()); ++i)
        items[i]->setText(QString::fromStdString(names[i]));
}

bool TVX_DeviceNuvA::SetTorque(int percent, int) {
    if (percent < -100 || percent > 100)
        return false;
    m_Torque = percent * 100;
    WriteRegisters(8, Be32(m_Torque));
    return true;
}

std::vector<std::string> TVX_DeviceNuvA::OutputNames(bool) const {
    std::vector<std::string> out = {"Alarm", "Inposition", "Comp1", "Comp2", "Servo On"};
    for (int i = 0; i < 10; ++i)
        out.push_back("Out" + std::to_string(i));
    return out;
}

std::vector<int> TVX_DeviceNuvA::AlarmTexts(bool modelB) const {
    std::vector<int> t = {251, 252, 253, 254, 255, 256, 257, 320, 321,
                          259, 260, 262, 263, 264, 265, 266, 267};
    if (modelB)
        t.push_back(360);
    return t;
}

std::vector<int> TVX_DeviceNuvA::WarningTexts() const {
    std::vector<int> t = {268, 269, 270, 271, 254};
    if (m_ExtFirmware)
        t.push_back(362);
    return t;
}

std::vector<std::string> TVX_DeviceNuvA::HomeModeNames() const {
    return {"Home Search(0)", "Limit Home Search(1)", "Zero Point Home Search(2)", "Torque Home Search(3)"};
}

void TVX_DeviceNuvA::FillRunModes() {
    TRadioGroup* modes = m_Panel.rgRunMode;
    modes->Clear();
    for (int e : {36, 37, 38, 323})
        modes->Add(QString::fromStdString(Text(e)));
    modes->SetColumns(4);
    modes->SetItemIndex(0);
}

void TVX_DeviceNuvA::ExtraCaptions() {
    if (m_Panel.pnlMaxSpeed)
        m_Panel.pnlMaxSpeed->setText(QString::fromStdString(Text(m_SpeedPPS ? 44 : 344)));
    if (m_Panel.LMDTorque)
        m_Panel.LMDTorque->setText(QString::fromStdString(Text(324)));
    if (m_Panel.LMDRiseTime)
        m_Panel.LMDRiseTime->setText(QString::fromStdString(Text(325)));
}

void TVX_DeviceNuvA::ExtraRanges() {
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
