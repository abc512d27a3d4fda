// The host-services block a tool library receives with Connect: the host's windows, trees, texts
// and services, one pointer-sized slot each, in a fixed order that host and tools compile from this
// one declaration. The closure pointers point into the host's tool holder, which outlives the
// connection; a tool copies what it keeps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "QVClosure.h"
#include "TTList.h"

class QDockWidget;
class QMainWindow;
class QObject;
class QWidget;
class TClsLocals;
struct TDAQUseUnit;
struct TLinkData;
namespace pugi {
class xml_node;
}

// The host loads (or writes) its project sections from (into) the node; path is the project file.
using TToolProjectEvent = TClosure<void(pugi::xml_node node, const std::string& path)>;
// Close project, connect, run: one flag each.
using TToolFlagEvent = TClosure<void(bool flag)>;
// Told when a log command the tool asked for has finished.
using TToolLogDone = TClosure<void(void* userData, int result)>;
// Starts (true) or stops (false) data logging; done is called with userData when it has finished.
using TToolLogEvent = TClosure<void(bool flag, TToolLogDone done, void* userData)>;
// Never set by the host.
using TToolSpareEvent = TClosure<void(void* data)>;
// The tool's own hook, called by the host when the project changed: (host window, address of the hook).
using TToolModifiedHook = TClosure<void(QObject* sender, void* hook)>;
// The tool's answer to code 62: whether the host may close.
using TToolMayClose = TClosure<bool()>;
// The tool's device-tree event closure: (node record or null, kind 0 added, 1 about to be deleted,
// 2 selected), called beside the tree's node-event handler with the same records and kinds.
using TToolDeviceLinkHook = TClosure<void(TLinkData* node, int kind)>;
// The I/O list's entry: (device node record, operation, list); operation 0 adds the listed I/O
// records (a TTList<TIOList*>) as rows under the device's node, creating the node when missing.
using TToolIOListEntry = TClosure<void(TLinkData* device, int operation, void* list)>;
// The device tree's add-device entry: (library node record, path mode: -1 choose when needed,
// else the alternative to use, optional unit list); the new device node's record or null.
using TToolDeviceTreeEntry = TClosure<TLinkData*(TLinkData* item, int pathMode, TTList<TDAQUseUnit>* units)>;

// Panel slots behind TToolHostBlock::Panels, in this order; the tenth stays empty.
enum TToolPanel : int {
    tpSupportDevice = 0, // device library
    tpProject = 1,
    tpMySystem = 2, // device tree
    tpIOList = 3,
    tpDAQList = 4, // tag list
    tpProperty = 5,
    tpRunUI = 6, // view list
    tpMessage = 7,
    tpDAQSpace = 8, // main work space
    ToolPanelSlots = 10,
};

// The block version a tool accepts; it ignores a block with another first slot.
inline constexpr intptr_t ToolHostBlockVersion = 1;

struct TToolHostBlock {
    intptr_t Version = ToolHostBlockVersion;         // 0
    QDockWidget* ToolPanel = nullptr;                // 1: a panel made for the tool, or null
    QMainWindow* DockSite = nullptr;                 // 2
    QDockWidget** Panels = nullptr;                  // 3: ToolPanelSlots slots
    TToolProjectEvent* OnLoadProject = nullptr;      // 4
    TToolProjectEvent* OnSaveProject = nullptr;      // 5
    int32_t* RunMode = nullptr;                      // 6
    const char* StartFile = nullptr;                 // 7: NUL-terminated, may be empty
    TToolFlagEvent* OnCloseProject = nullptr;        // 8
    TToolFlagEvent* OnConnect = nullptr;             // 9
    TToolFlagEvent* OnRun = nullptr;                 // 10
    int32_t* ConnectState = nullptr;                 // 11: 0 not connected, 1 connecting, 2 connected
    QWidget* TagTree = nullptr;                      // 12
    TClsLocals* Locals = nullptr;                    // 13
    TToolLogEvent* OnLog = nullptr;                  // 14
    TToolSpareEvent* OnSpare = nullptr;              // 15
    QWidget* LibraryTree = nullptr;                  // 16
    void* Action = nullptr;                          // 17: in the command action; out a TToolDeviceLinkHook*
    TToolModifiedHook ModifiedHook;                  // 18-19: in the current hook; out the tool's
    void* Reserved1 = nullptr;                       // 20
    TToolIOListEntry* IOListEntry = nullptr;         // 21
    TToolDeviceTreeEntry* DeviceTreeEntry = nullptr; // 22
    void* Reserved2 = nullptr;                       // 23
};
static_assert(sizeof(TToolHostBlock) == 24 * sizeof(void*));
static_assert(offsetof(TToolHostBlock, Action) == 17 * sizeof(void*));
static_assert(offsetof(TToolHostBlock, ModifiedHook) == 18 * sizeof(void*));
static_assert(offsetof(TToolHostBlock, DeviceTreeEntry) == 22 * sizeof(void*));
