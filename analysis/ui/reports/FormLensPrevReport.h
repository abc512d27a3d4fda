// The analysis program's report preview: the pages of a band report, zoomed to fit, with the
// page indicator ("Page : 1/3"), the printer choice, printer set-up, print (job title "Data
// Analysis"), save as PDF or HTML, and exit. The wheel scrolls (a page a notch with Ctrl), a double
// click toggles fit-to-page and fit-to-width, Esc closes once. Without an installed printer Print
// and the printer choice stay disabled. The report is the caller's. A report of more pages than
// PageLimit asks before its preview is built (printing and saving stream the pages anyway).
#pragma once
#include <QString>
#include <functional>

#include "FormPrevReport.h"

class QComboBox;
class QPrinter;

namespace lens {

class TBandReport;

class TfrmPrevReport : public ::TfrmPrevReport {
    Q_OBJECT
public:
    static constexpr int PageLimit = 500;
    // The save dialog's object name (tests answer it by that name).
    static constexpr const char* SaveDialogName = "dlgSaveReport";

    // A preview of the caller's report, which outlives the window.
    explicit TfrmPrevReport(TBandReport* report, QWidget* owner = nullptr);
    ~TfrmPrevReport() override;

    // 0 for the charts, 1 for the spreadsheet; the report runs, prints and exports for 0 and 1.
    void SetReportType(int type) { ReportType = type; }
    // The report's preview handler: shows its pages zoomed to fit, fills the printer choice.
    void AttachPrinter(QPrinter* printer);
    // The report's after-preview handler: the page indicator.
    void ShowPageCaption();
    QString PageText() const;

    // Saves by the dialog's type (1 PDF, 2 HTML): the name's extension becomes the type's. False
    // with the reason when the file could not be written; saved gets the name written.
    bool SaveAs(const QString& path, int type, QString* saved = nullptr, QString* error = nullptr);

    // ---- handlers
    void TimerPrevTimer();
    void actPrintExecute();
    void actSetPrinterExecute();
    void actSaveExecute();
    void actExitExecute();
    void cbxPrinterChange();

    QAction* actSave = nullptr;
    QAction* actPage = nullptr;
    QComboBox* cbxPrinter = nullptr;
    TBandReport* Report = nullptr;
    int ReportType = 0;
    bool CtrlHeld = false;
    bool Closing = false;
    // Whether a preview of more pages than PageLimit is built; the default asks the user.
    std::function<bool(int pages)> ConfirmLargePreview;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    bool Runs() const { return ReportType == 0 || ReportType == 1; }
    void Message(const QString& text);
    bool FBuilt = false; // the pages go into the preview
};

// The calling order of every print command: the preview bound to the report, its handlers set,
// the type, the preview shown modally; the report stays the caller's.
void ShowReportPreview(TBandReport& report, QWidget* owner, int reportType = 0);

} // namespace lens
