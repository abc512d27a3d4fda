// The device class of the four-axis PCI motion card ("KTR-4Q"): its commands are card command
// records handed to the card plug-in's command closure, one per command or per ticked axis, which
// the plug-in carries out on the card inside the call. Live values come back only through the data
// maps of the card node's 179 I/O items (167 status bits, then positions and speeds).
#pragma once
#include <array>
#include <memory>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "../../plugins/QVcardLink/ControlCmd.h"
#include "ClsMotionBase.h"
#include "ClsProgramListHandler.h"
#include "ClsStatusRecords.h"
#include "ClsTreeHandler.h"

class TVX_DeviceKTR_4Q : public TMotionBase, public TTreeHandler {
public:
    using TStat = ::TStat;
    // One status table: the cells of the fifteen status-register lists.
    struct TIOStatus {
        std::array<std::vector<TStat>, 15> Lists;
    };
    // The card's I/O items: status bits first, then logical and real positions and speeds, X to U.
    static constexpr int LogicPosItem = 167;
    static constexpr int RealPosItem = 171;
    static constexpr int SpeedItem = 175;
    // The per-axis rows of the card's axis page: row + 18 * axis.
    enum TAxisItem : int {
        aiSCurve = 4,
        aiAcAc = 5,
        aiDcAc = 6,
        aiAcc = 7,
        aiDec = 8,
        aiStartSpeed = 9,
        aiDriveSpeed = 10,
    };
    static constexpr int AxisItems = 18;
    // The range of the speed edits and of the position edit.
    static constexpr int64_t SpeedMin = 1, SpeedMax = 8000;
    static constexpr int64_t PosLimit = 268435455;

    explicit TVX_DeviceKTR_4Q(QObject* owner = nullptr);
    ~TVX_DeviceKTR_4Q() override;

    // ---- commands
    void Reserved12() override {}
    void Reset() override { SendSingle(ccReset); }
    void SetEmgStop() override { SendSingle(ccEmergencyStop); }
    void AlarmReset() override { SetBitControl(2); }
    void RPosClear() override { SendSingle(ccClearReal); }
    void LPosClear() override { SendSingle(ccClearLogical); }
    void APosMovePlus() override;
    void APosMoveMinus() override;
    void RPosMovePlus() override;
    void RPosMoveMinus() override;
    void ThirdModeMovePlus() override {}
    void ThirdModeMoveMinus() override {}
    void TorqueRun() override {}
    void StartIdxMode() override { SetBitControl(9); }
    void StartProgMode() override { SetBitControl(10); }
    void StartHomeMode() override;
    void RunCW() override { Jog(ccJogPlus, ccSJogPlus); }
    void RunCCW() override { Jog(ccJogMinus, ccSJogMinus); }
    void StopSlow() override { SendSingle(ccSlowStop); }
    void StopImmediate() override { SetBitControl(12); }
    void PauseProg() override { SetBitControl(14); }
    void StopProg() override { SetBitControl(15); }
    void WriteSpeedParameters(int64_t, int64_t, int64_t, int64_t) override {}
    void ServoOn() override {}
    void SetHomeStop(QToolButton*) override { SendSingle(ccHomeStop); }
    bool SetTorque(int, int) override { return false; }
    // An absolute move of the ticked axes to target; a relative one by distance from each axis's
    // sampled logical position (refused with a message when a target leaves 32 bits).
    void APosMove(int32_t target);
    void RPosMove(int32_t distance);
    // The common command numbers of the program and special commands: nothing on this card.
    void SetBitControl(int) {}
    // Command code refused (and told) while the card's link is lost; the stops go while it is up.
    bool LinkRefuses(int code);

    // ---- speeds
    void SetStartSpeedKeyDown(int64_t value) override;
    void SetMaxSpeedKeyDown(int64_t value) override;
    void SetAccelTimeKeyDown(int64_t value) override;
    void SetDecelTimeKeyDown(int64_t value) override;
    void AxisInpoChange() override;
    int OnParameterCommResult(int paramIndex, int kind) override;
    void SetOffline() override;

    // ---- status view and data maps
    void BuildIOStatusView(int columns, int width) override;
    void IOUpdate() override;
    void UpdateControl() override;
    void SetIOControlTree(TMotionTree* tree) override;
    QString CellText(int row, int column) const override;
    TCellPaint CellPaint(int row, int column) const override;
    void TreeResized(int width) override;

    // ---- panels and binding
    int GetProgramAxisCount() override { return 1; }
    void CheckPendingSave() override {}
    void SetAxisCombo(QComboBox* combo) override;
    void SetAxisInpoCombo(QComboBox* combo) override;
    void SetProgramAxisCombo(QComboBox*) override {}
    void SetModelCombo(QComboBox*) override {}
    void SetHomeOptionButton(QToolButton* button) override;
    void SetResetButton(QToolButton* button) override;
    void OnBeforePropData(void*) override {}
    void BindWriteCallback() override;
    void SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) override;
    void SetControlPanel(const TControlPanel& panel) override;
    void EnableExtraControls(bool enabled, const TControlList& controls) override;
    void EnableStepControls(bool enabled, const TControlList& controls) override;
    void SetProgramPanel(const TProgramPanel& panel) override;
    // Keeps the program list and has it show bare step numbers on alternating rows: the card has
    // no program steps. (Copying steps has nothing to copy or clear: the base's empty CopySteps.)
    void SetProgramTree(QWidget* tree) override;
    void CheckConnect() override;
    bool ReadEndParameters() override { return true; }
    void SelectUnit() override {}

    // The axis mask of the ticked axes of the axis selector: X 1, Y 2, Z 4, U 8.
    int GetSelectedAxes() const;
    // The first I/O item of each of the fifteen status-register lists.
    static const std::array<int, 15>& FirstItems();
    // The captions of status-register list k (0 to 14), from the register's top bit down.
    static const std::vector<std::string>& BitCaptions(int list);
    // The I/O item of caption i of list k.
    static int BitItem(int list, int caption);
    // A property item's number: leading blanks, an optional sign and digits; 0 when none.
    static int32_t ItemNumber(const char* text);

    std::array<std::vector<std::string>, 15> m_BitNames;
    std::vector<std::unique_ptr<TIOStatus>> m_StatusTables;
    // The status tree's nodes, pointing into the tables; rebuilt with the tree.
    std::vector<std::unique_ptr<TStatusDisp>> m_StatusRows;
    TCardCommandEvent m_WriteFunc;
    QComboBox* m_AxisCombo = nullptr;
    QComboBox* m_AxisInpoCombo = nullptr;
    QToolButton* m_HomeOptionButton = nullptr;
    QToolButton* m_ResetButton = nullptr;

private:
    // The program list's rows: the step number in the first column, nothing else.
    class TStepRows final : public TProgramListHandler {
    public:
        QString GetText(int row, int column) const override;
        void PaintText(int, int, QFont&) const override {}
        void BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const override;
        void AfterCellPaint(QPainter&, int, int, const QRect&, bool) const override {}
        void FocusChanged(int) override {}
    };
    TStepRows m_StepRows;
    QPointer<QWidget> m_StepListGuard;
    void InitStatusBitNames();
    // One record with the code and the mask, sent once (also for mask 0).
    void SendSingle(int code);
    void Send(const TControlCmd& command);
    void Jog(int plain, int curve);
    // One record per ticked axis: the code chosen by the axis's S-curve item, its speeds, and the
    // target the function gives (none: nothing more is sent).
    void Move(int plain, int curve, int32_t value, bool relative);
    // The value of the position edit, negated for minus; none (and a message) for any other text.
    std::optional<int32_t> PositionValue(bool minus);
    // Gives a new record four zero entries in each list.
    static void InitCommand(TControlCmd& c);
    // The card page's item row + 18 * axis, or null when the page is not that long.
    TPropValue* AxisItem(int row, int axis) const;
    // Whether the axis's page rows up to "Drive Speed" exist (else the command is refused).
    bool HasAxisItems(int axis) const;
    bool SCurve(int axis) const;
    int32_t AxisValue(int row, int axis) const;
    void FillSpeeds(TControlCmd& c, int axis, bool curve) const;
    // Writes the value text into the item when it differs.
    void WriteItemText(int row, int axis, const std::string& text);
    // Whether a speed edit's value is in the edits' range; else a message.
    bool SpeedInRange(int64_t value) const;
    void RepaintGrid() const;
    void LoadSpeedEdits();
    void SetLabel(QLabel* label, const std::string& text) const;
    // Whether I/O item i has a sample, and its value; a missing item has none.
    bool Sampled(int i, double* value) const;
    double ItemValue(int i) const;
    void Trace(const char* operation, const std::string& what) const;
};
