/*
 * Shows a report's page in a preview widget that draws through the report's own printer, and
 * offers printer set-up, printing and exit. Showing the window starts a short timer; its tick asks
 * the report for a preview, OnPreview refreshes the widget, and the widget's paintRequested signal
 * has the report paint the page. The window normally owns the report as a child, and frmReport
 * points to the report of the preview built last. The protected helpers give derived previews
 * common wheel, zoom and printer-choice handling.
 */
#include "FormPrevReport.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ClsTrace.h"
#include "FormReport.h"

TfrmReport* frmReport = nullptr;

TfrmPrevReport::TfrmPrevReport(QWidget* owner) : TfrmPrevReport(new TfrmReport, owner) {}

TfrmPrevReport::TfrmPrevReport(TfrmReport* report, QWidget* owner, bool takeOver)
    : QDialog(owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint), FReport(report) {
    // As a child the report is deleted with the window. Without the take-over its owner stays
    // responsible for it.
    if (takeOver)
        FReport->setParent(this);
    frmReport = FReport;
    Build();
}

void TfrmPrevReport::Build() {
    setObjectName(QStringLiteral("frmPrevReport"));
    setWindowTitle(QStringLiteral("미리보기"));
    setMinimumSize(800, 600);
    setWindowState(Qt::WindowMaximized);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    actSetPrinter = ActionToolBar1->addAction(QStringLiteral("프린터 설정하기(&Z)"));
    actSetPrinter->setObjectName(QStringLiteral("actSetPrinter"));
    actSetPrinter->setIconText(QStringLiteral("프린터 설정하기"));
    actPrint = ActionToolBar1->addAction(QStringLiteral("인쇄하기(&Y)"));
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actExit = ActionToolBar1->addAction(QStringLiteral("나가기(&X)"));
    actExit->setObjectName(QStringLiteral("actExit"));
    layout->addWidget(ActionToolBar1);

    // The preview uses the report's own printer, so printer settings made there apply to preview
    // and print alike. FReport must therefore be set before Build runs.
    QRPreview1 = new QPrintPreviewWidget(FReport->Printer(), this);
    QRPreview1->setObjectName(QStringLiteral("QRPreview1"));
    QPalette pal = QRPreview1->palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    QRPreview1->setPalette(pal);
    QRPreview1->setZoomFactor(1.0);
    QRPreview1->installEventFilter(this);
    layout->addWidget(QRPreview1, 1);
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* printer) { FReport->PaintPage(printer); });
    // The page renders into this preview, not into a window of its own.
    FReport->OnPreview = [this](TfrmReport*) { QRPreview1->updatePreview(); };

    TimerPrev = new QTimer(this);
    TimerPrev->setObjectName(QStringLiteral("TimerPrev"));
    TimerPrev->setInterval(10);
    connect(TimerPrev, &QTimer::timeout, this, [this] {
        // Stopped first, so the repeating timer acts once for each showing.
        TimerPrev->stop();
        FReport->Preview();
    });

    connect(actSetPrinter, &QAction::triggered, this, [this] { FReport->PrinterSetup(this); });
    connect(actPrint, &QAction::triggered, this, &TfrmPrevReport::PrintReport);
    connect(actExit, &QAction::triggered, this, [this] { done(QDialog::Accepted); });
}

TfrmPrevReport::~TfrmPrevReport() {
    // A preview built later may have put its own report here; that pointer must not be cleared.
    if (frmReport == FReport)
        frmReport = nullptr;
}

void TfrmPrevReport::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    TimerPrev->start(); // lets the window finish showing before the page renders
}

bool TfrmPrevReport::eventFilter(QObject* watched, QEvent* e) {
    if (watched == QRPreview1 && e->type() == QEvent::Resize)
        QRPreview1->fitInView();
    return QDialog::eventFilter(watched, e);
}

// Esc and the window's close button both arrive here, so exec() gives Accepted however the window
// is left.
void TfrmPrevReport::reject() {
    done(QDialog::Accepted);
}

// A printer that writes PDF needs a file: the user names one when none is set.
void TfrmPrevReport::PrintReport() {
    QPrinter* printer = FReport->Printer();
    if (printer->outputFormat() == QPrinter::PdfFormat && printer->outputFileName().isEmpty()) {
        const QString name = QFileDialog::getSaveFileName(this, QString(), QStringLiteral("report.pdf"),
                                                          QStringLiteral("PDF (*.pdf)"));
        // Cancelling the file dialog prints nothing. A chosen name stays on the printer, so later
        // prints do not ask again while it is set.
        if (name.isEmpty())
            return;
        printer->setOutputFileName(name);
    }
    if (!FReport->Print())
        QV_TRACE(2, "TfrmPrevReport::actPrintExecute", "the printer could not start");
}

QGraphicsView* TfrmPrevReport::PreviewView() const {
    // QPrintPreviewWidget does not offer its inner view, so it is looked up among the children;
    // callers must allow for null.
    return QRPreview1->findChild<QGraphicsView*>();
}

void TfrmPrevReport::WheelStep(bool down, bool byPage) {
    const int page = QRPreview1->currentPage();
    if (byPage) {
        QRPreview1->setCurrentPage(page + (down ? 1 : -1));
        return;
    }
    QGraphicsView* view = PreviewView();
    if (!view)
        return;
    QScrollBar* bar = view->verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + (down ? 30 : -30));
    // The scroll bar clamps its value, so no change means the edge was reached. With a maximum of
    // 400, a notch down from 390 stops at 400 and stays on the page; the next one turns it.
    if (bar->value() != before)
        return;
    if (down) {
        QRPreview1->setCurrentPage(page + 1);
    } else {
        QRPreview1->setCurrentPage(page - 1);
        // Pages count from 1. On page 1 there is no previous page, and without this test a notch
        // up at its top would jump to its bottom.
        if (page > 1)
            bar->setValue(bar->maximum());
    }
}

void TfrmPrevReport::ToggleFit() {
    // Any zoom other than page width, a custom one included, goes to page width first.
    if (QRPreview1->zoomMode() == QPrintPreviewWidget::FitToWidth)
        QRPreview1->fitInView();
    else
        QRPreview1->fitToWidth();
}

bool TfrmPrevReport::PagesMouseEvent(QObject* watched, QEvent* e, bool byPage, bool& wheeled) {
    wheeled = false;
    const QGraphicsView* view = PreviewView();
    // Mouse events of a scrolling view arrive at its viewport, not at the view, so that is the
    // object to compare.
    if (!view || watched != view->viewport())
        return false;
    switch (e->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(e);
        WheelStep(wheel->angleDelta().y() < 0, byPage || (wheel->modifiers() & Qt::ControlModifier));
        wheeled = true;
        return true; // the step is the whole scroll
    }
    case QEvent::MouseButtonDblClick:
        ToggleFit();
        return true;
    case QEvent::MouseButtonPress:
        // Only the focus is dropped; the press is passed on so the view still handles it.
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
        return false;
    default:
        return false;
    }
}

int TfrmPrevReport::FillPrinterChoice(QComboBox* box, QPrinter* printer) {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    const QString current = printer->printerName();
    int index = -1;
    for (int i = 0; i < printers.size(); ++i)
        if (printers[i].printerName() == current || (index < 0 && printers[i].isDefault()))
            index = i;
    if (printers.isEmpty() || index < 0)
        return -1;
    // Filling the box would otherwise signal index changes to its handlers. The box must come in
    // empty, or the index would not match its rows.
    const QSignalBlocker quiet(box);
    for (const QPrinterInfo& p : printers)
        box->addItem(p.printerName());
    box->setCurrentIndex(index);
    printer->setPrinterName(printers[index].printerName());
    return index;
}

void TfrmPrevReport::ChoosePrinter(int index, QPrinter* printer) {
    // The list is fetched anew, so the index is checked against it; -1 or an index past the end
    // leaves the printer as it is.
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (index >= 0 && index < printers.size())
        printer->setPrinterName(printers[index].printerName());
}
