// The device plug-in's preview of the memory-map report: the common preview window with the
// report of the device's first model, a printer list, Save (PDF, HTML, CSV), a page indicator and
// paging with the wheel (a page a notch while Ctrl is held). Shown modally and freed by the
// device menu.
#pragma once
#include "FormPrevReport.h"
#include "TTList.h"

#include <string>

class QAction;
class QComboBox;
class QGraphicsView;
class TDeviceXML;
class TfrmMbReport;

namespace NodeHub {

class TfrmPrevReport : public ::TfrmPrevReport {
    Q_OBJECT
public:
    explicit TfrmPrevReport(QWidget* owner = nullptr);
    ~TfrmPrevReport() override;

    // Entries 8 to 12 of the plug-in's texts: the caption and the hints of Save, Printer setup,
    // Print and Exit.
    void SetLocalText(TTList<std::string>* texts);
    TfrmMbReport* MbReport() const { return FMbReport; }

    // Save under a path by the chosen filter (0 PDF, 1 HTML, 2 CSV); the path's extension becomes
    // the filter's. False with the reason when the file could not be written.
    bool SaveAs(const QString& path, int filter, QString* saved = nullptr, std::string* error = nullptr);
    QString PageText() const;

    QAction* actSave = nullptr;
    QAction* actPage = nullptr;
    QComboBox* cbxPrinter = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void reject() override;

private:
    void OnPreview();
    void OnAfterPreview();
    void FillPrinters();
    void actSaveExecute();
    void actExitExecute();
    QGraphicsView* View() const;

    TfrmMbReport* FMbReport = nullptr; // owned by the window (its report)
    TTList<std::string>* FTexts = nullptr;
    bool FPageMode = false;
    bool FClosing = false;
};

} // namespace NodeHub
