// The Modbus device plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "NodeHubConst.h"
#include "PinzQV.h"

namespace {
// Placed below a Modbus master.
bool BelowMaster(const TPinzQV* parent, TTreeNodeType) {
    // The node type is ignored: the parent's kind alone decides, and MasterKindID (2) is the one
    // kind listed.
    return PinzParentKindIn(parent, {NodeHub::MasterKindID});
}
} // namespace

// Every call returns the same object, built on the first call, so callers may keep the reference.
// The initializers must follow the order in which TPinzLibrary declares its members, or the code
// does not compile.
const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = NodeHub::KindID,
        .Name = NodeHub::Name,
        .Version = NodeHub::Version,
        .Description = NodeHub::Description,
        .TypeText = NodeHub::Description,
        .Date = NodeHub::Date,
        .Category = NodeHub::Category,
        .TreeRole = NodeHub::TreeRole,
        .Placement = BelowMaster,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .IconFromForm = true,
        .Form = {.Caption = NodeHub::FormCaption,
                 .Header = NodeHub::FormHeader,
                 .TextBase = NodeHub::InfoFormTextBase},
    };
    return library;
}
