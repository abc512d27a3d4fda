// A plug-in that records every call it receives into the call log. Built several times:
// PCT_LABEL names the library, PCT_KIND and PCT_CATEGORY its identity; PCT_MODE 1 leaves out
// CreatePinzInstance, 2 leaves out DeletePinzInstance, 3 refuses every placement.
// ReadConfig attributes steer it: Name, ConnectResult, ConnectThrows, DAQRunResult.
#include <cstdio>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>

#include "CallLog.h"
#include "QVExport.h"
#include "_HPinDevice.h"

namespace {

std::string Id(const TPinzQV* object) {
    return object ? std::to_string(object->DynamicID) : "-";
}

class TRecordingPin final : public TPinzQV {
public:
    explicit TRecordingPin(TPinzQV* parent) {
        KindID = PCT_KIND;
        Category = PCT_CATEGORY;
        std::snprintf(Name, sizeof Name, "%s", PCT_LABEL);
        Parent = parent;
        Shown = PCT_LABEL;
    }
    ~TRecordingPin() override { Log("~"); }

    const char* GetName() override { return Shown.c_str(); }
    QPixmap* GetIcon() override { return nullptr; }
    void SetDynamicID(int id) override { Log("SetDynamicID " + std::to_string(id)); }
    void SetParent(TPinzQV* parent) override {
        Parent = parent;
        Log("SetParent " + Id(parent));
    }
    void InitInformForm(QWidget*) override { Log("InitInformForm"); }
    void ShowInformForm(bool show) override { Log("ShowInformForm " + std::to_string(show)); }
    void SetPropChangeResult(TPropChangeEvent event) override {
        ResultEvent = event;
        Log("SetPropChangeResult");
    }
    void SetActive(TActiveEvent) override { Log("SetActive"); }
    int SetAddChildPinz(TPinzQV* child) override {
        Log("SetAddChildPinz " + Id(child));
        return Children.Add(child);
    }
    bool SetDelChildPinz(TPinzQV* child) override {
        Log("SetDelChildPinz " + Id(child));
        return Children.Delete(Children.IndexOf(child));
    }
    void SetCopyPinz(TPinzQV* target) override { Log("SetCopyPinz " + Id(target)); }
    void ReadConfig(pugi::xml_node node, TPinReadType type) override {
        if (const pugi::xml_attribute name = node.attribute("Name"))
            Shown = name.value();
        ConnectResult = node.attribute("ConnectResult").as_int(1);
        ConnectThrows = node.attribute("ConnectThrows").as_bool(false);
        DAQRunResult = node.attribute("DAQRunResult").as_bool(true);
        Log("ReadConfig " + std::to_string(type));
    }
    void WriteConfig(pugi::xml_node) override { Log("WriteConfig"); }
    void LocalLanguage(pugi::xml_node) override { Log("LocalLanguage"); }
    TPropChangeResult PropertyChange(TPropValue*, int index, TPropChangeType type, void*) override {
        Log("PropertyChange " + std::to_string(index) + " " + std::to_string(type));
        return crSuccess;
    }
    bool CheckSupportPinz(TPinzQV* parent, TTreeNodeType type) override {
        Log("CheckSupportPinz " + Id(parent) + " " + std::to_string(type));
        Parent = parent;
        return true;
    }
    int GetMaxChild(TPinzQV*) override { return -1; }
    int Connect(void* argument) override {
        Log("Connect " + std::to_string(PinInt(argument)));
        if (ConnectThrows)
            throw std::runtime_error("port gone");
        Connected = ConnectResult;
        return ConnectResult;
    }
    void Disconnect() override {
        Log("Disconnect");
        Connected = 0;
    }
    void SendParam(const TPinzSendParam* param) override;
    int ReadParam(TPinzReadParam*) override {
        Log("ReadParam");
        return 0;
    }
    int SendData(const void* data, int length) override {
        std::string hex;
        for (int i = 0; i < length; ++i) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02x", static_cast<const unsigned char*>(data)[i]);
            hex += byte;
        }
        Log("SendData " + std::to_string(length) + " " + hex);
        return length;
    }
    int ReadData(void*, int) override {
        Log("ReadData");
        return 0;
    }
    int SetAddReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        Log("SetAddReadEvent " + Id(sender));
        const int index = Handlers.IndexOf(handler);
        return index >= 0 ? index : Handlers.Add(handler);
    }
    int SetDelReadEvent(TPinzQV* sender, DoNotifyUpdate handler) override {
        const int index = Handlers.IndexOf(handler);
        Log("SetDelReadEvent " + Id(sender) + (index >= 0 ? " found" : " missing"));
        Handlers.Delete(index);
        return index;
    }
    bool DAQRun(TDaqRunType type) override {
        Log("DAQRun " + std::to_string(type));
        return DAQRunResult;
    }
    int DAQStop(TDaqRunType type) override {
        Log("DAQStop " + std::to_string(type));
        return 0;
    }

    void Log(const std::string& what) const { CallLogAdd(Shown + "#" + Id(this) + " " + what); }

private:
    void Command(TPinDevice& command);

    std::string Shown;
    TPropChangeEvent ResultEvent;
    TTList<DoNotifyUpdate> Handlers;
    int32_t Status = 1;
    int ConnectResult = 1;
    bool ConnectThrows = false;
    bool DAQRunResult = true;
};

void TRecordingPin::SendParam(const TPinzSendParam* param) {
    std::string line = "SendParam kind=" + std::to_string(param->Kind) +
                       " flag=" + std::to_string(param->Flag) + " value=" + std::to_string(param->Value);
    if (TPinDevice* command = PinzCommandOf(param)) {
        line += " code=" + std::to_string(command->Code) + " p1=" + std::to_string(PinInt(command->Param1)) +
                " text=" + command->Text + " p3=" + (command->Param3 ? "set" : "null");
        Log(line);
        Command(*command);
        return;
    }
    Log(line + " data=" + std::to_string(PinInt(param->Data)));
}

// Codes the tests use to see answers and closures come back.
void TRecordingPin::Command(TPinDevice& command) {
    switch (command.Code) {
    case pcmStatus:
        command.Param3 = &Status;
        break;
    case pcmAddTagClosure:
        if (command.Param3)
            command.Value = (*static_cast<TAddTagEvent*>(command.Param3))(nullptr);
        break;
    case 999: // report a property change to the host
        command.Value =
            ResultEvent ? ResultEvent(nullptr, 7, static_cast<TPropChangeType>(4), command.Param3) : -1;
        break;
    default:
        break;
    }
}

} // namespace

#if PCT_MODE != 1
QV_EXTERN_C TPinzQV* CreatePinzInstance(QCoreApplication*, TPinzQV* parent, int nodeType, bool noForm,
                                        void*) {
    CallLogAdd(std::string(PCT_LABEL) + " Create parent=" + Id(parent) + " type=" + std::to_string(nodeType) +
               " noform=" + std::to_string(noForm));
    if (PCT_MODE == 3)
        return nullptr;
    return new TRecordingPin(parent);
}
#endif

#if PCT_MODE != 2
QV_EXTERN_C void DeletePinzInstance(TPinzQV* object) {
    if (object)
        static_cast<TRecordingPin*>(object)->Log("Delete");
    delete object;
}
#endif
