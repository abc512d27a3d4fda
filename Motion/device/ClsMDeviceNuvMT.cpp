#include "ClsMDeviceNuvMT.h"

#include <QMenu>
#include <QTimer>
#include <QVariant>

namespace {
constexpr int MtResetRetryMs = 50;
} // namespace

TVX_DeviceNuv_MT::TVX_DeviceNuv_MT(QObject* owner) : TDriveBase(owner) {
    m_DeviceType = mdNuvMT;
    m_HomePopup = RadioPopup(HomeModeTexts(), this, [this](int tag) { OnHomeModeClick(tag); });
    MarkPopupItem(m_HomePopup, 0);
    m_ResetPopup = RadioPopup({"Alarm Reset", "Reset"}, this, [this](int tag) { OnResetMenuClick(tag); });
}

void TVX_DeviceNuv_MT::Reset() {
    m_StepTimer->stop();
    WriteItem(CommandTag(0), QVariant(1),
              MakeClosure<TIOWriteResult, &TVX_DeviceNuv_MT::OnResetResult>(this));
}

void TVX_DeviceNuv_MT::OnResetResult(int result, int, const QVariant&) {
    if (int16_t(result) > 0) {
        m_RetryCount = 0;
        NotifyUnitSelect();
        return;
    }
    if (m_RetryCount < m_RetryLimit) {
        // The step timer's event becomes the reset's repetition.
        QObject::disconnect(m_StepTimer, &QTimer::timeout, nullptr, nullptr);
        connect(m_StepTimer, &QTimer::timeout, this, [this] { Reset(); });
        m_StepTimer->setSingleShot(true);
        m_StepTimer->start(MtResetRetryMs);
    }
    ++m_RetryCount;
}

void TVX_DeviceNuv_MT::SetEmgStop() {
    try {
        SetBitControl(1);
    } catch (const std::exception& e) {
        Trace("SetEmgStop", e.what());
    }
}

void TVX_DeviceNuv_MT::OnHomeModeClick(int tag) {
    SelectHomeMode(m_HomePopup, HomeRow, tag);
}
