// The time-trend chart's image commands, its picture and its picture report.
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPicture>
#include <QTemporaryFile>

#include "ClsChartPlot.h"
#include "ClsTrace.h"
#include "FormGraph.h"
#include "FormLensPrevReport.h"
#include "FormPreviewFR.h"

namespace lens {

namespace {

std::string WithSuffix(const std::string& path, const char* suffix) {
    const QFileInfo info(QString::fromStdString(path));
    return (info.path() + "/" + info.completeBaseName() + suffix).toStdString();
}

constexpr int LegendAlpha = 77; // transparency 70

} // namespace

bool TfrmGraph::SaveImage(const std::string& path, bool metafile) {
    const std::string file = WithSuffix(path, metafile ? ".pdf" : ".bmp");
    const QString name = QString::fromStdString(file);
    const bool saved =
        metafile ? Chart1->savePdf(name, 0, 0, QCP::epNoCosmetic, QStringLiteral("Quorvista"), windowTitle())
                 : Chart1->saveBmp(name);
    if (!saved) {
        QV_TRACE(2, "TfrmGraph::miSaveRunClick", "save picture fail : %s", file.c_str());
        const QString message = QStringLiteral("The image cannot be written to %1.").arg(name);
        if (ShowError)
            ShowError(message.toStdString());
        else
            QMessageBox::warning(this, windowTitle(), message);
    }
    return saved;
}

void TfrmGraph::CopyImage(bool metafile) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!metafile) {
        clipboard->setPixmap(Chart1->toPixmap());
        return;
    }
    // The vector picture goes on the clipboard as PDF, with a bitmap beside it.
    auto* data = new QMimeData;
    QTemporaryFile pdf;
    if (pdf.open()) {
        pdf.close();
        if (Chart1->savePdf(pdf.fileName())) {
            QFile read(pdf.fileName());
            if (read.open(QIODevice::ReadOnly))
                data->setData(QStringLiteral("application/pdf"), read.readAll());
        }
    }
    data->setImageData(Chart1->toPixmap().toImage());
    clipboard->setMimeData(data);
}

void TfrmGraph::SaveRunClick(int tag) {
    if (tag == 1 || tag == 2) {
        CopyImage(tag == 2);
        return;
    }
    if (tag != 0)
        return;
    int filterIndex = 0;
    std::string name;
    if (AskSaveName) {
        name = AskSaveName(filterIndex);
    } else {
        const QString bmp = QStringLiteral("Bitmap File(*.bmp)");
        QString selected = bmp;
        name =
            QFileDialog::getSaveFileName(this, {}, {}, bmp + QStringLiteral(";;PDF File(*.pdf)"), &selected)
                .toStdString();
        filterIndex = selected == bmp ? 0 : 1;
    }
    if (!name.empty())
        SaveImage(name, filterIndex != 0);
}

std::unique_ptr<QPicture> TfrmGraph::GetPicture() {
    QCPLegend* legend = Chart1->legend;
    const QBrush old = legend->brush();
    QColor opaque = old.color();
    opaque.setAlpha(255);
    legend->setBrush(opaque);
    auto picture = std::make_unique<QPicture>();
    {
        QCPPainter painter(picture.get());
        const int width = Chart1->width(), height = Chart1->height();
        Chart1->toPainter(&painter, width, height);
    }
    QColor back = old.color();
    back.setAlpha(LegendMoveMode ? back.alpha() : LegendAlpha);
    legend->setBrush(back);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
    return picture;
}

void TfrmGraph::PrintPictureReport(const QPicture& picture, const std::string& company, bool showDate,
                                   const std::string& title) {
    if (!FReport)
        FReport = new TfrmPreviewFR(this);
    // Each print-out adds its page to the earlier ones.
    FReport->AddPage(picture, QString::fromStdString(company), QString::fromStdString(title), showDate);
    if (!FPreview) {
        FPreview = new TfrmPrevReport(FReport, this);
        FPreview->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    if (FPreview->isVisible())
        FPreview->TimerPrevTimer(); // the pages again, the new one included
    else
        FPreview->show();
    FPreview->raise();
}

void TfrmGraph::PrintClick() {
    const std::unique_ptr<QPicture> picture = GetPicture();
    PrintPictureReport(*picture, "", Config.ReportDateTime, Config.Name);
}

} // namespace lens
