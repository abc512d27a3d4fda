/*
 * Connects the host's device tree, property list and dock site to the motion units that the
 * manager holds. Tree events arrive in OnDeviceTreeEvent, which adds, removes or selects a unit
 * and hands it on to the function windows. Attaching or selecting a unit also routes the property
 * list's change event through this window, which keeps the host's handler for rows that are not
 * the unit's. The docking half wraps function windows in dock panels, records each pair in FDocks
 * and shows them on request; it depends on the site given to DockFunctionPanels.
 */
#include <QAbstractItemView>
#include <QDockWidget>
#include <QLayout>
#include <QMainWindow>
#include <QToolButton>

#include "ClsHostTree.h"
#include "ClsMotionBase.h"
#include "ClsMotionImages.h"
#include "ClsMotionManager.h"
#include "ClsValueList.h"
#include "FormActionLogic.h"
#include "FormControl.h"
#include "FormDownload.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "Form3d.h"
#include "FormIOStatusGraph.h"
#include "FormMainTravicon.h"
#include "FormProfile.h"
#include "FormProgram.h"
#include "PinzCodes.h"

namespace {
constexpr int ModbusDeviceKind = 8;
} // namespace

QAbstractItemView* TfrmMainVX::HostView() const {
    return HostTreeView(FHostTree);
}

bool TfrmMainVX::SelectInHostTree(TLinkData* node) {
    return SelectHostTreeRow(FHostTree, node);
}

TLinkData* TfrmMainVX::HostTreeSelection() const {
    QAbstractItemView* view = HostView();
    return view ? LinkRecordOf(view->currentIndex()) : nullptr;
}

// Replays the selection event for the current row, so the windows catch up after a change that the
// tree itself did not report. With no record on the current row it moves to a default row first.
void TfrmMainVX::Reselect() {
    QAbstractItemView* view = HostView();
    if (!view || !view->model())
        return;
    if (TLinkData* selected = LinkRecordOf(view->currentIndex())) {
        OnDeviceTreeEvent(selected, 2);
        return;
    }
    // The default is the first child of the first top-level row. In an empty model the inner index
    // is invalid, which stands for the root, so the outer one is invalid too and nothing is
    // selected.
    const QModelIndex first = view->model()->index(0, 0, view->model()->index(0, 0));
    if (first.isValid()) {
        view->setCurrentIndex(first);
        // Goes on only if the view really ended up on that row; otherwise the event would name a
        // node that the tree does not show as current.
        if (LinkRecordOf(view->currentIndex()) != LinkRecordOf(first))
            return;
        OnDeviceTreeEvent(LinkRecordOf(first), 2);
    }
}

TLinkData* TfrmMainVX::FindChildOfKind(int kind, TLinkData* node) const {
    QAbstractItemView* view = HostView();
    if (!view || !view->model())
        return nullptr;
    const QModelIndex i = FindLinkRow(view->model(), {}, node);
    return i.isValid() ? LinkRecordOf(FindKindRow(view->model(), i, kind)) : nullptr;
}

// Counts the rows that share a line with the node, and answers 1 when the tree, its model or the
// node's row cannot be found. With a hub below the node that has 3 rows the result is 3. With an
// empty hub it is the number of rows beside the hub, itself included. Without a hub it is the
// number of rows under the node's own parent, so 4 siblings counting the node give 4.
int TfrmMainVX::UnitCountOnLine(TLinkData* node) const {
    QAbstractItemView* view = HostView();
    if (!view || !view->model())
        return 1;
    const QAbstractItemModel* model = view->model();
    const QModelIndex own = FindLinkRow(model, {}, node);
    if (!own.isValid())
        return 1;
    if (const TLinkData* hub = FindChildOfKind(ModbusDeviceKind, node)) {
        const QModelIndex h = FindLinkRow(model, {}, hub);
        const int children = model->rowCount(h);
        return children > 0 ? children : model->rowCount(h.parent());
    }
    return model->rowCount(own.parent());
}

// Kind 0 adds a unit for the node, 1 removes it and 2 selects it. Kind 3 has an effect only with a
// null node, when it starts the connection timer; the other kinds ignore a null node.
void TfrmMainVX::OnDeviceTreeEvent(TLinkData* node, int kind) {
    if (!node) {
        if (kind == 3)
            TimerCheckConnect->start();
        return;
    }
    switch (kind) {
    case 0: {
        TMotionBase* device = FManager->AddDevice(node);
        FManager->AdjustPortSettings(node, device);
        AttachDevice(true, device);
        if (device) {
            device->SetPropList();
            // That made the new unit the node plug-in's current one; the page the host shows is the
            // selected node's, whose rows and change handler the plug-in takes again.
            if (TLinkData* shown = HostTreeSelection(); shown && shown != node && shown->Pinz == node->Pinz) {
                // Sent only when the shown node is a different one of the same plug-in. The list
                // is then set again, provided it is still showing that plug-in's rows.
                TPinDevice select(5, shown->Node);
                PinzSendCommand(shown->Pinz, select);
                if (FPropList && FPropList->ShownList() == shown->Pinz->PropList)
                    FPropList->SetItem(shown->Pinz->PropList, true);
            }
        }
        break;
    }
    case 1:
        frmDownload->ForgetNode(node);
        if (TMotionBase* device = FManager->FindDevice(node)) {
            // FCurrentDevice and the function windows let go of the unit before the manager
            // removes it, so none of them is left pointing at it. The windows are detached
            // whichever unit they were showing.
            if (FCurrentDevice == device)
                FCurrentDevice = nullptr;
            AttachDevice(true, nullptr);
            FManager->RemoveDevice(device);
        }
        break;
    case 2: {
        FSelectedNode = node;
        // The manager picks the unit from the node and the number of units on its line, so the
        // result can belong to another node; the property list is hooked only when it is the
        // node's own.
        TMotionBase* device = FManager->GetSelectUnit(UnitCountOnLine(node), node);
        // The host has just shown the node's rows with its own handler.
        if (device && device->m_Node == node)
            HookPropertyList(device);
        if (device && device->LinkState() == 1) {
            FCurrentDevice = device;
            // Controls are enabled only in UI state 5 with a communication state other than 2. In
            // the other cases the unit still becomes the current one, but its controls are
            // switched off and the windows keep the unit they had.
            if (FUIState != 5 || device->m_CommState == 2) {
                frmControl->EnableDeviceControls(device, false);
                frmProgram->EnableDeviceControls(device, false);
            } else {
                // False leaves the connect button as it is: selecting a unit must not reset its
                // image or its enabled state.
                AttachDevice(false, device);
                frmControl->EnableDeviceControls(device, true);
                frmProgram->EnableDeviceControls(device, true);
                frmControl->UpdateSpeedCombos();
            }
        } else {
            // Without a linked unit behind the node, the controls of every unit are disabled, not
            // just those of the one selected before.
            for (int i = 0; i < FManager->Count(); ++i) {
                frmControl->EnableDeviceControls(FManager->Device(i), false);
                frmProgram->EnableDeviceControls(FManager->Device(i), false);
            }
        }
        break;
    }
    default:
        break;
    }
}

// Lends the window's shared objects to the unit and points the function windows at it. A null unit
// detaches the windows and leaves the connect button untouched, even when enableConnect is true.
void TfrmMainVX::AttachDevice(bool enableConnect, TMotionBase* device) {
    if (device) {
        if (enableConnect) {
            btnConnect->setEnabled(true);
            SetButtonImage(btnConnect, TImageList::Ribbon, 10);
        }
        // The unit gets the address of FUIState, not its value, so it sees later state changes
        // without being told. The pointer is good only while this window lives.
        device->m_RunState = &FUIState;
        device->m_HostTree = FHostTree;
        device->m_ParamGrid = FPropList;
        device->m_StatusControl = FStatusControl;
        device->SetConnectButton(btnConnect);
        HookPropertyList(device);
    }
    for (TFormVXFunc* f : std::initializer_list<TFormVXFunc*>{frmIOStatus, frmIOControl, frm3DEmu, frmProgram,
                                                              frmProfile, frmControl})
        f->setMotionBase(device);
}

void TfrmMainVX::SetHostTree(QWidget* tree) {
    FHostTree = tree;
    if (QAbstractItemView* view = HostView())
        view->setSelectionMode(QAbstractItemView::SingleSelection);
}

void TfrmMainVX::SetPropertyList(TClsValueList* list) {
    FPropList = list;
    // Units keep their own pointer to the list from AttachDevice, so those already held have to be
    // given the new one here.
    for (int i = 0; i < FManager->Count(); ++i)
        FManager->Device(i)->m_ParamGrid = list;
    frmControl->PropertyList = list;
}

void TfrmMainVX::SetStatusControl(QWidget* control) {
    FStatusControl = control;
    for (int i = 0; i < FManager->Count(); ++i)
        FManager->Device(i)->m_StatusControl = control;
}

void TfrmMainVX::SetTagRegisterCallback(const TToolIOListEntry& entry) {
    FOnTagRegister = entry;
    FManager->m_OnTagList = entry;
}

void TfrmMainVX::UpdateFunctionForms() {
    for (TFormVXFunc* f :
         std::initializer_list<TFormVXFunc*>{frmControl, frmProgram, frmIOStatus, frmIOControl})
        if (f)
            f->Update();
}

namespace {
// Pairs a plain function with the window pointer. Because it is built in this one place, the same
// window gets the same pair each time, and HookPropertyList can tell by comparing whether its hook
// is already installed.
TPropChangeEvent PropertyListHook(TfrmMainVX* window) {
    return {[](void* self, TPropValue* item, int index, TPropChangeType type, void* data) {
                return static_cast<TfrmMainVX*>(self)->OnPropertyListChange(item, index, type, data);
            },
            window};
}
} // namespace

void TfrmMainVX::HookPropertyList(TMotionBase* device) {
    if (!FPropList || !device || !device->m_OnNodePropChange)
        return;
    const TPropChangeEvent own = PropertyListHook(this);
    // The previous handler is saved only when it is not this window's own. Saving the hook itself
    // would make OnPropertyListChange call itself without end for rows that are not the unit's.
    if (FPropList->OnChangeProp != own)
        FHostPropChange = FPropList->OnChangeProp;
    FPropList->OnChangeProp = own;
    FHookedList = FPropList;
}

TPropChangeResult TfrmMainVX::OnPropertyListChange(TPropValue* item, int index, TPropChangeType type,
                                                   void* data) {
    TMotionBase* device = FManager->Selected();
    // Rows the host shows of another node stay with the handler it gave them.
    if (!device || !device->m_OnNodePropChange || !item || device->NodeRow(index) != item)
        return FHostPropChange ? FHostPropChange(item, index, type, data) : crSuccess;
    // The node's handler runs first and can refuse the change: a non-zero result goes straight
    // back to the list and the unit never hears of the edit. Only a zero result lets
    // OnPropertyChange act on it.
    if (const int result = device->m_OnNodePropChange(item, index, int(type), data); result != 0)
        return TPropChangeResult(result);
    device->OnPropertyChange(item, index);
    return crSuccess;
}

// Switches the unit's controls and, when enabling, makes it current and brings the tree selection
// into line. If the unit's own node is selected, the selection moves to its parent; if another
// node is selected, its event is replayed; with none, Reselect finds one.
void TfrmMainVX::OnControlDeviceEnable(TMotionBase* device, bool enabled) {
    frmControl->EnableDeviceControls(device, enabled);
    frmProgram->EnableDeviceControls(device, enabled);
    if (!enabled || !device)
        return;
    FCurrentDevice = device;
    device->m_Connecting = false;
    TLinkData* selected = HostTreeSelection();
    if (selected && device->m_Node && selected == device->m_Node) {
        // A node without a parent keeps its selection and no event is raised for it.
        if (device->m_Node->Parent) {
            SelectInHostTree(device->m_Node->Parent);
            OnDeviceTreeEvent(device->m_Node->Parent, 2);
        }
    } else if (selected) {
        OnDeviceTreeEvent(selected, 2);
    } else {
        Reselect();
    }
}

// ---- docking

void TfrmMainVX::DockFunctionPanels(QMainWindow* site) {
    // Set before the panels are made, since each one is created as a child of the site. A null
    // site makes ShowDockedForm return without showing anything.
    FDockSite = site;
    if (!site)
        return;
    const std::pair<TFormVXFunc*, const char*> panels[] = {{frmControl, "Control"},
                                                           {frmIOStatus, "I/O Status Grid"},
                                                           {frmIOControl, "I/O Control Grid"},
                                                           {frmIOStatusGraph, "I/O Status Graph"},
                                                           {frmProfile, "Speed Profile"},
                                                           {frm3DEmu, "3D Emulation"},
                                                           {frmProgram, "Program"}};
    for (const auto& [form, caption] : panels)
        CreateDockPanel(form, caption);
    CreateDownloadPanel();
}

QDockWidget* TfrmMainVX::FindDockPanel(const TFormVXFunc* form) const {
    for (const TFuncDock& d : FDocks)
        if (d.Form == form)
            return d.Panel;
    return nullptr;
}

// The function windows are tabs of one zone of the work area, above the host's work space.
void TfrmMainVX::DockInWorkArea(QDockWidget* panel) {
    panel->setFloating(false);
    // Joins the first panel that is docked in the top area, so later windows become tabs of the
    // same zone. The Download panel is passed over because it has a zone of its own.
    for (const TFuncDock& d : FDocks)
        if (d.Panel != panel && d.Form != frmDownload && !d.Panel->isFloating() &&
            FDockSite->dockWidgetArea(d.Panel) == Qt::TopDockWidgetArea) {
            FDockSite->tabifyDockWidget(d.Panel, panel);
            return;
        }
    FDockSite->addDockWidget(Qt::TopDockWidgetArea, panel);
    // Reached when no tab zone exists yet. Splitting vertically puts the new panel on top and the
    // host's panel beneath it.
    QDockWidget* space = FHostPanels[8];
    if (space && !space->isFloating() && FDockSite->dockWidgetArea(space) == Qt::TopDockWidgetArea)
        FDockSite->splitDockWidget(panel, space, Qt::Vertical);
}

// Makes the panel on the first call and returns the same one afterwards, so a form never ends up
// in two panels. The new panel stays hidden until it is asked for.
QDockWidget* TfrmMainVX::CreateDockPanel(TFormVXFunc* form, const QString& caption) {
    if (QDockWidget* panel = FindDockPanel(form))
        return panel;
    auto* panel = new QDockWidget(caption, FDockSite);
    // QMainWindow recognises panels by object name when it saves and restores its state, so the
    // name has to be unique and stay the same between runs.
    panel->setObjectName("dockFor" + form->objectName());
    panel->setProperty("Tag", 1);
    panel->setWidget(form);
    form->show();
    DockInWorkArea(panel);
    panel->hide();
    FDocks.push_back({panel, form});
    return panel;
}

// The area matters only for an existing panel that floats or has no place in the site. A docked
// panel stays where it is, and a newly made one goes to the work area.
QDockWidget* TfrmMainVX::ShowDockedForm(TFormVXFunc* form, Qt::DockWidgetArea area) {
    if (!FDockSite)
        return nullptr;
    // A window shown for the first time gets its panel and is shown at once.
    QDockWidget* panel = FindDockPanel(form);
    if (!panel)
        panel = CreateDockPanel(form, form->windowTitle());
    else if (panel->isFloating() || FDockSite->dockWidgetArea(panel) == Qt::NoDockWidgetArea) {
        if (area == Qt::NoDockWidgetArea) {
            DockInWorkArea(panel);
        } else {
            // The zone it lands in: the work space beside the docked panels (the whole site without one).
            const QWidget* space = FDockSite->centralWidget();
            // Measured before the panel is docked, because docking it narrows the central widget.
            // On the right side the panel gets half of this: 1200 pixels give it 600.
            const int zoneWidth = space && space->isVisible() ? space->width() : FDockSite->width();
            panel->setFloating(false);
            FDockSite->addDockWidget(area, panel);
            if (area == Qt::RightDockWidgetArea) {
                panel->show();
                FDockSite->resizeDocks({panel}, {zoneWidth / 2}, Qt::Horizontal);
            }
        }
    }
    panel->show();
    // A tab comes to the front once the site's tab bar holds it.
    FDockSite->layout()->activate();
    panel->raise();
    return panel;
}

void TfrmMainVX::ShowFunctionWindow(int kind) {
    TFormVXFunc* form = nullptr;
    switch (kind) {
    case 0:
        form = frmControl;
        break;
    case 2:
        form = frmIOStatusGraph;
        break;
    case 3:
        form = frm3DEmu;
        break;
    case 5:
        form = frmProfile;
        break;
    case 6:
        // This form is not among those docked in advance, so its panel is made the first time it
        // is shown.
        form = frmActionLogic;
        break;
    case 9:
        form = frmIOControl;
        break;
    case 10:
        form = frmIOStatus;
        break;
    case 11:
        form = frmProgram;
        break;
    case 16:
        form = frmDownload;
        break;
    default:
        return;
    }
    ShowDockedForm(form);
}
