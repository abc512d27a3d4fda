/*
 * Passes the host's calls and the commands of the device plug-in on to one TUnitAcquisition.
 * Command picks the action by code and writes an answer, where there is one, into the same
 * command's Param3 or Text. The set-unit command supplies the link that a run needs, so it has to
 * come before DAQRun.
 */
#include "ClsInterface.h"

#include "ClsDeviceUnit.h"
#include "ClsDeviceUnitLink.h"
#include "NodeCellConst.h"
#include "PinzCodes.h"
#include "PinzQV.h"

ClsInterface::ClsInterface() : FAcquisition(std::make_unique<TUnitAcquisition>()) {}

ClsInterface::~ClsInterface() {
    ReadEvents.Clear();
}

void ClsInterface::SetDynamicID(int) {
    // The id is not used. The cast keeps the low 32 bits of the millisecond clock, so the stamp
    // wraps around.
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
        if (auto* unit = PinzParam3<NodeCell::CodeSetUnit, TPinzBy::Unit>(command)) {
            SetUnitLink(std::make_unique<TDeviceUnitLink>(*unit));
            FMsgLog = unit->FMsgLog;
        }
        // The retry word is answered even when the command carries no unit and the former link
        // stays.
        command.Param3 = FAcquisition->RetryWord();
        break;
    case NodeCell::CodeLog:
        if (auto* record = PinzParam3<NodeCell::CodeLog, TPinzBy::Unit>(command))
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
    case NodeCell::CodeWritten: {
        const intptr_t word = PinzParam1<NodeCell::CodeWritten, TPinzBy::Unit>(command);
        const TIOList* source = PinzParam3<NodeCell::CodeWritten, TPinzBy::Unit>(command);
        // Only the low 16 bits are the written register. Text stays untouched when no I/O has this
        // source.
        if (auto shown = FAcquisition->Written(source, static_cast<uint16_t>(word & 0xFFFF)))
            command.Text = *shown;
        break;
    }
    default:
        break;
    }
}
