// The device class of the two-axis register-mapped pulse controller ("KTR-7R/7T"), a Modbus slave
// below the Modbus device plug-in. Commands go to the command register (tag 68) or as register
// writes to the command block, parameters and program memory through the unit's register-write
// closure (or to address 128, every controller on the line); live axis, I/O and run states come
// from the items' data maps. Program rows, their step words, the manual deceleration point of the
// circle steps and the transfer engine that writes program memory with retries live here too.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ClsDriveBase.h"
#include "ClsProgramListHandler.h"
#include "ClsPropValue.h"
#include "ClsStatusRecords.h"
#include "ClsTreeHandler.h"

class QAction;
class QMenu;
class QSpinBox;
class TProgramTree;
class TVX_DeviceKTR_7R;

// The program list of the two-axis controller: step number, X step, Y step; the cells' texts and
// colours come from the device's rows.
class TKtr7rProgramList final : public TProgramListHandler {
public:
    explicit TKtr7rProgramList(TVX_DeviceKTR_7R& device) : FDevice(device) {}
    QString GetText(int row, int column) const override;
    void PaintText(int row, int column, QFont& font) const override;
    void BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const override;
    void AfterCellPaint(QPainter& painter, int row, int column, const QRect& cell,
                        bool selected) const override;
    void FocusChanged(int row) override;
    bool DragAllowed(int row) const override;
    void DropAt(int row, int column) override;
    void DragStarting(int row, int column) override;
    void CellClicked(int row, int column) override;

private:
    TVX_DeviceKTR_7R& FDevice;
};

class TVX_DeviceKTR_7R : public TDriveBase {
public:
    static constexpr const char* ModelText = "KTR-7R/7T";
    static constexpr int BroadcastAddress = 128;
    static constexpr int RowCount = 200;
    static constexpr int ImageHalf = 800;
    static constexpr int BlockCount = 48;

    // One retry entry per request id 0..499.
    struct __TRetryList {
        int32_t Count = 0;
        uint8_t XPending = 0;
        uint8_t YPending = 0;
    };
    // One field of a step command.
    struct __TProgEdit {
        std::string Caption, ShortCaption;
        int EditKind = 0; // 0 switch, 1 list of values, 2 list of numbers, 3 number entry
        int MinValue = 0, MaxValue = 0, DefValue = 0;
        std::string Unit;
    };
    // One step command: mnemonic, caption and fields in field order; index = command kind.
    struct TProgType {
        std::string Name, Caption;
        std::vector<__TProgEdit> Edits;
    };
    // One program row: step n of the X and of the Y program.
    struct TProgData {
        int32_t CmdX = 0, CmdY = 0, EncCmdX = 0, EncCmdY = 0, PrevCmdX = 0, PrevCmdY = 0;
        bool Copied = false, WritePending = false;
        std::array<int32_t, 15> ValueX{}, ValueY{}, EncValueX{}, EncValueY{};
    };
    // The result of the manual deceleration point.
    struct DecelPointResult {
        bool SpeedReduced = false;
        bool Error = false;
        int32_t ReducedSpeed = 0;
        int32_t DecelPoint = 0;
    };
    // The X axis's speed parameters the circle steps are decelerated with.
    struct TArcSpeeds {
        int32_t Multiplier = 1, Accel = 0, Decel = 0, Start = 0;
        std::array<int32_t, 4> Drive{};
    };
    using TWord = std::array<uint8_t, 4>;

    explicit TVX_DeviceKTR_7R(QObject* owner = nullptr);
    ~TVX_DeviceKTR_7R() override;

    // ---- class constants and small operations
    int GetProgramAxisCount() override { return 2; }
    void SetViewForm(const TTList<std::string>* texts) override;
    void BindWriteCallback() override;
    void ModelChange() override;

    // ---- direct commands
    void Reset() override;
    void SetEmgStop() override;
    void AlarmReset() override {}
    void RPosClear() override;
    void LPosClear() override;
    void APosMovePlus() override { Move('q', false); }
    void APosMoveMinus() override { Move('q', true); }
    void RPosMovePlus() override { Move('r', false); }
    void RPosMoveMinus() override { Move('r', true); }
    void ThirdModeMovePlus() override {}
    void ThirdModeMoveMinus() override {}
    void TorqueRun() override {}
    void StartIdxMode() override;
    void StartProgMode() override { ProgramStart(2); }
    void SeqProgMode() override { ProgramStart(3); }
    void StartHomeMode() override;
    void RunCW() override { ContinuousRun(true); }
    void RunCCW() override { ContinuousRun(false); }
    void StopSlow() override;
    void StopImmediate() override {}
    void PauseProg() override;
    void StopProg() override;
    void ServoOn() override {}
    bool SetTorque(int, int) override { return false; }
    void SetIndexNumber(int) override {}
    void SetHomeStop(QToolButton* button) override;

    // ---- speeds
    void WriteSpeedParameters(int64_t start, int64_t max, int64_t accel, int64_t decel) override;
    void SetStartSpeedKeyDown(int64_t value) override { ParameterKey(0, value); }
    void SetMaxSpeedKeyDown(int64_t value) override;
    void SetAccelTimeKeyDown(int64_t value) override { ParameterKey(1, value); }
    void SetDecelTimeKeyDown(int64_t value) override { ParameterKey(2, value); }
    void StartSpeedWheelUp() override {}
    void StartSpeedWheelDown() override {}
    void MaxSpeedWheelUp() override { StartWheel(true); }
    void MaxSpeedWheelDown() override { StartWheel(false); }
    void RefreshSpeedCombos() override;
    void ShowDriveSpeedChoice();
    void OnMaxSpeedLevelChange();
    void OnMaxSpeedUp() { SpeedStepWrite(true, false); }
    void OnMaxSpeedDown() { SpeedStepWrite(false, false); }
    void OnWheelUpTimer() { SpeedStepWrite(true, true); }
    void OnWheelDownTimer() { SpeedStepWrite(false, true); }
    void OnSpeedMenuClick(QAction* item);
    // The drive speed register value of a speed in RPM for one axis (0 X, 1 Y): trunc(360 / step
    // angle x rpm / 60 / multiplier); none (and a message) when the step angle or the multiplier is
    // no usable number or the result no finite 16-bit value.
    std::optional<int64_t> RpmToRegister(int64_t rpm, int axis, bool message = true);
    // The pure form of the conversion, for the tables: none for a zero or non-finite term.
    static std::optional<int64_t> RpmRegisterValue(int64_t rpm, double stepAngle, int64_t multiplier);
    // A speed stepped to the next (up) or previous multiple of 1, 10 or 100 (step 0, 1, 2).
    static int64_t StepSpeedValue(int64_t value, int step, bool up);

    // ---- parameter notices and gear
    int OnParameterCommResult(int index, int kind) override;
    void OnBeforePropData(void* data) override;
    void UpdateGearRatio(int axis);
    // The gear factors of a numerator and denominator: (units per pulse, pulses per unit); none for
    // a zero term (the factors stay as they were).
    static std::optional<std::pair<double, double>> GearFactors(int numerator, int denominator);
    // The number of decimal digits of the truncated ratio (1 for 9 and less).
    static int DecimalDigitCount(double ratio);
    bool ValidateArcSteps();
    bool RewriteArcSteps();
    int32_t CalcArcStepDecelPoint(int step);
    bool CheckConnectParameters() { return true; }
    void CheckConnect() override;
    bool ReadEndParameters() override;

    // ---- program rows, command table, step words
    void InitProgCommandInfo();
    void clearProgDataList();
    // The X axis's speed parameters from the unit's parameter items; none when one is missing.
    std::optional<TArcSpeeds> ArcSpeeds() const;
    static DecelPointResult CalculateManualDecelPoint(int32_t M, int32_t A, int32_t D, int32_t S, int32_t V,
                                                      int32_t CX, int32_t CY, int32_t EX, int32_t EY,
                                                      bool clockwise, bool fixedLineSpeed);
    // The single word of a one-row command kind (1-3, 8-17); empty for any other kind.
    static std::optional<TWord> SingleWord(int kind, const int32_t* v);
    // Rows a command of the X kind occupies (1 for single-row kinds).
    static int RowsOf(int kind);
    static bool IsTwoAxis(int kind) { return kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 18; }
    static bool IsArc(int kind) { return kind == 5 || kind == 6 || kind == 7 || kind == 18; }
    // The words of a two-axis command (X area words and Y area words, word k at step n + k); the
    // words are all 0x00 when a deceleration point is unusable (usable then false).
    static std::pair<std::vector<TWord>, std::vector<TWord>>
    TwoAxisWords(int kind, const int32_t* v, const TArcSpeeds& speeds, bool* usable = nullptr);
    // Encodes row n's working copies into the 1600-byte image; false (nothing written) when a
    // two-axis step would reach past step 199.
    static bool EncodeRow(uint8_t* image, int n, TProgData& row, const TArcSpeeds& speeds,
                          const std::vector<TProgType>* types);
    bool EncodeProgramStep(int offset, TProgData& row);
    static bool GetProgBlockAddress(int block, int& reg, int& length);
    // The pulses of a distance in display units with the exact gear ratio; none for a zero term or
    // a result outside the signed 24-bit range.
    static std::optional<int64_t> ScaleDistance(const std::string& text, int64_t numerator,
                                                int64_t denominator, std::string* why = nullptr);
    // ---- the parameter image: the five parameter blocks as they travel, ids 350 to 354
    using TParamImage = std::array<uint8_t, 102>;
    // One axis's keys of the older editor's file (option, input, home, step and motion keys) with
    // their texts.
    using TAxisKeys = std::map<std::string, std::string>;
    // Register, first image byte and byte count of parameter block id (350 to 354); false otherwise.
    static bool ParamBlock(int id, int& reg, int& offset, int& length);
    // Fills the image from both axes' keys (bytes 100-101, the command word, stay as they were): a
    // bit is set by the text "1" only, a value is a decimal number stored big-endian, cut to its
    // width; an absent key counts as 0. Returns the keys whose text is not a whole number (stored
    // as 0), for the import to name.
    static std::vector<std::string> FillParamImage(TParamImage& image, const TAxisKeys& x,
                                                   const TAxisKeys& y);
    // Writes parameter block id from m_ParamImage as a transfer item (retried from the same bytes).
    int WriteParamBlock(int id);
    void WriteProgStepX(int n, TProgData& row);
    int WriteProgStepY(int n, TProgData& row);
    void ClearProgram(bool confirmed, int index) override;

    // ---- program download and upload, firmware date
    void DownloadProgram() override;
    void UploadProgram() override;
    // Reads the firmware date (input registers 100-103).
    void ReadProgram() override;
    void GetVersionOk(int count, const uint8_t* bytes);
    void GetVersionFail();
    // Whether a firmware date offers the either-direction circle step.
    static bool FirmwareOffersFrid(const std::string& date);
    void GetReadOk(int count, const uint8_t* bytes);
    void GetReadFail();
    void OnUploadEnd();
    // Decodes the first `words` controller words of a 1600-byte image into the rows (X words 0-199,
    // Y words 200-399); the continuation words of two-axis steps are taken with their step.
    static void DecodeProgram(const uint8_t* image, int words, std::vector<std::unique_ptr<TProgData>>& rows);
    // The first row whose two-axis step reaches past step 199 in the rows' own (or working) copy; -1.
    int FirstUnplaceableRow(bool working) const;
    // Encodes every row's working copy into m_ProgImage (follow-on rows skipped); -1 or the row
    // that cannot be placed.
    int EncodeWorkingCopies();
    void SetOffline() override;
    void LinkLost() override;
    bool ProgramInStep() const override { return m_ProgSynced; }
    void SelectUnit() override;
    void EnableStepControls(bool enabled, const TControlList& controls) override;

    // ---- program list
    struct TScale {
        bool Synced = false;
        double ScaleX = 1, ScaleY = 1, PlaceX = 1, PlaceY = 1;
    };
    static std::string ScaledDistance(int32_t v, double scale, double place);
    // A cell's text of the program list (column 1 the X step, 2 the Y step).
    static std::string StepCellText(const std::vector<TProgType>& types, const TProgData& row, int column,
                                    const TScale& scale);
    TScale DisplayScale() const;
    void SetProgramTree(QWidget* tree) override;
    void SetProgramView(QWidget* view) override;
    void ProgramUpdate() override;
    void ProgramKeyPress() override;
    // Hides the follow-on rows of multi-row steps (and shows every other row).
    void UpdateHiddenRows();
    TProgramTree* ProgramList() const;
    void RefreshProgramViews();

    // ---- step editor and registration
    void InitStepEditor();
    void ShowStepEditor(QWidget* tree, int node) override;
    void TruncateStepEditor(int keep);
    void AddStepEditorSection(int kind);
    void FillStepEditorValues(const TProgData& row);
    TPropChangeResult OnStepPropChange(TPropValue* row, int position, TPropChangeType type, void* data);
    void OnEnterIndex(TPropValue* row, int position);
    void RegisterStep() override;
    int ClearContinuationRows(int n, int previousKind);
    int ClearOverlappedArcRows(int n);
    // A number row's pulses: the text in display units with the axis's gear, or a whole number.
    std::optional<int64_t> StepRowNumber(const TPropValue& row, bool ySection) const;

    // ---- editing commands and step deletion
    struct TPasteData {
        int32_t CmdX = 0, CmdY = 0;
        std::array<int32_t, 15> ValueX{}, ValueY{};
    };
    void CopySteps() override { CopySelection(false); }
    void CutSteps() override { CopySelection(true); }
    void PasteSteps() override;
    void WriteSelectedSteps() override;
    void InsertStep() override { ShiftRows(true); }
    void DeleteStep() override { ShiftRows(false); }
    void DeleteSteps() override;
    void DropSteps(int row, int column);
    // A row picked up for dragging: the start step of index and program runs, shown in edtStep;
    // whether the row holds a step (and may be dragged).
    bool ProgramDragAllowed(int row);
    void ClearStepRows(int n);
    void DeleteStepLive();
    // Refuses (text 352) an edit while a transfer runs; true when refused.
    bool RefuseWhileTransferring();

    // ---- program file and the older editor's file
    void OpenProgram() override;
    void SaveProgram(const std::string& fileName) override;
    void OpenDownloadModel(pugi::xml_node node) override;
    void SetSavedTree() override {}
    void DownloadUnitData(const std::string&, int) override {}
    // Opens a file (.vkp or .dat by its extension) once chosen and confirmed.
    bool OpenProgramFile(const std::string& path);
    // One program row of a file: both halves.
    struct TFileRow {
        int32_t CmdX = 0, CmdY = 0;
        std::array<int32_t, 15> ValueX{}, ValueY{};
    };
    // The .vkp document of rows; reading checks the whole document first.
    static std::string ProgramFileText(const std::vector<TFileRow>& rows, int unitAddress,
                                       const std::array<std::string, 7>& general);
    static bool ReadProgramFile(const std::string& bytes, std::vector<TFileRow>& rows, bool& hasParameters,
                                std::string& model, std::string& error);
    // One step line of the older editor's file; kind 0 for an unknown mnemonic.
    static void ParseStepLine(const std::string& line, bool xAxis, int32_t& kind,
                              std::array<int32_t, 15>& values);
    bool ImportDatFile(const std::string& path);
    // Rows of a file into the rows (offline) or downloaded (synchronised).
    bool LoadFileRows(const std::vector<TFileRow>& rows, int paramBlocks);

    // ---- transfer engine
    void OnSetWriteResult(int result, int requestId, const QVariant& response);
    void OnTimerNext();
    void OnTransferEnd();
    void CancelTransfer();
    // One transfer write: the bytes to the register with the id and OnSetWriteResult.
    int TransferWrite(int reg, const uint8_t* data, int length, int id);

    // ---- I/O status and control panel
    bool InitIOSignalNames();
    void ClearIOStatusRows();
    void BuildIOStatusView(int columns, int width) override;
    void IOUpdate() override;
    void AlarmSwitch(int index, int group, int state) override;
    void SetAxisCombo(QComboBox* combo) override;
    void SetAxisInpoCombo(QComboBox* combo) override;
    void SetProgramAxisCombo(QComboBox* combo) override;
    void SetModelCombo(QComboBox* combo) override;
    void SetHomeOptionButton(QToolButton* button) override;
    void SetResetButton(QToolButton* button) override;
    void SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetControlPanel(const TControlPanel& panel) override;
    void SetProgramPanel(const TProgramPanel& panel) override;
    void SetBroadcast(bool flag, const TControlList& buttons) override;
    // The controls the controller has no use for stay disabled when the window enables its own.
    void EnableExtraControls(bool enabled, const TControlList& controls) override;

    // ---- control refresh and the I/O control grid
    void UpdateControl() override;
    // The run-status code's text (Part of the refresh) and whether btnStop is forced.
    struct TRunStatus {
        std::string Text;
        bool ForceStop = false;
    };
    TRunStatus RunStatusText(int code) const;
    int PanelRows() const override { return 6; }
    QString CellText(int row, int column) const override;

    // Language text n of the controller's numbering (its own entries where the shared list
    // holds other texts under the same numbers).
    std::string LText(int n) const;

    // ---- TDriveBase positions
    int CommandTag(int) const override { return 68; }
    const char* ClassName() const override { return "TVX_DeviceKTR_7R"; }
    int ResolutionRow() const override { return 103; }

    // ---- members
    std::vector<__TRetryList> m_RetryList = std::vector<__TRetryList>(500);
    std::vector<std::string> m_ParallelIONames, m_XInputNames, m_XOutputNames, m_YInputNames, m_YOutputNames,
        m_XErrorNames, m_YErrorNames;
    // One status row: the seven signal groups.
    using TKTR_7R_IOStatus = std::array<std::vector<TStat>, 7>;
    std::vector<std::unique_ptr<TKTR_7R_IOStatus>> m_IOStatusList;
    std::vector<std::unique_ptr<TStatusDisp>> m_StatusRows;
    int m_StatusColumns = 15;
    int m_StatusWidth = 100;
    bool m_ProgSynced = false; // the controller's program memory equals the rows
    std::vector<TProgType> m_ProgTypes;
    std::vector<std::unique_ptr<TProgData>> m_ProgDataList;
    int m_CurStepX = -1, m_CurStepY = -1;
    int m_ProgressVal = 0;
    int m_RowWriteCount = 0;
    int m_RunState = 0; // 0 idle, 1 index run, 2 program run, 3 sequence run, 4 paused
    int m_RetryLimit = 3;
    int m_ErrCnt = 0;
    int m_UploadLength = 0;
    int m_AckedLength = 0; // erase bytes the controller acknowledged
    int m_TransferMode = 0;
    int m_TransferTotal = 0;
    int m_NextItem = 0;                 // the next item of the transfer to be issued
    int m_PendingTicks = 0;             // completed items whose next item is still to be issued
    std::vector<int> m_ProgramSelected; // rows of a row transfer
    TParamImage m_ParamImage{};
    std::array<uint8_t, 1600> m_ProgImage{};
    std::array<uint8_t, 1600> m_UploadBuffer{};
    double m_UnitsPerPulse_X = 1, m_UnitsPerPulse_Y = 1, m_PulsesPerUnit_X = 1, m_PulsesPerUnit_Y = 1;
    int32_t m_RawLimits[6] = {}; // X +, Y +, X -, Y -, X home offset, Y home offset
    int32_t m_Numerator_X = 0, m_Numerator_Y = 0, m_Denominator_X = 0, m_Denominator_Y = 0;
    bool m_DownloadCancelled = false;
    bool m_CutMode = false;
    bool m_NewFirmware = false;
    bool m_ControllerBusy = false;
    bool m_XDriving = false;
    bool m_YDriving = false;
    int m_SpeedStep = 2;
    int m_ClickedKind = 0;
    // program transfers
    int m_BlockBase = 0;         // items ahead of the first program block (the import's parameter blocks)
    bool m_ItemPerId = false;    // each row id is an item (the circle-step rewrite)
    bool m_TransferDone = false; // the transfer's every item was confirmed
    int m_ReadIndex = 0;
    int m_ReadRegister = 0;
    bool m_Uploading = false;
    bool m_ReadingVersion = false;
    std::string m_Firmware;
    int m_CopyColumn = 0, m_CopyRow = 0, m_PasteRow = 0, m_PasteColumn = 0;
    std::vector<TPasteData> m_PasteList;
    std::vector<int> m_CopiedRows;    // the clipboard's source rows
    std::vector<TFileRow> m_OpenRows; // the working program of a file open or a shift
    std::array<std::string, 7> m_FileGeneral;
    // step editor
    TTList<TPropValue*> m_StepItems;
    int m_EditNode = -1;
    TProgData* m_EditRow = nullptr;
    int m_YCategoryRow = 2;
    std::string m_EnterText;
    bool m_RebuildQueued = false;
    TKtr7rProgramList m_ListPainter{*this};
    QWidget* m_ListWidget = nullptr;
    QComboBox* m_AxisCombo = nullptr;
    QComboBox* m_ProgramAxisCombo = nullptr;
    QComboBox* m_ModelCombo = nullptr;
    QSpinBox* m_StepEdit = nullptr; // the program window's start step (edtStep)
    QTimer* m_WheelTimer = nullptr;
    QTimer* m_TransferTimer = nullptr;

private:
    // What a transfer write carried, to re-send it as it was.
    struct TSentWrite {
        int Register = 0;
        std::vector<uint8_t> Bytes;
    };
    std::map<int, std::deque<TSentWrite>> m_Sent;
    // The completions of the transfer writes go through this relay: the unit may deliver an outcome
    // after the device is gone (the line closing behind the motion manager), and the relay, which
    // then outlives the device until its last outstanding write has answered, drops it.
    struct TCompletionRelay {
        TVX_DeviceKTR_7R* Device = nullptr;
        int Outstanding = 0;
        void On(int result, int id, const QVariant& response);
        void ReadOk(int32_t n, const uint8_t* data, int32_t sequence);
        void ReadFail(int32_t n, const uint8_t* data, int32_t sequence);
    };
    void ReadAnswered(bool ok, int n, const uint8_t* data);
    TCompletionRelay* m_Relay = new TCompletionRelay{this};
    bool m_TimerEnds = false; // the armed timer ends the transfer
    bool m_WaitShown = false; // the transfer's wait message is on screen
    std::string m_WaitText;

    int AxisIndex(QComboBox* combo) const;
    bool Driving(int axisIndex) const;
    // The command word through tag 68; nothing (and a trace line) without the tag.
    void CommandWord(int word, const char* place);
    // Unit form (no completion) or broadcast form of a register write; 0 without a closure.
    int UnitWrite(int reg, const std::vector<uint8_t>& bytes);
    int BroadcastWrite(int reg, int kind, const std::vector<uint8_t>& bytes);
    // A command of the register: the word through the tag, or the two bytes at 128 in broadcast mode.
    void RegisterCommand(int code, int selector, bool broadcastForm, const char* place);
    void ContinuousRun(bool cw);
    void ProgramStart(int runState);
    void Move(char letter, bool minus);
    void ParameterKey(int which, int64_t value);
    void SpeedStepWrite(bool up, bool wheel);
    void StartWheel(bool up);
    // The 6-byte drive-speed block for the axis index with the values; false when none was sent.
    bool DriveSpeedBlock(int axis, int64_t x, int64_t y);
    // A whole number of a parameter item's text (leading digits), or none without the item.
    std::optional<int64_t> RowWhole(int row) const;
    std::optional<double> RowReal(int row) const;
    void SetRowText(int row, const std::string& text);
    // The transfer runs: state 2, the wait message (of the layout: 4 and 5 with a bar, 6 without).
    void BeginTransfer(int mode, int total, int textNumber, bool suspendPolling = true, int layout = 5);
    // The transfer stops: the timer with OnTransferEnd; message when given.
    void EndTransfer(const std::string& message = {});
    void CloseWaitMessage();
    void IssueItem(int item);
    void RowCompleted(int id);
    void SendProgramBlock(int block, int id);
    void IssueRead();
    void EndUpload(const std::string& message);
    void CopySelection(bool cut);
    void ApplyPasteItem(int item);
    bool PasteCheck(int item) const;
    void ShiftRows(bool insert);
    // The rows to write (m_OpenRows) encoded into the working copies and the image cleared; false
    // with a message ending in nothingDone when a two-axis step would reach past the last step.
    bool EncodeOpenRows(const char* nothingDone);
    void StartRewrite(int mode, int textNumber);
    void TransferButtons(bool enabled);
    // The program window's five run buttons: while the controller holds the rows' program they follow
    // the main window's run state (5 running), else they are disabled.
    void RunButtons();
    // The erased word over every word of the rows a two-axis step of the kind takes from row first
    // on: first their X words, then their Y words, each write with request id first.
    void EraseProgStep(int kind, int first);
    void ShowOperStatus(bool online);
    void MakeRoom(int r);
    int Expected(int kind) const;
    void ReconcileErase(int bytes);
    void FillLabels();
};
