/*
 * Shows a band report in a preview window and offers printing, printer choice and saving as PDF or
 * HTML. The constructor replaces the base window's connections with its own and hangs two handlers
 * on the report. TimerPrev then starts the work: it counts the pages, may ask about a long report,
 * and calls RunPreview, which comes back through AttachPrinter and ShowPageCaption. FBuilt decides
 * whether the preview paints; printing and saving prepare the report anew and do not look at it.
 * The report is borrowed, and the destructor takes the handlers off again.
 */
#include "FormLensPrevReport.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <QToolBar>

#include "ClsTrace.h"
#include "FormBandReport.h"
#include "FormMsg.h"

namespace lens {

namespace {

enum TIcon { icSetPrinter, icPrint, icSave, icExit };

// The toolbar's pictures: a printer, a printer with its settings, a disk and a door.
QIcon ToolIcon(TIcon kind) {
    // Matches the toolbar's icon size of 24 x 24 set in the constructor, so the picture is not
    // scaled there.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
    switch (kind) {
    case icSetPrinter:
    case icPrint:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 2.5, 11, 7));
        p.setBrush(QColor(0x6F, 0x87, 0xA8));
        p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 15.5, 11, 6));
        // Both printer commands share the drawing above; the settings one gets a ring in its lower
        // right corner.
        if (kind == icSetPrinter) {
            p.setBrush(QColor(0xE0, 0xA0, 0x20));
            p.drawEllipse(QPointF(18, 18), 4.5, 4.5);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(18, 18), 1.6, 1.6);
        }
        break;
    case icSave:
        p.setBrush(QColor(0x2F, 0x5F, 0xA0));
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(7.5, 3.5, 9, 6));
        p.drawRect(QRectF(6.5, 13.5, 11, 7));
        break;
    case icExit:
        p.setBrush(QColor(0xB0, 0x50, 0x40));
        p.drawRect(QRectF(5.5, 2.5, 11, 19));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(13, 12), QPointF(21, 12));
        p.drawLine(QPointF(18, 9), QPointF(21, 12));
        p.drawLine(QPointF(18, 15), QPointF(21, 12));
        break;
    }
    return QIcon(pixmap);
}

// The path with its extension (the part after the last dot of the name) replaced.
QString ChangeExtension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = int(name.lastIndexOf(u'.'));
    // A dot at the very start is part of the name: ".profile" becomes ".profile.pdf", while
    // "a.b.txt" becomes "a.b.pdf" and "report" becomes "report.pdf".
    const QString base = dot > 0 ? name.left(dot) : name;
    // Cut from the path as given, so its separators and relative form are kept.
    const QString folder = path.left(path.size() - name.size());
    return folder + base + extension;
}

} // namespace

TfrmPrevReport::TfrmPrevReport(TBandReport* report, QWidget* owner)
    : ::TfrmPrevReport(report, owner, false), Report(report) {
    setObjectName(QStringLiteral("frmPrevReport"));
    setWindowTitle(QStringLiteral("Report Preview"));
    // The title bar offers the maximise state only: Exit and Esc close the window.
    setWindowFlags(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowState(Qt::WindowMaximized);
    setMinimumSize(800, 600);

    const struct {
        QAction* Action;
        TIcon Icon;
        const char* Hint;
    } commands[] = {{actSetPrinter, icSetPrinter, "Setting Printer"}, {actPrint, icPrint, "Print"}};
    for (const auto& c : commands) {
        c.Action->setIcon(ToolIcon(c.Icon));
        c.Action->setText(QString::fromLatin1(c.Hint));
        c.Action->setIconText(QString::fromLatin1(c.Hint));
        c.Action->setToolTip(QString::fromLatin1(c.Hint));
    }
    actSave = new QAction(ToolIcon(icSave), QStringLiteral("Save as"), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    actSave->setToolTip(QStringLiteral("Save as"));
    // Inserted directly before Exit, which the base has already put on the toolbar.
    ActionToolBar1->insertAction(actExit, actSave);
    actExit->setIcon(ToolIcon(icExit));
    actExit->setText(QStringLiteral("Exit"));
    actExit->setToolTip(QStringLiteral("Exit"));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ActionToolBar1->setIconSize(QSize(24, 24));
    ActionToolBar1->addSeparator();
    actPage = ActionToolBar1->addAction(QStringLiteral("Page : 0/0"));
    actPage->setObjectName(QStringLiteral("actPage"));
    // The action only serves as a label for the page number, so it cannot be clicked.
    actPage->setEnabled(false);
    // The indicator has no picture, so its text shows.
    if (QWidget* indicator = ActionToolBar1->widgetForAction(actPage))
        indicator->setMinimumWidth(90);
    cbxPrinter = new QComboBox(this);
    cbxPrinter->setObjectName(QStringLiteral("cbxPrinter"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(11);
    cbxPrinter->setFont(font);
    cbxPrinter->setMinimumWidth(260);
    cbxPrinter->setEnabled(false);
    ActionToolBar1->addWidget(cbxPrinter);
    actPrint->setEnabled(false); // until a printer is found

    // The base's commands act on its report at once; these follow the report type and the flags.
    disconnect(actSetPrinter, nullptr, this, nullptr);
    disconnect(actPrint, nullptr, this, nullptr);
    disconnect(actExit, nullptr, this, nullptr);
    disconnect(TimerPrev, nullptr, this, nullptr);
    // Only this signal is cut, so other connections of the preview widget stay in place.
    disconnect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, nullptr);
    connect(actSetPrinter, &QAction::triggered, this, &TfrmPrevReport::actSetPrinterExecute);
    connect(actPrint, &QAction::triggered, this, &TfrmPrevReport::actPrintExecute);
    connect(actSave, &QAction::triggered, this, &TfrmPrevReport::actSaveExecute);
    connect(actExit, &QAction::triggered, this, &TfrmPrevReport::actExitExecute);
    connect(TimerPrev, &QTimer::timeout, this, &TfrmPrevReport::TimerPrevTimer);
    connect(cbxPrinter, &QComboBox::currentIndexChanged, this, &TfrmPrevReport::cbxPrinterChange);
    // The preview paints the pages only once the report has run for it.
    connect(QRPreview1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        // Until FBuilt is set, or after the user has declined a long report, a paint request draws
        // nothing.
        if (FBuilt && Runs())
            Report->PaintPage(printer);
    });
    connect(QRPreview1, &QPrintPreviewWidget::previewChanged, this, [this] { actPage->setText(PageText()); });
    // Both handlers capture this window, so the destructor must remove them.
    Report->PreviewHandler = [this](QPrinter* printer) { AttachPrinter(printer); };
    Report->AfterPreviewHandler = [this] { ShowPageCaption(); };
    // A replaceable function: code that needs no question can set another one, or clear it, which
    // TimerPrevTimer takes as consent.
    ConfirmLargePreview = [](int pages) {
        return MsgBoxOkCancel("The report has " + std::to_string(pages) +
                                  " pages. Show them all in the preview? Printing and saving take every page "
                                  "either way.",
                              "OK", "Cancel", 0, 0);
    };
}

TfrmPrevReport::~TfrmPrevReport() {
    // ShowReportPreview receives the report by reference, so it lives on after the window.
    // Handlers left on it would call into a destroyed object at its next RunPreview.
    if (Report) {
        Report->PreviewHandler = nullptr;
        Report->AfterPreviewHandler = nullptr;
    }
}

void TfrmPrevReport::showEvent(QShowEvent* e) {
    ::TfrmPrevReport::showEvent(e);
    // Mouse and wheel events of a graphics view arrive at its viewport, not at the view itself.
    // Showing the window again does no harm, as Qt does not install the same filter twice.
    if (QGraphicsView* view = PreviewView())
        view->viewport()->installEventFilter(this);
}

void TfrmPrevReport::TimerPrevTimer() {
    // The timer would otherwise fire again and repeat the whole run.
    TimerPrev->stop();
    if (Runs()) {
        // Prepared here only to learn the number of pages for the question; RunPreview prepares
        // once more.
        Report->Prepare();
        const int pages = Report->PageCount();
        // The question comes up only above PageLimit. FBuilt must be settled before RunPreview,
        // because that leads to the paint request which reads it. A refusal leaves the preview
        // blank, but the printer list is still filled.
        FBuilt = pages <= PageLimit || !ConfirmLargePreview || ConfirmLargePreview(pages);
        Report->RunPreview();
    }
    // With no focused control, key presses go to the window, where keyPressEvent can note Ctrl.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void TfrmPrevReport::AttachPrinter(QPrinter* printer) {
    if (!printer)
        return;
    // Makes the widget ask for its pages again, which now reaches the paintRequested handler with
    // FBuilt settled.
    QRPreview1->updatePreview();
    QRPreview1->fitInView();
    // Clearing sets the current index to -1, which cbxPrinterChange ignores.
    cbxPrinter->clear();
    cbxPrinter->setEnabled(false);
    if (!Runs())
        return;
    try {
        const int index = FillPrinterChoice(cbxPrinter, printer);
        QV_TRACE(4, "TfrmPrevReport::AttachPrinter", "Printer : %d of %d", index,
                 int(QPrinterInfo::availablePrinters().size()));
        // A negative index leaves nothing to print on, so both the command and the list stay
        // disabled.
        actPrint->setEnabled(index >= 0);
        cbxPrinter->setEnabled(index >= 0);
    } catch (const std::exception& error) {
        // A failure while listing the printers costs only the Print command; the preview and
        // saving still work. The list was already disabled above.
        QV_TRACE(2, "TfrmPrevReport::AttachPrinter", "%s", error.what());
        actPrint->setEnabled(false);
    }
}

QString TfrmPrevReport::PageText() const {
    return QStringLiteral("Page : %1/%2").arg(QRPreview1->currentPage()).arg(QRPreview1->pageCount());
}

void TfrmPrevReport::ShowPageCaption() {
    actPage->setText(PageText());
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void TfrmPrevReport::actPrintExecute() {
    if (!Runs())
        return;
    Report->Printer()->setDocName(QStringLiteral("Data Analysis"));
    // Prepared again, so the report carries the time of printing and not that of the preview.
    Report->Prepare();
    if (!Report->Print())
        Message(QStringLiteral("The report could not be printed: the printer did not start."));
}

void TfrmPrevReport::actSetPrinterExecute() {
    if (!Runs())
        return;
    // Without a printer there is nothing to choose from in a print dialog, so the report's own
    // setup is offered instead.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        Report->PrinterSetup(this); // paper and margins
        return;
    }
    QPrintDialog dialog(Report->Printer(), this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog has already set the printer. Unblocked, the new index would run cbxPrinterChange
    // and choose it a second time. A name that is not in the list gives -1 and leaves no
    // selection.
    const QSignalBlocker quiet(cbxPrinter);
    cbxPrinter->setCurrentIndex(cbxPrinter->findText(Report->Printer()->printerName()));
}

void TfrmPrevReport::cbxPrinterChange() {
    if (cbxPrinter->currentIndex() >= 0 && Runs())
        ChoosePrinter(cbxPrinter->currentIndex(), Report->Printer());
}

bool TfrmPrevReport::SaveAs(const QString& path, int type, QString* saved, QString* error) {
    // Type 1 is PDF and type 2 is HTML. Anything else, or an empty path, returns false without an
    // error text.
    if ((type != 1 && type != 2) || path.isEmpty())
        return false;
    const QString name = ChangeExtension(path, type == 1 ? QStringLiteral(".pdf") : QStringLiteral(".html"));
    // Set before the file is written, so the caller gets the final name even when saving fails:
    // "out.txt" with type 2 reports "out.html".
    if (saved)
        *saved = name;
    if (!Runs())
        return false;
    Report->Prepare();
    return type == 1 ? Report->SavePdf(name, error) : Report->SaveHtml(name, error);
}

void TfrmPrevReport::actSaveExecute() {
    QFileDialog dialog(this);
    dialog.setObjectName(QString::fromLatin1(SaveDialogName));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters{QStringLiteral("PDF File(*.pdf)"), QStringLiteral("HTML File(*.html)")};
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters[0]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The position in the filter list gives the type: 0 becomes 1 for PDF and 1 becomes 2 for
    // HTML. A filter that is not found gives 0, which the call below turns into PDF.
    const int type = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    QString error;
    // SaveAs can return false without a text; in that case no message appears.
    if (!SaveAs(dialog.selectedFiles().front(), type < 1 ? 1 : type, nullptr, &error) && !error.isEmpty())
        Message(error);
}

void TfrmPrevReport::actExitExecute() {
    // Set before done, so that a reject arriving while the window closes does not start the exit
    // again.
    Closing = true;
    done(QDialog::Accepted);
}

void TfrmPrevReport::reject() {
    // QDialog turns Escape into reject. Here it goes the same way as Exit, so the dialog's result
    // is Accepted in both cases.
    if (!Closing)
        actExitExecute();
}

void TfrmPrevReport::Message(const QString& text) {
    // The text may contain a file path; escaping keeps characters such as & and < from being read
    // as markup.
    ShowMsgBox(text.toHtmlEscaped().toStdString(), "OK");
}

void TfrmPrevReport::keyPressEvent(QKeyEvent* e) {
    // Kept as a flag because eventFilter hands the state of Ctrl on to PagesMouseEvent.
    if (e->modifiers() & Qt::ControlModifier)
        CtrlHeld = true;
    ::TfrmPrevReport::keyPressEvent(e);
}

void TfrmPrevReport::keyReleaseEvent(QKeyEvent* e) {
    CtrlHeld = false;
    ::TfrmPrevReport::keyReleaseEvent(e);
}

bool TfrmPrevReport::eventFilter(QObject* watched, QEvent* e) {
    bool wheeled = false;
    const bool used = PagesMouseEvent(watched, e, CtrlHeld, wheeled);
    // The indicator is refreshed even when the event counts as used and goes no further.
    if (wheeled)
        actPage->setText(PageText());
    return used || ::TfrmPrevReport::eventFilter(watched, e);
}

void ShowReportPreview(TBandReport& report, QWidget* owner, int reportType) {
    TfrmPrevReport preview(&report, owner);
    // The type has to be set before exec, whose event loop lets TimerPrev fire.
    preview.SetReportType(reportType);
    // Returns only after the window has closed, so the report has to stay alive until then.
    preview.exec();
}

} // namespace lens
