// The print preview window: the report page in a preview that zooms to fit, with printer set-up,
// print and exit. Created by the main window, shown modally and freed.
#pragma once
#include <QDialog>

class QAction;
class QPrintPreviewWidget;
class QTimer;
class QToolBar;
class TfrmReport;

// The report page of the preview on screen, or null.
extern TfrmReport* frmReport;

class TfrmPrevReport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrevReport(QWidget* owner = nullptr);
    ~TfrmPrevReport() override;

    TfrmReport* Report() const { return FReport; }

    QToolBar* ActionToolBar1 = nullptr;
    QAction* actSetPrinter = nullptr;
    QAction* actPrint = nullptr;
    QAction* actExit = nullptr;
    QPrintPreviewWidget* QRPreview1 = nullptr;
    QTimer* TimerPrev = nullptr;

protected:
    // A preview of a report of the caller's (a derived report); the window takes it over.
    TfrmPrevReport(TfrmReport* report, QWidget* owner);
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override; // Esc: as exit

private:
    void Build();
    void PrintReport();
    TfrmReport* FReport = nullptr; // owned (a child)
};
