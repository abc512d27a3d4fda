// The Program window: the device's program as a list of steps beside the step editor's grid, the
// buttons that clear, delete and transfer steps, and the run buttons. The window holds no program:
// it hands its controls to the attached device and forwards every action to one of its operations.
#pragma once
#include <vector>

#include "FormVXFunc.h"

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QSpinBox;
class QTimer;
class QToolButton;
class TClsValueList;
class TProgramTree;
class TfrmCalculator;
struct TProgramPanel;

class TfrmProgram : public TFormVXFunc {
public:
    explicit TfrmProgram(QWidget* parent = nullptr);
    ~TfrmProgram() override;

    void setMotionBase(TMotionBase* device) override;
    void activate(bool active) override;
    void show(bool visible) override;
    void setLocals(const TTList<std::string>* texts, const QString& fontName) override;
    void Update() override;

    // Enables the window's controls; the device then enables its own way.
    void SetEnabled(bool enabled);
    // The step controls of the attached device, enabled or not.
    void EnableDeviceControls(TMotionBase* device, bool enabled);
    // Forgets the device: empty grid and list, controls disabled.
    void ClearDevice();
    // Takes the attached device off line.
    void SetOffline();

    TProgramPanel Panel() const;
    // The calculator window, once the calculator button has opened it.
    TfrmCalculator* Calculator() const { return FCalculator; }
    std::vector<QWidget*> StepControls() const;

    TProgramTree* vst = nullptr;
    QToolButton *btnOpen = nullptr, *btnSave = nullptr, *btnDownload = nullptr, *btnUpload = nullptr;
    QToolButton *btnClear = nullptr, *btnDel = nullptr;
    QComboBox* cbbModel = nullptr;
    QToolButton *btnRun = nullptr, *btnPause = nullptr, *btnStep = nullptr, *btnSeqRun = nullptr,
                *btnStop = nullptr, *btnDefault = nullptr;
    QComboBox* cbbPgmAxis = nullptr;
    QSpinBox* edtStep = nullptr;
    QLabel* lbOperStatus = nullptr;
    QToolButton* btnCalculator = nullptr;
    QComboBox* cbbCmd = nullptr;
    QWidget* pnlProp = nullptr;
    QWidget* pnlInputCmd = nullptr;
    QToolButton* btnRegister = nullptr;
    QLabel* lbRangeDisp = nullptr;
    QLabel* pnlStartStep = nullptr;
    QLabel* pnlPgmAxis = nullptr;
    QLabel* lbModel = nullptr;
    QLabel* pnlCommand = nullptr;
    QTimer* TimerClear = nullptr;
    TClsValueList* Grid = nullptr;
    QMenu* Popup = nullptr;
    bool Shown = false;
    bool Active = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The operation status says why the program list is not the device's (the link lost, or the
    // program not in step with it); the controls are enabled anew when that changes.
    void ShowLink();
    void OnClearClick();
    void OnPopupItem(int tag);
    void OnSaveClick();
    void OnCalculatorClick();
    const TTList<std::string>* FTexts = nullptr;
    QString FFontName;
    TfrmCalculator* FCalculator = nullptr;
    int FLinkMark = 0;        // the device's link mark shown last
    bool FInStepShown = true; // whether its program was in step with it
};
