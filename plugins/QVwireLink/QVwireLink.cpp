// The TCP/IP port plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "PinzQV.h"
#include "QVwireLinkConst.h"

// Returns one description of the plug-in, built on the first call and kept until the program ends,
// so callers may hold the reference. C++ makes that first construction safe when threads call at
// the same time.
const TPinzLibrary& PinzLibrary() {
    // Description also serves as TypeText, and IconResource as the form's icon, so changing either
    // constant changes both places.
    static const TPinzLibrary library{
        .KindID = WireLink::KindID,
        .Name = WireLink::Name,
        .Version = WireLink::Version,
        .Description = WireLink::Description,
        .TypeText = WireLink::Description,
        .Date = WireLink::Date,
        .Category = WireLink::Category,
        .TreeRole = WireLink::TreeRole,
        .Placement = PinzDeviceNodeOrNoParent,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .IconResource = WireLink::IconResource,
        .Form = {.Caption = WireLink::FormCaption,
                 .Header = WireLink::FormHeader,
                 .Picture = WireLink::PictureResource,
                 .Icon = WireLink::IconResource,
                 .TextBase = WireLink::InfoFormTextBase},
    };
    return library;
}
