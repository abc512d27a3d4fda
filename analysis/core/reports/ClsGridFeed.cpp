/*
 * Walks a table once per group of fields, giving one detail record per call to Next. FPos holds
 * the group and row to print next; when the rows run out, Next moves to the following group if row
 * 0 has fields left, and otherwise rewinds and ends. Reset has to come before the first Next,
 * because TGrid2Feed starts at row 1 and a new feed stands at row 0.
 */
#include "ClsGridFeed.h"

namespace lens {

namespace {

QStringList EmptyTexts(int count) {
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i)
        texts.append(QString());
    return texts;
}

} // namespace

void TGridFeed::Reset() {
    FPos = {};
}

bool TGridFeed::Next(TDetailRecord& record) {
    const int rows = RowCount();
    bool more = FPos.Row < rows;
    record.NewPage = false;
    // Row 0 alone decides the number of groups. With 8 fields there, group 0 shows fields 0 to 5,
    // then 8 > 6 opens group 1 with fields 6 and 7 and four empty texts; 8 > 12 fails and the
    // report ends.
    if (!more && rows > 0 && FRows->Fields(0).size() > GroupFields * (FPos.Group + 1)) {
        more = true;
        FPos.Row = 0;
        ++FPos.Group;
        record.NewPage = true;
    }
    if (!more) {
        FPos = {};
        return false;
    }
    const QStringList fields = FRows->Fields(FPos.Row);
    record.Texts = EmptyTexts(GroupFields);
    for (int i = 0; i < GroupFields; ++i) {
        const int field = GroupFields * FPos.Group + i;
        if (field < fields.size())
            record.Texts[i] = fields[field];
    }
    record.Heading = FPos.Row < 2;
    record.Group = FPos.Group;
    ++FPos.Row;
    return true;
}

void TGrid2Feed::Reset() {
    // Group 0, first data row.
    FPos = {0, 1}; // row 0 is the title row
}

bool TGrid2Feed::Next(TDetailRecord& record) {
    const int rows = RowCount();
    bool more = FPos.Row < rows;
    record.NewPage = false;
    // A further group only while there are data rows and the title row has values left.
    if (!more && rows > 1 && FRows->Fields(0).size() > 2 + ValueColumns * (FPos.Group + 1)) {
        more = true;
        FPos.Row = 1;
        ++FPos.Group;
        record.NewPage = true;
    }
    if (!more) {
        FPos = {0, 1};
        return false;
    }
    const QStringList fields = FRows->Fields(FPos.Row);
    record.Texts = EmptyTexts(Slots());
    if (fields.size() > 1)
        record.Texts[0] = fields[1];
    // With 20 fields in a row, group 0 shows fields 2 to 17 and group 1 shows 18 and 19, leaving
    // the other 14 slots empty.
    for (int i = 0; i < ValueColumns; ++i) {
        const int field = 2 + ValueColumns * FPos.Group + i;
        if (field < fields.size())
            record.Texts[1 + i] = TrimReportField(fields[field]);
    }
    record.Heading = false;
    record.Group = FPos.Group;
    ++FPos.Row;
    return true;
}

QString TGrid2Feed::Period() const {
    if (RowCount() == 0)
        return {};
    const QStringList title = FRows->Fields(0);
    return title.size() > 1 ? title[1] : QString();
}

QStringList TGrid2Feed::Titles(int group) const {
    QStringList titles = EmptyTexts(ValueColumns);
    if (RowCount() == 0)
        return titles;
    const QStringList title = FRows->Fields(0);
    for (int i = 0; i < ValueColumns; ++i) {
        const int field = 2 + ValueColumns * group + i;
        if (field < title.size())
            titles[i] = TrimReportField(title[field]);
    }
    return titles;
}

} // namespace lens
