// What the drive classes of the Nuv family share: the write closure of the node plug-in, the command
// items, the register writes, the target of the moves, and the reading of the I/O items' data maps.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ClsDriveStatus.h"
#include "ClsMotionBase.h"
#include "ClsTreeHandler.h"

class QAction;
class QMenu;
class QVariant;
struct TDriveRefreshOut;
struct TSeriesRefreshOut;
enum class TDriveSeries : int;

class TDriveBase : public TMotionBase, public TTreeHandler {
public:
    explicit TDriveBase(QObject* owner = nullptr);
    ~TDriveBase() override;
    // The third item of the position modes (entry 362 names the sixth warning).
    static constexpr int ThirdModeText = 461;

    void Reserved12() override {}
    void BindWriteCallback() override;
    int GetProgramAxisCount() override { return 1; }
    int OnParameterCommResult(int, int kind) override { return kind == 0 ? 1 : 0; }
    void CheckPendingSave() override {}
    // The node plug-in's idle flag (request 74); false without an answer.
    // One axis "X"; the model combo's one entry.
    void SetAxisCombo(QComboBox* combo) override;
    void SetAxisInpoCombo(QComboBox* combo) override;
    void SetProgramAxisCombo(QComboBox* combo) override;
    void SetModelCombo(QComboBox* combo) override;
    // Captions, run modes, value ranges and the step menus (whose marks show the device's step and
    // unit) of the control window.
    void SetControlPanel(const TControlPanel& panel) override;
    void OnBeforePropData(void*) override {}
    // The control form's home-option and reset buttons drop down the class's popups.
    void SetHomeOptionButton(QToolButton* button) override;
    void SetResetButton(QToolButton* button) override;

    // ---- the commands the series share; moves, runs and clears are refused while the drive runs
    void Reset() override { SetBitControl(0); }
    void SetEmgStop() override { SetBitControl(1); }
    void AlarmReset() override { SetBitControl(2); }
    void RPosClear() override;
    void LPosClear() override;
    void APosMovePlus() override { MoveTo(7, false, true); }
    void APosMoveMinus() override { MoveTo(7, true, true); }
    void RPosMovePlus() override { MoveTo(8, false, true); }
    void RPosMoveMinus() override { MoveTo(8, true, true); }
    void StartIdxMode() override;
    void StartProgMode() override;
    void SeqProgMode() override;
    void StartHomeMode() override;
    void RunCW() override;
    void RunCCW() override;
    void StopSlow() override { SetBitControl(13); }
    void StopImmediate() override { SetBitControl(12); }
    void PauseProg() override;
    void StopProg() override { SetBitControl(15); }
    void SetIndexNumber(int n) override { m_IndexNumber = n; }

    // ---- speeds: start, maximum speed, acceleration and deceleration time
    void WriteSpeedParameters(int64_t start, int64_t max, int64_t accel, int64_t decel) override;
    void SetStartSpeedKeyDown(int64_t value) override { SingleSpeedWrite(0, value); }
    void SetMaxSpeedKeyDown(int64_t value) override { SingleSpeedWrite(1, value); }
    void SetAccelTimeKeyDown(int64_t value) override { SingleSpeedWrite(2, value); }
    void SetDecelTimeKeyDown(int64_t value) override { SingleSpeedWrite(3, value); }
    // The maximum speed in pulses per second from an RPM value with the resolution row's pulses per
    // revolution (0 becomes 1); none (and a message) when it does not fit the register's 32 bits.
    std::optional<int64_t> RpmToPps(int64_t rpm, bool zeroAsOne = true);
    // One speed value to its register with its width; CL and MT keep it in the user row.
    void SingleSpeedWrite(int which, int64_t value);

    // ---- speed entry: the preset combos, the wheel (one step a frame time after the last notch)
    // and the spin buttons (at once)
    void StartSpeedWheelUp() override { StartRepeat(&TDriveBase::OnStartSpeedRepeatUp); }
    void StartSpeedWheelDown() override { StartRepeat(&TDriveBase::OnStartSpeedRepeatDown); }
    void MaxSpeedWheelUp() override { StartRepeat(&TDriveBase::OnMaxSpeedRepeatUp); }
    void MaxSpeedWheelDown() override { StartRepeat(&TDriveBase::OnMaxSpeedRepeatDown); }
    void SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    // The edits show the values of their combos' choices (nothing is written).
    void RefreshSpeedCombos() override;
    // A preset row edited on the settings page reaches its edit while its choice is selected.
    void OnPropertyChange(TPropValue* item, int index) override;
    // A combo's choice: its value shown and written; a row that holds no number writes nothing.
    void OnSpeedComboChange(QComboBox* combo);
    void OnStartStepMenuClick(QAction* item);
    void OnMaxStepMenuClick(QAction* item);
    void OnStartSpeedSpinUp() { StartSpeedStep(true, false); }
    void OnStartSpeedSpinDown() { StartSpeedStep(false, false); }
    void OnMaxSpeedSpinUp() { MaxSpeedStep(true, false); }
    void OnMaxSpeedSpinDown() { MaxSpeedStep(false, false); }
    void OnStartSpeedRepeatUp() { StartSpeedStep(true, true); }
    void OnStartSpeedRepeatDown() { StartSpeedStep(false, true); }
    void OnMaxSpeedRepeatUp() { MaxSpeedStep(true, true); }
    void OnMaxSpeedRepeatDown() { MaxSpeedStep(false, true); }
    // A value stepped to the next multiple of 10 (choice 1) or 100 (choice 2) beyond it; choice 0
    // and others leave it.
    static int64_t StepSpeed(int64_t value, int choice, bool up);
    // The preset choices of each quantity (before the user value choice), their texts and rows.
    virtual int PresetCount() const { return 0; }
    virtual std::string PresetText(int which, int i) const { return Text(247); }
    virtual int PresetRow(int which, int i) const { return -1; }
    // The wheel's limit of the start and maximum speed.
    virtual int64_t WheelClamp() const { return 1000000; }
    // Enter keeps the entered value in the user value row.
    virtual bool KeepsEnteredSpeed() const { return true; }

    // Register and byte count of a speed value.
    struct TSpeedField {
        int Register;
        int Width;
    };
    // The four speed values' fields (the block starts at the first).
    virtual const TSpeedField* SpeedFields() const;
    // No speed write in broadcast mode.
    virtual bool SpeedBroadcastGuard() const { return true; }
    // The property row of a quantity's user value.
    virtual int SpeedUserRow(int which) const { return 9 + which; }
    virtual int ResolutionRow() const = 0;

    // Command cmd through its item (or its coil at every drive in broadcast mode); refused (and
    // told) while the link is lost; a missing item or write handler sends nothing and is traced.
    void SetBitControl(int cmd);
    // The language text that names command cmd.
    static int CommandText(int cmd);
    // Command cmd refused (and told) while the link is lost; the stops go while the node is up.
    bool LinkRefuses(int cmd);
    // Calls the write closure of an I/O item; 0 (and a trace line) when it has none.
    int WritePropItem(TIOList* item, const QVariant& value, TIOWriteResult done = {});
    // The write handler of host item tag; 0 (and a trace line) when there is none.
    int WriteItem(int tag, const QVariant& value, TIOWriteResult done = {});
    // A register write of the bytes to the drive (kind 2, waited for, no completion); 0 (and a trace
    // line) without a write closure.
    int WriteRegisters(int address, const std::vector<uint8_t>& bytes);
    // The position edit's text as a target (Minus negates it); none (and a message) when it is no
    // whole number that fits.
    std::optional<int64_t> TargetFromEdit(bool minus);

    // Positions of the drive's items and registers, which differ between the series.
    virtual int CommandTag(int cmd) const = 0;
    virtual int TargetRegister() const { return 8; }
    // The commands may go to every drive of the line as coil writes.
    virtual bool BroadcastForm() const { return false; }
    // The class name of the trace lines.
    virtual const char* ClassName() const = 0;

    // The index register (when connected), then command cmd; the run state follows.
    void WriteIndex(int cmd, int value, int runState);

    // Which of the control window's extra controls a series enables: one letter each for the servo
    // button, broadcast, emergency stop, jogs, home search, start speed, the other speeds, the
    // run modes with the position edit and step menus, the resets, the runs and moves; 'e' follows
    // the flag, 'o' always on, 'x' always off. Null: the series leaves them as the window set them.
    virtual const char* ExtraModes() const { return nullptr; }
    void EnableExtraControls(bool enabled, const TControlList& controls) override;
    // The program window's run and edit buttons (the series with programs follow the flag).
    void EnableStepControls(bool enabled, const TControlList& controls) override;
    void SetProgramPanel(const TProgramPanel& panel) override;
    virtual bool HasProgram() const { return false; }
    // The language anew: captions, run modes, lamp names (once the program window bound the device).
    void SetViewForm(const TTList<std::string>* texts) override;
    // The model text ModelChange gives; empty for a class that re-captions always.
    virtual std::string SeriesModel() const { return {}; }
    // The texts of the lamps that are named by language texts, per group of the first axis.
    virtual std::vector<std::pair<int, std::vector<int>>> TextLamps() const { return {}; }
    // The operation status caption of the program window.
    void ShowOperStatus();
    virtual std::string ModelComboText() const { return "Nuv"; }
    // The run-mode entries of the control window.
    virtual void FillRunModes();
    virtual void ExtraCaptions() {}
    virtual void ExtraRanges() {}
    // The series set the position edit's range.
    virtual bool SetsPositionRange() const { return true; }
    virtual bool HomePanelEnabled() const { return true; }

    // ---- connect and the settings page
    // The node made current, its page asked for (which brings OnBeforePropData).
    void CheckConnect() override;
    // (project, version) of a version row "<name>:<project>, ..., <name>:<version>"; throws
    // std::invalid_argument when the text is not of that form.
    static std::pair<int, int> ParseVersionText(const std::string& text);
    // "Prj No:<p>, SW Ver:<v>": each number as the characters of its two bytes, ending at a zero byte.
    static std::string FormatVersionText(int project, int version);
    // Record k of the unit's parameter groups (handed to OnBeforePropData), or null.
    static class TParamValue* ParamEntry(void* groups, int k);

    // ---- the I/O panel: seven rows of the control window's labels (the EC series add two)
    void SetIOControlTree(TMotionTree* tree) override;
    QString CellText(int row, int column) const override;
    TCellPaint CellPaint(int row, int column) const override;
    void TreeResized(int width) override;
    virtual int PanelRows() const { return 7; }
    virtual QString PanelExtraText(int row, int column) const { return {}; }

    // ---- I/O status: the lamp groups of the series, the window's rows, the output switch
    void BuildIOStatusView(int columns, int width) override;
    void IOUpdate() override;
    // index: the lamp's place in its list; state -1 toggles the item, else 1 on, 0 off.
    void AlarmSwitch(int index, int group, int state) override;
    // The lamps and the window's rows emptied.
    void ResetStatusView();
    // The item of output lamp 0 that a switch writes, -1 for none.
    virtual int SwitchBase() const { return -1; }
    // Lamps the series sets from its own items after the others.
    virtual void UpdateOwnLamps() {}

    // ---- helpers of the connect and the settings-page notices
    // Row 2 as the unit address, shown in lbNode.
    void ReadUnitAddress();
    // The home popup marks the choice of the row.
    void MarkHomeFromRow(int row);
    // Edit which of the four speed edits shows the row firstRow + which.
    void ShowSpeedRows(int firstRow, int which);
    // Row 7's version text as "Prj No:.., SW Ver:.." (a text of another form is left and traced).
    void RewriteVersionRow();
    // The ratio preset's numerator and denominator (x 1000) from a preset index 0 to 14.
    static void ApplyRatio(void* groups, int preset, int numerator, int denominator);
    // The question before a write of a parameter that needs one; true to go on.
    bool AskBeforeWrite();

    QComboBox* m_AxisCombo = nullptr;
    QComboBox* m_AxisInpoCombo = nullptr;
    QComboBox* m_ProgramAxisCombo = nullptr;
    QComboBox* m_ModelCombo = nullptr;
    TDriveStatus m_Status;
    int m_StatusColumns = 15;
    int m_StatusWidth = 100;

    // The value labels, the program window's run buttons and the status text of a refresh, then the
    // I/O control grid's repaint.
    void ApplyRefresh(const TDriveRefreshOut& out);
    // The refresh of one of the four series with its own layouts: the running flags and the run
    // state are kept, the controls shown; the outcome for what a series adds.
    TSeriesRefreshOut RefreshSeries(TDriveSeries series, int curStep, bool servoOn);

    // The reset popup of the drives with a program: alarm reset at once, reset after a question.
    void OnResetMenuClick(int tag);
    // Run after the reset menu's Alarm Reset and after its confirmed Reset.
    virtual void AfterReset() {}

    TMBWriteEvent m_WriteFunc;
    QMenu* m_HomePopup = nullptr;  // owned
    QMenu* m_ResetPopup = nullptr; // owned
    QToolButton* m_HomeOptionButton = nullptr;
    QToolButton* m_ResetButton = nullptr;
    int m_IndexNumber = 0;
    int m_ProgRunState = 0;   // 1 index run, 2 program run, 3 sequence run, 4 paused, 0 idle
    bool m_DriveBusy = false; // the drive runs: moves and runs are refused

    static std::vector<uint8_t> Be32(int64_t v);
    static std::vector<uint8_t> Be16(int64_t v);

protected:
    // A command the drive does not take while it runs: true then, and the message log says it was
    // not sent.
    bool Refused(int cmd);
    // The device a control is handed to: controls of an earlier device answer it no more.
    static bool OwnedBy(const QObject* control, const void* device);
    static void Own(QObject* control, const void* device);
    void SetSpeedControls(int which, QComboBox* combo, TSpinEdit* edit);
    // The pair of a quantity, by its combo's tag.
    TSpeedPair* SpeedPair(int which);
    // Whether the node plug-in's list describes this unit (row 2 is its address).
    bool ListIsOurs() const;
    // Shows the value of the combo's choice in its edit; the value, or none for no choice (strict:
    // none, and a trace line, for a row that holds no whole number).
    std::optional<int64_t> ShowSpeedChoice(int which, bool strict);
    void StartRepeat(void (TDriveBase::*handler)());
    // The speed an arrow or wheel step starts from: the edit's whole number, held to 1 ..
    // WheelClamp() by a repeated step; none when the step is refused (a lost link, no edit, no
    // number, which is said).
    std::optional<int64_t> SpeedToStep(TSpinEdit* edit, bool up, bool repeat);
    void StartSpeedStep(bool up, bool repeat);
    void MaxSpeedStep(bool up, bool repeat);
    // A stepped speed to its register, unless broadcast mode forbids it.
    void WriteSteppedSpeed(int which, int64_t value, bool zeroAsOne);
    void (TDriveBase::*m_RepeatHandler)() = nullptr;
    // The target, then the move command; busyTest refuses it while the drive runs.
    void MoveTo(int cmd, bool minus, bool busyTest);
    // The home-search methods of the drives' home popup.
    static std::vector<std::string> HomeModeTexts() {
        return {"Home Search", "Limit Home Search", "Zero Point Home Search", "Torque Home Search"};
    }
    // A popup of radio items with tags 0, 1, ...; click(tag) on each.
    static QMenu* RadioPopup(const std::vector<std::string>& names, QObject* receiver,
                             std::function<void(int)> click);
    // The check mark and the mark icon on item index only.
    static void MarkPopupItem(QMenu* menu, int index);
    // The home-search method t in property row: the node plug-in is told, the popup marks it.
    void SelectHomeMode(QMenu* popup, int row, int tag);
    // The value's bytes in a field of width bytes; none (and a message) when it does not fit.
    std::optional<std::vector<uint8_t>> FieldBytes(int64_t value, int width, int which);
    void Trace(const char* operation, const std::string& what) const;
};
