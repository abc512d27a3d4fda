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
#include <QWheelEvent>

#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "FormMbReport.h"
#include "FormMsg.h"
#include "NodeHubConst.h"

namespace NodeHub {

namespace {
const char* const Extensions[] = {".pdf", ".html", ".csv"};
}

TfrmPrevReport::TfrmPrevReport(QWidget* owner) : ::TfrmPrevReport(new TfrmMbReport, owner) {
    setObjectName(QStringLiteral("frmMbPrevReport"));
    FMbReport = static_cast<TfrmMbReport*>(Report());
    // Only Exit and Esc close the window.
    setWindowFlags(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::CustomizeWindowHint);

    actSave = new QAction(QStringLiteral("저장하기"), this);
    actSave->setObjectName(QStringLiteral("actSave"));
    ActionToolBar1->insertAction(actExit, actSave);
    ActionToolBar1->addSeparator();
    actPage = ActionToolBar1->addAction(QStringLiteral("Page : 0/0"));
    actPage->setObjectName(QStringLiteral("actPage"));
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
    connect(actExit, &QAction::triggered, this, &TfrmPrevReport::actExitExecute);
    connect(actSave, &QAction::triggered, this, &TfrmPrevReport::actSaveExecute);
    connect(cbxPrinter, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        if (index >= 0 && index < printers.size())
            FMbReport->Printer()->setPrinterName(printers[index].printerName());
    });
    // The page renders into the preview, then the printers and the page indicator follow.
    FMbReport->OnPreview = [this](TfrmReport*) {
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
    return QRPreview1->findChild<QGraphicsView*>();
}

void TfrmPrevReport::showEvent(QShowEvent* e) {
    ::TfrmPrevReport::showEvent(e);
    if (QGraphicsView* view = View())
        view->viewport()->installEventFilter(this);
}

void TfrmPrevReport::OnPreview() {
    QRPreview1->fitInView();
    cbxPrinter->clear();
    cbxPrinter->setEnabled(false);
    try {
        FillPrinters();
    } catch (const std::exception& e) {
        QV_TRACE(4, "TfrmPrevReport::OnPreview", "printers : %s", e.what());
        actPrint->setEnabled(false);
    }
}

void TfrmPrevReport::FillPrinters() {
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    const QString current = FMbReport->Printer()->printerName();
    int index = -1;
    for (int i = 0; i < printers.size(); ++i) {
        if (printers[i].printerName() == current || (index < 0 && printers[i].isDefault()))
            index = i;
    }
    QV_TRACE(4, "TfrmPrevReport::OnPreview", "Printer : %x, %d", static_cast<unsigned>(printers.size()),
             index);
    if (printers.isEmpty() || index < 0) {
        actPrint->setEnabled(false);
        return;
    }
    const QSignalBlocker quiet(cbxPrinter);
    for (const QPrinterInfo& p : printers)
        cbxPrinter->addItem(p.printerName());
    cbxPrinter->setCurrentIndex(index);
    FMbReport->Printer()->setPrinterName(printers[index].printerName());
    actPrint->setEnabled(true);
    cbxPrinter->setEnabled(true);
}

QString TfrmPrevReport::PageText() const {
    return LangQText(FTexts, NodeHub::txPage, "Page") +
           QStringLiteral(" : %1/%2").arg(QRPreview1->currentPage()).arg(QRPreview1->pageCount());
}

void TfrmPrevReport::OnAfterPreview() {
    actPage->setText(PageText());
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void TfrmPrevReport::actExitExecute() {
    FClosing = true;
    done(QDialog::Accepted);
}

void TfrmPrevReport::reject() {
    if (!FClosing)
        actExitExecute();
}

void TfrmPrevReport::keyPressEvent(QKeyEvent* e) {
    if (e->modifiers() & Qt::ControlModifier)
        FPageMode = true;
    ::TfrmPrevReport::keyPressEvent(e);
}

void TfrmPrevReport::keyReleaseEvent(QKeyEvent* e) {
    FPageMode = false;
    ::TfrmPrevReport::keyReleaseEvent(e);
}

void TfrmPrevReport::Wheel(bool down) {
    const int page = QRPreview1->currentPage();
    if (FPageMode) {
        QRPreview1->setCurrentPage(page + (down ? 1 : -1));
    } else if (QGraphicsView* view = View()) {
        QScrollBar* bar = view->verticalScrollBar();
        const int before = bar->value();
        bar->setValue(before + (down ? 30 : -30));
        if (bar->value() == before) {
            if (down) {
                QRPreview1->setCurrentPage(page + 1);
            } else {
                QRPreview1->setCurrentPage(page - 1);
                if (page > 1)
                    bar->setValue(bar->maximum());
            }
        }
    }
    actPage->setText(PageText());
}

bool TfrmPrevReport::eventFilter(QObject* watched, QEvent* e) {
    const QGraphicsView* view = View();
    if (view && watched == view->viewport()) {
        switch (e->type()) {
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(e);
            FPageMode = wheel->modifiers() & Qt::ControlModifier;
            Wheel(wheel->angleDelta().y() < 0);
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (QRPreview1->zoomMode() == QPrintPreviewWidget::FitToWidth)
                QRPreview1->fitInView();
            else
                QRPreview1->fitToWidth();
            return true;
        case QEvent::MouseButtonPress:
            if (QWidget* focused = focusWidget())
                focused->clearFocus();
            break;
        default:
            break;
        }
    }
    return ::TfrmPrevReport::eventFilter(watched, e);
}

bool TfrmPrevReport::SaveAs(const QString& path, int filter, QString* saved, std::string* error) {
    if (filter < 0 || filter > 2 || path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString name =
        info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(Extensions[filter]);
    if (saved)
        *saved = name;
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
    if (!SaveAs(choice.Path, std::max(choice.Filter, 0), nullptr, &error))
        ShowMsgBox(error, "OK");
}

} // namespace NodeHub
