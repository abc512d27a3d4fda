// The card plug-in's own logic behind the shell: one object for all cards of the PC, forwarding the
// plug-in operations to the card manager. Needs no widgets; the pick dialog comes from outside.
#pragma once
#include <memory>

#include "ClsMgrKTR4QCARD.h"
#include "ClsPinzInterface.h"
#include "ClsTimeCounter.h"

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace CardLink {

class ClsInterface : public TPinzInterface {
public:
    explicit ClsInterface(TCardPickDialog picker = {});
    ~ClsInterface() override;

    // Probes the cards and shows the general page.
    void BuildPropPage() override;
    void Bind(TPinzQV* owner) override;
    const char* GetName() override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    void Command(TPinDevice& command) override;
    int SendData(const void* data, int length) override { return -1; }
    int ReadData(void* buffer, int length) override { return -1; }
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

    TMgrKTR4QCARD& Manager() { return *FManager; }

private:
    TTimeCounter FCounter; // code 39
    std::unique_ptr<TMgrKTR4QCARD> FManager;
};

} // namespace CardLink
using CardLink::ClsInterface;
