// What a command (TPinDevice) carries, code by code: one trait per code giving the types of Param1
// to Param3 as sent, the type the receiver answers in Param3 and who answers it. The host and the
// plug-ins read a command's parameters and answers through the typed accessors at the end, never
// by casting a parameter themselves; the contract's records and codes are unchanged.
//
// A code that kinds of receiver read alike has one trait, TPinzCodeTraits<Code>. A code that a
// kind of receiver reads its own way has a trait for that kind, TPinzCodeTraits<Code, By>; the
// traits of a plug-in kind's own codes, whose records that kind declares, stand beside those
// records (the Modbus device plug-in's in NodeHubCodes.h, the scripted devices' in
// QVScriptDevice.h, the card's in ControlCmd.h, the ports' beside their closures).
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "LogRecords.h"
#include "QVDeviceTree.h"
#include "QVIOList.h"
#include "QVParamChange.h"
#include "QVUnitMenuInfo.h"
#include "QVViewContract.h"
#include "ToolHostBlock.h"
#include "_HPinDevice.h"

class QAbstractItemView;
class QMenu;
class QWidget;
class TClsLocals;
class TClsValueList;
class TDeviceUnit;
class TDirectRead;
class TSecretTrace;
class TTimeCounter;
class TqzTrace;

// A slot that carries nothing.
struct TPinNone;
// A slot that carries a small integer in its pointer (PinParam, PinInt).
struct TPinNumber;
// A slot typed void carries a handle the receiver only keeps, hands back or compares (a tree node,
// a host record, a block it does not look into).

// Who answers a code: every receiver that handles it alike, or one kind of receiver.
enum class TPinzBy : uint8_t {
    Any,
    Port,         // the RS-232 and TCP/IP ports and the Modbus master
    Device,       // the device plug-ins
    ModbusDevice, // the Modbus device plug-in
    Card,         // the motion-card plug-in
    ScriptDevice, // the scripted serial devices
    Unit,         // the Modbus unit plug-in, commanded by its device plug-in
    View,         // the graph and grid views
    Tool,         // tools and utility plug-ins
};

// No trait, no accessor: a code must say what it carries before its parameters are read.
template <int32_t Code, TPinzBy By = TPinzBy::Any> struct TPinzCodeTraits;

// The slots of a trait: Param1, Param2, Param3 as sent, and the answer left in Param3.
template <class A1, class A2, class A3, class R = TPinNone> struct TPinzSlots {
    using Param1 = A1;
    using Param2 = A2;
    using Param3 = A3;
    using Reply = R;
};

// ---- Codes the host sends; every receiver reads them alike ----

// 0: start. Param1 the tag tree of a utility plug-in, Param3 the receiver's block (a project
// tool's TProjectToolBlock, a wizard's host); Text a number, the record's Flag and Value more.
template <> struct TPinzCodeTraits<pcmStart> : TPinzSlots<QWidget, TPinNone, void> {};
// 1: a device node: Param1 the node, Param2 the device header, Param3 the host's item; answered
// in Value (0 added, 1 refused).
template <> struct TPinzCodeTraits<pcmAddDevice> : TPinzSlots<void, TDeviceXMLData, void> {};
// 2: a unit node: Param1 the node, Param2 the device header, Param3 the unit's tree record, Text
// the name; answered in Value (0 added) and in Param3 with the unit's tags.
template <>
struct TPinzCodeTraits<pcmAddUnit> : TPinzSlots<void, TDeviceXMLData, TLinkData, TTList<TIOList*>> {};
// 3: the status panel.
template <> struct TPinzCodeTraits<pcmStatusPanel> : TPinzSlots<QWidget, TPinNone, TPinNone> {};
// 4: the property grid; Param3 the grid's tag.
template <> struct TPinzCodeTraits<pcmPropertyGrid> : TPinzSlots<TClsValueList, TPinNone, TPinNumber> {};
// 5: a node selected; answered in Value (3 read only) and with 1 in Param3 when a unit's page
// was filled.
template <> struct TPinzCodeTraits<pcmSelectObject> : TPinzSlots<void, TPinNone, TPinNone, TPinNumber> {};
// 6: a node deleted.
template <> struct TPinzCodeTraits<pcmDeleteObject> : TPinzSlots<void, TPinNone, TPinNone> {};
// 7: the device files in use, appended to Param3.
template <> struct TPinzCodeTraits<pcmDevicePaths> : TPinzSlots<TPinNone, TPinNone, TTList<std::string>> {};
// 8: the devices' tree records and nodes, in device order.
template <>
struct TPinzCodeTraits<pcmDeviceList> : TPinzSlots<TPinNone, TPinNone, const TTList<TDeviceRecordPair>> {};
// 9: the units of a device node, filled into Param3.
template <> struct TPinzCodeTraits<pcmUnitInfo> : TPinzSlots<void, TPinNone, TTList<TPinUnitInfo>> {};
// 11: the pop-up menu of a node.
template <> struct TPinzCodeTraits<pcmPopupMenu> : TPinzSlots<void, TPinNone, TPinNone, QMenu> {};
// 12: every I/O of the receiver, filled into Param3.
template <> struct TPinzCodeTraits<pcmAllIOList> : TPinzSlots<TPinNone, TPinNone, TTList<TIOList*>> {};
// 15, 16: the language node (a tool also gets the tag tree); a view answers its owner record.
// 16 carries what 15 does: a receiver that handles both reads them through 15's trait.
template <>
struct TPinzCodeTraits<pcmFirstXmlNode> : TPinzSlots<QWidget, TPinNone, pugi::xml_node_struct, void> {};
template <> struct TPinzCodeTraits<pcmSecondXmlNode> : TPinzCodeTraits<pcmFirstXmlNode> {};
// 17: the tag tree.
template <> struct TPinzCodeTraits<pcmTagTree> : TPinzSlots<TPinNone, TPinNone, QAbstractItemView> {};
// 18: a value-log command.
template <>
struct TPinzCodeTraits<pcmLogCommand> : TPinzSlots<TPinNone, TPinNone, const TLogCommandRecord> {};
// 20: a node's address text (a port's name).
template <> struct TPinzCodeTraits<pcmAddress> : TPinzSlots<void, TPinNone, TPinNone, const std::string> {};
// 21: a node's activity word.
template <> struct TPinzCodeTraits<pcmActivity> : TPinzSlots<void, TPinNone, TPinNone, const int32_t> {};
// 22: a node's connect state word; Param3 the device tree (see the port's and the device's
// traits), or nothing for a utility plug-in.
template <> struct TPinzCodeTraits<pcmStatus> : TPinzSlots<void, TPinNone, void, int32_t> {};
// 23: a node's unit-poller state word; Param3 the node's tree record.
template <> struct TPinzCodeTraits<pcmErrorCount> : TPinzSlots<void, TPinNone, TLinkData, const int32_t> {};
// 24: a node's progress.
template <> struct TPinzCodeTraits<pcmProgress> : TPinzSlots<void, TPinNone, TPinNone, const double> {};
// 26: the model names of a device node.
template <>
struct TPinzCodeTraits<pcmModelList> : TPinzSlots<void, TPinNone, TPinNone, const TTList<std::string>> {};
// 27: a unit renamed: Param1 the node, Param2 the device header, Text the name.
template <> struct TPinzCodeTraits<pcmRename> : TPinzSlots<void, TDeviceXMLData, TPinNone> {};
// 28: the views' run closure.
template <> struct TPinzCodeTraits<pcmViewRunClosure> : TPinzSlots<TPinNone, TPinNone, const TResumeEvent> {};
// 29: a view's node: Param1 the node, Param2 the project tree, Param3 the close request; the
// view answers its window.
template <>
struct TPinzCodeTraits<pcmProjectTreeClosure>
    : TPinzSlots<void, QAbstractItemView, const TViewCloseRequest, QWidget> {};
// 30: the tag-list closure: Param1 the node's tree record.
template <>
struct TPinzCodeTraits<pcmIOListHandler> : TPinzSlots<TLinkData, TPinNone, const TTagListEvent> {};
// 31: the selection left the receiver's nodes.
template <> struct TPinzCodeTraits<pcmDeselect> : TPinzSlots<TPinNone, TPinNone, TPinNone> {};
// 32: a file to open (a tool): Param1 the tag tree, Text the path.
template <> struct TPinzCodeTraits<pcmFile> : TPinzSlots<QWidget, TPinNone, TPinNone> {};
// 33: logging switched (Param1 1 on, 0 off).
template <> struct TPinzCodeTraits<pcmLogSwitch> : TPinzSlots<TPinNumber, TPinNone, TPinNone> {};
// 37: the dock-window closures: Param1 the device tree, Param2 and Param3 the host's bound calls.
template <> struct TPinzCodeTraits<pcmTagTreeViewClosure> : TPinzSlots<TDeviceTree, void, void> {};
// 38: Param1 the tag tree, Param2 the host's bound call.
template <> struct TPinzCodeTraits<pcmTagTreeList> : TPinzSlots<QWidget, void, TPinNone> {};
// 39: the port's stopwatch of its last transmission.
template <>
struct TPinzCodeTraits<pcmTransmitStopwatch> : TPinzSlots<TPinNone, TPinNone, TPinNone, TTimeCounter> {};
// 40: a new log file (Param1 1).
template <> struct TPinzCodeTraits<pcmNewFile> : TPinzSlots<TPinNumber, TPinNone, TPinNone> {};
// 45: the host's running flag, a byte the receiver may read later.
template <> struct TPinzCodeTraits<pcmRunningFlag> : TPinzSlots<TPinNone, TPinNone, const uint8_t> {};
// 46: the project's node-select closure.
template <>
struct TPinzCodeTraits<pcmProjectActivation> : TPinzSlots<TPinNone, TPinNone, const TViewSelectNode> {};
// 47: a utility plug-in's add-tag closure: Param1 the tag tree.
template <> struct TPinzCodeTraits<pcmAddTagClosure> : TPinzSlots<QWidget, TPinNone, const TAddTagEvent> {};
// 48: the property page's button bar of a node.
template <>
struct TPinzCodeTraits<pcmPropertyPage> : TPinzSlots<void, TPinNone, TPinNone, const TUnitMenuInfo> {};
// 49: the owner control of a utility plug-in or a view without a work space.
template <> struct TPinzCodeTraits<pcmOwnerControl> : TPinzSlots<QWidget, TPinNone, TPinNone> {};
// 51: the host's objects (the message-log sender first).
template <> struct TPinzCodeTraits<pcmHostObjects> : TPinzSlots<TPinNone, TPinNone, const _TPinLibCommon> {};
// 52: the device library's add closure.
template <>
struct TPinzCodeTraits<pcmDeviceLibraryClosure> : TPinzSlots<TPinNone, TPinNone, const TAddDeviceNodeEvent> {
};
// 53: a tool's name, in Text.
template <> struct TPinzCodeTraits<pcmToolName> : TPinzSlots<TPinNone, TPinNone, TPinNone> {};
// 54: a tool's device tree.
template <> struct TPinzCodeTraits<pcmDeviceTree> : TPinzSlots<TPinNone, TPinNone, QWidget> {};
// 55: a tool's message window.
template <> struct TPinzCodeTraits<pcmMessageWindow> : TPinzSlots<TPinNone, TPinNone, QWidget> {};
// 57: the message-log sender; a project tool also gets the project's change closure in Param1.
template <> struct TPinzCodeTraits<pcmMessageLog> : TPinzSlots<void, TPinNone, TqzTrace> {};
// 60: a node's project: Param1 the node, Param3 the run mode, Text the host's folder.
template <> struct TPinzCodeTraits<pcmProjectFile> : TPinzSlots<void, TPinNone, int32_t> {};
// 62: whether a tool may close.
template <>
struct TPinzCodeTraits<pcmMayClose> : TPinzSlots<TPinNone, TPinNone, TPinNone, const TToolMayClose> {};
// 64: the language node of a node's texts: Param1 the node's tree record.
template <> struct TPinzCodeTraits<pcmNodeTextNode> : TPinzSlots<void, TPinNone, pugi::xml_node_struct> {};
// 66: the language files (the Modbus device plug-in).
template <> struct TPinzCodeTraits<66> : TPinzSlots<TClsLocals, TPinNone, TPinNone> {};
// 73: the node-event closure: Param1 the node's tree record.
template <>
struct TPinzCodeTraits<pcmNodeEventHandler> : TPinzSlots<TLinkData, TPinNone, const TUnitAddedEvent> {};
// 78: rows dropped on a view from the tree Param3 points to.
template <> struct TPinzCodeTraits<pcmDrop> : TPinzSlots<TPinNone, TPinNone, QAbstractItemView* const> {};
// 82: the device library's tree.
template <> struct TPinzCodeTraits<pcmDeviceLibraryTree> : TPinzSlots<TPinNone, TPinNone, void> {};
// 83: a tool's hook for deleted sources.
template <> struct TPinzCodeTraits<pcmDeletedSourceHook> : TPinzSlots<TPinNone, TPinNone, void> {};
// 84: a device's header again: Param2 the header, Param3 its tree record.
template <> struct TPinzCodeTraits<pcmDeviceHeader> : TPinzSlots<TPinNone, TDeviceXMLData, TLinkData> {};
// 85: a device node changed; a plug-in that changed it itself answers non-null.
template <> struct TPinzCodeTraits<pcmChangeNode> : TPinzSlots<void, TPinNone, TPinNone, void> {};
// 86: a node double-clicked.
template <> struct TPinzCodeTraits<pcmNodeDoubleClick> : TPinzSlots<void, TPinNone, TPinNone> {};
// 87: a node's utility window; answered in Value.
template <> struct TPinzCodeTraits<pcmUtilityWindow> : TPinzSlots<void, TPinNone, TPinNone> {};
// 88: a node used or not, Text "1" or "0".
template <> struct TPinzCodeTraits<pcmUsePin> : TPinzSlots<void, TPinNone, TPinNone> {};
// 89, 91: a project tool's steps, answered in Param1 (1: the step is wanted).
template <> struct TPinzCodeTraits<pcmProjectStep89> : TPinzSlots<TPinNumber, TPinNone, TPinNone> {};
template <> struct TPinzCodeTraits<pcmProjectStep91> : TPinzSlots<TPinNumber, TPinNone, TPinNone> {};
// 90: a tool's list, filled into Param3.
template <> struct TPinzCodeTraits<pcmToolList> : TPinzSlots<TPinNone, TPinNone, void> {};
// 96, 97: a project tool's texts, its own zero-ended UTF-8 text.
template <> struct TPinzCodeTraits<pcmProjectText> : TPinzSlots<TPinNone, TPinNone, TPinNone, const char> {};
template <> struct TPinzCodeTraits<pcmProjectText2> : TPinzSlots<TPinNone, TPinNone, TPinNone, const char> {};
// 113: acquisition started.
template <> struct TPinzCodeTraits<pcmRunStarted> : TPinzSlots<TPinNone, TPinNone, TPinNone> {};
// 116: the project is loaded.
template <> struct TPinzCodeTraits<pcmProjectLoaded> : TPinzSlots<TPinNone, TPinNone, TPinNone> {};
// 118: a project tool's pair of numbers.
template <>
struct TPinzCodeTraits<pcmProjectStep118> : TPinzSlots<TPinNone, TPinNone, TPinNone, const int32_t> {};
// 130: a port's direct read for a waiting requester (null: none).
template <> struct TPinzCodeTraits<pcmDirectRead> : TPinzSlots<TPinNone, TPinNone, TPinNone, TDirectRead> {};
// 67: the tags of a unit node (Param1), as the Modbus device, the card and the scripted serial
// devices answer it.
template <> struct TPinzCodeTraits<67> : TPinzSlots<void, TPinNone, TPinNone, TTList<TIOList*>> {};
// 131: the settings a plug-in refused, appended to Param3; their number answered in Value.
template <>
struct TPinzCodeTraits<pcmRefusedSettings> : TPinzSlots<TPinNone, TPinNone, std::vector<std::string>> {};
// 132: a port's trace of secret requests (null: none).
template <>
struct TPinzCodeTraits<pcmSecretTrace> : TPinzSlots<TPinNone, TPinNone, TPinNone, TSecretTrace> {};

// ---- Codes a kind of receiver reads its own way ----

// 21 and 22 to a port: Param3 the device tree as the widget to repaint.
template <>
struct TPinzCodeTraits<pcmActivity, TPinzBy::Port> : TPinzSlots<void, TPinNone, QWidget, const int32_t> {};
template <>
struct TPinzCodeTraits<pcmStatus, TPinzBy::Port> : TPinzSlots<void, TPinNone, QWidget, int32_t> {};
// 22 to a device plug-in: Param3 the device tree it drives.
template <>
struct TPinzCodeTraits<pcmStatus, TPinzBy::Device> : TPinzSlots<void, TPinNone, TDeviceTree, int32_t> {};
// 22 to a tool: Param3 the device tree it shows.
template <>
struct TPinzCodeTraits<pcmStatus, TPinzBy::Tool> : TPinzSlots<void, TPinNone, QWidget, int32_t> {};
// What other plug-ins (the motion tool's devices) ask of a Modbus unit node (Param1): its register
// block write (68), its register read (69) and the unit plug-in's stopped flag (74).
template <>
struct TPinzCodeTraits<68, TPinzBy::ModbusDevice> : TPinzSlots<void, TPinNone, TPinNone, TMBWriteEvent> {};
template <>
struct TPinzCodeTraits<69, TPinzBy::ModbusDevice> : TPinzSlots<void, TPinNone, TPinNone, TMBReadEvent> {};
template <> struct TPinzCodeTraits<74, TPinzBy::ModbusDevice> : TPinzSlots<void, TPinNone, TPinNone, uint8_t> {};
// 1 to the card: Param2 taken as the parent's tree record (see the card plug-in).
template <> struct TPinzCodeTraits<pcmAddDevice, TPinzBy::Card> : TPinzSlots<void, TLinkData, void> {};

// The Modbus unit plug-in's codes, sent by its device plug-in.
// 10: the unit to read; answered with the retry count the device plug-in shows.
template <>
struct TPinzCodeTraits<10, TPinzBy::Unit> : TPinzSlots<TPinNone, TPinNone, TDeviceUnit, int32_t> {};
// 18: a value-log command.
template <>
struct TPinzCodeTraits<18, TPinzBy::Unit> : TPinzSlots<TPinNone, TPinNone, const TLogCommandRecord> {};
// 25: a connection check, Text "1" asks for one.
template <> struct TPinzCodeTraits<25, TPinzBy::Unit> : TPinzSlots<TPinNone, TPinNone, TPinNone> {};
// 72: acquisition halted.
template <> struct TPinzCodeTraits<72, TPinzBy::Unit> : TPinzSlots<TPinNone, TPinNone, TPinNone> {};
// 74: answered with the unit's stopped flag.
template <> struct TPinzCodeTraits<74, TPinzBy::Unit> : TPinzSlots<TPinNone, TPinNone, TPinNone, uint8_t> {};
// 98: Param1 the word written to the register of the I/O Param3 is the unit's own record of;
// answered in Text with what the tag shows.
template <> struct TPinzCodeTraits<98, TPinzBy::Unit> : TPinzSlots<TPinNumber, TPinNone, TIOList> {};

// ---- Typed accessors ----

namespace PinzDetail {
template <class T> auto Slot(void* slot) {
    static_assert(!std::is_same_v<T, TPinNone>, "the code carries nothing in this parameter");
    if constexpr (std::is_same_v<T, TPinNumber>)
        return PinInt(slot);
    else
        return static_cast<T*>(slot);
}
template <class T> auto Copy(void* slot) {
    using TValue = std::remove_const_t<T>;
    const auto* value = Slot<T>(slot);
    return value ? TValue(*value) : TValue{};
}
} // namespace PinzDetail

// A parameter as sent: a pointer to its type, or the integer it carries.
template <int32_t Code, TPinzBy By = TPinzBy::Any> auto PinzParam1(const TPinDevice& command) {
    return PinzDetail::Slot<typename TPinzCodeTraits<Code, By>::Param1>(command.Param1);
}
template <int32_t Code, TPinzBy By = TPinzBy::Any> auto PinzParam2(const TPinDevice& command) {
    return PinzDetail::Slot<typename TPinzCodeTraits<Code, By>::Param2>(command.Param2);
}
template <int32_t Code, TPinzBy By = TPinzBy::Any> auto PinzParam3(const TPinDevice& command) {
    return PinzDetail::Slot<typename TPinzCodeTraits<Code, By>::Param3>(command.Param3);
}
// A record or closure a parameter points to, copied; an empty one when the parameter is null.
template <int32_t Code, TPinzBy By = TPinzBy::Any> auto PinzCopy2(const TPinDevice& command) {
    return PinzDetail::Copy<typename TPinzCodeTraits<Code, By>::Param2>(command.Param2);
}
template <int32_t Code, TPinzBy By = TPinzBy::Any> auto PinzCopy3(const TPinDevice& command) {
    return PinzDetail::Copy<typename TPinzCodeTraits<Code, By>::Param3>(command.Param3);
}
// The keeper's life a registration of a closure (codes 79 and 80) was answered with in Param2
// (KeepClosure); null when nothing keeps the closure.
inline const TKeeperLife* PinzKeeperLife(const TPinDevice& command) {
    return PinzDetail::Slot<const TKeeperLife>(command.Param2);
}
// The receiver's answer in Param3, for the sender.
template <int32_t Code, TPinzBy By = TPinzBy::Any> auto PinzReply(const TPinDevice& command) {
    return PinzDetail::Slot<typename TPinzCodeTraits<Code, By>::Reply>(command.Param3);
}
