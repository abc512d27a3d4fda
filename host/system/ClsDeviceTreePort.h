// What the rest of the host reaches of the device tree ("My System"): the host objects and
// handlers the host's wiring gives it, and what the wiring, the run control and the project
// session ask of it. The tree window implements it; the port itself needs no widgets.
#pragma once
#include <cstdint>
#include <pugixml.hpp>
#include <string>

#include "ClsComInterface.h"
#include "QVClosure.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

class QDockWidget;
class QWidget;
class TClsLocals;
class TClsValueList;
class TPinzFileList;
class TPinzMgr;
class TRunUI;
struct TLinkDevice;
struct TSystemNode;

// Handlers the tree calls (each optional, called only when set).
using TNodeSelectEvent = TClosure<void(QWidget* tree, TLinkData* link)>;
using TNodeAddedEvent = TClosure<void(int zero, TLinkData* link)>;
using TTreeModifiedEvent = TClosure<void(void* sender)>;
using TTreeFilledEvent = TClosure<void(bool hasNode)>;
using TDockWindowFactory = TClosure<QDockWidget*(const std::string& name, int, int, int)>;
using TDockWindowPlacer = TClosure<void(QWidget* window, int mode)>;
using TDockWindowRemover = TClosure<void(QWidget* window, QWidget* tree)>;
using TRenameEvent = TClosure<void(TLinkData* link)>;
// A node's record is about to be freed (the property panel lets go of it).
using TNodeFreeEvent = TClosure<void(TLinkData* link)>;
using TPermissionEvent = TClosure<bool(int level, void* subject)>;
using TViewAddEvent = TClosure<void(void* data)>;

class TDeviceTreePort {
public:
    // ---- the project's tree
    virtual TPinzMgr& PinzMgr() = 0;
    virtual bool IsEmpty() const = 0;
    // The tree's widget, handed to the project tools and the run-mode tool.
    virtual QWidget* TreeWidget() = 0;
    virtual TAddDeviceEntry AddDeviceEntry() = 0;
    virtual void SetOwnerCallback(TTreeModifiedEvent modified) = 0;
    virtual void SetShowMode(int32_t* mode) = 0;
    virtual void SetDeviceLists(const TTList<TLinkDevice*>* library, const TTList<TLinkDevice*>* user) = 0;
    virtual void SendDelDAQSource(intptr_t sourceId) = 0;

    // ---- connecting and acquisition
    // Sends the connect (true) or disconnect commands; false when nothing takes part.
    virtual bool ShowConnectProgress(bool on) = 0;
    // true once every connect command is done.
    virtual bool UpdateConnectProgress() = 0;
    virtual int ConnectProgressValue() const = 0;
    virtual int ConnectProgressMaximum() const = 0;
    // The names of the nodes that take part and did not connect, ", " between them.
    virtual std::string FailedConnections() const = 0;
    virtual bool SetDAQRun(bool on, TDaqRunType type) = 0;

    // ---- the project's System element
    virtual void LoadSystem(const std::string& projectPath, pugi::xml_node system) = 0;
    virtual void SaveSystem(const std::string& projectPath, pugi::xml_node parent,
                            TSystemNode* node = nullptr) = 0;
    // The settings the plug-ins refused while the last project loaded.
    virtual int RefusedSettings() const = 0;
    virtual void Clear(bool keepSelection) = 0;

    // ---- host objects set by the host's wiring
    TPinzFileList* PinzFiles = nullptr;    // the scanned plug-in libraries
    QWidget* TagTree = nullptr;            // sent with codes 17, 37, 38
    QWidget* LibraryTree = nullptr;        // sent with code 82
    TClsValueList* PropertyGrid = nullptr; // sent with code 4
    int32_t* RunMode = nullptr;            // sent with code 60
    TRunUI* RunUI = nullptr;               // the view manager: its box is the host parameter of new objects
    TClsLocals* Language = nullptr;        // sent with code 66
    std::string ProjectFile;               // sent with code 60
    TComInterfaceFactory ChooserFactory;   // the communication-interface chooser
    // The run-mode tool's device-link closure while the tool is shown; emptied before the tool's
    // library is unloaded.
    TClosure<void(TLinkData* node, int kind)> HMILink;

    // ---- handlers (see the table of the window's handlers)
    TNodeSelectEvent OnNodeSelect;
    TTagListEvent OnIOList;
    TNodeAddedEvent OnNodeAdded;
    TUnitAddedEvent OnNodeEvent;
    TTreeModifiedEvent OnModified;
    TTreeFilledEvent OnTreeFilled;
    TDockWindowFactory OnCreateDockWindow;
    TDockWindowPlacer OnPlaceDockWindow;
    TDockWindowRemover OnRemoveDockWindow;
    TRenameEvent OnRename;
    TTreeModifiedEvent OnTagListChange;
    TTreeModifiedEvent OnCheckRefresh;
    TPermissionEvent OnPermission;
    TViewAddEvent OnViewAdd;
    TNodeFreeEvent OnNodeFree;
    // The property panel's refresh: a plug-in reported a change of its rows, or a dialog of the
    // window changed a node.
    TTreeModifiedEvent OnRowsChanged;

protected:
    TDeviceTreePort() = default;
    ~TDeviceTreePort() = default;
    TDeviceTreePort(const TDeviceTreePort&) = delete;
    TDeviceTreePort& operator=(const TDeviceTreePort&) = delete;
};
