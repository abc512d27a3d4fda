// The controls the function windows hand a motion device: the Control window's panel, its speed
// pairs and the lists it enables or switches to broadcast, and the Program window's run buttons.
// The windows own the controls; a device only shapes and fills them.
#pragma once
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QWidget;
class TRadioGroup;
class TSpinEdit;

// The Control window's panel, in the order the window hands it over.
struct TControlPanel {
    QLabel* lbNode = nullptr;
    QLabel* pnlStatus = nullptr;
    QLabel* lbRunStatus = nullptr;
    QLabel* pnlRotation = nullptr;
    QLabel* lbRotSpd = nullptr;
    QLabel* LMDLabel5 = nullptr;
    QLabel* pnlLogicPos = nullptr;
    QLabel* lbLogicPos = nullptr;
    QLabel* LMDLabel1 = nullptr;
    QLabel* pnlLogicSpd = nullptr;
    QLabel* lbLogicSpd = nullptr;
    QLabel* LMDLabel2 = nullptr;
    QLabel* pnlCurrPos = nullptr;
    QLabel* lbRealPos = nullptr;
    QLabel* LMDLabel4 = nullptr;
    QLabel* pnlCurrSpd = nullptr;
    QLabel* lbRealSpd = nullptr;
    QLabel* LMDLabel3 = nullptr;
    QToolButton* btnSpeedUp1 = nullptr;
    QToolButton* btnSpeedUp2 = nullptr;
    QLabel* pnlAxis = nullptr;
    QLabel* pnlEMG = nullptr;
    QLabel* pnlBroadcast = nullptr;
    QLabel* pnlAccelTime = nullptr;
    QLabel* pnlDecelTime = nullptr;
    QComboBox* cbbAxis = nullptr;
    QComboBox* cbbAxisInpo = nullptr;
    QLabel* pnlHome = nullptr;
    QToolButton* btnJogCCW = nullptr;
    QToolButton* btnJogCW = nullptr;
    QToolButton* btnContCCW = nullptr;
    QToolButton* btnContCW = nullptr;
    QToolButton* btnContStop = nullptr;
    QToolButton* btnPosRun = nullptr;
    QToolButton* btnPosStop = nullptr;
    QToolButton* btnPosMinusRun = nullptr;
    QToolButton* btnHomeGo = nullptr;
    QToolButton* btnHomeOption = nullptr;
    QToolButton* btnTorqueRun = nullptr;
    QToolButton* btnTorqueStop = nullptr;
    QToolButton* btnTorqueMinusRun = nullptr;
    TRadioGroup* rgRunMode = nullptr;
    QStackedWidget* nbRunMode = nullptr;
    QWidget* pnlSpeed = nullptr;
    QWidget* pnlTime = nullptr;
    QWidget* LMDStartSpeed = nullptr;
    QWidget* LMDMaxSpeed = nullptr;
    QWidget* LMDAccelTime = nullptr;
    QWidget* LMDDecelTime = nullptr;
    TSpinEdit* edtPos = nullptr;
    TSpinEdit* edtTorque = nullptr;
    TSpinEdit* edtTorqueTime = nullptr;
    QLabel* pnlStartSpeed = nullptr;
    QLabel* pnlMaxSpeed = nullptr;
    QLabel* LMDTorque = nullptr;
    QLabel* LMDRiseTime = nullptr;
    QComboBox* cbbPosMode = nullptr;
    QWidget* LMDHomeSearch = nullptr;
    QToolButton* btnServoOn = nullptr;
    QComboBox* cbbStartSpeed = nullptr;
    QComboBox* cbbMaxSpeed = nullptr;
    QComboBox* cbbAccelTime = nullptr;
    QComboBox* cbbDecelTime = nullptr;
};

// A row of the I/O control list that shows a label of the panel: its caption's language text, the
// label, and what follows the label's text.
struct TPanelCell {
    int Caption = 0;
    QLabel* TControlPanel::*Label = nullptr;
    const char* Unit = "";
};

// The rows of the controllers that show the node, the run state, and the logical and real position
// and speed.
inline constexpr TPanelCell PositionPanelCells[6] = {{74, &TControlPanel::lbNode},
                                                     {75, &TControlPanel::lbRunStatus},
                                                     {132, &TControlPanel::lbLogicPos, "  PULSE"},
                                                     {136, &TControlPanel::lbLogicSpd, "  PPS"},
                                                     {133, &TControlPanel::lbRealPos, "  PULSE"},
                                                     {137, &TControlPanel::lbRealSpd, "  PPS"}};

// One speed setting: its choice combo and its edit.
struct TSpeedPair {
    QComboBox* Combo = nullptr;
    TSpinEdit* Edit = nullptr;
};

// The Program window's controls a device drives.
struct TProgramPanel {
    QWidget* pnlStartStep = nullptr;
    QToolButton* btnRun = nullptr;
    QToolButton* btnPause = nullptr;
    QToolButton* btnStop = nullptr;
    QToolButton* btnStep = nullptr;
    QToolButton* btnSeqRun = nullptr;
    QToolButton* btnDel = nullptr;
    QToolButton* btnClear = nullptr;
    QToolButton* btnOpen = nullptr;
    QToolButton* btnSave = nullptr;
    QWidget* pnlPgmAxis = nullptr;
    QToolButton* btnDefault = nullptr;
    QToolButton* btnUpload = nullptr;
    QToolButton* btnDownload = nullptr;
    QComboBox* cbbModel = nullptr;
    QToolButton* btnCalculator = nullptr;
    QLabel* lbOperStatus = nullptr;
    QToolButton* btnRegister = nullptr;
    QLabel* lbRangeDisp = nullptr;
    QWidget* pnlInputCmd = nullptr;
    // The start step, which a drag in the program list sets to the dragged row.
    QSpinBox* edtStep = nullptr;
};

// Controls handed over as a list (enabling, broadcast), in the window's order.
using TControlList = std::vector<QWidget*>;
