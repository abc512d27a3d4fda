/*
 * Manages a parameter's choices and rule sets, and derives its register reference and stop-write
 * test. Rules sit either on the parameter or on its choices, depending on ParamType, so the type
 * has to be set before SetValueAct.
 */
#include "ClsMBParamList.h"

#include "ClsValueActions.h"

TMBParamList::TMBParamList() = default;

TMBParamList::~TMBParamList() {
    ClearValueList();
}

// The entries hold plain pointers, so the rule sets are deleted before the list is cleared.
void TMBParamList::ClearValueList() {
    for (TListTypeValue& entry : ValueList)
        delete entry.Actions;
    ValueList.Clear();
}

void TMBParamList::AddListValue(const std::string& name, int32_t value) {
    auto actions = std::make_unique<TValueActions>();
    actions->SetKind(ActionKind);
    if (ValueList.Add({actions.get(), name, value}) >= 0)
        actions.release();
}

// The read function decides before the write function: R 3 with address 100 gives 400100, R 4
// gives 300100.
void TMBParamList::SetModbusNo() {
    static constexpr int32_t ReadBase[] = {0, 0, 100000, 400000, 300000};
    if (R != 0)
        ModbusNo = (R >= 1 && R <= 4 ? ReadBase[R] : 0) + Address;
    else if (W == 1)
        ModbusNo = Address;
    else if (W == 2)
        ModbusNo = 400000 + Address;
    else
        ModbusNo = W != 0 ? Address : 0;
}

// The kind is stored first because AddListValue gives it to choices added later. Kind 0 leaves
// existing rule sets as they are.
void TMBParamList::SetValueAct(uint32_t kind) {
    ActionKind = kind;
    if (kind == 0)
        return;
    // A List or Bool keeps its rules on its choices.
    if (ParamType != dtList && ParamType != dtBool) {
        if (!ValueActions) {
            FOwnActions = std::make_unique<TValueActions>();
            ValueActions = FOwnActions.get();
        }
        ValueActions->SetKind(kind);
        return;
    }
    for (TListTypeValue& entry : ValueList)
        entry.Actions->SetKind(kind);
}

// Frees the own set first; the shared one must outlive its use here.
void TMBParamList::ShareActions(TValueActions* actions) {
    FOwnActions.reset();
    ValueActions = actions;
}

int32_t TMBParamList::NormaliseSigType(int32_t sigType) {
    switch (sigType) {
    case 0:
    case 1:
    case 10:
        return 0;
    case 2:
    case 3:
    case 11:
        return 1;
    case 4:
    case 12:
        return 2;
    default:
        return sigType;
    }
}

bool TMBParamList::IsStopWrite(uint16_t value) const {
    if (!StopItem)
        return false;
    if (StopValues.empty())
        return true;
    // With mask 0x0F and stop value 1, a write of 0x21 matches, as its masked bits are 1.
    for (uint16_t v : StopValues)
        if ((value & StopMask) == v)
            return true;
    return false;
}
