/*
 * Hides message rows by the source model's shown flag and paints a checkered background over the
 * rest.
 */
#include "ClsMessageFilterModel.h"

#include <QColor>

#include "ClsMessageListModel.h"

TMessageFilterModel::TMessageFilterModel(TMessageListModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), FSource(source) {
    setSourceModel(source);
    setDynamicSortFilter(false);
    // The dynamic filter is off, so changed flags take effect through this signal.
    connect(source, &TMessageListModel::visibilityChanged, this, [this] { invalidateRowsFilter(); });
}

bool TMessageFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return FSource->IsVisible(sourceRow);
}

QVariant TMessageFilterModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::BackgroundRole && index.isValid()) {
        // index.row() counts visible rows, so hidden ones don't break the pattern.
        if (index.column() % 2 == 1 && index.row() % 2 == 1)
            return {};
        return QColor(225, 240, 255);
    }
    return QSortFilterProxyModel::data(index, role);
}
