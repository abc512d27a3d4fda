// The Modbus master plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "FormMbmInfo.h"
#include "PinzQV.h"

namespace {
// The node type plays no part; without a parent the plug-in cannot be placed.
bool BelowPort(const TPinzQV* parent, TTreeNodeType) {
    return parent && PinzParentKindIn(parent, {0, 1, 14});
}
} // namespace

const TPinzLibrary& PinzLibrary() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. The designated initialisers must follow the declaration order of the fields.
    static const TPinzLibrary library{
        .KindID = 2,
        .Name = "Modbus Master",
        .Description = "Modbus Master Plugin Library",
        .TypeText = "Modbus Master Plugin Library",
        .Date = "2016.07.15",
        .Category = 0,
        .TreeRole = 1,
        .Placement = BelowPort,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .Form = {.Caption = "ModBus Master", .Header = "  MODBUS Network Architecture"},
        .CreateForm = MakeMbmInfoForm,
    };
    return library;
}
