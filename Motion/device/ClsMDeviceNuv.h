// The device class of the base drive series ("Nuv Series"): a one-axis drive that is a Modbus slave
// below the Modbus device plug-in. Commands go to the unit's command items (or, in broadcast mode,
// to the command coils of all drives on the line), speeds and targets to the drive's registers
// through the unit's register-write closure; live values come from the items' data maps.
#pragma once
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>

#include "ClsProgramDrive.h"
#include "ClsStatusRecords.h"

class QAction;
class QMenu;

class TVX_DeviceNuv : public TProgramDrive {
public:
    using TStat = ::TStat;
    // The signals of one axis: inputs, outputs, alarms, warnings.
    struct TAxisStatus {
        std::vector<TStat> Inputs, Outputs, Alarms, Warnings;
    };

    explicit TVX_DeviceNuv(QObject* owner = nullptr);
    ~TVX_DeviceNuv() override;

    // ---- overrides
    int OnParameterCommResult(int paramIndex, int kind) override;
    void CheckPendingSave() override {}
    void UpdateControl() override;
    void ThirdModeMovePlus() override { MoveTo(ThirdModeCommand(), false, false); }
    void ThirdModeMoveMinus() override { MoveTo(ThirdModeCommand(), true, false); }
    void StartIdxMode() override;
    void StartProgMode() override;
    // The program stops: a pause ends with it.
    void StopProg() override {
        TDriveBase::StopProg();
        m_ProgRunState = 0;
    }
    void AlarmSwitch(int index, int group, int state) override;
    void BuildIOStatusView(int columns, int width) override;
    void IOUpdate() override;
    void OnBeforePropData(void* data) override;
    bool ReadEndParameters() override;

    // ---- the program (shared with the CL and MT drives)
    TProgTypes CommandTable() const override;
    std::string ProgramModel() const override { return SeriesText(); }
    int LevelRowShift() const override { return VariantA() ? 1 : 0; }

    // ---- window texts and control enabling
    void SetViewForm(const TTList<std::string>* texts) override;
    void ModelChange() override;
    void EnableExtraControls(bool enabled, const TControlList& controls) override;
    void EnableStepControls(bool enabled, const TControlList& controls) override;
    void SetOffline() override;
    // The model text that ModelChange sets.
    virtual std::string SeriesText() const { return "Nuv Series"; }

    // ---- settings-page notices
    // Applies the version row and the firmware's parameters to the unit's parameter groups.
    virtual void ApplyPropData(void* groups);

    // The first of the five level entries of quantity 0 start, 1 maximum, 2 accel, 3 decel.
    virtual int LevelEntry(int which) const { return std::array{68, 73, 83, 88}[which]; }
    int PresetCount() const override { return 5; }
    std::string PresetText(int which, int i) const override {
        return Text(247 + which) + std::to_string(i + 1);
    }
    int PresetRow(int which, int i) const override { return LevelEntry(which) + i; }

    // ---- the class's own operations
    void OnHomeModeClick(int tag);
    void MarkHomeMode(int index);
    bool InitIOSignalNames(bool modelB);
    void ClearIOStatus();

    // Positions of the drive's items and rows, which differ between the series.
    int CommandTag(int cmd) const override { return 72 + cmd; }
    bool BroadcastForm() const override { return true; }
    const char* ClassName() const override { return VariantA() ? "TVX_DeviceNuvA" : "TVX_DeviceNuv"; }
    virtual int InputTag() const { return 29; }
    virtual int OutputTag() const { return 57; }
    virtual int HomeRow() const { return 57; }
    int ResolutionRow() const override { return 109; }
    virtual int ThirdModeCommand() const { return 17; }
    virtual bool VariantA() const { return false; }

    std::vector<std::unique_ptr<TAxisStatus>> m_AxisStatus;
    // The status grid's nodes, pointing into m_AxisStatus; rebuilt with it.
    std::vector<std::unique_ptr<TStatusDisp>> m_StatusRows;
    std::vector<std::string> m_InputNames, m_OutputNames, m_ErrorNames, m_WarningNames;
    int m_RefreshedRunState = 0; // the run state of the last refresh
    QElapsedTimer m_RunStarted;  // since a run was started and not yet seen running
    int m_ErrCnt = 0;
    int m_TransferMode = 0;
    bool m_ExtFirmware = false;
    bool m_OutputPortMax8 = false; // model B: the output steps reach port 8 only

protected:
    void AdjustCommandTable() override;
    // The lbOperStatus text and colour of the link state.
    void ShowOperStatus();
    // The alarm and warning names of the axis record from the language.
    void NameAxisSignals();
    virtual void ViewFormExtra() {}
    virtual bool ModelBDrive() const { return m_OutputPortMax8; }
    virtual std::vector<std::string> InputNames() const;
    virtual std::vector<std::string> OutputNames(bool modelB) const;
    virtual std::vector<int> AlarmTexts(bool modelB) const;
    virtual std::vector<int> WarningTexts() const;
    virtual std::vector<std::string> HomeModeNames() const;
    // Applies the model-B test of the read-end.
    virtual void ApplyModelB(bool modelB) { m_OutputPortMax8 = modelB; }
    void BuildPopupMenus();
    static void SetParamVisible(void* groups, std::initializer_list<int> entries, bool visible);
    static void SetParamEnable(void* groups, std::initializer_list<int> entries, int enable);
};

// The model-B test: the model text's last "-" part is "B".
bool IsModelB(const std::string& model);
