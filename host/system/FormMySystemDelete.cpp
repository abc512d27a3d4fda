// Taking the tree down: deleting the selected nodes with the links they leave empty, freeing a
// node (its plug-in object stays loaded while another node stands for it), clearing the tree, and
// giving a unit another address.
#include <QLabel>
#include <exception>

#include "ClsPinzMgr.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsTrace.h"
#include "FormDevNodeList.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "QVErrors.h"
#include "QVIOList.h"

namespace {
// Another node of the same plug-in object among the siblings: the next one, else the previous
// one, else any other.
TSystemNode* SiblingOfObject(TSystemNode* node) {
    if (!node->Parent || !node->Data || !node->Data->Pinz)
        return nullptr;
    const auto& siblings = node->Parent->Children;
    const int row = node->Row();
    // The range test comes first, so the neighbours can be asked for blindly: for row 0, same(-1)
    // is false before siblings is indexed. The node itself never counts as its own sibling.
    const auto same = [&](int i) {
        return i >= 0 && i < static_cast<int>(siblings.size()) && i != row && siblings[size_t(i)]->Data &&
               siblings[size_t(i)]->Data->Pinz == node->Data->Pinz;
    };
    if (same(row + 1))
        return siblings[size_t(row + 1)].get();
    if (same(row - 1))
        return siblings[size_t(row - 1)].get();
    // Reached when neither neighbour matches, for example objects X, Y, X with the node at row 0:
    // row 1 is Y, row -1 is out of range, and the scan finds row 2.
    for (int i = 0; i < static_cast<int>(siblings.size()); ++i)
        if (same(i))
            return siblings[size_t(i)].get();
    return nullptr;
}
} // namespace

void TfrmMySystem::btnDelClick() {
    if (FConnected) // no editing while connected, also from a plug-in's menu
        return;
    // An unset OnPermission handler permits the deletion; only a handler that answers false stops
    // it.
    if (OnPermission && !OnPermission(3, this))
        return;
    std::vector<TSystemNode*> nodes = vst->SelectedNodes();
    if (nodes.empty())
        return;
    // A text number beyond the loaded list gives an empty string instead of reading past the end
    // of FTexts.
    const auto entry = [this](int n) { return n < FTexts.count ? FTexts[n] : std::string(); };
    if (!MsgBoxOkCancel(entry(txDeleteAsk), entry(txOk), entry(txCancel), 1, 0))
        return;
    vst->BeginUpdate();
    bool handled = true;
    for (TSystemNode* node : nodes) {
        if (!FModel->Contains(node)) // went with a node deleted before it
            continue;
        TLinkData* record = node->Data;
        try {
            // The role is -1 without a record or object, so the comparison with 3 below needs no
            // null check of its own.
            const int role = record && record->Pinz ? record->Pinz->TreeRole : -1;
            // A part goes alone: its object lives on, no sibling is selected, and the links above
            // are not climbed even if they are now empty.
            if (DeletableAsPart(record) && role != 3) {
                NotifyEvent(record, 1);
                FModel->DeleteNode(node);
                continue;
            }
            NotifyEvent(record, 1);
            // Looked up before DeleteNode, because the search reads the node's parent, row and
            // record. The selection then moves to the sibling, so the same object stays on show.
            if (TSystemNode* other = SiblingOfObject(node)) {
                NotifyEvent(other->Data, 1);
                FModel->DeleteNode(node);
                vst->ClearSelection();
                vst->Select(other);
                SetNodeSelect(other);
                continue;
            }
            // Parent and level are read now because the node must not be touched after DeleteNode.
            // A top-level node has no link above it, so nothing is climbed for it.
            TSystemNode* parent = node->Parent;
            const bool root = node->Level() == 0;
            FModel->DeleteNode(node);
            if (!root)
                ClimbAfterDelete(parent);
            if (OnTreeFilled)
                OnTreeFilled(!IsEmpty());
        } catch (...) {
            // The first exception ends the loop, but control still reaches EndUpdate below, which
            // balances the BeginUpdate above.
            QV_TRACE(4, "TfrmMySystem::btnDelClick", "%s", CurrentExceptionText().c_str());
            handled = false;
            break;
        }
    }
    if (handled)
        Modified();
    vst->EndUpdate();
}

// Works upwards from the parent of a deleted node. With link A holding link B holding one device,
// deleting the device empties B, deleting B empties A, and the walk ends at the root. It stops at
// the first link that still has a child or at a node without a record.
void TfrmMySystem::ClimbAfterDelete(TSystemNode* parent) {
    // A link goes only when nothing is left under it.
    while (parent && parent != FModel->Root() && FModel->Contains(parent)) {
        if (!parent->Data)
            return;
        QV_TRACE(1, "TfrmMySystem::btnDelClick", "Del 2 : %lx",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
        if (!parent->Children.empty())
            return;
        // The next step up has to be saved first; parent is gone after DeleteNode.
        TSystemNode* up = parent->Parent;
        NotifyEvent(parent->Data, 1);
        FModel->DeleteNode(parent);
        parent = up;
    }
}

// Ends what a node holds, in one of three ways: a part or a node whose object is still in use only
// sends pcmDeleteObject, the last node of an object unloads it, and a node with a utility window
// also gives up that window. FFreeCounter drives the progress message opened by Clear.
void TfrmMySystem::vstFreeNode(TSystemNode* node) {
    // The remembered selection would otherwise point to a freed node.
    if (node == FLastSelected)
        FLastSelected = nullptr;
    TLinkData* record = node->Data;
    if (record && OnNodeFree)
        OnNodeFree(record); // before anything of it goes: whoever shows it lets go
    // These nodes have no plug-in side to release. They are still counted, since Clear took its
    // total from all nodes.
    if (node == FDiscarding || !record || node->Kept) {
        ++FFreeCounter;
        return;
    }
    // The I/Os of a unit that goes leave the list of all I/Os.
    if (const auto it = FRecordIOs.find(record); it != FRecordIOs.end()) {
        // An I/O that is not in the common list gives a negative index and is passed over.
        for (TIOList* io : it->second)
            if (const int at = FAllIOs.IndexOf(io); at >= 0)
                FAllIOs.Delete(at);
        FRecordIOs.erase(it);
    }
    // Copied now, because the traces further down still need the name when the object may already
    // be unloaded.
    const std::string name = record->Pinz ? record->Pinz->GetName() : std::string();
    const std::string freeing = txFreeing < FTexts.count ? FTexts[txFreeing] : std::string();
    UpdateWaitMsg(FFreeCounter, "<p>" + freeing + "</p><p>" + name + "</p>");
    bool part = false;
    try {
        part = DeletableAsPart(record);
    } catch (...) {
        QV_TRACE(2, "TfrmMySystem::vstFreeNode", "error : %s, %s", name.c_str(),
                 CurrentExceptionText().c_str());
        return;
    }
    try {
        if (!record->UtilityWindow) {
            if (part) {
                // Counterpart of the call in LoadUnits: there 0 with the unit's list, here 1 with
                // no list.
                if (OnIOList)
                    OnIOList(record, 1, nullptr);
                Send(record->Pinz, pcmDeleteObject, node);
                // While the whole tree is cleared the selection is left alone here; Clear resets
                // it once at the end, unless it is to be kept.
                if (!FClearing)
                    SetNodeSelect(nullptr);
            } else if (record->Pinz && FModel->ObjectInUse(record->Pinz, node)) {
                Send(record->Pinz, pcmDeleteObject, node); // the object stays loaded for the other nodes
                if (!FClearing)
                    SetNodeSelect(nullptr);
                UpdateWaitMsg(FFreeCounter, {});
                ++FFreeCounter;
                return;
            } else {
                if (!FClearing)
                    SetNodeSelect(nullptr);
                // LoadDevices gives a role 2 object its own node with one child per device. A
                // record of that role that carries DeviceData does not unload the object.
                const bool numberedDevice = record->Pinz && record->Pinz->TreeRole == 2 && record->DeviceData;
                if (record->Pinz && !numberedDevice) {
                    QV_TRACE(1, "TfrmMySystem::vstFreeNode", "free sys : %s", name.c_str());
                    try {
                        UnloadPassThrough(record->Pinz);
                        // The pointer is cleared only when the manager reports the unload, so the
                        // record does not keep pointing to an object that is gone.
                        if (FPinzMgr->UnLoadPin(record->Pinz))
                            record->Pinz = nullptr;
                    } catch (...) {
                        QV_TRACE(2, "TfrmMySystem::vstFreeNode", "Unload error : %s, %s", name.c_str(),
                                 CurrentExceptionText().c_str());
                    }
                }
            }
        } else {
            // The inner try lets the dock window still be removed when the plug-in throws on
            // pcmDeleteObject.
            try {
                Send(record->Pinz, pcmDeleteObject, node);
            } catch (...) {
                QV_TRACE(2, "TfrmMySystem::vstFreeNode", "my system free node error : [%s], [%s]",
                         name.c_str(), CurrentExceptionText().c_str());
            }
            if (OnRemoveDockWindow)
                OnRemoveDockWindow(record->UtilityWindow, this);
            // The window goes in either case; only the unloading depends on whether another node
            // still uses the object.
            if (record->Pinz && !FModel->ObjectInUse(record->Pinz, node)) {
                UnloadPassThrough(record->Pinz);
                if (FPinzMgr->UnLoadPin(record->Pinz)) {
                    record->UtilityWindow = nullptr;
                    record->Pinz = nullptr;
                }
            }
        }
    } catch (...) {
        QV_TRACE(2, "TfrmMySystem::vstFreeNode", "System Free error : %s, %s", name.c_str(),
                 CurrentExceptionText().c_str());
    }
    UpdateWaitMsg(FFreeCounter, {});
    ++FFreeCounter;
}

// Counting down keeps the remaining indexes right should UnLoadPin take the child out of the list.
void TfrmMySystem::UnloadPassThrough(TPinzQV* object) {
    // The pass-through object goes first: no object outlives the one it hangs on.
    for (int i = object->Children.count - 1; i >= 0; --i)
        if (TPinzQV* child = object->Children[i]; child && child->KindID == PassThroughKind)
            FPinzMgr->UnLoadPin(child);
}

void TfrmMySystem::Clear(bool keepSelection) {
    ClearIcons();
    // A tree built by LoadXprFile skips the freeing of nodes; just the lists, the manager and the
    // selection are reset for it.
    if (!FXprLoaded) {
        FClearing = 1;
        FFreeCounter = 0;
        // Counted before ClearAll, as it is the range of the progress message. With 0 nodes no
        // message is opened, so none is closed either.
        FFreeTotal = FModel->NodeCount();
        const auto entry = [this](int n) { return n < FTexts.count ? FTexts[n] : std::string(); };
        if (FFreeTotal > 0)
            ShowWaitMsg(entry(txFreeing), entry(txOk), "Cancel", 4, FFreeTotal);
        FModel->ClearAll();
        if (FFreeTotal > 0)
            UpdateWaitMsg(-1, {});
        FClearing = 0;
    }
    btnDel->setEnabled(false);
    FAllIOs.Clear();
    FRecordIOs.clear();
    // Comes after ClearAll, because vstFreeNode still unloads objects through the manager.
    FPinzMgr->Reset();
    if (!keepSelection)
        SetNodeSelect(nullptr);
}

void TfrmMySystem::btnChangeClick() {
    if (FConnected) // no editing while connected, also from a plug-in's menu
        return;
    if (OnPermission && !OnPermission(3, this))
        return;
    const std::vector<TSystemNode*> selected = vst->SelectedNodes();
    // The first selected node wins; the focused one is taken only when nothing is selected.
    TSystemNode* unit = selected.empty() ? vst->FocusedNode() : selected.front();
    if (!unit || !FModel->Contains(unit) || !CanChange(unit->Data))
        return;
    TSystemNode* device = unit->Parent;
    TLinkData* d = device ? device->Data : nullptr;
    if (!d || !d->Pinz)
        return;
    if (Send(d->Pinz, pcmChangeNode, device).Param3) { // the plug-in changed it itself
        Modified();
        return;
    }
    if (!d->DeviceData)
        return;
    TfrmDevNodeList dialog(this);
    TTList<TDAQUseUnit> existing;
    PrepareUnitDialog(dialog, device, existing);
    dialog.SetAddressMode(unit->Data->Name);
    if (dialog.exec() == QDialog::Accepted) {
        if (const TLinkData* row = dialog.SelectedAddress()) {
            // The plug-in is told while the record still holds the old name. OnRename follows the
            // assignment, so its handler reads the new one.
            Send(d->Pinz, pcmRename, unit, d->DeviceData, row->Name);
            unit->Data->Name = row->Name;
            if (OnRename)
                OnRename(unit->Data);
            vst->viewport()->update();
            // The plug-in dropped the rows of the renamed unit: the selection shows them anew.
            SetNodeSelect(unit);
        }
    }
    TakeFocus();
    Modified();
}
