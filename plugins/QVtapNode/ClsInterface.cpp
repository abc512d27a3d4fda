/*
 * Relays connect, run, stop and send calls from a node to its parent, and passes two kinds of
 * record on to the node's children. The parent is null without an owner or above the top node, so
 * each forwarding method handles that case first. Starting a run registers this object's read
 * handler with the parent, and stopping takes it off again. The buffer size is the one setting
 * kept in the project, and its row is locked from a successful Connect until Disconnect.
 */
#include "ClsInterface.h"

#include <chrono>

#include "QVNumText.h"
#include "TapConstants.h"

using namespace TapNode;

// The order of these calls must match enum Row, because the other methods address rows by those
// numbers.
void ClsInterface::BuildPropPage() {
    AddProp(ptCategory, "General")->Expanded = true;
    AddProp(ptEdit, "Name", TapNode::Name);
    AddProp(ptReadRunOut, "About", "...");
    AddProp(ptReadEdit, "ID")->Enabled = false;
    AddProp(ptCategory, "Config")->Expanded = true;
    TPropValue* size = AddProp(ptEdit, "Buffer Size", BufferSizeDefault);
    size->SetMin(BufferSizeMin);
    size->SetMax(BufferSizeMax);
}

void ClsInterface::SetDynamicID(int id) {
    Prop(rowID)->SetValue(std::to_string(id));
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The millisecond count is cut to its low 32 bits, so the stored word wraps about every 49.7
    // days and can be negative.
    if (Owner)
        Owner->Reserved2 = static_cast<int32_t>(
            static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

void ClsInterface::SetCopyPinz(TPinzQV* target) {
    // A target with five rows or fewer has no row 5 to write to.
    if (!target || !target->PropList || target->PropList->count <= rowBufferSize)
        return;
    (*target->PropList)[rowBufferSize]->SetValue(Prop(rowBufferSize)->Value);
    target->PropertyChange(nullptr, rowBufferSize, pcTextCommitted, nullptr);
}

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType) {
    // A node without child elements holds no settings yet: it is filled with the current ones
    // instead of being read.
    if (!node.find_child([](pugi::xml_node child) { return child.type() == pugi::node_element; })) {
        WriteConfig(node);
        return;
    }
    ReadNumberRow(node, BufferSizeElement, rowBufferSize);
}

void ClsInterface::WriteConfig(pugi::xml_node node) {
    // An existing element is reused, so saving twice does not add a second one.
    pugi::xml_node size = node.child(BufferSizeElement);
    if (!size)
        size = node.append_child(BufferSizeElement);
    size.text().set(Prop(rowBufferSize)->Value);
}

TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void*) {
    if (index == rowAbout && (type == pcValueButton || type == pcDoubleClick))
        return crShowAbout;
    if (index != rowBufferSize)
        return crSuccess;
    // A caller may pass no item; the node's own row is checked then.
    const TPropValue* size = item ? item : Prop(rowBufferSize);
    if (size->ItemIndex != -1)
        return crSuccess;
    // The format is tested before the range: with the page's limits, "abc" gives crInputError and
    // "0", below the minimum of 1, gives crRangeError.
    if (!IsNumericText(size->Value))
        return crInputError;
    if (!IsTextInRange(size->Value, size->Min, size->Max))
        return crRangeError;
    return crSuccess;
}

int ClsInterface::Connect(void*) {
    TPinzQV* parent = ParentNode();
    if (!parent || !parent->Connect(nullptr))
        return 0;
    Prop(rowBufferSize)->Enabled = false;
    return 1;
}

void ClsInterface::Disconnect() {
    TPinzQV* parent = ParentNode();
    // The run is stopped, and the read handler taken off, before the parent is disconnected.
    // Without a parent DAQStop simply returns 0.
    DAQStop(parent && parent->Category == 2 ? drSecond : drFirst);
    Prop(rowBufferSize)->Enabled = true;
    if (parent)
        parent->Disconnect();
    ReadEvents.Clear();
}

void ClsInterface::PassToChildren(const TPinzSendParam& param) {
    if (!Owner)
        return;
    for (int i = 0; i < Owner->Children.count; ++i)
        Owner->Children[i]->SendParam(&param);
}

void ClsInterface::Record(const TPinzSendParam& param) {
    if (param.Kind == pkToChildren) {
        PassToChildren(param);
    } else if (param.Kind == pkLinkState) {
        // Without a payload there is no link state to act on.
        const bool linkGone = param.Data && *static_cast<const uint8_t*>(param.Data) == 0;
        // The children get the record before the owner disconnects.
        PassToChildren(param);
        if (linkGone && Owner && Owner->Connected)
            Owner->Disconnect();
    }
}

int ClsInterface::SendData(const void* data, int length) {
    TPinzQV* parent = ParentNode();
    return parent ? parent->SendData(data, length) : 0;
}

bool ClsInterface::DAQRun(TDaqRunType type) {
    TPinzQV* parent = ParentNode();
    if (!parent)
        return false;
    // Registered before the run starts and removed again if the start fails, so a failed run
    // leaves no handler pointing at this object.
    parent->SetAddReadEvent(Owner, ParentHandler());
    const bool running = parent->DAQRun(type);
    if (!running)
        parent->SetDelReadEvent(Owner, ParentHandler());
    return running;
}

int ClsInterface::DAQStop(TDaqRunType type) {
    TPinzQV* parent = ParentNode();
    if (!parent)
        return 0;
    const int result = parent->DAQStop(type);
    parent->SetDelReadEvent(Owner, ParentHandler());
    return result;
}
