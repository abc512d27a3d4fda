/*
 * Presents the grid's row records as a Qt table model. Cell texts and colours are computed from
 * the record on each request, by static functions that sorting and the delegate use too. Changes
 * to the row list go through AppendRow, ResetRows or ReorderRows, which tell the views and keep
 * each row's Node equal to its index; row numbers and alternating colours rest on that. Changes to
 * a row's values are announced afterwards through RowsChanged. Typed values are passed on as a
 * signal and not stored.
 */
#include "ClsGridRowModel.h"

#include <QBrush>
#include <QFont>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ClsViewRows.h"
#include "ClsViewText.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"

using namespace TablePane;

namespace {

QColor Rgb(uint32_t rgb) {
    return QColor::fromRgb(rgb);
}

// A TColor has red in its lowest byte, the reverse of the words Rgb takes: 0x0080FF gives red 255,
// green 128, blue 0.
QColor FromRgbWord(TColor c) {
    const uint32_t v = uint32_t(c);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// No analog sample counted yet, or statistics that do not apply to the I/O.
bool NoStatistics(const TLinkIOData2& row, const TIOList* io, int column) {
    if (HasValueList(io) || io->SignalType != stAnalog || io->ParamType == patWordBit)
        return true;
    // Average and peak-to-peak go by the maximum, because minimum, maximum and average are updated
    // together.
    return column == colMin ? row.Minimum == NoMinimum : row.Maximum == NoMaximum;
}

// io must not be null. For analog rows SampleDecimals describes the newest sample and io->Decimals
// the I/O; -1 or -2 in either makes the stored text the value. That is tested before any number is
// formatted, so an error word is not replaced by a number.
std::string ValueCellText(const TLinkIOData2& row, const TIOList* io) {
    // No sample of this run: the mark, whatever the kind of row.
    if (!row.Sampled && io->SignalType != stVideo)
        return row.Text.empty() ? std::string(NoSampleText) : row.Text;
    switch (io->SignalType) {
    case stAnalog:
        if (HasValueList(io))
            return row.HasValue() ? RowValueListText(row) : row.Text;
        if (row.SampleDecimals == -1 || row.SampleDecimals == -2)
            return row.Text;
        if (io->ParamType == patWordBit)
            return "     "; // the bits are painted
        if (io->Decimals == -1 || io->Decimals == -2)
            return row.Text;
        return FixedText(row.Value, io->Decimals);
    case stDigital:
        if (!row.HasValue())
            return row.Text; // an error word stands in place of the state
        return HasValueList(io) ? RowValueListText(row) : std::string(); // the lamp shows the state
    case stString:
        return row.Text;
    default:
        return {};
    }
}

// Numbers compare as numbers, texts as texts.
int CompareTexts(const std::string& a, const std::string& b) {
    // Reduced to -1, 0 or 1. Characters compare by code, so "Tag10" comes before "Tag2".
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareNumbers(double a, double b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

std::string RowValueListText(const TLinkIOData2& row) {
    // The fraction is cut off, not rounded: 2.9 looks up 2, and -1.5 looks up -1.
    return ValueListText(row.IO(), int(std::trunc(row.Value)));
}

TGridRowModel::TGridRowModel(TRows& rows, const TLook& look, QObject* parent)
    : QAbstractTableModel(parent), rows(rows), look(look) {
    for (int i = 0; i < ColumnCount; ++i)
        headers[i] = QString::fromUtf8(ColumnCaptions[i]);
}

int TGridRowModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent gets 0 here and in columnCount.
    return parent.isValid() ? 0 : int(rows.size());
}

int TGridRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The number and the device text come before the test of io, so a row without an I/O still shows
// them. Time and value go empty while the I/O is inactive, but the statistics stay. CompareRows
// sorts by these texts, so a change of format here can change the sort order.
std::string TGridRowModel::CellText(const TLinkIOData2& row, int column) {
    const TIOList* io = row.IO();
    if (column == colNo)
        return std::to_string(row.Node + 1);
    if (column == colDevice)
        return row.DeviceText;
    if (!io)
        return {};
    switch (column) {
    case colTagName:
        return io->TagName;
    case colTime:
        return row.Active() ? row.TimeText() : std::string();
    case colValue:
        return row.Active() ? ValueCellText(row, io) : std::string();
    case colUnit:
        if (io->SignalType != stAnalog)
            return "-";
        return !io->UserUnit.empty() ? io->UserUnit : io->Unit;
    case colMax:
    case colMin:
    case colAverage:
    case colPeakToPeak: {
        if (NoStatistics(row, io, column))
            return "-";
        // Peak-to-peak is derived here and not stored: a maximum of 12.5 and a minimum of -2.5
        // give 15. The decimals are those of the last sample counted, not of the I/O.
        const double value = column == colMax       ? row.Maximum
                             : column == colMin     ? row.Minimum
                             : column == colAverage ? row.Average
                                                    : std::fabs(row.Maximum - row.Minimum);
        return FixedText(value, row.StatisticsDecimals);
    }
    default:
        return {};
    }
}

// Later tests override earlier ones: the row's colour first, then the update highlight in the time
// cell or the blink colour in the value cell. UserColorSet decides about the user's colour, so a
// UserColor of 0 is a valid black.
QColor TGridRowModel::CellBackground(const TLinkIOData2& row, int column, const TLook& look) {
    QColor color = row.UserColorSet    ? FromRgbWord(row.UserColor)
                   : row.Node % 2 == 1 ? Rgb(AlternateRow)
                                       : Rgb(GridBackground);
    if (column == colTime && row.Updated)
        color = Rgb(UpdatedTimeCell);
    if (column == colValue && row.Alarm && look.Blink)
        color = Rgb(row.LinkState == 1 ? BlinkLinked : BlinkUnlinked);
    return color;
}

// While running, a row whose LinkState is not 1 takes the unlinked colour in all its columns, the
// value included.
QColor TGridRowModel::CellForeground(const TLinkIOData2& row, int column, const TLook& look) {
    if (look.Running && row.LinkState != 1)
        return Rgb(UnlinkedText);
    return column == colValue ? Rgb(TablePane::ValueText) : look.FontColor;
}

QVariant TGridRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows.size()))
        return {};
    const TLinkIOData2& row = *rows[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::EditRole:
        if (column == colValue && !row.Sampled)
            return QString(); // a write starts from an empty box, not from the mark
        return QString::fromStdString(CellText(row, column));
    case Qt::DisplayRole:
        return QString::fromStdString(CellText(row, column));
    case Qt::TextAlignmentRole:
        switch (column) {
        case colTime:
        case colUnit:
            return int(Qt::AlignCenter);
        case colValue:
        case colMax:
        case colMin:
        case colAverage:
        case colPeakToPeak:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::BackgroundRole:
        return QBrush(CellBackground(row, column, look));
    case Qt::ForegroundRole:
        return QBrush(CellForeground(row, column, look));
    case RowRole:
        // Hands out a borrowed pointer, which is good only while the row exists. It is wrapped as
        // void* because the delegate asks for exactly that type, and a QVariant of another pointer
        // type would not convert for it.
        return QVariant::fromValue(static_cast<void*>(const_cast<TLinkIOData2*>(&row)));
    default:
        return {};
    }
}

QVariant TGridRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return headers[section];
    case Qt::ForegroundRole:
        return QBrush(Rgb(HeaderText));
    case Qt::FontRole: {
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

Qt::ItemFlags TGridRowModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The index is checked before it is used on rows, and without a CanEdit callback the whole
    // grid is read-only.
    if (index.isValid() && index.column() == colValue && index.row() < int(rows.size()) && CanEdit &&
        CanEdit(*rows[size_t(index.row())]))
        f |= Qt::ItemIsEditable;
    return f;
}

// Leaves the row untouched and only reports the typed text, so the cell keeps its value until the
// row itself changes. True means the text was passed on, not that a write succeeded. An invalid
// index has column -1 and fails the column test.
bool TGridRowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || index.column() != colValue || index.row() >= int(rows.size()))
        return false;
    emit ValueTyped(index.row(), value.toString());
    return true;
}

// The insertion has to happen between the begin and end calls, or the views' row counts go wrong.
// The returned pointer survives later growth of the list, because the list holds owning pointers
// and not the records themselves.
TLinkIOData2* TGridRowModel::AppendRow(std::unique_ptr<TLinkIOData2> row) {
    const int at = int(rows.size());
    row->Node = at;
    beginInsertRows(QModelIndex(), at, at);
    rows.push_back(std::move(row));
    endInsertRows();
    return rows.back().get();
}

// For changes that add, drop or replace rows freely: change runs inside the reset, and Node is
// renumbered before the views read again. A reset invalidates persistent indexes, so ReorderRows
// is the one to use when only the order changes.
void TGridRowModel::ResetRows(const std::function<void()>& change) {
    beginResetModel();
    change();
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->Node = int(i);
    endResetModel();
}

// Clamps the range to the table and, when ShownRows is set, to the rows on screen: a change of
// rows 0 to 999 with 40 to 69 shown announces 40 to 69. Rows outside need no signal, because data
// reads the record afresh when they scroll into view. An empty range, such as last = -1 for an
// empty grid, emits nothing.
void TGridRowModel::RowsChanged(int first, int last, int firstColumn, int lastColumn) {
    firstColumn = std::max(firstColumn, 0);
    lastColumn = std::min(lastColumn, ColumnCount - 1);
    first = std::max(first, 0);
    last = std::min(last, int(rows.size()) - 1);
    if (ShownRows && first <= last) {
        const auto [top, bottom] = ShownRows();
        first = std::max(first, top);
        last = std::min(last, bottom);
    }
    if (first <= last && firstColumn <= lastColumn)
        emit dataChanged(index(first, firstColumn), index(last, lastColumn));
}

void TGridRowModel::AllChanged() {
    RowsChanged(0, int(rows.size()) - 1);
}

void TGridRowModel::SetHeader(int column, const QString& caption) {
    if (column < 0 || column >= ColumnCount)
        return;
    headers[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TGridRowModel::Header(int column) const {
    return column >= 0 && column < ColumnCount ? headers[column] : QString();
}

int TGridRowModel::CompareRows(const TLinkIOData2& a, const TLinkIOData2& b, int column) {
    const TIOList* ia = a.IO();
    const TIOList* ib = b.IO();
    switch (column) {
    case colNo:
        // All rows count as equal, so the stable sort leaves their order as it is.
        return 0;
    case colTagName:
        return CompareTexts(ia ? ia->TagName : std::string(), ib ? ib->TagName : std::string());
    case colTime:
        return a.Active() && b.Active() ? CompareTexts(a.TimeText(), b.TimeText()) : 0;
    case colValue: {
        const auto numeric = [](const TIOList* io) {
            return io && io->SignalType == stAnalog && !HasValueList(io) && io->ParamType != patWordBit;
        };
        // Numbers are compared only when both rows hold plain ones. A pair with a value list, a
        // bit word or a text on either side goes by the displayed texts.
        if (numeric(ia) && numeric(ib))
            return CompareNumbers(a.Value, b.Value);
        return CompareTexts(CellText(a, column), CellText(b, column));
    }
    default:
        return CompareTexts(CellText(a, column), CellText(b, column));
    }
}

// Moves rows while selections and other persistent indexes stay with their row. Old positions are
// noted by record address, which a reorder does not change. If A, B, C becomes C, A, B, then moved
// is 1, 2, 0, and an index on row 0 goes to row 1. reorder may only permute the list: a record
// missing from before would be taken for old row 0.
void TGridRowModel::ReorderRows(const std::function<void()>& reorder) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::unordered_map<const TLinkIOData2*, int> before;
    for (size_t i = 0; i < rows.size(); ++i)
        before[rows[i].get()] = int(i);
    reorder();
    std::vector<int> moved(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i]->Node = int(i);
        moved[size_t(before[rows[i].get()])] = int(i);
    }
    // These indexes still carry the old row numbers, which is why moved is looked up by them.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    for (const QModelIndex& index : from)
        to.push_back(index.row() < int(moved.size()) ? this->index(moved[size_t(index.row())], index.column())
                                                     : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Descending order tests c > 0 and does not negate the ascending test: equal rows must not count
// as less than each other, or the comparison would be invalid for the sort. Rows that compare
// equal therefore keep their previous order in both directions, so sorting by one column and then
// by another leaves the first as the order within ties.
void TGridRowModel::SortRows(int column, bool ascending) {
    ReorderRows([&] {
        std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
            const int c = CompareRows(*a, *b, column);
            return ascending ? c < 0 : c > 0;
        });
    });
}
