// The Modbus device plug-in's logic: the devices of one node with their units, the request engine
// they share, connecting, running and stopping them, the host's commands, the project section and
// the pop-up menus of device and unit nodes. Main thread only.
#pragma once
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "ClsDeviceXML.h"
#include "ClsPinzInterface.h"
#include "ClsNodeMenus.h"
#include "NodeHubRecords.h"
#include "QVParamChange.h"
#include "TTList.h"

class QLabel;
class QProgressBar;
class QTimer;
class QWidget;
class TClsValueList;
class TClsLocals;
class TDeviceBase;
class TDeviceUnit;
class THubUnit;
class TMbmCommProc;
class TqzTrace;
class TDeviceXMLData;
struct TScanRow;

// One device of the node: its device file object and its units (both owned).
struct TMbDevice {
    TMbDevice();
    ~TMbDevice();
    TMbDevice(const TMbDevice&) = delete;
    TMbDevice& operator=(const TMbDevice&) = delete;

    std::unique_ptr<TDeviceXML> Device;
    TTList<THubUnit*> Units;
    TDeviceXMLData* Record = nullptr; // the host's device-file record, borrowed
    void* Node = nullptr;             // the device's tree node
};

// The handler of the rows now shown (a device's or a unit's).
using TRowChangeHandler = TClosure<TPropChangeResult(TPropValue* row, int index, TPropChangeType type, void* buff)>;
// Host closure of command 121 (those of 28, 30 and 73 are in QVDeviceTree.h).
using TParamCopyEvent = TClosure<void(int, int)>;

// The plug-ins' interface classes share one name; each lives in its plug-in's namespace.
namespace NodeHub {

class ClsInterface : public TPinzInterface {
public:
    ClsInterface();
    ~ClsInterface() override;

    void BuildPropPage() override {}
    const char* GetName() override;
    void Bind(TPinzQV* owner) override;
    void SetParent(TPinzQV* parent) override;
    void ReadConfig(pugi::xml_node node, TPinReadType type) override;
    void WriteConfig(pugi::xml_node node) override;
    TPropChangeResult PropertyChange(TPropValue* item, int index, TPropChangeType type, void* buff) override;
    int Connect(void* argument) override;
    void Disconnect() override;
    void Command(TPinDevice& command) override;
    bool DAQRun(TDaqRunType type) override;
    int DAQStop(TDaqRunType type) override;

    // Device list.
    void SetInit();
    bool SetAddDevice(void* node, TDeviceXMLData* record);
    bool SetAddUnit(void* node, TDeviceXMLData* record, const std::string& address, TLinkData* link);
    void SetDelete(void* node);
    int SelectNode(void* node);

    // Menus.
    void UpdateDeviceMenu();
    void LoadLanguage(pugi::xml_node node);
    void OnDevPopupMenuClick(int tag);
    void OnUnitPopupMenuClick(int tag);
    void OnUnitRunCompleted(int started);

    // State, for the host's tests and the tools.
    const TTList<TMbDevice*>& Devices() const { return FDevices; }
    TMbmCommProc* CommProc() const { return FCommProc.get(); }
    TNodeMenus& Menus() { return *FMenus; }
    bool Connected() const { return FConnected; }
    bool Running() const { return FRunning; }
    bool Busy() const { return FBusy != 0; }
    const TTList<TPropValue*>& ShownRows() const { return FPropList; }
    const TTList<std::string>& LangTexts() const { return FLangTexts; }
    THubUnit* CurUnit() const { return FCurUnit; }
    TMbDevice* CurDevice() const { return FCurDevice; }

    // The language setting of config.ini beside the program ("eng" by default).
    static std::string GetLocalArea();

private:
    friend class TNodeHubAccess;

    TMbDevice* DeviceOfNode(void* node) const;
    THubUnit* UnitOfNode(void* node, TMbDevice** device = nullptr) const;
    TMbDevice* DeviceOfFile(const std::string& path) const;
    // The unit-name prefix of a device's header ("STC" names unit 5 "STC5"), and the address a unit
    // name or a bare number stands for.
    static std::string UnitPrefix(const TMbDevice& device);
    static int32_t UnitAddress(const std::string& prefix, const std::string& text, int32_t fallback);
    std::unique_ptr<TMbDevice> NewDevice();
    void GiveDeviceHostObjects(TMbDevice& device);
    void GiveUnitHostObjects(THubUnit& unit, void* node);
    std::unique_ptr<THubUnit> NewUnit(TMbDevice& device, uint32_t address, int32_t hw, int32_t sw,
                                      int32_t modelIndex, const std::string& modelName, void* node);
    void OnUnitRefreshGrid(void* device);
    void OnUnitLockGrid(bool locked);
    void OnUnitProgress(bool shown, int maximum, int value, const std::string& caption);
    void DeleteUnit(THubUnit* unit);
    void FreeDevice(int index);
    void SetMasterProtocol(TMbDevice& device);
    TPinzQV* Master() const { return Owner ? Owner->Parent : nullptr; }
    TPinzQV* Port() const;
    std::string PortName() const;
    void ForEachUnit(void (*fn)(THubUnit&, void*), void* data);
    void StopAllReadProps(bool stop, THubUnit* except = nullptr);
    void ShowGridRows();
    void SetProgressShown(bool shown);
    void ShowProgressFor(THubUnit* unit);
    void FillLink(TLinkData& link, THubUnit& unit);

    // Commands.
    void UnitCommand(TPinDevice& command);
    void HostObjectCommand(TPinDevice& command);
    bool DeviceListCommand(TPinDevice& command);
    void UnitInfoList(TPinDevice& command);
    void BroadcastUnit(TPinDevice& command);
    void GetPopupMenu(TPinDevice& command);
    void RenameUnit(void* node, const std::string& text);

    // Project section.
    void ReadDeviceElement(pugi::xml_node element, TPinReadType type);
    void ReadUnitElement(TMbDevice& device, pugi::xml_node element, TPinReadType type);
    void ReadIOElement(THubUnit& unit, pugi::xml_node element);
    void WriteUnitElement(THubUnit& unit, pugi::xml_node element);

    // Menu actions.
    void RunParamCopy();
    void RunReport();
    void RunMaskForm(int page);
    void RunParamValues();
    void RunUnitScan();
    void RunAutoScan();
    void AddScannedUnits(const std::vector<TScanRow>& rows);
    void DeviceReadAll();
    void BeginPass(THubUnit* unit);
    void StartUnitReadAll(THubUnit* unit);
    void EnableResume();
    void OnResumeTimer();
    TLinkData* LinkOf(void* node) const;

    // Closures handed to devices and units.
    static void OnDeviceRowChanged(void* object, TDeviceXML* sender, TPropValue* row, int index);
    void RefreshGrid(bool clear);
    // A model's rows are freed (before) or made anew: the list and the grid let go of them and
    // take the new ones.
    void OnModelRowsRenewed(TDeviceBase* model, bool before);

    // The rows of the selected device or unit (not owned): the plug-in object's property list, which
    // the host's property panel shows when the node is selected.
    TPropList& FPropList = PropList;
    TTList<TMbDevice*> FDevices; // owned
    TRowChangeHandler FOnPropertyChange;
    std::unique_ptr<TMbmCommProc> FCommProc;
    std::unique_ptr<TNodeMenus> FMenus;
    TMbDevice* FCurDevice = nullptr;
    TMbDevice* FReadAllDevice = nullptr;
    THubUnit* FCurUnit = nullptr;
    THubUnit* FRunUnit = nullptr;
    bool FRunning = false;
    QWidget* FStatusControl = nullptr;
    // Both live in the status panel once it is given (the panel may go first); freed here otherwise.
    QPointer<QProgressBar> FProgressBar;
    QPointer<QLabel> FHintLine; // the hint line of the entered row
    uint8_t FBusy = 0;
    TClsValueList* FGrid = nullptr;
    QPointer<QObject> FGridAlive; // the grid still exists
    // A model whose rows are made anew while the list showed them, and whether the grid did.
    TDeviceBase* FRenewedModel = nullptr;
    bool FRenewedShown = false;
    int32_t FGridTag = 0;
    TTList<std::string> FLangTexts;
    pugi::xml_node_struct* FLangNode = nullptr;
    TResumeEvent FOnResume;
    bool FDeviceReadAll = false;
    TDeviceTree* FTree = nullptr;
    TTagListEvent FOnTagList;
    std::unique_ptr<QTimer> FResumeTimer;
    bool FConnected = false;
    TOwnerInfo FOwnerInfo;
    void* FValue17 = nullptr;
    void* FValue82 = nullptr;
    TUnitMenuInfo FUnitMenuInfo;
    const TKeeperLife FKeeperLife; // of the units' kept closures (codes 79, 80)
    TqzTrace* FMsgLog = nullptr;
    int* FRunMode = nullptr;
    TLinkData* FTagList = nullptr;
    TClsLocals* FLocals = nullptr;
    TUnitAddedEvent FOnUnitAdded;
    std::string FBasePath;
    TOwnerInfo FOwnerProc1;
    TOwnerInfo FOwnerProc2;
    TDeviceXMLData* FDeviceData = nullptr;
    TParamCopyEvent FOnParamCopy;
    TRowRange FRowRange; // answer storage of command 109
    // Link records of the nodes this plug-in added itself (broadcast and scanned units).
    std::vector<std::unique_ptr<TLinkData>> FOwnLinks;
    std::string FAnswerText;
};

} // namespace NodeHub
using NodeHub::ClsInterface;
