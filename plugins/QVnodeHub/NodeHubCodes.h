// What the Modbus device plug-in reads of the codes whose records are its own (the traits of the
// other codes are in PinzCodes.h).
#pragma once
#include "ClsDeviceXML.h"
#include "ClsHubUnit.h"
#include "ClsInterface.h"
#include "NodeHubConst.h"
#include "PinzCodes.h"

// 37: Param1 the device tree, Param2 and Param3 the host's bound calls, kept as they are.
template <>
struct TPinzCodeTraits<NodeHub::cdOwner37, TPinzBy::ModbusDevice>
    : TPinzSlots<TDeviceTree, const TOwnerInfo, const TOwnerInfo> {};
// 38: Param2 the host's bound call.
template <>
struct TPinzCodeTraits<NodeHub::cdOwner38, TPinzBy::ModbusDevice>
    : TPinzSlots<QWidget, const TOwnerInfo, TPinNone> {};
// 79: a unit's write-state notifier.
template <>
struct TPinzCodeTraits<NodeHub::cdWriteState, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, const TWriteStateEvent> {};
// 80: a unit's notice of a full row refresh.
template <>
struct TPinzCodeTraits<NodeHub::cdRowsRefreshed, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, const TRowsRefreshedEvent> {};
// 121: the host's parameter-copy closure.
template <>
struct TPinzCodeTraits<NodeHub::cdParamCopy, TPinzBy::ModbusDevice>
    : TPinzSlots<TPinNone, TPinNone, const TParamCopyEvent> {};

// 10: the nodes of a device node's units, in unit order.
template <>
struct TPinzCodeTraits<NodeHub::cdUnitNodes, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, const TUnitNodes> {};
// What other plug-ins ask of a unit node (Param1): its tags, its closures, its stopped flag.
template <>
struct TPinzCodeTraits<NodeHub::cdIOList, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, TPinNone, TTList<TIOList*>> {};
template <>
struct TPinzCodeTraits<NodeHub::cdMBWrite, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, TPinNone, TMBWriteEvent> {};
template <>
struct TPinzCodeTraits<NodeHub::cdWriteCall, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, TPinNone, TMBReadEvent> {};
// 74: the unit plug-in's stopped flag.
template <>
struct TPinzCodeTraits<NodeHub::cdHostValue74, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, TPinNone, uint8_t> {};
template <>
struct TPinzCodeTraits<NodeHub::cdWritePropValue, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, TPinNone, TWritePropValueEvent> {};
template <>
struct TPinzCodeTraits<NodeHub::cdWritePropValueAction, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, TPinNone, TWritePropValueActionEvent> {};
// 109: the range of the row Text names.
template <>
struct TPinzCodeTraits<NodeHub::cdRowRange, TPinzBy::ModbusDevice>
    : TPinzSlots<void, TPinNone, TPinNone, TRowRange> {};
