// The statistics window's printed report: a title block describing the first row's source and
// range with the picture of a chart, one table row per entry, and the page footer.
#pragma once
#include <QPicture>
#include <QString>
#include <vector>

#include "ClsGridFeed.h"
#include "ClsReportRows.h"
#include "FormBandReport.h"

namespace lens {

struct TDAQData_Info;

class TfrmReportStatistic : public TBandReport {
    Q_OBJECT
public:
    explicit TfrmReportStatistic(QObject* owner = nullptr);
    ~TfrmReportStatistic() override;

    // Fills the title block from the first entry (none: the labels keep their design texts) and
    // keeps the entries for the rows; a picture goes into the image frame when the first entry
    // was run.
    void SetReportData(const std::vector<TDAQData_Info*>* entries, const QString& reportNo,
                       const QString& comment, const QString& reportTitle, const QString& gridTitle,
                       const QPicture* picture);
    // The texts of a table row: tag, min, max, P-P, average (empty values before the row was run).
    static QStringList RowTexts(const TDAQData_Info& entry);

    // The title block's labels.
    QString qrDataType = QStringLiteral("qrDataType");
    QString qrDescription = QStringLiteral("qrDescription");
    QString qrLogInterval = QStringLiteral("qrLogInterval");
    QString arComment = QStringLiteral("arComment");
    QString qrRangeDate = QStringLiteral("qrRangeDate");
    QString qrFileName = QStringLiteral("qrFileName");
    QString qrTitle1 = QStringLiteral("Record Graph");
    QString qrTitle2 = QStringLiteral("Calculate Data");
    QString qrDateTime;
    bool HasPicture() const { return !FPicture.isNull(); }

protected:
    TReportBand TitleBand() const override;
    TReportBand DetailBand(const TDetailRecord& record) const override;
    TReportBand FooterBand(int page) const override;
    TDetailFeed* Feed() const override { return &FFeed; }

private:
    class TRowFeed : public TDetailFeed {
    public:
        void Reset() override { FPos = {}; }
        bool Next(TDetailRecord& record) override;
        int Slots() const override { return 5; }
    };
    std::vector<QStringList> FRows;
    std::unique_ptr<TFieldRows> FAdapter;
    mutable TRowFeed FFeed;
    QPicture FPicture;
};

} // namespace lens
