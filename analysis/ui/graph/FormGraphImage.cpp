// The time-trend chart's image commands, its picture and its picture report.
#include <QPicture>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "FormGraph.h"
#include "FormLensPrevReport.h"
#include "FormPreviewFR.h"

namespace lens {

namespace {

// Qt counts opacity, so 70 percent transparency is 30 percent of 255: 76.5, rounded up to 77.
constexpr int LegendAlpha = 77; // transparency 70

} // namespace

bool TfrmGraph::SaveImage(const std::string& path, bool metafile) {
    return SaveChartImage(Chart1, path, metafile, this, ShowError);
}

void TfrmGraph::CopyImage(bool metafile) {
    CopyChartImage(Chart1, metafile);
}

void TfrmGraph::SaveRunClick(int tag) {
    RunImageCommand(tag, this, AskSaveName,
                    [this](const std::string& path, bool metafile) { SaveImage(path, metafile); });
}

// Records the chart at its present widget size. The legend's brush is made opaque for the
// recording and set again afterwards, so a change in between must not return early.
std::unique_ptr<QPicture> TfrmGraph::GetPicture() {
    const TLegendForOutput shown(Chart1);
    QCPLegend* legend = Chart1->legend;
    const QBrush old = legend->brush();
    QColor opaque = old.color();
    opaque.setAlpha(255);
    legend->setBrush(opaque);
    auto picture = std::make_unique<QPicture>();
    {
        // The inner block ends the painter, and with it the recording, before the picture is
        // handed out.
        QCPPainter painter(picture.get());
        const int width = Chart1->width(), height = Chart1->height();
        Chart1->toPainter(&painter, width, height);
    }
    QColor back = old.color();
    // While LegendMoveMode is on, the legend keeps the alpha it came with; otherwise it gets
    // LegendAlpha, whatever it had before.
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
        // Closing the preview just hides it, so FPreview stays valid and the next print-out shows
        // the same window again.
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
