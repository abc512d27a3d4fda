// The pass-through plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "PinzQV.h"
#include "TapConstants.h"

// The table is a function-local static: it is built on the first call, and each caller gets a
// reference to that same object, which lasts until the program ends. The description constant
// fills two fields, Description and TypeText.
const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = TapNode::KindID,
        .Name = TapNode::Name,
        .Version = TapNode::Version,
        .Description = TapNode::Description,
        .TypeText = TapNode::Description,
        .Date = TapNode::Date,
        .Category = TapNode::Category,
        .TreeRole = TapNode::TreeRole,
        .Placement = PinzParentOfCategory0,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .IconFromForm = true,
        .Form = {.Caption = TapNode::FormCaption,
                 .Header = TapNode::FormHeader,
                 .Picture = TapNode::PictureResource,
                 .Icon = TapNode::IconResource},
    };
    return library;
}
