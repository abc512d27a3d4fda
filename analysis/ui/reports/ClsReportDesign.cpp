/*
 * Small factories that fill report items and the common title band, so that the report classes
 * need not set each field themselves. Positions are relative to the band; TBandReport moves them
 * onto the page.
 */
#include "ClsReportDesign.h"

namespace lens {

TReportItem ReportLabel(double left, double top, double width, const QString& text, const QFont& font, int align,
                        const QColor& color) {
    TReportItem item;
    item.Kind = TReportItem::Label;
    // Height 0 means "not measured yet": TBandReport::PlaceBand raises it to the height of the
    // text.
    item.Rect = QRectF(left, top, width, 0);
    item.Text = text;
    item.Font = font;
    item.Align = align;
    item.Color = color;
    return item;
}

TReportItem ReportRule(double left, double top, double length, double pen) {
    TReportItem item;
    item.Kind = TReportItem::Line;
    item.Rect = QRectF(left, top, length, 0);
    item.Pen = pen;
    return item;
}

TReportBand AnalysisTitleBand(double width) {
    TReportBand band;
    band.Height = 20.4;
    band.LineTop = true;
    band.Items.push_back(ReportLabel(5.8, 1.9, 120, QString::fromLatin1(TBandReport::Title),
                                     TBandReport::FontOf("Arial", 18, true), Qt::AlignLeft | Qt::AlignTop, Maroon));
    // Keeps the title on one line, so it cannot make the band grow.
    band.Items.back().Wrap = false;
    band.Items.push_back(ReportRule(1.3, 10.8, 94.5, 2));
    band.Items.push_back(ReportRule(0, 19.8, width, 2));
    return band;
}

} // namespace lens
