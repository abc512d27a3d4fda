/*
 * Passes each call of the tree's chooser on to a form, and turns the device tree into the list of
 * interfaces that form offers. The dialog creates the form and deletes it, but the form's parent
 * widget may destroy it earlier. The pointer to it then reads null, so the forwarding calls test
 * it first and answer false, 0 or null.
 */
#include "ClsComInterfaceChooser.h"

#include "ClsPinzMgr.h"
#include "ClsSystemTreeModel.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

namespace {

// The product names of the device nodes below a node, at any depth.
void DevicesBelow(const TSystemNode& node, std::vector<std::string>& names) {
    // Depth first, so a child's name comes before the names below it. The node passed in adds no
    // name of its own.
    for (const auto& child : node.Children) {
        if (child->Data && child->Data->DeviceData)
            names.push_back(child->Data->DeviceData->ProductName);
        DevicesBelow(*child, names);
    }
}

} // namespace

TComInterfaceDialog::TComInterfaceDialog(QWidget* owner) : FForm(new TfrmComInterface(owner)) {}

TComInterfaceDialog::~TComInterfaceDialog() {
    // If the parent widget has already destroyed the form, data() is null and the delete does
    // nothing, so the form is not deleted twice.
    delete FForm.data();
}

void TComInterfaceDialog::SetLocals(const TTList<std::string>& texts) {
    if (FForm)
        FForm->SetTexts(texts);
}

void TComInterfaceDialog::SetPinzFiles(TDeviceXMLData* header, const TPinzFileList* files) {
    // Stands in for a null files, so the form is still filled, with no entries. A null header
    // skips the call altogether.
    static const TPinzFileList none;
    if (FForm && header)
        FForm->FillNewList(*header, files ? *files : none);
}

void TComInterfaceDialog::SetDeviceTree(TDeviceXMLData* header, const TSystemTreeModel* tree) {
    if (FForm && header)
        FForm->FillAddedList(*header, tree ? InterfacesOf(*tree) : std::vector<TComInterfaceNode>{});
}

bool TComInterfaceDialog::Execute() {
    return FForm && FForm->Execute();
}

int TComInterfaceDialog::Answer() const {
    return FForm ? FForm->Answer() : 0;
}

TLinkData* TComInterfaceDialog::Node() const {
    return FForm ? FForm->Node() : nullptr;
}

std::vector<TComInterfaceNode> TComInterfaceDialog::InterfacesOf(const TSystemTreeModel& tree) {
    std::vector<TComInterfaceNode> interfaces;
    // The direct children of the root become entries; deeper nodes contribute just their device
    // names.
    for (const auto& root : tree.Root()->Children) {
        TLinkData* record = root->Data;
        if (!record || !record->Pinz)
            continue; // a node kept from a project whose plug-in is missing
        TComInterfaceNode node;
        node.Node = record;
        node.Kind = record->Pinz->KindID;
        node.Name = record->Pinz->GetName();
        node.Address = tree.data(tree.IndexOf(root.get(), 1), Qt::DisplayRole).toString().toStdString();
        DevicesBelow(*root, node.Devices);
        interfaces.push_back(std::move(node));
    }
    return interfaces;
}

TComInterfaceFactory ComInterfaceFactory() {
    return [](QWidget* owner) { return std::make_unique<TComInterfaceDialog>(owner); };
}
