/*
 * Serves a two-level tree to Qt views: FGroups owns the vendor nodes, and these own their device
 * nodes. Each index carries its node's raw pointer, so NodeOf and IndexOf convert between the two,
 * and an index must not be used after its node is gone. A device's record is only borrowed and
 * must outlive its node, while a group owns its record. AddDevice and RemoveDevice announce row
 * changes around the actual edit, then report the group's changed count. A record's Index selects
 * its picture from FImages.
 */
#include "ClsDeviceLibraryModel.h"

#include <QIcon>
#include <QSize>
#include <algorithm>

#include "ClsDeviceIcons.h"
#include "QVDeviceTree.h"

namespace {
// Goes through QString so that letters beyond ASCII are upper-cased too.
std::string Upper(const std::string& s) {
    return QString::fromStdString(s).toUpper().toStdString();
}
// Returns a reference, hence the static empty string for nodes without a header; those sort first.
const std::string& ProductOf(const TLibraryNode& n) {
    static const std::string none;
    return n.Data && n.Data->DeviceData ? n.Data->DeviceData->ProductName : none;
}
} // namespace

TDeviceLibraryModel::TDeviceLibraryModel(QObject* parent) : QAbstractItemModel(parent) {
    // The designed images take 0 to 5, so the first AddImage returns 6.
    for (int i = 0; i < TDeviceIcons::LibraryImageCount; ++i)
        FImages.push_back(TDeviceIcons::LibraryImage(i));
}

TDeviceLibraryModel::~TDeviceLibraryModel() = default;

TLibraryNode* TDeviceLibraryModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TLibraryNode*>(index.internalPointer()) : nullptr;
}

namespace {
int RowIn(const std::vector<std::unique_ptr<TLibraryNode>>& list, const TLibraryNode* node) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == node)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// The row is searched for, not stored, so insertions and removals leave no row numbers to update.
// The cost grows with the number of siblings.
QModelIndex TDeviceLibraryModel::IndexOf(const TLibraryNode* node, int column) const {
    if (!node)
        return {};
    const int row = RowIn(node->IsGroup() ? FGroups : node->Parent->Children, node);
    return row < 0 ? QModelIndex() : createIndex(row, column, const_cast<TLibraryNode*>(node));
}

QModelIndex TDeviceLibraryModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    const TLibraryNode* p = NodeOf(parent);
    const auto& list = p ? p->Children : FGroups;
    // Only groups have children; a device as parent yields no index.
    if (parent.isValid() && !p->IsGroup())
        return {};
    return row < static_cast<int>(list.size())
               ? createIndex(row, column, list[static_cast<size_t>(row)].get())
               : QModelIndex();
}

// The parent index is always in column 0, matching rowCount, which reports children for that
// column only.
QModelIndex TDeviceLibraryModel::parent(const QModelIndex& child) const {
    const TLibraryNode* n = NodeOf(child);
    return n && n->Parent ? IndexOf(n->Parent) : QModelIndex();
}

int TDeviceLibraryModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(FGroups.size());
    const TLibraryNode* p = NodeOf(parent);
    return parent.column() == 0 && p->IsGroup() ? static_cast<int>(p->Children.size()) : 0;
}

int TDeviceLibraryModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

// Hidden nodes are left out of this count but stay in rowCount, so row numbers don't shift during
// a search.
int TDeviceLibraryModel::VisibleChildren(const TLibraryNode* group) const {
    return static_cast<int>(std::count_if(group->Children.begin(), group->Children.end(),
                                          [](const auto& c) { return !c->Hidden; }));
}

QVariant TDeviceLibraryModel::data(const QModelIndex& index, int role) const {
    const TLibraryNode* n = NodeOf(index);
    if (!n || !n->Data)
        return {};
    switch (role) {
    // A group "Acme" with five devices, two of them hidden, shows "Acme (3)". Its second column
    // stays empty.
    case Qt::DisplayRole:
        if (n->IsGroup())
            return index.column() == 0
                       ? QString::fromStdString(n->Vendor + " (" + std::to_string(VisibleChildren(n)) + ")")
                       : QString();
        if (!n->Data->DeviceData)
            return {};
        return QString::fromStdString(index.column() == 0 ? n->Data->DeviceData->ProductName
                                                          : n->Data->DeviceData->Descript);
    case Qt::DecorationRole:
        // The range check matters after TrimImages: a record may still hold the index of a dropped
        // image and then simply shows no icon.
        if (index.column() == 0 && n->Data->Index >= 0 && n->Data->Index < static_cast<int>(FImages.size()))
            return QIcon(FImages[static_cast<size_t>(n->Data->Index)]);
        return {};
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::SizeHintRole:
        return QSize(-1, 35);
    // Handed out as void*, so the receiver must read it as void* and cast it back to TLinkData*.
    case LinkRecordRole:
        return QVariant::fromValue(static_cast<void*>(n->Data));
    default:
        return {};
    }
}

QVariant TDeviceLibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size())
        return FTitles[section];
    return {};
}

// Keeps the link pointer in the new node without taking ownership; link must not be null.
TLibraryNode* TDeviceLibraryModel::AddDevice(TLinkData* link) {
    const std::string vendor = link->DeviceData ? link->DeviceData->Vendor : std::string();
    const std::string key = Upper(vendor);
    TLibraryNode* group = nullptr;
    for (const auto& g : FGroups)
        if (Upper(g->Vendor) == key) {
            group = g.get();
            break;
        }
    // The first device's spelling names the group: "ACME" added after "Acme" joins it, and the
    // title stays "Acme".
    if (!group) {
        auto made = std::make_unique<TLibraryNode>();
        made->Vendor = vendor;
        made->Own = std::make_unique<TLinkData>();
        // The header is borrowed from this device, which is why RemoveDevice has to replace it
        // when the device goes.
        made->Own->DeviceData = link->DeviceData;
        made->Own->Index = TDeviceIcons::GroupImage;
        made->Data = made->Own.get();
        // Groups sort by their vendor, plain byte order; a new one goes after equal ones.
        const auto at = std::upper_bound(FGroups.begin(), FGroups.end(), vendor,
                                         [](const std::string& v, const auto& g) { return v < g->Vendor; });
        // The row is worked out before the insert, which invalidates the iterator; the raw pointer
        // is likewise taken before the move empties made.
        const int row = static_cast<int>(at - FGroups.begin());
        beginInsertRows({}, row, row);
        group = made.get();
        FGroups.insert(at, std::move(made));
        endInsertRows();
    }
    auto device = std::make_unique<TLibraryNode>();
    device->Parent = group;
    device->Data = link;
    // The conditional yields a temporary copy, which the const reference keeps alive to the end of
    // the function.
    const std::string& product = link->DeviceData ? link->DeviceData->ProductName : std::string();
    // Plain byte order by product: "X10" comes before "X2", and equal names keep the order in
    // which they were added.
    const auto at = std::upper_bound(group->Children.begin(), group->Children.end(), product,
                                     [](const std::string& p, const auto& c) { return p < ProductOf(*c); });
    const int row = static_cast<int>(at - group->Children.begin());
    beginInsertRows(IndexOf(group), row, row);
    TLibraryNode* added = device.get();
    group->Children.insert(at, std::move(device));
    endInsertRows();
    emit dataChanged(IndexOf(group), IndexOf(group)); // its count
    return added;
}

// Frees the node, so the caller's pointer to it is dead afterwards; the device's record is not
// freed here.
void TDeviceLibraryModel::RemoveDevice(TLibraryNode* device) {
    if (!device || device->IsGroup())
        return;
    TLibraryNode* group = device->Parent;
    const int groupRow = RowIn(FGroups, group);
    if (groupRow < 0)
        return;
    // The last device goes together with its group, so one row removal at the top level covers
    // both.
    if (group->Children.size() < 2) {
        beginRemoveRows({}, groupRow, groupRow);
        FGroups.erase(FGroups.begin() + groupRow);
        endRemoveRows();
        return;
    }
    const int row = RowIn(group->Children, device);
    if (row < 0)
        return;
    // Read before the erase, which destroys the device node. At least two children exist here, so
    // front() below still finds one.
    const TDeviceXMLData* header = device->Data ? device->Data->DeviceData : nullptr;
    beginRemoveRows(IndexOf(group), row, row);
    group->Children.erase(group->Children.begin() + row);
    endRemoveRows();
    // The group's record never keeps a header that is about to be freed.
    if (group->Own->DeviceData == header)
        group->Own->DeviceData =
            group->Children.front()->Data ? group->Children.front()->Data->DeviceData : nullptr;
    emit dataChanged(IndexOf(group), IndexOf(group));
}

// Destroys all nodes, so node pointers held elsewhere become invalid. The images stay; TrimImages
// drops those.
void TDeviceLibraryModel::Clear() {
    beginResetModel();
    FGroups.clear();
    endResetModel();
}

// Sends no signal; the group counts on screen follow with Refresh.
void TDeviceLibraryModel::SetHidden(TLibraryNode* node, bool hidden) {
    if (node)
        node->Hidden = hidden;
}

// The reported range covers the group rows, whose titles contain the counts. With no groups there
// would be no valid index to report.
void TDeviceLibraryModel::Refresh() {
    if (!FGroups.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(FGroups.size()) - 1, ColumnCount - 1));
}

// Stretches the picture to 32 x 32 whatever its proportions. The result is the value to store in a
// record's Index.
int TDeviceLibraryModel::AddImage(const QPixmap& image) {
    FImages.push_back(image.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return static_cast<int>(FImages.size()) - 1;
}

void TDeviceLibraryModel::TrimImages(int keep) {
    // Only ever shrinks the list. A negative keep counts as 0, as the cast would otherwise make it
    // a huge size.
    if (static_cast<int>(FImages.size()) > keep)
        FImages.resize(static_cast<size_t>(std::max(keep, 0)));
}

void TDeviceLibraryModel::SetHeaderTexts(const QStringList& titles) {
    FTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}
