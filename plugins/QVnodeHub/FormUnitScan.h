// The two scan windows of a device: the unit scan (found units with check boxes, added on OK) and
// the automatic scan (results only shown). Both run a TScanWalk. Main thread only.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "ClsScanWalk.h"
#include "TTList.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class TClsLocals;

class TfrmScanBase : public QDialog {
public:
    TfrmScanBase(TScanWalk::TKind kind, QWidget* owner = nullptr);
    ~TfrmScanBase() override;

    // The plug-in's language texts: the caption, the buttons and the lists' headers (NodeHub's
    // txUnitScan and the texts it lists); the start and stop captions while scanning.
    void SetLanguage(TTList<std::string>* texts);
    void SetCommProc(TMbmCommProc* engine) { FEngine = engine; }
    void SetDevice(TDeviceXML* device);
    void SetMsgLog(TqzTrace* log) { FLog = log; }

    // The start button pressed or released.
    void btnScanStartClick(bool pressed);
    TScanWalk* Walk() const { return FWalk.get(); }

    QComboBox* cbxStart;
    QComboBox* cbxEnd;
    QComboBox* cbxReTryNum;
    QPushButton* btnScanStart;
    QPushButton* btnOk;
    QPushButton* LMDButton2;
    QProgressBar* prgScan;
    QLabel* lbAddress;
    QLabel* lbRetry;
    QLabel* lbFound;
    QLabel* lbOther;
    QTreeWidget* vst;
    QTreeWidget* vst2;
    QTimer* TimerBtnEnabled;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void OnWalkChanged();
    void StopPath();
    void FillLists();
    std::string Text(int index, const char* fallback) const;

    TScanWalk::TKind FKind;
    TTList<std::string>* FTexts = nullptr;
    TMbmCommProc* FEngine = nullptr;
    TDeviceXML* FDevice = nullptr;
    TqzTrace* FLog = nullptr;
    std::unique_ptr<TScanWalk> FWalk;
};

class TfrmUnitScan : public TfrmScanBase {
public:
    explicit TfrmUnitScan(QWidget* owner = nullptr) : TfrmScanBase(TScanWalk::skUnitScan, owner) {}
};

class TfrmAutoScan : public TfrmScanBase {
public:
    explicit TfrmAutoScan(QWidget* owner = nullptr) : TfrmScanBase(TScanWalk::skAutoScan, owner) {}
};
