// The project's System element: saving the tree, rebuilding it node by node with the command
// sequence every object receives, the tree of a run-mode definition and the virtual-device pass.
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QPalette>
#include <exception>
#include <pugixml.hpp>
#include <set>

#include "ClsPinzMgr.h"
#include "ClsQzTrace.h"
#include "ClsSystemTreeModel.h"
#include "ClsSystemTreeView.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "PinzCodes.h"
#include "QVErrors.h"
#include "QVIOList.h"
#include "QVNumText.h"
#include "QVPaths.h"
#include "ToolHostBlock.h"

namespace {
// Cuts after the last separator of either kind, so "a/b\c.xml" gives "c.xml"; a path without one
// comes back whole.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Property/@File names a definition of the program's Device/ folder: a plain file name only.
bool IsPlainFileName(const std::string& name) {
    // "unit.xml" passes, "../unit.xml" fails on its slash. An embedded zero character would cut
    // the name short for anything that reads it as a C string.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A whole decimal number (the writer always writes ID and DID so).
bool ReadNumber(const pugi::xml_attribute& attribute, int32_t& value) {
    if (!attribute)
        return false;
    // INT32_MIN marks text that could not be read, so that one number can't be told from an error.
    // With a missing attribute value stays as the caller set it, otherwise it is overwritten even
    // on failure.
    constexpr int32_t unlikely = INT32_MIN;
    value = TextToIntDef(attribute.value(), unlikely);
    return value != unlikely;
}

// Reuses an attribute that is already there, so saving twice into the same element does not write
// it twice.
void SetAttribute(pugi::xml_node node, const std::string& name, long long value) {
    pugi::xml_attribute a = node.attribute(name.c_str());
    if (!a)
        a = node.append_attribute(name.c_str());
    a.set_value(value);
}
} // namespace

// ---- saving

void TfrmMySystem::SaveSystem(const std::string& projectPath, pugi::xml_node parent, TSystemNode* node) {
    // Column widths belong to the whole tree and are written only when no node is given. With a
    // node, its children are saved but not the node itself.
    if (!node)
        for (int i = 0; i < TSystemTreeModel::ColumnCount; ++i)
            SetAttribute(parent, "Width_" + std::to_string(i), vst->header()->sectionSize(i));
    SaveLevel(parent, node ? node : FModel->Root());
    ProjectFile = projectPath;
}

void TfrmMySystem::SaveLevel(pugi::xml_node element, TSystemNode* level) {
    // An object stands once per level, however many of its devices the level shows and wherever
    // they stand among their siblings.
    std::set<const TPinzQV*> written;
    for (const auto& child : level->Children) {
        // An element whose object could not be loaded goes back just as it was read, so saving
        // does not lose its settings.
        if (child->Kept) {
            element.append_copy(child->Kept->document_element());
            continue;
        }
        const TLinkData* d = child->Data;
        if (!d || !d->Pinz)
            continue;
        TPinzQV* object = d->Pinz;
        const bool link = object->TreeRole == 1;
        // For siblings of objects X, Y, X the set lets X and Y through once and drops the third
        // node. Links skip this test and are each written.
        if (!link && !written.insert(object).second)
            continue;
        pugi::xml_node n = element.append_child("Node");
        n.append_attribute("ID").set_value(object->KindID);
        // -1 stands for an object without a parent.
        n.append_attribute("PID").set_value(object->Parent ? object->Parent->DynamicID : -1);
        n.append_attribute("DID").set_value(object->DynamicID);
        n.append_attribute("UsePin").set_value(d->UsePin ? 1 : 0);
        pugi::xml_node property = n.append_child("Property");
        // Just the file name is stored, without its folder: PropertyFileHeader refuses a name with
        // a separator and adds the Device folder itself.
        if (!link && d->DeviceData && d->DeviceData->IsDevXML == 0)
            property.append_attribute("File").set_value(FileNameOf(d->DeviceData->File).c_str());
        object->WriteConfig(property);
        // Only links are saved with their children. Device and unit nodes are made anew on loading
        // from the object's answers in LoadDevices and LoadUnits.
        if (link)
            SaveLevel(n, child.get());
    }
}

// ---- loading

void TfrmMySystem::CollectRefusals(TPinzQV* object) {
    // The plug-in fills the vector during the Send. The count adds up over all objects of one
    // load, as LoadSystem sets it to 0 at the start.
    std::vector<std::string> refused;
    Send(object, pcmRefusedSettings, nullptr, nullptr, {}, &refused);
    for (const std::string& text : refused) {
        QV_TRACE(2, "TfrmMySystem::LoadPinFile", "%s", text.c_str());
        if (FMessageLog)
            FMessageLog->Send(4, LogSource, text);
    }
    FRefusedSettings += int(refused.size());
}

void TfrmMySystem::LoadSystem(const std::string& projectPath, pugi::xml_node system) {
    ProjectFile = projectPath;
    FRefusedSettings = 0;
    ClearIcons();
    const auto entry = [this](int n) { return n < FTexts.count ? FTexts[n] : std::string(); };
    // Counts elements only, matching the loop below: three Node elements and one XML comment give
    // a total of 3.
    int total = 0;
    for (pugi::xml_node child = system.first_child(); child; child = child.next_sibling())
        total += child.type() == pugi::node_element ? 1 : 0;
    ShowWaitMsg("<p>" + entry(txLoading) + "</p><p>" + FileNameOf(projectPath) + "</p>", entry(txOk),
                entry(txCancel), 4, total);
    vst->BeginUpdate();
    for (int i = 0; i < TSystemTreeModel::ColumnCount; ++i) {
        int32_t width = 0;
        // A width that is missing, unreadable, zero or negative leaves the column as it is.
        if (ReadNumber(system.attribute(("Width_" + std::to_string(i)).c_str()), width) && width > 0)
            vst->header()->resizeSection(i, width);
    }
    int index = 0;
    for (pugi::xml_node child = system.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // An element with another name still moves the progress on, since it is part of the total,
        // but it loads nothing.
        if (std::string_view(child.name()) == "Node")
            LoadPinFile(child, nullptr, nullptr);
        UpdateWaitMsg(index++, {});
    }
    // Every sibling of a level, then their children.
    const auto loaded = [this](TSystemNode* level, auto& self) -> void {
        // Sent only once the whole tree stands, so a plug-in can rely on the other objects being
        // there. An object shown by several nodes gets the command once for each of them. The
        // lambda takes itself as a parameter because it cannot name itself.
        for (const auto& child : level->Children)
            if (child->Data && child->Data->Pinz)
                Send(child->Data->Pinz, pcmProjectLoaded);
        for (const auto& child : level->Children)
            self(child.get(), self);
    };
    loaded(FModel->Root(), loaded);
    UpdateWaitMsg(-1, {});
    vst->EndUpdate();
    // Runs last so that the common I/O list is already filled by the units loaded before. The
    // first node is enough: the pass walks on through its siblings.
    if (!FModel->Root()->Children.empty())
        setVirtualDevIOListToPin(FModel->Root()->Children.front().get());
}

// Puts a placeholder in the tree with an empty record and no plug-in object; code that tests Pinz
// therefore passes it by. The element is copied into a document of the node's own, so it does not
// depend on the project's XML staying open.
TSystemNode* TfrmMySystem::KeepUnloaded(pugi::xml_node element, TSystemNode* parentNode) {
    TSystemNode* node = FModel->AddNode(parentNode, nullptr, std::make_unique<TLinkData>(), true);
    node->Kept = std::make_unique<pugi::xml_document>();
    node->Kept->append_copy(element);
    node->KeptId = element.attribute("ID").value();
    if (parentNode)
        vst->setExpanded(FModel->IndexOf(parentNode), true);
    return node;
}

// Null means no File attribute, a refused name or a file that the library lacks; the last two are
// logged. Callers go on without a header.
TDeviceXMLData* TfrmMySystem::PropertyFileHeader(pugi::xml_node property) {
    const pugi::xml_attribute file = property.attribute("File");
    if (!file)
        return nullptr;
    const std::string name = file.value();
    if (!IsPlainFileName(name)) {
        LogMessage("device file refused, not a plain file name : " + name);
        return nullptr;
    }
    TDeviceXMLData* header = FindDeviceHeader(ProgramFile("Device") + "/" + name);
    if (!header)
        LogMessage("device file not in the library : " + name);
    return header;
}

// Builds one saved node and, for a link, everything below it. The order matters: load the object,
// make the node, send the surroundings, read the settings, and only then ask for devices and
// units, which depend on those settings.
void TfrmMySystem::LoadPinFile(pugi::xml_node element, TSystemNode* parentNode, TLinkData* parentRecord) {
    int32_t kind = -1, dynamicId = 0;
    // The single & is deliberate: both numbers are read even when the first fails, which && would
    // skip.
    const bool numbered =
        ReadNumber(element.attribute("ID"), kind) & ReadNumber(element.attribute("DID"), dynamicId);
    if (!numbered) {
        LogMessage(std::string("node not loaded, ID or DID is no number : ID=\"") +
                   element.attribute("ID").value() + "\" DID=\"" + element.attribute("DID").value() + "\"");
        KeepUnloaded(element, parentNode);
        return;
    }
    const int32_t parentId = TextToIntDef(element.attribute("PID").value(), 0);
    const pugi::xml_attribute usePinText = element.attribute("UsePin");
    // A node without the attribute counts as used, while text that is no number reads as 0 and so
    // as unused.
    const bool usePin = !usePinText || TextToIntDef(usePinText.value(), 0) != 0;

    // A kind that no entry of PinzFiles serves is not even tried and ends up as a kept node, like
    // a failed load.
    bool served = false;
    if (PinzFiles)
        for (const TPinzLoadFiles* f : *PinzFiles)
            served = served || f->Kind == kind;
    TPinzQV* object = served ? FPinzMgr->LoadPinzDllFile2(*PinzFiles, kind, parentId, dynamicId, 0,
                                                          pugi::xml_node(), HostBox())
                             : nullptr;
    if (!object) { // nothing is sent to an object that is not there; the node keeps what was saved
        LogMessage("load pin error : dev_id[" + std::to_string(kind) + "], the node is kept as saved");
        QV_TRACE(2, "TfrmMySystem::LoadPinFile", "load pin error : dev_id[%d]", kind);
        KeepUnloaded(element, parentNode);
        return;
    }

    // The tree takes the record over here, so from now on it is reached through the node.
    TSystemNode* node = NewNode(parentNode, NewRecord(object, parentRecord), usePin);
    TLinkData* record = node->Data;
    object->UsePin = record->UsePin;
    if (parentNode)
        vst->setExpanded(FModel->IndexOf(parentNode), true);
    try {
        // This run of commands comes before ReadConfig, so the object already knows the project
        // file, the trees and the host objects when it reads its settings.
        Send(object, pcmUsePin, node, nullptr, usePin ? "1" : "0");
        Send(object, pcmProjectFile, node, nullptr, ProjectFile, RunMode);
        Send(object, pcmTagTree, nullptr, nullptr, {}, TagTree);
        Send(object, pcmDeviceLibraryTree, nullptr, nullptr, {}, LibraryTree);
        SendHostObjects(object);
        SendTreeClosures(object);
        Send(object, pcmFirstXmlNode, nullptr, nullptr, {}, PinTextNode());
        record->ModelName = PinzReply<pcmAddress>(Send(object, pcmAddress, node));
        record->Activity = PinzReply<pcmActivity>(Send(object, pcmActivity, node));
        record->ConnectState = StatusOf(object, node);
        Send(object, pcmViewRunClosure, nullptr, nullptr, {}, &FViewRunClosure);
        SendHandlers(object, record);
        Send(object, pcmRunningFlag, nullptr, nullptr, {}, &FRunning);
        Send(object, pcmMessageLog, &OnModified, nullptr, {}, FMessageLog);

        // Declared outside the if because property is only a handle into it and is used down to
        // LoadDevices.
        pugi::xml_document scratch; // a missing Property reads as an empty one
        pugi::xml_node property = element.child("Property");
        if (!property)
            property = scratch.append_child("Property");
        // The header is set and sent before the settings are read, and only for an element that
        // names a file.
        if (property.attribute("File")) {
            SetRecordHeader(record, PropertyFileHeader(property));
            Send(object, pcmDeviceHeader, nullptr, record->DeviceData, {}, record);
            Send(object, pcmPropertyGrid, PropertyGrid);
        }
        NotifyAdded(record);
        try {
            object->ReadConfig(property, prDevice);
            CollectRefusals(object);
        } catch (...) {
            // Asked for on this path too, so settings refused before the exception are still
            // logged and counted.
            CollectRefusals(object);
            QV_TRACE(2, "TfrmMySystem::LoadPinFile", "%s", CurrentExceptionText().c_str());
            LogMessage("settings of " + std::string(object->GetName()) +
                       " not read : " + CurrentExceptionText());
            // Node and record are not to be used after this, hence the return right behind it.
            FModel->DeleteNode(node);
            return;
        }
        switch (object->TreeRole) {
        case 1:
            KeepAnswers(record, false);
            Send(object, pcmFirstXmlNode, nullptr, nullptr, {}, PinTextNode());
            // Recursion with this link as parent; asking for "Node" by name steps over the
            // Property element.
            for (pugi::xml_node child = element.child("Node"); child; child = child.next_sibling("Node"))
                LoadPinFile(child, node, record);
            return; // links get no pass-through object
        case 3:
            LoadToolUnits(node, record);
            break;
        default:
            // parentNode goes along because further devices of an object that is not role 2 stand
            // beside its node, not below it.
            LoadDevices(node, parentNode, record, property);
            break;
        }
        NotifyAdded(record);
        // The pass-through object takes the number after its parent: for DID 7 it is loaded as 8
        // with parent 7. LastDynamicID then moves on by one for it.
        LoadPassThrough(dynamicId, dynamicId + 1);
        FPinzMgr->LastDynamicID += 1;
    } catch (...) {
        // An exception stops here and does not reach the caller's loop, so the elements after this
        // one are still loaded.
        QV_TRACE(2, "TfrmMySystem::LoadPinFile", "Load error : %d, %s", kind, CurrentExceptionText().c_str());
    }
}

void TfrmMySystem::LoadPassThrough(int parentId, int dynamicId) {
    if (PinzFiles)
        FPinzMgr->LoadPinzDllFile2(*PinzFiles, PassThroughKind, parentId, dynamicId, 0, pugi::xml_node(),
                                   HostBox());
}

// A role 3 object shows no unit nodes: its units write into the object's own record. With several
// units the later one replaces the model name, unit name, menu and state of the earlier one.
void TfrmMySystem::LoadToolUnits(TSystemNode* node, TLinkData* record) {
    TPinzQV* object = record->Pinz;
    record->Name = object->GetName();
    TTList<TPinUnitInfo> infos;
    Send(object, pcmUnitInfo, node, nullptr, {}, &infos);
    record->Progress = PinzReply<pcmProgress>(Send(object, pcmProgress, node));
    for (const TPinUnitInfo& u : infos) {
        // The unit offers a slot for its tree node; filling it tells the plug-in which node stands
        // for the unit.
        if (u.Node)
            *u.Node = node;
        if (record->Index < 0)
            record->Index = IconIndex(record->DeviceData);
        record->ModelName = u.ModelName;
        record->UnitName = u.UnitName;
        record->UnitPinState = u.UnitPinState ? *u.UnitPinState : nullptr;
        // The answer to pcmProgress stays in place when the unit brings no progress of its own.
        if (u.Progress)
            record->Progress = u.Progress;
        if (u.SetTagList)
            u.SetTagList(u.Unit, record);
        record->PopupMenu = u.UnitMenu;
        record->ConnectState = u.ConnectState;
        const auto* list = static_cast<TTList<TIOList*>*>(u.IOList);
        if (list && list->count > 0)
            ReportIOs(record, u.IOList);
        NotifyEvent(record, 0);
    }
}

// Makes one node per device path. Three paths give a role 2 object three children; with another
// role the first path uses the object's own node and the other two become its siblings.
void TfrmMySystem::LoadDevices(TSystemNode* node, TSystemNode* parentNode, TLinkData* record,
                               pugi::xml_node property) {
    TPinzQV* object = record->Pinz;
    const bool numbered = object->TreeRole == 2;
    if (numbered)
        record->Name = object->GetName();
    TTList<std::string> paths;
    Send(object, pcmDevicePaths, nullptr, nullptr, {}, &paths);
    TTList<TDeviceRecordPair> devices;
    std::vector<TSystemNode*> deviceNodes;
    for (int i = 0; i < paths.count; ++i) {
        TDeviceXMLData* header = FindDeviceHeader(paths[i]);
        if (!header)
            LogMessage("device file not in the library : " + FileNameOf(paths[i]));
        TSystemNode* device = node;
        if (i == 0 && !numbered) {
            if (header)
                SetRecordHeader(record, header);
        } else {
            auto made = NewRecord(object, record->Parent);
            // A path without a header in the library falls back to the header of the object's own
            // record, so the device still gets its node.
            SetRecordHeader(made.get(), header ? header : record->DeviceData);
            device = NewNode(numbered ? node : parentNode, std::move(made), record->UsePin != 0);
        }
        // Pairs header and node, so the object can tell which tree node stands for which device.
        devices.Add({device->Data->DeviceData, device});
        deviceNodes.push_back(device);
    }
    // An object that reports no paths is its own single device, with the header named by the
    // Property element if none is set yet.
    if (paths.count == 0) {
        if (!record->DeviceData)
            SetRecordHeader(record, PropertyFileHeader(property));
        devices.Add({record->DeviceData, node});
        deviceNodes.push_back(node);
    }
    if (numbered)
        vst->setExpanded(FModel->IndexOf(node), true);
    // Sent when all device nodes exist and before LoadUnits asks about them, since those questions
    // name a device by its node.
    Send(object, pcmDeviceList, nullptr, nullptr, {}, &devices);
    for (TSystemNode* device : deviceNodes)
        LoadUnits(device);
}

// Asks the object for the units of this one device and hangs a node for each below it. The unit's
// record shares the object and the header of the device.
void TfrmMySystem::LoadUnits(TSystemNode* device) {
    TLinkData* d = device->Data;
    TPinzQV* object = d->Pinz;
    d->PopupMenu = PinzReply<pcmPopupMenu>(Send(object, pcmPopupMenu, device));
    TTList<TPinUnitInfo> infos;
    Send(object, pcmUnitInfo, device, nullptr, {}, &infos);
    for (const TPinUnitInfo& u : infos) {
        auto made = NewRecord(object, d->Parent);
        made->Name = u.Address;
        made->DeviceData = d->DeviceData;
        made->ModelName = u.ModelName;
        // UnitPinState points to a slot that may be absent; the record takes what the slot holds
        // at this moment.
        made->UnitPinState = u.UnitPinState ? *u.UnitPinState : nullptr;
        made->UnitName = u.UnitName;
        made->Progress = u.Progress;
        TSystemNode* unit = NewNode(device, std::move(made), u.UseUnit);
        // made is empty after the move, so the record is fetched again from the new node.
        TLinkData* record = unit->Data;
        if (u.SetTagList)
            u.SetTagList(u.Unit, record);
        if (u.Node)
            *u.Node = unit;
        record->PopupMenu = u.UnitMenu;
        record->ConnectState = u.ConnectState;
        if (OnIOList)
            OnIOList(record, 0, u.IOList);
        KeepIOs(record, u.IOList);
        NotifyEvent(record, 0);
        // The tag list pins are added in run modes 1 and 3 only; without a RunMode pointer the
        // step is left out.
        if (RunMode && (*RunMode == 1 || *RunMode == 3) && u.AddTagListPins)
            u.AddTagListPins(u.Unit);
    }
    vst->setExpanded(FModel->IndexOf(device), true);
}

// ---- run-mode definitions

int TfrmMySystem::LoadXprFile(const std::string& path, TPinzFileList& files) {
    // A failed load returns 0 before anything in the window changes.
    if (!FPinzMgr->XprMgr->Load(path, files))
        return 0;
    FXprLoaded = true;
    pnlMenu->hide();
    QPalette palette = vst->palette();
    const QPalette standard = QApplication::palette(vst);
    // With HideSelection the highlight takes the normal background and text colours, so a selected
    // row looks like any other.
    palette.setColor(QPalette::Highlight, FPinzMgr->XprMgr->HideSelection
                                              ? standard.color(QPalette::Base)
                                              : standard.color(QPalette::Highlight));
    palette.setColor(QPalette::HighlightedText, FPinzMgr->XprMgr->HideSelection
                                                    ? standard.color(QPalette::Text)
                                                    : standard.color(QPalette::HighlightedText));
    vst->setPalette(palette);
    TSystemNode* previous = nullptr;
    TSystemNode* first = nullptr;
    for (const TPinzLoadFiles* f : files) {
        if (!f->Object || f->Object->KindID == PassThroughKind)
            continue;
        // Each object hangs below the one before it, so A, B, C become A > B > C. Skipped entries
        // leave previous unchanged and do not break the chain.
        TSystemNode* node = NewNode(previous, NewRecord(f->Object, nullptr), true);
        if (previous)
            vst->setExpanded(FModel->IndexOf(previous), true);
        KeepAnswers(node->Data, false);
        first = first ? first : node;
        previous = node;
    }
    if (first)
        vst->Select(first);
    return 1;
}

// ---- virtual devices

void TfrmMySystem::VirtualConnect(TSystemNode* node) {
    // The test for an existing window and for Connected makes a repeated call harmless: a device
    // that already has its window is left as it is.
    TLinkData* d = node->Data;
    if (!d || !d->DeviceData || d->DeviceData->VirtualDevice != 2 || !OnCreateDockWindow || !d->Pinz ||
        d->Pinz->Connected != 0 || d->UtilityWindow)
        return;
    if (Send(d->Pinz, pcmUtilityWindow, node).Value != 6)
        return;
    // Created before Connect because the block handed to the plug-in carries it.
    QDockWidget* window = OnCreateDockWindow(d->DeviceData->ProductName, 0, 0, -1);
    // The host-services block of a virtual device: the version and the utility window, nothing else.
    TToolHostBlock block;
    block.ToolPanel = window;
    d->Pinz->Connect(&block);
    // From now on vstFreeNode takes its window branch for this node and has the dock window
    // removed.
    d->UtilityWindow = window;
    QV_TRACE(0, "TfrmMySystem::setVirtualDevIOListToPin", "add util dock : %lx, %lx",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(OnCreateDockWindow.Object)));
    if (window && OnPlaceDockWindow)
        OnPlaceDockWindow(window, 1);
}

// Handles the given node and the siblings after it, going down through the first child of each
// node that has children. Callers therefore pass the first node of a level.
void TfrmMySystem::setVirtualDevIOListToPin(TSystemNode* first) {
    if (!first || !first->Parent)
        return;
    TSystemNode* parent = first->Parent;
    for (int row = first->Row(); row < static_cast<int>(parent->Children.size()); ++row) {
        TSystemNode* node = parent->Children[static_cast<size_t>(row)].get();
        TLinkData* d = node->Data;
        // A node with children is only connected; the steps for the two kinds of virtual device
        // below apply to nodes without children.
        if (!node->Children.empty()) {
            VirtualConnect(node);
            setVirtualDevIOListToPin(node->Children.front().get());
            continue;
        }
        if (!d || !d->DeviceData || !d->Pinz)
            continue;
        if (d->DeviceData->VirtualDevice == 1) {
            // The object gets the address of the common list itself, which is why this pass has to
            // follow the loading of all units.
            Send(d->Pinz, pcmAllIOList, nullptr, nullptr, {}, &FAllIOs);
        } else if (d->DeviceData->VirtualDevice == 2) {
            VirtualConnect(node);
            // Status, address and activity were already asked for during loading, but before
            // Connect; they are read again so the tree shows the answers given after it.
            d->ConnectState =
                PinzReply<pcmStatus>(Send(d->Pinz, pcmStatus, node, nullptr, {}, TreeFor(d->Pinz)));
            d->ModelName = PinzReply<pcmAddress>(Send(d->Pinz, pcmAddress, node));
            d->Activity = PinzReply<pcmActivity>(Send(d->Pinz, pcmActivity, node));
            Send(d->Pinz, pcmSecondXmlNode, nullptr, nullptr, {}, PinTextNode());
        }
    }
}
