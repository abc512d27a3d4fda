/*
 * Prepares chart pictures as landscape pages of a band report and opens them in the preview. A
 * picture is copied, fitted into the 1000 x 500 box and kept with its title, footer and date flag,
 * either as the single page of SetPicture or as one of the pages AddPage collects. TitleBand draws
 * from the mutable F members alone, so PaintPageContent loads them for the wanted page before it
 * hands over to the base class.
 */
#include "FormPreviewFR.h"

#include <QPainter>

#include "ClsReportDesign.h"
#include "FormLensPrevReport.h"

namespace lens {

namespace {

// Report units are pixels at 96 per inch, about 0.2646 mm each: the 1000 x 500 box covers about
// 264.6 x 132.3 mm.
constexpr double MmPerUnit = 25.4 / 96.0;

QPicture PictureOf(const QImage& image) {
    QPicture picture;
    QPainter p(&picture);
    p.drawImage(QPoint(0, 0), image);
    p.end();
    return picture;
}

} // namespace

TfrmPreviewFR::TfrmPreviewFR(QObject* owner) : TBandReport(owner), Memo1(QString::fromLatin1(Title)) {
    setObjectName(QStringLiteral("frmPreviewFR"));
    SetLandscape(true);
    SetMargins(10, 10, 10, 10);
    FTitle = Memo1;
    FFooter = Memo3;
}

TfrmPreviewFR::~TfrmPreviewFR() = default;

void TfrmPreviewFR::SetPicture(const QPicture& picture, const QString& footer, const QString& title,
                               bool date) {
    Memo1 = title;
    Memo3 = footer;
    DateVisible = date;
    FTitle = title;
    FFooter = footer;
    FDate = date;
    FPicture = picture;
    // A copied QPicture shares its data; detaching gives the report data of its own, apart from
    // the caller's picture.
    FPicture.detach();
    const QRect bounds = FPicture.boundingRect();
    FFit = FitPicture(BoxWidth, BoxHeight, bounds.width(), bounds.height());
    Invalidate();
}

// FPicture and FFit stay as they were until the page is painted, so Fit() tells the fit of the
// page loaded last, not of the one just added.
void TfrmPreviewFR::AddPage(const QPicture& picture, const QString& footer, const QString& title, bool date) {
    TAddedPage page;
    page.Picture = picture;
    page.Picture.detach();
    const QRect bounds = page.Picture.boundingRect();
    page.Fit = FitPicture(BoxWidth, BoxHeight, bounds.width(), bounds.height());
    page.Title = title;
    page.Footer = footer;
    page.Date = date;
    FAdded.push_back(page);
    Memo1 = title;
    Memo3 = footer;
    DateVisible = date;
    Invalidate();
}

int TfrmPreviewFR::PageCount() const {
    return FAdded.empty() ? TBandReport::PageCount() : int(FAdded.size());
}

void TfrmPreviewFR::Select(const TAddedPage& page) const {
    FPicture = page.Picture;
    FFit = page.Fit;
    FTitle = page.Title;
    FFooter = page.Footer;
    FDate = page.Date;
}

// Without added pages the public memo fields are read again at every paint, so changes made after
// SetPicture still show. Each added page is painted as page 0 of a one-page report, after Select
// has loaded it; a number out of range paints nothing.
void TfrmPreviewFR::PaintPageContent(QPainter& p, int page) const {
    if (FAdded.empty()) {
        FTitle = Memo1;
        FFooter = Memo3;
        FDate = DateVisible;
        TBandReport::PaintPageContent(p, page);
        return;
    }
    if (page < 0 || size_t(page) >= FAdded.size())
        return;
    Select(FAdded[size_t(page)]);
    TBandReport::PaintPageContent(p, 0);
}

void TfrmPreviewFR::ShowPictureReport(const QPicture& picture, const QString& footer, const QString& title,
                                      bool date, QWidget* window) {
    SetPicture(picture, footer, title, date);
    ShowReportPreview(*this, window);
}

void TfrmPreviewFR::ShowPictureReport(const QImage& picture, const QString& footer, const QString& title,
                                      bool date, QWidget* window) {
    ShowPictureReport(PictureOf(picture), footer, title, date, window);
}

// One band as high as the printable area holds the whole page, so every item has a fixed place and
// a hidden date line moves nothing.
TReportBand TfrmPreviewFR::TitleBand() const {
    TReportBand band;
    band.Height = PrintableMm().height();
    const QFont big = FontOf("Arial", 20, true);
    const QFont normal = FontOf("Arial", 12);
    band.Items.push_back(ReportLabel(5.0, 1.0, 266.0, FTitle, big));
    band.Items.push_back(ReportRule(2.0, 9.9, 270.0));
    band.Items.push_back(ReportLabel(5.0, 13.0, 114.0, ReportDateLine(ReportTime()), normal));
    band.Items.back().Visible = FDate;
    band.Items.push_back(ReportRule(2.0, 20.0, 270.0));
    band.Items.back().Visible = FDate;
    if (FFit.Width > 0 && FFit.Height > 0) {
        TReportItem picture;
        picture.Kind = TReportItem::Picture;
        // Half of the unused box goes on each side: a 500 x 500 fit leaves 500 units of width, so
        // left is 4 + 250 * 0.2646, about 70.1 mm.
        const double left = 4.0 + (BoxWidth - FFit.Width) / 2.0 * MmPerUnit;
        const double top = 23.0 + (BoxHeight - FFit.Height) / 2.0 * MmPerUnit;
        picture.Rect = QRectF(left, top, FFit.Width * MmPerUnit, FFit.Height * MmPerUnit);
        picture.Image = FPicture;
        band.Items.push_back(picture);
    }
    band.Items.push_back(ReportRule(2.0, 181.0, 270.0));
    band.Items.push_back(ReportLabel(3.0, 182.0, 114.0, QString::fromLatin1(Title), normal));
    band.Items.push_back(ReportLabel(158.0, 182.0, 114.0, FFooter, normal, Qt::AlignRight | Qt::AlignTop));
    for (TReportItem& item : band.Items)
        item.Wrap = false; // memos keep their designed size
    return band;
}

} // namespace lens
