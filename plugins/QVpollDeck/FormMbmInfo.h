// The master's information form with its communication test and CRC-16 pages. Main thread only;
// the test request is sent on a worker that holds the port's lock, as a child's request is.
#pragma once
#include <memory>
#include <thread>

#include "FormInfo.h"
#include "MbmFormText.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
namespace PollDeck {
class ClsInterface;
}
using PollDeck::ClsInterface;
class TPinzQV;
struct TMbmTestRun;

class TfrmMbmInfo : public TfrmInfo {
public:
    explicit TfrmMbmInfo(const TPinzLibrary& library);
    ~TfrmMbmInfo() override;

    // A function entry was selected: labels, enabled edits, default write data, preview.
    void lbxLibSelect();
    // The byte count was edited: the write data becomes that many zero bytes.
    void Edit2Change();
    // Rebuilds the request frame preview from the edits.
    void UpdatePreview();
    void SpeedButton1Click();
    // Connects the master (and its port) when they are not connected yet, then sends the test.
    void btnTestClick();
    // Between the test button and the end of the exchange.
    bool TestRunning() const { return Run != nullptr; }
    // Applies the master's language texts to the captions.
    void SetLocals();

    QComboBox* lbxLib;
    QLabel* Label6;
    QLabel* lb1;
    QLabel* lb2;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* LMDPanelFill1; // heading of the function list
    QLabel* Label5;        // heading of the CRC page's data
    QLineEdit* edtSlaveId;
    QLineEdit* edtAddress;
    QLineEdit* edtQuantity;
    QLineEdit* Edit2;
    QLineEdit* Edit1;
    QPushButton* btnTest;
    QLineEdit* Memo2;
    QListWidget* lbxData; // result lines; kept hidden
    QLineEdit* pnlResult;
    QPlainTextEdit* Memo1;
    QLineEdit* edtCSData;
    QPushButton* SpeedButton1;
    QLineEdit* edtCalCSResult;
    QTimer* Timer1;
    QTimer* TimerConnectStatus;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* MakeTestPage();
    QWidget* MakeCrcPage();
    ClsInterface* Master() const;
    TPinzQV* Port() const;
    TMbmTestEdits Edits() const;
    void SetEdits(const TMbmTestEdits& edits);
    std::string Text(size_t index, const std::string& fallback) const;
    void ShowResult(const std::string& line, bool failed);
    void StartTest();
    void TimerConnectStatusTimer();
    void Timer1Timer();
    void ShowOutcome();
    // Leaves the master and the port connected only when they were before the test.
    void RestoreConnections();
    void EndTest();

    std::unique_ptr<TMbmTestRun> Run;
    std::thread Worker;
};

TfrmInfo* MakeMbmInfoForm(const TPinzLibrary& library);
