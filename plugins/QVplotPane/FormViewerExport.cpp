// The graph window's export menu: the chart as a bitmap or a PDF file, on the clipboard, and its
// series as CSV.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryFile>

#include "ClsChartPlot.h"
#include "ClsGraphCsv.h"
#include "ClsTrace.h"
#include "QVTextFile.h"
#include "FormViewer.h"

namespace {

// "Text(*.x)|*.x|Other(*.y)|*.y" in Qt's form "Text(*.x);;Other(*.y)".
QString QtFilter(const std::string& filter) {
    // Texts and patterns alternate, so the loop takes them in pairs and drops a last text without
    // a pattern. "Text(*.x)|*.x" is cut at the bracket and gets the pattern from the second part.
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i].left(parts[i].indexOf('(')) + "(" + parts[i + 1] + ")";
    return entries.join(";;");
}

// Replaces the last suffix or adds one: run.1.png with .bmp gives run.1.bmp, and plot gives
// plot.bmp.
std::string WithSuffix(const std::string& path, const char* suffix) {
    const QFileInfo info(QString::fromStdString(path));
    const QString base = info.path() + "/" + info.completeBaseName();
    return (base + suffix).toStdString();
}

} // namespace

// Returns an empty name when the user cancels. The filter index counts from 0 and tells the caller
// which format was chosen. If AskSaveName is set, it answers in place of the dialog.
std::string TfrmViewer::ChooseFile(const std::string& filter, int& filterIndex) {
    filterIndex = 0;
    if (AskSaveName)
        return AskSaveName(filter, filterIndex);
    const QString filters = QtFilter(filter);
    QString selected;
    const QString name = QFileDialog::getSaveFileName(this, {}, {}, filters, &selected);
    // An unknown filter gives -1, which is raised to 0, the first format.
    filterIndex = std::max(0, int(filters.split(";;").indexOf(selected)));
    return name.toStdString();
}

bool TfrmViewer::SavePicture(const std::string& path, bool bitmap) {
    const QString file = QString::fromStdString(path);
    // Width and height 0 make the PDF take the chart's current size.
    const bool saved = bitmap ? Chart1->saveBmp(file)
                              : Chart1->savePdf(file, 0, 0, QCP::epNoCosmetic, "Quorvista",
                                                QString::fromStdString(Caption()));
    if (!saved)
        QV_TRACE(2, "TfrmViewer::miSaveRunClick", "save picture fail : %s", path.c_str());
    return saved;
}

// The menu item's tag picks the target: 0 a file, 1 the clipboard as a bitmap, 2 the clipboard as
// PDF and bitmap. The chart is refreshed afterwards, even after a cancelled dialog.
void TfrmViewer::miSaveRunClick(int tag) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (tag == 1) {
        clipboard->setPixmap(Chart1->toPixmap());
    } else if (tag == 2) {
        // The vector picture goes on the clipboard as PDF, with a bitmap beside it.
        QTemporaryFile pdf;
        auto* data = new QMimeData;
        if (pdf.open()) {
            // Opening gave the file its name. It is closed so that savePdf can write to it by that
            // name, and it is removed when pdf goes out of scope. If a step fails, the bitmap
            // still reaches the clipboard.
            pdf.close();
            if (Chart1->savePdf(pdf.fileName())) {
                QFile read(pdf.fileName());
                if (read.open(QIODevice::ReadOnly))
                    data->setData("application/pdf", read.readAll());
            }
        }
        data->setImageData(Chart1->toPixmap().toImage());
        // The clipboard takes ownership of data, so it is not deleted here.
        clipboard->setMimeData(data);
    } else if (tag == 0) {
        int filterIndex = 0;
        const std::string name = ChooseFile("Bitmap File(*.bmp)|*.bmp|PDF File(*.pdf)|*.pdf", filterIndex);
        if (!name.empty()) {
            // The chosen filter decides the format, not the typed suffix: a.pdf under the bitmap
            // filter is saved as a.bmp.
            if (filterIndex == 0)
                SavePicture(WithSuffix(name, ".bmp"), true);
            else
                SavePicture(WithSuffix(name, ".pdf"), false);
        }
    }
    RefreshChart();
}

// Copies the points of the series in their display order and hands them over as one text. The flag
// tells GraphCsvText whether the keys are times. A failure is returned with its reason in error.
bool TfrmViewer::SaveCsv(const std::string& path, std::string* error) {
    std::vector<TCsvSeries> series;
    for (int position = 0; position < SeriesCount(); ++position) {
        const QCPGraph* graph = SeriesAt(position);
        TCsvSeries out;
        out.Title = graph->name().toStdString();
        out.Points.reserve(size_t(graph->data()->size()));
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            out.Points.emplace_back(it->key, it->value);
        series.push_back(std::move(out));
    }
    return SaveFileAtomic(path, GraphCsvText(series, FConfig.XAxisMode == xmTime), error);
}

void TfrmViewer::SaveCSV1Click() {
    int filterIndex = 0;
    const std::string name = ChooseFile("CSV File(*.csv)|*.csv", filterIndex);
    // An empty name means the dialog was cancelled, so nothing is written or traced.
    if (name.empty())
        return;
    std::string error;
    if (!SaveCsv(name, &error))
        QV_TRACE(2, "TfrmViewer::SaveCSV1Click", "save csv fail : %s, %s", name.c_str(), error.c_str());
}
