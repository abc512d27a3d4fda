// A property plug-in for the tests, built on the generic shell: it records the command codes it
// receives and the settings it is given, and can ask its manager to close it.
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"
#include "ClsPropUIManage.h"
#include "PinzQV.h"
#include "../../common/ProbeLog.h"
#include "QVExport.h"

namespace {
// Set by command code 13 and used by PropProbeAskClose; null until that command has come.
TTagedRUIPin* Tagged = nullptr;

class ClsInterface : public TPinzInterface {
public:
    void BuildPropPage() override { AddProp(ptCategory, "General"); }
    int Connect(void*) override {
        ProbeLines().push_back("Connect");
        return 1;
    }
    void Disconnect() override { ProbeLines().push_back("Disconnect"); }
    bool DAQRun(TDaqRunType) override {
        ProbeLines().push_back("DAQRun");
        return true;
    }
    // Every code is logged, but Param3 is read as a TTagedRUIPin for code 13 alone.
    void Command(TPinDevice& c) override {
        ProbeLines().push_back("Code " + std::to_string(c.Code));
        if (c.Code == 13)
            Tagged = static_cast<TTagedRUIPin*>(c.Param3);
    }
    // Logs the text of the Probe child, the same element WriteConfig writes, so settings that went
    // through a save and a load show up as "Read " and PROBE_NAME.
    void ReadConfig(pugi::xml_node node, TPinReadType) override { ProbeLines().push_back(std::string("Read ") + node.child_value("Probe")); }
    void WriteConfig(pugi::xml_node node) override { node.append_child("Probe").text().set(PROBE_NAME); }
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>();
}
} // namespace

QV_EXTERN_C int PropProbeLog(char* out, int size) {
    return TakeProbeLines(out, size);
}

// Does nothing before code 13 has delivered the pin, or when the pin has no OnRemove handler.
QV_EXTERN_C void PropProbeAskClose() {
    if (Tagged && Tagged->OnRemove)
        Tagged->OnRemove(Tagged->Object);
}

const TPinzLibrary& PinzLibrary() {
    // Built on the first call and kept, so the returned reference stays valid and each call gives
    // the same object.
    static const TPinzLibrary library{
        .KindID = 3001,
        .Name = PROBE_NAME,
        .Description = "Property probe",
        .TypeText = "Property probe",
        .Date = "2024.01.01",
        .Category = 2,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
