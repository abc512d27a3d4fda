// The pieces the analysis reports are designed from: labels, rules and the title band every
// table report of the program begins with. Sizes in millimetres within a band.
#pragma once
#include "FormBandReport.h"

namespace lens {

// Colours of the designs.
inline const QColor Maroon(0x80, 0x00, 0x00);

// A label at left / top, width wide, that wraps its text at that width.
TReportItem ReportLabel(double left, double top, double width, const QString& text, const QFont& font,
                        int align = Qt::AlignLeft | Qt::AlignTop, const QColor& color = Qt::black);
// A horizontal rule from left / top, length long.
TReportItem ReportRule(double left, double top, double length, double pen = 1);
// "Data Analysis" in maroon over a short rule, a full-width rule under it, a line on top.
TReportBand AnalysisTitleBand(double width);

} // namespace lens
