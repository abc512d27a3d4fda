// The need-data loops of the two table reports: asked once per detail row, each gives the texts of
// the row's labels or says the report ends. The whole table prints once per group of fields, each
// group after the first from a new page. A feed keeps its place (group, row), so that a page can be
// painted again from where it began.
#pragma once
#include <QStringList>

#include "ClsReportRows.h"

namespace lens {

struct TDetailRecord {
    QStringList Texts;    // one per label of the detail band; empty where the row has no field
    bool Heading = false; // printed bold and larger (the first two rows of the time-value table)
    int Group = 0;        // the group of fields it shows
    bool NewPage = false; // the first row of a group after the first: starts a page
};

struct TFeedPosition {
    int Group = 0;
    int Row = 0;
    bool operator==(const TFeedPosition&) const = default;
};

class TDetailFeed {
public:
    virtual ~TDetailFeed() = default;
    // Before every run of the report.
    virtual void Reset() = 0;
    // The next detail row, or false at the report's end (the place then starts over).
    virtual bool Next(TDetailRecord& record) = 0;
    // Labels of the detail band.
    virtual int Slots() const = 0;

    void SetRows(const TReportRows* rows) { FRows = rows; }
    const TReportRows* Rows() const { return FRows; }
    int RowCount() const { return FRows ? FRows->Count() : 0; }
    TFeedPosition Position() const { return FPos; }
    void Seek(TFeedPosition position) { FPos = position; }

protected:
    const TReportRows* FRows = nullptr; // the caller's
    TFeedPosition FPos;
};

// Time-value pairs, three to a row: fields 6g to 6g+5 of every row in group g; the groups follow
// the first row's fields; rows 0 and 1 of every group are the headings.
class TGridFeed : public TDetailFeed {
public:
    static constexpr int GroupFields = 6;
    void Reset() override;
    bool Next(TDetailRecord& record) override;
    int Slots() const override { return GroupFields; }
};

// A time column and 16 value columns under titles. Row 0 is the title row: its field 1 is the
// period text, its fields from 2 on the column titles. A data row's field 0 is never printed,
// field 1 is the time (as it is), fields 2 to 17 the values (trimmed). With more values than 16,
// every further group repeats the time and shows the next 16 values under their titles.
class TGrid2Feed : public TDetailFeed {
public:
    static constexpr int ValueColumns = 16;
    void Reset() override;
    bool Next(TDetailRecord& record) override;
    int Slots() const override { return 1 + ValueColumns; }
    // The period text of the title row (untrimmed).
    QString Period() const;
    // The 16 column titles of a group (trimmed; empty where the title row has none).
    QStringList Titles(int group) const;
};

} // namespace lens
