// The property plug-ins of one unit: libraries with windows of their own that show and edit the
// unit's properties. Loaded by plain file name from the plug-in folder's "prop" folder, configured
// with a fixed sequence of commands, kept connected and running with the unit, saved with the
// project and unloaded again. Main thread only.
#pragma once
#include <deque>
#include <memory>
#include <string>

#include "PinzLoader.h"
#include "TTList.h"
#include "_HPinDevice.h"

class QTimer;

// One loaded library.
struct TPropPluginUI {
    std::string FileName;
    void* Module = nullptr;
    TPinzQV* Object = nullptr;
    TCreatePinzInstance Create = nullptr;
    TDeletePinzInstance Delete = nullptr;
};

class TPropUIManage;

// The closure a property plug-in calls with its own object to ask to be closed.
using TRemovePinEvent = TClosure<void(TPinzQV* object)>;

// Handed to each plug-in with code 13.
struct TTagedRUIPin {
    TPinzQV* Object = nullptr;
    void* Module = nullptr;
    TDeletePinzInstance Delete = nullptr;
    std::string Path;
    const uint32_t* Address = nullptr; // the unit's slave address
    TRemovePinEvent OnRemove;
};

// The values the unit fills for each load; the manager passes them on by command.
struct TPropUIConfig {
    void* Unit = nullptr;
    void* UnitText = nullptr;
    void* UnitValue60 = nullptr;
    void* UnitValue65 = nullptr;
    void* RowList = nullptr;
    void* DeviceValue = nullptr;
    void* LinkData = nullptr;
    void* Tree = nullptr;
    void** Reply23 = nullptr;
    TqzTrace* HostBlock = nullptr;
    void* HostParam = nullptr;
    TPinzQV* Master = nullptr;
    void* MBWrite = nullptr; // addresses of closures that live as long as the unit
    void* UnLock = nullptr;
    void* Lock = nullptr;
};

// Called when a plug-in was loaded: (plug-in object, 1).
using TPinLoadedEvent = TClosure<void(TPinzQV* object, int flag)>;

class TPropUIManage {
public:
    TPropUIManage();
    ~TPropUIManage();
    TPropUIManage(const TPropUIManage&) = delete;
    TPropUIManage& operator=(const TPropUIManage&) = delete;

    // The library of a stored name: a plain file name inside the plug-in folder's "prop" folder
    // (a name with a folder part, "..", or an absolute path is refused: empty result).
    static std::string PropPinPath(const std::string& name);

    // Loads and configures one plug-in; false when it is refused, loaded already or not loadable.
    bool LoadPinFile(const std::string& name, const uint32_t* address, const TPropUIConfig& config);
    TPropPluginUI* FindPlugin(const std::string& fileName) const;
    void ConnectAll();
    void DisconnectAll();
    void DAQRunAll(int type);
    void DAQStopAll(int type);
    void ReadConfig(pugi::xml_node node, int mode);
    void WriteConfig(pugi::xml_node node);
    void SendLinkData(void* value);
    void SendLinkValue(void* value);
    void SendXmlNode(pugi::xml_node node);
    void SendLogCommand(void* record);
    void UnloadAll();

    // A plug-in asks to be closed; requests queue and are served one per timer tick.
    void RequestRemove(TPinzQV* object);
    void OnRemoveTimer();

    int Count() const { return FList.count; }
    const TPropPluginUI* At(int index) const { return FList[index]; }

    TPinLoadedEvent OnPinLoaded;
    void* IOListTree = nullptr;
    void* DeviceClosure = nullptr; // address of the device closure (code 30)
    void* ConnectCheckSlot = nullptr; // address of the connect-check closure slot (code 41)

private:
    void Send(TPinzQV* object, int code, void* p1, void* p3, void** reply = nullptr);
    void Configure(TPinzQV* object, TTagedRUIPin& tagged, const TPropUIConfig& config);

    bool FConnected = false;
    bool FRunning = false;
    TTList<TPropPluginUI*> FList; // owned
    TTList<TTagedRUIPin*> FTagged; // owned, one per loaded plug-in
    std::deque<TPinzQV*> FRemovals;
    std::unique_ptr<QTimer> FRemoveTimer;
};
