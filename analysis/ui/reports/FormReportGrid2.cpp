/*
 * Lays out the spreadsheet's table report, a time column and sixteen value columns. FFeed supplies
 * the period, the titles of each column group and the detail records, while the bands here only
 * place them. Titles and values share ValueLeft and ValueWidth, which keeps every title exactly
 * above its column.
 */
#include "FormReportGrid2.h"

#include "ClsReportDesign.h"

namespace lens {

TfrmReportGrid2::TfrmReportGrid2(QObject* owner) : TTableReport(owner) {
    setObjectName(QStringLiteral("frmReportGrid2"));
    // The left margin is the narrow one: the sixteenth column ends near the right edge.
    SetMargins(5, 10, 10, 10);
    FFeed.Reset();
}

TfrmReportGrid2::~TfrmReportGrid2() = default;

// A column ends 0.4 mm before the next, the last at the printable edge: column 0 is 42.6 - 0.4 -
// 32.5 = 9.7 mm wide.
double TfrmReportGrid2::ValueWidth(int column) const {
    const double right = column + 1 < TGrid2Feed::ValueColumns ? ValueLeft[column + 1] - 0.4 : PrintableMm().width();
    return right - ValueLeft[column];
}

TReportBand TfrmReportGrid2::TitleBand() const {
    TReportBand band = AnalysisTitleBand(PrintableMm().width());
    band.Items.push_back(ReportLabel(2.9, 13.0, 150, PeriodText(), FontOf("Tahoma", 9)));
    return band;
}

TReportBand TfrmReportGrid2::ColumnHeaderBand(int group) const {
    TReportBand band;
    band.Height = 7.4;
    band.LineBottom = true;
    // The titles are indexed directly below, so the feed has to return at least sixteen for every
    // group.
    const QStringList titles = NameLabels(group);
    const QFont font = FontOf("Tahoma", 9);
    for (int i = 0; i < TGrid2Feed::ValueColumns; ++i)
        band.Items.push_back(ReportLabel(ValueLeft[i], 1.3, ValueWidth(i), titles[i], font));
    return band;
}

TReportBand TfrmReportGrid2::DetailBand(const TDetailRecord& record) const {
    TReportBand band;
    band.Height = 7.1;
    band.LineTop = true;
    band.LineStyle = Qt::DotLine;
    const QFont font = FontOf("Tahoma", 9);
    // Text 0 is the time and texts 1 to 16 are the values; value() yields an empty string where a
    // record is shorter.
    band.Items.push_back(ReportLabel(TimeLeft, 1.3, ValueLeft[0] - 0.5 - TimeLeft, record.Texts.value(0), font));
    for (int i = 0; i < TGrid2Feed::ValueColumns; ++i)
        band.Items.push_back(ReportLabel(ValueLeft[i], 1.3, ValueWidth(i), record.Texts.value(1 + i), font));
    return band;
}

TReportBand TfrmReportGrid2::FooterBand(int page) const {
    TReportBand band;
    band.Height = 8.5;
    band.LineTop = true;
    band.LinePen = 2;
    const QFont font = FontOf("Tahoma", 10, true);
    band.Items.push_back(ReportLabel(1.3, 2.0, 25, QRLabel1, font));
    // Wrap is switched off on the item pushed last, so each such line has to stay right behind its
    // label.
    band.Items.back().Wrap = false;
    band.Items.push_back(ReportLabel(26.7, 2.0, 40.7, ReportTime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")),
                                     font, Qt::AlignRight | Qt::AlignTop));
    band.Items.back().Wrap = false;
    band.Items.push_back(ReportLabel(170.9, 2.0, 16.9, QString::number(page + 1), font, Qt::AlignRight | Qt::AlignTop));
    band.Items.back().Wrap = false;
    return band;
}

} // namespace lens
