#include "FormReport.h"

#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>

namespace {
// A plain emblem for the page's lower right.
QImage DefaultLogo() {
    QImage logo(160, 48, QImage::Format_ARGB32);
    logo.fill(Qt::transparent);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1F, 0x3A, 0x68));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(logo.rect().adjusted(1, 1, -1, -1), 8, 8);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(22);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("Quorvista"));
    return logo;
}
} // namespace

TfrmReport::TfrmReport(QObject* owner) : QObject(owner), QRImage1(DefaultLogo()), FPrinter(std::make_unique<QPrinter>()) {
    setObjectName(QStringLiteral("frmReport"));
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
    FPrinter->setPageOrientation(QPageLayout::Portrait);
    FPrinter->setFullPage(true);
}

TfrmReport::~TfrmReport() = default;

void TfrmReport::PaintContent(QPainter& p) const {
    p.fillRect(0, 0, PageWidth, PageHeight, Qt::white);
    const QRect band(38, 38, PageWidth - 76, 60); // QRBand1, the title band
    p.fillRect(band, Qt::white);
    QFont title(QStringLiteral("Tahoma"));
    title.setPixelSize(29);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(band, Qt::AlignCenter, QRLabel1);
    if (!QRImage1.isNull()) {
        const QPoint corner(PageWidth - 38 - QRImage1.width(), PageHeight - 38 - QRImage1.height());
        p.drawImage(corner, QRImage1);
    }
}

bool TfrmReport::PaintPage(QPrinter* printer) const {
    QPainter p;
    if (!p.begin(printer))
        return false;
    const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
    p.setViewport(page);
    p.setWindow(0, 0, PageWidth, PageHeight);
    PaintContent(p);
    return p.end();
}

void TfrmReport::Preview() {
    if (OnPreview)
        OnPreview(this);
}

bool TfrmReport::Print() { return PaintPage(FPrinter.get()); }

void TfrmReport::PrinterSetup(QWidget* parent) {
    QPageSetupDialog dialog(FPrinter.get(), parent);
    dialog.exec();
}
