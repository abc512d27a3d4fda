// The grid view plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "PinzQV.h"
#include "TablePaneConst.h"

// Gives the generic shell one record with the plug-in's identity, its place in the tag tree, the
// factory for its interface object and the contents of its information form. The record is a
// function-local static, built on the first call, so each caller gets a reference to the same
// object.
const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = TablePane::KindID,
        .Name = TablePane::Name,
        .Version = TablePane::Version,
        .Description = TablePane::Description,
        .TypeText = TablePane::TypeText,
        .Date = TablePane::Date,
        .Category = TablePane::Category,
        .TreeRole = TablePane::TreeRole,
        .MaxChild = TablePane::MaxChild,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .IconResource = TablePane::IconResource,
        .Form = {.Caption = TablePane::FormCaption,
                 .Header = TablePane::FormHeader,
                 .Picture = ":/QVtablePane/picture.png",
                 .Icon = TablePane::IconResource,
                 .TextBase = TablePane::txInfoForm},
    };
    return library;
}
