// The device class of the one-axis "KTR-9A" and the two-axis "KTR-9B" serial controllers. Every
// command is an ASCII text ended by CR that goes to the scripted serial-device plug-in owning the
// node (code 68: queued behind the unit's other writes; code 134: the motion texts, which a stop
// drops while they wait; code 133: the stops, ahead of them); the plug-in sends it on its port. Program steps
// are written one at a time with "IXS" by the transfer engine, which counts the replies, resends a missed
// step up to twice and ends the transfer with a message when a step cannot be written. Main thread; the step
// writes' completions arrive on the plug-in's threads and are handed to the main thread before they touch any
// state.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClsMotionBase.h"
#include "ClsProgramListHandler.h"
#include "ClsPropValue.h"
#include "ClsProgTypes.h"
#include "ClsStatusRecords.h"
#include "ClsTreeHandler.h"
#include "QVScriptDevice.h"

class QAction;
class QSpinBox;
class TProgramTree;
class QVariant;

class TVX_DeviceKTR_9 : public TMotionBase, public TTreeHandler, public TProgramListHandler {
public:
    static constexpr int StepCount = 64;
    static constexpr int ParamCount = 11;
    static constexpr int ReplyTimeoutMs = 2000;
    // A step write whose completion has not come this long after it was queued (or after the
    // previous completion) is taken as lost.
    static constexpr int StepWatchdogMs = 2 * ReplyTimeoutMs;
    static constexpr int PositionMin = -8388608, PositionMax = 8388607;
    static constexpr int RegisterMin = 1, RegisterMax = 8000;
    // The language texts of this class's own words (its windows' other texts are shared).
    static constexpr int TextHomeX = 440, TextHomeY = 441, TextHomeXY = 442; // home search under way
    static constexpr int TextPauseX = 443, TextPauseY = 444, TextPauseXY = 445;
    static constexpr int TextRotationX = 446, TextRotationY = 447; // the rotation readout's prefixes
    static constexpr int TextProgramX = 448, TextProgramY = 449, TextProgram = 450; // list captions
    static constexpr int TextEmptyStep = 451; // the empty step's command name

    // One program row: step n of X and of Y.
    struct TProgData {
        TProgData();
        int32_t XCmd = 0;
        int32_t YCmd = 0;
        uint8_t CutPending = 0;
        uint8_t InClipboard = 0;
        int32_t PrevCode = 0; // the code of the axis a single-axis paste overwrote
        TTList<int> XParams;
        TTList<int> YParams;
        TTList<std::string> GeneralTexts;
    };
    // One copied row.
    struct TPasteData {
        int32_t XCmd = 0;
        int32_t YCmd = 0;
        int32_t XParams[10] = {};
        int32_t YParams[10] = {};
    };
#pragma pack(push, 1)
    struct __TRetryList {
        int32_t Count = 0;
        uint8_t PendingX = 0;
        uint8_t PendingY = 0;
    };
#pragma pack(pop)

    explicit TVX_DeviceKTR_9(QObject* owner = nullptr);
    ~TVX_DeviceKTR_9() override;

    // ---- TMotionBase
    void Reserved12() override {}
    void SetDeviceNode(TLinkData* node) override;
    int OnParameterCommResult(int paramIndex, int kind) override;
    void CheckPendingSave() override {}
    int GetProgramAxisCount() override {
        return 2;
    }
    void ReadProgram() override;
    // A controller back after a lost link may hold another program: the rows are the editor's.
    void LinkLost() override {
        m_PgmOnline = 0;
    }
    bool ProgramInStep() const override {
        return m_PgmOnline != 0;
    }
    void Reset() override;
    void SetEmgStop() override;
    void AlarmReset() override {}
    void RPosClear() override;
    void LPosClear() override;
    void APosMovePlus() override {
        PositionMove(true, false);
    }
    void APosMoveMinus() override {
        PositionMove(true, true);
    }
    void RPosMovePlus() override {
        PositionMove(false, false);
    }
    void RPosMoveMinus() override {
        PositionMove(false, true);
    }
    void StartIdxMode() override;
    void StartProgMode() override;
    void SeqProgMode() override;
    void StartHomeMode() override;
    void RunCW() override {
        Jog(false);
    }
    void RunCCW() override {
        Jog(true);
    }
    void StopSlow() override;
    void PauseProg() override;
    void StopProg() override;
    void SetStartSpeedKeyDown(int64_t value) override {
        WriteRegister(0xEA, 21, m_StartSpeed.Edit, value);
    }
    void SetMaxSpeedKeyDown(int64_t value) override;
    void SetAccelTimeKeyDown(int64_t value) override {
        WriteRegister(0xE8, 19, m_AccelTime.Edit, value);
    }
    void SetDecelTimeKeyDown(int64_t value) override {
        WriteRegister(0xE9, 20, m_DecelTime.Edit, value);
    }
    void SetIndexNumber(int) override {}
    void ClearProgram(bool confirmed, int index) override;
    void SetAxisCombo(QComboBox* combo) override;
    void SetAxisInpoCombo(QComboBox* combo) override;
    void SetProgramAxisCombo(QComboBox* combo) override;
    void SetModelCombo(QComboBox* combo) override;
    void SetHomeOptionButton(QToolButton* button) override;
    void SetResetButton(QToolButton* button) override;
    void AlarmSwitch(int index, int rowKind, int state) override;
    void SetProgramView(QWidget* list) override;
    void ModelChange() override;
    void SetHomeStop(QToolButton* button) override;
    // The program window offline: the transfer buttons locked, the status "offline", the program no
    // longer the controller's, a connect or read-back under way ended and its wait message closed.
    void SetOffline() override;
    void BindWriteCallback() override;
    void OnBeforePropData(void*) override {}
    // ---- program files (.vkp written and read, the controller's .nvd read)
    void SaveProgram(const std::string& fileName) override;
    void OpenProgram() override;
    void OpenDownloadModel(pugi::xml_node node) override;
    void SetSavedTree() override {}
    void DownloadUnitData(const std::string&, int) override {}
    void SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetControlPanel(const TControlPanel& panel) override;
    void EnableExtraControls(bool enabled, const TControlList& controls) override;
    bool ReadEndParameters() override;
    void SetViewForm(const TTList<std::string>* texts) override;

    // ---- the write path
    // How a text is queued: behind the others (parameters, outputs, steps), as a motion text (it sets
    // an axis moving; a stop queued after it drops it while it waits) or as a stop, ahead of the rest.
    enum class TTextKind { Queued, Motion, Stop };
    // Hands one text (one or more commands, each ended by CR) to the node plug-in: urgent texts
    // through the urgent write, ahead of the queued ones. False, with a trace line, when the plug-in
    // gave no write operation.
    bool SendCommand(const std::string& text, TIOWriteResult completion, int timeoutMs, bool urgent = false);
    bool SendText(const std::string& text, TIOWriteResult completion, int timeoutMs, TTextKind kind);

    // ---- speeds and registers
    enum class TSpeedResult { NotConnected, Sent, Refused };
    // Sends the drive speed of edtMaxSpeed for the axes of cbbAxis and stores what it sent.
    TSpeedResult SendDriveSpeed(int32_t* sx, int32_t* sy);
    // The register value of an entered speed for an axis (0 X, 1 Y), or none with the reason.
    std::optional<int32_t> ConvertSpeed(int64_t value, int axis, std::string* why) const;

    // ---- pulse scale
    // Pulses of a position in user units for X and (KTR-9B) Y; false with the reason when a scale
    // item is 0 or no number, or a result leaves the 24-bit range.
    bool UserToPulse(int64_t value, int32_t* px, int32_t* py, std::string* why) const;
    static int DigitCount(int64_t n);

    // ---- program
    void InitProgCommandInfo();
    void clearProgDataList();
    void InitProgramProperties();
    // The four bytes of one axis of a step; false with the reason when a parameter leaves its field.
    // A code outside 1-12 gives FF FF FF FF (and the caller sets the code to 0).
    bool EncodeStep(int code, const TTList<int>& params, uint8_t bytes[4], std::string* why) const;
    // Encodes and writes one axis of a step (completion PgmGetReadOk); false when nothing was sent.
    bool WriteProgData_X(int index, TProgData* step);
    bool WriteProgData_Y(int index, TProgData* step);
    // The completion of every step write, on any thread.
    void PgmGetReadOk(int result, int code, const QVariant& reply);
    void PgmWriteNext();
    void PgmWriteEnd();
    bool IsTwoAxis() const {
        return m_ModelName == "KTR-9B";
    }
    bool Transferring() const {
        return m_PgmCmd != 0;
    }
    // Starts a transfer's numbering: the starters call it after setting m_PgmCmd.
    void BeginTransfer() {
        ++m_TransferSerial;
    }
    std::string LastRefusal() const {
        return m_LastRefusal;
    }

    // Opens the file chosen in the open dialog: ".vkp" or ".nvd" (any case), after the question.
    // The file is read and checked whole first; a refused file changes nothing and sends nothing.
    // In step with the controller the file's parameters are stored and written, then every step
    // (transfer kind 4, or kind 9 for a controller file); else only the steps are loaded. True when
    // the file was taken.
    bool OpenProgramFile(const std::string& path);
    static constexpr int FileDownload = 4, ControllerFileDownload = 9;

    // ---- connect, identify and read-back
    // One request of the running sequence is outstanding at a time: the next is chosen when the
    // reply (or its miss) has been handled on the main thread. The texts go out on a sender thread of
    // the device, as a write waits for its reply while the plug-in's read cycle is stopped.
    void CheckConnect() override;
    void BeginConnect();
    void UploadProgram() override;
    // Every step written once, after a question when the program has unsent changes.
    void DownloadProgram() override;
    void StartProgramDownload();
    // Sends the request of the current step when none is outstanding (main thread).
    void WorkerStep() override;
    // The completion of every request of the sequence, on any thread.
    void OnSetWriteResult(int result, int code, const QVariant& reply);
    // Decodes one reply into rows, program and model; throws std::runtime_error on a field that does
    // not convert (what was stored before it stays).
    void DecodeReply(const std::string& reply);
    // The sequence's end (tell: a failed read-back says so).
    void ReadEnd(bool tell = true);
    std::string GetPortName() const;
    // The text the current step of the sequence sends, or empty when none.
    std::string SequenceText() const;
    bool SequenceRunning() const {
        return m_SeqRunning;
    }
    std::atomic<int> m_SeqSent{0}; // requests handed to the plug-in, for the tests' counts

    // ---- parameter edits
    // The check of one edited row (its number less 5) before the plug-in writes it: 1 lets it go.
    int CheckParameterEdit(int param);
    // The ratios of an axis (0 X, 1 Y) from its pulse-scale rows, its position rows rewritten in
    // user units with their ranges, then "SET"; false with a message when a row is 0 or no number.
    bool PulseScale(int axis);

    // ---- fields
    TScriptRawWriteEvent m_WriteCallback;
    TScriptUrgentWriteEvent m_UrgentWrite;
    TScriptMotionWriteEvent m_MotionWrite;
    TScriptPropRangeEvent m_SetIORange;
    int32_t m_WriteArg = 50; // the frame time of every write
    const TTList<std::string>* m_LangTexts = nullptr;
    TTList<TProgData*> m_ProgDataList;
    TTList<TPasteData> m_PasteList;
    TTList<__TRetryList> m_RetryList;
    std::vector<TProgType> m_ProgTypes;
    int32_t m_RunStep_X = -1, m_RunStep_Y = -1;
    int32_t m_ReadIndex = 0, m_ProgressMax = 0;
    int32_t m_StepNo = 0;
    int32_t m_YAxisRow = 0;
    int32_t m_ProgPaused = 0;
    int32_t m_ProgressVal = 0;
    uint8_t m_ReadMode = 0;
    uint8_t m_PgmModified = 0;
    uint8_t m_PgmOnline = 0;
    uint8_t m_EditorFlag = 0;
    int32_t m_CopyAxis = 0, m_EditAxis = 0;
    int32_t m_RetryMax = 2;
    int32_t m_ConnectTry = 0;
    int32_t m_ReplyCount = 0;
    int32_t m_PgmCmd = 0;
    int32_t m_PasteTarget = 0, m_PasteSource = 0;
    uint8_t m_ParamReadDone = 0;
    double m_Scale_X = 0, m_Scale_Y = 0;
    double m_digit_X = 0, m_digit_Y = 0;
    int32_t m_SoftLmtPlus_X = 0, m_SoftLmtPlus_Y = 0, m_SoftLmtMinus_X = 0, m_SoftLmtMinus_Y = 0;
    int32_t m_HomeSearchOffset_X = 0, m_HomeSearchOffset_Y = 0;
    uint8_t m_Running = 0; // the controller's run-state signals are not all 0
    int32_t m_CurStep = 0;
    uint8_t m_DragMove = 0;
    // The program-tree rows (step numbers) of the transfer under way, in order.
    std::vector<int> m_EditList;
    QComboBox* m_AxisBox = nullptr;
    QComboBox* m_AxisInpoBox = nullptr;
    QComboBox* m_PgmAxisBox = nullptr;
    QComboBox* m_ModelBox = nullptr;
    QToolButton* m_HomeOptionButton = nullptr;
    QToolButton* m_ResetButton = nullptr;

private:
    struct TReplySink;
    struct TSeqSender;
    // The completion closure of a write bound to a sink (made on first use) that calls handler while
    // the device lives; counts the write as outstanding.
    // serial numbers a sequence request's own sink (made anew for it).
    TIOWriteResult SinkClosure(TReplySink*& sink, void (TVX_DeviceKTR_9::*handler)(int, int, const QVariant&),
                               int serial = -1);
    struct TSeqSenderFree {
        void operator()(TSeqSender* sender) const;
    };
    // The completion of sequence request serial (-1: the one outstanding), on any thread.
    void SeqHeard(int serial, int result, const QVariant& reply);
    void SeqReply(int serial, int result, bool isArray, const std::string& line);
    void SeqMiss(const char* why);
    void SeqFail();
    // The sequence ends without a failure of its own: the link went down under it.
    void SeqDropped(const char* why);
    void SetLinkState(int state);
    // The program window's transfer buttons and status while a transfer runs.
    void ShowTransferState();
    // The program window's status text: "online" in yellow, "offline" in silver.
    void ShowOperStatus(bool online);
    // The program window's status as the device is: the link's mark while one keeps its values from
    // being current, else "online" while the controller holds the program, "offline" while not.
    void ShowProgramState();
    // The program window's Upload and Download buttons.
    void TransferButtons(bool enabled);
    void EndTransferState();
    void SetProgress(double value);
    void ApplyModelLayout();
    void MakeEmptyRows();
    // The axis's position members (0 X, 1 Y) set to the pulses; its rows show them in user units
    // when the pulse-scale rows give a ratio (which is taken), else they are left as they are.
    void SetAxisPositions(int axis, const int32_t pulses[3]);
    // Leading blanks, a sign and the digits that follow; the rest is ignored and no digits read as 0.
    static int64_t LeadingWhole(const char* text);
    // The loaded file's rows: stored, their texts sent, then the steps written.
    void StartFileDownload(int kind);
    std::unique_ptr<TSeqSender, TSeqSenderFree> m_Sender;
    TReplySink* m_SeqSink = nullptr;
    QTimer* m_SeqWatchdog = nullptr;
    double m_ProgressCell = 0; // the node's progress cell when its plug-in gives none
    bool m_SeqRunning = false;
    bool m_SeqOutstanding = false;
    int m_SeqSerial = 0;

    // A step write waiting for its completion.
    struct TStepWrite {
        int Index = 0;
        char Axis = 'X';
        int Transfer = 0;      // the transfer it belongs to; 0 none (a single write)
        bool Clearing = false; // the clearing of a cut's source row, apart from the paste's count
    };

    // The captions and the command names that follow the model text.
    void ApplyModelTexts();
    // The reply sinks are let go: freed now, or by their last outstanding completion.
    void DropSink();
    static void LetGoSink(TReplySink*& sink);
    void Jog(bool minus);
    void PositionMove(bool absolute, bool minus);
    void APosMove(int32_t sx, int32_t sy, int32_t px, int32_t py);
    void RPosMove(int32_t sx, int32_t sy, int32_t px, int32_t py);
    // The text of the axis choice of a box (0 X, 1 Y, 2 XY), or empty.
    static std::string AxisWord(const QComboBox* box);
    static int AxisIndex(const QComboBox* box);
    // A plain axis command ("STO X") of cbbAxis or cbbPgmAxis, traced under the method's name.
    // The language text that names the command of a mnemonic (a stop for one not listed).
    static int CommandText(const std::string& mnemonic);
    void AxisCommand(const char* method, const char* mnemonic, const QComboBox* box, bool testLink,
                     TTextKind kind, const char* stepFormat = nullptr, int step = 0);
    void Trace(const char* method, const std::string& text) const;
    void WriteRegister(int reg, int xItem, TSpinEdit* edit, int64_t value);
    std::string SetBitControl(int index, int group, bool on) const;
    bool OutputOn(int item) const;
    // A refusal: nothing was sent; the reason goes to the trace and to the user.
    void Refuse(const char* method, const std::string& why);
    std::string ItemText(int row) const;
    void SetItemText(int row, const std::string& text);
    bool WriteStepAxis(int index, TProgData* step, char axis);
    // Writes the written axes of one step of the transfer (pending flags first); false when the
    // transfer ended because a write could not be made.
    bool WriteTransferStep(int index, TProgData* step, bool x, bool y);
    void StepReply(int result, const std::string& reply);
    void StepWatchdog();
    void FailTransfer(int index, char axis, const std::string& why);
    // Ends the transfer with the program marked out of step, and says so.
    void EndOutOfStep(const std::string& text);
    // Cancel in the progress box of a file download: the writes stop after the row under way.
    void CancelFileDownload();
    void ResetRetries();
    void ArmStepTimer(void (TVX_DeviceKTR_9::*handler)());
    TProgData* Row(int index) const;

    std::string m_LastRefusal;
    TReplySink* m_Sink = nullptr;
    std::deque<TStepWrite> m_Outstanding;
    int m_StepWrites = 0;    // writes of the current step sent
    bool m_Clearing = false; // the write being made clears a cut's source row
    // Counts the transfers: a transfer's starter takes a new number, so late completions of the
    // writes of an earlier one (or of single writes) are never counted for it.
    int m_TransferSerial = 1;
    QTimer* m_Watchdog = nullptr;
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);

public:
    // ---- control window refresh, max-speed row, I/O status and I/O control views
    static constexpr int StatusListCount = 9;
    // One status table: the cells of the nine signal lists.
    struct TIOStatus {
        std::array<std::vector<TStat>, StatusListCount> Lists;
    };
    void UpdateControl() override;
    void MaxSpeedWheelUp() override {
        StepMaxSpeed(true);
    }
    void MaxSpeedWheelDown() override {
        StepMaxSpeed(false);
    }
    void MaxSpeedSpinUp() {
        StepMaxSpeed(true);
    }
    void MaxSpeedSpinDown() {
        StepMaxSpeed(false);
    }
    void BuildIOStatusView(int columns, int width) override;
    void IOUpdate() override;
    void SetIOControlTree(TMotionTree* tree) override;
    void IOControlResize() override;
    void RefreshSpeedCombos() override;
    void SelectUnit() override {}
    void SetProgramPanel(const TProgramPanel& panel) override;
    // The Input panel and its button shown for the two-axis model, the panel hidden for the one-axis.
    void ShowInputPanel();
    void EnableStepControls(bool enabled, const TControlList& controls) override;
    // The level box's choice (item 0-3 levels 1-4, 4 the user value): "SSM" and the level's speed.
    void SelectSpeedLevel(int item);
    void MaxSpeedMenuClick(QAction* item);
    // The captions of the nine signal lists and one status table more.
    void InitIOSignalNames();
    void ClearIOStatus();
    QString CellText(int row, int column) const override;
    TCellPaint CellPaint(int row, int column) const override;
    void TreeResized(int width) override;
    // The position format of a pulse-per-unit count: "%.f" to "%.4f".
    static const char* PositionFormat(double digits);

    std::vector<std::unique_ptr<TIOStatus>> m_IOStatusList;
    std::array<std::vector<std::string>, StatusListCount> m_SignalNames;
    uint8_t m_Connected = 0; // the node's link state was 1 at the last step-control enabling
    int32_t m_PgmAxis = 0;   // the program commands' axis the run state shows: 0 X, 1 Y, 2 XY

private:
    // One step of the max-speed edit by the menu's step, sent as "SPD" (spin buttons and wheel).
    void StepMaxSpeed(bool up);
    // Shows the level's drive speed in edtMaxSpeed; the level's "SSM" text, or empty.
    std::string ShowLevelSpeed(int level);
    void SetProgramAxis(int axis);
    std::vector<std::unique_ptr<TStatusDisp>> m_StatusRows;

public:
    // ---- the program window: list, step editor, clipboard, shifts, drag and drop
    static constexpr int EditMode = 6; // m_PgmCmd of the write of one edited step
    void SetProgramTree(QWidget* tree) override;
    void ProgramUpdate() override;
    void ShowStepEditor(QWidget* tree, int node) override;
    void TrimStepEditorRows(int keep);
    void AddStepEditorRows(int command);
    void FillStepEditorValues(const TProgData& step);
    TPropChangeResult StepEditorChange(TPropValue* row, int index, TPropChangeType type, void* buffer);
    void OnEnterIndex(TPropValue* row, int index);
    void RegisterStep() override;
    void ProgramKeyPress() override;
    void ClearCopyMarks();
    using TMotionBase::ProgramColumnClick;
    void ProgramColumnClick(int column);
    void CopySteps() override;
    void CutSteps() override;
    void PasteSteps() override;
    void DeleteSteps() override;
    void WriteSelectedSteps() override;
    void InsertStep() override;
    void DeleteStep() override;
    // The drag of a row (allowed when it holds a step) and the drop onto a cell.
    bool ProgramDragAllowed(int row, int column);
    void ProgramDragDrop(int row, int column);
    // The list's texts and painting.
    QString ProgramGetText(int row, int column) const;
    // A position of an axis (0 X, 1 Y) as the list and the range hint show it.
    std::string PositionText(int pulses, int axis) const;
    // The colours of the program list.
    static QColor EvenStripe() {
        return {0xF4, 0xF3, 0xEA};
    }
    static QColor SelectionColour() {
        return {0xA6, 0xCA, 0xF0};
    }
    static QColor RunningColour() {
        return {0x00, 0xFF, 0x00};
    }
    static QColor JumpColour() {
        return {0xFF, 0xFF, 0x00};
    }
    TProgramTree* ProgramList() const;

    // TProgramListHandler
    QString GetText(int row, int column) const override {
        return ProgramGetText(row, column);
    }
    void PaintText(int row, int column, QFont& font) const override;
    void BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const override;
    void AfterCellPaint(QPainter& painter, int row, int column, const QRect& cell,
                        bool selected) const override;
    void FocusChanged(int row) override {
        ShowStepEditor(m_ProgramTree, row);
    }
    bool DragAllowed(int row) const override;
    void DropAt(int row, int column) override {
        ProgramDragDrop(row, column);
    }
    void DragStarting(int row, int column) override {
        ProgramDragAllowed(row, column);
    }
    void ColumnClicked(int column) override {
        ProgramColumnClick(column);
    }

    TProgData* m_CurProg = nullptr; // the step the editor shows (row m_CurStep)
    TPasteData m_EditBefore;        // that step before the last editor change
    std::vector<int> m_ClipRows;    // the clipboard's rows, in the order of m_PasteList
    uint8_t m_CutMode = 0;
    QSpinBox* m_StepEdit = nullptr; // the program window's start step (edtStep)

private:
    // Refuses an edit while a transfer runs (true: refused, with a message).
    bool EditRefused(const char* method);
    void ShowHeldRefusal();
    std::string m_HeldRefusal; // a refusal made while a transfer ran, told at its end
    // The value of an editor row for parameter of axis (0 X, 1 Y); none with the reason.
    std::optional<int32_t> RowValue(TPropValue* row, int command, int param, int axis, std::string* why);
    // Writes the one edited step (X, and Y when y) as a transfer of its own.
    void WriteEditedStep(int step, bool x, bool y);
    // The edited step kept (before: as it was): written while in step with the controller, else marked.
    void TakeEditedStep(const TPasteData& before);
    void FillClipboard(bool cut);
    void PasteAt(int target);
    void ShiftSteps(bool insert);
    bool RowSelected(int row) const;
    void RepaintProgram();
};
