// The I/O list as a two-level model: one row per device (unit) that reported channels, one row per
// channel below it, in the order reported. Rows point at the device-tree records and the plug-ins'
// I/O records; nothing is copied.
#pragma once
#include <QAbstractItemModel>
#include <QPixmap>
#include <QStringList>
#include <memory>
#include <vector>

#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "_HPinDevice.h"

struct TIODeviceRow;

struct TIOChannelRow : TLinkIOData { // Kind 1
    TIODeviceRow* Parent = nullptr;
    int Row = 0;
};

struct TIODeviceRow : TLinkIOData { // Kind 0; Spare: the icon
    int Row = 0;
    std::vector<std::unique_ptr<TIOChannelRow>> Channels;
    // Channels in the tag list, and in all.
    int Listed() const;
};

class TIOListModel : public QAbstractItemModel {
public:
    enum TColumn : int { colDevice = 0, colSource, colInterface, ColumnCount };
    static constexpr int DeviceRowHeight = 35;
    static constexpr int ChannelRowHeight = 20;

    explicit TIOListModel(QObject* parent = nullptr);
    ~TIOListModel() override;

    TIODeviceRow* FindDevice(const TLinkData* device) const;
    TIODeviceRow* AddDevice(TLinkData* device, int icon);
    TIOChannelRow* FindChannel(const TIODeviceRow* device, const TIOList* io) const;
    TIOChannelRow* AddChannel(TIODeviceRow* device, TIOList* io);
    void RemoveChannel(TIOChannelRow* channel);
    void RemoveDevice(TIODeviceRow* device);
    void Clear();
    const std::vector<std::unique_ptr<TIODeviceRow>>& Devices() const { return FDevices; }

    QModelIndex IndexOf(const TLinkIOData* row, int column = 0) const;
    TLinkIOData* RowOf(const QModelIndex& index) const;
    TIODeviceRow* DeviceOf(const QModelIndex& index) const;
    TIOChannelRow* ChannelOf(const QModelIndex& index) const;
    // Sorts devices among themselves and channels within their device.
    void Sort(int column, Qt::SortOrder order);
    void RowChanged(const TLinkIOData* row);
    void AllChanged();

    void SetHeaderTexts(const QStringList& texts);
    // The 32 x 32 pictures of the device rows; 0 the one for devices without icon.
    void SetImages(const std::vector<QPixmap>* images) { FImages = images; }

    // Whether a channel can be used: enabled and its unit not in state 0 or 2.
    static bool Usable(const TIOList& io);
    // The texts of the cells.
    static QString SignalAccessText(const TIOList& io);
    static QString InterfaceText(const TLinkData* device);
    static int DeviceNumber(const TLinkData* device);
    QString CellText(const TLinkIOData& row, int column) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void RenumberDevices();
    static void RenumberChannels(TIODeviceRow* device);

    std::vector<std::unique_ptr<TIODeviceRow>> FDevices;
    QStringList FHeaders{QStringLiteral("Device"), QStringLiteral("Source"), QStringLiteral("Interface")};
    const std::vector<QPixmap>* FImages = nullptr;
};
