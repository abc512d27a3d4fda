// The motion-card plug-in's constants for the generic shell.
#include "CardLinkConst.h"
#include "ClsInterface.h"
#include "FormUseUnit.h"
#include "PinzQV.h"

namespace {
// Each call makes a new object that the caller owns. The dialog is passed in as a function, so the
// interface needs no knowledge of the form.
std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>(ShowUseUnit);
}
} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = CardLink::KindID,
        .Name = CardLink::Name,
        .Version = CardLink::Version,
        .Description = CardLink::Description,
        .TypeText = CardLink::Description,
        .Date = CardLink::Date,
        .Placement = PinzDeviceNodeOrNoParent,
        .CreateInterface = MakeInterface,
        .IconFromForm = true,
        .Form = {.Caption = CardLink::FormCaption,
                 .Header = CardLink::Name,
                 .Picture = CardLink::PictureResource,
                 .Icon = CardLink::IconResource},
    };
    return library;
}
