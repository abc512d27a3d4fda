// The table report of one time column and 16 value columns under column titles (the
// spreadsheet's print-out). Row 0 of the caller's rows is the title row: its field 1 is the period
// shown under the report title, its fields from 2 on the column titles. Data rows print from row
// 1: field 0 never, field 1 as the time, fields 2 to 17 trimmed under their titles. A row of more
// values prints them in further groups from a new page, the time repeated, the next 16 values
// under their titles. Never shown itself: the report preview shows, prints and saves it.
#pragma once
#include <QStringList>
#include <memory>
#include <vector>

#include "ClsGridFeed.h"
#include "FormBandReport.h"

namespace lens {

class TfrmReportGrid2 : public TTableReport {
    Q_OBJECT
public:
    static constexpr double TimeLeft = 2.9;
    // Left edges of qrData1 ... qrData16 and of their titles qrName1 ... qrName16.
    static constexpr double ValueLeft[TGrid2Feed::ValueColumns] = {32.5,  42.6,  52.7,  62.7,  72.8,  82.8,
                                                                   92.9,  102.9, 113.2, 123.3, 133.4, 143.4,
                                                                   153.5, 163.8, 173.6, 183.9};

    explicit TfrmReportGrid2(QObject* owner = nullptr);
    ~TfrmReportGrid2() override;

    // SetData: the rows, their first the title row. QRLabel1 and the column titles (NameLabels)
    // follow the title row.

    // QRLabel1 of the title band: the period text (untrimmed).
    QString PeriodText() const { return FFeed.Period(); }
    // The captions of qrName1 ... qrName16 on the pages of a group.
    QStringList NameLabels(int group = 0) const { return FFeed.Titles(group); }

protected:
    TReportBand TitleBand() const override;
    TReportBand ColumnHeaderBand(int group) const override;
    TReportBand DetailBand(const TDetailRecord& record) const override;
    TReportBand FooterBand(int page) const override;
    TDetailFeed* Feed() const override { return &FFeed; }

private:
    double ValueWidth(int column) const;
    mutable TGrid2Feed FFeed;
};

} // namespace lens
