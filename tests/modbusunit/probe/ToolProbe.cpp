// A tool plug-in for the unit tests, built on the generic shell: it records, in order, the
// commands it receives (with their two pointers) and the acquisition calls made on it.
#include <cstdio>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"
#include "PinzQV.h"
#include "../../common/ProbeLog.h"
#include "QVExport.h"

namespace {
int32_t StateCell = 0;

std::string Pointer(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

class ClsInterface : public TPinzInterface {
public:
    void BuildPropPage() override { AddProp(ptCategory, "General"); }
    int Connect(void*) override {
        ProbeLines().push_back("Connect");
        return 1;
    }
    void Disconnect() override { ProbeLines().push_back("Disconnect"); }
    bool DAQRun(TDaqRunType type) override {
        ProbeLines().push_back("DAQRun " + std::to_string(type));
        return true;
    }
    int DAQStop(TDaqRunType type) override {
        ProbeLines().push_back("DAQStop " + std::to_string(type));
        return 0;
    }
    void Command(TPinDevice& c) override {
        ProbeLines().push_back("Code " + std::to_string(c.Code) + " " + Pointer(c.Param1) + " " + Pointer(c.Param3));
        if (c.Code == 10)
            c.Param3 = &StateCell;
    }
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>();
}
} // namespace

// The lines recorded since the last call, one per line.
QV_EXTERN_C int ToolProbeLog(char* out, int size) {
    return TakeProbeLines(out, size);
}

QV_EXTERN_C int32_t* ToolProbeStateCell() {
    return &StateCell;
}

const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = 3101,
        .Name = "ToolProbe",
        .Description = "Tool probe",
        .TypeText = "Tool probe",
        .Date = "2024.01.01",
        .Category = 2,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
