/*
 * Shows devices and their channels in a tree and offers the channels to a tag list. Channels
 * arrive through UpdateIOList and become rows of FModel; a double-click, Enter in the search box
 * or the Add menu item passes them to OnAddTag, and success sets InUse in the shared TIOList. The
 * "Only Usable" filter and the search both work by hiding rows of the view, so each can change
 * what the other left visible. The rows given to the property panel belong to this form and must
 * be withdrawn from the panel before they are freed.
 */
#include "FormIOList.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QTreeView>

#include "ClsDeviceIcons.h"
#include "ClsGradientPanel.h"
#include "ClsIOListModel.h"
#include "ClsSearchBar.h"
#include "ClsTagTexts.h"
#include "FormMsg.h"

namespace {
// The menu's pictures: 0 collapse, 1 expand, 2 add.
QIcon MenuPicture(int kind) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(40, 90, 160), 2));
    if (kind == 2) {
        g.drawLine(8, 3, 8, 13);
        g.drawLine(3, 8, 13, 8);
    } else {
        // Both tree pictures get the box with a minus; the upright stroke for kind 1 turns it into
        // a plus.
        g.drawRect(3, 3, 10, 10);
        g.drawLine(5, 8, 11, 8);
        if (kind == 1)
            g.drawLine(8, 5, 8, 11);
    }
    return QIcon(p);
}

// The picture of devices without an icon of their own.
QPixmap DefaultDevicePicture() {
    return TDeviceIcons::LibraryImage(TDeviceIcons::DeviceImage);
}
} // namespace

TfrmIOList::TfrmIOList(QWidget* owner) : QWidget(owner) {
    setObjectName("frmIOList");
    setWindowTitle(QString::fromUtf8("I/O 리스트"));
    resize(360, 520);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    // Picture 0 is the fallback: AddIcon returns 0 for an icon it can't decode, and Clear keeps
    // this entry.
    ImageList32.push_back(DefaultDevicePicture());
    BuildForm();
}

TfrmIOList::~TfrmIOList() {
    if (OnShowPropertyList && FChannelRows.count)
        OnShowPropertyList(nullptr, nullptr); // the panel lets go of the rows before they go
    FreePropList(FChannelRows);
    // Takes the model off the view while both still exist, so the view has nothing more to do with
    // it when the child objects are destroyed.
    vst->setModel(nullptr);
}

// Gives the panel the rows of one channel; a null channel, as for a device row, empties the panel.
void TfrmIOList::ShowChannelProperties(TIOChannelRow* channel) {
    if (!OnShowPropertyList)
        return;
    // The rows shown so far go only once the panel shows the new ones.
    TPropList old;
    // Only the pointers move to old. FChannelRows can then be filled anew while the panel still
    // shows the previous items.
    for (TPropValue* item : FChannelRows)
        old.Add(item);
    FChannelRows.Clear();
    TPropListEntry entry;
    if (channel && channel->IO) {
        const TIOList& io = *channel->IO;
        entry.First = FModel->CellText(*channel->Parent, TIOListModel::colDevice).toStdString();
        entry.Second = io.SourceName;
        // Each item is allocated here and held by FChannelRows until a later call or the
        // destructor frees it.
        const auto row = [this](TPropType kind, const QString& name, const std::string& value) {
            auto* item = new TPropValue;
            item->Kind = kind;
            item->SetName(name.toStdString());
            item->SetValue(value);
            FChannelRows.Add(item);
        };
        row(ptCategory, Text(TIOText::Caption, "I/O"), {});
        row(ptReadEdit, FModel->headerData(TIOListModel::colDevice, Qt::Horizontal).toString(), entry.First);
        for (int column : {int(TIOListModel::colSource), int(TIOListModel::colInterface)})
            row(ptReadEdit, FModel->headerData(column, Qt::Horizontal).toString(),
                FModel->CellText(*channel, column).toStdString());
        row(ptReadEdit, "Tag", io.TagName);
        // The user's unit wins: with UserUnit "kPa" and Unit "bar" the panel shows "kPa".
        row(ptReadEdit, "Unit", io.UserUnit.empty() ? io.Unit : io.UserUnit);
        row(ptReadEdit, "Description", io.Description);
    }
    const bool shown = FChannelRows.count > 0;
    // The entry is a local variable, so the panel may use its address only during this call. The
    // rows stay valid until the next one.
    OnShowPropertyList(shown ? &entry : nullptr, shown ? &FChannelRows : nullptr);
    FreePropList(old);
}

void TfrmIOList::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(0);
    auto* top = new TGradientPanel(0xC0C0C0, 0xFFFFFF, this);
    top->setObjectName("pnlTop");
    top->setFixedHeight(25);
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(2, 1, 2, 1);
    Panel2 = new TSearchBar(top);
    edtSearch = Panel2->Edit();
    Panel2->SetPlaceholder(QStringLiteral("Source"));
    Panel2->Reset();
    bar->addWidget(Panel2, 1);
    layout->addWidget(top);

    FModel = new TIOListModel(this);
    // The model gets the address of the list, so pictures that AddIcon appends later are found
    // without another call.
    FModel->SetImages(&ImageList32);
    vst = new QTreeView(this);
    vst->setObjectName("vst");
    // setModel gives the view a new selection model. The connection to currentChanged below must
    // therefore come after it, and would be lost if the model were set again.
    vst->setModel(FModel);
    vst->setIconSize(QSize(32, 32));
    vst->setUniformRowHeights(false);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setAllColumnsShowFocus(true);
    // A double-click adds a channel here, so it must not open or close a branch as well.
    vst->setExpandsOnDoubleClick(false);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    vst->header()->setSectionsClickable(true);
    vst->header()->setStretchLastSection(true);
    vst->setColumnWidth(0, 150);
    vst->setColumnWidth(1, 90);
    layout->addWidget(vst, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    miAdd = PopupMenu1->addAction(MenuPicture(2), QStringLiteral("Add"));
    miAdd->setObjectName("miAdd");
    PopupMenu1->addSeparator();
    miExpand = PopupMenu1->addAction(MenuPicture(1), QStringLiteral("Expand All"));
    miExpand->setObjectName("miExpand");
    miCollapse = PopupMenu1->addAction(MenuPicture(0), QStringLiteral("Collapse All"));
    miCollapse->setObjectName("miCollapse");
    PopupMenu1->addSeparator();
    miOnlyUsable = PopupMenu1->addAction(QStringLiteral("Only Usable"));
    miOnlyUsable->setObjectName("miOnlyUsable");
    miOnlyUsable->setCheckable(true);

    connect(miAdd, &QAction::triggered, this, [this] { AddSelected(); });
    connect(miExpand, &QAction::triggered, vst, &QTreeView::expandAll);
    connect(miCollapse, &QAction::triggered, vst, &QTreeView::collapseAll);
    connect(miOnlyUsable, &QAction::toggled, this, [this] { ApplyFilter(); });
    // Selection and run state can change between two openings, so the item is set anew each time
    // the menu is about to show.
    connect(PopupMenu1, &QMenu::aboutToShow, this,
            [this] { miAdd->setEnabled(vst->selectionModel()->hasSelection() && !FRunning); });
    connect(vst, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowMenu(at); });
    connect(vst, &QTreeView::doubleClicked, this, [this] { vstDblClick(); });
    // A press covers the mouse, also on the row that is already current; currentChanged covers
    // moving with the keys.
    connect(vst, &QTreeView::pressed, this,
            [this](const QModelIndex& index) { ShowChannelProperties(FModel->ChannelOf(index)); });
    connect(vst->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (vst->hasFocus()) // the keys; a model change by the program takes nothing over
                    ShowChannelProperties(FModel->ChannelOf(current));
            });
    connect(vst->header(), &QHeaderView::sectionClicked, this, [this](int c) { vstHeaderClick(c); });
    // Wheel and mouse events of a tree go to its viewport, so a filter on the tree itself would
    // not see them.
    vst->viewport()->installEventFilter(this);
    QWidget::setTabOrder(vst, edtSearch); // the list, not the search box, takes the first focus

    Panel2->OnSearch = [this](const QString& text) { edtSearchChange(text); };
    Panel2->OnErased = [this] {
        ShowAll();
        vst->setFocus();
    };
    Panel2->OnEscape = [this] {
        vst->clearSelection();
        ShowAll();
    };
    Panel2->OnKey = [this](int key) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Up and Down move through the list while the typing focus stays in the search box.
            // sendEvent returns only after delivery, so an event on the stack is enough.
            QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(vst, &copy);
            return;
        }
        // Enter adds the focused channel, as a double-click does.
        if (FModel->ChannelOf(vst->currentIndex())) {
            // vstDblClick works on the first selected row, so the current row is first made the
            // only selected one.
            vst->selectionModel()->select(vst->currentIndex(),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            vstDblClick();
        }
    };
}

QString TfrmIOList::Text(int entry, const char* designed) const {
    return SectionText(&FTexts, entry, designed);
}

void TfrmIOList::SetLocals(const TTList<std::string>& texts) {
    // The texts are copied before use because Text reads from FTexts; ShowChannelProperties goes
    // back to them later for its category.
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    using namespace TIOText;
    setWindowTitle(Text(Caption, "I/O 리스트"));
    FModel->SetHeaderTexts(
        {Text(ColumnDevice, "Device"), Text(ColumnSource, "Source"), Text(ColumnInterface, "Interface")});
    Panel2->SetPlaceholder(Text(ColumnSource, "Source"));
    miAdd->setText(Text(Add, "Add"));
    miExpand->setText(Text(ExpandAll, "Expand All"));
    miCollapse->setText(Text(CollapseAll, "Collapse All"));
    miOnlyUsable->setText(Text(OnlyUsable, "Only Usable"));
}

// ---- the channels

int TfrmIOList::AddIcon(const std::string& base64) {
    // Returns the index of the new picture. The fallback has index 0, so the first decoded icon
    // gets 1.
    const QPixmap icon = TDeviceIcons::Decode(base64);
    if (icon.isNull())
        return 0;
    ImageList32.push_back(icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    return static_cast<int>(ImageList32.size()) - 1;
}

TIODeviceRow* TfrmIOList::DeviceRow(TLinkData* device, bool create) {
    TIODeviceRow* row = FModel->FindDevice(device);
    // The icon is decoded only for a device that has no row yet, so repeated reports add no
    // further pictures. Without create the result can be null.
    if (!row && create)
        row =
            FModel->AddDevice(device, AddIcon(device && device->DeviceData ? device->DeviceData->ICON : ""));
    return row;
}

bool TfrmIOList::FilterOn() const {
    // The menu item alone doesn't filter: while not connected all channels stay visible.
    return miOnlyUsable->isChecked() && FConnected;
}

void TfrmIOList::HideWhenFiltered(TIOChannelRow* channel) {
    // Hides just the channel that became a tag, so the whole tree need not be gone through again.
    if (miOnlyUsable->isChecked())
        vst->setRowHidden(channel->Row, FModel->IndexOf(channel->Parent), true);
}

void TfrmIOList::AddChannelRow(TIODeviceRow* device, TIOList* io) {
    if (!io || FModel->FindChannel(device, io))
        return; // a channel reported again keeps its row
    TIOChannelRow* channel = FModel->AddChannel(device, io);
    // InUse is already 1 here, so AddChannel would refuse the channel; the tag list is called
    // directly instead.
    if (io->InUse == 1) {
        // A channel the plug-in reports as a tag (after loading a project) goes back on the tag list.
        if (OnAddTag)
            OnAddTag(channel);
        HideWhenFiltered(channel);
    }
}

void TfrmIOList::RemoveDevice(TLinkData* device) {
    TIODeviceRow* row = DeviceRow(device, false);
    if (!row)
        return;
    vst->setUpdatesEnabled(false);
    // The tags go first, because OnRemoveTag receives the channel rows that RemoveDevice of the
    // model then drops.
    for (const auto& channel : row->Channels)
        if (OnRemoveTag)
            OnRemoveTag(channel.get());
    FModel->RemoveDevice(row);
    vst->setUpdatesEnabled(true);
}

// What list points to depends on the mode: a TTList of channels for umList, a single TIOList for
// the modes that handle one. With a null list only umRemoveDevice has an effect.
void TfrmIOList::UpdateIOList(TLinkData* device, int mode, void* list) {
    if (!list) {
        if (mode == umRemoveDevice)
            RemoveDevice(device);
        return;
    }
    switch (mode) {
    case umList: {
        vst->setUpdatesEnabled(false);
        // The device gets its row even when the reported list is empty.
        TIODeviceRow* row = DeviceRow(device, true);
        for (TIOList* io : *static_cast<TTList<TIOList*>*>(list))
            AddChannelRow(row, io);
        vst->setUpdatesEnabled(true);
        break;
    }
    case umAddOne:
        AddChannelRow(DeviceRow(device, true), static_cast<TIOList*>(list));
        break;
    case umRemoveOne:
        if (TIOChannelRow* channel =
                FModel->FindChannel(DeviceRow(device, false), static_cast<TIOList*>(list))) {
            // The tag is removed while the channel row still exists, since the callback is handed
            // that row.
            if (OnRemoveTag)
                OnRemoveTag(channel);
            FModel->RemoveChannel(channel);
        }
        break;
    case umReAddOne:
        // Only reports a known channel to the tag list again; its row and InUse are not touched
        // here.
        if (TIOChannelRow* channel =
                FModel->FindChannel(DeviceRow(device, false), static_cast<TIOList*>(list)))
            if (OnAddTag)
                OnAddTag(channel);
        break;
    // Catches umRemoveDevice with a list as well as any mode number not named above.
    default:
        RemoveDevice(device);
        break;
    }
}

void TfrmIOList::Clear() {
    // Keeps the fallback picture, so the next device icon gets index 1 again. Unlike RemoveDevice,
    // Clear doesn't call OnRemoveTag.
    ImageList32.resize(1);
    FModel->Clear();
}

// ---- state

void TfrmIOList::SetConnect(bool connected) {
    FConnected = connected;
    // A change of the connection in either direction also ends the running state, which allows
    // adding again.
    FRunning = false;
    ApplyFilter();
    vst->viewport()->update();
}

void TfrmIOList::SetDAQRun(bool running) {
    // vstDblClick and AddSelected test this flag themselves, because they can be reached without
    // the menu.
    FRunning = running;
    miAdd->setEnabled(!running);
    vst->viewport()->update();
}

void TfrmIOList::RefreshFilter(void*) {
    // InUse may have changed elsewhere, so the filter is worked out again. With the item unchecked
    // this is skipped, because ApplyFilter would then show every channel, including those a search
    // has hidden.
    if (miOnlyUsable->isChecked())
        ApplyFilter();
    FModel->AllChanged();
    vst->viewport()->update();
}

void TfrmIOList::SetOnlyUsable(bool on) {
    // The toggled signal runs ApplyFilter, and it comes only when the state really changes.
    miOnlyUsable->setChecked(on);
}

void TfrmIOList::ApplyFilter() {
    const bool filter = FilterOn();
    vst->setUpdatesEnabled(false);
    for (const auto& device : FModel->Devices()) {
        const QModelIndex parent = FModel->IndexOf(device.get());
        for (const auto& channel : device->Channels) {
            // With the filter on, a channel with Use set and InUse 0 stays visible; InUse 1, Use
            // not set or no I/O hides it. With the filter off each channel row is shown, so this
            // also undoes earlier hiding.
            const bool shown = !filter || (channel->IO && channel->IO->Use && channel->IO->InUse != 1);
            vst->setRowHidden(channel->Row, parent, !shown);
        }
    }
    vst->setUpdatesEnabled(true);
}

// ---- adding to the tag list

bool TfrmIOList::AddChannel(TIOChannelRow* channel) {
    TIOList* io = channel->IO;
    // The test for InUse makes a second call for the same channel harmless, which AddSelected
    // counts on.
    if (!OnAddTag || !io || !io->Use || io->InUse == 1)
        return false;
    // Only the answer 1 counts as added. After any other answer InUse stays as it was and the
    // channel can be tried again.
    if (OnAddTag(channel) != 1)
        return false;
    io->InUse = 1;
    HideWhenFiltered(channel);
    FModel->RowChanged(channel);
    FModel->RowChanged(channel->Parent);
    return true;
}

void TfrmIOList::vstDblClick() {
    const QModelIndexList selected = vst->selectionModel()->selectedRows(0);
    TIOChannelRow* channel = selected.isEmpty() ? nullptr : FModel->ChannelOf(selected.front());
    if (!channel || FRunning || !OnAddTag || !channel->IO)
        return;
    TIOList* io = channel->IO;
    // AddChannel tests this too, but here it comes before OnPermission, so no permission is asked
    // for a channel that could not be added anyway.
    if (io->InUse == 1 || !io->Use)
        return;
    if (OnPermission && !OnPermission(PermissionAdd, io))
        return;
    if (!TIOListModel::Usable(*io))
        return;
    AddChannel(channel);
    vst->viewport()->update();
}

void TfrmIOList::AddSelected() {
    if (FRunning)
        return;
    // Permission is asked once for the whole selection, hence no single I/O is passed.
    if (OnPermission && !OnPermission(PermissionAdd, nullptr))
        return;
    // The selection is taken as a list beforehand, since adding can hide rows while the loop runs.
    QModelIndexList selected = vst->selectionModel()->selectedRows(0);
    using namespace TIOText;
    ShowWaitMsg(Text(WaitText, "Adding tags...").toStdString(), Text(WaitTitle, "I/O List").toStdString(),
                "Cancel", 4, static_cast<int>(selected.size()));
    int done = 0;
    for (const QModelIndex& index : selected) {
        if (TIODeviceRow* device = FModel->DeviceOf(index)) {
            const QModelIndex parent = FModel->IndexOf(device);
            // A selected device stands for its visible channels: if a search leaves 3 of 10
            // showing, at most those 3 are added. A channel that is selected along with its device
            // is refused the second time because InUse is 1.
            for (const auto& channel : device->Channels)
                if (!vst->isRowHidden(channel->Row, parent))
                    AddChannel(channel.get());
        } else if (TIOChannelRow* channel = FModel->ChannelOf(index)) {
            AddChannel(channel);
        }
        // Counts selected rows, not channels: a device with 50 channels moves the progress by one,
        // in line with the total given to ShowWaitMsg.
        UpdateWaitMsg(++done, {});
    }
    vst->viewport()->update();
    UpdateWaitMsg(-1, {});
}

// ---- search, sorting, menu

void TfrmIOList::ShowAll() {
    for (const auto& device : FModel->Devices()) {
        const QModelIndex parent = FModel->IndexOf(device.get());
        vst->setRowHidden(device->Row, {}, false);
        for (const auto& channel : device->Channels)
            vst->setRowHidden(channel->Row, parent, false);
        vst->expand(parent);
    }
    // The loop has also shown what the filter had hidden, so an active filter has to be applied
    // again.
    if (FilterOn())
        ApplyFilter();
}

void TfrmIOList::edtSearchChange(const QString& text) {
    vst->setUpdatesEnabled(false);
    vst->clearSelection();
    // Both sides are put in upper case, so "temp" finds "Temp1". Only the source name is searched,
    // not the device or the interface.
    const QString key = text.toUpper();
    QModelIndex first;
    for (const auto& device : FModel->Devices()) {
        const QModelIndex parent = FModel->IndexOf(device.get());
        bool any = false;
        for (const auto& channel : device->Channels) {
            const bool shown =
                channel->IO && QString::fromStdString(channel->IO->SourceName).toUpper().contains(key);
            vst->setRowHidden(channel->Row, parent, !shown);
            if (!shown)
                continue;
            any = true;
            if (!first.isValid())
                first = FModel->IndexOf(channel.get());
        }
        // A device without a hit disappears together with its channels, and one with a hit is
        // opened so that the hit can be seen.
        vst->setRowHidden(device->Row, {}, !any);
        if (any)
            vst->expand(parent);
    }
    // The first hit becomes current, so Up, Down and Enter in the search box start from it. The
    // list has no focus while the user types, so the property panel doesn't follow.
    if (first.isValid())
        vst->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    vst->setUpdatesEnabled(true);
}

void TfrmIOList::vstHeaderClick(int column) {
    // The header only reports clicks here, as the view's own sorting is not switched on. FSort
    // works out the direction, which then goes to both the arrow and the model.
    FSort.Click(column, false);
    vst->header()->setSortIndicatorShown(true);
    vst->header()->setSortIndicator(column, FSort.Order);
    FModel->Sort(column, FSort.Order);
}

void TfrmIOList::ShowMenu(const QPoint& at) {
    const QModelIndex index = vst->indexAt(at);
    const TIODeviceRow* device = FModel->DeviceOf(index);
    if (device && device->Channels.empty())
        return; // no menu on a device without channels
    // The position is relative to the viewport, not to the tree with its header, so it is
    // converted from there.
    PopupMenu1->popup(vst->viewport()->mapToGlobal(at));
}

bool TfrmIOList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst->viewport()) {
        if (event->type() == QEvent::Wheel && !vst->hasFocus())
            return true; // the wheel scrolls the list only while it has the focus
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // A press on the empty area below the rows drops the selection and the current row.
            // The event still goes on to the view.
            if (!vst->indexAt(at).isValid()) {
                vst->clearSelection();
                vst->setCurrentIndex({});
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- closures

QWidget* TfrmIOList::TreeWidget() const {
    return vst;
}

TTagListEvent TfrmIOList::UpdateEntry() {
    // The closure is bound to this form, so whoever holds it must not call it after the form is
    // gone; the same goes for RefreshEntry.
    return MakeClosure<TTagListEvent, &TfrmIOList::UpdateIOList>(this);
}

TClosure<void(void*)> TfrmIOList::RefreshEntry() {
    return MakeClosure<TClosure<void(void*)>, &TfrmIOList::RefreshFilter>(this);
}
