// The schedule editor's working copy of the entries, one row each: column 0 the number with the
// Active tick box, column 1 the drawn schedule. OK puts the copy into the schedule; Cancel drops it.
#pragma once
#include <QAbstractTableModel>
#include <vector>

#include "ClsLogSchedule.h"

class TScheduleEntryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int { colNumber, colSchedule, ColumnCount };

    explicit TScheduleEntryModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Copies the schedule's entries.
    void Load(const TQVLogSchedule& schedule);
    // Appends a new entry; its row.
    int Add(const TQVLogScheduleInfo& entry);
    void Remove(int row);
    // Stores edited values into a row (the entry counts as changed).
    void Store(int row, const TQVLogScheduleInfo& values);
    const TQVLogScheduleInfo& Entry(int row) const { return FEntries[static_cast<std::size_t>(row)].Info; }
    // Puts the copy into the schedule: entries left as they were keep their run state, changed and
    // new ones start idle.
    void ApplyTo(TQVLogSchedule& schedule) const;

private:
    struct TEditEntry {
        TQVLogScheduleInfo Info;
        int Origin = -1; // index in the schedule when loaded; -1 for a new entry
        bool Changed = false;
    };
    std::vector<TEditEntry> FEntries;
};
