/*
 * Paints a report in fixed page units and sends it to a printer or into a PDF. Print and SavePdf
 * both go through PaintPage, which walks the pages, maps page units onto the paper and hands each
 * page to the virtual PaintPageContent. Print uses the owned printer, while SavePdf builds its own
 * from the orientation flag, so a choice made in the set-up dialog does not reach the PDF.
 */
#include "FormReport.h"

#include <QDir>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>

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
    QFont f(QString::fromLatin1("Tahoma")); // heap text: the font cache may outlive a plug-in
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
    // Puts the origin at the paper's corner instead of the printable area, so page units span the
    // whole sheet.
    FPrinter->setFullPage(true);
}

TfrmReport::~TfrmReport() = default;

void TfrmReport::SetLandscape(bool landscape) {
    FLandscape = landscape;
    FPrinter->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

QSize TfrmReport::PageUnits() const {
    return FLandscape ? QSize(PageHeight, PageWidth) : QSize(PageWidth, PageHeight);
}

void TfrmReport::PaintContent(QPainter& p) const {
    p.fillRect(0, 0, PageWidth, PageHeight, Qt::white);
    const QRect band(38, 38, PageWidth - 76, 60); // QRBand1, the title band
    p.fillRect(band, Qt::white);
    QFont title(QString::fromLatin1("Tahoma"));
    title.setPixelSize(29);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(band, Qt::AlignCenter, QRLabel1);
    if (!QRImage1.isNull()) {
        // The default 160 x 48 logo lands at 794 - 38 - 160 = 596 across and 1123 - 38 - 48 = 1037
        // down.
        const QPoint corner(PageWidth - 38 - QRImage1.width(), PageHeight - 38 - QRImage1.height());
        p.drawImage(corner, QRImage1);
    }
}

void TfrmReport::PaintPageContent(QPainter& p, int) const {
    PaintContent(p);
}

bool TfrmReport::PaintPage(QPrinter* printer) const {
    QPainter p;
    if (!p.begin(printer))
        return false;
    // A report that counts no pages still paints page 0.
    const int pages = std::max(1, PageCount());
    for (int i = 0; i < pages; ++i) {
        // begin() has already opened the first page, so a new one is started only between pages.
        if (i > 0 && !printer->newPage())
            return false;
        const QRect page = printer->pageLayout().fullRectPixels(printer->resolution());
        // Each page starts from the same painter state, whatever pen, font or transform the one
        // before it left.
        p.save();
        p.setViewport(page);
        // Window over viewport gives the scale: 794 x 1123 units, or 1123 x 794 in landscape,
        // stretch over the sheet's pixels.
        p.setWindow(QRect(QPoint(0, 0), PageUnits()));
        PaintPageContent(p, i);
        p.restore();
    }
    return p.end();
}

bool TfrmReport::SavePdf(const QString& path, QString* error) const {
    const QFileInfo target(path);
    // The temporary file sits in the target's folder because a rename cannot cross file systems.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        if (error)
            *error = temp.errorString();
        return false;
    }
    temp.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(temp.fileName());
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(FLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setDocName(QRLabel1);
    if (!PaintPage(&printer)) {
        if (error)
            *error = QStringLiteral("the PDF could not be written");
        return false;
    }
    // rename() replaces an earlier file in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) !=
        0) {
        if (error)
            *error = QStringLiteral("cannot create ") + path;
        return false;
    }
    // Until here each early return lets the destructor delete the temporary file; after the rename
    // that name is no longer ours to remove.
    temp.setAutoRemove(false);
    return true;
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
