// The Modbus unit plug-in's own object: the adapter of one unit's acquisition (TUnitAcquisition) to
// the host's calls and the device plug-in's commands.
#pragma once
#include <memory>

#include "ClsPinzInterface.h"
#include "ClsUnitAcquisition.h"

class TqzTrace;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace NodeCell {

class ClsInterface : public TPinzInterface {
public:
    ClsInterface();
    ~ClsInterface() override;

    void BuildPropPage() override {}
    void SetDynamicID(int id) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    void Command(TPinDevice& command) override;
    bool DAQRun(TDaqRunType type) override { return FAcquisition->DAQRun(type); }
    int DAQStop(TDaqRunType type) override { return FAcquisition->DAQStop(type); }

    TUnitAcquisition& Acquisition() { return *FAcquisition; }
    // The unit to read (code 10 hands the device plug-in's unit through an adapter).
    void SetUnitLink(std::unique_ptr<TUnitLink> link) { FAcquisition->SetUnitLink(std::move(link)); }
    TUnitLink* Link() const { return FAcquisition->Link(); }

    int RunState() const { return FAcquisition->RunState(); }
    bool StoppedFlag() const { return FAcquisition->StoppedFlag(); }
    int RetryCount() const { return FAcquisition->RetryCount(); }
    int MapCount() const { return FAcquisition->MapCount(); }
    int DroppedAnswers() const { return FAcquisition->DroppedAnswers(); }
    int64_t SampleCount() const { return FAcquisition->SampleCount(); }
    TClsIOAct& IOAct() { return FAcquisition->IOAct(); }
    bool Busy() const { return FAcquisition->Busy(); }

private:
    std::unique_ptr<TUnitAcquisition> FAcquisition;
    TqzTrace* FMsgLog = nullptr; // the unit's message-log sender
};

} // namespace NodeCell
using NodeCell::ClsInterface;
