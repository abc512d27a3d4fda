/*
 * Lays out the time-value table: a title band as wide as the printable area, detail rows of six
 * labels under dotted lines, and a footer with caption and page number. The records come from
 * FFeed, and the margins set in the constructor decide how wide the title and the last label get.
 */
#include "FormReportGrid.h"

#include "ClsReportDesign.h"

namespace lens {

TfrmReportGrid::TfrmReportGrid(QObject* owner) : TTableReport(owner) {
    setObjectName(QStringLiteral("frmReportGrid"));
    SetMargins(10, 10, 10, 10);
}

TfrmReportGrid::~TfrmReportGrid() = default;

TReportBand TfrmReportGrid::TitleBand() const {
    return AnalysisTitleBand(PrintableMm().width());
}

TReportBand TfrmReportGrid::DetailBand(const TDetailRecord& record) const {
    TReportBand band;
    band.Height = 7.1;
    band.LineTop = true;
    band.LineStyle = Qt::DotLine;
    const double width = PrintableMm().width();
    const QFont font = record.Heading ? FontOf("Tahoma", 10, true) : FontOf("Tahoma", 9);
    for (int i = 0; i < TGridFeed::GroupFields; ++i) {
        // A label stops 0.5 mm before the next: the first is 33.6 - 0.5 - 4.5 = 28.6 mm wide.
        const double right = i + 1 < TGridFeed::GroupFields ? LabelLeft[i + 1] - 0.5 : width;
        // A record with fewer than six texts leaves the remaining labels empty.
        const QString text = i < record.Texts.size() ? record.Texts[i] : QString();
        band.Items.push_back(ReportLabel(LabelLeft[i], i >= 4 ? 1.6 : 1.3, right - LabelLeft[i], text, font));
    }
    return band;
}

TReportBand TfrmReportGrid::FooterBand(int page) const {
    TReportBand band;
    band.Height = 8.5;
    band.LineTop = true;
    band.LinePen = 2;
    const QFont font = FontOf("Tahoma", 10, true);
    band.Items.push_back(ReportLabel(1.3, 2.0, 120, QRLabel1, font));
    band.Items.push_back(ReportLabel(176.2, 2.0, 11.6, QString::number(page + 1), font, Qt::AlignRight | Qt::AlignTop));
    band.Items.back().Wrap = false;
    return band;
}

} // namespace lens
