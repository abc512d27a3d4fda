#include "ClsMDeviceNuvEC.h"

#include <QMenu>
#include <QVariant>

#include "ClsDriveRefresh.h"
#include "ClsTrace.h"
#include "FormMsg.h"

TVX_DeviceNuv_EC::TVX_DeviceNuv_EC(QObject* owner) : TDriveBase(owner) {
    m_DeviceType = mdNuvEC;
    m_ResetPopup = RadioPopup({"Reset", "Save Parameter"}, this, [this](int tag) { OnResetPopupClick(tag); });
}

TVX_DeviceNuv_EC::TVX_DeviceNuv_EC(TForm, QObject* owner) : TDriveBase(owner) {}

const TDriveBase::TSpeedField* TVX_DeviceNuv_EC::SpeedFields() const {
    static constexpr TSpeedField Fields[4] = {{2, 2}, {3, 4}, {5, 4}, {7, 4}};
    return Fields;
}

void TVX_DeviceNuv_EC::StopSlow() {
    if (LinkState() != 1)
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
