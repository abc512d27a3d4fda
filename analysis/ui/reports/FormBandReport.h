// The analysis program's band reports on the common report page: A4 in millimetres with the
// report's margins, a title band on the first page, a column header and a page footer on every
// page, and detail bands pulled one by one from a feed. Labels size to their text and wrap at
// their width (a band grows with its tallest label); lines, frames and pictures stand where the
// band puts them. The pages are counted before anything is painted; each page is built again from
// where its rows begin whenever it is painted, so printing and PDF stream page by page. The same
// pages are written as HTML. The table, picture and statistics reports derive from it.
#pragma once
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPicture>
#include <QRectF>
#include <functional>
#include <memory>
#include <vector>

#include "ClsBandPages.h"
#include "ClsGridFeed.h"
#include "FormReport.h"

class QIODevice;

namespace lens {

struct TReportItem {
    enum TKind { Label, Line, Picture };
    TKind Kind = Label;
    QRectF Rect; // millimetres; a line's height is 0 (horizontal)
    QString Text;
    QFont Font;  // pixel size in tenths of a page unit (see FontOf)
    QColor Color = Qt::black;
    int Align = Qt::AlignLeft | Qt::AlignTop;
    bool Wrap = true;     // text wraps at the item's width, and the band grows with it
    double Pen = 1;       // line width in page units
    Qt::PenStyle Style = Qt::SolidLine;
    QPicture Image;       // drawn into Rect
    bool Visible = true;
};

struct TReportBand {
    double Height = 0; // designed height in millimetres; grows with its labels
    std::vector<TReportItem> Items;
    bool LineTop = false;
    bool LineBottom = false;
    double LinePen = 1;
    Qt::PenStyle LineStyle = Qt::SolidLine;
};

class TBandReport : public ::TfrmReport {
    Q_OBJECT
public:
    static constexpr double UnitsPerMm = 96.0 / 25.4;
    // Fonts are made and painted at ten times the page units, for sizes between whole pixels.
    static constexpr double FontScale = 10.0;
    static QFont FontOf(const char* family, double points, bool bold = false, bool italic = false);
    static constexpr const char* Title = "Data Analysis";

    explicit TBandReport(QObject* owner = nullptr);
    ~TBandReport() override;

    // The page in millimetres and its margins.
    void SetMargins(double left, double top, double right, double bottom);
    QSizeF PageMm() const;
    QRectF PrintableMm() const;

    // Takes the time of the report and counts its pages (before every preview, print or export).
    void Prepare();
    int PageCount() const override;
    void PaintPageContent(QPainter& p, int page) const override;
    // The items of a page in millimetres from the page's top left corner.
    std::vector<TReportItem> PageItems(int page) const;
    // The bands' measured height of a band (its labels wrapped), in millimetres.
    double BandHeight(const TReportBand& band) const;

    // The pages as one HTML file (a temporary name, then renamed); false with the reason.
    bool SaveHtml(const QString& path, QString* error = nullptr) const;

    // Runs the report for its preview: Prepare, then the two handlers.
    void RunPreview();
    std::function<void(QPrinter*)> PreviewHandler;
    std::function<void()> AfterPreviewHandler;

    // The time the report was prepared.
    const QDateTime& ReportTime() const { return FTime; }

protected:
    // The report's bands; the feed is null for a report without detail rows.
    virtual TReportBand TitleBand() const = 0;
    virtual TReportBand ColumnHeaderBand(int /*group*/) const { return {}; }
    virtual TReportBand DetailBand(const TDetailRecord& /*record*/) const { return {}; }
    virtual TReportBand FooterBand(int /*page*/) const { return {}; }
    virtual TDetailFeed* Feed() const { return nullptr; }
    // The pages are counted again at the next use.
    void Invalidate() { FCounted = false; }

private:
    struct TPageStart {
        TFeedPosition Position; // of the feed before the page's first row
        int Group = 0;
        int Rows = 0;
    };
    void Count() const;
    void PlaceBand(std::vector<TReportItem>& items, const TReportBand& band, double top, double height) const;
    void WriteHtmlPage(QIODevice& out, int page) const;

    double FLeft = 10, FTop = 10, FRight = 10, FBottom = 10;
    QDateTime FTime;
    mutable bool FCounted = false;
    mutable std::vector<TPageStart> FPages;
};

// A band report over the caller's table rows, given in one of three forms and read through the
// report's feed (the two table reports).
class TTableReport : public TBandReport {
public:
    using TBandReport::TBandReport;

    // The rows as text lines with comma-separated fields; the list stays the caller's.
    void SetData(const QStringList* rows);
    // The rows as lists of fields (a comma stays in its cell); the list stays the caller's.
    void SetData(const std::vector<QStringList>* rows);
    // Rows the caller reads on demand; they stay the caller's.
    void SetData(const TReportRows* rows);

private:
    std::unique_ptr<TReportRows> FAdapter; // over the caller's list
};

} // namespace lens
