/*
 * Holds the received messages as a flat table for the message window. New lines arrive in batches
 * at the end and the oldest rows leave at the front, with each change announced to the attached
 * views and proxies. A shown flag travels with every row but does not affect the row count here;
 * the filter model asks for it through IsVisible. Cell texts are made on demand from the stored
 * message.
 */
#include "ClsMessageListModel.h"

#include <QColor>

#include "ClsLogTime.h"

namespace {
// The index is the level number, so the order must match the levels in the messages.
const char* const LevelNames[6] = {"All", "debug", "info", "warn", "error", "alarm"};
} // namespace

TMessageListModel::TMessageListModel(QObject* parent) : QAbstractTableModel(parent) {
    const char* const titles[ColumnCount] = {"No", "Level", "Time", "Tag", "Message"};
    for (int i = 0; i < ColumnCount; ++i)
        FTitles[i] = QString::fromUtf8(titles[i]);
}

int TMessageListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TMessageListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString TMessageListModel::LevelName(int32_t level) {
    return level >= 0 && level < 6 ? QString::fromLatin1(LevelNames[level]) : QString();
}

QString TMessageListModel::TimeText(double dateTime) {
    const QDateTime moment = DateTimeToQt(dateTime);
    return moment.toString(QStringLiteral("MM-dd HH:mm:ss:zzz"));
}

QString TMessageListModel::CellText(int row, int column) const {
    // Line does not check its index, so row must be below rowCount(); data tests this before
    // calling.
    const TLinkMsg& msg = Line(row);
    switch (column) {
    case colNo:
        // The number is the row's present position, not a stored value, so it drops when older
        // rows are removed.
        return QString::number(row + 1);
    case colLevel:
        return LevelName(msg.Level);
    case colTime:
        return TimeText(msg.Time);
    case colTag:
        return QString::fromStdString(msg.Tag);
    case colMessage:
        return QString::fromStdString(msg.Text);
    default:
        return {};
    }
}

QVariant TMessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::ForegroundRole: {
        const int32_t level = Line(index.row()).Level;
        if (level == 3)
            return QColor(255, 0, 255); // fuchsia
        if (level == 4)
            return QColor(255, 0, 0);
        return QColor(0, 0, 0);
    }
    case Qt::TextAlignmentRole:
        return index.column() == colNo ? int(Qt::AlignRight | Qt::AlignVCenter)
                                       : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TMessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return FTitles[section];
}

void TMessageListModel::SetTitle(int column, const QString& title) {
    if (column < 0 || column >= ColumnCount)
        return;
    FTitles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TMessageListModel::Append(std::vector<TLinkMsg> lines, const std::vector<bool>& visible) {
    if (lines.empty())
        return;
    // Lines beyond what the list can hold would be removed at once: drop them before inserting.
    std::size_t skip = lines.size() > MaxRows ? lines.size() - MaxRows : 0;
    const int first = rowCount();
    const int added = static_cast<int>(lines.size() - skip);
    // Qt wants the announcement before the rows change, and the last row is inclusive.
    beginInsertRows({}, first, first + added - 1);
    // The flags are indexed like the full batch, skipped lines included. A line without a flag is
    // shown.
    for (std::size_t i = skip; i < lines.size(); ++i)
        FRows.push_back({std::move(lines[i]), i < visible.size() ? visible[i] : true});
    endInsertRows();
    // With 1000 rows and 5 new ones there are 1005, so the excess is 4 and rows 0 to 3 go.
    const int excess = rowCount() - MaxRows;
    if (excess > 0) {
        beginRemoveRows({}, 0, excess - 1);
        FRows.erase(FRows.begin(), FRows.begin() + excess);
        endRemoveRows();
        // every row has a new number
        emit dataChanged(index(0, colNo), index(rowCount() - 1, colNo), {Qt::DisplayRole});
    }
}

void TMessageListModel::Clear() {
    if (FRows.empty())
        return;
    beginResetModel();
    FRows.clear();
    endResetModel();
}

void TMessageListModel::SetVisibility(const std::function<bool(const TLinkMsg&)>& shown) {
    // All flags are set before the one signal, so the filter runs once over a finished state.
    for (TRow& row : FRows)
        row.Visible = shown(row.Msg);
    emit visibilityChanged();
}

bool TMessageListModel::IsVisible(int row) const {
    // A row out of range counts as hidden.
    return row >= 0 && row < rowCount() && FRows[static_cast<std::size_t>(row)].Visible;
}
