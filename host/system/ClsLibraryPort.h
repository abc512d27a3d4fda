// What the rest of the host reaches of the device library ("Support Device List"): the host
// objects and handlers the host's wiring gives it, and what the wiring, the run control and the
// project session ask of it. The library window implements it; the port needs no widgets.
#pragma once
#include <cstdint>
#include <string>

#include "QVClosure.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

class QWidget;
class TClsLocals;
class TPinzFileList;
class TPinzMgr;
struct TLinkDevice;

using TDetailsEvent = TClosure<void(TDeviceXMLData* header, TTList<TPropValue*>* details)>;
using TTreeEmptyEvent = TClosure<bool()>;
using TLibraryProgressFn = void (*)(const char* text);

class TLibraryPort {
public:
    // The definitions of the program folder, and of the project folder (folder, when given);
    // full: the program folder's too.
    virtual void LoadDeviceList(const std::string& folder, bool full) = 0;
    virtual void FreeUserDevices() = 0;
    virtual void SetRenewEnabled(bool enabled) = 0;
    // Connected or not: a library in use is not changed.
    virtual void SetDAQRun(bool connected) = 0;
    virtual const TTList<TLinkDevice*>& LibraryDevices() const = 0;
    virtual const TTList<TLinkDevice*>& UserDevices() const = 0;
    // The library's tree widget, handed to the device plug-ins and the tools.
    virtual QWidget* TreeWidget() const = 0;

    // ---- host objects and handlers set by the host's wiring
    std::string UserWorkFolder;
    TPinzFileList* PinzFiles = nullptr;
    TPinzMgr* PinzMgr = nullptr;
    int32_t* RunMode = nullptr;
    TqzTrace* MessageLog = nullptr;
    TClsLocals* Language = nullptr;
    TLibraryProgressFn LoadingMsg = nullptr; // the splash screen's progress line
    TAddDeviceEntry AddHook;
    TDetailsEvent DetailsCallback;
    TTreeEmptyEvent TreeEmpty;

protected:
    TLibraryPort() = default;
    ~TLibraryPort() = default;
    TLibraryPort(const TLibraryPort&) = delete;
    TLibraryPort& operator=(const TLibraryPort&) = delete;
};
