/*
 * Lets nodes be dragged between trees without the drag carrying any data. startDrag sends an empty
 * marker; the receiving tree finds the source through the event and asks OnDragOver whether it
 * takes it. On release DropFrom works out the target node and the place on it and hands both to
 * OnDragDrop. Nothing here changes the node model: that is left to the handler.
 */
#include "ClsLensTreeView.h"

#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <algorithm>
#include <cmath>

namespace lens {

TLensTreeView::TLensTreeView(QWidget* parent) : QTreeView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void TLensTreeView::SetNodeModel(TNodeTreeModel* model) {
    FModel = model;
    setModel(model);
}

std::vector<TTreeNode*> TLensTreeView::SelectedNodes() const {
    std::vector<TTreeNode*> selected;
    if (!FModel || !selectionModel())
        return selected;
    // Walks the whole model, because the selection model lists its indexes in no sorted order and
    // callers rely on tree order.
    for (TTreeNode* node : FModel->InTreeOrder())
        if (selectionModel()->isSelected(FModel->IndexOf(node)))
            selected.push_back(node);
    return selected;
}

TTreeNode* TLensTreeView::FirstSelected() const {
    const std::vector<TTreeNode*> selected = SelectedNodes();
    return selected.empty() ? nullptr : selected.front();
}

TTreeNode* TLensTreeView::NodeAt(const QPoint& pos, TDropPlace* place) const {
    const QModelIndex index = indexAt(pos);
    TTreeNode* node = FModel ? FModel->NodeOf(index) : nullptr;
    if (place) {
        *place = TDropPlace::None;
        if (node) {
            // The margins of the item view's own drop indicator.
            const QRect rect = visualRect(index);
            // A row 22 pixels high gives 22 / 5.5 = 4: offsets 0 to 3 from the top are Above, 4 to
            // 17 On and 18 to 21 Below.
            const int margin = std::clamp(int(std::lround(rect.height() / 5.5)), 2, 12);
            if (pos.y() - rect.top() < margin)
                *place = TDropPlace::Above;
            else if (rect.bottom() - pos.y() < margin)
                *place = TDropPlace::Below;
            else
                *place = TDropPlace::On;
        }
    }
    return node;
}

TLensTreeView* TLensTreeView::SourceTree(QObject* source) {
    return qobject_cast<TLensTreeView*>(source);
}

TLensTreeView* TLensTreeView::DragSource(const QDropEvent* event) {
    return event ? SourceTree(event->source()) : nullptr;
}

bool TLensTreeView::Takes(QObject* source) const {
    // A drag from another application has a null source; the cast then gives null and the drag is
    // refused.
    TLensTreeView* tree = SourceTree(source);
    return tree && OnDragOver && OnDragOver(tree);
}

bool TLensTreeView::DropFrom(QObject* source, const QPoint& pos) {
    if (!Takes(source))
        return false;
    // Released on empty space, the drop still reaches the handler, with a null target and the
    // place None.
    TDropPlace place = TDropPlace::None;
    TTreeNode* target = NodeAt(pos, &place);
    if (OnDragDrop)
        OnDragDrop(SourceTree(source), target, place);
    return true;
}

void TLensTreeView::startDrag(Qt::DropActions supportedActions) {
    const QModelIndexList indexes = selectedIndexes();
    // One draggable index is enough to start, while the receiver reads the whole selection.
    if (indexes.isEmpty() || std::none_of(indexes.begin(), indexes.end(), [](const QModelIndex& i) {
            return i.flags() & Qt::ItemIsDragEnabled;
        }))
        return;
    auto* drag = new QDrag(this);
    auto* marker = new QMimeData;
    marker->setData(DragFormat, {});
    drag->setMimeData(marker);
    // The result is ignored on purpose: QAbstractItemView's own startDrag would remove the
    // selected rows after a move, but here the handler decides what happens to the nodes.
    drag->exec(supportedActions, defaultDropAction());
}

void TLensTreeView::dragEnterEvent(QDragEnterEvent* event) {
    if (Takes(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TLensTreeView::dragMoveEvent(QDragMoveEvent* event) {
    if (!Takes(event->source())) {
        event->ignore();
        return;
    }
    // The base class judges the event by the model's formats and may ignore it, so the acceptance
    // has to come after this call.
    QTreeView::dragMoveEvent(event); // the drop indicator and auto-scroll
    event->acceptProposedAction();
}

void TLensTreeView::dropEvent(QDropEvent* event) {
    if (DropFrom(event->source(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
    // The base dropEvent is not called, so its clean-up is done here: scrolling stops, the
    // dragging state ends and the repaint clears the drop indicator.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

} // namespace lens
