// The device library's model: vendor groups and one node per device model below them, each with a
// node record (TLinkData: the device's header and its image index), sorted as they are added.
#pragma once
#include <QAbstractItemModel>
#include <QPixmap>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "QVDeviceTree.h"
#include "_HPinDevice.h"

struct TLibraryNode;

// One device of the library: its header and its node's record, both owned here.
struct TLinkDevice {
    std::unique_ptr<TDeviceXMLData> Header;
    std::unique_ptr<TLinkData> Link;
    TLibraryNode* Node = nullptr;
};

struct TLibraryNode {
    TLibraryNode* Parent = nullptr; // null for a group
    std::vector<std::unique_ptr<TLibraryNode>> Children;
    TLinkData* Data = nullptr;      // a device's record (owned by its TLinkDevice), or Own for a group
    std::unique_ptr<TLinkData> Own; // a group's record
    std::string Vendor;             // a group's name: the vendor of the device that made it
    bool Hidden = false;            // hidden by the search
    bool IsGroup() const { return Parent == nullptr; }
};

class TDeviceLibraryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 2;

    explicit TDeviceLibraryModel(QObject* parent = nullptr);
    ~TDeviceLibraryModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    TLibraryNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TLibraryNode* node, int column = 0) const;
    const std::vector<std::unique_ptr<TLibraryNode>>& Groups() const { return FGroups; }

    // Puts a device below the group of its vendor (vendors equal when upper-cased), making the
    // group when there is none; both stay sorted by their texts.
    TLibraryNode* AddDevice(TLinkData* link);
    // Takes a device out; a group left without devices goes too.
    void RemoveDevice(TLibraryNode* device);
    void Clear();
    int VisibleChildren(const TLibraryNode* group) const;
    void SetHidden(TLibraryNode* node, bool hidden);
    // Texts and counts changed (search): the views show them again.
    void Refresh();

    // The tree's images: 0 to 5 designed, the devices' icons after them.
    int AddImage(const QPixmap& image);
    void TrimImages(int keep);
    int ImageCount() const { return static_cast<int>(FImages.size()); }
    void SetHeaderTexts(const QStringList& titles);

private:
    std::vector<std::unique_ptr<TLibraryNode>> FGroups;
    std::vector<QPixmap> FImages;
    QStringList FTitles{"Name", ""};
};
