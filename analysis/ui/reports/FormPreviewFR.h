// The picture report of the chart windows: one landscape A4 page with the title, a date line, the
// picture fitted into its box with its aspect ratio kept, and a footer line; shown in the report
// preview, which prints and saves it.
#pragma once
#include <QImage>
#include <QPicture>

#include "ClsPictureFit.h"
#include "FormBandReport.h"

class QWidget;

namespace lens {

class TfrmPreviewFR : public TBandReport {
    Q_OBJECT
public:
    // Picture1's box: 1000 x 500 report units (pixels at 96 per inch) at 4 / 23 mm.
    static constexpr int BoxWidth = 1000;
    static constexpr int BoxHeight = 500;

    explicit TfrmPreviewFR(QObject* owner = nullptr);
    ~TfrmPreviewFR() override;

    // Fills the page (title text, footer text, the date line and its rule shown or not, a copy of
    // the picture fitted) and shows it in the preview, modally, owned by window; returns when the
    // preview closes.
    void ShowPictureReport(const QPicture& picture, const QString& footer, const QString& title, bool date,
                           QWidget* window = nullptr);
    void ShowPictureReport(const QImage& picture, const QString& footer, const QString& title, bool date,
                           QWidget* window = nullptr);
    // The page as ShowPictureReport fills it, without showing it.
    void SetPicture(const QPicture& picture, const QString& footer, const QString& title, bool date);

    // Adds a page as SetPicture fills it after the pages added before (a chart's print-outs).
    void AddPage(const QPicture& picture, const QString& footer, const QString& title, bool date);
    int AddedPages() const { return int(FAdded.size()); }
    int PageCount() const override;
    void PaintPageContent(QPainter& p, int page) const override;

    // The picture's size after the fit, in report units.
    const TPictureFit& Fit() const { return FFit; }
    QString Memo1; // the title
    QString Memo3 = QStringLiteral("Company Name");
    bool DateVisible = true;

protected:
    TReportBand TitleBand() const override;

private:
    struct TAddedPage {
        QPicture Picture;
        TPictureFit Fit;
        QString Title;
        QString Footer;
        bool Date = true;
    };
    // The page's content becomes the one TitleBand draws.
    void Select(const TAddedPage& page) const;

    mutable QPicture FPicture;
    mutable TPictureFit FFit;
    mutable QString FTitle, FFooter;
    mutable bool FDate = true;
    std::vector<TAddedPage> FAdded;
};

} // namespace lens
