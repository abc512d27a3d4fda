/*
 * Builds a searchable tree of device descriptions and hands the chosen device to the host.
 * LoadDeviceList scans folders, AddDeviceFile parses each match, and AdoptDevice turns a header
 * into a list entry with a tree node; a file marked for self-registration gets its headers through
 * a plug-in library instead. Two lists own the entries, while the model and its nodes work with
 * raw pointers into them, so nodes must go before entries are deleted. FCurrentNode is the state
 * shared by selection, search, menu and details pane. Searching sets Hidden flags on nodes, and
 * ApplyVisibility carries these over to the view.
 */
#include "FormRegister.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <exception>

#include "ClsDeviceIcons.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsGradientPanel.h"
#include "ClsLocals.h"
#include "ClsPinzMgr.h"
#include "ClsQzTrace.h"
#include "ClsSearchBar.h"
#include "ClsSupportedPath.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVErrors.h"
#include "QVPaths.h"

namespace {
// Serves until SetLocals brings translated texts, and afterwards as the fallback in Placeholder()
// when the list is too short to hold txSearch.
const char* const DesignedPlaceholder = "라이브러리 검색";

// The designed detail rows: name, kind (0 category, 5 read-only text).
struct TDetailRow {
    const char* Name;
    TPropType Kind;
};
// The order is a contract: ShowDetails fills rows by position from its own array, and SetLocals
// renames them by position. A row inserted or moved here has to be moved in both places, and
// DetailRows must agree.
constexpr TDetailRow DetailDesign[TfrmRegister::DetailRows] = {
    {"File", ptCategory},           {"Description", ptReadEdit},    {"Create Date", ptReadEdit},
    {"Modify Date", ptReadEdit},    {"Creation", ptReadEdit},       {"Revision", ptReadEdit},
    {"Version", ptCategory},        {"Vendor", ptReadEdit},         {"Product Name", ptReadEdit},
    {"Major Revision", ptReadEdit}, {"Minor Revision", ptReadEdit},
};
} // namespace

// BuildForm has to run first, because SetRenewEnabled touches the menu actions and the last two
// calls need the search bar, which are both created there.
TfrmRegister::TfrmRegister(QWidget* owner) : QWidget(owner) {
    setObjectName("frmRegister");
    setWindowTitle(QStringLiteral("지원 디바이스 리스트"));
    resize(473 + 6, 504 + 6);
    BuildForm();
    BuildDetails();
    SetRenewEnabled(true);
    Panel2->SetPlaceholder(QString::fromUtf8(DesignedPlaceholder));
    Panel2->Reset();
}

// Entries go first, since removing them needs their nodes in the model; ClearTree then drops what
// is left. FDetails goes last because device headers point at it. The child widgets and the model
// still exist here, as QWidget's own destructor deletes children after this body.
TfrmRegister::~TfrmRegister() {
    freeLinkDevice(FLibraryDevices);
    freeLinkDevice(FUserDevices);
    ClearTree();
    FreePropList(FDetails);
}

void TfrmRegister::BuildForm() {
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);

    LMDPanelFill1 = new TGradientPanel(0xC0C0C0, 0xFFFFFF, this);
    LMDPanelFill1->setObjectName("LMDPanelFill1");
    LMDPanelFill1->setFixedHeight(25);
    auto* bar = new QHBoxLayout(LMDPanelFill1);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(2);
    btnNew = new QPushButton(LMDPanelFill1);
    btnNew->setObjectName("btnNew");
    btnNew->hide();
    Label1 = new QLabel(LMDPanelFill1);
    Label1->setObjectName("Label1");
    Label1->hide();
    LMDSpeedButton1 = new QToolButton(LMDPanelFill1);
    LMDSpeedButton1->setObjectName("LMDSpeedButton1");
    LMDSpeedButton1->setIcon(QIcon(TDeviceIcons::LibraryImage(TDeviceIcons::GroupImage)));
    LMDSpeedButton1->setAutoRaise(true);
    Panel2 = new TSearchBar(LMDPanelFill1);
    edtSearch = Panel2->Edit();
    Panel2->OnSearch = [this](const QString& text) { SearchChanged(text); };
    Panel2->OnErased = [this] { SearchErased(); };
    // Escape drops the selection as well as the search text's effect, then follows the same path
    // as an erased search, so the whole library comes back expanded.
    Panel2->OnEscape = [this] {
        vst->clearSelection();
        FCurrentNode = nullptr;
        SearchErased();
    };
    Panel2->OnKey = [this](int key) { SearchKey(key); };
    bar->addWidget(LMDSpeedButton1);
    bar->addWidget(Panel2, 1);
    layout->addWidget(LMDPanelFill1);

    FModel = new TDeviceLibraryModel(this);
    vst = new QTreeView(this);
    vst->setObjectName("vst");
    vst->setModel(FModel);
    vst->setIconSize(QSize(32, 32));
    vst->setIndentation(28);
    vst->setUniformRowHeights(false);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setAllColumnsShowFocus(true);
    vst->setExpandsOnDoubleClick(true);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    vst->header()->setFixedHeight(20);
    vst->header()->setStretchLastSection(false);
    vst->header()->resizeSection(0, 200);
    vst->header()->resizeSection(1, 240);
    QFont headerFont = vst->header()->font();
    headerFont.setBold(true);
    vst->header()->setFont(headerFont);
    vst->header()->setStyleSheet(QStringLiteral("QHeaderView::section { color: navy; }"));
    // Both objects need the filter: key presses arrive at the tree view itself, while mouse and
    // wheel events arrive at its viewport.
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);
    layout->addWidget(vst, 1);

    FPopupMenu = new QMenu(this);
    FPopupMenu->setObjectName("PopupMenu");
    // Positions in FItems matter more than the captions, which SetLocals replaces: 0 reloads the
    // library, 1 adds the selected device, 2 is the separator, 3 expands and 4 collapses. Other
    // methods enable items by these positions.
    FItems[0] = FPopupMenu->addAction(QStringLiteral("Delete"));
    FItems[1] = FPopupMenu->addAction(QStringLiteral("Delete"));
    FItems[2] = FPopupMenu->addSeparator();
    FItems[3] = FPopupMenu->addAction(QStringLiteral("확장하기"));
    FItems[4] = FPopupMenu->addAction(QStringLiteral("확장하기"));
    FItems[1]->setEnabled(false);
    // The wait message goes up before loading because LoadFolder reports progress just when a box
    // is already showing. The reload is a full one of the folder used last.
    connect(FItems[0], &QAction::triggered, this, [this] {
        ShowWaitMsg(Support(txLoading), {}, {}, 4, 100);
        LoadDeviceList(FLastFolder, true);
        UpdateWaitMsg(-1, {});
    });
    connect(FItems[1], &QAction::triggered, this, [this] { AddSelected(); });
    connect(FItems[3], &QAction::triggered, this, [this] { vst->expandAll(); });
    connect(FItems[4], &QAction::triggered, this, [this] { vst->collapseAll(); });
    // The state is worked out again at each opening, since TreeEmpty can change its answer without
    // telling this form. With no TreeEmpty callback set, that condition counts as met.
    connect(FPopupMenu, &QMenu::aboutToShow, this,
            [this] { FItems[0]->setEnabled(FRenewEnabled && !FConnected && (!TreeEmpty || TreeEmpty())); });
    connect(vst, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopupMenu->popup(vst->viewport()->mapToGlobal(at)); });
    connect(vst, &QTreeView::doubleClicked, this, [this] { AddSelected(); });
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would be tied to the old one.
    connect(vst->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowDetails(FModel->NodeOf(current)); });
    // Opening or closing a group makes it the current row, which in turn runs ShowDetails for the
    // group through currentChanged.
    connect(vst, &QTreeView::expanded, this, [this](const QModelIndex& i) { vst->setCurrentIndex(i); });
    connect(vst, &QTreeView::collapsed, this, [this](const QModelIndex& i) { vst->setCurrentIndex(i); });

    // Focus moves to the search box 10 ms later, from the event loop, so the event or load that
    // asked for it can finish first. Starting the timer again restarts the wait instead of
    // queueing a second focus change.
    TimerSearch = new QTimer(this);
    TimerSearch->setInterval(10);
    TimerSearch->setSingleShot(true);
    connect(TimerSearch, &QTimer::timeout, this, [this] {
        try {
            if (isActiveWindow() && edtSearch->isEnabled() && edtSearch->isVisible())
                edtSearch->setFocus();
        } catch (...) {
            QV_TRACE(2, "TfrmRegister::TimerSearchTimer", "focus error : %s", CurrentExceptionText().c_str());
        }
    });
}

void TfrmRegister::BuildDetails() {
    // Starts at -1 so that the first category row becomes 0. With the rows above, File and the
    // five after it get category 0, and Version and the four after it get 1.
    int category = -1;
    for (const TDetailRow& design : DetailDesign) {
        auto* row = new TPropValue();
        row->Kind = design.Kind;
        if (design.Kind == ptCategory) {
            ++category;
            row->Expanded = true;
        }
        row->Category = category;
        row->ItemIndex = -1;
        row->Enabled = true;
        row->SetName(design.Name);
        FDetails.Add(row);
    }
}

// An entry past the end of the loaded texts gives an empty string, so the form can be used before
// SetLocals has run or with a shorter language list.
std::string TfrmRegister::Support(int entry) const {
    return entry < FSupportTexts.count ? FSupportTexts[entry] : std::string();
}

void TfrmRegister::Log(const std::string& text) {
    if (MessageLog)
        MessageLog->Send(4, LogSource, text);
}

// ---- language, state

void TfrmRegister::SetLocals(const TTList<std::string>& supportDevice, const TTList<std::string>& property) {
    // Read before the placeholder is replaced further down, because the answer decides whether the
    // search box is reset to show the new text.
    const bool placeholderShown = !Panel2->Searching();
    FSupportTexts.Clear();
    for (const std::string& t : supportDevice)
        FSupportTexts.Add(t);
    FPropertyTexts.Clear();
    for (const std::string& t : property)
        FPropertyTexts.Add(t);
    const auto q = [this](int entry) { return QString::fromStdString(Support(entry)); };
    setWindowTitle(q(txCaption));
    // The separator at 2 has no text, so it is skipped: items 0, 1, 3 and 4 take support texts 1,
    // 2, 3 and 4.
    const int items[] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i)
        FItems[items[i]]->setText(q(i + 1));
    FModel->SetHeaderTexts({q(5), q(6)});
    Label1->setText(q(txSearch));
    edtSearch->setToolTip(q(txSearch));
    // Property texts are shifted by one against the rows: row 0 takes text 1 and row 10 takes text
    // 11. Rows without a matching text keep the name they have.
    for (int n = 0; n < FDetails.count; ++n)
        if (n + 1 < FPropertyTexts.count)
            FDetails[n]->SetName(FPropertyTexts[n + 1]);
    Panel2->SetPlaceholder(Placeholder());
    if (isActiveWindow() || placeholderShown) { // the whole library and the new placeholder
        ShowAllDevices();
        Panel2->Reset();
    }
}

// The flag is kept apart from FConnected so that either can change alone; the reload item needs
// renewing allowed and no connection.
void TfrmRegister::SetRenewEnabled(bool enabled) {
    FRenewEnabled = enabled;
    FItems[0]->setEnabled(enabled && !FConnected);
}

void TfrmRegister::SetDAQRun(bool connected) {
    FConnected = connected;
    FItems[0]->setEnabled(FRenewEnabled && !connected);
    // Adding also depends on what is selected, so ending a connection enables this item just when
    // the current node is a device, not a group.
    FItems[1]->setEnabled(!connected && FCurrentNode && !FCurrentNode->IsGroup());
}

// ---- loading

void TfrmRegister::LoadDeviceList(const std::string& folder, bool full) {
    // An empty or missing folder isn't an error: its own loads are skipped, and a full load still
    // reads the program's folders.
    const bool folderExists = !folder.empty() && QFileInfo(QString::fromStdString(folder)).isDir();
    const auto in = [](const std::string& base, const char* rel) { return FindPathNoCase(base, rel); };
    // A full load passes user = false even for *.udv files, so those entries join FLibraryDevices
    // and survive later partial loads. A partial load replaces FUserDevices alone, which is how
    // the devices of one folder make way for those of the next.
    if (full) {
        freeLinkDevice(FLibraryDevices);
        freeLinkDevice(FUserDevices);
        ClearTree();
        LoadFolder(ProgramFile("Device"), "*.dev", false);
        if (folderExists) {
            LoadFolder(in(folder, "Device"), "*.dev", false);
            LoadFolder(in(folder, "Device/User"), "*.udv", false);
        }
        LoadFolder(ProgramFile("Device/User"), "*.udv", false);
        // Without a work folder the path would be relative to wherever the program was started.
        if (!UserWorkFolder.empty())
            LoadFolder(in(UserWorkFolder, "Device/User"), "*.udv", false);
    } else {
        freeLinkDevice(FUserDevices);
        if (folderExists) {
            LoadFolder(in(folder, "Device"), "*.dev", true);
            LoadFolder(in(folder, "Device/User"), "*.udv", true);
        }
    }
    // Remembered for the reload item in the popup menu.
    FLastFolder = folder;
    Panel2->Reset();
    ShowAllDevices();
    TimerSearch->start();
}

// A missing folder is skipped quietly. Repainting is off while rows are added, and the catch block
// turns it on again before passing the exception on; otherwise the tree would stay frozen.
void TfrmRegister::LoadFolder(const std::string& folder, const std::string& mask, bool user) {
    QDir dir(QString::fromStdString(folder));
    if (folder.empty() || !dir.exists())
        return;
    vst->setUpdatesEnabled(false);
    try {
        // Hidden and system files count too; names in name order (the file system keeps none).
        const QStringList names = dir.entryList({QString::fromStdString(mask)},
                                                QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        // Asked once before the loop, so the whole folder is handled the same way. The box is
        // shown again with this folder's file count as its range, as each folder counts from 0.
        const bool box = IsMsgShowing();
        if (box) {
            ShowWaitMsg(Support(txLoading), Support(txOk), "Cancel", 4, static_cast<int>(names.size()));
            UpdateWaitMsg(0, {});
        }
        for (int i = 0; i < names.size(); ++i) {
            AddDeviceFile(folder + "/" + names[i].toStdString(), user);
            if (box)
                UpdateWaitMsg(i, {});
        }
    } catch (...) {
        vst->setUpdatesEnabled(true);
        throw;
    }
    vst->setUpdatesEnabled(true);
}

void TfrmRegister::AddDeviceFile(const std::string& path, bool user) {
    auto header = std::make_unique<TDeviceXMLData>(this);
    if (!header->Load(path)) { // not XML, or cut short: nothing of it can be shown
        Log("device file not read : " + path);
        return;
    }
    // Such a file isn't a device itself: it is used to find the library that supplies the headers,
    // and is dropped on return.
    if (header->SelfRegister == 1) {
        SelfRegister(*header);
        return;
    }
    AdoptDevice(std::move(header), user);
}

void TfrmRegister::SelfRegister(const TDeviceXMLData& header) {
    const int32_t kind = TSupportedPath(header.Supported).SelfRegisterKind();
    if (!PinzMgr || !PinzFiles)
        return;
    // A library asked for its models does not move the tree's numbering of objects.
    const int32_t lastId = PinzMgr->LastDynamicID;
    TPinzQV* object = PinzMgr->LoadPinzDllFile2(*PinzFiles, kind, -1, 0, 0, pugi::xml_node(), nullptr);
    PinzMgr->LastDynamicID = lastId;
    if (!object)
        return;
    // Both commands carry pointers to locals of this function, so the plug-in object is unloaded
    // before they go out of scope. The host objects are sent first, so the library has the message
    // log before it is asked for its devices.
    _TPinLibCommon common;
    common.MessageLog = MessageLog;
    TPinDevice hostObjects(pcmHostObjects, nullptr, nullptr, {}, 0, &common);
    PinzSendCommand(object, hostObjects);
    // The closure leads back into OnRegistered, which must do its work before UnLoadPin below.
    TAddDeviceNodeEvent add = MakeClosure<TAddDeviceNodeEvent, &TfrmRegister::OnRegistered>(this);
    TPinDevice library(pcmDeviceLibraryClosure, nullptr, nullptr, {}, 0, &add);
    PinzSendCommand(object, library);
    PinzMgr->UnLoadPin(object);
}

void TfrmRegister::OnRegistered(TDeviceXMLData* header, bool copy, bool user) {
    if (!header)
        return;
    // The library keeps a copy of its own: a header made by the plug-in would outlive the library
    // its code lives in. One handed over is freed now, while that library is still loaded.
    auto own = std::make_unique<TDeviceXMLData>(this);
    own->Assign(*header);
    if (!copy)
        delete header;
    AdoptDevice(std::move(own), user);
}

// With copy false the caller gives up ownership and the header itself goes into the library.
// OnRegistered differs here: it copies in both cases, because its headers come from a plug-in.
void TfrmRegister::AddDeviceNode(TDeviceXMLData* header, bool copy, bool user) {
    if (!header)
        return;
    if (!copy) {
        AdoptDevice(std::unique_ptr<TDeviceXMLData>(header), user);
        return;
    }
    auto own = std::make_unique<TDeviceXMLData>(this);
    own->Assign(*header);
    AdoptDevice(std::move(own), user);
}

void TfrmRegister::AdoptDevice(std::unique_ptr<TDeviceXMLData> header, bool user) {
    // Vendor names are rewritten in these run modes before the node is made, so the details rows
    // show the new name too. The comparison is exact, including case, and without a RunMode
    // pointer names stay as loaded.
    if (RunMode && (*RunMode == 1 || *RunMode == 10 || *RunMode == 13)) {
        if (header->Vendor == "factory automation" || header->Vendor == "brevatec")
            header->Vendor = "Brevatec";
        else if (header->Vendor == "process automation")
            header->Vendor = "Velnix";
    }
    auto entry = std::make_unique<TLinkDevice>();
    entry->Link = std::make_unique<TLinkData>();
    // A raw pointer into the header that entry->Header takes over below. Moving the unique_ptr
    // leaves the object where it is, so the pointer holds for as long as the entry lives.
    entry->Link->DeviceData = header.get();
    const QPixmap icon = TDeviceIcons::Decode(header->ICON);
    // Devices without a readable icon share the stock image. Others add one to the model, and
    // ClearTree trims those additions away again.
    entry->Link->Index = icon.isNull() ? TDeviceIcons::DeviceImage : FModel->AddImage(icon);
    header->Details = &FDetails;
    // Copied now because header is empty after the move, and the loading message at the end still
    // needs the name.
    const std::string product = header->ProductName;
    entry->Header = std::move(header);
    entry->Node = FModel->AddDevice(entry->Link.get());
    (user ? FUserDevices : FLibraryDevices).Add(entry.release());
    if (LoadingMsg) {
        const std::string word =
            Language && Language->Texts(lsMain).count > 88 ? Language->Text(lsMain, 88) : "";
        LoadingMsg((product + " " + word).c_str());
    }
}

// Selection and FCurrentNode are cleared first so that nothing refers to a node about to vanish.
// Each node is removed before its entry is deleted, because the node refers to the entry's link
// data. A failed removal is traced and the entry is still deleted, so one bad node doesn't stop
// the rest.
void TfrmRegister::freeLinkDevice(TTList<TLinkDevice*>& list) {
    vst->clearSelection();
    FCurrentNode = nullptr;
    for (int i = list.count - 1; i >= 0; --i) {
        TLinkDevice* entry = list[i];
        try {
            FModel->RemoveDevice(entry->Node);
        } catch (...) {
            QV_TRACE(2, "TfrmRegister::freeLinkDevice", "freeLink device error : %d, %s, %s", i,
                     entry->Header ? entry->Header->ProductName.c_str() : "", CurrentExceptionText().c_str());
        }
        delete entry;
    }
    list.Clear();
}

// Leaves the two device lists alone, so they must be freed beforehand, as the destructor and the
// full load do; their entries would otherwise keep pointers to nodes that are gone.
void TfrmRegister::ClearTree() {
    FCurrentNode = nullptr;
    FModel->Clear();
    FModel->TrimImages(TDeviceIcons::LibraryImageCount);
}

QWidget* TfrmRegister::TreeWidget() const {
    return vst;
}

void TfrmRegister::FreeUserDevices() {
    freeLinkDevice(FUserDevices);
}

// ---- details and hand-over

void TfrmRegister::ShowDetails(TLibraryNode* node) {
    // Set even for null, which then leaves the details and the menu as they were. A node without
    // data loses the selection, and a group reports a null pair to the callback; both disable
    // adding.
    FCurrentNode = node;
    if (!node)
        return;
    if (!node->Data) {
        FItems[1]->setEnabled(false);
        vst->clearSelection();
        return;
    }
    if (node->IsGroup()) {
        if (DetailsCallback)
            DetailsCallback(nullptr, nullptr);
        FItems[1]->setEnabled(false);
        return;
    }
    const TDeviceXMLData* h = node->Data->DeviceData;
    if (!h)
        return;
    // Matches DetailDesign by index. Entries 0 and 6 are null because they are category rows,
    // which the loop skips; entry 4 is a text row without a source, so it is set to empty text.
    const std::string* values[DetailRows] = {nullptr,         &h->Descript, &h->CreateDate, &h->ModifyDate,
                                             nullptr,         &h->Revision, nullptr,        &h->Vendor,
                                             &h->ProductName, &h->MajorRev, &h->MinorRev};
    for (int n = 0; n < FDetails.count && n < DetailRows; ++n)
        if (FDetails[n]->Kind != ptCategory)
            FDetails[n]->SetValue(values[n] ? *values[n] : std::string());
    // FDetails is one list shared by the devices, so it has to be filled before the callback gets
    // it and holds the values of the device shown last.
    if (DetailsCallback)
        DetailsCallback(node->Data->DeviceData, &FDetails);
    FItems[1]->setEnabled(!FConnected);
}

void TfrmRegister::AddSelected() {
    if (FConnected)
        return;
    const QModelIndexList selected = vst->selectionModel()->selectedRows();
    // The selected row wins; the current index stands in when nothing is selected, as after
    // clearSelection, which leaves the current index in place.
    TLibraryNode* node = FModel->NodeOf(selected.isEmpty() ? vst->currentIndex() : selected.front());
    if (!node || node->IsGroup() || !node->Data || !node->Data->DeviceData)
        return;
    node->Data->DeviceData->Details = &FDetails;
    if (AddHook)
        AddHook(node->Data, -1, nullptr);
}

// ---- search

QString TfrmRegister::Placeholder() const {
    return QString::fromStdString(FSupportTexts.count > txSearch ? FSupportTexts[txSearch]
                                                                 : std::string(DesignedPlaceholder));
}

void TfrmRegister::ApplyVisibility() {
    // A group is hidden when it has children and each of them is hidden: three hidden devices hide
    // it, one visible device keeps it and opens it. A group with no children stays visible.
    for (int g = 0; g < static_cast<int>(FModel->Groups().size()); ++g) {
        const TLibraryNode* group = FModel->Groups()[static_cast<size_t>(g)].get();
        const QModelIndex gi = FModel->IndexOf(group);
        bool any = false;
        for (int d = 0; d < static_cast<int>(group->Children.size()); ++d) {
            const bool hidden = group->Children[static_cast<size_t>(d)]->Hidden;
            vst->setRowHidden(d, gi, hidden);
            any = any || !hidden;
        }
        vst->setRowHidden(g, {}, !any && !group->Children.empty());
        if (any)
            vst->setExpanded(gi, true);
    }
    FModel->Refresh();
}

void TfrmRegister::ShowAllDevices() {
    for (const auto& g : FModel->Groups())
        for (const auto& d : g->Children)
            d->Hidden = false;
    ApplyVisibility();
}

void TfrmRegister::SearchChanged(const QString& text) {
    FCurrentNode = nullptr;
    vst->setUpdatesEnabled(false);
    vst->clearSelection();
    // Both sides are upper-cased, so the match ignores case and may sit anywhere in the product
    // name: "plc" finds "MyPLC-2". Empty text matches every device.
    const QString key = text.toUpper();
    TLibraryNode* first = nullptr;
    for (const auto& g : FModel->Groups())
        for (const auto& d : g->Children) {
            const QString product = QString::fromStdString(
                d->Data && d->Data->DeviceData ? d->Data->DeviceData->ProductName : std::string());
            d->Hidden = !product.toUpper().contains(key);
            if (!d->Hidden && !first)
                first = d.get();
        }
    ApplyVisibility();
    // Comes after ApplyVisibility, because expanding a group there can make that group current.
    // FCurrentNode is also set by hand, since currentChanged isn't emitted when the first match is
    // already the current row.
    if (first) {
        const QModelIndex i = FModel->IndexOf(first);
        vst->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        FCurrentNode = first;
    }
    vst->setUpdatesEnabled(true);
    vst->viewport()->update();
}

// Turns the filter off and moves the focus from the search box to the tree, but not when the
// window is inactive, so it doesn't take focus from elsewhere.
void TfrmRegister::SearchErased() {
    FCurrentNode = nullptr;
    vst->setUpdatesEnabled(false);
    ShowAllDevices();
    vst->expandAll();
    if (isActiveWindow() && vst->isEnabled())
        vst->setFocus();
    vst->setUpdatesEnabled(true);
}

void TfrmRegister::SearchKey(int key) {
    // Up and Down go on to the tree as a fresh key press, so the selection moves while typing
    // focus stays in the search box. Any other key the bar reports adds the current device.
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(vst, &copy);
        return;
    }
    if (FCurrentNode && !FCurrentNode->IsGroup() && FCurrentNode->Data && AddHook) {
        FCurrentNode->Data->DeviceData->Details = &FDetails;
        AddHook(FCurrentNode->Data, -1, nullptr);
    }
}

bool TfrmRegister::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Delete is swallowed here and leads to the search box through the timer; the tree
        // doesn't get to see it.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            TimerSearch->start();
            return true;
        }
    } else if (watched == vst->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Details are refreshed on each press, since clicking the row that is already current
        // emits no currentChanged. The press isn't consumed, so the view still selects and expands
        // as usual.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        ShowDetails(FModel->NodeOf(vst->indexAt(at)));
    } else if (watched == vst->viewport() && event->type() == QEvent::Wheel && !vst->hasFocus()) {
        return true; // the tree scrolls only while it has the focus
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmRegister::keyPressEvent(QKeyEvent* event) {
    // Ctrl is tracked across press and release so that later keys can be judged by it as well as
    // by their own modifiers.
    if (event->key() == Qt::Key_Control)
        FCtrlHeld = true;
    if (event->key() == Qt::Key_Delete && (FCtrlHeld || (event->modifiers() & Qt::ControlModifier))) {
        TimerSearch->start();
        return;
    }
    // A character that reaches the window itself goes into the search box.
    if (!FCtrlHeld && !event->text().isEmpty() && event->text()[0].isPrint()) {
        edtSearch->setFocus();
        // Search mode starts before the insert, so the typed character goes into the search text
        // and isn't lost with the change of focus.
        Panel2->BeginSearch();
        edtSearch->insert(event->text());
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmRegister::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Control)
        FCtrlHeld = false;
    QWidget::keyReleaseEvent(event);
}
