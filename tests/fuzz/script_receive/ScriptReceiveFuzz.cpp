// Fuzz target of the receive path of the scripted serial devices: what a port hands over (received
// bytes, code 0, or CAN records, code 20) reaches the executor's read handler while a unit of the
// Pascal sample takes the stream, so every byte goes through OnRxData and the sample's reply parser.
//
// Input: a flag byte (bit 0: CAN records, else bytes), then the data; CAN records are 20 bytes each.
#include <cstdint>
#include <cstdlib>

#include "../FuzzSupport.h"
#include "ClsScriptUnit.h"
#include "CslScriptCommExecute.h"

namespace {

struct TReceiver {
    TTList<TScDevice*> Devices;
    TScriptCommExecute Comm;
    TReceiver() {
        auto device = std::make_unique<TScriptDevice>("SampleAscii.pas", true);
        Require(device->ScriptRun(true, false, false), "the sample runs");
        device->Engine()->SetStepLimit(20000);
        device->SetComm(&Comm);
        auto* unit = new TScriptUnit(device.get());
        unit->Tag(6)->InUse = 1; // the stream tag
        auto* entry = new TScDevice(std::move(device));
        entry->Units.Add(unit);
        Devices.Add(entry);
        Comm.SetDeviceList(&Devices);
        Comm.setReadContinueEvent();
    }
};

TReceiver& Receiver() {
    static TReceiver* receiver = new TReceiver(); // lives as long as the process
    return *receiver;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 0);
    Receiver();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput input(data, size);
    const bool can = (input.Byte() & 1) != 0;
    const std::string_view rest = input.Rest();
    const int length = can ? int(rest.size() / 20) : int(rest.size());
    Receiver().Comm.OnReadEvent(nullptr, can ? 20 : 0, length, rest.data());
    return 0;
}
