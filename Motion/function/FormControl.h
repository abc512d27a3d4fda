// The single-axis control window: jog, continuous run, position moves, torque run, home search,
// emergency stop, servo on, position and alarm reset, broadcast mode and the four speed settings of
// the selected device. Every control is forwarded to one operation of the device, which shapes the
// controls it receives and decides what is sent.
#pragma once
#include <QWidget>

#include "../device/ClsMotionBase.h"
#include "ClsMotionImages.h"
#include "FormVXFunc.h"
#include "ToolHostBlock.h"

#include <optional>

class QComboBox;
class QLabel;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;
class TRadioGroup;
class TSpinEdit;

class TfrmControl : public TFormVXFunc {
public:
    explicit TfrmControl(QWidget* parent = nullptr);
    ~TfrmControl() override;

    void setMotionBase(TMotionBase* device) override;
    void activate(bool active) override;
    void show(bool visible) override { SetControlsEnabled(visible); }
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    void Update() override;

    void ClearDevice();
    void EnableDeviceControls(TMotionBase* device, bool enabled);
    void OnDeviceEnable(TMotionBase* device, bool enabled);
    void UpdateSpeedCombos();
    void SetControlsEnabled(bool enabled);
    bool Active() const { return FActive; }
    // The device's values are current (no mark of a lost link is shown).
    bool ValuesCurrent() const { return FValuesCurrent; }
    bool JogPressed() const { return FJogState == 2; }

    // The main window's enable handler; the run closure of the host; the host's property list.
    TDeviceEnable OnEnable;
    TToolFlagEvent RunClosure;
    TClsValueList* PropertyList = nullptr;

    // ---- controls
    QLabel *lbNode, *pnlNode, *pnlStatus, *lbRunStatus, *pnlRotation, *lbRotSpd, *LMDLabel5;
    QLabel *pnlLogicPos, *lbLogicPos, *LMDLabel1, *pnlLogicSpd, *lbLogicSpd, *LMDLabel2;
    QLabel *pnlCurrPos, *lbRealPos, *LMDLabel4, *pnlCurrSpd, *lbRealSpd, *LMDLabel3;
    QToolButton *btnSpeedUp1, *btnSpeedUp2;
    QLabel *pnlAxis, *pnlEMG, *pnlBroadcast, *pnlAccelTime, *pnlDecelTime, *pnlHome;
    QComboBox *cbbAxis, *cbbAxisInpo;
    QToolButton *btnJogCCW, *btnJogCW, *btnContCCW, *btnContCW, *btnContStop, *btnPosRun, *btnPosStop;
    QToolButton *btnPosMinusRun, *btnHomeGo, *btnHomeOption, *btnTorqueRun, *btnTorqueStop,
        *btnTorqueMinusRun;
    QToolButton *btnEMGStop, *btnBroad, *btnResetPos, *btnReset, *btnServoOn;
    TRadioGroup* rgRunMode;
    QStackedWidget* nbRunMode;
    QWidget *pnlSpeed, *pnlTime, *LMDStartSpeed, *LMDMaxSpeed, *LMDAccelTime, *LMDDecelTime, *LMDHomeSearch;
    TSpinEdit *edtPos, *edtTorque, *edtTorqueTime, *edtStartSpeed, *edtMaxSpeed, *edtAccelTime, *edtDecelTime;
    QLabel *pnlStartSpeed, *pnlMaxSpeed, *LMDTorque, *LMDRiseTime;
    QComboBox *cbbPosMode, *cbbStartSpeed, *cbbMaxSpeed, *cbbAccelTime, *cbbDecelTime;
    QMenu *SpeedMenu1, *SpeedMenu2;
    QTimer* JogTimer;
    // The speed a jog and a continuous run go at, on their pages.
    QLabel *lbJogSpeed, *lbContSpeed;
    // Language entries of the move hints and the run speed (each with a %1 for its value).
    static constexpr int TextMoveBy = 474, TextMoveTo = 475, TextRunSpeed = 476;
    // The hints of the move buttons (where and by how much each moves) and the run speed's text, from
    // the mode, the position and the maximum speed as they stand.
    void UpdateMoveHints();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct TPicture {
        QToolButton* Button;
        TImageList List;
        int Base;
    };
    void Build();
    void HandSpeedPairs();
    TControlPanel Panel();
    TControlList ExtraControls();
    TControlList BroadcastButtons();
    void JogDown(bool cw);
    void JogTimerFired();
    // The jog ends: the timer stops and the decelerating stop goes out (a lost release too).
    void JogRelease();
    void TorqueRun(bool minus);
    void SetPictures(bool enabled);
    // The marks of the device's link: the value labels greyed and the run-state area's text while
    // its values are not current.
    void ShowLink();
    std::optional<int64_t> EditValue(TSpinEdit* edit);

    const TTList<std::string>* FTexts = nullptr;
    bool FActive = false;
    bool FValuesCurrent = true;
    QString FLinkText; // the run-state text of the last mark shown
    int FJogState = 0;
    bool FJogCW = true;
    std::vector<TPicture> FPictures;
    std::vector<QWidget*> FSwitched;
};
