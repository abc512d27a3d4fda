// The scripted serial-device plug-in behind the shell: its devices and their units, the host's
// commands, connect, run and stop, the library scan of the script folder and the plug-in's section
// of the project file. All its operations run on the host's main thread; the communication thread
// walks the device list under the executor's device lock, which every change of the list takes.
#pragma once
#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClsPinzInterface.h"
#include "ClsTimeCounter.h"
#include "ClsTagTypeManager.h"
#include "CslScriptCommExecute.h"
#include "QVDeviceTree.h"
#include "QVParamChange.h"

class QProgressBar;
class QWidget;
class TClsValueList;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace SerialPlay {

class ClsInterface : public TPinzInterface {
public:
    // factory: makes the tag managers the units open (none: units open no manager).
    explicit ClsInterface(TTagTypeManagerFactory factory = {});
    ~ClsInterface() override;

    void BuildPropPage() override {}
    void Bind(TPinzQV* owner) override;
    // The cycle sends through the parent port.
    void SetParent(TPinzQV* parent) override;
    const char* GetName() override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    void Command(TPinDevice& command) override;
    int ReadParam(TPinzReadParam* param) override;
    int SendData(const void*, int) override { return -1; }
    int ReadData(void*, int) override { return -1; }
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;

    TTList<TScDevice*>& Devices() { return FDevices; }
    bool Running() const { return FRunning; }
    const std::vector<std::string>& Texts() const { return FTexts; }
    QProgressBar* ProgressBar() const { return FProgressBar.data(); }

private:
    // ---- commands
    void setAddDevice(TPinDevice& c);
    void setAddUnit(TPinDevice& c);
    void SelectNode(TPinDevice& c);
    void DeleteNode(void* node);
    void PopupMenu(TPinDevice& c);
    void RebindDevices(TPinDevice& c);
    void UnitInfo(TPinDevice& c);
    void LoadLanguage(pugi::xml_node node);
    void getScriptDevice(TPinDevice& c);
    void SetHostBlock(const _TPinLibCommon* block);
    void UnitCommand(TPinDevice& c, TScriptUnit& unit);

    // The entry of a device node, or null.
    TScDevice* FindDevice(void* node) const;
    // The unit of a node (searched over all devices) and its entry, or null.
    TScriptUnit* FindUnit(void* node, TScDevice** entry = nullptr) const;
    // What every device takes from the plug-in.
    void WireDevice(TScriptDevice& device);
    void WireUnit(TScriptUnit& unit);
    void ClearDevices();
    void ClearPage();

    std::unique_ptr<TScriptCommExecute> FComm;
    TTList<TScDevice*> FDevices; // owned
    TTagTypeManagerFactory FManagerFactory;
    // The handler of the page shown: a device's or a unit's; empty when none.
    std::function<TPropChangeResult(TPropValue*, int, TPropChangeType)> FPageHandler;
    TScDevice* FCurrentDevice = nullptr;
    TScriptUnit* FCurrentUnit = nullptr;
    bool FRunning = false;
    TClsValueList* FValueList = nullptr;
    void* FTagTree = nullptr;
    pugi::xml_node FLanguageNode;
    std::vector<std::string> FTexts;
    TTimeCounter FStopwatch; // code 39
    _TPinLibCommon FHostBlock;
    bool FHasHostBlock = false;
    QPointer<QWidget> FStatusPanel;
    QPointer<QProgressBar> FProgressBar; // owned; the status panel holds it once known
    TTagListEvent FMessageClosure;
    const TKeeperLife FKeeperLife; // of the units' write checks (code 79)
    const int32_t* FRunMode = nullptr;
    std::string FHostFolder;
    TAddDeviceNodeEvent FReportClosure;
};

} // namespace SerialPlay
using SerialPlay::ClsInterface;
