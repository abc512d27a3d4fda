// The plumbing of the projects area's tree models: nodes owning their children (each with Parent
// and Children, a vector of unique_ptr), the model indexes over them, and inserting and taking out
// nodes with the model's notifications. A model derives from it and supplies data() and flags().
#pragma once
#include <QAbstractItemModel>
#include <functional>
#include <memory>
#include <vector>

// The position of a node among its parent's children (0 for the root).
template <typename TNode> int NodeRow(const TNode* node) {
    if (!node || !node->Parent)
        return 0;
    const auto& siblings = node->Parent->Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == node)
            return static_cast<int>(i);
    return 0;
}

template <typename TNode, int Columns> class TTreeModelBase : public QAbstractItemModel {
public:
    explicit TTreeModelBase(QObject* parent) : QAbstractItemModel(parent), FRoot(std::make_unique<TNode>()) {}

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        const TNode* p = parent.isValid() ? NodeOf(parent) : FRoot.get();
        if (row < 0 || column < 0 || column >= Columns || row >= static_cast<int>(p->Children.size()))
            return {};
        return this->createIndex(row, column, p->Children[static_cast<size_t>(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        const TNode* n = NodeOf(child);
        if (!n || !n->Parent || n->Parent == FRoot.get())
            return {};
        return this->createIndex(NodeRow(n->Parent), 0, n->Parent);
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        const TNode* p = parent.isValid() ? NodeOf(parent) : FRoot.get();
        return static_cast<int>(p->Children.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return Columns; }

    TNode* Root() const { return FRoot.get(); }
    // The node of an index; null for an invalid one.
    static TNode* NodeOf(const QModelIndex& index) {
        return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : nullptr;
    }
    QModelIndex IndexOf(const TNode* node, int column = 0) const {
        if (!node || node == FRoot.get() || !node->Parent)
            return {};
        return this->createIndex(NodeRow(node), column, const_cast<TNode*>(node));
    }
    // Every node depth first, each before its children.
    std::vector<TNode*> AllNodes() const {
        std::vector<TNode*> nodes;
        const std::function<void(TNode*)> walk = [&](TNode* n) {
            for (const auto& child : n->Children) {
                nodes.push_back(child.get());
                walk(child.get());
            }
        };
        walk(FRoot.get());
        return nodes;
    }

protected:
    // Appends a node below parent (the root when null).
    TNode* InsertNode(TNode* parent, std::unique_ptr<TNode> node) {
        if (!parent)
            parent = FRoot.get();
        node->Parent = parent;
        TNode* added = node.get();
        const int row = static_cast<int>(parent->Children.size());
        this->beginInsertRows(IndexOf(parent), row, row);
        parent->Children.push_back(std::move(node));
        this->endInsertRows();
        return added;
    }
    // Takes a node out of the tree; the caller frees it.
    std::unique_ptr<TNode> TakeNode(TNode* node) {
        TNode* parent = node->Parent;
        const int row = NodeRow(node);
        this->beginRemoveRows(IndexOf(parent), row, row);
        std::unique_ptr<TNode> taken = std::move(parent->Children[static_cast<size_t>(row)]);
        parent->Children.erase(parent->Children.begin() + row);
        this->endRemoveRows();
        taken->Parent = nullptr;
        return taken;
    }
    // Takes every node out at once.
    std::vector<std::unique_ptr<TNode>> TakeAll() {
        this->beginResetModel();
        std::vector<std::unique_ptr<TNode>> roots = std::move(FRoot->Children);
        FRoot->Children.clear();
        this->endResetModel();
        return roots;
    }

    std::unique_ptr<TNode> FRoot;
};
