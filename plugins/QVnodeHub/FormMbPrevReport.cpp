/*
 * Adds saving, a printer list and a page indicator to the common preview window, around a
 * TfrmMbReport that it creates. The report's OnPreview callback drives a refresh: the report is
 * prepared, the preview redrawn, the printers listed and the page text updated. Saving goes from
 * the file dialog through SaveAs, which prepares the report again and hands it to the writer for
 * the chosen format. Exit and Esc both end in actExitExecute, and the FClosing flag keeps a second
 * close from running.
 */
#include "FormMbPrevReport.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "FormMbReport.h"
#include "FormMsg.h"
#include "NodeHubConst.h"

namespace NodeHub {

namespace {
// Indexed by the filter number, so the order must match the cases in SaveAs and the filter list in
// actSaveExecute.
const char* const Extensions[] = {".pdf", ".html", ".csv"};
}

TfrmPrevReport::TfrmPrevReport(QWidget* owner) : ::TfrmPrevReport(new TfrmMbReport, owner) {
    setObjectName(QStringLiteral("frmMbPrevReport"));
    // The cast holds because the constructor has just passed a TfrmMbReport to the base; FMbReport
    // is a typed pointer to that same object.
    FMbReport = static_cast<TfrmMbReport*>(Report());
    // Only Exit and Esc close the window.
    setWindowFlags(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);

    actSave = new QAction(QStringLiteral("저장하기"), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    ActionToolBar1->insertAction(actExit, actSave);
    ActionToolBar1->addSeparator();
    actPage = ActionToolBar1->addAction(QStringLiteral("Page : 0/0"));
    actPage->setObjectName(QStringLiteral("actPage"));
    // The action serves only as a label, so it is disabled and can't be clicked.
    actPage->setEnabled(false);
    cbxPrinter = new QComboBox(this);
    cbxPrinter->setObjectName(QStringLiteral("cbxPrinter"));
    cbxPrinter->setMinimumWidth(220);
    cbxPrinter->setEnabled(false);
    ActionToolBar1->insertWidget(actPrint, cbxPrinter);
    actPrint->setEnabled(false); // until the preview has found a printer
    FMbReport->Printer()->setDocName(QString::fromLatin1(TMemoryMap::Title));

    // The base's exit closes at once; this one keeps the closing flag.
    disconnect(actExit, nullptr, this, nullptr);
    // Must come after the disconnect, which drops every connection from actExit to this window.
    connect(actExit, &QAction::triggered, this, &TfrmPrevReport::actExitExecute);
    connect(actSave, &QAction::triggered, this, &TfrmPrevReport::actSaveExecute);
    connect(cbxPrinter, &QComboBox::currentIndexChanged, this,
            [this](int index) { ChoosePrinter(index, FMbReport->Printer()); });
    // The page renders into the preview, then the printers and the page indicator follow.
    FMbReport->OnPreview = [this](TfrmReport*) {
        // Prepare has to run before the redraw, because painting reads the rows and pages it
        // builds.
        FMbReport->Prepare();
        QRPreview1->updatePreview();
        OnPreview();
        OnAfterPreview();
    };
    if (QGraphicsView* view = View())
        view->viewport()->installEventFilter(this);
    connect(QRPreview1, &QPrintPreviewWidget::previewChanged, this, &TfrmPrevReport::OnAfterPreview);
}

TfrmPrevReport::~TfrmPrevReport() = default;

void TfrmPrevReport::SetLocalText(TTList<std::string>* texts) {
    // Only the pointer is kept, and PageText reads it on later refreshes, so the list must outlive
    // its use by this window.
    FTexts = texts;
    setWindowTitle(LangQText(texts, 8, "미리보기"));
    actSave->setToolTip(LangQText(texts, 9, "저장하기"));
    actSetPrinter->setToolTip(LangQText(texts, 10, "프린터 설정하기"));
    actPrint->setToolTip(LangQText(texts, 11, "인쇄하기"));
    actExit->setToolTip(LangQText(texts, 12, "나가기"));
    // The buttons' own texts (shown where the style gives them room) say the same.
    for (QAction* action : {actSave, actSetPrinter, actPrint, actExit}) {
        action->setText(action->toolTip());
        action->setIconText(action->toolTip());
    }
    actPage->setText(PageText());
}

QGraphicsView* TfrmPrevReport::View() const {
    return PreviewView();
}

void TfrmPrevReport::showEvent(QShowEvent* e) {
    ::TfrmPrevReport::showEvent(e);
    // The view may not have been there in the constructor. Installing the same filter twice is
    // harmless, as Qt moves it to the front instead of calling it twice.
    if (QGraphicsView* view = View())
        view->viewport()->installEventFilter(this);
}

void TfrmPrevReport::OnPreview() {
    QRPreview1->fitInView();
    // Clearing a filled list fires currentIndexChanged with -1, so ChoosePrinter gets that index
    // too. Emptying and disabling the list first also leaves it in a defined state if FillPrinters
    // throws.
    cbxPrinter->clear();
    cbxPrinter->setEnabled(false);
    try {
        FillPrinters();
    } catch (const std::exception& e) {
        QV_TRACE(4, "TfrmPrevReport::OnPreview", "printers : %s", e.what());
        // Without a printer list the preview and saving still work; only printing is turned off.
        actPrint->setEnabled(false);
    }
}

void TfrmPrevReport::FillPrinters() {
    const int index = FillPrinterChoice(cbxPrinter, FMbReport->Printer());
    QV_TRACE(4, "TfrmPrevReport::OnPreview", "Printer : %x, %d",
             static_cast<unsigned>(QPrinterInfo::availablePrinters().size()), index);
    // A negative index means no printer could be chosen, so neither printing nor the list is
    // offered.
    actPrint->setEnabled(index >= 0);
    cbxPrinter->setEnabled(index >= 0);
}

QString TfrmPrevReport::PageText() const {
    // On the first of three pages the default text gives "Page : 1/3".
    return LangQText(FTexts, NodeHub::txPage, "Page") +
           QStringLiteral(" : %1/%2").arg(QRPreview1->currentPage()).arg(QRPreview1->pageCount());
}

void TfrmPrevReport::OnAfterPreview() {
    actPage->setText(PageText());
    // With no child focused, key presses go to the window itself, where keyPressEvent watches for
    // Ctrl.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void TfrmPrevReport::actExitExecute() {
    // Set before done, so that a reject arriving during or after the close does nothing.
    FClosing = true;
    done(QDialog::Accepted);
}

// QDialog routes Esc here; it closes like Exit, with the result Accepted.
void TfrmPrevReport::reject() {
    if (!FClosing)
        actExitExecute();
}

void TfrmPrevReport::keyPressEvent(QKeyEvent* e) {
    // FPageMode is what eventFilter passes on to make the wheel turn pages.
    if (e->modifiers() & Qt::ControlModifier)
        FPageMode = true;
    ::TfrmPrevReport::keyPressEvent(e);
}

void TfrmPrevReport::keyReleaseEvent(QKeyEvent* e) {
    FPageMode = false;
    ::TfrmPrevReport::keyReleaseEvent(e);
}

bool TfrmPrevReport::eventFilter(QObject* watched, QEvent* e) {
    bool wheeled = false;
    const bool used = PagesMouseEvent(watched, e, FPageMode, wheeled);
    // The wheel may have turned the page, so the indicator is refreshed here.
    if (wheeled)
        actPage->setText(PageText());
    return used || ::TfrmPrevReport::eventFilter(watched, e);
}

bool TfrmPrevReport::SaveAs(const QString& path, int filter, QString* saved, std::string* error) {
    // A bad filter or an empty path returns false without setting a reason.
    if (filter < 0 || filter > 2 || path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Only the last suffix is replaced: "map.v2.txt" with filter 2 becomes "map.v2.csv". The name
    // is reported through saved before writing, so it is set even when the write fails.
    const QString name =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(Extensions[filter]);
    if (saved)
        *saved = name;
    // Takes the rows and the date anew, so the file carries the time of saving and not that of the
    // preview.
    FMbReport->Prepare();
    switch (filter) {
    case 0: {
        QString why;
        const bool ok = FMbReport->SavePdf(name, &why);
        if (!ok && error)
            *error = why.toStdString();
        return ok;
    }
    case 1:
        return FMbReport->SaveHtml(name.toStdString(), error);
    default:
        return FMbReport->SaveCsv(name.toStdString(), error);
    }
}

void TfrmPrevReport::actSaveExecute() {
    const QStringList filters{QStringLiteral("PDF File(*.pdf)"), QStringLiteral("HTML File(*.html)"),
                              QStringLiteral("CSV File(*.csv)")};
    const TFileChoice choice = AskFile(this, true, filters, QStringLiteral("pdf"));
    if (choice.Path.isEmpty())
        return;
    std::string error;
    // A negative filter index counts as 0, so the file is saved as PDF.
    if (!SaveAs(choice.Path, std::max(choice.Filter, 0), nullptr, &error))
        ShowMsgBox(error, "OK");
}

} // namespace NodeHub
