// The master's information form with its communication test and CRC-16 pages. Main thread only;
// the test request is sent on a worker that holds the port's lock.
#pragma once
#include <thread>

#include "FormInfo.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class ClsInterface;

class TfrmMbmInfo : public TfrmInfo {
public:
    explicit TfrmMbmInfo(const TPinzLibrary& library);
    ~TfrmMbmInfo() override;

    // Rebuilds the request frame preview from the edits.
    void UpdatePreview();
    void SpeedButton1Click();
    void btnTestClick();

    QComboBox* lbxLib;
    QLineEdit* edtSlaveId;
    QLineEdit* edtAddress;
    QLineEdit* edtQuantity;
    QLineEdit* Edit2;
    QLineEdit* Edit1;
    QPushButton* btnTest;
    QLineEdit* Memo2;
    QLineEdit* pnlResult;
    QPlainTextEdit* Memo1;
    QLineEdit* edtCSData;
    QPushButton* SpeedButton1;
    QLineEdit* edtCalCSResult;

private:
    QWidget* MakeTestPage();
    QWidget* MakeCrcPage();
    ClsInterface* Master() const;
    void ShowResult(const std::string& line, bool failed);

    std::thread Worker;
};

TfrmInfo* MakeMbmInfoForm(const TPinzLibrary& library);
