/*
 * Serves devices and their channels to Qt's item views as a two-level tree. The model owns the row
 * records; each index carries a pointer to its record, and the record's Kind tells which of the
 * two row types it is. Channel rows and I/O records point at each other, so adding and removing
 * keep both sides in step. A row's Row number must match its place in the vector, since indexes
 * are built from it; each erase and each sort therefore renumbers before the views are told that
 * the change is complete.
 */
#include "ClsIOListModel.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <algorithm>
#include <functional>

#include "ClsGradient.h"
#include "QVColors.h"
#include "QVDeviceTree.h"
#include "QVQString.h"

namespace {
// In hex DBDBDB, a light grey; the three bytes are equal, so their order makes no difference here.
constexpr int32_t UnusableColour = 14408667; // 0x00BBGGRR

// Records are told apart by their kind: 0 a device row, 1 a channel row.
bool IsDevice(const TLinkIOData* row) {
    return row && row->Kind == 0;
}
} // namespace

// Counted afresh on each call from the I/O records' InUse. A change of InUse sends no signal by
// itself: the device row needs a RowChanged before the view shows the new count.
int TIODeviceRow::Listed() const {
    int n = 0;
    for (const auto& c : Channels)
        n += c->IO && c->IO->InUse == 1 ? 1 : 0;
    return n;
}

TIOListModel::TIOListModel(QObject* parent) : QAbstractItemModel(parent) {}

// Clear resets the back pointers in the I/O records, so those records must still exist when the
// model is destroyed.
TIOListModel::~TIOListModel() {
    Clear();
}

TIODeviceRow* TIOListModel::FindDevice(const TLinkData* device) const {
    for (const auto& d : FDevices)
        if (d->Device == device)
            return d.get();
    return nullptr;
}

// Appends without looking for an existing row, so a caller that wants one row per device asks
// FindDevice first. The returned row stays owned by the model and is valid until RemoveDevice or
// Clear.
TIODeviceRow* TIOListModel::AddDevice(TLinkData* device, int icon) {
    auto row = std::make_unique<TIODeviceRow>();
    row->Kind = 0;
    row->Owner = row.get();
    row->Device = device;
    row->Spare = icon;
    row->Row = static_cast<int>(FDevices.size());
    TIODeviceRow* added = row.get();
    // The row's number is set before this call, and the vector grows only between begin and end,
    // as Qt requires for views and persistent indexes to follow the insertion.
    beginInsertRows({}, added->Row, added->Row);
    FDevices.push_back(std::move(row));
    endInsertRows();
    return added;
}

TIOChannelRow* TIOListModel::FindChannel(const TIODeviceRow* device, const TIOList* io) const {
    if (!device)
        return nullptr;
    for (const auto& c : device->Channels)
        if (c->IO == io)
            return c.get();
    return nullptr;
}

// Links both ways: the row points at the I/O record and the record's ChannelRow at the row.
// Neither device nor io may be null, and a duplicate is not detected; FindChannel answers that.
TIOChannelRow* TIOListModel::AddChannel(TIODeviceRow* device, TIOList* io) {
    auto row = std::make_unique<TIOChannelRow>();
    row->Kind = 1;
    row->Owner = row.get();
    row->Device = device->Device;
    row->IO = io;
    row->Parent = device;
    row->Row = static_cast<int>(device->Channels.size());
    TIOChannelRow* added = row.get();
    beginInsertRows(IndexOf(device), added->Row, added->Row);
    device->Channels.push_back(std::move(row));
    io->ChannelRow = added;
    endInsertRows();
    // The device row shows the listed and total numbers of its channels, so it has to be repainted
    // as well.
    RowChanged(device);
    return added;
}

void TIOListModel::RemoveChannel(TIOChannelRow* channel) {
    // Parent and position are copied first, because the erase below destroys the channel record.
    TIODeviceRow* device = channel->Parent;
    const int at = channel->Row;
    beginRemoveRows(IndexOf(device), at, at);
    // Cleared only while it still points at this row; if another row has taken the record over,
    // that link must survive.
    if (channel->IO && channel->IO->ChannelRow == channel)
        channel->IO->ChannelRow = nullptr;
    device->Channels.erase(device->Channels.begin() + at);
    RenumberChannels(device);
    endRemoveRows();
    RowChanged(device);
}

// The channel rows go with their device, so their back pointers are cleared before the erase frees
// them. Views need only the one removal signal for the device, which covers its children.
void TIOListModel::RemoveDevice(TIODeviceRow* device) {
    const int at = device->Row;
    beginRemoveRows({}, at, at);
    for (const auto& c : device->Channels)
        if (c->IO && c->IO->ChannelRow == c.get())
            c->IO->ChannelRow = nullptr;
    FDevices.erase(FDevices.begin() + at);
    RenumberDevices();
    endRemoveRows();
}

void TIOListModel::Clear() {
    beginResetModel();
    for (const auto& d : FDevices)
        for (const auto& c : d->Channels)
            if (c->IO && c->IO->ChannelRow == c.get())
                c->IO->ChannelRow = nullptr;
    FDevices.clear();
    endResetModel();
}

// After the erase of row 1 out of 0, 1, 2, the last device still says 2; this sets it to 1.
// Without it IndexOf would hand out positions that no longer match.
void TIOListModel::RenumberDevices() {
    for (size_t i = 0; i < FDevices.size(); ++i)
        FDevices[i]->Row = static_cast<int>(i);
}

void TIOListModel::RenumberChannels(TIODeviceRow* device) {
    for (size_t i = 0; i < device->Channels.size(); ++i)
        device->Channels[i]->Row = static_cast<int>(i);
}

// Needs no search, as the record knows its own position. Row lies in the derived types, so the
// cast must follow Kind.
QModelIndex TIOListModel::IndexOf(const TLinkIOData* row, int column) const {
    if (!row)
        return {};
    if (IsDevice(row))
        return createIndex(static_cast<const TIODeviceRow*>(row)->Row, column, const_cast<TLinkIOData*>(row));
    return createIndex(static_cast<const TIOChannelRow*>(row)->Row, column, const_cast<TLinkIOData*>(row));
}

// The pointer is read back as TLinkIOData although index() stores the derived row, so that base
// has to stay at the start of both row types.
TLinkIOData* TIOListModel::RowOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TLinkIOData*>(index.internalPointer()) : nullptr;
}

TIODeviceRow* TIOListModel::DeviceOf(const QModelIndex& index) const {
    TLinkIOData* row = RowOf(index);
    return IsDevice(row) ? static_cast<TIODeviceRow*>(row) : nullptr;
}

TIOChannelRow* TIOListModel::ChannelOf(const QModelIndex& index) const {
    TLinkIOData* row = RowOf(index);
    // IsDevice is false for null too, hence the separate test of row before it is taken for a
    // channel.
    return row && !IsDevice(row) ? static_cast<TIOChannelRow*>(row) : nullptr;
}

// With the prefix "AB", the name "AB12" gives 12 and "AB12x" also 12, while "AB" and "ABx" give
// -1. Sorting by number puts AB2 before AB10, which a text comparison would not.
int TIOListModel::DeviceNumber(const TLinkData* device) {
    // The number after the model's prefix; -1 without one.
    if (!device)
        return -1;
    const std::string prefix = device->DeviceData ? device->DeviceData->PreDef : std::string();
    const std::string& name = device->Name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int n = 0;
    size_t i = prefix.size();
    // The bound on n stops the loop after at most nine digits without leading zeros: 99999999 may
    // still grow to 999999999, which fits an int.
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && n < 100000000; ++i)
        n = n * 10 + (name[i] - '0');
    return i == prefix.size() ? -1 : n;
}

// Reorders the rows in place and keeps selections and expanded devices on their records. Columns
// without a key return before any signal is sent. For colSource only the devices have a key, so
// their channels stay in the order they had.
void TIOListModel::Sort(int column, Qt::SortOrder order) {
    using TDeviceKey = std::function<bool(const TIODeviceRow&, const TIODeviceRow&)>;
    using TChannelKey = std::function<bool(const TIOChannelRow&, const TIOChannelRow&)>;
    TDeviceKey devices;
    TChannelKey channels;
    switch (column) {
    case colDevice:
        devices = [](const TIODeviceRow& a, const TIODeviceRow& b) {
            const auto product = [](const TIODeviceRow& r) {
                return r.Device && r.Device->DeviceData ? r.Device->DeviceData->ProductName : std::string();
            };
            return product(a) < product(b);
        };
        channels = [](const TIOChannelRow& a, const TIOChannelRow& b) {
            return a.IO->SourceName < b.IO->SourceName;
        };
        break;
    case colSource:
        devices = [](const TIODeviceRow& a, const TIODeviceRow& b) {
            return DeviceNumber(a.Device) < DeviceNumber(b.Device);
        };
        break;
    case colInterface:
        devices = [](const TIODeviceRow& a, const TIODeviceRow& b) {
            return InterfaceText(a.Device) < InterfaceText(b.Device);
        };
        channels = [](const TIOChannelRow& a, const TIOChannelRow& b) { return a.IO->Access < b.IO->Access; };
        break;
    default:
        return;
    }
    const bool ascending = order == Qt::AscendingOrder;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Persistent indexes hold old positions; their records are noted now, so that IndexOf can give
    // the new positions once all rows are renumbered.
    std::vector<std::pair<TLinkIOData*, int>> kept;
    for (const QModelIndex& i : before)
        kept.emplace_back(RowOf(i), i.column());
    if (devices)
        std::stable_sort(FDevices.begin(), FDevices.end(), [&](const auto& a, const auto& b) {
            // Descending swaps the arguments instead of negating the result: equal rows then still
            // compare as equal, which stable_sort needs, and they keep their present order.
            return ascending ? devices(*a, *b) : devices(*b, *a);
        });
    RenumberDevices();
    for (const auto& d : FDevices) {
        if (channels)
            std::stable_sort(d->Channels.begin(), d->Channels.end(), [&](const auto& a, const auto& b) {
                return ascending ? channels(*a, *b) : channels(*b, *a);
            });
        RenumberChannels(d.get());
    }
    QModelIndexList after;
    for (const auto& [row, col] : kept)
        after.push_back(IndexOf(row, col));
    // Must come before layoutChanged, because views look up their stored indexes again on that
    // signal.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TIOListModel::RowChanged(const TLinkIOData* row) {
    const QModelIndex first = IndexOf(row);
    if (first.isValid())
        emit dataChanged(first, first.siblingAtColumn(ColumnCount - 1));
}

// One dataChanged may cover only rows under the same parent, so the devices get one signal and the
// channels of each device another. Without devices there is no valid range to report.
void TIOListModel::AllChanged() {
    if (FDevices.empty())
        return;
    emit dataChanged(index(0, 0), index(static_cast<int>(FDevices.size()) - 1, ColumnCount - 1));
    for (const auto& d : FDevices)
        if (!d->Channels.empty())
            emit dataChanged(IndexOf(d->Channels.front().get()),
                             IndexOf(d->Channels.back().get(), ColumnCount - 1));
}

// Fewer texts than columns leave the remaining headers as they are; surplus texts are ignored.
void TIOListModel::SetHeaderTexts(const QStringList& texts) {
    for (int i = 0; i < std::min<int>(texts.size(), ColumnCount); ++i)
        FHeaders[i] = texts[i];
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// A channel without a state cell depends on Use alone. With one, the cell is read on each call, so
// the answer can change without any signal from the model.
bool TIOListModel::Usable(const TIOList& io) {
    if (!io.Use)
        return false;
    if (!io.StateCell)
        return true;
    const int32_t state = LinkLoad(io.StateCell);
    return state != 0 && state != 2;
}

// Gives for example "Analog, R/W". An unknown signal type yields the error text whatever the
// access, and an unknown access empties the whole text.
QString TIOListModel::SignalAccessText(const TIOList& io) {
    QString signal;
    switch (io.SignalType) {
    case stAnalog:
        signal = QStringLiteral("Analog");
        break;
    case stDigital:
        signal = QStringLiteral("Digital");
        break;
    case stString:
        signal = QStringLiteral("String");
        break;
    case stVideo:
        signal = QStringLiteral("Video");
        break;
    default:
        return QStringLiteral("SigType Error");
    }
    switch (io.Access) {
    case srtWrite:
        return signal + ", W";
    case srtRead:
        return signal + ", R";
    case srtReadWrite:
        return signal + ", R/W";
    default:
        return {};
    }
}

// Names the topmost ancestor, not the direct parent: its plug-in name, then its port if it has
// one, as in "Name - COM3". A device without a parent gives an empty text.
QString TIOListModel::InterfaceText(const TLinkData* device) {
    if (!device || !device->Parent)
        return {};
    const TLinkData* top = device;
    // The limit of 64 steps ends the climb even if the parent chain should run in a circle.
    for (int depth = 0; top->Parent && depth < 64; ++depth)
        top = top->Parent;
    QString text = top->Pinz ? QString::fromUtf8(top->Pinz->GetName()) : QString();
    const std::string port = top->ModelName ? *top->ModelName : std::string();
    if (!port.empty())
        text += " - " + Q(port);
    return text;
}

QString TIOListModel::CellText(const TLinkIOData& row, int column) const {
    if (IsDevice(&row)) {
        const auto& device = static_cast<const TIODeviceRow&>(row);
        switch (column) {
        case colDevice:
            return row.Device && row.Device->DeviceData ? Q(row.Device->DeviceData->ProductName) : QString();
        case colSource:
            // Two listed channels out of eight show as "Name (2/8)".
            return Q(row.Device ? row.Device->Name : std::string()) + " (" +
                   QString::number(device.Listed()) + "/" +
                   QString::number(static_cast<int>(device.Channels.size())) + ")";
        case colInterface:
            return InterfaceText(row.Device);
        default:
            return {};
        }
    }
    if (!row.IO)
        return {};
    switch (column) {
    case colDevice:
        return Q(row.IO->SourceName);
    case colInterface:
        return SignalAccessText(*row.IO);
    default:
        return {};
    }
}

QModelIndex TIOListModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid())
        return row < static_cast<int>(FDevices.size())
                   ? createIndex(row, column, FDevices[static_cast<size_t>(row)].get())
                   : QModelIndex();
    // A channel as parent makes DeviceOf return null, so channels never have children.
    const TIODeviceRow* device = DeviceOf(parent);
    if (!device || row >= static_cast<int>(device->Channels.size()))
        return {};
    return createIndex(row, column, device->Channels[static_cast<size_t>(row)].get());
}

QModelIndex TIOListModel::parent(const QModelIndex& child) const {
    const TIOChannelRow* channel = ChannelOf(child);
    return channel ? IndexOf(channel->Parent) : QModelIndex();
}

int TIOListModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(FDevices.size());
    // By Qt's convention only column 0 carries children; other columns of a device report none.
    if (parent.column() != 0)
        return 0;
    const TIODeviceRow* device = DeviceOf(parent);
    return device ? static_cast<int>(device->Channels.size()) : 0;
}

int TIOListModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant TIOListModel::data(const QModelIndex& index, int role) const {
    const TLinkIOData* row = RowOf(index);
    if (!row)
        return {};
    const bool device = IsDevice(row);
    switch (role) {
    case Qt::DisplayRole:
        return CellText(*row, index.column());
    case Qt::FontRole:
        if (device) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ForegroundRole:
        if (device) {
            const auto& d = *static_cast<const TIODeviceRow*>(row);
            // Green tells that each channel of the device is listed; a device without channels has
            // 0 of 0 and is kept out by the empty test.
            if (index.column() == colSource && !d.Channels.empty() &&
                d.Listed() == static_cast<int>(d.Channels.size()))
                return Green;
            return QColor(Qt::black);
        }
        if (!row->IO)
            return {};
        // Tested before InUse, so a listed channel that has become unusable shows the pale colour
        // and not Grey.
        if (!Usable(*row->IO))
            return QvColor(UnusableColour);
        if (row->IO->InUse == 1)
            return Grey;
        return Navy;
    case Qt::DecorationRole:
        if (device && index.column() == colDevice && FImages && !FImages->empty()) {
            // An icon number outside the picture list falls back to picture 0; the enclosing test
            // has made sure that one exists.
            const int icon =
                row->Spare >= 0 && row->Spare < static_cast<int>(FImages->size()) ? row->Spare : 0;
            return (*FImages)[static_cast<size_t>(icon)];
        }
        return {};
    case Qt::SizeHintRole:
        return QSize(-1, device ? DeviceRowHeight : ChannelRowHeight);
    default:
        return {};
    }
}

QVariant TIOListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return FHeaders[section];
    return {};
}

Qt::ItemFlags TIOListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
