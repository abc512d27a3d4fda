// The device tree's view: a QTreeView on TSystemTreeModel that paints the live cells (the Address
// cell's fill and progress strip, the Name cell's menu mark, light check boxes while connected)
// and is the TDeviceTree the plug-ins drive.
#pragma once
#include <QTreeView>
#include <functional>

#include "QVDeviceTree.h"

class TSystemTreeModel;
struct TSystemNode;

class TSystemTreeView : public QTreeView, public TDeviceTree {
    Q_OBJECT
public:
    explicit TSystemTreeView(QWidget* parent = nullptr);
    ~TSystemTreeView() override;

    void SetSystemModel(TSystemTreeModel* model);
    TSystemTreeModel* SystemModel() const { return FModel; }

    // TDeviceTree
    TLinkData* GetNodeData(void* node) override;
    void* AddChild(void* parent, TLinkData* data, int checkState) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void Expand(void* node) override;
    void ClearSelection() override;
    void Select(void* node) override;
    void Repaint() override;

    TSystemNode* FocusedNode() const;
    // The selected nodes in the order they were selected.
    std::vector<TSystemNode*> SelectedNodes() const;
    int SelectedCount() const;
    void SetLightChecks(bool light);
    bool LightChecks() const { return FLightChecks; }

    // A right-button press on a node asks first; false leaves the selection as it is.
    std::function<bool(TSystemNode*)> OnRightPress;
    // Any button press, with the node under the mouse or null.
    std::function<void(TSystemNode*)> OnMousePress;
    // Shown in the empty tree: how a first device comes in.
    QString EmptyText;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    TSystemTreeModel* FModel = nullptr;
    int FUpdates = 0;
    bool FLightChecks = false;
    std::vector<TSystemNode*> FSelectionOrder;
    bool FTrimming = false;
};
