// The project tree's handlers, the view windows and the work spaces of the project window.
#include <QAbstractItemView>
#include <QApplication>
#include <QMetaMethod>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <exception>
#include <map>

#include "ClsPinUtil.h"
#include "ClsProjectTreeModel.h"
#include "ClsRunUI.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewArranger.h"
#include "ClsWorkSpaceManager.h"
#include "FormMsg.h"
#include "FormProject.h"
#include "PinzCodes.h"
#include "PinzLoader.h"
#include "QVErrors.h"

namespace {
constexpr int RestoreCommand = 0xF120; // a view window's restore command

// The scroll box a window lies in, or null.
QScrollArea* BoxOf(const QWidget* window) {
    // The walk starts at the parent, so a window that is itself a scroll area is not taken for its
    // own box. A null window gives null.
    for (QWidget* w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* box = qobject_cast<QScrollArea*>(w))
            return box;
    return nullptr;
}

// Whether the window is the top one of the windows beside it.
bool OnTop(const QWidget* window) {
    const QWidget* parent = window->parentWidget();
    // Without a parent there are no siblings to compare with, so activation decides instead.
    if (!parent)
        return window->isActiveWindow();
    // Qt keeps child widgets in stacking order with the top one last, so the walk goes backwards
    // and the first visible child decides. Hidden siblings and separate top-level windows are
    // passed over. A hidden window is therefore never reported as on top.
    for (auto it = parent->children().crbegin(); it != parent->children().crend(); ++it)
        if (auto* sibling = qobject_cast<const QWidget*>(*it);
            sibling && !sibling->isWindow() && sibling->isVisible())
            return sibling == window;
    return false;
}
} // namespace

QWidget* TfrmProject::DockPanelOf(QScrollArea* box) {
    // The dock panel is the box's grandparent. A missing box or a missing level in between gives
    // null.
    return box && box->parentWidget() ? box->parentWidget()->parentWidget() : nullptr;
}

TPinDevice TfrmProject::SendView(TPinzQV* view, int code, void* p1, void* p2, void* p3, std::string text) {
    TPinDevice command(code, p1, p2, std::move(text), 0, p3);
    PinzSendCommand(view, command);
    // The record goes back to the caller after the send, because a view answers by changing it.
    // OnRuiAdded compares Param3 with the pointer it passed to tell an answer from an untouched
    // parameter.
    return command;
}

TProjectNode* TfrmProject::ProjectNode() const {
    // The project is the first child of the model's root, and null stands for an empty tree.
    const TProjectNode* root = FModel->Root();
    return root->Children.empty() ? nullptr : root->Children.front().get();
}

TProjectNode* TfrmProject::WorkSpacesNode() const {
    const TProjectInfo* project = GetProjectInfo();
    return project ? static_cast<TProjectNode*>(project->GroupNodes[pnWorkSpaces]) : nullptr;
}

std::vector<TProjectNode*> TfrmProject::WorkSpaceNodes() const {
    std::vector<TProjectNode*> nodes;
    if (TProjectNode* group = WorkSpacesNode())
        for (const auto& child : group->Children)
            if (child->Kind() == pnWorkSpace)
                nodes.push_back(child.get());
    return nodes;
}

TProjectNode* TfrmProject::WorkSpaceNodeOf(int index) const {
    if (!FWorkSpaces || index < 0 || index >= FWorkSpaces->GetCount())
        return nullptr;
    // Tree order and manager order are not assumed to agree. The index gives a box, the box its
    // dock panel, and the panel is matched with the Control that AddWorkSpaceNode stored in the
    // node.
    QWidget* panel = DockPanelOf(FWorkSpaces->GetBox(index));
    for (TProjectNode* node : WorkSpaceNodes())
        if (node->Data->Control == panel)
            return node;
    return nullptr;
}

TProjectNode* TfrmProject::SelectedNode() const {
    return TProjectTreeModel::NodeOf(vst->currentIndex());
}

void TfrmProject::Select(TProjectNode* node) {
    const QModelIndex index = FModel->IndexOf(node);
    // Current index and selection move together, so SelectedNode, which reads the current index,
    // agrees with the highlighted row.
    vst->selectionModel()->setCurrentIndex(index,
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TfrmProject::SelectFirst() {
    vst->selectionModel()->clearSelection();
    Select(ProjectNode());
}

void TfrmProject::FreeNode(TProjectNode* node) {
    TProjectInfo* d = node->Data.get();
    // A tool's panel is handed to the host while the node's record still exists, since the handler
    // gets both.
    if (d->Kind == pnTool && d->Control && OnFreePanel)
        OnFreePanel(d->Control, d);
    // The context menu belongs to the node being freed, so it is forgotten here; otherwise
    // vstContextMenu would still pop it up.
    if (FTreeMenu && FTreeMenu == d->PopupMenu)
        FTreeMenu = nullptr;
}

// ---- what the property grid shows

void TfrmProject::ShowNodeProperties(TProjectNode* node) {
    // Menu and delete button start in the off state, and the view branch below turns them on
    // again. Every other node, and an early return, leaves them off.
    FTreeMenu = nullptr;
    btnDel->setEnabled(false);
    if (!FGrid)
        return;
    if (!node || node != ProjectNode()) {
        if (FPanelCaption)
            FPanelCaption->setText(QString());
        // The previous page's lock and handlers go before the item does, so that none of them is
        // still set while the grid is being emptied.
        FGrid->SetLock(false);
        FGrid->OnChangeProp = {};
        FGrid->OnEnterIndex = nullptr;
        FGrid->SetItem(nullptr, true);
        if (!node || node->Kind() != pnView || !node->Data->Pinz)
            return;
        btnDel->setEnabled(true);
        if (FRunUI) {
            // The rename handler is set when a view's properties are shown, which is why
            // OnRuiRename can take the selected node as the one renamed.
            FRunUI->OnRuiRename = MakeClosure<TRuiRenameEvent, &TfrmProject::OnRuiRename>(this);
            if (FPanelCaption)
                FPanelCaption->setText(QStringLiteral("     Run UI"));
            FRunUI->ShowProperty(FGrid, node->Data->Pinz);
        }
        FTreeMenu = node->Data->PopupMenu;
        return;
    }
    ShowProjectPage();
}

void TfrmProject::vstContextMenu(const QPoint& at) {
    if (FTreeMenu)
        FTreeMenu->popup(vst->viewport()->mapToGlobal(at));
}

void TfrmProject::vstDblClick(TProjectNode* node) {
    if (!node)
        return;
    TProjectInfo* d = node->Data.get();
    // Work spaces and tools are shown by the host through their panel. One without a panel falls
    // through and stops at the window test below, as only a view has a window here.
    const bool panelNode = d->Kind == pnWorkSpaces || d->Kind == pnWorkSpace || d->Kind == pnTool;
    if (panelNode && d->Control) {
        if (OnShowPanel)
            OnShowPanel(d->Control, true);
        return;
    }
    QWidget* window = d->Kind == pnView ? d->ViewWindow : nullptr;
    // A view window may keep its own Minimized property, and where it exists it outranks Qt's
    // state. With the property false and isMinimized() true, the window counts as not minimised.
    const QVariant minimizedState = window ? window->property("Minimized") : QVariant();
    const bool minimized =
        minimizedState.isValid() ? minimizedState.toBool() : window && window->isMinimized();
    if (!window || (OnTop(window) && !minimized)) // a minimised window is not the active one
        return;
    const QRect bounds = window->geometry();
    QV_TRACE(0, "TfrmProject::vstDblClick", "Left=%d, Top=%d, Width=%d, Height=%d", bounds.left(),
             bounds.top(), bounds.width(), bounds.height());
    if (minimized) {
        // The view window takes back the bounds it remembers.
        if (!QMetaObject::invokeMethod(window, "SysCommand", Qt::DirectConnection,
                                       Q_ARG(int, RestoreCommand)))
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    } else {
        window->raise();
        window->show();
    }
    Notify();
}

// ---- views

void TfrmProject::SetRunUI(TRunUI* runUI) {
    // Null is accepted and means there is no run UI. The methods here test FRunUI before they use
    // it.
    FRunUI = runUI;
    if (!runUI)
        return;
    runUI->OnRuiAdded = MakeClosure<TRuiAddedEvent, &TfrmProject::OnRuiAdded>(this);
    runUI->OnActive = MakeClosure<TActiveEvent, &TfrmProject::OnRuiActive>(this);
}

void TfrmProject::SetWorkSpaceManager(TWorkSpaceManager* manager) {
    FWorkSpaces = manager;
}

void TfrmProject::OnRuiActive(void*) {
    btnDel->setEnabled(true);
}

void TfrmProject::OnRuiRename(const std::string& title) {
    TProjectNode* node = SelectedNode();
    if (!node)
        return;
    // The new title goes into FileText, and Caption keeps the name the view had when it was added.
    node->Data->FileText = title;
    FModel->Refresh(node);
    Notify();
}

void TfrmProject::KeepPopup(TProjectInfo& record, const TPinDevice& answer) {
    record.PopupMenu = PinzReply<pcmPopupMenu>(answer);
}

void TfrmProject::AttachWindow(TProjectInfo& record, QWidget* window, QScrollArea* box) {
    record.ViewWindow = window;
    // Windows lie on the scroll area's inner widget, or on its viewport when it has none. Without
    // a box the window keeps its present parent.
    QWidget* surface = box ? (box->widget() ? box->widget() : box->viewport()) : nullptr;
    if (surface && window->parentWidget() != surface) {
        // Qt hides a widget when its parent changes and puts it at (0, 0) of the new one. Hence
        // the show() here, and the CascadeNewWindow call that follows in OnRuiAdded.
        window->setParent(surface);
        window->show();
    }
    // The main window's view-moved handler hears the window's moves.
    const int moved = window->metaObject()->indexOfSignal("PosChanged(QWidget*)");
    // The signal is looked up by its signature because the window is known here just as a QWidget.
    // A window without it is left unconnected, and the unique connection keeps a second attach
    // from doubling the calls.
    if (moved >= 0)
        connect(window, window->metaObject()->method(moved), this,
                metaObject()->method(metaObject()->indexOfSlot("ViewWindowMoved(QWidget*)")),
                Qt::UniqueConnection);
}

void TfrmProject::CascadeNewWindow(QWidget* window) {
    QWidget* surface = window ? window->parentWidget() : nullptr;
    if (!surface)
        return;
    // A new view opens where no other window of its work space stands, one step down and right of
    // it, so that each can be seen and grabbed.
    constexpr int Step = 28;
    // A place counts as taken when a visible sibling has exactly the same top left corner; mere
    // overlap is allowed.
    const auto taken = [&](const QPoint& at) {
        for (QObject* child : surface->children()) {
            auto* other = qobject_cast<QWidget*>(child);
            if (other && other != window && other->isWindow() == false && other->isVisible() && other->pos() == at)
                return true;
        }
        return false;
    };
    QPoint at = window->pos();
    // On a 500x400 surface a 300x200 window may step to (168, 168), as 168 + 28 = 196 stays within
    // 200. The next step, (196, 196), would pass it and wraps to 196 % 28 + 14 = 14, so the second
    // run lies half a step beside the first. The limit is never below one step, even when the
    // window is larger than the surface. After 50 tries the last place is used, occupied or not.
    for (int tries = 0; tries < 50 && taken(at); ++tries) {
        at += QPoint(Step, Step);
        if (at.x() + Step > std::max(surface->width() - window->width(), Step) ||
            at.y() + Step > std::max(surface->height() - window->height(), Step))
            at = QPoint(at.x() % Step + Step / 2, at.y() % Step + Step / 2); // back to the top left, beside
    }
    if (at != window->pos())
        window->move(at);
}

// AttachWindow finds this slot by its signature as text, so a change of name or parameter type
// breaks the connection at run time, not at compile time.
void TfrmProject::ViewWindowMoved(QWidget* window) {
    if (OnViewMoved)
        OnViewMoved(window);
}

void TfrmProject::ConnectView(TPinzQV* view, QScrollArea* box, pugi::xml_node_struct* ui, bool withBlock) {
    // In this mode the ui and withBlock arguments play no part. The view gets the box as its
    // parent and in the block, and may leave a window there for the run UI.
    if (*FRunMode == 8) {
        view->FormParent = box;
        TViewConnectRecord block;
        block.Word[TViewConnectRecord::wMode] = PinParam(TViewConnectRecord::cmGraphOnly);
        block.Word[TViewConnectRecord::wOwner] = box;
        view->Connect(&block);
        // The window slot is read after Connect, since the view fills it during that call.
        if (auto* window = static_cast<QWidget*>(block.Word[TViewConnectRecord::wWindow]); window && FRunUI)
            FRunUI->AddForm(window);
    } else if (withBlock) {
        TViewConnectRecord block;
        // The block carries the view's XML node. Without a block the view is connected with null,
        // as OnRuiAdded asks for a newly added view.
        block.Word[TViewConnectRecord::wNode] = ui;
        view->Connect(&block);
    } else {
        view->Connect(nullptr);
    }
}

void TfrmProject::OnRuiAdded(TPinzQV* view, int registerFlag) {
    TProjectNode* space = FWorkSpaces ? WorkSpaceNodeOf(FWorkSpaces->GetActiveIndex()) : nullptr;
    // A view needs a node to hang under, so without an active work space nothing is added.
    if (!view || !space)
        return;
    // Painting stays off while the tree changes. Both catch blocks fall through to the line that
    // turns it on again, so an exception cannot leave the tree frozen.
    vst->setUpdatesEnabled(false);
    try {
        auto record = std::make_unique<TProjectInfo>();
        record->Kind = pnView;
        record->Caption = view->GetName();
        record->FileText = record->Caption;
        record->Pinz = view;
        // The reference is taken before the move. Moving the unique_ptr hands over ownership but
        // leaves the record at its address, so d stays usable below.
        TProjectInfo& d = *record;
        // The node is made before the commands are sent, because several of them pass it to the
        // view.
        TProjectNode* node = FModel->AddNode(space, std::move(record));
        // The window goes where the node goes: the active work space.
        QScrollArea* box = FWorkSpaces->GetActiveBox();
        // The run UI and ArrangedWindows work with this box from now on, so the three must be set
        // to the same one.
        FCurrentBox = box;
        if (FRunUI)
            FRunUI->RuiBox = box;
        view->FormParent = box;
        ConnectView(view, box, nullptr, false);
        if (registerFlag == 1 && FRunUI)
            FRunUI->AddPinz(view);
        view->SetActive(MakeClosure<TActiveEvent, &TfrmProject::OnRuiActive>(this));
        d.ImageIndex = AddIcon(view->GetIcon());
        if (FProjectPath && !FProjectPath->empty())
            SendView(view, pcmProjectFile, nullptr, nullptr, FRunMode, *FProjectPath);
        void* language = FLanguageNode.internal_object();
        // The view is handed the language node and may put its owner record in Param3 instead. The
        // same pointer coming back means there is no owner; RemoveView and the close timer release
        // the view through a stored one.
        const TPinDevice owner = SendView(view, pcmFirstXmlNode, nullptr, nullptr, language);
        if (owner.Param3 != language)
            d.OwnerRecord = owner.Param3;
        const TPinDevice attach = SendView(view, pcmProjectTreeClosure, node, vst, &FCloseEvent);
        // The close event's address goes out and the view's window comes back in the same
        // parameter. Null or the unchanged address means the view has no window to attach.
        if (attach.Param3 && attach.Param3 != &FCloseEvent) {
            AttachWindow(d, PinzReply<pcmProjectTreeClosure>(attach), box);
            CascadeNewWindow(d.ViewWindow);
        }
        SendView(view, pcmProjectActivation, node, vst, &FSelectEvent);
        KeepPopup(d, SendView(view, pcmPopupMenu, node));
        SendView(view, pcmTagTree, nullptr, nullptr, FDAQListTree);
        vst->expand(FModel->IndexOf(space));
        Notify();
        // A view added during a running acquisition has missed the start, so it is started here.
        if (FRunUI && FRunUI->DAQRunning)
            view->DAQRun(drSecond);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TfrmProject::OnRuiAdded", "Rui Add error : %s", e.what());
        ShowMsgBox(std::string("Rui Add error : ") + e.what(), "OK");
    } catch (...) {
        QV_TRACE(2, "TfrmProject::OnRuiAdded", "Rui Add error");
    }
    vst->setUpdatesEnabled(true);
}

// Takes a view out of the project: the view manager deletes it when it may and holds it, else its
// owner record releases it (notifyOwner: the owner is told first).
void TfrmProject::RemoveView(TProjectNode* node, bool notifyOwner) {
    // This releases the view but leaves the tree node, which the caller deletes afterwards. The
    // record must still be alive here, as it holds the view and its owner.
    TProjectInfo* d = node->Data.get();
    TPinzQV* view = d->Pinz;
    if (!view)
        return;
    if (FRunUI && FRunUI->DeleteRuiPin(view))
        return;
    auto* owner = static_cast<TRuiOwnerRecord*>(d->OwnerRecord);
    if (!owner)
        return;
    // The owner is told while the view still exists, then the view is released. The module is
    // freed last, when the calls through the owner record have returned.
    if (notifyOwner && owner->Notify)
        owner->Notify(view, 0);
    if (owner->Release)
        owner->Release(view);
    PINZ_FreeDll(owner->Module);
}

void TfrmProject::RequestClose(void* view, int keep) {
    FClosingView = static_cast<TPinzQV*>(view);
    FClosingKeep = keep;
    // The request is just noted, and the timer does the removal from the event loop. The code that
    // asked, possibly the view's own, has then returned before the view goes.
    TimerClosePin->start();
}

void TfrmProject::TimerClosePinTimer() {
    TimerClosePin->stop();
    TPinzQV* view = std::exchange(FClosingView, nullptr);
    // The node is looked up again instead of being remembered, since it may have been deleted
    // between request and timer. In that case nothing is left to do.
    TProjectNode* node = FModel->FindObject(view);
    if (!node || node->Kind() != pnView)
        return;
    TProjectInfo* d = node->Data.get();
    // The view manager is asked first, whatever the keep value. If it does not delete the view,
    // the owner releases it just when keep is 0; with 1 the node goes and the view is left alone.
    if (!(FRunUI && FRunUI->DeleteRuiPin(view)) && d->OwnerRecord && FClosingKeep == 0) {
        auto* owner = static_cast<TRuiOwnerRecord*>(d->OwnerRecord);
        if (owner->Release)
            owner->Release(view);
        PINZ_FreeDll(owner->Module);
    }
    vst->setUpdatesEnabled(false);
    FModel->DeleteNode(node);
    // The selection and the property grid move to the project, so that neither refers to the
    // deleted view.
    SelectFirst();
    ShowNodeProperties(ProjectNode());
    vst->setUpdatesEnabled(true);
    Notify();
}

void TfrmProject::btnDelClick() {
    TProjectNode* node = SelectedNode();
    // Only a view is deleted here; a work space goes with its own command.
    if (!node || node->Kind() != pnView)
        return;
    // The parent is read now, because the node is gone by the time it is selected.
    TProjectNode* parent = node->Parent;
    // With the selection model silent, no selection handler runs while the node is half removed.
    // Nor does one run for Select(parent), so the delete button is set by hand below.
    const QSignalBlocker block(vst->selectionModel());
    RemoveView(node, true);
    FModel->DeleteNode(node);
    if (parent && parent != FModel->Root()) {
        Select(parent);
        btnDel->setEnabled(parent->Kind() == pnView);
        if (vst->isVisible())
            vst->setFocus();
    } else {
        vst->setCurrentIndex({});
        btnDel->setEnabled(false);
    }
    Notify();
}

bool TfrmProject::vstDragOver(QObject* source, const QPoint& pos) const {
    // The tag list's tree: the one the window was given, or a tree marked as the tag list.
    const bool tags =
        source && (source == FDAQListTree || (qobject_cast<const QAbstractItemView*>(source) &&
                                              source->property(TagProperty).toInt() == TagTreeTag));
    // Drops are refused while running, and otherwise accepted just on a node whose view exists.
    if (!tags || FRunning)
        return false;
    const TProjectNode* node = TProjectTreeModel::NodeOf(vst->indexAt(pos));
    return node && node->Kind() == pnView && node->Data->Pinz;
}

void TfrmProject::vstDragDrop(QObject* source, const QPoint& pos) {
    TProjectNode* node = TProjectTreeModel::NodeOf(vst->indexAt(pos));
    // Param3 points at the dragged tree.
    auto* tree = qobject_cast<QAbstractItemView*>(source);
    if (node && node->Kind() == pnView && node->Data->Pinz && tree)
        SendView(node->Data->Pinz, pcmDrop, node, nullptr, &tree);
}

// ---- work spaces

void TfrmProject::AddWorkSpaceNode(QScrollArea* box, const std::string& name) {
    FCurrentBox = box;
    TProjectNode* group = WorkSpacesNode();
    if (!group)
        return;
    auto record = std::make_unique<TProjectInfo>();
    record->Kind = pnWorkSpace;
    record->Caption = name;
    // This panel is the key by which WorkSpaceNodeOf later finds the node.
    record->Control = DockPanelOf(box);
    FModel->AddNode(group, std::move(record));
    vst->expand(FModel->IndexOf(group));
}

void TfrmProject::RenameWorkSpace(const std::string& name) {
    if (!FWorkSpaces)
        return;
    if (TProjectNode* node = WorkSpaceNodeOf(FWorkSpaces->GetActiveIndex())) {
        node->Data->Caption = name;
        FModel->Refresh(node);
    }
    FWorkSpaces->SetActiveName(name);
}

void TfrmProject::DelWorkSpace(QScrollArea* box) {
    if (!FWorkSpaces || !box || !MsgBoxOkCancel(Text(txDeleteWorkSpace), Text(txOk), Text(txCancel), 0, 0))
        return;
    vst->setUpdatesEnabled(false);
    // The node must be found before the manager deletes the box, because the search goes through
    // the box's index and panel.
    TProjectNode* space = WorkSpaceNodeOf(FWorkSpaces->IndexOfBox(box));
    if (space) {
        // The views are collected first, since DeleteNode changes the child list this loop walks.
        std::vector<TProjectNode*> views;
        for (const auto& child : space->Children)
            if (child->Kind() == pnView && child->Data->ViewWindow && BoxOf(child->Data->ViewWindow) == box)
                views.push_back(child.get());
        for (TProjectNode* view : views) {
            RemoveView(view, true);
            FModel->DeleteNode(view);
        }
    }
    // The node goes only when the manager has really deleted the work space, so tree and manager
    // stay in step.
    if (FWorkSpaces->DeleteWorkSpace(box) && space)
        FModel->DeleteNode(space);
    vst->setUpdatesEnabled(true);
    if (OnProjectChanged)
        OnProjectChanged(nullptr);
}

void TfrmProject::ResetWorkSpaces(const std::string& name, bool keep) {
    if (!FWorkSpaces)
        return;
    FWorkSpaces->DeleteAll();
    if (keep)
        return;
    // Naming index 0 relies on one work space being there after DeleteAll. The first work space
    // node in the tree takes the same name.
    FWorkSpaces->SetName(0, name);
    const std::vector<TProjectNode*> spaces = WorkSpaceNodes();
    if (!spaces.empty()) {
        spaces.front()->Data->Caption = name;
        FModel->Refresh(spaces.front());
    }
}

void TfrmProject::RepaintRuiPanels() {
    for (TProjectNode* node : FModel->AllNodes())
        if (node->Kind() == pnView && node->Data->ViewWindow)
            node->Data->ViewWindow->update();
}

void TfrmProject::GetRuiExtent(int tag, int& right, int& bottom) const {
    right = 0;
    bottom = 0;
    for (TProjectNode* node : FModel->AllNodes()) {
        const QWidget* window = node->Kind() == pnView ? node->Data->ViewWindow : nullptr;
        // The tag is read from the window's parent. A parent without the property reads as 0 and
        // so matches tag 0.
        if (!window || !window->parentWidget() || window->parentWidget()->property("Tag").toInt() != tag)
            continue;
        // The result is the far edge of all matching windows: x 10 with width 200 and x 150 with
        // width 100 give 250. With no match both values stay 0.
        right = std::max(right, window->x() + window->width());
        bottom = std::max(bottom, window->y() + window->height());
    }
}

std::vector<QWidget*> TfrmProject::ArrangedWindows(QScrollArea*& box) const {
    std::vector<QWidget*> windows;
    // The box used last goes before the active one. The windows come from the active work space
    // and must lie in that box, and box is never null when the list has entries.
    box = FCurrentBox ? FCurrentBox : FWorkSpaces ? FWorkSpaces->GetActiveBox() : nullptr;
    TProjectNode* space = FWorkSpaces ? WorkSpaceNodeOf(FWorkSpaces->GetActiveIndex()) : nullptr;
    if (!box || !space)
        return windows;
    for (const auto& child : space->Children)
        if (QWidget* window = child->Kind() == pnView ? child->Data->ViewWindow : nullptr;
            window && BoxOf(window) == box)
            windows.push_back(window);
    return windows;
}

void TfrmProject::Arrange(const std::vector<QRect>& cells, const std::vector<QWidget*>& windows,
                          QScrollArea* box) {
    box->setUpdatesEnabled(false);
    // The shorter list ends the loop, so windows without a cell keep their bounds.
    for (size_t i = 0; i < windows.size() && i < cells.size(); ++i)
        windows[i]->setGeometry(cells[i]);
    box->setUpdatesEnabled(true);
}

void TfrmProject::AlignWindows(std::vector<QRect> (*cells)(int, QSize)) {
    QScrollArea* box = nullptr;
    const std::vector<QWidget*> windows = ArrangedWindows(box);
    // The parent of the first window gives the area to divide. It cannot be null, since
    // ArrangedWindows takes just windows that lie inside a scroll box.
    if (!windows.empty())
        Arrange(cells(static_cast<int>(windows.size()), windows.front()->parentWidget()->size()), windows,
                box);
}

void TfrmProject::AlignStep() {
    QScrollArea* box = nullptr;
    const std::vector<QWidget*> windows = ArrangedWindows(box);
    if (windows.empty())
        return;
    // This arrangement needs a third value, the style's title bar height, and so cannot go through
    // AlignWindows.
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    Arrange(
        TViewArranger::Step(static_cast<int>(windows.size()), windows.front()->parentWidget()->size(), step),
        windows, box);
}

void TfrmProject::AlignVertical() {
    AlignWindows(&TViewArranger::Vertical);
}

void TfrmProject::AlignHorizontal() {
    AlignWindows(&TViewArranger::Horizontal);
}

// Numbers the view windows from the top of each box's stack down; views may store the number.
void TfrmProject::NumberWindowStack() {
    // The count runs on from parent to parent: stacks of two and three windows get 0, 1 and 2, 3,
    // 4. RestackWindows can therefore sort them in one map.
    int number = 0;
    std::vector<QWidget*> parents;
    for (TProjectNode* node : FModel->AllNodes())
        if (QWidget* window = node->Kind() == pnView ? node->Data->ViewWindow : nullptr;
            window && window->parentWidget() &&
            std::find(parents.begin(), parents.end(), window->parentWidget()) == parents.end())
            parents.push_back(window->parentWidget());
    for (QWidget* parent : parents) {
        const QObjectList& stack = parent->children();
        for (auto it = stack.crbegin(); it != stack.crend(); ++it)
            if (auto* window = qobject_cast<QWidget*>(*it); window && ViewNodeOfWindow(window))
                window->setProperty(TagProperty, number++);
    }
}

// Puts the view windows back in the stack their numbers give, number 0 on top.
void TfrmProject::RestackWindows() {
    std::map<int, QWidget*> numbered;
    for (TProjectNode* node : FModel->AllNodes()) {
        QWidget* window = node->Kind() == pnView ? node->Data->ViewWindow : nullptr;
        const QVariant tag = window ? window->property(TagProperty) : QVariant();
        if (tag.isValid())
            numbered.emplace(tag.toInt(), window);
    }
    // Each raise puts a window above those before it, so the highest number goes first: 2, 1, 0
    // leaves 0 on top. Hidden windows become visible as well.
    for (auto it = numbered.rbegin(); it != numbered.rend(); ++it) {
        it->second->raise();
        it->second->show();
    }
}

TProjectNode* TfrmProject::ViewNodeOfWindow(const QWidget* window) const {
    for (TProjectNode* node : FModel->AllNodes())
        if (node->Kind() == pnView && node->Data->ViewWindow == window)
            return node;
    return nullptr;
}
