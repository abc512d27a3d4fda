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
// What other plug-ins ask of a unit node (its tags, its closures, its stopped flag, codes 67, 68,
// 69 and 74): PinzCodes.h, since their records are the contract's.
static_assert(NodeHub::cdIOList == 67 && NodeHub::cdMBWrite == 68 && NodeHub::cdWriteCall == 69 &&
              NodeHub::cdHostValue74 == 74);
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
