// The motion calculator: a small modeless tool window for the pulse rate and ramp time of a drive
// speed, the end point or sweep angle of a circular move and its manual deceleration point. It
// uses no device; the numbers are worked out by ClsCalculator.
#pragma once
#include "FormVXFunc.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
struct TCalcOutcome;

class TfrmCalculator : public TFormVXFunc {
public:
    explicit TfrmCalculator(QWidget* owner = nullptr);

    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    // Shows the window at the centre of the given form, modeless.
    void ShowAt(QWidget* mainForm);

    void btnOutPPSCalClick();
    void btnOutPPSClearClick();
    void btnAngleToEndPCalClick();
    void btnAngleToEndPClearClick();
    void btnEndPToAngleCalClick();
    void btnEndPToAngleClearClick();
    void btnMDPCalClick();
    void btnMDPClearClick();

    QTabWidget* PageControl = nullptr;
    // Output PPS
    QLineEdit *ebxSpeedMultiplierPPS = nullptr, *ebxAccelRatePPS = nullptr, *ebxStSpeedPPS = nullptr,
              *ebxDrSpeedPPS = nullptr, *ebxPPS = nullptr, *ebxTime = nullptr;
    QPushButton *btnOutPPSCal = nullptr, *btnOutPPSClear = nullptr;
    // Circle Interpolation, Angle -> End Position
    QLineEdit *ebxCoorXIn = nullptr, *ebxCoorYIn = nullptr, *ebxAngleIn = nullptr;
    QComboBox* cbxDirectionIn = nullptr;
    QLineEdit *ebxRadiusOut = nullptr, *ebxCenterXOut = nullptr, *ebxCenterYOut = nullptr,
              *ebxEndXOut = nullptr, *ebxEndYOut = nullptr;
    QPushButton *btnAngleToEndPCal = nullptr, *btnAngleToEndPClear = nullptr;
    // Circle Interpolation, End Position -> Angle
    QLineEdit *ebxCenterXIn = nullptr, *ebxCenterYIn = nullptr, *ebxEndXIn = nullptr, *ebxEndYIn = nullptr;
    QComboBox* cbxDirectionIn2 = nullptr;
    QLineEdit *ebxRadiusOut2 = nullptr, *ebxCenterXOut2 = nullptr, *ebxCenterYOut2 = nullptr,
              *ebxAngleOut2 = nullptr;
    QPushButton *btnEndPToAngleCal = nullptr, *btnEndPToAngleClear = nullptr;
    // Manual Deceleration Point
    QLineEdit *ebxSpeedMultiplier = nullptr, *ebxAccelRate = nullptr, *ebxDecelRate = nullptr,
              *ebxStartSpeed = nullptr, *ebxDriveSpeed = nullptr, *ebxCenterX = nullptr,
              *ebxCenterY = nullptr, *ebxEndX = nullptr, *ebxEndY = nullptr;
    QComboBox *cbxDirection = nullptr, *cbxFLS = nullptr;
    QLineEdit *ebxChangedSpeed = nullptr, *ebxMDP = nullptr;
    QPushButton *btnMDPCal = nullptr, *btnMDPClear = nullptr;

private:
    // Shows the outcome's messages one after another, then sets the outputs it names.
    void Apply(const TCalcOutcome& outcome, const std::vector<QLineEdit*>& outputs);
    const TTList<std::string>* FTexts = nullptr;
};
