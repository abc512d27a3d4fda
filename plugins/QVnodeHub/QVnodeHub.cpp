// The Modbus device plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "NodeHubConst.h"
#include "PinzQV.h"

namespace {
std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>();
}
// Placed below a Modbus master.
bool BelowMaster(const TPinzQV* parent, TTreeNodeType) {
    return PinzParentKindIn(parent, {NodeHub::MasterKindID});
}
} // namespace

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
        .CreateInterface = MakeInterface,
        .IconFromForm = true,
        .Form = {.Caption = NodeHub::FormCaption, .Header = NodeHub::FormHeader},
    };
    return library;
}
