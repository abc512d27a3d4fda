// The graph view plug-in's constants for the generic shell.
#include "ClsInterface.h"
#include "PinzQV.h"
#include "PlotPaneConst.h"

// Gives the shell one constant record that describes the plug-in: its identity, where it may stand
// in the tree, the factory for its ClsInterface, and the captions and pictures of its form.
const TPinzLibrary& PinzLibrary() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const TPinzLibrary library{
        .KindID = PlotPane::KindID,
        .Name = PlotPane::Name,
        .Version = PlotPane::Version,
        .Description = PlotPane::Description,
        .TypeText = PlotPane::TypeText,
        .Date = PlotPane::Date,
        .Category = PlotPane::Category,
        .TreeRole = PlotPane::TreeRole,
        .MaxChild = PlotPane::MaxChild,
        .Placement = PinzViewOrNoParent,
        .CreateInterface = MakePinzInterface<ClsInterface>,
        .IconResource = PlotPane::IconResource,
        .Form = {.Caption = PlotPane::FormCaption,
                 .Header = PlotPane::FormHeader,
                 .Picture = ":/QVplotPane/picture.png",
                 .Icon = PlotPane::IconResource,
                 .TextBase = PlotPane::InfoFormTextBase},
    };
    return library;
}
