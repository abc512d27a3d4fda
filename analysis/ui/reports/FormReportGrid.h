// The time-value table report: the caller's rows printed as (time, value) pairs, three pairs to a
// detail row; fields 0 to 5 of every row on the first pages, then from a new page fields 6 to 11
// of every row, and so on while the first row has fields left. The first two rows of every group
// print as headings (Tahoma 10 bold). Never shown itself: the report preview shows, prints and
// saves it.
#pragma once
#include <QStringList>
#include <memory>
#include <vector>

#include "ClsGridFeed.h"
#include "FormBandReport.h"

namespace lens {

class TfrmReportGrid : public TTableReport {
    Q_OBJECT
public:
    // Left edges of qrTime1, qrData1, qrTime2, qrData2, qrTime3, qrData3.
    static constexpr double LabelLeft[TGridFeed::GroupFields] = {4.5, 33.6, 62.7, 91.8, 120.9, 150.0};

    explicit TfrmReportGrid(QObject* owner = nullptr);
    ~TfrmReportGrid() override;

protected:
    TReportBand TitleBand() const override;
    TReportBand DetailBand(const TDetailRecord& record) const override;
    TReportBand FooterBand(int page) const override;
    TDetailFeed* Feed() const override { return &FFeed; }

private:
    mutable TGridFeed FFeed;
};

} // namespace lens
