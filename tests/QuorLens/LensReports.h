// What the report and grid tests share: rows that fill a number of pages of the time-value
// report, PDFs rendered back with pdftoppm and described by pdfinfo (poppler-utils), and the
// pages and texts of a saved HTML report read by Python's HTML parser.
#pragma once
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

namespace lens {

// Rows of two fields (a heading row first) that make exactly pages pages of TfrmReportGrid.
QStringList ReportRowsOfPages(int pages);
// The pages of a PDF rendered at dpi into files prefix-N.png; empty when pdftoppm failed.
std::vector<QImage> RenderPdf(const QString& pdf, int dpi, const QString& prefix);
// What pdfinfo says of a PDF.
QString PdfInfo(const QString& pdf);
// "pages N" and then every text of the HTML file, each on a line of its own ("\n" after each).
QString HtmlReportTexts(const QString& html);

} // namespace lens
