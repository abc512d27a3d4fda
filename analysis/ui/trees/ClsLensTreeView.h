// The program's tree list: a tree view over a node model, with multi-selection of whole rows and
// the program's drag contract. A drag carries nothing: the receiver takes the drag's source,
// checks that it is one of these trees and reads its selected nodes in tree order.
#pragma once
#include <QTreeView>
#include <functional>
#include <vector>

#include "ClsNodeTreeModel.h"

class QDropEvent;

namespace lens {

class TLensTreeView : public QTreeView {
    Q_OBJECT
public:
    // The drag's one format: a marker without content.
    static constexpr const char* DragFormat = "application/x-quorlens-nodes";

    explicit TLensTreeView(QWidget* parent = nullptr);

    void SetNodeModel(TNodeTreeModel* model);
    TNodeTreeModel* NodeModel() const { return FModel; }
    // The selected nodes in tree order.
    std::vector<TTreeNode*> SelectedNodes() const;
    TTreeNode* FirstSelected() const;
    // The node under a point of the viewport and where on it a drop would land.
    TTreeNode* NodeAt(const QPoint& pos, TDropPlace* place = nullptr) const;

    // The tree a drag comes from, or null when it is none of the program's trees.
    static TLensTreeView* SourceTree(QObject* source);
    static TLensTreeView* DragSource(const QDropEvent* event);

    // A drop of a drag from source at a point of the viewport, as the drop event hands it on;
    // false when the list refuses the source.
    bool DropFrom(QObject* source, const QPoint& pos);

    // The list's part: which source trees it takes (none when not set), and the drop.
    std::function<bool(TLensTreeView* source)> OnDragOver;
    std::function<void(TLensTreeView* source, TTreeNode* target, TDropPlace place)> OnDragDrop;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool Takes(QObject* source) const;

    TNodeTreeModel* FModel = nullptr;
};

} // namespace lens
