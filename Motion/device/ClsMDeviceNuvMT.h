// The device class of the drive series' MT variant ("Nuv-MT Series"): a one-axis servo drive with a
// program of 256 steps, a servo-on command and a reset that is repeated after a failed write.
#pragma once
#include <functional>

#include "ClsProgramDrive.h"

class QVariant;

class TVX_DeviceNuv_MT : public TProgramDrive {
public:
    explicit TVX_DeviceNuv_MT(QObject* owner = nullptr);

    void ModelChange() override {
        m_ModelName = "Nuv-MT Series";
        ProgramModelChange();
    }
    // The program: 20 bytes a step (ten registers from 50 + 10n), the level presets in rows 111 on,
    // the executing step in item 7, the running flag m_Running.
    TProgTypes CommandTable() const override;
    std::string ProgramModel() const override { return SeriesModel(); }
    bool ProgramRunning() const override { return m_Running; }
    int RunStepItem() const override { return 7; }
    int LevelRowShift() const override { return 43; }
    QString ProgramFileFilter() const override;
    // Also the target range of the position edit and the servo button.
    void UpdateControl() override;
    // The unit address, the position modes, the home method's mark and the lamp lists.
    bool ReadEndParameters() override;
    int OnParameterCommResult(int item, int phase) override;
    // Keeps the unit's parameter records (the blocks decode into them) and sets the ratio values.
    void OnBeforePropData(void* groups) override;
    // The lamp lists of the eight groups.
    bool BuildStatusLists();
    // The alarm lamp of the alarm code and the temperature and load cells.
    void UpdateOwnLamps() override;

    // Block step's reply as (parameter item, value) pairs; fields past the reply are left out.
    static void DecodeParamBlock(int step, const uint8_t* data, int length,
                                 const std::function<void(int item, int64_t value)>& set);
    // Host item 160 with a completion: a failure repeats it 50 ms later, at most m_RetryLimit times.
    void Reset() override;
    // The reset's write, and each of its repetitions.
    void WriteReset();
    void SetEmgStop() override;
    void ThirdModeMovePlus() override { MoveTo(16, false, false); }
    void ThirdModeMoveMinus() override { MoveTo(16, true, false); }
    void ServoOn() override { SetBitControl(17); }

    int CommandTag(int cmd) const override { return 160 + cmd; }
    const char* ClassName() const override { return "TVX_DeviceNuv_MT"; }
    static constexpr int HomeRow = 108;
    int ResolutionRow() const override { return 152; }
    int SpeedUserRow(int which) const override { return 10 + which; }
    // Five presets a quantity from rows 111, 116, 126 and 131.
    int PresetCount() const override { return 5; }
    std::string PresetText(int, int i) const override { return Text(247) + std::to_string(i + 1); }
    int PresetRow(int which, int i) const override {
        static constexpr int First[4] = {111, 116, 126, 131};
        return First[which & 3] + i;
    }
    int64_t WheelClamp() const override { return 500000; }
    const char* ExtraModes() const override { return "exeeeeeeee"; }
    bool HasProgram() const override { return true; }
    std::string SeriesModel() const override { return "Nuv-MT Series"; }
    std::string ModelComboText() const override { return "Nuv-MT"; }
    std::vector<std::pair<int, std::vector<int>>> TextLamps() const override;
    void ExtraRanges() override;
    // Also the position modes, and the speed edits from the rows at the end.
    void EnableExtraControls(bool enabled, const TControlList& controls) override;
    bool SpeedBroadcastGuard() const override { return false; }

    void OnHomeModeClick(int tag);
    // The reset write's outcome: above 0 a success.
    void OnResetResult(int result, int reserved, const QVariant& value);

    // The parameter blocks of the drive, one a call of the connect sequence; a block that fails
    // m_RetryLimit times in a row ends the read with a trace line.
    void ReadParameters() override;
    // Also starts the parameter read: the connect waits for it (m_Transferring) before it attaches.
    void CheckConnect() override;
    void OnBlockAnswer(int32_t length, const uint8_t* data, int32_t sequence);
    void OnBlockFailure(int32_t length, const uint8_t* data, int32_t sequence);

    using TReadAnswer = TMBReadAnswer;
    using TReadNext = TMBReadNext;
    using TRegisterRead = TMBReadEvent;
    struct TBlock {
        int First;
        int Count;
    };
    static constexpr TBlock ParamBlocks[5] = {{1, 12}, {5000, 46}, {5050, 15}, {5102, 68}, {5200, 20}};

    TRegisterRead m_ReadFunc;
    std::vector<uint16_t> m_ParamWords[5]; // the words of each block as the drive answered
    void* m_ParamValues = nullptr;         // the unit's parameter records, from OnBeforePropData
    bool m_DecodePending[5] = {};          // read before the records were known
    bool m_BlockPending = false;
    int m_ErrCnt = 0;
    bool m_Running = false;
    bool m_ServoOn = false;

protected:
    TTransferStyle TransferStyle() const override;
};
