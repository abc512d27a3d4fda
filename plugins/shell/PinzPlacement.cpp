/*
 * Placement predicates that look only at the parent and the node type and change nothing, so they
 * can be asked before a plug-in object exists.
 */
#include "PinzQV.h"

bool PinzAccepts(const TPinzLibrary& library, const TPinzQV* parent, TTreeNodeType type) {
    return type == ntFree || (library.Placement && library.Placement(parent, type));
}

bool PinzParentKindIn(const TPinzQV* parent, std::initializer_list<int32_t> kinds) {
    if (!parent)
        return false;
    // An empty list of kinds matches no parent.
    for (const int32_t kind : kinds)
        if (parent->KindID == kind)
            return true;
    return false;
}

bool PinzParentCategoryIs(const TPinzQV* parent, int32_t category) {
    return parent && parent->Category == category;
}

bool PinzEveryPlacement(const TPinzQV*, TTreeNodeType) {
    return true;
}

bool PinzDeviceNodeOrNoParent(const TPinzQV* parent, TTreeNodeType type) {
    // The device node type passes with or without a parent, while ntNoParent is refused as soon as
    // a parent is given.
    return type == ntDevice || (!parent && type == ntNoParent);
}

bool PinzViewOrNoParent(const TPinzQV* parent, TTreeNodeType type) {
    return type == ntView || (!parent && type == ntNoParent);
}

bool PinzParentOfCategory0(const TPinzQV* parent, TTreeNodeType) {
    return PinzParentCategoryIs(parent, 0);
}
