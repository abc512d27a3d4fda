// The tree of the I/O status grid: nodes of the device's status records in a first caption column
// and point columns; a device fills it, the I/O status window draws and switches its cells.
#pragma once
#include <QTreeView>

struct TStatusDisp;
class QStandardItem;
class QStandardItemModel;

class TIOStatusTree : public QTreeView {
public:
    explicit TIOStatusTree(QWidget* parent = nullptr);
    // Empties the tree and makes its columns: the caption column and points columns of the width.
    void Reset(int points, int width);
    // A node of the record below the parent node (null: a top-level node); the record stays the caller's.
    QStandardItem* AddNode(QStandardItem* parent, const TStatusDisp* record);
    // Empties the tree (its records are the device's).
    void Clear();
    // Point columns per row.
    int PointColumns() const;
    // The record of the index's row, or null.
    static const TStatusDisp* Record(const QModelIndex& index);
    QStandardItemModel* Model() const { return FModel; }

private:
    QStandardItemModel* FModel;
};
