// The main window's recording probe: a device plug-in below the probe link that records the
// connect, run and stop calls it receives, in order, for its test to read back. Its connection
// state is the node's: 1 after a connect, or, as its test chooses, -1 (the connect failed) or 2
// (still connecting, the connect never completes); a stop may throw once.
#include <stdexcept>
#include <string>

#include "../../../common/ProbeLog.h"
#include "ClsPinzInterface.h"
#include "PinzQV.h"
#include "QVExport.h"

namespace {
enum TMode : int { modeConnects = 0, modeFails = 1, modeHolds = 2 };
int Mode = modeConnects;
bool ThrowOnStop = false;

void Line(const std::string& text) {
    ProbeLines().push_back(text);
}

class ClsInterface : public TPinzInterface {
public:
    void BuildPropPage() override {
        AddProp(ptCategory, "General");
        AddProp(ptEdit, "Name", "Run Probe");
    }
    // As a device does, the probe opens and closes its link.
    int Connect(void*) override {
        Line("Connect");
        if (Owner && Owner->Parent)
            Owner->Parent->Connect(nullptr);
        State = Mode == modeConnects ? 1 : Mode == modeFails ? -1 : 2;
        return Mode == modeFails ? 0 : 1;
    }
    void Disconnect() override {
        Line("Disconnect");
        State = 0;
        if (Owner && Owner->Parent)
            Owner->Parent->Disconnect();
    }
    bool DAQRun(TDaqRunType type) override {
        Line("DAQRun " + std::to_string(type));
        return true;
    }
    int DAQStop(TDaqRunType type) override {
        Line("DAQStop " + std::to_string(type));
        if (std::exchange(ThrowOnStop, false))
            throw std::runtime_error("probe stop failed");
        return 1;
    }
    void Command(TPinDevice& c) override {
        switch (c.Code) {
        case pcmRunStarted:
            Line("run started");
            return;
        case pcmStatus:
            c.Param3 = &State;
            return;
        default:
            return;
        }
    }

private:
    int32_t State = 0;
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>();
}
} // namespace

QV_EXTERN_C int RunProbeLog(char* out, int size) {
    return TakeProbeLines(out, size);
}

// mode: 0 connects, 1 fails, 2 stays connecting; throwOnStop: the next stop throws.
QV_EXTERN_C void RunProbeMode(int mode, int throwOnStop) {
    Mode = mode;
    ThrowOnStop = throwOnStop != 0;
}

const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = 914,
        .Name = "Run Probe",
        .Description = "Main window probe",
        .TypeText = "Main window probe",
        .Date = "2024.01.01",
        .Category = 0,
        .TreeRole = 0,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
