/*
 * Shows the property rows of the selected device node, or of a library or list entry, in one grid
 * with a caption above and a status line and mask buttons below. Selecting a node sends commands
 * to its plug-in, puts the plug-in's PropList into the grid and routes edits back to its
 * PropertyChange; rows from a list have no handler and are locked. Nodes, plug-ins, rows and the
 * mask record are only borrowed, so ForgetFreedNode has to run while a node being freed can still
 * be read. Other parts reach the handlers through the closures that the Entry methods return.
 */
#include "FormProp.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ClsTrace.h"
#include "ClsValueList.h"
#include "PinzCodes.h"
#include "QVDeviceTree.h"
#include "QVErrors.h"
#include "QVUnitMenuInfo.h"
#include "_HPinDevice.h"

namespace {

// The grid's change handler bound to a plug-in's PropertyChange.
TPropChangeEvent PluginHandler(TPinzQV* pinz) {
    // The lambda captures nothing: the plug-in travels in Object and comes back as the first
    // argument. The event is therefore good only while the plug-in lives.
    TPropChangeEvent event;
    event.Object = pinz;
    event.Function = [](void* object, TPropValue* item, int index, TPropChangeType type, void* buff) {
        return static_cast<TPinzQV*>(object)->PropertyChange(item, index, type, buff);
    };
    return event;
}

// The plug-in writes its answer into the command, which is why the command is returned:
// OnSelect_MySystemNode reads Value from one and the mask record from another.
TPinDevice SendCommand(TPinzQV* pinz, int32_t code, void* param1 = nullptr, void* param3 = nullptr) {
    TPinDevice command(code, param1, nullptr, {}, 0, param3);
    PinzSendCommand(pinz, command);
    return command;
}

bool TreeHasSelection(QWidget* tree) {
    // The cast gives null for a null pointer and for a widget that is no item view; both count as
    // no selection.
    auto* view = qobject_cast<QAbstractItemView*>(tree);
    return view && view->selectionModel() && view->selectionModel()->hasSelection();
}

} // namespace

TfrmProp::TfrmProp(QWidget* owner) : QWidget(owner) {
    setObjectName("frmProp");
    setWindowTitle(QString::fromUtf8("속성"));
    BuildForm();
}

TfrmProp::~TfrmProp() {
    // The grid only points at rows of others; it must not paint them while they go.
    FGrid->OnChangeProp = {};
    FGrid->SetItem(nullptr, false);
}

void TfrmProp::BuildForm() {
    setAutoFillBackground(true);
    SetColor(Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(2, 2, 2, 2);
    edtDevice = new QLineEdit(Panel1);
    edtDevice->setObjectName("edtDevice");
    edtDevice->setReadOnly(true);
    edtDevice->setFrame(false);
    QFont bold = edtDevice->font();
    bold.setBold(true);
    edtDevice->setFont(bold);
    edtDevice->setStyleSheet("QLineEdit { color: navy; background: white; }");
    top->addWidget(edtDevice);
    layout->addWidget(Panel1);

    pnlProp = new QWidget(this);
    pnlProp->setObjectName("pnlProp");
    auto* fill = new QVBoxLayout(pnlProp);
    fill->setContentsMargins(0, 0, 0, 0);
    FGrid = new TClsValueList(pnlProp);
    FGrid->setObjectName("vlProp");
    FGrid->setProperty("Tag", 1);
    FGrid->CheckPropChange = {}; // every change passes the panel's own check
    fill->addWidget(FGrid);
    // Only the grid's panel has a stretch factor, so it takes the height that the caption and the
    // bars leave over.
    layout->addWidget(pnlProp, 1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    auto* bottom = new QVBoxLayout(Panel2);
    bottom->setContentsMargins(0, 0, 0, 0);
    pnlStatus = new QLabel(Panel2);
    pnlStatus->setObjectName("pnlStatus");
    pnlStatus->setMinimumHeight(22);
    pnlStatus->setIndent(4);
    bottom->addWidget(pnlStatus);
    layout->addWidget(Panel2);

    // The lowest of the bottom bars, under the status line.
    pnlUnitMask = new QWidget(this);
    pnlUnitMask->setObjectName("pnlUnitMask");
    pnlUnitMask->setFixedHeight(28);
    btnMask = new QPushButton(QString::fromUtf8("마스크"), pnlUnitMask);
    btnMask->setObjectName("btnMask");
    btnUserGroup = new QPushButton(QString::fromUtf8("사용자 그룹"), pnlUnitMask);
    btnUserGroup->setObjectName("btnUserGroup");
    // The bar has no layout; its buttons get their places in eventFilter whenever it is resized.
    pnlUnitMask->installEventFilter(this);
    connect(btnMask, &QPushButton::clicked, this, [this] { MaskButtonClick(false); });
    connect(btnUserGroup, &QPushButton::clicked, this, [this] { MaskButtonClick(true); });
    layout->addWidget(pnlUnitMask);
    pnlUnitMask->hide();
}

bool TfrmProp::eventFilter(QObject* watched, QEvent* event) {
    // btnMask takes the left half of the bar, btnUserGroup the rest.
    if (watched == pnlUnitMask && event->type() == QEvent::Resize) {
        // The second button takes the remainder, so an odd width leaves no gap: 201 gives 100 and
        // 101.
        const int half = pnlUnitMask->width() / 2;
        btnMask->setGeometry(0, 0, half, pnlUnitMask->height());
        btnUserGroup->setGeometry(half, 0, pnlUnitMask->width() - half, pnlUnitMask->height());
    }
    return QWidget::eventFilter(watched, event);
}

// Can be called again with another language. An entry that is empty or past the end of a shorter
// list leaves the present text standing.
void TfrmProp::SetTexts(const TTList<std::string>& texts) {
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    const auto text = [&](int entry) { return entry < FTexts.count ? FTexts[entry] : std::string(); };
    if (!text(txCaption).empty())
        setWindowTitle(QString::fromStdString(text(txCaption)));
    if (!text(txMask).empty())
        btnMask->setText(QString::fromStdString(text(txMask)));
    if (!text(txUserGroup).empty())
        btnUserGroup->setText(QString::fromStdString(text(txUserGroup)));
}

// Changes only the Window role, which gets painted because BuildForm turned autoFillBackground on.
void TfrmProp::SetColor(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

// For a device PM and a node Ch1 the caption is "PM >> Ch1", without a device "Ch1", and without a
// node name "PM", each after Indent.
std::string TfrmProp::NodeCaption(const TLinkData& node) {
    const std::string device = node.DeviceData ? node.DeviceData->ProductName : std::string();
    if (!node.Name.empty())
        return Indent + (device.empty() ? node.Name : device + " >> " + node.Name);
    if (!device.empty())
        return Indent + device;
    // Ports and masters carry neither: the plug-in's own name.
    return Indent + std::string(node.Pinz ? node.Pinz->GetName() : "");
}

void TfrmProp::ShowRows(TPropList* rows, TPinzQV* handler) {
    FGrid->OnChangeProp = handler ? PluginHandler(handler) : TPropChangeEvent{};
    // Rows nobody answers for are read-only: an edit would show and reach no one.
    FGrid->SetLock(handler == nullptr);
    // The rows come last, so they never appear with the handler or the lock of the rows before
    // them.
    FGrid->SetItem(rows, true);
}

// Hiding also drops the record, so no click can reach it later. Showing does not set one:
// FMaskRecord must be assigned before the call.
void TfrmProp::ShowMaskBar(bool show) {
    if (!show)
        FMaskRecord = nullptr;
    pnlUnitMask->setVisible(show);
}

// An empty node clears the panel, a pass-through node only shows its rows, and any other node is
// selected at its plug-in first and shown after that.
void TfrmProp::OnSelect_MySystemNode(QWidget* tree, TLinkData* node) {
    FGrid->OnEnterIndex = nullptr;
    pnlStatus->clear();
    if (!node || !node->Pinz) {
        // The former node's plug-in hears of the deselection only while the tree still has a
        // selection. If it throws, the error is traced and the panel is cleared all the same.
        if (TreeHasSelection(tree) && FSelectedNode && FSelectedNode->Pinz) {
            try {
                SendCommand(FSelectedNode->Pinz, pcmDeselect);
            } catch (...) {
                QV_TRACE(2, "TfrmProp::OnSelect_MySystemNode", "prop error : %s",
                         CurrentExceptionText().c_str());
            }
        }
        ShowMaskBar(false);
        Clear();
        FSelectedNode = nullptr;
        return;
    }
    TPinzQV* pinz = node->Pinz;
    if (pinz->Category == 1) {
        // A pass-through node: its rows, the node shown before stays the one that is told later.
        edtDevice->setText(QString::fromStdString(
            Indent + (node->DeviceData ? node->DeviceData->ProductName : std::string(pinz->GetName()))));
        // From here FShownPinz can differ from the plug-in of FSelectedNode, so ForgetFreedNode
        // has to compare both.
        FShownPinz = pinz;
        ShowRows(pinz->PropList, pinz);
        return;
    }
    try {
        const TPinDevice select = SendCommand(pinz, pcmSelectObject, node->Node);
        // Set only after the plug-in has taken the command: if it throws, the node, caption and
        // rows shown before stay.
        FSelectedNode = node;
        edtDevice->setText(QString::fromStdString(NodeCaption(*node)));
        FShownPinz = pinz;
        // A read-only answer shows the rows locked, and the plug-in is not asked for its mask
        // record.
        if (select.Value == ReadOnlyAnswer) {
            ShowRows(pinz->PropList, nullptr);
            ShowMaskBar(false);
            return;
        }
        ShowRows(pinz->PropList, pinz);
        const TPinDevice mask = SendCommand(pinz, pcmPropertyPage, node->Node);
        const TUnitMenuInfo* record = PinzReply<pcmPropertyPage>(mask);
        // Stored before the bar is shown. A record with a MaskCount of 0 is dropped again at once,
        // because ShowMaskBar(false) clears it.
        FMaskRecord = record;
        ShowMaskBar(record && record->MaskCount != 0);
    } catch (...) {
        QV_TRACE(2, "TfrmProp::OnSelect_MySystemNode", "prop error : %s", CurrentExceptionText().c_str());
    }
}

// The plug-in is handed the status label, the grid and the caption field themselves and can fill
// them directly; neither FSelectedNode nor FShownPinz changes.
void TfrmProp::ShowNodeProperties(int, TLinkData* node) {
    if (!node || !node->Pinz)
        return;
    SendCommand(node->Pinz, pcmStatusPanel, pnlStatus);
    SendCommand(node->Pinz, pcmPropertyGrid, FGrid, edtDevice);
}

void TfrmProp::ShowPropertyList(const TPropListEntry* entry, TPropList* list) {
    FGrid->OnEnterIndex = nullptr;
    if (!entry || !list) {
        Clear();
        return;
    }
    edtDevice->setText(QString::fromStdString(Indent + entry->First + " >> " + entry->Second));
    // These rows belong to no plug-in, so freeing a node that merely shares the last one shown
    // does not clear them.
    FShownPinz = nullptr;
    ShowRows(list, nullptr);
}

void TfrmProp::ShowLibraryDetails(TDeviceXMLData* header, TPropList* details) {
    if (!header) {
        ShowPropertyList(nullptr, nullptr);
        return;
    }
    // A local entry is enough, as ShowPropertyList only reads it to build the caption, "Vendor >>
    // ProductName". Null details clear the panel.
    const TPropListEntry entry{header->Vendor, header->ProductName};
    ShowPropertyList(&entry, details);
}

// Like the other Entry methods, this binds the panel itself, so whoever holds the closure must not
// call it once the panel is gone.
TShowPropertyListEvent TfrmProp::ShowPropertyListEntry() {
    return MakeClosure<TShowPropertyListEvent, &TfrmProp::ShowPropertyList>(this);
}

TNodeSelectEvent TfrmProp::NodeSelectEntry() {
    return MakeClosure<TNodeSelectEvent, &TfrmProp::OnSelect_MySystemNode>(this);
}

TNodeAddedEvent TfrmProp::NodeAddedEntry() {
    return MakeClosure<TNodeAddedEvent, &TfrmProp::ShowNodeProperties>(this);
}

TNodeFreeEvent TfrmProp::NodeFreeEntry() {
    return MakeClosure<TNodeFreeEvent, &TfrmProp::ForgetFreedNode>(this);
}

TDetailsEvent TfrmProp::LibraryDetailsEntry() {
    return MakeClosure<TDetailsEvent, &TfrmProp::ShowLibraryDetails>(this);
}

TTreeModifiedEvent TfrmProp::RowsChangedEntry() {
    return MakeClosure<TTreeModifiedEvent, &TfrmProp::RefreshRows>(this);
}

QWidget* TfrmProp::StatusPanel() const {
    return pnlStatus;
}

// The handler goes before the rows, so emptying the grid reports no change to a plug-in.
// FSelectedNode and the mask bar stay; ForgetNode resets those as well.
void TfrmProp::Clear() {
    edtDevice->clear();
    FGrid->OnChangeProp = {};
    FGrid->SetItem(nullptr, true);
    FShownPinz = nullptr;
}

// The rows were changed in place, so a repaint is enough and the list is not set again.
void TfrmProp::RefreshRows(void*) {
    if (FGrid->Count() > 0)
        FGrid->Repaint();
}

// Sends no pcmDeselect, since the plug-in may be going away together with its node.
void TfrmProp::ForgetNode() {
    FSelectedNode = nullptr;
    ShowMaskBar(false);
    Clear();
}

void TfrmProp::ForgetFreedNode(TLinkData* node) {
    if (!node)
        return;
    // The second test also catches a pass-through node, which never becomes FSelectedNode. It asks
    // for a plug-in first, because a node without one would otherwise match the null FShownPinz of
    // a library list and clear it.
    if (node == FSelectedNode || (node->Pinz && node->Pinz == FShownPinz))
        ForgetNode();
}

void TfrmProp::MaskButtonClick(bool userGroup) {
    const TUnitMenuInfo* record = FMaskRecord;
    if (!record || !record->OnClick)
        return;
    // The mask button passes Item4 and the user group button Item5 to the same handler.
    record->OnClick(record->Object, userGroup ? record->Item5 : record->Item4);
}
