// The Modbus unit plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "NodeCellConst.h"
#include "PinzQV.h"

namespace {
// Created by the device plug-in only, free-standing (node type 5, which the shell accepts).
bool NoTreePlacement(const TPinzQV*, TTreeNodeType) {
    return false;
}
} // namespace

const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = NodeCell::KindID,
        .Name = NodeCell::Name,
        .Version = NodeCell::Version,
        .Description = NodeCell::Description,
        .TypeText = NodeCell::Description,
        .Date = NodeCell::Date,
        .Placement = NoTreePlacement,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .Form = {.Caption = NodeCell::FormCaption, .Header = NodeCell::Name},
    };
    return library;
}
