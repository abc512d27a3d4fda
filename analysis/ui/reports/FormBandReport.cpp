/*
 * Lays out a report as bands of items in millimetres and renders the same item list through a
 * painter or as HTML. Count runs through the feed once and notes for each page the feed position,
 * group and number of rows; PageItems later seeks to that position and rebuilds just that page.
 * Both measure with BandHeight, so the counted pages and the painted pages agree. The page table
 * is a cache: Invalidate drops it and PageCount rebuilds it on demand. The feed is shared and is
 * moved by counting and by painting.
 */
#include "FormBandReport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>

namespace lens {

namespace {

// 96 / 25.4 * 10 is about 37.8 painted units per millimetre. Item fonts are sized in the same
// units, so a font metric divided by K is a length in millimetres.
constexpr double K = TBandReport::UnitsPerMm * TBandReport::FontScale; // millimetres to painted units

QString Mm(double value) {
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

// Measuring and painting both take their flags from here; if they differed, text could need more
// lines than its band has room for.
int TextFlags(const TReportItem& item) {
    if (!item.Wrap)
        return item.Align;
    // a word wider than its label (a tag name without blanks) breaks where it must: it prints whole
    const QFontMetricsF metrics(item.Font);
    const double width = item.Rect.width() * K;
    for (const QString& word : item.Text.split(u' ', Qt::SkipEmptyParts))
        if (metrics.horizontalAdvance(word) > width)
            return item.Align | Qt::TextWrapAnywhere;
    return item.Align | Qt::TextWordWrap;
}

// The height of an item's text at its width, in millimetres.
double TextHeight(const TReportItem& item) {
    const QFontMetricsF metrics(item.Font);
    const double width = item.Rect.width() * K;
    // Text that cannot wrap, is empty, or fits on a single line is one line high. An empty label
    // therefore still takes up a line.
    if (!item.Wrap || item.Text.isEmpty() ||
        (!item.Text.contains(u'\n') && metrics.horizontalAdvance(item.Text) <= width))
        return metrics.height() / K;
    // The height of 1e7 is merely a bound that is out of reach, so only the width shapes the text.
    return metrics.boundingRect(QRectF(0, 0, width, 1e7), TextFlags(item), item.Text).height() / K;
}

QString CssColor(const QColor& color) {
    return color.name(QColor::HexRgb);
}

// A picture stretched into a rectangle of the painter's coordinates. A QPicture plays back scaled
// by the device's resolution over its own, which the stretch takes back, so that it lands in its
// rectangle on a screen, a printer and a PDF alike.
void DrawPictureIn(QPainter& p, const QRectF& rect, const QPicture& picture) {
    const QRectF bounds = picture.boundingRect();
    // An empty picture would lead to a division by zero in the stretch below.
    if (bounds.isEmpty() || !p.device())
        return;
    // For a picture recorded at 96 dpi and a 1200 dpi printer, playback enlarges by 12.5 and this
    // factor is 0.08, which cancels it.
    const double dpiX = double(picture.logicalDpiX()) / p.device()->logicalDpiX();
    const double dpiY = double(picture.logicalDpiY()) / p.device()->logicalDpiY();
    p.save();
    // Painter transforms act on the picture in reverse order of these calls: first the resolution
    // is taken back, then the picture's corner moves to the origin, then it is stretched, and last
    // it is moved to the rectangle.
    p.translate(rect.topLeft());
    p.scale(rect.width() / bounds.width(), rect.height() / bounds.height());
    p.translate(-bounds.topLeft());
    p.scale(dpiX, dpiY);
    p.drawPicture(0, 0, picture);
    p.restore();
}

} // namespace

QFont TBandReport::FontOf(const char* family, double points, bool bold, bool italic) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::SansSerif);
    // 18 pt gives 18 * 96 / 72 * 10 = 240. At 9.5 pt the result is 126.67, rounded to 127, which
    // is 12.7 page units: a size that whole page pixels could not express.
    font.setPixelSize(int(points * 96.0 / 72.0 * FontScale + 0.5));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

TBandReport::TBandReport(QObject* owner) : ::TfrmReport(owner), FTime(QDateTime::currentDateTime()) {
    QRLabel1 = QString::fromLatin1(Title);
    QRImage1 = QImage();
    Printer()->setDocName(QRLabel1);
}

TBandReport::~TBandReport() = default;

void TBandReport::SetMargins(double left, double top, double right, double bottom) {
    FLeft = left;
    FTop = top;
    FRight = right;
    FBottom = bottom;
    // The margins decide how many rows fit on a page, so the counted pages no longer hold.
    Invalidate();
}

QSizeF TBandReport::PageMm() const {
    return Landscape() ? QSizeF(297, 210) : QSizeF(210, 297);
}

QRectF TBandReport::PrintableMm() const {
    const QSizeF page = PageMm();
    // With the default margins of 10 an upright page leaves 190 x 277 mm.
    return QRectF(FLeft, FTop, page.width() - FLeft - FRight, page.height() - FTop - FBottom);
}

void TBandReport::Prepare() {
    // The time is set before counting, because the bands built while counting may already read
    // ReportTime.
    FTime = QDateTime::currentDateTime();
    Invalidate();
    Count();
}

int TBandReport::PageCount() const {
    // Counting happens on first use after Invalidate. PageItems calls this before it indexes
    // FPages, so the table is filled by then.
    if (!FCounted)
        Count();
    return int(FPages.size());
}

double TBandReport::BandHeight(const TReportBand& band) const {
    double height = band.Height;
    for (const TReportItem& item : band.Items) {
        if (item.Kind != TReportItem::Label || !item.Visible || !item.Wrap)
            continue;
        const double line = QFontMetricsF(item.Font).height() / K;
        // The space the design leaves under the label's first line is kept when the text grows.
        // With a band of 10 mm, a label at 2 and a line of 4, below is 4: one line gives 2 + 4 + 4
        // = 10, the designed height, and three lines give 2 + 12 + 4 = 18.
        const double below = std::max(0.0, band.Height - (item.Rect.top() + line));
        height = std::max(height, item.Rect.top() + TextHeight(item) + below);
    }
    return height;
}

void TBandReport::Count() const {
    FPages.clear();
    // Measured once before the rows: the footer of page 0 stands for the footers of all pages, and
    // the header of group 0 holds until a row of another group comes.
    const TBandHeights heights{PrintableMm().height(), BandHeight(TitleBand()),
                               BandHeight(ColumnHeaderBand(0)), BandHeight(FooterBand(0))};
    TBandPager pager(heights);
    if (TDetailFeed* feed = Feed()) {
        feed->Reset();
        // The position has to be taken before Next reads a row, since a page that starts with this
        // row must be able to seek back to just before it.
        TFeedPosition before = feed->Position();
        TDetailRecord record;
        int group = 0;
        while (feed->Next(record)) {
            // The new group's header height must reach the pager before the row is placed, as it
            // changes the room left on a page that starts here.
            if (record.Group != group) {
                group = record.Group;
                pager.SetColumnHeader(BandHeight(ColumnHeaderBand(group)));
            }
            // True means that the row opens a new page. The first row has to do so, because the
            // row counter below belongs to the last entry of FPages.
            if (pager.Place(BandHeight(DetailBand(record)), record.NewPage))
                FPages.push_back({before, record.Group, 0});
            ++FPages.back().Rows;
            before = feed->Position();
        }
    }
    // A report without rows still has one page, for its title, header and footer.
    if (FPages.empty()) {
        TPageStart first;
        if (TDetailFeed* feed = Feed()) {
            feed->Reset();
            first.Position = feed->Position();
        }
        FPages.push_back(first);
    }
    FCounted = true;
}

void TBandReport::PlaceBand(std::vector<TReportItem>& items, const TReportBand& band, double top,
                            double height) const {
    const QRectF printable = PrintableMm();
    // Each item is copied, because its rectangle changes from band to page coordinates while the
    // band stays as it is.
    for (TReportItem item : band.Items) {
        if (!item.Visible)
            continue;
        // Bands start at the left margin; top is already measured from the page's edge.
        item.Rect.translate(printable.left(), top);
        if (item.Kind == TReportItem::Label)
            item.Rect.setHeight(std::max(item.Rect.height(), TextHeight(item)));
        items.push_back(std::move(item));
    }
    // Band lines span the printable width, whatever the items cover. The lower one uses the
    // measured height, so it moves down when a label wraps.
    auto rule = [&](double y) {
        TReportItem line;
        line.Kind = TReportItem::Line;
        line.Rect = QRectF(printable.left(), y, printable.width(), 0);
        line.Pen = band.LinePen;
        line.Style = band.LineStyle;
        items.push_back(line);
    };
    if (band.LineTop)
        rule(top);
    if (band.LineBottom)
        rule(top + height);
}

std::vector<TReportItem> TBandReport::PageItems(int page) const {
    std::vector<TReportItem> items;
    // A page number out of range gives an empty list instead of an error.
    if (page < 0 || page >= PageCount())
        return items;
    const TPageStart& start = FPages[size_t(page)];
    const QRectF printable = PrintableMm();
    double y = printable.top();
    if (page == 0) {
        const TReportBand title = TitleBand();
        const double height = BandHeight(title);
        PlaceBand(items, title, y, height);
        y += height;
    }
    // The header belongs to the group of the page's first row, as noted while counting.
    const TReportBand header = ColumnHeaderBand(start.Group);
    if (!header.Items.empty() || header.Height > 0) {
        const double height = BandHeight(header);
        PlaceBand(items, header, y, height);
        y += height;
    }
    if (TDetailFeed* feed = Feed(); feed && start.Rows > 0) {
        // Seeking first makes each page independent of the one painted before, so pages can be
        // asked for in any order.
        feed->Seek(start.Position);
        TDetailRecord record;
        // The counted number of rows ends the page; the loop also stops if the feed runs out
        // sooner.
        for (int i = 0; i < start.Rows && feed->Next(record); ++i) {
            const TReportBand detail = DetailBand(record);
            const double height = BandHeight(detail);
            PlaceBand(items, detail, y, height);
            y += height;
        }
    }
    const TReportBand footer = FooterBand(page);
    if (!footer.Items.empty() || footer.Height > 0) {
        const double height = BandHeight(footer);
        // The footer hangs from the bottom margin, so its place does not depend on how far the
        // rows reach.
        PlaceBand(items, footer, printable.bottom() - height, height);
    }
    return items;
}

void TBandReport::PaintPageContent(QPainter& p, int page) const {
    const QSize units = PageUnits();
    p.fillRect(0, 0, units.width(), units.height(), Qt::white);
    p.save();
    // Everything below is drawn ten times too large and shrunk here: 10 mm become about 378
    // painted units and 37.8 page units.
    p.scale(1.0 / FontScale, 1.0 / FontScale);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const TReportItem& item : PageItems(page)) {
        const QRectF rect(item.Rect.left() * K, item.Rect.top() * K, item.Rect.width() * K,
                          item.Rect.height() * K);
        switch (item.Kind) {
        case TReportItem::Label:
            p.setFont(item.Font);
            p.setPen(item.Color);
            p.drawText(rect, TextFlags(item), item.Text);
            break;
        case TReportItem::Line: {
            // The pen width is given in page units, so it is enlarged to come out right after the
            // shrinking.
            QPen pen(item.Color, item.Pen * FontScale, item.Style);
            // Qt's default square cap would lengthen the rule by half the pen width at both ends.
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(rect.topLeft(), rect.topRight());
            break;
        }
        case TReportItem::Picture:
            DrawPictureIn(p, rect, item.Image);
            break;
        }
    }
    p.restore();
}

void TBandReport::RunPreview() {
    // The pages must be counted before the handlers run, since the preview asks for them. Either
    // handler may be unset.
    Prepare();
    if (PreviewHandler)
        PreviewHandler(Printer());
    if (AfterPreviewHandler)
        AfterPreviewHandler();
}

void TBandReport::WriteHtmlPage(QIODevice& out, int page) const {
    const QSizeF size = PageMm();
    QString html = QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\r\n")
                       .arg(Mm(size.width()), Mm(size.height()));
    for (const TReportItem& item : PageItems(page)) {
        // Items are placed absolutely in millimetres within the page's div, matching the painted
        // page.
        const QString place = QStringLiteral("left:%1;top:%2;width:%3;")
                                  .arg(Mm(item.Rect.left()), Mm(item.Rect.top()), Mm(item.Rect.width()));
        switch (item.Kind) {
        case TReportItem::Label: {
            // Right is tested before centre, and any other alignment becomes left. The vertical
            // flags are not carried over.
            const QString align = (item.Align & Qt::AlignRight)     ? QStringLiteral("right")
                                  : (item.Align & Qt::AlignHCenter) ? QStringLiteral("center")
                                                                    : QStringLiteral("left");
            // The nine values go in with one arg call, so a report text that itself contains
            // something like %1 is not replaced again. The font size is turned back into points:
            // 240 / 10 * 72 / 96 = 18.0.
            html +=
                QStringLiteral("<div class=\"t\" style=\"%1font-family:'%2';font-size:%3pt;font-weight:%4;"
                               "font-style:%5;color:%6;text-align:%7;white-space:%8;overflow-wrap:anywhere\">"
                               "%9</div>\r\n")
                    .arg(place, item.Font.family(),
                         QString::number(item.Font.pixelSize() / FontScale * 72.0 / 96.0, 'f', 1),
                         item.Font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"),
                         item.Font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"),
                         CssColor(item.Color), align,
                         item.Wrap ? QStringLiteral("pre-wrap") : QStringLiteral("pre"),
                         item.Text.toHtmlEscaped());
            break;
        }
        case TReportItem::Line:
            // HTML knows just two styles here: a pen style other than solid is written as dotted.
            html += QStringLiteral("<div class=\"r\" style=\"%1border-top:%2px %3 %4\"></div>\r\n")
                        .arg(place, QString::number(item.Pen),
                             item.Style == Qt::SolidLine ? QStringLiteral("solid") : QStringLiteral("dotted"),
                             CssColor(item.Color));
            break;
        case TReportItem::Picture: {
            // The picture is rendered at 96 dpi: a width of 50 mm gives 189 pixels. At least one
            // pixel is kept each way, as a painter cannot work on an image of size zero.
            const QSize pixels(int(item.Rect.width() * UnitsPerMm + 0.5),
                               int(item.Rect.height() * UnitsPerMm + 0.5));
            QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                // The inner block ends the painter before the image is encoded.
                QPainter painter(&image);
                DrawPictureIn(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), item.Image);
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            // The PNG is embedded as base64, so the saved HTML needs no other files beside it.
            html +=
                QStringLiteral("<img class=\"t\" style=\"%1height:%2\" src=\"data:image/png;base64,%3\">\r\n")
                    .arg(place, Mm(item.Rect.height()), QString::fromLatin1(png.toBase64()));
            break;
        }
        }
    }
    html += QStringLiteral("</div>\r\n");
    out.write(html.toUtf8());
}

bool TBandReport::SaveHtml(const QString& path, QString* error) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(
        QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head><meta charset=\"utf-8\"><title>%1</title>\r\n"
                       "<style>body{background:#808080;margin:0;padding:8mm 0}"
                       ".page{position:relative;background:#fff;margin:0 auto 8mm auto;overflow:hidden;"
                       "page-break-after:always}.t,.r{position:absolute;margin:0;padding:0}"
                       ".r{height:0}</style></head>\r\n<body>\r\n")
            .arg(QRLabel1.toHtmlEscaped())
            .toUtf8());
    const int pages = PageCount();
    for (int page = 0; page < pages; ++page)
        WriteHtmlPage(file, page);
    file.write("</body>\r\n</html>\r\n");
    // QSaveFile remembers a failed write and then refuses to commit, so the single writes above
    // need no check of their own. An existing file at the path stays untouched unless this
    // succeeds.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Wraps the caller's list in an adapter owned by the report and passes that on to the general
// overload. The list is only pointed to, so it must live as long as the report reads it.
void TTableReport::SetData(const QStringList* rows) {
    FAdapter = std::make_unique<TTextRows>(rows);
    SetData(FAdapter.get());
}

void TTableReport::SetData(const std::vector<QStringList>* rows) {
    FAdapter = std::make_unique<TFieldRows>(rows);
    SetData(FAdapter.get());
}

void TTableReport::SetData(const TReportRows* rows) {
    // Rows that came from the caller replace an earlier adapter, which is released. When one of
    // the overloads above passes the adapter itself, it has to stay.
    if (rows != FAdapter.get())
        FAdapter.reset();
    // Used without a test, so a class derived from this one must return a feed from Feed().
    Feed()->SetRows(rows);
    Invalidate();
}

} // namespace lens
