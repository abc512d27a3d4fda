// The device class of the drive series' CL variant ("Nuv-CL Series"): a one-axis drive with a program
// of 256 steps, whose commands can also go to every drive of the line as broadcast coil writes.
#pragma once
#include "ClsProgramDrive.h"

class TVX_DeviceNuv_CC : public TProgramDrive {
public:
    explicit TVX_DeviceNuv_CC(QObject* owner = nullptr);

    void ModelChange() override {
        m_ModelName = "Nuv-CL Series";
        ProgramModelChange();
    }
    void UpdateControl() override;
    // The program: 16 bytes a step (eight registers from 50 + 8n), no levels; the running flag m_Busy.
    TProgTypes CommandTable() const override;
    std::string ProgramModel() const override { return SeriesModel(); }
    bool ProgramRunning() const override { return m_Busy; }
    QString ProgramFileFilter() const override;
    // The unit address, the home method's mark, the lamp lists with the inputs' and outputs' functions.
    bool ReadEndParameters() override;
    int OnParameterCommResult(int item, int phase) override;
    // The version text and the ratio values.
    void OnBeforePropData(void* groups) override;
    int SwitchBase() const override { return 53; }
    const char* ExtraModes() const override { return "xeeeeeeeee"; }
    bool HasProgram() const override { return true; }
    std::string SeriesModel() const override { return "Nuv-CL Series"; }
    std::string ModelComboText() const override { return "Nuv-CL"; }
    std::vector<std::pair<int, std::vector<int>>> TextLamps() const override;

    // The lamp lists: inputs, outputs, alarms, warnings.
    bool BuildStatusLists();
    // What the page's parameter item changes here: the speed edits, the home mark, a lamp's name.
    void ApplyParameterItem(int item);
    // The names of the user input and output function codes; empty for another code.
    static std::string InputFunctionName(int code);
    static std::string OutputFunctionName(int code);

    int CommandTag(int cmd) const override { return 60 + cmd; }
    bool BroadcastForm() const override { return true; }
    const char* ClassName() const override { return "TVX_DeviceNuv_CC"; }
    static constexpr int HomeRow = 37;
    int ResolutionRow() const override { return 64; }
    // One preset a quantity, in rows 71 to 74.
    int PresetCount() const override { return 1; }
    int PresetRow(int which, int) const override { return 71 + which; }

    void OnHomeModeClick(int tag) { SelectHomeMode(m_HomePopup, HomeRow, tag); }

    bool m_Busy = false; // the drive runs its program

protected:
    TTransferStyle TransferStyle() const override;
};
