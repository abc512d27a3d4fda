// The window itself: its controls, texts and show modes, selection, check boxes, connecting and
// running, and the commands every part of the window sends.
#include "FormMySystem.h"
#include "PinzCodes.h"
#include "QVErrors.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "ClsDeviceIcons.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsNodeLook.h"
#include "ClsPinzMgr.h"
#include "ClsQzTrace.h"
#include "ClsRunUI.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsTrace.h"
#include "ClsUnitNames.h"
#include "QVIOList.h"

// BuildForm has to come before ApplyShowMode, which uses the menu, the model and the view created
// there.
TfrmMySystem::TfrmMySystem(QWidget* owner) : QWidget(owner), FPinzMgr(std::make_unique<TPinzMgr>()) {
    setObjectName("frmMySystem");
    setWindowTitle(QStringLiteral("내 시스템"));
    resize(309, 562);
    BuildForm();
    FViewRunClosure = MakeClosure<TResumeEvent, &TfrmMySystem::OnViewRunClosure>(this);
    ApplyShowMode(*FShowMode);
}

TfrmMySystem::~TfrmMySystem() {
    // Cleared first so that selection changes during the teardown no longer reach the host.
    OnNodeSelect = {};
    // The nodes go first, without telling the plug-ins; the manager then frees every object.
    FModel->OnFreeNode = nullptr;
    FModel->OnCheck = nullptr;
    // Detaches the view before the nodes are deleted, so it holds no indexes to them while
    // ClearAll runs.
    vst->setModel(nullptr);
    FModel->ClearAll();
    FPinzMgr.reset();
}

// Creates the controls, menus and timers and connects them to the handlers below. Panels and
// timers have Qt parents, so they are freed with the window.
void TfrmMySystem::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlMenu = new QFrame(this);
    pnlMenu->setObjectName("pnlMenu");
    pnlMenu->setFixedHeight(28);
    auto* bar = new QHBoxLayout(pnlMenu);
    bar->setContentsMargins(2, 2, 2, 2);
    bar->setSpacing(2);
    btnAdd = new QPushButton(QStringLiteral("Add"), pnlMenu);
    btnAdd->setObjectName("btnAdd");
    btnDel = new QPushButton(QStringLiteral("삭제"), pnlMenu);
    btnDel->setObjectName("btnDel");
    btnChange = new QPushButton(QStringLiteral("변경"), pnlMenu);
    btnChange->setObjectName("btnChange");
    btnShow = new QToolButton(pnlMenu);
    btnShow->setObjectName("btnShow");
    btnShow->setText(QStringLiteral("보기"));
    btnShow->setPopupMode(QToolButton::InstantPopup);
    // These stay disabled until a selection makes EnableButtons decide which of them fit the node.
    for (QPushButton* b : {btnAdd, btnDel, btnChange}) {
        b->setEnabled(false);
        bar->addWidget(b);
    }
    bar->addWidget(btnShow);
    bar->addStretch(1);
    layout->addWidget(pnlMenu);

    FModel = new TSystemTreeModel(this);
    vst = new TSystemTreeView(this);
    vst->SetSystemModel(FModel);
    vst->installEventFilter(this);
    layout->addWidget(vst, 1);

    pnlPorgress = new QFrame(this);
    pnlPorgress->setObjectName("pnlPorgress");
    auto* bottom = new QHBoxLayout(pnlPorgress);
    bottom->setContentsMargins(2, 2, 2, 2);
    prgConnect = new QProgressBar(pnlPorgress);
    prgConnect->setObjectName("prgConnect");
    bottom->addWidget(prgConnect);
    pnlPorgress->hide();
    layout->addWidget(pnlPorgress);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    // The tag is the show mode. It is also stored in the action's data, so the code that sets the
    // check marks can compare it with the current mode.
    const auto showItem = [this](const char* name, const QString& caption, int tag) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { ApplyShowMode(tag); });
    };
    showItem("miShowText", QStringLiteral("텍스트 보기"), 0);
    showItem("miShowIcon16", QStringLiteral("아이콘 16x16"), 1);
    showItem("miShowIcon32", QStringLiteral("아이콘 32x32"), 2);
    PopupMenu1->addSeparator();
    // Expands or collapses the top-level nodes only; deeper nodes keep the state they had.
    const auto expandItem = [this](const char* name, const char* caption, bool expand) {
        QAction* a = PopupMenu1->addAction(QString::fromLatin1(caption));
        a->setObjectName(name);
        a->setData(expand ? 0 : 1);
        connect(a, &QAction::triggered, this, [this, expand] {
            for (const auto& root : FModel->Root()->Children)
                vst->setExpanded(FModel->IndexOf(root.get()), expand);
        });
    };
    expandItem("ExpandAll1", "Expand All", true);
    expandItem("CollapseAll1", "Collapse All", false);
    // The mode is read again at each opening, because FShowMode can point to a variable owned by
    // the host that may have changed since.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : PopupMenu1->actions())
            if (a->isCheckable())
                a->setChecked(a->data().toInt() == *FShowMode);
    });
    btnShow->setMenu(PopupMenu1);

    PopupActionBar1 = new QMenu(this);
    PopupActionBar1->setObjectName("PopupActionBar1");
    // The names serve as captions until ApplyTexts runs. Their order has to match the run of texts
    // that starts at txAction.
    for (const char* name : {"actGetAllProperties", "actSetAllProperties", "actCopyProp", "actPasteProp"})
        PopupActionBar1->addAction(QString::fromLatin1(name))->setObjectName(name);

    // A short single shot lets the command that asked for the deletion return before btnDelClick
    // runs.
    TimerDeleteDev = new QTimer(this);
    TimerDeleteDev->setInterval(10);
    TimerDeleteDev->setSingleShot(true);
    connect(TimerDeleteDev, &QTimer::timeout, this, [this] { btnDelClick(); });
    // Starting a running QTimer restarts it, so several check changes in quick succession lead to
    // one refresh call.
    TimerRefreshDAQList = new QTimer(this);
    TimerRefreshDAQList->setInterval(10);
    TimerRefreshDAQList->setSingleShot(true);
    connect(TimerRefreshDAQList, &QTimer::timeout, this, [this] {
        if (OnCheckRefresh)
            OnCheckRefresh(this);
    });
    // Repaints the tree four times a second. ShowConnectProgress starts it on connecting and stops
    // it on disconnecting.
    TimerLive = new QTimer(this);
    TimerLive->setInterval(250);
    connect(TimerLive, &QTimer::timeout, this, [this] { vst->viewport()->update(); });

    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    connect(btnChange, &QPushButton::clicked, this, [this] { btnChangeClick(); });
    // Both signals lead to vstChange because the selection and the current row can change
    // separately. It compares with FLastSelected, so a second signal for the same node does not
    // report the selection again.
    connect(vst->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { vstChange(); });
    connect(vst->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { vstChange(); });
    connect(vst->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { vstHeaderClick(column); });
    // A changed column width counts as a modification of the project.
    connect(vst->header(), &QHeaderView::sectionResized, this, [this] { Modified(); });
    connect(vst, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) { vstDblClick(index); });
    connect(vst, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowNodeMenu(at); });
    connect(vst, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (FCollapseBlock) { // the double-click that showed a utility window keeps its node open
            FCollapseBlock = 0;
            vst->setExpanded(index, true);
        }
    });
    // Handles a press on a node other than the last reported one directly, without waiting for the
    // selection signals.
    vst->OnMousePress = [this](TSystemNode* node) {
        if (node != FLastSelected)
            SetNodeSelect(node);
    };
    // With no permission handler set, the right press is allowed.
    vst->OnRightPress = [this](TSystemNode* node) { return !OnPermission || OnPermission(3, node); };
    FModel->OnCheck = [this](TSystemNode* node, Qt::CheckState state) { vstChecking(node, state); };
    FModel->OnFreeNode = [this](TSystemNode* node) { vstFreeNode(node); };
}

QWidget* TfrmMySystem::MenuBar() const {
    return pnlMenu;
}

TDeviceTree& TfrmMySystem::DeviceTree() {
    return *vst;
}

// ---- language and host objects

void TfrmMySystem::SetLocals(const TTList<std::string>& texts) {
    // Copied, so the caller's list need not stay alive; the model is then given the address of
    // this member instead of the caller's list.
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    ApplyTexts();
    FModel->SetTexts(&FTexts);
    vst->viewport()->update();
}

void TfrmMySystem::ApplyTexts() {
    // An entry beyond the list gives an empty caption, unlike an empty list, which leaves the
    // built-in captions alone.
    const auto text = [this](int n) {
        return QString::fromStdString(n < FTexts.count ? FTexts[n] : std::string());
    };
    if (FTexts.count == 0)
        return;
    setWindowTitle(text(txCaption));
    btnAdd->setText(text(txAdd));
    btnDel->setText(text(txDelete));
    btnChange->setText(text(txChange));
    btnShow->setText(text(txShow));
    FModel->SetHeaderTexts({text(txName), text(txAddress), text(txStatus)});
    vst->EmptyText = text(txEmptyTree);
    const QList<QAction*> actions = PopupActionBar1->actions();
    // Relies on the action order set in BuildForm: the third action, i = 2, takes text txAction +
    // 2.
    for (int i = 0; i < actions.size(); ++i)
        actions[i]->setText(text(txAction + i));
    // Matches by object name, so separators and the order of the menu entries do not matter.
    for (QAction* a : PopupMenu1->actions()) {
        const QString name = a->objectName();
        if (name == "miShowText")
            a->setText(text(txShowText));
        else if (name == "miShowIcon16")
            a->setText(text(txShowIcon16));
        else if (name == "miShowIcon32")
            a->setText(text(txShowIcon32));
        else if (name == "ExpandAll1")
            a->setText(text(txExpandAll));
        else if (name == "CollapseAll1")
            a->setText(text(txCollapseAll));
    }
}

namespace {
// from and to must be different lists, since to is emptied before from is read.
void CopyTexts(const TTList<std::string>& from, TTList<std::string>& to) {
    to.Clear();
    for (const std::string& t : from)
        to.Add(t);
}
} // namespace

void TfrmMySystem::SetAddUnitTexts(const TTList<std::string>& texts) {
    CopyTexts(texts, FAddUnitTexts);
}

void TfrmMySystem::SetInterfaceTexts(const TTList<std::string>& texts) {
    CopyTexts(texts, FInterfaceTexts);
}

void TfrmMySystem::SetPinTextNode(pugi::xml_node node) {
    // Stored before the loop, because PinTextNode() reads the member for each command sent. A pugi
    // node is only a handle, so its document has to stay alive while the handle is in use.
    FPinTextNode = node;
    for (TSystemNode* n : FModel->AllNodes())
        if (n->Data && n->Data->Pinz)
            Send(n->Data->Pinz, pcmSecondXmlNode, nullptr, nullptr, {}, PinTextNode());
}

void* TfrmMySystem::PinTextNode() const {
    // Plug-ins get the raw pugi pointer through a void parameter; it is null for an empty node.
    return FPinTextNode.internal_object();
}

// The window and the manager log to the same trace, so both have to be told when it changes.
void TfrmMySystem::SetMessages(TqzTrace* messageLog) {
    FMessageLog = messageLog;
    FPinzMgr->MessageLog = messageLog;
}

void TfrmMySystem::SetOwnerCallback(TTreeModifiedEvent modified) {
    OnModified = modified;
    FPinzMgr->OwnerResult = MakeClosure<TOwnerResultEvent, &TfrmMySystem::OnPinzResult>(this);
}

// Passes a plug-in's result on to the tag list, the owner and the row listeners, in that order. A
// null buffer skips the tag list but still reaches the other two. The answer is success whatever
// the listeners do.
TPropChangeResult TfrmMySystem::OnPinzResult(void* buff, int) {
    if (buff && OnTagListChange)
        OnTagListChange(buff);
    if (OnModified)
        OnModified(buff);
    if (OnRowsChanged)
        OnRowsChanged(buff);
    return crSuccess;
}

void TfrmMySystem::SetRuiAddCallback(TViewAddEvent handler, QWidget* projectWindow) {
    OnViewAdd = handler;
    FProjectWindow = projectWindow;
}

// The window shares the caller's variable instead of copying it, so that variable must outlive the
// window or be replaced by a call with null, which falls back to the window's own.
void TfrmMySystem::SetShowMode(int32_t* mode) {
    FShowMode = mode ? mode : &FOwnShowMode;
    ApplyShowMode(*FShowMode);
}

// The lists are borrowed, not copied, and either may be null; FindDeviceHeader then skips it.
void TfrmMySystem::SetDeviceLists(const TTList<TLinkDevice*>* library, const TTList<TLinkDevice*>* user) {
    FLibraryDevices = library;
    FUserDevices = user;
}

void TfrmMySystem::ApplyShowMode(int mode) {
    // Out-of-range values are pulled to the nearest mode, 5 to 2 and -1 to 0, and the corrected
    // value is written back to the shared variable.
    mode = std::clamp(mode, 0, 2);
    *FShowMode = mode;
    for (QAction* a : PopupMenu1->actions())
        if (a->isCheckable())
            a->setChecked(a->data().toInt() == mode);
    // Mode 0 passes no image list at all; modes 1 and 2 pass the 16 and 32 pixel lists, which are
    // filled in step so that one icon index serves both.
    FModel->SetImages(mode == 0 ? nullptr : mode == 1 ? &ImageList16 : &ImageList32, mode);
    vst->setIconSize(mode == 2 ? QSize(32, 32) : QSize(16, 16));
    // Rows may need another height after the icon size changes, so the view lays its items out
    // again.
    vst->doItemsLayout();
}

// ---- commands

TPinDevice TfrmMySystem::Send(TPinzQV* object, int code, void* p1, void* p2, std::string text, void* p3) {
    // The command is also the reply: plug-ins write their answer into its parameters and the
    // caller reads it from the returned object. With a null object nothing is sent and the
    // parameters come back as they were given.
    TPinDevice command(code, p1, p2, std::move(text), 0, p3);
    if (object)
        PinzSendCommand(object, command);
    return command;
}

// The casts to a base class before void* matter. The two bases can lie at different addresses
// inside the view, and the receiver must cast back to exactly the type chosen here.
void* TfrmMySystem::TreeFor(const TPinzQV* object) {
    // Ports and masters take the tree as a widget to repaint; device plug-ins drive it.
    if (object && object->TreeRole == 1)
        return static_cast<QWidget*>(vst);
    return static_cast<TDeviceTree*>(vst);
}

void TfrmMySystem::SendHostObjects(TPinzQV* object, void* unitNode) {
    // Lives on the stack until Send returns, so a plug-in has to copy the pointers it wants to
    // keep and not the address of this structure.
    _TPinLibCommon common;
    common.MessageLog = FMessageLog;
    common.TagTree = TagTree;
    common.DeviceTree = vst;
    common.UnitNode = unitNode;
    Send(object, pcmHostObjects, nullptr, nullptr, {}, &common);
}

// Hands over the addresses of this window's own callback members, which stay valid as long as the
// window does.
void TfrmMySystem::SendTreeClosures(TPinzQV* object) {
    Send(object, pcmTagTreeViewClosure, static_cast<TDeviceTree*>(vst), &OnCreateDockWindow, {}, &OnViewAdd);
    Send(object, pcmTagTreeList, TagTree, &OnRemoveDockWindow);
}

// The record goes along with each handler, so the plug-in can name it when it calls back.
void TfrmMySystem::SendHandlers(TPinzQV* object, TLinkData* record) {
    Send(object, pcmIOListHandler, record, nullptr, {}, &OnIOList);
    Send(object, pcmNodeEventHandler, record, nullptr, {}, &OnNodeEvent);
}

const int32_t* TfrmMySystem::StatusOf(TPinzQV* object, void* node) {
    // A node without a state of its own leaves the tree it was handed where the answer goes.
    void* tree = TreeFor(object);
    // The tree pointer doubles as a marker. If Param3 still equals it afterwards, the plug-in gave
    // no state and the result is null, which the progress and failure counts then skip.
    const TPinDevice status = Send(object, pcmStatus, node, nullptr, {}, tree);
    return status.Param3 == tree ? nullptr : PinzReply<pcmStatus>(status);
}

// Needs a record that is already attached to its node, since record->Node is what the plug-in is
// asked about. ConnectState is kept as a pointer and read again later, so a changing state shows
// without asking again.
void TfrmMySystem::KeepAnswers(TLinkData* record, bool progress) {
    TPinzQV* object = record->Pinz;
    if (!object)
        return;
    record->ModelName = PinzReply<pcmAddress>(Send(object, pcmAddress, record->Node));
    record->Activity = PinzReply<pcmActivity>(Send(object, pcmActivity, record->Node));
    record->ConnectState = StatusOf(object, record->Node);
    record->UnitPinState =
        PinzReply<pcmErrorCount>(Send(object, pcmErrorCount, record->Node, nullptr, {}, record));
    // Asked for on request only; otherwise the record's Progress keeps its value.
    if (progress)
        record->Progress = PinzReply<pcmProgress>(Send(object, pcmProgress, record->Node));
}

void TfrmMySystem::OnViewRunClosure(int argument, int) {
    // Only argument 0 starts the run, and only once RunUI has been set; other arguments have no
    // effect.
    if (argument == 0 && RunUI)
        RunUI->SetDAQRun(true);
}

void* TfrmMySystem::HostBox() const {
    // Converted to QWidget* before it becomes void*, so the receiver can cast back to that type.
    return RunUI ? static_cast<QWidget*>(RunUI->RuiBox) : nullptr;
}

// ---- records and nodes

void TfrmMySystem::OnAddCommand(void* self, int) {
    static_cast<TfrmMySystem*>(self)->btnAddClick();
}

void TfrmMySystem::OnDeleteCommand(void* self, int) {
    // Starts the timer instead of deleting directly, so that the caller of this record's command
    // gets control back before btnDelClick runs.
    static_cast<TfrmMySystem*>(self)->TimerDeleteDev->start();
}

void TfrmMySystem::OnChangeCommand(void* self, int) {
    static_cast<TfrmMySystem*>(self)->btnChangeClick();
}

// Makes a record that is not in the tree yet. Its three commands are bound to this window, so it
// must not be used after the window is gone. NewNode takes over the ownership.
std::unique_ptr<TLinkData> TfrmMySystem::NewRecord(TPinzQV* object, TLinkData* parent) {
    auto record = std::make_unique<TLinkData>();
    record->Pinz = object;
    record->Parent = parent;
    record->OnAddChild = {&TfrmMySystem::OnAddCommand, this};
    record->OnDelete = {&TfrmMySystem::OnDeleteCommand, this};
    record->OnChange = {&TfrmMySystem::OnChangeCommand, this};
    return record;
}

TSystemNode* TfrmMySystem::NewNode(TSystemNode* parent, std::unique_ptr<TLinkData> record, bool checked) {
    // The raw pointer is taken first because the move below empties record. UsePin is then set to
    // match the check box the node starts with.
    TLinkData* data = record.get();
    TSystemNode* node = FModel->AddNode(parent, nullptr, std::move(record), checked);
    data->UsePin = checked ? 1 : 0;
    return node;
}

// Adds the icon in both sizes at the same position and returns that position, or -1 for no
// definition or an unreadable icon. With three icons stored, the next one becomes index 3 in both
// lists. The same definition passed twice is stored twice.
int TfrmMySystem::IconIndex(TDeviceXMLData* header) {
    if (!header)
        return -1;
    const QPixmap icon = TDeviceIcons::Decode(header->ICON);
    if (icon.isNull())
        return -1;
    ImageList32.push_back(icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    ImageList16.push_back(icon.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return static_cast<int>(ImageList16.size()) - 1;
}

void TfrmMySystem::SetRecordHeader(TLinkData* record, TDeviceXMLData* header) {
    record->DeviceData = header;
    record->Index = IconIndex(header);
}

// Indexes handed out earlier refer to nothing afterwards; records need SetRecordHeader again to
// get an icon.
void TfrmMySystem::ClearIcons() {
    ImageList16.clear();
    ImageList32.clear();
}

// Asks the model whether it knows the handle before following it, since the node may already be
// gone. The last test rejects a node that now carries another record. The record itself must still
// be alive.
TSystemNode* TfrmMySystem::NodeOfRecord(const TLinkData* record) const {
    if (!record || !FModel->Contains(record->Node))
        return nullptr;
    TSystemNode* node = TSystemTreeModel::Handle(record->Node);
    return node->Data == record ? node : nullptr;
}

TDeviceXMLData* TfrmMySystem::FindDeviceHeader(const std::string& path) const {
    const auto lower = [](std::string s) {
        // The unsigned char parameter matters: tolower has no defined result for negative char
        // values, which non-ASCII path bytes can give.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    const std::string wanted = lower(path);
    // Library entries are searched before user entries, so a file listed in both gives the
    // library's definition. The result still belongs to its entry.
    for (const TTList<TLinkDevice*>* list : {FLibraryDevices, FUserDevices}) {
        if (!list)
            continue;
        for (const TLinkDevice* entry : *list)
            if (entry && entry->Header && lower(entry->Header->File) == wanted)
                return entry->Header.get();
    }
    return nullptr;
}

int TfrmMySystem::NextDynamicID() const {
    // Ids of a loaded tree need not rise in tree order: a new object never takes one in use.
    return std::max(FPinzMgr->LastDynamicID, FPinzMgr->GetNextDynamicID());
}

// The host hears of the list before the window notes its entries; a null list is neither reported
// nor kept.
void TfrmMySystem::ReportIOs(TLinkData* record, void* ioList) {
    if (!ioList)
        return;
    if (OnIOList)
        OnIOList(record, 0, ioList);
    KeepIOs(record, ioList);
}

void TfrmMySystem::KeepIOs(const TLinkData* record, void* ioList) {
    auto* list = static_cast<TTList<TIOList*>*>(ioList);
    if (!list)
        return;
    // Keeps the entries twice, in the overall list and under their record, so one record's share
    // can be found again. Only the pointers are stored; the list passed in is not needed after
    // this call.
    std::vector<TIOList*>& kept = FRecordIOs[record];
    for (TIOList* io : *list) {
        FAllIOs.Add(io);
        kept.push_back(io);
    }
}

void TfrmMySystem::NotifyAdded(TLinkData* record) {
    if (OnNodeAdded)
        OnNodeAdded(0, record);
}

void TfrmMySystem::NotifyEvent(TLinkData* record, int event) {
    // record may be null: SetNodeSelect sends event 2 without a record when the selection is
    // cleared.
    if (OnNodeEvent)
        OnNodeEvent(record, event);
    if (HMILink)
        HMILink(record, event);
}

void TfrmMySystem::Modified() {
    if (OnModified)
        OnModified(this);
}

void TfrmMySystem::TakeFocus() {
    // Setting the focus is limited to a visible window and an enabled tree.
    if (isVisible() && vst->isEnabled())
        vst->setFocus();
}

void TfrmMySystem::LogMessage(const std::string& text) {
    if (FMessageLog)
        FMessageLog->Send(4, LogSource, text);
}

// ---- node tests

namespace {
// Gives -1 for a missing record or one without a plug-in object, so the tests below refuse both
// through their default branch.
int RoleOf(const TLinkData* link) {
    return link && link->Pinz ? link->Pinz->TreeRole : -1;
}
} // namespace

// A role 0 record counts as a part once it has a name, and a role 2 record when its name is a
// number such as "3". Role 3 needs no further test.
bool TfrmMySystem::DeletableAsPart(const TLinkData* link) {
    switch (RoleOf(link)) {
    case 0:
        return !link->Name.empty();
    case 2:
        return TUnitNames::IsNumbered(link->Name);
    case 3:
        return true;
    default:
        return false;
    }
}

// The counterpart of DeletableAsPart for roles 0 and 2: an unnamed device node or an unnumbered
// role 2 node can take units, a unit itself cannot.
bool TfrmMySystem::AcceptsUnits(const TLinkData* link) {
    switch (RoleOf(link)) {
    case 0: // a device node, and only with its definition (MaxAddress comes from it)
        return link->Name.empty() && link->DeviceData;
    case 2:
        return !TUnitNames::IsNumbered(link->Name) && link->DeviceData;
    default:
        return false;
    }
}

bool TfrmMySystem::CanChange(const TLinkData* link) {
    switch (RoleOf(link)) {
    case 0:
        return !link->Name.empty();
    case 2:
        // Wider than AcceptsUnits: a numbered role 2 node can be changed even without a
        // definition.
        return TUnitNames::IsNumbered(link->Name) || link->DeviceData;
    default:
        return false;
    }
}

// ---- selection

void TfrmMySystem::EnableButtons(TSystemNode* node) {
    TLinkData* record = node ? node->Data : nullptr;
    // Adding and changing work on one node, so a multiple selection disables them; deleting stays
    // available for several.
    const bool single = vst->SelectedCount() <= 1;
    btnAdd->setEnabled(record && single && AcceptsUnits(record));
    btnChange->setEnabled(record && single && CanChange(record));
    btnDel->setEnabled(record != nullptr);
    // A connected system overrides the choices above: the tree cannot be edited until it is
    // disconnected.
    if (FConnected)
        for (QPushButton* b : {btnAdd, btnDel, btnChange})
            b->setEnabled(false);
}

// Reports a selection to the host and the listeners, then updates the buttons and FLastSelected.
// Null, or a node the model no longer holds, clears the selection instead.
void TfrmMySystem::SetNodeSelect(TSystemNode* node) {
    // Changing the selection in here triggers vstChange, which could call back into this method;
    // the flag ends that loop.
    if (FInSelect)
        return;
    FInSelect = true;
    try {
        if (node && FModel->Contains(node)) {
            TLinkData* record = node->Data;
            if (OnNodeSelect)
                OnNodeSelect(vst, record);
            // Caught separately so that a failing listener does not keep the buttons and
            // FLastSelected from following the new node.
            try {
                NotifyEvent(record, 2);
            } catch (...) {
                QV_TRACE(2, "TfrmMySystem::SetNodeSelect", "dev selected error : %s",
                         CurrentExceptionText().c_str());
            }
            EnableButtons(node);
            FLastSelected = node;
        } else {
            if (OnNodeSelect)
                OnNodeSelect(vst, nullptr);
            NotifyEvent(nullptr, 2);
            vst->ClearSelection();
            for (QPushButton* b : {btnAdd, btnDel, btnChange})
                b->setEnabled(false);
            FLastSelected = nullptr;
        }
    } catch (...) {
        QV_TRACE(2, "TfrmMySystem::SetNodeSelect", "Node Select error : %s", CurrentExceptionText().c_str());
    }
    // Reached after an exception as well, since the handler above catches everything; a flag left
    // set would block later selections.
    FInSelect = false;
    if (FConnected)
        for (QPushButton* b : {btnAdd, btnDel, btnChange})
            b->setEnabled(false);
}

void TfrmMySystem::vstChange() {
    if (FInSelect)
        return;
    TSystemNode* focused = vst->FocusedNode();
    if (focused != FLastSelected)
        SetNodeSelect(focused);
    else if (focused)
        EnableButtons(focused);
}

void TfrmMySystem::ShowNodeMenu(const QPoint& at) {
    TSystemNode* node = FModel->NodeOf(vst->indexAt(at));
    // A click on empty space has no node of its own, so null and the hidden root are both ruled
    // out.
    if (!node || node == FModel->Root() || !node->Data || !node->Data->PopupMenu)
        return;
    // The position is relative to the viewport and not to the whole view, so the viewport does the
    // conversion to screen coordinates.
    node->Data->PopupMenu->popup(vst->viewport()->mapToGlobal(at));
}

// ---- check boxes

void TfrmMySystem::vstChecking(TSystemNode* node, Qt::CheckState state) {
    // Check changes are ignored while connected or when permission is refused. Otherwise the whole
    // branch is updated before the owner is told and the delayed refresh starts.
    if (FConnected || !node)
        return;
    if (OnPermission && !OnPermission(3, node))
        return;
    ApplyCheck(node, state == Qt::Checked);
    Modified();
    TimerRefreshDAQList->start();
}

// Keeps the places that hold this state in step: the box in the tree, the record, and the plug-in,
// which gets both the command and its own field. A node without a record changes its box only.
void TfrmMySystem::SetUsePin(TSystemNode* node, bool checked) {
    FModel->SetCheck(node, checked ? Qt::Checked : Qt::Unchecked);
    TLinkData* record = node->Data;
    if (!record)
        return;
    record->UsePin = checked ? 1 : 0;
    if (record->Pinz) {
        Send(record->Pinz, pcmUsePin, node, nullptr, checked ? "1" : "0");
        record->Pinz->UsePin = record->UsePin;
    }
}

void TfrmMySystem::ApplyCheck(TSystemNode* node, bool checked) {
    // The lambda receives itself as an argument, because a lambda held in an auto variable cannot
    // name itself in its own body.
    const auto descendants = [this, checked](TSystemNode* top, auto& self) -> void {
        for (const auto& child : top->Children) {
            SetUsePin(child.get(), checked);
            self(child.get(), self);
        }
    };
    SetUsePin(node, checked);
    // Checking a unit also checks its ancestors, since a part cannot take part without its device.
    // Unchecking goes downwards only: clearing one of two units leaves the device and the other
    // unit checked.
    if (checked)
        for (TSystemNode* up = node->Parent; up && up != FModel->Root(); up = up->Parent)
            SetUsePin(up, true);
    descendants(node, descendants);
    vst->viewport()->update();
}

// ---- other handlers

void TfrmMySystem::vstHeaderClick(int column) {
    FSort.Click(column);
    // Sorts the top-level nodes by the column and direction that FSort holds after the click.
    FModel->SortRoots(FSort.Column, FSort.Order);
}

void TfrmMySystem::vstDblClick(const QModelIndex& index) {
    TSystemNode* node = FModel->NodeOf(index);
    if (!index.isValid() || !node->Data)
        return;
    // Pinz may be null here, as Send then does nothing.
    Send(node->Data->Pinz, pcmNodeDoubleClick, node);
    if (node->Data->UtilityWindow && OnPlaceDockWindow) {
        OnPlaceDockWindow(node->Data->UtilityWindow, 1);
        // Tells the collapsed handler set up in BuildForm to reopen the node if this same
        // double-click folds it.
        FCollapseBlock = 1;
    }
}

bool TfrmMySystem::eventFilter(QObject* watched, QEvent* event) {
    if (watched != vst || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete) {
        // The key follows the Delete button, so it does nothing while connected or without a
        // selection. It is consumed either way.
        if (btnDel->isEnabled())
            btnDelClick();
        return true;
    }
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
        (key->modifiers() & Qt::ControlModifier)) {
        TSystemNode* node = vst->FocusedNode();
        if (node) {
            // Ctrl+Up on row 2 asks for row 1, Ctrl+Down for row 3. The result is not limited
            // here; a false answer from MoveNode means nothing moved, and then no modification is
            // reported.
            const int row = node->Row() + (key->key() == Qt::Key_Up ? -1 : 1);
            if (FModel->MoveNode(node, row)) {
                vst->scrollTo(FModel->IndexOf(node));
                Modified();
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- connecting and running

bool TfrmMySystem::ShowConnectProgress(bool on) {
    pnlPorgress->setVisible(on);
    if (on) {
        int withStatus = 0;
        for (TSystemNode* n : FModel->AllNodes())
            withStatus += n->Data && n->Data->ConnectState ? 1 : 0;
        // Counts the nodes that have a connection state. The maximum is at least 1, because
        // QProgressBar shows a busy indicator for the range 0 to 0.
        prgConnect->setRange(0, std::max(withStatus, 1));
        prgConnect->setValue(0);
    }
    vst->SetLightChecks(on);
    vst->BeginUpdate();
    // An exception from the manager ends here, so that EndUpdate still balances BeginUpdate and
    // the rest of the window follows the requested state.
    try {
        FPinzMgr->SetConnect(on);
    } catch (...) {
    }
    vst->EndUpdate();
    FConnected = on ? 1 : 0;
    for (QPushButton* b : {btnAdd, btnDel, btnChange})
        b->setEnabled(false);
    // Selecting the node again recomputes the buttons: disconnecting makes them usable again,
    // connecting keeps them off. Contains guards against a node that has been removed in the
    // meantime.
    if (FLastSelected && FModel->Contains(FLastSelected))
        SetNodeSelect(FLastSelected);
    if (on)
        TimerLive->start();
    else
        TimerLive->stop();
    vst->viewport()->update();
    return true;
}

// Searches depth first and answers false as soon as a branch is still connecting. Nodes that are
// unchecked or have no connection state do not count, and a node without children is complete.
bool TfrmMySystem::getConnectCmdCompltedStatus(TSystemNode* node) const {
    for (const auto& child : node->Children) {
        if (!getConnectCmdCompltedStatus(child.get()))
            return false;
        const TLinkData* d = child->Data;
        if (!d || !d->UsePin || !d->ConnectState)
            continue;
        const int32_t status = LinkLoad(d->ConnectState);
        // States 2 to 4 are the unfinished ones. A node at 2 whose top record stands at 4 counts
        // as complete, a node at 2 under a top at 1 does not, and a node at 4 is complete by
        // itself.
        if (status < 2 || status > 4)
            continue;
        // Connecting: complete only while the top of the chain reconnects.
        const TLinkData* top = d;
        // Climbs the Parent links of the records, not those of the tree nodes.
        while (top->Parent)
            top = top->Parent;
        const bool reconnecting = status == 4 || LinkLoad(top->ConnectState) == 4;
        if (reconnecting)
            QV_TRACE(0, "TfrmMySystem::getConnectCmdCompltedStatus", "reconnecting2 : %s",
                     top->Pinz ? top->Pinz->GetName() : "");
        return reconnecting;
    }
    return true;
}

// Meant to be called repeatedly while connecting: it refreshes the bar and hides the panel once
// the tree reports completion, which is also the return value.
bool TfrmMySystem::UpdateConnectProgress() {
    int connected = 0;
    for (TSystemNode* n : FModel->AllNodes())
        connected += n->Data && n->Data->ConnectState && LinkLoad(n->Data->ConnectState) == 1 ? 1 : 0;
    // The maximum was fixed when connecting began, and QProgressBar ignores values beyond its
    // range, so a larger count is limited first.
    prgConnect->setValue(std::min(connected, prgConnect->maximum()));
    const bool complete = getConnectCmdCompltedStatus(FModel->Root());
    pnlPorgress->setVisible(!complete);
    vst->viewport()->update();
    return complete;
}

int TfrmMySystem::ConnectProgressValue() const {
    return prgConnect->value();
}

int TfrmMySystem::ConnectProgressMaximum() const {
    return prgConnect->maximum();
}

std::string TfrmMySystem::FailedConnections() const {
    // Every node that takes part and has a connection state must stand at 1 (connected).
    std::string failed;
    for (TSystemNode* node : FModel->AllNodes()) {
        const TLinkData* d = node->Data;
        if (!d || !d->UsePin || !d->ConnectState || LinkLoad(d->ConnectState) == 1)
            continue;
        // Joins the names as the tree's name column shows them, for example "STC1, STC2". An empty
        // result means that no connection is outstanding.
        failed += (failed.empty() ? "" : ", ") + FModel->Look().Text(FModel->Facts(node), TNodeLook::colName);
    }
    return failed;
}

bool TfrmMySystem::SetDAQRun(bool on, TDaqRunType type) {
    // Set before the manager is called, so code that runs during SetDAQRun already sees the new
    // state.
    FRunning = on ? 1 : 0;
    FPinzMgr->SetDAQRun(on, type);
    return true;
}

void TfrmMySystem::SendDelDAQSource(intptr_t sourceId) {
    for (TSystemNode* n : FModel->AllNodes()) {
        if (!n->Data || !n->Data->Pinz)
            continue;
        // Built anew for each plug-in, so whatever one of them writes into it does not reach the
        // next. Data carries the id itself, not a pointer to it.
        TPinzSendParam record;
        record.Kind = pkDeletedSource;
        record.Data = PinParam(sourceId);
        n->Data->Pinz->SendParam(&record);
    }
}

QWidget* TfrmMySystem::TreeWidget() {
    return vst;
}

bool TfrmMySystem::IsEmpty() const {
    // The root is a hidden holder that exists even without devices, so its children decide.
    return FModel->Root()->Children.empty();
}
