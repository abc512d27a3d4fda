// The motion tool's constants for the generic shell.
#include "ClsInterface.h"
#include "PinzQV.h"

// The static is built on the first call and shared by later ones, so the returned reference stays
// valid and callers need not copy or free it.
const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = Travicon::KindID,
        .Name = Travicon::Name,
        .Description = "opKinara Configure",
        .TypeText = "opKinara Configure",
        .Date = "2016.01.14",
        .Category = 2,
        .TreeRole = 3,
        .MaxChild = 1,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakePinzInterface<ClsInterface>,
    };
    return library;
}
