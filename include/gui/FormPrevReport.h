// The print preview window: the report page in a preview that zooms to fit, with printer set-up,
// print and exit. Created by the main window, shown modally and freed.
#pragma once
#include <QDialog>

class QAction;
class QComboBox;
class QGraphicsView;
class QPrintPreviewWidget;
class QPrinter;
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
    // A preview of a report of the caller's (a derived report); the window takes it over unless
    // takeOver is false (the report then outlives the window).
    TfrmPrevReport(TfrmReport* report, QWidget* owner, bool takeOver = true);

    // What the previews of several pages share.
    // The view inside the preview that scrolls the pages, or null.
    QGraphicsView* PreviewView() const;
    // A wheel notch: byPage moves a page; else the view scrolls 30 units and, where it cannot move
    // any more, the page changes (up to the previous page, shown from its bottom).
    void WheelStep(bool down, bool byPage);
    // Fit to the page width, or back to the whole page.
    void ToggleFit();
    // The mouse over the pages (events of the preview view's viewport): a wheel notch is a
    // WheelStep, a page a notch when byPage or Ctrl is on the event; a double click toggles the fit;
    // a press takes the keyboard focus from the controls. True when the event is used up; wheeled
    // tells that a wheel step was made.
    bool PagesMouseEvent(QObject* watched, QEvent* e, bool byPage, bool& wheeled);
    // The installed printers into the box, the printer's own (else the default) chosen and set on
    // the printer; the chosen index, or -1 when there is none (the box then stays empty).
    static int FillPrinterChoice(QComboBox* box, QPrinter* printer);
    // The installed printer at an index of that box onto the printer.
    static void ChoosePrinter(int index, QPrinter* printer);
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override; // Esc: as exit

private:
    void Build();
    void PrintReport();
    TfrmReport* FReport = nullptr; // owned (a child)
};
