// The spreadsheet grid's flat item model: rows and columns as the grid says, texts, colours and
// the cell looks (LookRole) computed on demand.
#pragma once
#include <QAbstractTableModel>

#include "ClsSpreadGrid.h"

namespace lens {

class TSpreadModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { LookRole = Qt::UserRole + 1 };
    explicit TSpreadModel(TSpreadGrid& grid, QObject* parent = nullptr);
    TSpreadGrid& Grid() const { return FGrid; }
    // After a change of the grid's channels or rows.
    void Reset();
    // After a change of what the cells show (time format, filter button).
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TSpreadGrid& FGrid;
};

} // namespace lens
