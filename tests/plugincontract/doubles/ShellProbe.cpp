// A plug-in built on the generic shell, as every plug-in is: its ClsInterface and its constants.
// Its interface records what the shell forwards into the call log.
#include "CallLog.h"
#include "ClsPinzInterface.h"
#include "PinzQV.h"
#include "QVMainThread.h"

namespace {
// Command acts on this code by posting a second log entry besides its own.
constexpr int QueueCallCode = 99;
// The two joined literals make 148 characters and must stay above 127, or nothing would be cut.
constexpr const char* LongName =
    "Probe Master with a name longer than the name field of the information record "
    "holds, so that the shell has to cut it at one hundred and twenty-seven";

class ClsInterface : public TPinzInterface {
public:
    void BuildPropPage() override {
        AddProp(ptCategory, "General");
        AddProp(ptEdit, "Name", "Probe");
        AddProp(ptReadRunOut, "About", "...");
    }
    void SetDynamicID(int id) override { CallLogAdd("probe SetDynamicID " + std::to_string(id)); }
    void SetParent(TPinzQV* parent) override {
        CallLogAdd(std::string("probe SetParent ") + (parent ? "set" : "null"));
    }
    // Indexes follow the AddProp order in BuildPropPage from 0, so 2 is About, the third one
    // added.
    TPropChangeResult PropertyChange(TPropValue*, int index, TPropChangeType, void*) override {
        return index == 2 ? crShowAbout : crUpdate;
    }
    int Connect(void*) override { return 7; }
    void Disconnect() override { CallLogAdd("probe Disconnect"); }
    void Command(TPinDevice& command) override {
        CallLogAdd("probe Command " + std::to_string(command.Code));
        // The lambda captures nothing, so the queued entry doesn't depend on this object still
        // existing when the queue runs.
        if (command.Code == QueueCallCode) // a call for the main thread's queue
            PostToMainThread([] { CallLogAdd("probe queued call"); });
        // The answer goes back through the reference for every code, 99 included.
        command.Value = 1;
    }
    void Record(const TPinzSendParam& param) override {
        CallLogAdd("probe Record " + std::to_string(param.Kind));
    }
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>();
}

// The node type is ignored; the parent alone decides the placement.
bool MasterPlacement(const TPinzQV* parent, TTreeNodeType) {
    return PinzParentKindIn(parent, {0, 1, 14});
}
} // namespace

// The record is built on the first call and lives until the program ends, so callers may keep the
// reference.
const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = 2,
        .Name = LongName,
        .Description = "Probe Plugin Library",
        .TypeText = "Probe Plugin Library",
        .Date = "2016.07.15",
        .Category = 0,
        .TreeRole = 1,
        .MaxChild = 3,
        .Placement = MasterPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
