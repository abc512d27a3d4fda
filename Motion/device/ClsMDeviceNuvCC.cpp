#include "ClsMDeviceNuvCC.h"

#include <QMenu>

#include "ClsDriveRefresh.h"

TVX_DeviceNuv_CC::TVX_DeviceNuv_CC(QObject* owner) : TDriveBase(owner) {
    m_DeviceType = mdNuvCC;
    m_HomePopup = RadioPopup(HomeModeTexts(), this, [this](int tag) { OnHomeModeClick(tag); });
    MarkPopupItem(m_HomePopup, 0);
    m_ResetPopup = RadioPopup({"Alarm Reset", "Reset"}, this, [this](int tag) { OnResetMenuClick(tag); });
}

void TVX_DeviceNuv_CC::UpdateControl() {
    if (m_IOList)
        RefreshSeries(TDriveSeries::CL, m_CurStep, false);
}
