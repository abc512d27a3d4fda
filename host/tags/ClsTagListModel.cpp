/*
 * Holds the tag list as two fixed groups with tag rows below them and serves it to Qt's views.
 * Each group owns its tags in Rows, while Shown lists those that pass the filter; Position and
 * Shown in a row are its places in these two vectors. Views see only Shown, so adding, taking,
 * filtering and sorting must keep both vectors, the row numbers and Qt's signals in step. Beside
 * them run counts of I/O records, script names and signal types, which cover hidden rows too and
 * are kept up through Count.
 */
#include "ClsTagListModel.h"

#include <QColor>
#include <QFont>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "ClsGradient.h"
#include "ClsTagNames.h"
#include "QVColors.h"
#include "QVDeviceTree.h"
#include "QVQString.h"
#include "QVViewContract.h"

namespace {
constexpr int32_t InactiveColour = 14935011; // 0x00BBGGRR
// In hex EAF3F4 with blue in the high byte, so red 244, green 243, blue 234: a faint band for
// group rows and every second tag.
constexpr int32_t BandColour = 15397876;

// Row pictures: 0 a disabled tag, 1 a tag, 2 and 3 the two groups.
QPixmap RowPicture(int image) {
    // Each picture is painted on first use and kept for later calls. The index is not checked, so
    // image must be 0 to 3.
    static QPixmap pictures[4];
    QPixmap& p = pictures[image];
    if (!p.isNull())
        return p;
    p = QPixmap(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if (image >= 2) {
        const QColor c = image == 2 ? QColor(0x3C, 0x78, 0xC8) : QColor(0x48, 0xA0, 0x50);
        g.setPen(c.darker(150));
        g.setBrush(c.lighter(130));
        g.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);
        g.setBrush(c);
        g.drawRoundedRect(QRectF(1.5, 5.5, 13, 9), 1.5, 1.5);
    } else {
        const QColor c = image == 1 ? QColor(0x20, 0x90, 0x40) : QColor(0xA0, 0xA0, 0xA0);
        g.setPen(c.darker(140));
        g.setBrush(c);
        g.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        g.setPen(QPen(Qt::white, 1.4));
        g.drawLine(QPointF(6, 8), QPointF(10, 8));
    }
    return p;
}

// Tags that cannot be read get -1 and so sort apart from readable tags in mode 0, although both
// show "-" in the cell.
int ReadModeKey(const TIOList& io) {
    return io.Access == srtRead || io.Access == srtReadWrite ? io.ReadMode : -1;
}
} // namespace

TTagListModel::TTagListModel(QObject* parent) : QAbstractItemModel(parent) {
    // A group row is an ordinary link record whose IO is its own Caption record, so the caption
    // text sits in TagName. The records point into FGroups, and their addresses also identify
    // groups in indexes; they must not move.
    for (int g = 0; g < GroupCount; ++g) {
        FGroups[g].Link.Kind = likGroup;
        FGroups[g].Link.Owner = &FGroups[g].Link;
        FGroups[g].Link.IO = &FGroups[g].Caption;
    }
    FGroups[StandardGroup].Caption.TagName = "Standard Tags";
    FGroups[AdvancedGroup].Caption.TagName = "Advanced Tags";
    // One text per column in column order; headerData uses the section directly as index into this
    // list, so its length must match ColumnCount.
    FHeaders = {QString::fromUtf8("번호"),
                QString::fromUtf8("디바이스"),
                QString::fromUtf8("주소"),
                QString::fromUtf8("소스"),
                QString::fromUtf8("태그이름"),
                QString::fromUtf8("종류"),
                "R/W",
                "Read Mode",
                QString::fromUtf8("단위"),
                QString::fromUtf8("수식"),
                "Trigger",
                "Description",
                "Group"};
}

TTagListModel::~TTagListModel() = default;

// Decides by address, not by Kind, as tag rows copy their link fields from outside.
bool TTagListModel::IsGroupRecord(const TLinkIOData* record) const {
    return record == &FGroups[0].Link || record == &FGroups[1].Link;
}

// ---- rows

void TTagListModel::Count(const TTagRow& row, int step) {
    if (!row.IO)
        return;
    // The index operator starts a new key at 0, so a first row gives 1, and taking it away gives 0
    // and erases the key. HasIO and HasScriptName test only for presence, so no zero entry may
    // remain.
    if ((FIOs[row.IO] += step) <= 0)
        FIOs.erase(row.IO);
    // The name is read from the record at this moment. It must therefore be the same when the row
    // is counted out as when it was counted in, or the old key stays behind.
    if (!row.IO->ScriptName.empty() && (FScriptNames[row.IO->ScriptName] += step) <= 0)
        FScriptNames.erase(row.IO->ScriptName);
    const int type = row.IO->SignalType;
    if (type >= 0 && type < SignalTypes)
        FSignalCounts[type] += step;
}

// Position counts hidden rows as well. Rows before from are untouched, so after an erase only the
// tail is renumbered.
void TTagListModel::Renumber(int group, size_t from) {
    TRows& rows = FGroups[group].Rows;
    for (size_t i = from; i < rows.size(); ++i)
        rows[i]->Position = static_cast<int>(i);
}

// Copies the link fields into a new row at the end of the group. The row stays owned by the model,
// and the returned pointer holds until Take removes it.
TTagRow* TTagListModel::Append(int group, const TLinkIOData& source) {
    // An active filter is dropped first, through a model reset. Then each row is shown, and the
    // new one can go to the end of both vectors without being tested; indexes held by the caller
    // do not survive this.
    if (FFilter)
        SetFilter({});
    TGroup& g = FGroups[group];
    auto row = std::make_unique<TTagRow>();
    static_cast<TLinkIOData&>(*row) = source;
    row->Group = group;
    row->Position = static_cast<int>(g.Rows.size());
    // The running number never changes afterwards; Sort with column -1 uses it to restore the
    // order of arrival.
    row->Sequence = FNextSequence++;
    TTagRow* added = row.get();
    const int at = static_cast<int>(g.Shown.size());
    beginInsertRows(GroupIndex(group), at, at);
    added->Shown = at;
    g.Rows.push_back(std::move(row));
    g.Shown.push_back(added);
    Count(*added, 1);
    endInsertRows();
    // The group row shows the count.
    const QModelIndex caption = GroupIndex(group).siblingAtColumn(colDevice);
    emit dataChanged(caption, caption);
    return added;
}

// Removes the row and hands its ownership to the caller; null if its group does not hold it. With
// rows 0 to 4, taking row 2 turns 3 and 4 into 2 and 3.
std::unique_ptr<TTagRow> TTagListModel::Take(TTagRow* row) {
    TGroup& g = FGroups[row->Group];
    const auto at =
        std::find_if(g.Rows.begin(), g.Rows.end(), [row](const auto& r) { return r.get() == row; });
    if (at == g.Rows.end())
        return nullptr;
    // A row hidden by the filter has Shown -1. The views do not know it, so no removal may be
    // announced for it.
    if (row->Shown >= 0)
        beginRemoveRows(GroupIndex(row->Group), row->Shown, row->Shown);
    // Moving the pointer out keeps the record alive, so row can still be read below after the
    // erase.
    std::unique_ptr<TTagRow> taken = std::move(*at);
    const size_t position = static_cast<size_t>(at - g.Rows.begin());
    g.Rows.erase(at);
    Renumber(row->Group, position);
    if (row->Shown >= 0) {
        g.Shown.erase(g.Shown.begin() + row->Shown);
        for (size_t i = static_cast<size_t>(row->Shown); i < g.Shown.size(); ++i)
            g.Shown[i]->Shown = static_cast<int>(i);
        endRemoveRows();
    }
    Count(*taken, -1);
    // Reset only now, because the steps above need the old place in Shown.
    taken->Shown = -1;
    // The caption contains the number of shown tags and has to be repainted.
    const QModelIndex caption = GroupIndex(taken->Group).siblingAtColumn(colDevice);
    emit dataChanged(caption, caption);
    return taken;
}

bool TTagListModel::HasIO(const TIOList* io) const {
    return FIOs.count(io) != 0;
}

// The count lookup spares the scan when no group has the record. If only the other group has it,
// the scan runs through and returns null.
TTagRow* TTagListModel::FindIO(int group, const TIOList* io) const {
    if (!HasIO(io))
        return nullptr;
    for (const auto& row : FGroups[group].Rows)
        if (row->IO == io)
            return row.get();
    return nullptr;
}

bool TTagListModel::HasScriptName(const std::string& name) const {
    return FScriptNames.count(name) != 0;
}

void TTagListModel::SetScriptName(TTagRow* row, const std::string& name) {
    if (!row || !row->IO)
        return;
    // Counted out under the old name and in again under the new one; setting ScriptName directly
    // would leave the old name reserved in FScriptNames.
    Count(*row, -1);
    row->IO->ScriptName = name;
    Count(*row, 1);
}

// Rebuilds the counts from the rows. Needed after a record's script name or signal type was
// changed directly, since Count adjusts only the keys it reads at that moment.
void TTagListModel::Reindex() {
    FIOs.clear();
    FScriptNames.clear();
    std::fill(std::begin(FSignalCounts), std::end(FSignalCounts), 0);
    for (const TGroup& g : FGroups)
        for (const auto& row : g.Rows)
            Count(*row, 1);
}

// ---- the view

QModelIndex TTagListModel::GroupIndex(int group) const {
    return createIndex(group, 0, const_cast<TLinkIOData*>(&FGroups[group].Link));
}

// Uses the place among the shown rows, so a row hidden by the filter has no valid index.
QModelIndex TTagListModel::IndexOf(const TTagRow* row, int column) const {
    if (!row || row->Shown < 0)
        return {};
    return createIndex(row->Shown, column, const_cast<TTagRow*>(row));
}

// Null for an invalid index and for a group row, so callers can use it to tell tags from groups.
TTagRow* TTagListModel::RowOf(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    auto* record = static_cast<TLinkIOData*>(index.internalPointer());
    return IsGroupRecord(record) ? nullptr : static_cast<TTagRow*>(record);
}

// Gives the group only for the group rows themselves; a tag's index yields -1, and its group is in
// the row's Group.
int TTagListModel::GroupOf(const QModelIndex& index) const {
    if (!index.isValid())
        return -1;
    const auto* record = static_cast<const TLinkIOData*>(index.internalPointer());
    return record == &FGroups[0].Link ? 0 : record == &FGroups[1].Link ? 1 : -1;
}

// With rows A, B, C and a filter that rejects B, Shown becomes A, C and the numbers 0, -1, 1. It
// sends no signals, so it may run only inside a reset or a layout change.
void TTagListModel::RebuildShown() {
    for (TGroup& g : FGroups) {
        g.Shown.clear();
        for (const auto& row : g.Rows) {
            row->Shown = -1;
            if (!FFilter || FFilter(*row)) {
                row->Shown = static_cast<int>(g.Shown.size());
                g.Shown.push_back(row.get());
            }
        }
    }
}

// An empty filter shows all rows. Being a reset, this makes views drop their selection and
// expanded state.
void TTagListModel::SetFilter(TFilter filter) {
    beginResetModel();
    FFilter = std::move(filter);
    RebuildShown();
    endResetModel();
}

// Sorts each group by itself, hidden rows included, so the order is right when the filter is
// lifted. Column -1 restores the order of arrival whatever the order argument; columns without a
// key return with no change.
void TTagListModel::Sort(int column, Qt::SortOrder order) {
    // Keys of the sortable columns; texts byte by byte, case-sensitive.
    using TKey = std::function<bool(const TTagRow&, const TTagRow&)>;
    TKey less;
    // Works for numbers as well as texts: it only needs a key with an operator <.
    const auto byText = [](auto key) {
        return TKey([key](const TTagRow& a, const TTagRow& b) { return key(a) < key(b); });
    };
    switch (column) {
    case -1:
        less = [](const TTagRow& a, const TTagRow& b) { return a.Sequence < b.Sequence; };
        break;
    case colDevice:
        less = byText([](const TTagRow& r) { return TTagNames::DeviceName(r.Device); });
        break;
    case colAddress:
        less = byText([](const TTagRow& r) { return TTagNames::AddressText(r.Device); });
        break;
    case colSource:
        less = byText([](const TTagRow& r) { return r.IO->SourceName; });
        break;
    case colTagName:
        less = byText([](const TTagRow& r) { return r.IO->TagName; });
        break;
    case colSignal:
        less = byText([](const TTagRow& r) { return static_cast<int>(r.IO->SignalType); });
        break;
    case colAccess:
        less = byText([](const TTagRow& r) { return static_cast<int>(r.IO->Access); });
        break;
    case colReadMode:
        less = byText([](const TTagRow& r) { return ReadModeKey(*r.IO); });
        break;
    case colUnit: // the device's unit, also while a user unit is shown
        less = byText([](const TTagRow& r) { return r.IO->Unit; });
        break;
    case colExpression:
        less = byText([](const TTagRow& r) { return r.IO->ReadExpression + ", " + r.IO->WriteExpression; });
        break;
    case colDescription:
        less = byText([](const TTagRow& r) { return r.IO->Description; });
        break;
    default:
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // The records behind the persistent indexes are noted before they move. Group rows are stored
    // as null.
    std::vector<std::pair<TTagRow*, int>> kept;
    kept.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& i : before)
        kept.emplace_back(RowOf(i), i.column());
    for (int g = 0; g < GroupCount; ++g) {
        TRows& rows = FGroups[g].Rows;
        // Both directions use a stable sort, and descending swaps the arguments, so equal rows
        // keep their present order. Sorting by device and then by signal thus leaves tags of one
        // signal type in device order.
        if (order == Qt::AscendingOrder || column == -1)
            std::stable_sort(rows.begin(), rows.end(),
                             [&](const auto& a, const auto& b) { return less(*a, *b); });
        else
            std::stable_sort(rows.begin(), rows.end(),
                             [&](const auto& a, const auto& b) { return less(*b, *a); });
        Renumber(g, 0);
    }
    // Tests the filter anew for each row, so a row whose data changed since the last test may now
    // appear or vanish.
    RebuildShown();
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i) {
        const auto& [row, col] = kept[static_cast<size_t>(i)];
        // Groups never move, so their old index stays good. A tag that is now hidden gets an
        // invalid index, which drops it from selections.
        after.push_back(row ? IndexOf(row, col) : before[i]);
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A hidden row gives an invalid index and needs no signal.
void TTagListModel::RowChanged(const TTagRow* row) {
    const QModelIndex first = IndexOf(row, 0);
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(ColumnCount - 1));
}

// Each signal must stay under one parent, hence one for the group row and one for its tags. An
// empty group has no last row and gets only the first.
void TTagListModel::AllChanged() {
    for (int g = 0; g < GroupCount; ++g) {
        const QModelIndex group = GroupIndex(g);
        emit dataChanged(group, group.siblingAtColumn(ColumnCount - 1));
        if (const int n = ShownCount(g))
            emit dataChanged(index(0, 0, group), index(n - 1, ColumnCount - 1, group));
    }
}

void TTagListModel::SetHeaderTexts(const QStringList& texts) {
    for (int i = 0; i < std::min<int>(texts.size(), ColumnCount); ++i)
        if (!texts[i].isNull())
            FHeaders[i] = texts[i];
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void TTagListModel::SetGroupCaption(int group, const std::string& caption) {
    FGroups[group].Caption.TagName = caption;
    const QModelIndex i = GroupIndex(group).siblingAtColumn(colDevice);
    emit dataChanged(i, i);
}

// ---- texts

QString TTagListModel::SignalText(int type) {
    switch (type) {
    case stAnalog:
        return QStringLiteral("Analog");
    case stDigital:
        return QStringLiteral("Digital");
    case stString:
        return QStringLiteral("String");
    case stVideo:
        return QStringLiteral("Video");
    default:
        return {};
    }
}

QString TTagListModel::AccessText(int access) {
    switch (access) {
    case srtWrite:
        return QStringLiteral("W");
    case srtRead:
        return QStringLiteral("R");
    case srtReadWrite:
        return QStringLiteral("R/W");
    default:
        return {};
    }
}

// Mode 1 gives "Cont" and mode 2 the text "1". Tags without read access show "-" whatever their
// mode, and an unknown mode leaves the cell empty.
QString TTagListModel::ReadModeText(const TIOList& io) {
    if (io.Access != srtRead && io.Access != srtReadWrite)
        return QStringLiteral("-");
    switch (io.ReadMode) {
    case 0:
        return QStringLiteral("-");
    case 1:
        return QStringLiteral("Cont");
    case 2:
        return QStringLiteral("1");
    default:
        return {};
    }
}

// Reads row.IO without a test, so callers must have checked it, as data does.
std::string TTagListModel::CellText(const TTagRow& row, int column) const {
    const TIOList& io = *row.IO;
    switch (column) {
    case colNumber:
        // Position is the place among all rows of the group: with a filter on, the numbers shown
        // may run 1, 4, 7.
        return std::to_string(row.Position + 1);
    case colDevice:
        return TTagNames::PortPrefix(row.Device) + TTagNames::DeviceName(row.Device);
    case colAddress:
        return TTagNames::AddressText(row.Device);
    case colSource:
        return io.SourceName;
    case colTagName:
        return io.TagName;
    case colSignal:
        return SignalText(io.SignalType).toStdString();
    case colAccess:
        return AccessText(io.Access).toStdString();
    case colReadMode:
        return ReadModeText(io).toStdString();
    case colUnit:
        // The user's unit goes before the device's own, which returns as soon as the user's text
        // is emptied.
        return io.UserUnit.empty() ? io.Unit : io.UserUnit;
    case colExpression:
        return io.ReadExpression + ", " + io.WriteExpression;
    case colDescription:
        return io.Description;
    case colGroup:
        return std::to_string(io.UserGroup);
    default:
        return {};
    }
}

// Needs an enabled I/O record, a state other than 0 and 2 if there is a state cell, and a device
// with UsePin set. A missing cell or device does not count against the tag.
bool TTagListModel::IsLive(const TTagRow& row) {
    if (!row.IO || !row.IO->Use)
        return false;
    if (row.IO->StateCell) {
        const int32_t state = LinkLoad(row.IO->StateCell);
        if (state == 0 || state == 2)
            return false;
    }
    return !row.Device || row.Device->UsePin;
}

// ---- QAbstractItemModel

QModelIndex TTagListModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid())
        return row < GroupCount ? createIndex(row, column, const_cast<TLinkIOData*>(&FGroups[row].Link))
                                : QModelIndex();
    const int group = GroupOf(parent);
    // Tested against the shown rows. A tag as parent gives group -1, so tags have no children.
    if (group < 0 || row >= ShownCount(group))
        return {};
    return createIndex(row, column, FGroups[group].Shown[static_cast<size_t>(row)]);
}

QModelIndex TTagListModel::parent(const QModelIndex& child) const {
    const TTagRow* row = RowOf(child);
    return row ? GroupIndex(row->Group) : QModelIndex();
}

int TTagListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return GroupCount;
    // Only column 0 of a group has children, as Qt's views expect.
    if (parent.column() != 0)
        return 0;
    const int group = GroupOf(parent);
    return group < 0 ? 0 : ShownCount(group);
}

int TTagListModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant TTagListModel::GroupData(int group, int column, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        // The view spans the first column across the row; the caption stands in column 1 too.
        if (column == colDevice || column == colNumber)
            return Q(FGroups[group].Caption.TagName) + " (" + QString::number(ShownCount(group)) + ")";
        return {};
    case Qt::ForegroundRole:
        return Navy;
    case Qt::FontRole: {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    case Qt::BackgroundRole:
        return QvColor(BandColour);
    case Qt::DecorationRole:
        return column == colNumber ? QVariant(RowPicture(group == StandardGroup ? 2 : 3)) : QVariant();
    default:
        return {};
    }
}

QVariant TTagListModel::TagData(const TTagRow& row, int column, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return Q(CellText(row, column));
    case Qt::EditRole:
        // The unit editor starts with the user's unit alone. Starting it with the displayed text
        // would turn the device's unit into a user unit when the editor is closed unchanged.
        return Q(column == colUnit ? row.IO->UserUnit : CellText(row, column));
    case Qt::ForegroundRole:
        // The inactive colour goes before the connection test: a tag that is not live is pale even
        // when its device's connection state would make it Grey.
        if (!IsLive(row))
            return QvColor(InactiveColour);
        if (row.Device && row.Device->ConnectState) {
            const int32_t state = LinkLoad(row.Device->ConnectState);
            if (state != 0 && state != 1)
                return Grey;
        }
        return column == colTagName ? Maroon : Navy;
    case Qt::BackgroundRole:
        // Uses the place among the shown rows, so the bands keep alternating when a filter hides
        // rows between them.
        return row.Shown % 2 == 1 ? QVariant(QvColor(BandColour)) : QVariant();
    case Qt::DecorationRole:
        return column == colNumber ? QVariant(RowPicture(row.IO->Use ? 1 : 0)) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == colAddress || column == colSignal || column == colAccess)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TTagListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // Answered before the group test, so group rows hand out their record too; a reader has to
    // tell the two kinds apart.
    if (role == TagRecordRole) // what the views read of a row: its record
        return QVariant::fromValue(index.internalPointer());
    const int group = GroupOf(index);
    if (group >= 0)
        return GroupData(group, index.column(), role);
    const TTagRow* row = RowOf(index);
    return row && row->IO ? TagData(*row, index.column(), role) : QVariant();
}

// Accepts the four columns that flags marks as editable; both lists must change together. Other
// columns, other roles and group rows return false and change nothing.
bool TTagListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTagRow* row = RowOf(index);
    if (role != Qt::EditRole || !row || !row->IO)
        return false;
    TIOList& io = *row->IO;
    const std::string text = value.toString().toStdString();
    switch (index.column()) {
    case colTagName:
        io.TagName = text;
        break;
    case colUnit:
        io.UserUnit = text;
        break;
    case colExpression: {
        // Split at every comma, the parts as they stand: the first is read, each further one write.
        size_t start = 0;
        // The text "a,b" stores "a" as read and "b" as write expression. Without a comma the loop
        // ends after part 0, and the write expression keeps its old value.
        for (int part = 0;; ++part) {
            const size_t comma = text.find(',', start);
            const std::string piece =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            (part == 0 ? io.ReadExpression : io.WriteExpression) = piece;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        break;
    }
    case colDescription:
        io.Description = text;
        break;
    default:
        return false;
    }
    RowChanged(row);
    // Called last, after the views were told; the row is not used again afterwards, so the handler
    // finds the edit complete.
    if (OnEdited)
        OnEdited(row);
    return true;
}

QVariant TTagListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return FHeaders[section];
    // The same three columns are centred as in TagData, so headers line up with their cells.
    if (role == Qt::TextAlignmentRole &&
        (section == colAddress || section == colSignal || section == colAccess))
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TTagListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TTagRow* row = RowOf(index);
    if (!row || !row->IO)
        return f;
    switch (index.column()) {
    case colTagName:
    case colUnit:
    case colExpression:
    case colDescription:
        f |= Qt::ItemIsEditable;
        break;
    default:
        break;
    }
    // Dragging needs an enabled tag and is off while FRunning is set; group rows have returned
    // before this point.
    if (row->IO->Use && !FRunning)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TTagListModel::mimeTypes() const {
    return {QString::fromLatin1(MimeType)};
}

// The data carries only the address of DragSource as a decimal number, not the dragged rows. It
// has meaning only within this process and while that object lives. The caller takes over the
// returned object.
QMimeData* TTagListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty())
        return nullptr;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(MimeType),
                  QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(DragSource))));
    return mime;
}
