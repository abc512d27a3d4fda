// The device class of the drive series' EC variant ("Nuv-EC Series"): a one-axis drive without
// program storage whose parameters are saved in the drive by a command.
#pragma once
#include "ClsDriveBase.h"

class TVX_DeviceNuv_EC : public TDriveBase {
public:
    explicit TVX_DeviceNuv_EC(QObject* owner = nullptr);

    void ModelChange() override { m_ModelName = ModelText(); }
    void UpdateControl() override;
    // The unit address, the brake variant from the model text and the lamp lists.
    bool ReadEndParameters() override;
    int OnParameterCommResult(int item, int phase) override;
    void OnBeforePropData(void* groups) override;
    int SwitchBase() const override { return 36; }
    const char* ExtraModes() const override { return "xxoxxxxxex"; }
    std::string SeriesModel() const override { return ModelText(); }
    std::string ModelComboText() const override { return "Nuv_EC"; }
    std::vector<std::pair<int, std::vector<int>>> TextLamps() const override;
    bool SetsPositionRange() const override { return false; }
    bool HomePanelEnabled() const override { return false; }
    void FillRunModes() override;
    void ExtraRanges() override;
    // The speed controls of every run mode (the A form's start speed stays off).
    void SetRunMode(int mode) override;
    // Two further rows: two drive values.
    int PanelRows() const override { return 9; }
    QString PanelExtraText(int row, int column) const override;

    // The lamp lists: inputs, outputs, alarms (with the brake's output, and on the A form its alarm).
    virtual bool BuildStatusLists(bool brake);
    // Whether the model text's fourth "-" part is "B".
    static bool BrakeModel(const std::string& model);
    // Positions of the A form's items and parameters.
    virtual int InputItem() const { return 24; }
    virtual int PanelItem() const { return 22; }
    // The first of the four speed parameter items and of the three that ask before a write.
    virtual int SpeedParamItem() const { return 93; }
    virtual int AskParamItem() const { return 109; }
    void SaveParameter() override { SetBitControl(14); }
    void ThirdModeMovePlus() override { MoveTo(18, false, false); }
    void ThirdModeMoveMinus() override { MoveTo(18, true, false); }
    // The slow stop is the immediate stop's item.
    void StopSlow() override;
    void CheckPendingSave() override;
    // No programs in the drive.
    void StartIdxMode() override {}
    void StartProgMode() override {}
    void SeqProgMode() override {}
    void PauseProg() override {}
    void StopProg() override {}
    void SetIndexNumber(int) override {}

    int CommandTag(int cmd) const override { return CommandBase() + cmd; }
    int TargetRegister() const override { return 9; }
    const char* ClassName() const override { return "TVX_DeviceNuv_EC"; }
    virtual int CommandBase() const { return 43; }
    virtual const char* ModelText() const { return "Nuv_EC Series"; }
    int ResolutionRow() const override { return 115; }
    bool KeepsEnteredSpeed() const override { return false; }
    const TSpeedField* SpeedFields() const override;

    // Reset, Save Parameter (and, on the A form, Servo ON/OFF).
    virtual void OnResetPopupClick(int tag);

    bool m_SavePending = false;

protected:
    struct TForm {};
    // For the A form: its own type code and popup.
    TVX_DeviceNuv_EC(TForm, QObject* owner);
};
