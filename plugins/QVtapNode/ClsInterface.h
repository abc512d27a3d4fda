// The pass-through node's own logic: forwards connect, run, stop and sends to its parent device and
// hands two record kinds down to its children. Its only setting is the buffer size.
#pragma once
#include "ClsPinzInterface.h"

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace TapNode {

class ClsInterface : public TPinzInterface {
public:
    void BuildPropPage() override;
    void SetDynamicID(int id) override;
    void SetCopyPinz(TPinzQV* target) override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    void Record(const TPinzSendParam& param) override;
    int SendData(const void* data, int length) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

private:
    // Registered with the parent while running; what the parent fans out is not needed here.
    void OnParentRead(void*, int, int, const void*) {}
    DoNotifyUpdate ParentHandler() { return MakeClosure<DoNotifyUpdate, &ClsInterface::OnParentRead>(this); }
    TPinzQV* ParentNode() const { return Owner ? Owner->Parent : nullptr; }
    void PassToChildren(const TPinzSendParam& param);
};

} // namespace TapNode
using TapNode::ClsInterface;
