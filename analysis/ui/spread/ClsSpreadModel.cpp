/*
 * Adapts the grid object to Qt's table views and keeps no copy: sizes, texts, colours and looks
 * are asked of the grid at each call. Nothing here watches the grid, so whoever changes it must
 * call Reset when rows or columns change and Refresh when only the shown texts do.
 */
#include "ClsSpreadModel.h"

#include <QColor>
#include <algorithm>
#include <limits>

namespace lens {

TSpreadModel::TSpreadModel(TSpreadGrid& grid, QObject* parent) : QAbstractTableModel(parent), FGrid(grid) {}

void TSpreadModel::Reset() {
    beginResetModel();
    endResetModel();
}

void TSpreadModel::Refresh() {
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, std::max(columnCount() - 1, 0));
}

int TSpreadModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // Qt counts rows in int and the grid in 64 bits; the cut keeps a huge count from turning
    // negative.
    return int(std::min<int64_t>(FGrid.RowCount(), std::numeric_limits<int>::max()));
}

int TSpreadModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FGrid.ColumnCount();
}

QVariant TSpreadModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return FGrid.CellText(index.row(), index.column());
    case Qt::ForegroundRole: {
        const TSpreadLook look = FGrid.CellLook(index.row(), index.column());
        // The gradient is tested first, so a red cell on it still gets white text.
        if (look.HeaderGradient)
            return QColor(Qt::white);
        if (look.Red)
            return QColor(Qt::red);
        return {};
    }
    case LookRole:
        return QVariant::fromValue(FGrid.CellLook(index.row(), index.column()));
    default:
        return {};
    }
}

QVariant TSpreadModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return FGrid.ColumnTitle(section);
}

Qt::ItemFlags TSpreadModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace lens
