/*
 * Joins the host's plug-in interface to the graph panel. Constant tables describe the property
 * rows and the plug-in's kind to the base class, and the methods pass connecting, disconnecting
 * and layout reading on to the panel or its window. Bind gives the panel its owner and callbacks.
 */
#include "ClsInterface.h"

#include "ClsRuiLineGraph.h"
#include "ClsTrace.h"
#include "FormViewer.h"
#include "PlotPaneConst.h"
#include "QVViewContract.h"

using namespace PlotPane;

namespace {
// The order matters: RenameRows names row j from text PropertyTextBase + j, so a row inserted here
// also shifts which language text each later row gets.
constexpr TViewPropRow GraphRows[PropertyCount] = {
    {ptCategory, "General", "", 0},    {ptEdit, "Name", PlotPane::Name, 0},
    {ptReadRunOut, "About", "...", 0}, {ptReadEdit, "ID", "", 0},
    {ptCategory, "Config", "", 1},     {ptEdit, "Update Interval", IntervalDefault, 1}};

constexpr TViewPinzKind GraphKind{.KindID = KindID,
                                  .LanguageSection = LanguageSection,
                                  .Rows = GraphRows,
                                  .RowName = rowName,
                                  .RowAbout = rowAbout,
                                  .RowID = rowID,
                                  .RowInterval = rowInterval,
                                  .IntervalDefaultMs = IntervalDefaultMs,
                                  .CommandsWithoutWindow = true};
} // namespace

ClsInterface::ClsInterface() : TViewPinzInterface(GraphKind), panel(std::make_unique<TClsRuiLineGraph>()) {}

ClsInterface::~ClsInterface() {
    // Destroys the panel while this object's other members and its base still exist, since the
    // panel's callbacks refer back to them.
    panel.reset();
}

TfrmViewer* ClsInterface::Window() const {
    return panel->Window();
}

void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    panel->Owner = owner;
    panel->OnActivate = [this] {
        // Tested at the time of the call, so a handler set or cleared after Bind is respected.
        if (OnActive)
            OnActive(Owner);
    };
    panel->OnResult = ResultClosure();
}

void ClsInterface::ReadLayout(TfrmViewer& window, pugi::xml_node node) {
    // A null node or one without children is skipped, which leaves the window as it is.
    if (node && node.first_child())
        window.ReadLayout(node);
}

int ClsInterface::Connect(void* argument) {
    // The cast checks nothing: the caller must pass a pointer to a TViewConnectRecord.
    return panel->Connect(static_cast<TViewConnectRecord*>(argument));
}

void ClsInterface::Disconnect() {
    panel->DeleteWindow();
}

void ClsInterface::CreateWithoutOwner() {
    panel->CreateWithoutOwner();
}

void ClsInterface::RenameRows() {
    const std::vector<std::string>& texts = LanguageTexts();
    if (texts.empty())
        return;
    for (int j = 0; j < PropertyCount; ++j) {
        const size_t n = size_t(PropertyTextBase + j);
        if (n >= texts.size()) {
            // A short section renames what it holds; the other rows keep their names.
            QV_TRACE(3, "ClsInterface::RenameItems", "language section %s holds %d texts", LanguageSection,
                     int(texts.size()));
            return;
        }
        Prop(j)->SetName(texts[n]);
    }
}
