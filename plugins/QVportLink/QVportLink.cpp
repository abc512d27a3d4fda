// The RS-232 port plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "FormComInfo.h"
#include "PinzQV.h"
#include "QVportLinkConst.h"

namespace {
// The form gets no owner, as the constructor's default is null, and goes back as the generic type
// that CreateForm expects.
TfrmInfo* MakeForm(const TPinzLibrary& library) {
    return new TfrmComInfo(library);
}
} // namespace

const TPinzLibrary& PinzLibrary() {
    // Built on the first call and kept until the program ends, so each caller gets a reference to
    // the same object.
    static const TPinzLibrary library{
        .KindID = QVportLink::KindId,
        .Name = QVportLink::Name,
        .Version = QVportLink::Version,
        .Description = QVportLink::Description,
        .TypeText = QVportLink::TypeText,
        .Date = QVportLink::Date,
        .Category = QVportLink::Category,
        .TreeRole = QVportLink::NodeClass,
        .Placement = PinzDeviceNodeOrNoParent,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .Form = {.Caption = "Information", .Header = "  Serial Port(RS-232) Information"},
        .CreateForm = MakeForm,
    };
    return library;
}
