/*
 * Implements a Qt item model over a tree of heap-allocated nodes, with each valid index carrying
 * its node's pointer. A hidden root owns the top-level nodes, but their Parent is null, so Owner
 * and the lookups translate null to that root. Structural changes run between Qt's begin and end
 * calls, or between the layout signals when sorting, so that views and persistent indexes keep up.
 * Records are freed through the derived class's FreeNodeData, after their nodes have left the
 * model. Texts, looks and edits are likewise passed on to virtual methods.
 */
#include "ClsNodeTreeModel.h"

#include <algorithm>

namespace lens {

// The header list is sized from FColumns, which works because FColumns is declared before
// FHeaders. At least one column is kept.
TNodeTreeModel::TNodeTreeModel(int columns, QObject* parent)
    : QAbstractItemModel(parent), FColumns(std::max(columns, 1)), FHeaders(size_t(FColumns)) {}

// The derived part is already gone here, so FreeNodeData can no longer be called; the nodes are
// released, but records still attached would not be. That is why derived lists must call Clear()
// themselves.
TNodeTreeModel::~TNodeTreeModel() = default;

// A linear search among the siblings, so the cost grows with their number, and IndexOf pays it
// too. Gives -1 for a node its owner does not hold; node must not be null.
int TNodeTreeModel::RowOf(const TTreeNode* node) const {
    const TTreeNode* owner = node->Parent ? node->Parent : &FRoot;
    for (size_t row = 0; row < owner->Children.size(); ++row)
        if (owner->Children[row].get() == node)
            return int(row);
    return -1;
}

TTreeNode* TNodeTreeModel::AddChild(TTreeNode* parent, void* data) {
    TTreeNode* owner = Owner(parent);
    const int row = int(owner->Children.size());
    // Qt must be told the row before the child list changes, so the position is worked out first
    // and the node is attached between the two calls.
    beginInsertRows(parent ? IndexOf(parent) : QModelIndex(), row, row);
    auto node = std::make_unique<TTreeNode>();
    node->Data = data;
    // Stays null at the top level instead of pointing to the hidden root; parent() relies on this
    // to return an invalid index.
    node->Parent = parent;
    TTreeNode* added = node.get();
    owner->Children.push_back(std::move(node));
    endInsertRows();
    return added;
}

// Goes depth first, so the children's records are freed before their parent's. The nodes
// themselves are left to their owning pointers.
void TNodeTreeModel::FreeRecords(TTreeNode* node) {
    for (const auto& child : node->Children)
        FreeRecords(child.get());
    if (node->Data)
        FreeNodeData(node->Data);
    node->Data = nullptr;
}

void TNodeTreeModel::DeleteNode(TTreeNode* node) {
    if (!node)
        return;
    TTreeNode* owner = Owner(node->Parent);
    const auto at = std::find_if(owner->Children.begin(), owner->Children.end(),
                                 [node](const auto& child) { return child.get() == node; });
    if (at == owner->Children.end())
        return;
    const int row = int(at - owner->Children.begin());
    beginRemoveRows(node->Parent ? IndexOf(node->Parent) : QModelIndex(), row, row);
    // Taking ownership keeps the subtree alive after its row is gone. The records are freed only
    // after endRemoveRows, when views can no longer reach them through the model.
    std::unique_ptr<TTreeNode> removed = std::move(*at);
    owner->Children.erase(at);
    endRemoveRows();
    FreeRecords(removed.get());
}

// A null argument or a target equal to the node is refused as well. For the two insert modes the
// new parent is the target's parent; for AddChildLast it is the target itself.
bool TNodeTreeModel::MoveTo(TTreeNode* node, TTreeNode* target, TAttachMode mode) {
    if (!node || !target || node == target)
        return false;
    // Climbing from the target to the top finds the node if the target lies beneath it; such a
    // move would cut the subtree off from the root.
    for (const TTreeNode* up = target; up; up = up->Parent)
        if (up == node)
            return false;
    TTreeNode* newParent = mode == TAttachMode::AddChildLast ? target : target->Parent;
    TTreeNode* from = Owner(node->Parent);
    TTreeNode* to = Owner(newParent);
    const int sourceRow = RowOf(node);
    // The destination is counted with the node still in its old place, as beginMoveRows expects.
    int destinationRow = int(to->Children.size());
    if (mode != TAttachMode::AddChildLast)
        destinationRow = RowOf(target) + (mode == TAttachMode::InsertAfter ? 1 : 0);
    // Inserting before itself or directly after itself changes nothing. beginMoveRows would reject
    // both, so they are reported as success here.
    if (from == to && (destinationRow == sourceRow || destinationRow == sourceRow + 1))
        return true; // already there
    const QModelIndex sourceParent = node->Parent ? IndexOf(node->Parent) : QModelIndex();
    const QModelIndex destinationParent = newParent ? IndexOf(newParent) : QModelIndex();
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow, destinationParent, destinationRow))
        return false;
    std::unique_ptr<TTreeNode> moved = std::move(from->Children[size_t(sourceRow)]);
    from->Children.erase(from->Children.begin() + sourceRow);
    // Erasing the node shifted later siblings up by one. Moving A after C in A, B, C, D gives
    // destination 3, reduced to 2 after the erase, and the result is B, C, A, D.
    if (from == to && destinationRow > sourceRow)
        --destinationRow;
    moved->Parent = newParent;
    to->Children.insert(to->Children.begin() + destinationRow, std::move(moved));
    endMoveRows();
    return true;
}

void TNodeTreeModel::Clear() {
    beginResetModel();
    // The nodes outlive the reset, so their records are freed only once the model already reports
    // itself empty.
    std::vector<std::unique_ptr<TTreeNode>> removed = std::move(FRoot.Children);
    FRoot.Children.clear();
    endResetModel();
    for (const auto& node : removed)
        FreeRecords(node.get());
}

void TNodeTreeModel::Refresh() {
    // One signal per node, because a dataChanged range must lie under a single parent.
    for (TTreeNode* node : InTreeOrder())
        emit dataChanged(IndexOf(node, 0), IndexOf(node, FColumns - 1));
    emit headerDataChanged(Qt::Horizontal, 0, FColumns - 1);
}

TTreeNode* TNodeTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

// Null and the hidden root give the invalid index, which is how Qt addresses the top level. The
// row is looked up on each call, so an index kept by the caller can go stale after a change.
QModelIndex TNodeTreeModel::IndexOf(const TTreeNode* node, int column) const {
    if (!node || node == &FRoot)
        return {};
    return createIndex(RowOf(node), column, const_cast<TTreeNode*>(node));
}

std::vector<TTreeNode*> TNodeTreeModel::InTreeOrder() const {
    std::vector<TTreeNode*> nodes;
    std::vector<const TTreeNode*> stack{&FRoot};
    while (!stack.empty()) {
        const TTreeNode* node = stack.back();
        stack.pop_back();
        if (node != &FRoot)
            nodes.push_back(const_cast<TTreeNode*>(node));
        // Children are pushed in reverse so that the first is popped first: A with children A1 and
        // A2, followed by B, comes out as A, A1, A2, B.
        for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child)
            stack.push_back(child->get());
    }
    return nodes;
}

TTreeNode* TNodeTreeModel::PreviousSibling(const TTreeNode* node) const {
    if (!node)
        return nullptr;
    const TTreeNode* owner = node->Parent ? node->Parent : &FRoot;
    const int row = RowOf(node);
    // Covers both the first sibling and a row of -1 for a node that was not found.
    return row > 0 ? owner->Children[size_t(row - 1)].get() : nullptr;
}

TTreeNode* TNodeTreeModel::NextSibling(const TTreeNode* node) const {
    if (!node)
        return nullptr;
    const TTreeNode* owner = node->Parent ? node->Parent : &FRoot;
    const int row = RowOf(node);
    return row >= 0 && size_t(row) + 1 < owner->Children.size() ? owner->Children[size_t(row) + 1].get()
                                                                : nullptr;
}

void TNodeTreeModel::SetHeader(int column, const QString& caption) {
    if (column < 0 || column >= FColumns)
        return;
    FHeaders[size_t(column)] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QModelIndex TNodeTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TTreeNode* owner = parent.isValid() ? NodeOf(parent) : &FRoot;
    if (!owner || row < 0 || column < 0 || column >= FColumns || size_t(row) >= owner->Children.size())
        return {};
    return createIndex(row, column, owner->Children[size_t(row)].get());
}

// The returned index is in column 0, matching rowCount, which reports children only for that
// column.
QModelIndex TNodeTreeModel::parent(const QModelIndex& child) const {
    const TTreeNode* node = NodeOf(child);
    return node && node->Parent ? IndexOf(node->Parent) : QModelIndex();
}

int TNodeTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const TTreeNode* owner = parent.isValid() ? NodeOf(parent) : &FRoot;
    return owner ? int(owner->Children.size()) : 0;
}

int TNodeTreeModel::columnCount(const QModelIndex&) const {
    return FColumns;
}

QVariant TNodeTreeModel::data(const QModelIndex& index, int role) const {
    const TTreeNode* node = NodeOf(index);
    return node ? NodeData(node, index.column(), role) : QVariant();
}

QVariant TNodeTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FColumns)
        return FHeaders[size_t(section)];
    return QAbstractItemModel::headerData(section, orientation, role);
}

Qt::ItemFlags TNodeTreeModel::flags(const QModelIndex& index) const {
    const TTreeNode* node = NodeOf(index);
    // An invalid index stands for the empty area of a view; it accepts drops but nothing else.
    return node ? CellFlags(node, index.column()) : Qt::ItemIsDropEnabled;
}

Qt::ItemFlags TNodeTreeModel::NodeFlags(const TTreeNode*) const {
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
}

// Falls back to NodeFlags, so a derived list overrides this one only where cells of the same node
// differ.
Qt::ItemFlags TNodeTreeModel::CellFlags(const TTreeNode* node, int) const {
    return NodeFlags(node);
}

bool TNodeTreeModel::SetNodeText(TTreeNode*, int, const QString&) {
    return false;
}

// The change is announced only after SetNodeText has accepted it; the default version refuses,
// which makes the model read-only.
bool TNodeTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTreeNode* node = NodeOf(index);
    if (!node || role != Qt::EditRole || !SetNodeText(node, index.column(), value.toString()))
        return false;
    emit dataChanged(index, index);
    return true;
}

// Takes the hidden root or a node and recurses into the children. Nodes change position but not
// address or Parent, which lets sort() find them again by pointer.
void TNodeTreeModel::SortChildren(TTreeNode* owner, int column, Qt::SortOrder order) {
    std::vector<std::pair<QString, std::unique_ptr<TTreeNode>>> keyed;
    for (auto& child : owner->Children) {
        // The text is fetched before the child is moved out, and only once per node. Earlier
        // siblings are already null in the list at this point, so NodeData must not dereference
        // its siblings.
        QString key = NodeData(child.get(), column, Qt::DisplayRole).toString();
        keyed.emplace_back(std::move(key), std::move(child));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [order](const auto& a, const auto& b) {
        const int compared = a.first.localeAwareCompare(b.first);
        // Both directions compare strictly, so equal texts keep their previous order in a
        // descending sort too.
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    owner->Children.clear();
    for (auto& [key, child] : keyed)
        owner->Children.push_back(std::move(child));
    for (auto& child : owner->Children)
        SortChildren(child.get(), column, order);
}

void TNodeTreeModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= FColumns)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal above, since views may create persistent indexes in response to it.
    // The nodes are remembered because rows change in the sort while pointers do not: a node going
    // from row 2 to row 0 gets its new index from IndexOf.
    const QModelIndexList before = persistentIndexList();
    std::vector<TTreeNode*> nodes;
    for (const QModelIndex& index : before)
        nodes.push_back(NodeOf(index));
    SortChildren(&FRoot, column, order);
    QModelIndexList after;
    for (size_t i = 0; i < nodes.size(); ++i)
        after.push_back(nodes[i] ? IndexOf(nodes[i], before[int(i)].column()) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace lens
