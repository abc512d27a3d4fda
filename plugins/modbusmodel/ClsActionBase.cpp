#include "ClsActionBase.h"

#include "ClsDeviceBase.h"

__TParamValues* TActionBase::FindItem(int index) const {
    if (!Groups || !Model)
        return nullptr;
    const int row = index + Model->RowBase;
    for (__TParamValues* g : *Groups) {
        if (!g->Param)
            continue;
        if (g->Param->RowIndex == row)
            return g;
        if (g->Param->RowIndex > row)
            break;
    }
    return nullptr;
}

TIOList* TActionBase::FindIOList(const __TParamValues* group) const {
    if (!group || !IOList || !IOAccess.Value)
        return nullptr;
    for (TIOList* io : *IOList)
        if (IOAccess.Value(io) == &group->Value)
            return io;
    return nullptr;
}
