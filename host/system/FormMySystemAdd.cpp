// Adding devices and units: the path rule of a definition's Supported list, the chain of objects a
// device needs with the commands each new object receives, and the three ways units are added.
#include <QApplication>
#include <QLabel>
#include <pugixml.hpp>

#include "ClsPinzMgr.h"
#include "ClsQzTrace.h"
#include "ClsSupportedPath.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsTrace.h"
#include "ClsUnitNames.h"
#include "FormDevNodeList.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "PinzCodes.h"
#include "QVIOList.h"

// The returned closure is bound to this window, so whoever keeps it must not call it after the
// window is gone.
TAddDeviceEntry TfrmMySystem::AddDeviceEntry() {
    return MakeClosure<TAddDeviceEntry, &TfrmMySystem::AddDevice>(this);
}

// Answers how far the path is settled by the definition alone. AddDevice only tests the result for
// 1, which means that alternative 0 can be taken without asking; with any other value the caller's
// pathMode decides.
int TfrmMySystem::PathChoice(TDeviceXMLData* header) const {
    const TSupportedPath path(header->Supported);
    const int separators = path.Separators();
    // With one separator and two entries this is 1, so the path is taken directly; with one
    // separator and three entries it is -1, which leaves the decision to pathMode.
    const int fewOrChoose = path.Entries() < 3 ? separators : -1;
    if (separators >= 2)
        return separators;
    if (IsEmpty())
        return fewOrChoose;
    // The roots are checked in tree order and the first match decides. A root whose plug-in kind
    // occurs in the path is tested before a root made from the same definition, so the kind wins
    // when one root fulfils both.
    for (const auto& root : FModel->Root()->Children) {
        const TLinkData* d = root->Data;
        if (d && d->Pinz && path.Contains(d->Pinz->KindID))
            return fewOrChoose;
        if (d && d->DeviceData == header)
            return -1;
    }
    return separators;
}

// Adds the device of a library record along one path of its Supported list and returns the record
// of the new node, or null when nothing was added. The record belongs to the tree. A pathMode of
// -1 asks the user through the chooser; another value is itself the number of the alternative,
// counted from 0.
TLinkData* TfrmMySystem::AddDevice(TLinkData* item, int pathMode, TTList<TDAQUseUnit>* units) {
    if (!item || !item->DeviceData)
        return nullptr;
    TDeviceXMLData* header = item->DeviceData;
    // A definition with OnlyDev 1 may stand in the tree once. Only the top level is compared, by
    // the address of the header, so both records must share the same header object to be
    // recognised as equal.
    if (header->OnlyDev == 1)
        for (const auto& root : FModel->Root()->Children)
            if (root->Data && root->Data->DeviceData == header)
                return nullptr;
    if (OnPermission && !OnPermission(3, item))
        return nullptr;
    TSystemNode* made = nullptr;
    const int choice = PathChoice(header);
    // This test comes before pathMode, so a settled path opens no chooser even when pathMode is
    // -1. The units list is not looked at on this way, only in the last branch.
    if (choice == 1) {
        made = setAddNewDevice3(0, item, nullptr);
    } else if (pathMode == -1) {
        if (!ChooserFactory) {
            QV_TRACE(2, "TfrmMySystem::AddDevice", "no communication interface chooser : %s",
                     header->ProductName.c_str());
            return nullptr;
        }
        std::unique_ptr<TComInterfaceChooser> chooser = ChooserFactory(this);
        if (!chooser)
            return nullptr;
        chooser->SetLocals(FInterfaceTexts);
        chooser->SetPinzFiles(header, PinzFiles);
        chooser->SetDeviceTree(header, FModel);
        if (chooser->Execute()) {
            vst->BeginUpdate();
            const int answer = chooser->Answer();
            // The chooser packs two answers into one number. Below 1000 it is the alternative and
            // the path starts without an attachment point; from 1000 on, the rest is the
            // alternative and the path is looked up from the chooser's node. So 2 means
            // alternative 2 on its own, and 1002 means alternative 2 below the chosen node.
            made = answer < 1000 ? setAddNewDevice3(answer, item, nullptr)
                                 : setAddNewDevice3(answer - 1000, item, chooser->Node());
            vst->EndUpdate();
        }
    } else {
        vst->BeginUpdate();
        made = setAddNewDevice3(pathMode, item, nullptr);
        if (made && units)
            AddUnitsOfHeader(made, units);
        vst->EndUpdate();
    }
    if (!FModel->Root()->Children.empty())
        setVirtualDevIOListToPin(FModel->Root()->Children.front().get());
    if (OnTreeFilled)
        OnTreeFilled(!IsEmpty());
    TakeFocus();
    Modified();
    // The node is looked up in the model again before its record is used, because the steps in
    // between run handlers and plug-in commands.
    if (!made || !FModel->Contains(made))
        return nullptr;
    vst->ClearSelection();
    vst->Select(made);
    SetNodeSelect(made);
    return made->Data;
}

// Picks the way of adding by MaxAddress: -1 opens the dialog for virtual units, 0 adds one
// automatically named unit, and another value, say 32, adds the list as it was given. The list is
// read in the last case only, but the caller must not pass null.
void TfrmMySystem::AddUnitsOfHeader(TSystemNode* device, TTList<TDAQUseUnit>* units) {
    const TDeviceXMLData* header = device->Data ? device->Data->DeviceData : nullptr;
    if (!header || !AcceptsUnits(device->Data))
        return;
    if (header->MaxAddress == -1)
        AddUnitsByDialog(device, true);
    else if (header->MaxAddress == 0)
        AddAutoUnit(device);
    else
        AddUnitsFromList(device, *units);
}

// Searches for a loaded plug-in of this kind, first in the attach record itself, then depth first
// through the nodes below it. The first hit in tree order wins. A null attach finds nothing, which
// makes setAddNewDevice3 load a new object for the entry.
TLinkData* TfrmMySystem::FindKindBelow(TLinkData* attach, int32_t kind) const {
    if (!attach)
        return nullptr;
    if (attach->Pinz && attach->Pinz->KindID == kind)
        return attach;
    TSystemNode* top = NodeOfRecord(attach);
    if (!top)
        return nullptr;
    // A lambda cannot name itself, so it receives itself as a second argument in order to recurse.
    const auto search = [kind](TSystemNode* node, auto& self) -> TLinkData* {
        for (const auto& child : node->Children) {
            if (child->Data && child->Data->Pinz && child->Data->Pinz->KindID == kind)
                return child->Data;
            if (TLinkData* found = self(child.get(), self))
                return found;
        }
        return nullptr;
    };
    return search(top, search);
}

// Takes back a chain that could not be completed. Deleting its first node removes the nodes below
// it too. The first node is null when the path had only passed through objects that were there
// before, and then those stay untouched.
void TfrmMySystem::RemoveFailedAdd(TSystemNode* first, int32_t kind) {
    LogMessage("load pin error : dev_id[" + std::to_string(kind) + "]");
    QV_TRACE(4, "TfrmMySystem::setAddNewDevice3", "load pin error : dev_id[%d]", kind);
    if (first && FModel->Contains(first))
        FModel->DeleteNode(first);
}

// Walks the chosen alternative of the Supported list from the top object down to the device.
// Between entries, current is the node the next one hangs below, head the record that becomes its
// parent record, and parentId the number given to the next loaded object as its parent, -1 at the
// start. An entry found below attach is reused and others are loaded. Returns the last node
// reached, or null when the add failed or no entry was used.
TSystemNode* TfrmMySystem::setAddNewDevice3(int alternative, TLinkData* item, TLinkData* attach) {
    TDeviceXMLData* header = item->DeviceData;
    const TTList<int32_t>& supported = header->Supported;
    TSystemNode* current = nullptr; // the top
    int parentId = -1;
    TLinkData* head = attach;
    TSystemNode* first = nullptr; // the first node this add made; the others hang below it
    int run = 0;
    for (int i = 0; i < supported.count; ++i) {
        const int32_t kind = supported[i];
        QV_TRACE(0, "TfrmMySystem::setAddNewDevice3", "%d, %d/%d, dev_id=%d, Sel=%d", attach ? 0 : 1, i,
                 supported.count, kind, alternative);
        // Separators divide the list into alternatives counted from 0. For the kinds 5, 7,
        // separator, 9, 7, separator and alternative 1, the entries 5 and 7 are skipped while run
        // is 0, the first separator raises run to 1, then 9 and 7 are handled, and the second
        // separator makes run 2 and ends the loop.
        if (kind == TSupportedPath::Separator) {
            if (++run > alternative)
                break;
            continue;
        }
        if (run < alternative)
            continue;
        if (TLinkData* found = FindKindBelow(attach, kind)) {
            TPinzQV* object = found->Pinz;
            // An existing object of role 1 needs no node of its own for this device; it only
            // becomes the place and the parent number for what follows.
            if (object->TreeRole == 1) {
                current = NodeOfRecord(found);
                parentId = object->DynamicID;
                continue;
            }
            // Here one loaded object serves several nodes: the new node gets its own record but
            // shares the object. For role 2 it hangs below the node that was found, for role 0
            // below the current position in the path.
            if (object->TreeRole == 0 || object->TreeRole == 2) {
                const bool numbered = object->TreeRole == 2;
                auto record = NewRecord(object, numbered ? found : head);
                SetRecordHeader(record.get(), header);
                TSystemNode* below = numbered ? NodeOfRecord(found) : current;
                TSystemNode* node = NewNode(below, std::move(record), true);
                if (current)
                    vst->setExpanded(FModel->IndexOf(current), true);
                if (below && below != current)
                    vst->setExpanded(FModel->IndexOf(below), true);
                first = first ? first : node;
                current = node;
                TLinkData* r = node->Data;
                Send(object, pcmProjectFile, node, nullptr, {}, RunMode);
                SendTreeClosures(object);
                const int refused =
                    Send(object, pcmAddDevice, node, header, {}, numbered ? nullptr : item).Value;
                // The plug-in refused the device. FDiscarding marks the node so that it is freed
                // without a command to the plug-in, which never took it over and still serves its
                // other nodes. The mark must be cleared right after the deletion.
                if (refused == 1) {
                    LogMessage("device not added, its definition did not load : " + header->File);
                    FDiscarding = node;
                    FModel->DeleteNode(node);
                    FDiscarding = nullptr;
                    return nullptr;
                }
                SendNodeObjects(object, node, r, false);
                SendHandlers(object, r);
                if (numbered)
                    Send(object, pcmFirstXmlNode, nullptr, nullptr, {}, PinTextNode());
                KeepAnswers(r, false);
                NotifyAdded(r);
                if (numbered) {
                    head = r;
                    parentId = FPinzMgr->LastDynamicID;
                } else {
                    Send(object, pcmFirstXmlNode, nullptr, nullptr, {}, PinTextNode());
                    Send(object, pcmNodeTextNode, r, nullptr, {}, PinTextNode());
                    parentId = object->DynamicID;
                }
                continue;
            }
            current = NodeOfRecord(found); // a tool-like object stands as it is
            continue;
        }
        // The node is made before the plug-in is loaded, since the commands that follow pass it
        // along. Until Pinz is set below, its record has no object.
        TSystemNode* node = NewNode(current, NewRecord(nullptr, head), true);
        if (current)
            vst->setExpanded(FModel->IndexOf(current), true);
        first = first ? first : node;
        current = node;
        TLinkData* r = node->Data;
        // When the first entry of the list had to be created, it becomes the attachment point
        // itself. Later entries are then searched in the chain being built, so a kind that occurs
        // twice reuses the object just loaded.
        if (i == 0)
            attach = r;
        TPinzQV* object = PinzFiles ? FPinzMgr->LoadPinzDllFile2(*PinzFiles, kind, parentId, NextDynamicID(),
                                                                 0, pugi::xml_node(), HostBox())
                                    : nullptr;
        if (!object) { // the rest of the path has no place to hang on
            RemoveFailedAdd(first, kind);
            return nullptr;
        }
        r->Pinz = object;
        object->UsePin = r->UsePin;
        Send(object, pcmProjectFile, node, nullptr, {}, RunMode);
        Send(object, 66, Language);
        const int role = object->TreeRole;
        if (role == 0 || role == 3) {
            SendTreeClosures(object);
            // A refusal removes everything this add has made, from the first node down. That node
            // is known here, because the current one was just recorded if no earlier one was.
            // FDiscarding stays unset, as the object was loaded for this node and is not shared
            // with older ones.
            if (Send(object, pcmAddDevice, node, header, {}, item).Value == 1) {
                LogMessage("device not added, its definition did not load : " + header->File);
                FModel->DeleteNode(first);
                return nullptr;
            }
            SendNodeObjects(object, node, r, false);
            SendHandlers(object, r);
            SetRecordHeader(r, header);
            // An object of role 3 is device and unit in one: the same node is announced to it a
            // second time as a unit, under the object's own name, and the third answer parameter
            // brings the unit's IO list.
            if (role == 3) {
                r->Name = object->GetName();
                ReportIOs(r, Send(object, pcmAddUnit, node, header, r->Name).Param3);
                KeepAnswers(r, true);
                NotifyAdded(r);
            }
        } else if (role == 2) {
            r->Name = object->GetName();
            auto device = NewRecord(object, r);
            SetRecordHeader(device.get(), header);
            TSystemNode* deviceNode = NewNode(current, std::move(device), true);
            vst->setExpanded(FModel->IndexOf(current), true);
            current = deviceNode;
            TLinkData* d = deviceNode->Data;
            SendTreeClosures(object);
            Send(object, pcmAddDevice, deviceNode, header);
            SendNodeObjects(object, deviceNode, d, false);
            SendHandlers(object, d);
            Send(object, pcmFirstXmlNode, nullptr, nullptr, {}, PinTextNode());
            KeepAnswers(d, false);
            Send(object, pcmRunningFlag, nullptr, nullptr, {}, &FRunning);
            NotifyAdded(d);
            head = d;
            // The number for the next parent is read before LastDynamicID moves on; in the
            // opposite order the next object would be given the advanced number as its parent. The
            // continue then skips the common commands below, because the device node has received
            // its own.
            parentId = FPinzMgr->LastDynamicID;
            FPinzMgr->LastDynamicID = FPinzMgr->GetNextDynamicID();
            continue;
        }
        SendHostObjects(object);
        Send(object, pcmFirstXmlNode, nullptr, nullptr, {}, PinTextNode());
        KeepAnswers(r, false);
        Send(object, pcmRunningFlag, nullptr, nullptr, {}, &FRunning);
        Send(object, pcmNodeTextNode, node, nullptr, {}, PinTextNode());
        NotifyAdded(r);
        head = r;
        parentId = FPinzMgr->LastDynamicID;
        FPinzMgr->LastDynamicID = FPinzMgr->GetNextDynamicID();
    }
    // If the last object has no child objects, a pass-through is loaded below it. This has to wait
    // until the loop is done, since only then is it known which object ends the path.
    if (head && head->Pinz && head->Pinz->Children.count == 0) {
        LoadPassThrough(parentId, NextDynamicID());
        FPinzMgr->LastDynamicID = FPinzMgr->GetNextDynamicID();
    }
    TakeFocus();
    vst->ClearSelection();
    if (current)
        vst->Select(current);
    return current;
}

// ---- units

void TfrmMySystem::SendNodeObjects(TPinzQV* object, TSystemNode* node, TLinkData* record, bool unit) {
    record->PopupMenu = PinzReply<pcmPopupMenu>(Send(object, pcmPopupMenu, node));
    Send(object, pcmTagTree, nullptr, nullptr, {}, TagTree);
    Send(object, pcmDeviceLibraryTree, nullptr, nullptr, {}, LibraryTree);
    SendHostObjects(object, unit ? node : nullptr);
}

// Fills the caller's list with the units below the device, so that the caller can tell new units
// from old ones afterwards. Init comes last, when the texts and the plug-in's model list are
// already in place.
void TfrmMySystem::PrepareUnitDialog(TfrmDevNodeList& dialog, TSystemNode* device,
                                     TTList<TDAQUseUnit>& existing) {
    TLinkData* d = device->Data;
    dialog.SetLocals(FAddUnitTexts);
    dialog.ModelList = PinzReply<pcmModelList>(Send(d->Pinz, pcmModelList, device));
    for (const TDAQUseUnit& unit : ExistingUnits(device))
        existing.Add(unit);
    dialog.lbMaxAddress->setText(QString::fromStdString(txMaxLabel < FTexts.count ? FTexts[txMaxLabel] : ""));
    dialog.Init(d, existing);
}

void* TfrmMySystem::UnitIOList(const TPinDevice& answer, const TLinkData* record) {
    // A plug-in that does not answer leaves the record it was sent in the third parameter.
    return answer.Param3 != record ? answer.Param3 : nullptr;
}

// Takes only direct children and copies name and model index, so the result stays valid when nodes
// are removed. Nodes without a record are left out.
std::vector<TDAQUseUnit> TfrmMySystem::ExistingUnits(TSystemNode* device) const {
    std::vector<TDAQUseUnit> units;
    for (const auto& child : device->Children)
        if (child->Data)
            units.push_back({child->Data->Name, child->Data->ModelIndex});
    return units;
}

// A unit has no plug-in object of its own; it shares the device's object and header and differs by
// its record and node. The node always hangs below the device, while parentRecord may be another
// record: AddAutoUnit passes the device's, the list and dialog ways pass the device's parent.
TSystemNode* TfrmMySystem::NewUnitNode(TSystemNode* device, const std::string& name, int32_t modelIndex,
                                       TLinkData* parentRecord, bool withCommands) {
    TLinkData* d = device->Data;
    auto record = NewRecord(d->Pinz, parentRecord);
    if (!withCommands)
        record->OnAddChild = record->OnDelete = record->OnChange = {};
    record->DeviceData = d->DeviceData;
    record->Name = name;
    record->ModelIndex = modelIndex;
    return NewNode(device, std::move(record), true);
}

// Adds one unit under a name formed from the names already present, with model index -1. If the
// plug-in refuses it, the selection goes back to the device and the unit's node is gone again.
void TfrmMySystem::AddAutoUnit(TSystemNode* device) {
    TLinkData* d = device->Data;
    if (!d || !d->Pinz || !d->DeviceData)
        return;
    vst->BeginUpdate();
    std::vector<std::string> names;
    // A child without a record counts as an empty name, so the list keeps the same length as the
    // child count passed beside it.
    for (const auto& child : device->Children)
        names.push_back(child->Data ? child->Data->Name : std::string());
    const std::string name = TUnitNames::AutoName(names, static_cast<int>(device->Children.size()));
    TSystemNode* node = NewUnitNode(device, name, -1, d, true);
    TLinkData* u = node->Data;
    TPinzQV* object = d->Pinz;
    Send(object, pcmFirstXmlNode, nullptr, nullptr, {}, PinTextNode());
    const TPinDevice added = Send(object, pcmAddUnit, node, d->DeviceData, name, u);
    // The plug-in holds nothing for a refused unit, so the node is freed under FDiscarding and no
    // command about it is sent.
    if (added.Value == 1) { // the plug-in refused the unit
        FDiscarding = node;
        FModel->DeleteNode(node);
        FDiscarding = nullptr;
        vst->Select(device);
        vst->EndUpdate();
        return;
    }
    ReportIOs(u, UnitIOList(added, u));
    SendNodeObjects(object, node, u, true);
    KeepAnswers(u, false);
    Send(object, pcmIOListHandler, u, nullptr, {}, &OnIOList);
    Send(object, pcmMessageLog, &OnModified, nullptr, {}, FMessageLog);
    Send(object, pcmNodeEventHandler, u, nullptr, {}, &OnNodeEvent);
    Send(object, pcmRunningFlag, nullptr, nullptr, {}, &FRunning);
    u->Progress = PinzReply<pcmProgress>(Send(object, pcmProgress, node));
    NotifyEvent(u, 0);
    vst->setExpanded(FModel->IndexOf(device), true);
    FModel->SortRoots(FSort.Column, FSort.Order);
    TakeFocus();
    if (!FModel->Root()->Children.empty())
        setVirtualDevIOListToPin(FModel->Root()->Children.front().get());
    vst->EndUpdate();
}

// Adds the units in list order, without comparing names with those below the device, so the caller
// has to sort out duplicates. A refused unit is logged and skipped and the rest still follow: of
// three units with the second refused, two remain in the tree while the progress still goes 1, 2,
// 3.
void TfrmMySystem::AddUnitsFromList(TSystemNode* device, const TTList<TDAQUseUnit>& units) {
    TLinkData* d = device->Data;
    if (!d || !d->Pinz || !d->DeviceData)
        return;
    const auto entry = [this](int n) { return n < FTexts.count ? FTexts[n] : std::string(); };
    // Qt stacks override cursors, so this call needs exactly one restore. The loop therefore
    // leaves a refused unit with continue and never returns early.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ShowWaitMsg(entry(txAddingUnits), entry(txOk), entry(txCancel), 4, units.count + 1);
    TPinzQV* object = d->Pinz;
    for (int i = 0; i < units.count; ++i) {
        // The update block is opened and closed for each unit, and the refusal branch has to close
        // it as well before it goes on.
        vst->BeginUpdate();
        TSystemNode* node = NewUnitNode(device, units[i].Name, units[i].ModelIndex, d->Parent, true);
        TLinkData* u = node->Data;
        const TPinDevice added = Send(object, pcmAddUnit, node, d->DeviceData, units[i].Name, u);
        if (added.Value == 1) { // no unit stands in the tree that the plug-in does not hold
            LogMessage("unit not added : " + units[i].Name + ", " + d->DeviceData->ProductName);
            FDiscarding = node;
            FModel->DeleteNode(node);
            FDiscarding = nullptr;
            vst->EndUpdate();
            UpdateWaitMsg(i + 1, {});
            continue;
        }
        ReportIOs(u, UnitIOList(added, u));
        SendNodeObjects(object, node, u, true);
        KeepAnswers(u, true);
        Send(object, pcmRunningFlag, nullptr, nullptr, {}, &FRunning);
        NotifyEvent(u, 0);
        vst->EndUpdate();
        UpdateWaitMsg(i + 1, {});
    }
    vst->setExpanded(FModel->IndexOf(device), true);
    FModel->SortRoots(FSort.Column, FSort.Order);
    QApplication::restoreOverrideCursor();
    UpdateWaitMsg(-1, {});
}

// Shows the units of the device in a dialog and adds those that are new in the accepted list.
// Nothing is deleted here: a unit missing from the answer stays in the tree.
void TfrmMySystem::AddUnitsByDialog(TSystemNode* device, bool virtualUnits) {
    TLinkData* d = device->Data;
    if (!d || !d->Pinz || !d->DeviceData)
        return;
    TfrmDevNodeList dialog(this);
    TTList<TDAQUseUnit> existing;
    PrepareUnitDialog(dialog, device, existing);
    if (dialog.exec() == QDialog::Accepted) {
        TTList<TDAQUseUnit> added;
        // Units are matched by exact name only. With A and B present and A, B and C in the answer,
        // just C is added; a changed model index of A has no effect, since its name is known.
        for (const TDAQUseUnit& unit : dialog.InUse()) {
            bool known = false;
            for (const TDAQUseUnit& e : existing)
                known = known || e.Name == unit.Name;
            if (!known)
                added.Add(unit);
        }
        if (!virtualUnits) {
            AddUnitsFromList(device, added);
        } else {
            // Virtual units get a shorter series of commands than AddUnitsFromList sends, without
            // popup menu and host objects. The connection state is kept as a pointer to the
            // plug-in's value, and it may be null.
            for (const TDAQUseUnit& unit : added) {
                TSystemNode* node = NewUnitNode(device, unit.Name, unit.ModelIndex, d->Parent, true);
                TLinkData* u = node->Data;
                ReportIOs(u, UnitIOList(Send(d->Pinz, pcmAddUnit, node, d->DeviceData, unit.Name, u), u));
                u->ConnectState = StatusOf(d->Pinz, node);
                u->UnitPinState =
                    PinzReply<pcmErrorCount>(Send(d->Pinz, pcmErrorCount, node, nullptr, {}, u));
                Send(d->Pinz, pcmRunningFlag, nullptr, nullptr, {}, &FRunning);
                NotifyEvent(u, 0);
            }
            vst->setExpanded(FModel->IndexOf(device), true);
            FModel->SortRoots(FSort.Column, FSort.Order);
        }
    }
    activateWindow();
    TakeFocus();
    if (!FModel->Root()->Children.empty())
        setVirtualDevIOListToPin(FModel->Root()->Children.front().get());
}

// Adds units to the first selected node, or to the focused one when nothing is selected. Unlike
// AddUnitsOfHeader there is no ready list here, so a MaxAddress such as 32 opens the dialog for
// ordinary units.
void TfrmMySystem::btnAddClick() {
    if (FConnected) // no editing while connected, also from a plug-in's menu
        return;
    if (OnPermission && !OnPermission(3, this))
        return;
    const std::vector<TSystemNode*> selected = vst->SelectedNodes();
    TSystemNode* node = selected.empty() ? vst->FocusedNode() : selected.front();
    // This test has to come before the read of MaxAddress, which uses the node's record and header
    // without checking them again.
    if (!node || !FModel->Contains(node) || !AcceptsUnits(node->Data))
        return;
    const int maxAddress = node->Data->DeviceData->MaxAddress;
    if (maxAddress == -1)
        AddUnitsByDialog(node, true);
    else if (maxAddress != 0)
        AddUnitsByDialog(node, false);
    else
        AddAutoUnit(node);
    Modified();
}
