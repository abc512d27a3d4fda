// The item model of the program's tree lists: nodes that each carry one pointer to a record of
// their list, which the list frees with the node, as the tree lists' free-node event does. The
// lists derive from it and give the texts and looks of their records. Main thread only.
#pragma once
#include <QAbstractItemModel>
#include <memory>
#include <vector>

namespace lens {

struct TTreeNode {
    void* Data = nullptr;
    TTreeNode* Parent = nullptr; // null on a top-level node
    std::vector<std::unique_ptr<TTreeNode>> Children;
};

// Where a moved node goes, relative to the target node.
enum class TAttachMode { InsertBefore, InsertAfter, AddChildLast };
// Where a drop lands on its target node.
enum class TDropPlace { Above, On, Below, None };

class TNodeTreeModel : public QAbstractItemModel {
public:
    explicit TNodeTreeModel(int columns = 1, QObject* parent = nullptr);
    ~TNodeTreeModel() override; // derived lists call Clear() in their own destructor

    // Appends a node under parent (null: at the top level) holding data.
    TTreeNode* AddChild(TTreeNode* parent, void* data);
    // Deletes the node and its children, freeing their records.
    void DeleteNode(TTreeNode* node);
    // Moves node to target; false (nothing moved) for a target inside the node itself.
    bool MoveTo(TTreeNode* node, TTreeNode* target, TAttachMode mode);
    // Deletes every node in one reset.
    void Clear();
    // Every node's texts and looks are asked again.
    void Refresh();

    const std::vector<std::unique_ptr<TTreeNode>>& TopLevel() const { return FRoot.Children; }
    TTreeNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TTreeNode* node, int column = 0) const;
    // The nodes in tree order: depth first, each node's children in order.
    std::vector<TTreeNode*> InTreeOrder() const;
    TTreeNode* PreviousSibling(const TTreeNode* node) const;
    TTreeNode* NextSibling(const TTreeNode* node) const;
    int RowOf(const TTreeNode* node) const; // its place among its siblings

    void SetHeader(int column, const QString& caption);
    // Whether every node's record is a channel entry (TDAQData_Info) that the analysis windows
    // may take from a drag; a list of other records says no.
    virtual bool HoldsChannelEntries() const { return false; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Sorts the top-level nodes and each node's children (stable) by the display text of column.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

protected:
    // The record of a node that is deleted.
    virtual void FreeNodeData(void* data) = 0;
    virtual QVariant NodeData(const TTreeNode* node, int column, int role) const = 0;
    // Selectable and enabled; a list adds dragging where its nodes may be dragged.
    virtual Qt::ItemFlags NodeFlags(const TTreeNode* node) const;
    // The flags of one cell; the node's flags unless a list makes cells editable.
    virtual Qt::ItemFlags CellFlags(const TTreeNode* node, int column) const;
    // A text edited in place; false (nothing changed) unless the list takes it.
    virtual bool SetNodeText(TTreeNode* node, int column, const QString& text);

private:
    TTreeNode* Owner(TTreeNode* parent) { return parent ? parent : &FRoot; }
    void FreeRecords(TTreeNode* node);
    void SortChildren(TTreeNode* owner, int column, Qt::SortOrder order);

    TTreeNode FRoot;
    int FColumns;
    std::vector<QString> FHeaders;
};

// A node's record as its list's type.
template <typename T> T* Record(const TTreeNode* node) {
    return node ? static_cast<T*>(node->Data) : nullptr;
}

} // namespace lens
