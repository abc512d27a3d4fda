// The device class of the drive series' A variant ("NuvA Series"): the base drive's design with a
// torque run, a sixth warning and an eighteenth alarm, and its items and rows at other positions.
#pragma once
#include "ClsMDeviceNuv.h"

class TVX_DeviceNuvA : public TVX_DeviceNuv {
public:
    explicit TVX_DeviceNuvA(QObject* owner = nullptr);

    void TorqueRun() override { SetBitControl(17); }
    // percent -100 to 100: stores percent × 100 and writes it to register 8; else false, nothing.
    bool SetTorque(int percent, int sign) override;
    void SetControlPanel(const TControlPanel& panel) override;
    int OnParameterCommResult(int paramIndex, int kind) override;
    void ApplyPropData(void* groups) override;
    // The servo state: register 5002 read by function 3, then up to three times by function 4.
    void ReadServoState();
    void OnServoStateRead(int32_t length, const uint8_t* data);
    void GetServoFail(int32_t length, const uint8_t* data);
    // The servo read's answer and failure as the plug-in calls them.
    void OnServoRead(int32_t length, const uint8_t* data, int32_t sequence);
    void OnServoReadFailed(int32_t length, const uint8_t* data, int32_t sequence);

    int CommandTag(int cmd) const override { return 74 + cmd; }
    int InputTag() const override { return 31; }
    int OutputTag() const override { return 59; }
    int HomeRow() const override { return 56; }
    int ResolutionRow() const override { return 108; }
    int LevelEntry(int which) const override { return std::array{69, 74, 84, 89}[which]; }
    int ThirdModeCommand() const override { return 18; }
    bool VariantA() const override { return true; }
    std::string SeriesText() const override { return "NuvA Series"; }
    // Page 3 (torque) locks the speed controls to the rise time; the others free them.
    void SetRunMode(int page) override;
    void EnableExtraControls(bool enabled, const TControlList& controls) override;

    int m_Torque = 0;
    // The servo read's own delay (the step timer belongs to the transfers).
    QTimer* m_ServoTimer = nullptr;
    bool m_ModelB = false;

protected:
    TTransferStyle TransferStyle() const override;
    void ViewFormExtra() override;
    bool ModelBDrive() const override { return m_ModelB; }
    std::vector<std::string> OutputNames(bool modelB) const override;
    std::vector<int> AlarmTexts(bool modelB) const override;
    std::vector<int> WarningTexts() const override;
    std::vector<std::string> HomeModeNames() const override;
    std::string ModelComboText() const override { return "NuvA"; }
    void ApplyModelB(bool modelB) override { m_ModelB = modelB; }
    void FillRunModes() override;
    void ExtraCaptions() override;
    void ExtraRanges() override;
    void AfterReset() override;

private:
    void ServoRead(int function);
};
