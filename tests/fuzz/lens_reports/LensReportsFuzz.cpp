// Fuzz target of the analysis program's report forms: the input's lines are the rows a window
// hands a report (comma-separated fields), given to the time-value table report (as text lines and
// as field lists), the spreadsheet's table report and, as channel names with values from the
// input's bytes (NaN, the infinities and numbers beyond 64 bits among them), to the statistics
// report; its first line titles the picture report. Each report counts its pages, paints every page
// (a bounded number) and writes them as HTML.
#include <QApplication>
#include <QPainter>
#include <QPicture>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "../FuzzSupport.h"
#include "ClsDataSources.h"
#include "FormPreviewFR.h"
#include "FormReportGrid.h"
#include "FormReportGrid2.h"
#include "FormReportStatistic.h"

namespace {

constexpr int MostRows = 300;
constexpr int MostPages = 12;

void Render(lens::TBandReport& report) {
    report.Prepare();
    const int pages = report.PageCount();
    Require(pages >= 0, "a report counts its pages");
    for (int page = 0; page < std::min(pages, MostPages); ++page) {
        QPicture picture;
        QPainter painter(&picture);
        report.PaintPageContent(painter, page);
        painter.end();
        report.PageItems(page);
    }
    if (pages <= MostPages) {
        QString error;
        report.SaveHtml(QString::fromStdString(ScratchFolder() + "/report.html"), &error);
    }
}

double Number(TFuzzInput& in) {
    static const double special[] = {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     1e300,
                                     -9.3e18,
                                     2958466.0, // 9999-12-31
                                     -693594.0, // 0001-01-01
                                     45000.5};
    const uint8_t kind = in.Byte();
    if (kind < std::size(special))
        return special[kind];
    return kind == 0xFF ? in.Take<double>() : double(kind) / 7.0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The lines up to a zero byte; what follows it gives the statistics' numbers.
    const size_t textEnd = std::find(data, data + size, uint8_t(0)) - data;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(textEnd));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > MostRows)
        lines = lines.mid(0, MostRows);
    std::vector<QStringList> fields;
    for (const QString& line : lines)
        fields.push_back(line.split(QLatin1Char(',')));

    lens::TfrmReportGrid grid;
    grid.SetData(&lines);
    Render(grid);
    grid.SetData(&fields);
    Render(grid);

    lens::TfrmReportGrid2 table;
    table.SetData(&lines);
    Render(table);

    TFuzzInput in(data + std::min(size, textEnd + 1), size - std::min(size, textEnd + 1));
    std::vector<std::unique_ptr<lens::TDAQData_Info>> entries;
    std::vector<lens::TDAQData_Info*> list;
    for (const QString& name : lines) {
        auto e = std::make_unique<lens::TDAQData_Info>();
        e->Name = name.toStdString();
        e->CalcValid = (in.Byte() & 1) != 0;
        e->CalcDecimals = int32_t(in.Byte() % 12) - 2;
        // The range is of record indices a run checked; its values and times come from the data.
        e->CalcStart = in.Byte();
        e->CalcEnd = e->CalcStart + in.Byte();
        for (double* v : {&e->CalcMin, &e->CalcMax, &e->CalcSum, &e->CalcAverage, &e->CalcPP, &e->CalcStartTime,
                          &e->CalcEndTime})
            *v = Number(in);
        list.push_back(e.get());
        entries.push_back(std::move(e));
    }
    QPicture chart;
    {
        QPainter p(&chart);
        p.drawLine(0, 0, 100, 50);
    }
    lens::TfrmReportStatistic statistics;
    statistics.SetReportData(&list, lines.value(0), lines.value(1), lines.value(2), lines.value(3),
                             list.empty() ? nullptr : &chart);
    Render(statistics);
    for (const lens::TDAQData_Info* e : list)
        lens::TfrmReportStatistic::RowTexts(*e);

    lens::TfrmPreviewFR picture;
    picture.SetPicture(chart, lines.value(1), lines.value(0), (size & 1) != 0);
    Render(picture);
    return 0;
}
