/*
 * Passes the shell's plug-in operations on to one card manager, which does the work on the cards,
 * and answers the stopwatch request itself. The manager gets the base class's page list at
 * construction and the owner when the shell binds the plug-in.
 */
#include "ClsInterface.h"

#include "CardLinkConst.h"

ClsInterface::ClsInterface(TCardPickDialog picker) : FManager(std::make_unique<TMgrKTR4QCARD>(PropList)) {
    FManager->SetPicker(std::move(picker));
}

ClsInterface::~ClsInterface() {
    // The page shows rows the manager owns: the base class must not free them.
    PropList.Clear();
}

void ClsInterface::BuildPropPage() {
    FManager->getDeviceList();
}

void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    FManager->SetShell(owner);
}

const char* ClsInterface::GetName() {
    return CardLink::Name; // the page's "Name" is not read back
}

TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type, void*) {
    return FManager->PropertyChange(item, index, type);
}

int ClsInterface::Connect(void*) {
    return FManager->Connect() ? 1 : 0;
}

void ClsInterface::Disconnect() {
    FManager->Disconnect();
}

void ClsInterface::Command(TPinDevice& command) {
    // The caller gets the address of this object's own counter, valid as long as the object lives;
    // the manager does not see this command.
    if (command.Code == pcmTransmitStopwatch) {
        command.Param3 = &FCounter;
        return;
    }
    if (command.Code == pcmAddDevice)
        FManager->SetShell(Owner);
    FManager->Command(command);
}

bool ClsInterface::DAQRun(TDaqRunType) {
    FManager->SetDAQRun(true);
    return true;
}

int ClsInterface::DAQStop(TDaqRunType) {
    FManager->SetDAQRun(false);
    return 1;
}
