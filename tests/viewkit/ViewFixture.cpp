/*
 * Gives view tests a tag tree, shared-memory maps written by a peer, output folders and a clicker
 * for message boxes. The tree's items carry the address of their record, and the records returned
 * by AddTag and AddIO are the keys by which rows are found and selected again. The maps are driven
 * by text commands to the peer, each map named by the GUID of its IO.
 */
#include "ViewFixture.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <sys/mman.h>

#include "FormMsg.h"
#include "QVGuid.h"

namespace {

// The item stores only the address and owns nothing, so the record must live as long as the item
// is used.
QStandardItem* RecordItem(const std::string& name, TLinkIOData* record) {
    auto* item = new QStandardItem(QString::fromStdString(name));
    item->setData(QVariant::fromValue(static_cast<void*>(record)), TagRecordRole);
    item->setEditable(false);
    return item;
}

} // namespace

THostTagTree::THostTagTree() {
    View.setProperty(TagProperty, TagTreeTag);
    View.setModel(&Model);
    View.setSelectionMode(QAbstractItemView::ExtendedSelection);
    DeviceData.Vendor = "Quorvista";
    DeviceData.ProductName = "TestMeter";
    Device.DeviceData = &DeviceData;
    Device.Name = "Unit 1";
    Device.ConnectState = &CommState;
    Device.ModelName = &Address; // the address text
    Device.Parent = &Port;
    PortPin = MakePin(Tap, nullptr, ntFree);
    DevicePin = MakePin(Tap, nullptr, ntFree);
    // The pins are linked only when both could be made; Port and Device borrow them, the tree
    // keeps them.
    if (PortPin && DevicePin) {
        DevicePin->Parent = PortPin.get();
        Port.Pinz = PortPin.get();
        Device.Pinz = DevicePin.get();
    }
    Port.Name = "Port";
    const char* names[2] = {"Standard Tags", "Advanced Tags"};
    for (int f = 0; f < 2; ++f) {
        Groups[f] = std::make_unique<TTestTag>();
        Groups[f]->IO.TagName = names[f];
        Groups[f]->Record.Kind = likGroup;
        Groups[f]->Record.IO = &Groups[f]->IO;
        Folders[f] = RecordItem(names[f], &Groups[f]->Record);
        Model.appendRow(Folders[f]);
    }
}

THostTagTree::~THostTagTree() = default;

// Each tag has a heap object of its own, so the addresses held by the item, the record and the
// caller stay valid when Tags grows. The folder must be 0 (standard) or 1 (advanced); it is not
// checked.
TLinkIOData* THostTagTree::AddTag(const std::string& name, TSignalType type, int decimals, int folder) {
    auto tag = std::make_unique<TTestTag>();
    tag->IO.TagName = name;
    tag->IO.SignalType = type;
    tag->IO.Decimals = decimals;
    tag->IO.Guid = NewGuid();
    tag->IO.HasGuid = true;
    tag->IO.Access = srtRead;
    tag->IO.Unit = "degC";
    tag->IO.Active = &tag->Active;
    // Taken before the tag is appended, so the first tag gets 0 and the second 1.
    tag->IO.IONumber = int(Tags.size());
    tag->Record.Kind = likIO;
    tag->Record.IO = &tag->IO;
    tag->Record.Device = &Device;
    Folders[folder]->appendRow(RecordItem(name, &tag->Record));
    Tags.push_back(std::move(tag));
    View.expandAll();
    return &Tags.back()->Record;
}

// Only the record is kept here; io and device stay the caller's and must outlive its use. Tag does
// not find such a record.
TLinkIOData* THostTagTree::AddIO(TIOList* io, TLinkData* device, int folder) {
    auto record = std::make_unique<TLinkIOData>();
    record->Kind = likIO;
    record->IO = io;
    record->Device = device;
    Folders[folder]->appendRow(RecordItem(io->TagName, record.get()));
    Outside.push_back(std::move(record));
    View.expandAll();
    return Outside.back().get();
}

void THostTagTree::AddOnOff(TLinkIOData* record) {
    TTestTag& tag = Tag(record);
    tag.Values.Add(TListTypeValue{nullptr, "OFF", 0});
    tag.Values.Add(TListTypeValue{nullptr, "ON", 1});
    tag.IO.ValueList = &tag.Values;
}

// Falls back to the first folder's entry for a record that AddTag did not return, so a caller that
// changes the result must pass one that it did.
TTestTag& THostTagTree::Tag(const TLinkIOData* record) {
    for (auto& tag : Tags)
        if (&tag->Record == record)
            return *tag;
    return *Groups[0];
}

// Compares addresses, first the folder's own and then its direct rows; an unknown record gives an
// invalid index.
QModelIndex THostTagTree::IndexOf(const TLinkIOData* record) const {
    for (int f = 0; f < 2; ++f) {
        const QModelIndex folder = Model.indexFromItem(Folders[f]);
        if (Folders[f]->data(TagRecordRole).value<void*>() == record)
            return folder;
        for (int r = 0; r < Folders[f]->rowCount(); ++r)
            if (Folders[f]->child(r)->data(TagRecordRole).value<void*>() == record)
                return Model.indexFromItem(Folders[f]->child(r));
    }
    return {};
}

// Replaces the selection: after the clearing each record adds its whole row, and an empty list
// leaves nothing selected.
void THostTagTree::Select(const std::vector<const TLinkIOData*>& records) {
    View.selectionModel()->clearSelection();
    for (const TLinkIOData* record : records)
        View.selectionModel()->select(IndexOf(record),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TViewMaps::TViewMaps() : Peer({}, QV_GRAPH_MAP_WRITER) {}

// The peer is told to quit first. Unlinking a name that is already gone merely fails, so the loop
// does no harm after a normal end.
TViewMaps::~TViewMaps() {
    Peer.Command("quit");
    // Names a killed writer may have left behind.
    for (const std::string& name : made) {
        shm_unlink(TfisSharedMemory::PosixName(name).c_str());
        shm_unlink(TfisSharedMemory::PosixName(name + TfisSharedMemory::MutexSuffix).c_str());
    }
}

// The name is noted before the command goes out, so the destructor also unlinks a map whose making
// failed halfway.
bool TViewMaps::Make(const TIOList& io, int ringSize) {
    const std::string name = GuidToText(io.Guid);
    made.push_back(name);
    return Peer.Command("make " + name + " " + std::to_string(ringSize)) == std::vector<std::string>{"ok"};
}

bool TViewMaps::Record(const TIOList& io, double time, double value, int decimals, int state,
                       const std::string& text) {
    // Holds 255 characters and snprintf cuts the rest, so the text must be short. Seventeen
    // significant digits bring a double back unchanged.
    char line[256];
    std::snprintf(line, sizeof line, "rec %s %.10f %.17g %d %d %s", GuidToText(io.Guid).c_str(), time, value,
                  decimals, state, text.c_str());
    return Peer.Command(line) == std::vector<std::string>{"ok"};
}

bool TViewMaps::Feed(int hz, const std::vector<const TIOList*>& ios) {
    std::string line = "feed " + std::to_string(hz);
    for (const TIOList* io : ios)
        line += " " + GuidToText(io->Guid);
    return Peer.Command(line) == std::vector<std::string>{"ok"};
}

// "records 1200" gives 1200, the number after the eight characters of the prefix; no answer or
// another one gives -1.
long TViewMaps::Stop() {
    const std::vector<std::string> lines = Peer.Command("stop");
    return lines.empty() || lines[0].rfind("records ", 0) != 0 ? -1 : std::stol(lines[0].substr(8));
}

std::string ScreenshotPath(const std::string& name) {
    QDir().mkpath(QV_SCREENSHOT_DIR);
    return std::string(QV_SCREENSHOT_DIR) + "/" + name;
}

// Empties the topic's folder, so only files of the latest call's user remain. The topic must not
// be empty, or everything under QV_KEPT_DIR would go.
std::string KeptFolder(const std::string& topic) {
    const QString folder = QString(QV_KEPT_DIR) + "/" + QString::fromStdString(topic);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder.toStdString();
}

// Polls every 5 ms, which needs a running event loop, such as the one a modal box runs. The
// handler captures this, so the object must stay in place while the timer lives.
TBoxAnswer::TBoxAnswer(bool ok) {
    QObject::connect(&timer, &QTimer::timeout, [this, ok] {
        if (!frmMsg || !frmMsg->isVisible())
            return;
        // The count and the text are taken before the click, which may close the box and let the
        // waiting code go on.
        ++Asked;
        LastText = frmMsg->lbMsg->text();
        (ok ? frmMsg->btnOk : frmMsg->btnCancel)->click();
    });
    timer.start(5);
}
