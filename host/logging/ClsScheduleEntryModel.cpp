/*
 * Keeps a private vector of schedule entries behind a two-column table, so edits stay apart from
 * the live schedule until ApplyTo hands them over. Load fills the vector and remembers the index
 * each entry had; Add, Store and the tick box in setData then mark the rows they touch. ApplyTo
 * uses that mark and that index to decide, row by row, whether the run state of the live entry
 * survives.
 */
#include "ClsScheduleEntryModel.h"

#include <QColor>
#include <QFont>

TScheduleEntryModel::TScheduleEntryModel(QObject* parent) : QAbstractTableModel(parent) {}

int TScheduleEntryModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a flat table have no children, so it counts zero
    // rows.
    return parent.isValid() ? 0 : static_cast<int>(FEntries.size());
}

int TScheduleEntryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TScheduleEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TQVLogScheduleInfo& entry = Entry(index.row());
    if (index.column() == colNumber) {
        if (role == Qt::CheckStateRole)
            return entry.Active ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return QString::number(index.row() + 1);
        if (role == Qt::FontRole) {
            QFont font(QStringLiteral("Tahoma"), 18);
            font.setBold(true);
            return font;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole)
            return QColor(Qt::black);
    }
    return {};
}

bool TScheduleEntryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != colNumber || role != Qt::CheckStateRole)
        return false;
    TEditEntry& edit = FEntries[static_cast<std::size_t>(index.row())];
    edit.Info.Active = value.toInt() == Qt::Checked;
    // The mark stays even if a second click restores the old value, so ApplyTo starts such an
    // entry idle.
    edit.Changed = true;
    emit dataChanged(index, this->index(index.row(), colSchedule));
    return true;
}

Qt::ItemFlags TScheduleEntryModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colNumber)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TScheduleEntryModel::Load(const TQVLogSchedule& schedule) {
    beginResetModel();
    FEntries.clear();
    for (int i = 0; i < schedule.Entries().count; ++i)
        FEntries.push_back({schedule.Entries()[i], i, false});
    endResetModel();
}

int TScheduleEntryModel::Add(const TQVLogScheduleInfo& entry) {
    const int row = rowCount();
    // Views must hear of the new row before the vector grows; the old size is both its first and
    // last index.
    beginInsertRows({}, row, row);
    FEntries.push_back({entry, -1, true});
    endInsertRows();
    return row;
}

void TScheduleEntryModel::Remove(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    FEntries.erase(FEntries.begin() + row);
    endRemoveRows();
}

void TScheduleEntryModel::Store(int row, const TQVLogScheduleInfo& values) {
    if (row < 0 || row >= rowCount())
        return;
    TEditEntry& edit = FEntries[static_cast<std::size_t>(row)];
    edit.Info = values;
    edit.Info.ResetRunState();
    edit.Changed = true;
    emit dataChanged(index(row, colNumber), index(row, colSchedule));
}

void TScheduleEntryModel::ApplyTo(TQVLogSchedule& schedule) const {
    TTList<TQVLogScheduleInfo> entries;
    const TTList<TQVLogScheduleInfo>& live = schedule.Entries();
    for (const TEditEntry& edit : FEntries) {
        // Origin still points at the live entry after rows were removed: with three entries loaded
        // and row 0 removed, the rows left have origins 1 and 2. SameSettings guards against a
        // schedule that changed since Load.
        if (!edit.Changed && edit.Origin >= 0 && edit.Origin < live.count &&
            live[edit.Origin].SameSettings(edit.Info)) {
            entries.Add(live[edit.Origin]); // its run state as the schedule has it now
            continue;
        }
        TQVLogScheduleInfo fresh = edit.Info;
        // Needed for entries ticked through setData or added, whose run state nothing has reset so
        // far.
        fresh.ResetRunState();
        entries.Add(fresh);
    }
    schedule.SetEntries(entries);
}
