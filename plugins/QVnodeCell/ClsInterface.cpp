#include "ClsInterface.h"

#include "ClsDeviceUnit.h"
#include "ClsDeviceUnitLink.h"
#include "NodeCellConst.h"
#include "PinzQV.h"

ClsInterface::ClsInterface() : FAcquisition(std::make_unique<TUnitAcquisition>()) {}

ClsInterface::~ClsInterface() {
    ReadEvents.Clear();
}

void ClsInterface::SetDynamicID(int) {
    if (Owner)
        Owner->Reserved2 = static_cast<int32_t>(TUnitAcquisition::TickMs());
}

TPropChangeResult ClsInterface::PropertyChange(TPropValue* item, int index, TPropChangeType type,
                                               void* buff) {
    return OnPropChangeResult ? OnPropChangeResult(item, index, type, buff) : crSuccess;
}

int ClsInterface::Connect(void*) {
    FAcquisition->Connect();
    return 1;
}

void ClsInterface::Disconnect() {
    FAcquisition->Disconnect();
    ReadEvents.Clear();
}

void ClsInterface::Command(TPinDevice& command) {
    switch (command.Code) {
    case NodeCell::CodeSetUnit:
        if (auto* unit = static_cast<TDeviceUnit*>(command.Param3)) {
            SetUnitLink(std::make_unique<TDeviceUnitLink>(*unit));
            FMsgLog = unit->FMsgLog;
        }
        command.Param3 = FAcquisition->RetryWord();
        break;
    case NodeCell::CodeLog:
        if (auto* record = static_cast<TLogCommandRecord*>(command.Param3))
            FAcquisition->LogCommand(*record);
        break;
    case NodeCell::CodeCheck:
        FAcquisition->SetCheck(command.Text == "1");
        break;
    case NodeCell::CodeHalt:
        FAcquisition->Halt();
        break;
    case NodeCell::CodeStoppedFlag:
        command.Param3 = FAcquisition->StoppedWord();
        break;
    case NodeCell::CodeWritten:
        if (auto shown =
                FAcquisition->Written(command.Param3, static_cast<uint16_t>(PinInt(command.Param1) & 0xFFFF)))
            command.Text = *shown;
        break;
    default:
        break;
    }
}
