/*
 * Keeps the device rows as a tree of nodes, each owned by its parent's Children, and serves them
 * to Qt views through indexes whose internal pointer is the node. Cell contents are computed on
 * request: Facts gathers a node's state and FLook turns it into text and colours. FLive lists the
 * nodes added and not yet freed, so a handle from outside can be tested before use. Rows enter
 * through AddNode and leave through DeleteNode, which parks the subtree in FFreeing while
 * OnFreeNode runs on its nodes.
 */
#include "ClsSystemTreeModel.h"

#include <QFont>
#include <QIcon>
#include <QSize>
#include <algorithm>
#include <exception>
#include <pugixml.hpp>

#include "ClsTrace.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

// Defined here because the header only declares TLinkData and xml_document; the unique_ptr members
// need the complete types to destroy them.
TSystemNode::TSystemNode() = default;
TSystemNode::~TSystemNode() = default;

int TSystemNode::Row() const {
    if (!Parent)
        return 0;
    const auto& siblings = Parent->Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

int TSystemNode::Level() const {
    // Starts at -1 so that the step to the invisible root is not counted: a top row gives 0, its
    // child 1, and max lifts the root's own -1 to 0.
    int level = -1;
    for (const TSystemNode* n = Parent; n; n = n->Parent)
        ++level;
    return std::max(level, 0);
}

TSystemTreeModel::TSystemTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FRoot(std::make_unique<TSystemNode>()) {}

// Nodes still present are destroyed along with FRoot without OnFreeNode being called; whoever
// relies on that call has to run ClearAll beforehand.
TSystemTreeModel::~TSystemTreeModel() {
    OnFreeNode = nullptr;
    OnCheck = nullptr;
}

TSystemNode* TSystemTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TSystemNode*>(index.internalPointer()) : FRoot.get();
}

QModelIndex TSystemTreeModel::IndexOf(const TSystemNode* node, int column) const {
    if (!node || node == FRoot.get() || !node->Parent || !Contains(node))
        return {};
    return createIndex(node->Row(), column, const_cast<TSystemNode*>(node));
}

// Looks the address up without dereferencing it. The invisible root is never in FLive, so it does
// not count as contained.
bool TSystemTreeModel::Contains(const void* node) const {
    return node && FLive.count(node) > 0;
}

QModelIndex TSystemTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TSystemNode* p = NodeOf(parent);
    if (row < 0 || column < 0 || column >= ColumnCount || row >= static_cast<int>(p->Children.size()))
        return {};
    return createIndex(row, column, p->Children[static_cast<size_t>(row)].get());
}

QModelIndex TSystemTreeModel::parent(const QModelIndex& child) const {
    const TSystemNode* n = NodeOf(child);
    if (!child.isValid() || !n->Parent || n->Parent == FRoot.get())
        return {};
    return createIndex(n->Parent->Row(), 0, n->Parent);
}

int TSystemTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(NodeOf(parent)->Children.size());
}

int TSystemTreeModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

Qt::ItemFlags TSystemTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TSystemTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size())
        return FTitles[section];
    return {};
}

TNodeFacts TSystemTreeModel::Facts(const TSystemNode* node) const {
    TNodeFacts facts;
    facts.Data = node->Data;
    facts.Level = node->Level();
    facts.Row = node->Row();
    facts.ChildCount = static_cast<int>(node->Children.size());
    // Points into the node, so the facts must not be kept longer than the node lives.
    facts.KeptId = node->Kept ? &node->KeptId : nullptr;
    return facts;
}

// Only mode 2 has tall rows: there a record with an empty name and no Pinz has role -1 and gets
// 35, but with TreeRole 1 it gets 20.
int TSystemTreeModel::RowHeight(const TSystemNode* node) const {
    const TLinkData* d = node->Data;
    const int role = d && d->Pinz ? d->Pinz->TreeRole : -1;
    const bool tall = d && (role == 3 || (d->Name.empty() && role != 1));
    return tall && FShowMode == 2 ? 35 : 20;
}

QVariant TSystemTreeModel::CellData(const TSystemNode* node, int column, int role) const {
    const TNodeFacts facts = Facts(node);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(FLook.Text(facts, column));
    case Qt::ForegroundRole:
        return FLook.TextColour(facts, column);
    case Qt::FontRole:
        if (FLook.Bold(facts, column)) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::DecorationRole:
        if (column == 0 && FImages && node->Data && node->Data->Index >= 0 &&
            node->Data->Index < static_cast<int>(FImages->size()))
            return QIcon((*FImages)[static_cast<size_t>(node->Data->Index)]);
        return {};
    case Qt::CheckStateRole:
        return column == 0 ? QVariant(static_cast<int>(node->Check)) : QVariant();
    case Qt::SizeHintRole:
        return QSize(-1, RowHeight(node));
    case LinkRecordRole:
        return QVariant::fromValue(static_cast<void*>(node->Data));
    default:
        return {};
    }
}

QVariant TSystemTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const TSystemNode* node = NodeOf(index);
    // An exception must not travel on into the Qt code that asked for the cell; the cell shows
    // Error in red instead, and other roles give no value.
    try {
        return CellData(node, index.column(), role);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TfrmMySystem::vstGetText", "%s", e.what());
        if (role == Qt::DisplayRole)
            return QStringLiteral("Error");
        if (role == Qt::ForegroundRole)
            return QColor(Qt::red);
        return {};
    }
}

bool TSystemTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != 0)
        return false;
    TSystemNode* node = NodeOf(index);
    const auto state = static_cast<Qt::CheckState>(value.toInt());
    // With a handler set, the click alone changes nothing: the handler has to call SetCheck. The
    // result is true either way, as SetCheck sends dataChanged itself when the state really
    // changes.
    if (OnCheck)
        OnCheck(node, state);
    else
        SetCheck(node, state);
    return true;
}

void TSystemTreeModel::SetCheck(TSystemNode* node, Qt::CheckState state) {
    if (!Contains(node) || node->Check == state)
        return;
    node->Check = state;
    const QModelIndex i = IndexOf(node);
    emit dataChanged(i, IndexOf(node, ColumnCount - 1));
}

TSystemNode* TSystemTreeModel::AddNode(TSystemNode* parent, TLinkData* data, std::unique_ptr<TLinkData> own,
                                       bool checked) {
    if (!parent)
        parent = FRoot.get();
    auto node = std::make_unique<TSystemNode>();
    node->Parent = parent;
    node->Own = std::move(own);
    node->Data = data ? data : node->Own.get();
    node->Check = checked ? Qt::Checked : Qt::Unchecked;
    TSystemNode* added = node.get();
    const int row = static_cast<int>(parent->Children.size());
    beginInsertRows(parent == FRoot.get() ? QModelIndex() : IndexOf(parent), row, row);
    parent->Children.push_back(std::move(node));
    // Registered before endInsertRows, since views react to that call and IndexOf gives no index
    // for a node missing from FLive.
    FLive.insert(added);
    endInsertRows();
    if (added->Data)
        added->Data->Node = added;
    if (parent != FRoot.get()) // the parent's child count shows in its Status column
        emit dataChanged(IndexOf(parent), IndexOf(parent, ColumnCount - 1));
    return added;
}

void TSystemTreeModel::Forget(TSystemNode* node) {
    FLive.erase(node);
}

// Empties Children from the front, each child's subtree first, so the node's children are gone
// when OnFreeNode gets it. Forget comes after the handler, which therefore still finds the node
// with Contains; the caller then destroys the node itself.
void TSystemTreeModel::FreeSubtree(TSystemNode* node) {
    while (!node->Children.empty()) {
        FreeSubtree(node->Children.front().get());
        node->Children.erase(node->Children.begin());
    }
    if (OnFreeNode)
        OnFreeNode(node);
    Forget(node);
}

void TSystemTreeModel::DeleteNode(TSystemNode* node) {
    if (!Contains(node) || !node->Parent)
        return;
    TSystemNode* parent = node->Parent;
    const int row = node->Row();
    beginRemoveRows(parent == FRoot.get() ? QModelIndex() : IndexOf(parent), row, row);
    // Parked rather than destroyed: ObjectInUse goes on searching the subtree while it is freed,
    // so an object still held by one of its nodes counts as in use. The views have dropped the row
    // by the time OnFreeNode runs.
    FFreeing.push_back(std::move(parent->Children[static_cast<size_t>(row)]));
    parent->Children.erase(parent->Children.begin() + row);
    endRemoveRows();
    if (parent != FRoot.get())
        emit dataChanged(IndexOf(parent), IndexOf(parent, ColumnCount - 1));
    TSystemNode* taken = FFreeing.back().get();
    FreeSubtree(taken);
    // Searched by address because OnFreeNode may itself delete nodes and so change FFreeing; this
    // entry need not be the last one any more.
    const auto it =
        std::find_if(FFreeing.begin(), FFreeing.end(), [&](const auto& p) { return p.get() == taken; });
    if (it != FFreeing.end())
        FFreeing.erase(it);
}

void TSystemTreeModel::ClearAll() {
    while (!FRoot->Children.empty())
        DeleteNode(FRoot->Children.front().get());
}

bool TSystemTreeModel::MoveNode(TSystemNode* node, int row) {
    if (!Contains(node) || !node->Parent)
        return false;
    TSystemNode* parent = node->Parent;
    const int from = node->Row();
    const int count = static_cast<int>(parent->Children.size());
    if (row < 0 || row >= count || row == from)
        return false;
    const QModelIndex p = parent == FRoot.get() ? QModelIndex() : IndexOf(parent);
    // Qt wants the row in front of which the node lands, counted before the move: from 1 to 3
    // passes 4, from 3 to 1 passes 1. The insert below uses the final row, as the node has been
    // erased by then.
    if (!beginMoveRows(p, from, from, p, row > from ? row + 1 : row))
        return false;
    auto taken = std::move(parent->Children[static_cast<size_t>(from)]);
    parent->Children.erase(parent->Children.begin() + from);
    parent->Children.insert(parent->Children.begin() + row, std::move(taken));
    endMoveRows();
    Refresh(); // root rows show their position
    return true;
}

void TSystemTreeModel::SortRoots(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount || FRoot->Children.size() < 2)
        return;
    // Sent before the persistent indexes are read, because views may create some in response to
    // this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::pair<std::string, TSystemNode*>> keyed;
    for (const auto& child : FRoot->Children) {
        std::string text;
        // Keys are taken while the rows still have their old positions, and compare as plain
        // strings, so 10 sorts before 9. A text that fails sorts as Error, the same word its cell
        // shows.
        try {
            text = FLook.Text(Facts(child.get()), column);
        } catch (const std::exception&) {
            text = "Error";
        }
        keyed.emplace_back(std::move(text), child.get());
    }
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<TSystemNode*, int>> old;
    for (const QModelIndex& i : before)
        old.emplace_back(NodeOf(i), i.column());
    std::stable_sort(keyed.begin(), keyed.end(), [order](const auto& a, const auto& b) {
        return order == Qt::AscendingOrder ? a.first < b.first : a.first > b.first;
    });
    std::vector<std::unique_ptr<TSystemNode>> sorted;
    // Ownership moves over in key order; entries already moved are null and match no node.
    for (auto& [text, node] : keyed)
        for (auto& child : FRoot->Children)
            if (child.get() == node)
                sorted.push_back(std::move(child));
    FRoot->Children = std::move(sorted);
    QModelIndexList after;
    for (const auto& [node, column] : old)
        after.push_back(IndexOf(node, column));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TSystemTreeModel::NodeCount() const {
    return static_cast<int>(AllNodes().size());
}

namespace {
void Collect(const TSystemNode* node, std::vector<TSystemNode*>& out) {
    for (const auto& child : node->Children) {
        out.push_back(child.get());
        Collect(child.get(), out);
    }
}

// Skips except itself but still searches its children.
bool StandsFor(const TSystemNode* node, const TPinzQV* object, const TSystemNode* except) {
    if (node != except && node->Data && node->Data->Pinz == object)
        return true;
    for (const auto& child : node->Children)
        if (StandsFor(child.get(), object, except))
            return true;
    return false;
}
} // namespace

std::vector<TSystemNode*> TSystemTreeModel::AllNodes() const {
    std::vector<TSystemNode*> nodes;
    Collect(FRoot.get(), nodes);
    return nodes;
}

bool TSystemTreeModel::ObjectInUse(const TPinzQV* object, const TSystemNode* except) const {
    // Without this, a null object would match any record that has no Pinz.
    if (!object)
        return false;
    if (StandsFor(FRoot.get(), object, except))
        return true;
    for (const auto& taken : FFreeing)
        if (StandsFor(taken.get(), object, except))
            return true;
    return false;
}

// dataChanged covers cells of one parent, hence one signal for the top level and one for each node
// with children. An empty tree has no last row to name.
void TSystemTreeModel::Refresh() {
    if (FRoot->Children.empty())
        return;
    // One signal per level would be exact; the views repaint what they show either way.
    emit dataChanged(index(0, 0), index(static_cast<int>(FRoot->Children.size()) - 1, ColumnCount - 1));
    for (TSystemNode* node : AllNodes())
        if (!node->Children.empty())
            emit dataChanged(index(0, 0, IndexOf(node)), index(static_cast<int>(node->Children.size()) - 1,
                                                               ColumnCount - 1, IndexOf(node)));
}

void TSystemTreeModel::SetTexts(const TTList<std::string>* texts) {
    FTexts = texts;
    FLook = TNodeLook(texts);
    Refresh();
}

void TSystemTreeModel::SetHeaderTexts(const QStringList& titles) {
    FTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// The vector is not copied: it must stay alive while it is set here, and CellData checks Index
// against its current size at each request. The layout signals make views ask for the size hints
// again.
void TSystemTreeModel::SetImages(const std::vector<QPixmap>* images, int showMode) {
    FImages = images;
    FShowMode = showMode;
    emit layoutAboutToBeChanged();
    emit layoutChanged(); // row heights follow the mode
}
