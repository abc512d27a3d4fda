/*
 * Answers the views' questions about each project tree row from its record, and adds, finds and
 * frees rows. data() resolves the index and hands it to Cell(), which reads the record at the
 * moment of asking; whoever changes a record or its status word must call Refresh() to have the
 * row repainted. Texts and pictures are borrowed pointers that must stay valid while set here.
 * Rows removed by DeleteNode() or Clear() pass through FreeSubtree(), so OnFreeNode sees each of
 * them.
 */
#include "ClsProjectTreeModel.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QWidget>

#include "_HPinDevice.h"
#include "QVColors.h"

namespace {
// Project texts of the status words 0 to 3, the missing file of status 4.
constexpr int StatusTexts[] = {66, 67, 68, 69};
constexpr int MissingFileText = 70;
const QColor Lime(0, 255, 0);
const QColor Yellow(255, 255, 0);

// The record only points to its status word, so each call reads the current value; -1, for no
// record or no word, matches no status case.
int32_t StatusOf(const TProjectNode* node) {
    return node->Data && node->Data->Status ? *node->Data->Status : -1;
}

bool TallKind(int32_t kind) {
    return kind == pnProject || kind == pnWorkSpaces || kind == pnWorkSpace || kind == pnTool ||
           kind == pnView;
}
} // namespace

TProjectNode::TProjectNode() = default;
TProjectNode::~TProjectNode() = default;

TProjectTreeModel::TProjectTreeModel(QObject* parent) : TTreeModelBase(parent) {}

TProjectTreeModel::~TProjectTreeModel() {
    // Rows still held now go without OnFreeNode, since the handlers are dropped first; call
    // Clear() beforehand if the handler has to see them.
    OnFreeNode = nullptr;
    OnChecking = nullptr;
}

// Compares addresses without dereferencing node, so a pointer to a row that may already be freed
// can be asked about.
bool TProjectTreeModel::Contains(const TProjectNode* node) const {
    if (!node)
        return false;
    for (const TProjectNode* n : AllNodes())
        if (n == node)
            return true;
    return false;
}

Qt::ItemFlags TProjectTreeModel::flags(const QModelIndex& index) const {
    const TProjectNode* node = NodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (node->Checkable && index.column() == colType)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void TProjectTreeModel::SetHeaderTexts(const QStringList& titles) {
    FTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

QVariant TProjectTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size())
        return FTitles[section];
    return {};
}

std::string TProjectTreeModel::Text(int entry) const {
    return FTexts && entry < FTexts->count ? (*FTexts)[entry] : std::string();
}

// Status 2, for example, gives text 68, and 5 shares the text of 0. Status 4 stays empty here
// because Cell() puts its message into the File column.
std::string TProjectTreeModel::StatusText(const TProjectNode* node) const {
    const int32_t status = StatusOf(node);
    if (status >= 0 && status <= 3)
        return Text(StatusTexts[status]);
    return status == 5 ? Text(StatusTexts[0]) : std::string();
}

void TProjectTreeModel::SetImages(const std::vector<QPixmap>* images, int pictureHeight) {
    emit layoutAboutToBeChanged(); // the row heights change with the pictures
    FImages = images;
    FPictureHeight = pictureHeight;
    emit layoutChanged();
}

int TProjectTreeModel::RowHeight(const TProjectNode* node) const {
    if (!TallKind(node->Kind()))
        return DefaultHeight;
    // With pictures 32 pixels high a tall row gets 34; without pictures every row is 20.
    return FImages ? FPictureHeight + 2 : DefaultHeight;
}

QVariant TProjectTreeModel::data(const QModelIndex& index, int role) const {
    const TProjectNode* node = NodeOf(index);
    return node && node->Data ? Cell(node, index.column(), role) : QVariant();
}

QVariant TProjectTreeModel::Cell(const TProjectNode* node, int column, int role) const {
    const TProjectInfo& d = *node->Data;
    const bool tool = d.Kind == pnTool;
    switch (role) {
    case Qt::DisplayRole:
        if (column == colType)
            return QString::fromStdString(d.Caption);
        if (column == colStatus)
            return tool ? QString::fromStdString(StatusText(node)) : QString();
        // A view with a window shows the window's current title; without one it falls through to
        // the record's FileText.
        if (d.Kind == pnView && d.ViewWindow)
            return d.ViewWindow->windowTitle();
        if (tool) {
            const int32_t status = StatusOf(node);
            if (status == 4)
                return QString::fromStdString(Text(MissingFileText));
            return status == 5 || !d.Pinz ? QString() : QString::fromUtf8(d.Pinz->Description);
        }
        return QString::fromStdString(d.FileText);
    case Qt::DecorationRole: {
        if (column != colType || !FImages)
            return {};
        // The project is tested first, then all kinds up to pnHiddenSecond share picture 1, so the
        // order of the kind values matters. Other kinds bring their own index, and one out of
        // range shows no picture.
        const int picture = d.Kind == pnProject ? 0 : d.Kind <= pnHiddenSecond ? 1 : d.ImageIndex;
        if (picture < 0 || picture >= static_cast<int>(FImages->size()))
            return {};
        return (*FImages)[static_cast<size_t>(picture)];
    }
    case Qt::FontRole: {
        const bool group = d.Kind >= pnWorkSpaces && d.Kind <= pnHiddenSecond;
        const bool bold = d.Kind == pnProject || (group && !node->Children.empty());
        if (!bold || (tool && column == colFile))
            return {};
        QFont font;
        font.setBold(true);
        return font;
    }
    case Qt::ForegroundRole:
        if (!tool)
            return QColor(Qt::black);
        return column == colFile && StatusOf(node) == 4 ? QColor(Qt::red) : Navy;
    case Qt::CheckStateRole:
        return node->Checkable && column == colType ? QVariant(int(node->Check)) : QVariant();
    case Qt::SizeHintRole:
        return QSize(-1, RowHeight(node));
    case StatusFillRole:
        if (!tool || column != colStatus)
            return {};
        switch (StatusOf(node)) {
        case 0:
            return QColor(Qt::white);
        case 2:
            return Lime;
        case 3:
            return Yellow;
        default:
            return {};
        }
    case MenuMarkRole:
        return column == colType && d.Kind == pnView && d.PopupMenu;
    default:
        return {};
    }
}

bool TProjectTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TProjectNode* node = NodeOf(index);
    if (!node || role != Qt::CheckStateRole || !node->Checkable)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // The handler is asked before Check changes, so a refusal leaves the box as it was.
    if (OnChecking && !OnChecking(node, checked))
        return false;
    node->Check = checked ? Qt::Checked : Qt::Unchecked;
    // The whole row is announced, because the handler may have changed the status word that
    // another column shows.
    emit dataChanged(IndexOf(node, 0), IndexOf(node, ColumnCount - 1));
    return true;
}

TProjectNode* TProjectTreeModel::AddNode(TProjectNode* parent, std::unique_ptr<TProjectInfo> data) {
    auto node = std::make_unique<TProjectNode>();
    node->Data = std::move(data);
    return InsertNode(parent, std::move(node));
}

// Takes ownership and works from the last child to the first: a node A with children B and C is
// reported as C, B, A. Each child leaves its parent's list before the recursion, so OnFreeNode
// gets a node without children but with its record intact; the node is destroyed after that call.
void TProjectTreeModel::FreeSubtree(std::unique_ptr<TProjectNode> node) {
    while (!node->Children.empty()) {
        std::unique_ptr<TProjectNode> child = std::move(node->Children.back());
        node->Children.pop_back();
        FreeSubtree(std::move(child));
    }
    if (OnFreeNode)
        OnFreeNode(node.get());
}

void TProjectTreeModel::DeleteNode(TProjectNode* node) {
    if (node && node != FRoot.get() && node->Parent)
        FreeSubtree(TakeNode(node));
}

void TProjectTreeModel::Clear() {
    std::vector<std::unique_ptr<TProjectNode>> roots = TakeAll();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        FreeSubtree(std::move(*it));
}

TProjectNode* TProjectTreeModel::FindObject(const TPinzQV* object) const {
    // Without this check a null object would match the first record that has no plug-in.
    if (!object)
        return nullptr;
    for (TProjectNode* n : AllNodes())
        if (n->Data && n->Data->Pinz == object)
            return n;
    return nullptr;
}

void TProjectTreeModel::Refresh(const TProjectNode* node) {
    const QModelIndex first = IndexOf(node, 0);
    if (first.isValid())
        emit dataChanged(first, IndexOf(node, ColumnCount - 1));
}

void TProjectTreeModel::RefreshAll() {
    // Each row is announced separately because one dataChanged range may only span rows of the
    // same parent.
    for (TProjectNode* n : AllNodes())
        Refresh(n);
}
