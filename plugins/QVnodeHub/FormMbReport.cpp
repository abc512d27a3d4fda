/*
 * Reads the memory map of a device's first model, splits it into pages and paints them, and writes
 * the same data as CSV or HTML. SetDevice picks the model and calls Prepare, which fetches the
 * heading and rows, loads the icon and runs Paginate. The painting and saving methods are const
 * and use only those results, so a change in the model shows after the next Prepare. Pages index
 * into FVisible, which in turn indexes into FRows, so the three must be rebuilt together.
 */
#include "FormMbReport.h"

#include <QDateTime>
#include <QLocale>
#include <QPainter>
#include <vector>

#include "ClsBase64.h"
#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsToolFiles.h"
#include "ClsTrace.h"
#include "QVQString.h"

namespace {
// All layout below is in the page units of TfrmReport.
constexpr int Width = TfrmReport::PageWidth;
constexpr int Height = TfrmReport::PageHeight;
constexpr int Left = TfrmMbReport::Margin;
constexpr int Right = Width - TfrmMbReport::Margin;

// Left edges of the columns No, ModBus, Address, R/W, Size, Parameter, and the right edge.
constexpr int Columns[] = {Left, Left + 44, Left + 118, Left + 184, Left + 270, Left + 316, Right};

QFont Font(int pixels, bool bold = false) {
    QFont f(QString::fromLatin1("Arial")); // heap text: the font cache may outlive the plug-in
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QImage Transparent(QImage image) {
    // In ARGB32 each pixel is one QRgb word, which the scan line cast below relies on. The key is
    // read after the conversion, so both sides of the comparison have the same format.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The match is exact and covers the whole image: a slightly different shade stays, and the
        // key colour goes transparent inside the icon as well.
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return image;
}
} // namespace

TfrmMbReport::TfrmMbReport(QObject* owner) : TfrmReport(owner) {
    setObjectName(QStringLiteral("frmMbReport"));
    QRLabel1 = QString::fromLatin1(TMemoryMap::Title);
    QRImage1 = QImage(); // no logo of the common page
}

TfrmMbReport::~TfrmMbReport() = default;

void TfrmMbReport::SetDevice(TDeviceXML* device) {
    FDevice = device;
    // Both pointers are borrowed. Each later Prepare reads through FModel, so the device must stay
    // alive as long as the report is refreshed.
    FModel = device && device->Models.count > 0 ? device->Models[0] : nullptr;
    Prepare();
}

void TfrmMbReport::Prepare() {
    FDate = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat).toStdString();
    // Without a model the head and rows are empty, and the report still gets a page with a total
    // of 0.
    FHead = FModel ? TMemoryMap::Head(*FModel) : TMemoryMapHead{};
    FRows = FModel ? TMemoryMap::Rows(*FModel) : std::vector<TMemoryMapRow>{};
    LoadIcon(FHead.Icon);
    Paginate();
}

void TfrmMbReport::LoadIcon(const std::string& base64) {
    if (base64.empty())
        return;
    // The padding count is needed for the exact byte length, which sizes the buffer and is passed
    // to the decoder.
    const int size =
        Base64DecodeGetRequiredLength(static_cast<int>(base64.size()), Base64PadCount(base64.c_str()));
    if (size <= 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!Base64Decode(base64.c_str(), bytes.data(), size))
        return;
    QImage image;
    if (!image.loadFromData(bytes.data(), size) || image.isNull())
        return;
    // The key colour is removed before scaling, because smooth scaling blends edge pixels into
    // shades that would no longer equal it.
    const QImage clear = Transparent(image);
    QRImage2 = clear.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QRImage3 = clear.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Rows fill each page between the top (below the title block on the first page) and the footer;
// the total follows the last row, on a page of its own when it does not fit.
void TfrmMbReport::Paginate() {
    // With rows visible, hidden, visible, FVisible becomes 0, 2.
    FVisible.clear();
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i)
        if (FRows[i].Visible)
            FVisible.push_back(i);
    FPages.clear();
    const int bottom = Height - Margin - FooterHeight;
    int next = 0;
    const int total = static_cast<int>(FVisible.size());
    for (int page = 0;; ++page) {
        // The first page starts its rows at 38 + 134 = 172, later pages at 38 + 18 = 56, below the
        // repeated headings. PaintPageContent computes the same tops, so change both together.
        const int top = (page == 0 ? Margin + TitleHeight : Margin + RowHeight);
        const int room = std::max(0, (bottom - top) / RowHeight);
        TPage p;
        p.First = next;
        p.Count = std::min(room, total - next);
        next += p.Count;
        // Say 180 units lie between top and bottom, room for 10 rows. Eight rows leave 36 units
        // and the total fits; nine leave 18, less than the 24 it needs, so the loop makes another
        // page with Count 0 that holds only the total.
        if (next == total && top + p.Count * RowHeight + SummaryHeight <= bottom)
            p.Summary = true;
        FPages.push_back(p);
        // The only way out of the loop: the page heights must leave space for at least a row and
        // the total, or it would not end.
        if (p.Summary)
            break;
    }
}

int TfrmMbReport::PageCount() const {
    // Before the first Prepare there are no pages, yet one is reported; PaintPageContent then
    // draws just the title and footer.
    return std::max(1, static_cast<int>(FPages.size()));
}

void TfrmMbReport::PaintTitle(QPainter& p) const {
    p.setFont(Font(24, true));
    p.setPen(QColor(0x80, 0x00, 0x00));
    // The title and the line under it stop 80 units short of the right edge to leave space for the
    // 64-unit icon.
    p.drawText(QRect(Left, Margin, Right - Left - 80, 32), Qt::AlignLeft | Qt::AlignVCenter, QRLabel1);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(Left, Margin + 34, Right - 80, Margin + 34);
    p.setFont(Font(13));
    const int labels = Margin + 42;
    p.drawText(QRect(Left, labels, 110, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Company :"));
    p.drawText(QRect(Left + 110, labels, 400, 20), Qt::AlignLeft | Qt::AlignVCenter, Q(FHead.Vendor));
    p.drawText(QRect(Left, labels + 20, 110, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Device Name :"));
    p.drawText(QRect(Left + 110, labels + 20, 400, 20), Qt::AlignLeft | Qt::AlignVCenter, Q(FHead.Product));
    p.drawText(QRect(Left, labels + 40, 510, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Date : ") + Q(FDate));
    if (!QRImage2.isNull())
        p.drawImage(QPoint(Right - 64, Margin + 4), QRImage2);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(Left, Margin + 108, Right, Margin + 108);
    // The headings take 114 to 132 below the margin, just inside the TitleHeight of 134 where the
    // first row starts.
    PaintHeadings(p, Margin + 114);
}

void TfrmMbReport::PaintHeadings(QPainter& p, int top) const {
    static const char* const titles[] = {"No", "ModBus", "Address", "R/W", "Size", "Parameter"};
    p.setFont(Font(12, true));
    p.setPen(Qt::black);
    // Text is inset by 2 units on each side, so the 44-unit No column has 40 for its text. The
    // seventh edge in Columns closes the last column.
    for (int c = 0; c < 6; ++c)
        p.drawText(QRect(Columns[c] + 2, top, Columns[c + 1] - Columns[c] - 4, RowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(titles[c]));
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(Left, top + RowHeight, Right, top + RowHeight);
}

void TfrmMbReport::PaintRow(QPainter& p, const TMemoryMapRow& row, int top) const {
    // The order must match Columns and the titles in PaintHeadings.
    const QString cells[] = {QString::number(row.Number),
                             Q(TMemoryMap::ModbusText(row.Reference)),
                             Q(TMemoryMap::AddressText(row.Address)),
                             Q(row.Access),
                             QString::number(row.Size),
                             Q(row.Parameter)};
    p.setFont(Font(12));
    p.setPen(Qt::black);
    // TextSingleLine keeps a line break in a parameter text from wrapping it out of its 18-unit
    // row.
    for (int c = 0; c < 6; ++c)
        p.drawText(QRect(Columns[c] + 2, top, Columns[c + 1] - Columns[c] - 4, RowHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cells[c]);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DotLine));
    // The dotted line lies on the row's last unit, so it belongs to this row and is not painted
    // over the next one.
    p.drawLine(Left, top + RowHeight - 1, Right, top + RowHeight - 1);
}

void TfrmMbReport::PaintFooter(QPainter& p, int page) const {
    const int top = Height - Margin - FooterHeight + 2;
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(Left, top, Right, top);
    p.setFont(Font(11));
    const QString text =
        QRLabel1 + QStringLiteral("   ") + Q(FHead.Vendor) + QStringLiteral(" / ") + Q(FHead.Product);
    // The box ends 120 units before the right edge, the width kept for the page number.
    const QRect box(Left, top + 2, Right - Left - 120, FooterHeight - 4);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (!QRImage3.isNull()) {
        // The icon follows the text. The width is capped at the box, since a longer text is cut
        // there and the icon would otherwise run on across the page number.
        const int textRight = Left + std::min(p.fontMetrics().horizontalAdvance(text), box.width());
        p.drawImage(QPoint(textRight + 5, top + 2), QRImage3);
    }
    // page counts from 0, the printed number from 1.
    p.drawText(QRect(Right - 120, top + 2, 120, FooterHeight - 4), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Page %1").arg(page + 1));
}

void TfrmMbReport::PaintPageContent(QPainter& p, int page) const {
    p.fillRect(0, 0, Width, Height, Qt::white);
    int top = Margin;
    if (page == 0) {
        PaintTitle(p);
        top = Margin + TitleHeight;
    } else {
        PaintHeadings(p, Margin);
        top = Margin + RowHeight;
    }
    // Guards the page that PageCount reports even when FPages is empty.
    if (page < static_cast<int>(FPages.size())) {
        const TPage& pg = FPages[page];
        for (int i = 0; i < pg.Count; ++i)
            PaintRow(p, FRows[FVisible[pg.First + i]], top + i * RowHeight);
        if (pg.Summary) {
            const QRect band(Left, top + pg.Count * RowHeight + 2, Right - Left, SummaryHeight - 4);
            p.fillRect(band, QColor(0xD4, 0xD4, 0xD4));
            p.setFont(Font(12, true));
            p.setPen(Qt::black);
            // The total is the size of FRows, hidden rows included, so it can be higher than the
            // number of lines printed.
            p.drawText(band.adjusted(4, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("Total Num : %1").arg(FRows.size()));
        }
    }
    PaintFooter(p, page);
}

bool TfrmMbReport::SaveCsv(const std::string& path, std::string* error) const {
    // The writer gets the heading, rows and date of the last Prepare, and all of FRows, not just
    // the visible ones.
    const bool ok = NodeHub::SaveFileAtomic(path, TMemoryMap::Csv(FHead, FRows, FDate), error);
    // When the caller passed no error string, the trace names the path instead.
    if (!ok)
        QV_TRACE(2, "TfrmMbReport::SaveCsv", "%s", error ? error->c_str() : path.c_str());
    return ok;
}

bool TfrmMbReport::SaveHtml(const std::string& path, std::string* error) const {
    return NodeHub::SaveFileAtomic(path, TMemoryMap::Html(FHead, FRows, FDate), error);
}
