// The grid's tree view. A row's height follows its tag's parameter type, never its data, so a change
// of cells repaints them without the tree view's height refresh (which asks every cell of every
// changed row for its size hint: most of the main thread's cost of a pass over a large grid). Only
// the changed cells are repainted, not the whole viewport.
#pragma once
#include <QTreeView>

class TGridTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
