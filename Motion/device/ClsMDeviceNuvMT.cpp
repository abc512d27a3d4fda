#include "ClsMDeviceNuvMT.h"

#include <QMenu>
#include <QTimer>
#include <QVariant>
#include <QToolButton>
#include <algorithm>

#include "../function/ClsSpinEdit.h"
#include "ClsDriveRefresh.h"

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

void TVX_DeviceNuv_MT::ReadParameters() {
    if (m_ReadParamStep >= 5) {
        m_Transferring = false;
        return;
    }
    if (!m_ReadFunc) {
        const TPinDevice answer = Request(69);
        if (answer.Param3)
            m_ReadFunc = *static_cast<const TRegisterRead*>(answer.Param3);
    }
    if (!m_ReadFunc) {
        Trace("ReadParameters", "no register read");
        m_Transferring = false;
        return;
    }
    m_Transferring = true;
    if (m_BlockPending)
        return; // its answer or failure is still to come
    m_BlockPending = true;
    const TBlock& b = ParamBlocks[m_ReadParamStep];
    m_ReadFunc(3, b.First, b.Count, TReadNext{},
               MakeClosure<TReadAnswer, &TVX_DeviceNuv_MT::OnBlockAnswer>(this),
               MakeClosure<TReadAnswer, &TVX_DeviceNuv_MT::OnBlockFailure>(this));
}

void TVX_DeviceNuv_MT::OnBlockAnswer(int32_t length, const uint8_t* data, int32_t) {
    m_BlockPending = false;
    if (m_ReadParamStep < 0 || m_ReadParamStep >= 5)
        return;
    std::vector<uint16_t>& words = m_ParamWords[m_ReadParamStep];
    words.clear();
    for (int i = 0; data && i + 1 < length && int(words.size()) < ParamBlocks[m_ReadParamStep].Count; i += 2)
        words.push_back(uint16_t(data[i] << 8 | data[i + 1]));
    m_ErrCnt = 0;
    ++m_ReadParamStep;
}

void TVX_DeviceNuv_MT::OnBlockFailure(int32_t, const uint8_t*, int32_t) {
    m_BlockPending = false;
    if (++m_ErrCnt < m_RetryLimit)
        return;
    const TBlock& b = ParamBlocks[std::clamp(m_ReadParamStep, 0, 4)];
    Trace("ReadParameters", "parameter block " + std::to_string(b.First) + "/" + std::to_string(b.Count) +
                                " unanswered " + std::to_string(m_ErrCnt) +
                                " times: the parameter read ends");
    m_ErrCnt = 0;
    m_ReadParamStep = 5;
    m_Transferring = false;
}

void TVX_DeviceNuv_MT::UpdateControl() {
    if (!m_IOList)
        return;
    const TSeriesRefreshOut out = RefreshSeries(TDriveSeries::MT, m_CurStep, m_ServoOn);
    m_Running = out.Running;
    m_ServoOn = out.ServoOn;
    if (out.RangeShown && m_Panel.edtPos) {
        m_Panel.edtPos->setToolTip(QString::fromStdString(out.RangeHint));
        m_Panel.edtPos->SetRange(out.RangeMin, out.RangeMax);
    }
    if (QToolButton* servo = m_Panel.btnServoOn) {
        servo->setText(QString::fromStdString(Text(m_ServoOn ? 370 : 371)));
        QPalette p = servo->palette();
        p.setColor(QPalette::ButtonText, m_ServoOn ? QColor(Qt::yellow) : QColor(Qt::green));
        servo->setPalette(p);
    }
}
