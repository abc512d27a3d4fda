/*
 * Shows status records as tree rows whose cells carry a pointer to their record. Reset must lay
 * out the columns before AddNode appends rows, because a row gets as many cells as there are
 * columns at that moment. Record reads the pointer back from an index. No record is copied, so the
 * records must outlive their rows or the tree must be emptied first.
 */
#include "ClsIOStatusTree.h"

#include <QHeaderView>
#include <QStandardItemModel>

#include "../device/ClsStatusRecords.h"

namespace {
constexpr int RecordRole = Qt::UserRole + 1;
}

TIOStatusTree::TIOStatusTree(QWidget* parent) : QTreeView(parent), FModel(new QStandardItemModel(this)) {
    setModel(FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIndentation(14);
    setUniformRowHeights(true);
    setRootIsDecorated(true);
    header()->setFixedHeight(20);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignCenter);
}

void TIOStatusTree::Clear() {
    // Removes rows only; the columns and captions stay, so nodes can be added again without Reset.
    FModel->removeRows(0, FModel->rowCount());
}

void TIOStatusTree::Reset(int points, int width) {
    FModel->clear();
    FModel->setColumnCount(points + 1);
    QStringList captions{QString()};
    for (int c = 1; c <= points; ++c)
        captions << QString::number(c);
    FModel->setHorizontalHeaderLabels(captions);
    setColumnWidth(0, 20);
    for (int c = 1; c <= points; ++c)
        setColumnWidth(c, width);
}

QStandardItem* TIOStatusTree::AddNode(QStandardItem* parent, const TStatusDisp* record) {
    QList<QStandardItem*> cells;
    for (int c = 0; c < FModel->columnCount(); ++c) {
        auto* cell = new QStandardItem;
        // Set on every cell of the row, so that Record works for an index in any column.
        cell->setData(QVariant::fromValue(quintptr(record)), RecordRole);
        cell->setEditable(false);
        cells << cell;
    }
    QStandardItem* under = parent ? parent : FModel->invisibleRootItem();
    under->appendRow(cells);
    // Axis and header captions run over the empty point columns.
    if (!record || !record->Items)
        setFirstColumnSpanned(under->rowCount() - 1, under->index(), true);
    return cells.front();
}

int TIOStatusTree::PointColumns() const {
    // Leaves out the caption column; a model without columns gives 0, not -1.
    return std::max(0, FModel->columnCount() - 1);
}

const TStatusDisp* TIOStatusTree::Record(const QModelIndex& index) {
    return index.isValid() ? reinterpret_cast<const TStatusDisp*>(index.data(RecordRole).value<quintptr>())
                           : nullptr;
}
