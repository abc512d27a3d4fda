// The scripted serial-device plug-in's constants for the generic shell; its units open the tag
// managers of this library.
#include "ClsInterface.h"
#include "FormTagManager.h"
#include "PinzQV.h"
#include "SerialPlayConst.h"

namespace {
std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>(MakeTagTypeManager);
}
} // namespace

const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = SerialPlay::KindID,
        .Name = SerialPlay::Name,
        .Version = SerialPlay::Version,
        .Description = SerialPlay::Description,
        .TypeText = SerialPlay::TypeText,
        .Date = SerialPlay::Date,
        .TreeRole = SerialPlay::TreeRole,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
        .IconFromForm = true,
        .Form = {.Caption = SerialPlay::FormCaption,
                 .Header = SerialPlay::Name,
                 .Picture = SerialPlay::PictureResource,
                 .Icon = SerialPlay::IconResource},
    };
    return library;
}
