/*
 * Connects the plug-in's property rows with the grid window it owns. Connect creates the window or
 * takes over the present one, places it under the host, wires it through Link and fills in the
 * interval and bounds; Disconnect stops it and deletes it. Bounds flow both ways: ShowBounds
 * copies the window's geometry into the rows, and ApplyRow moves or resizes the window from an
 * edited row. The window pointer is a QPointer and can become null when the window is freed
 * elsewhere, so methods test it before use.
 */
#include "ClsInterface.h"

#include "FormGridView.h"
#include "QVNumText.h"
#include "QVViewContract.h"
#include "TablePaneConst.h"

using namespace TablePane;

namespace {
// An entry's position is its row index, so the order must match the row constants. Left, Top,
// Width and Height have to stay next to each other, because EditsWindow and ApplyRow test for the
// range rowLeft to rowHeight.
constexpr TViewPropRow GridRows[PropertyCount] = {
    {ptCategory, "General", "", 0},    {ptEdit, "Name", TablePane::Name, 0},
    {ptReadRunOut, "About", "...", 0}, {ptEdit, "Left", "0", 0},
    {ptEdit, "Top", "0", 0},           {ptEdit, "Width", "0", 0},
    {ptEdit, "Height", "0", 0},        {ptReadEdit, "ID", "", 0},
    {ptCategory, "Config", "", 1},     {ptEdit, "Update Interval", IntervalDefault, 1}};

constexpr TViewPinzKind GridKind{.KindID = KindID,
                                 .LanguageSection = LanguageSection,
                                 .Rows = GridRows,
                                 .RowName = rowName,
                                 .RowAbout = rowAbout,
                                 .RowID = rowID,
                                 .RowInterval = rowInterval,
                                 .IntervalDefaultMs = IntervalDefaultMs,
                                 .CommandsWithoutWindow = false};
} // namespace

ClsInterface::ClsInterface() : TViewPinzInterface(GridKind) {}

ClsInterface::~ClsInterface() {
    DeleteWindow();
}

TfrmGridView* ClsInterface::Window() const {
    return window.data();
}

// A window that exists already is told of the new owner here; one created later gets it in Link.
void ClsInterface::Bind(TPinzQV* owner) {
    TPinzInterface::Bind(owner);
    if (window)
        window->SetOwnerPlugin(owner);
}

void ClsInterface::ShowBounds() {
    TfrmGridView* w = Window();
    if (!w)
        return;
    const QRect bounds = w->geometry();
    Prop(rowLeft)->SetValue(std::to_string(bounds.left()));
    Prop(rowTop)->SetValue(std::to_string(bounds.top()));
    Prop(rowWidth)->SetValue(std::to_string(bounds.width()));
    Prop(rowHeight)->SetValue(std::to_string(bounds.height()));
}

// Needs a window. It may run repeatedly for the same window, so the earlier bounds connection is
// dropped first; otherwise each move would call ShowBounds once more per run.
void ClsInterface::Link() {
    // Left, Top, Width and Height show where the window is, however it got there; the host's
    // panel repaints them on the window's layout-change report.
    QObject::disconnect(boundsLink);
    boundsLink =
        QObject::connect(window.data(), &TFormRUI::PosChanged, window.data(), [this] { ShowBounds(); });
    window->SetOwnerPlugin(Owner);
    // OnActive and Owner are read when the window is activated, not when the closure is stored, so
    // later changes to them take effect.
    window->OnActivate = [this] {
        if (OnActive)
            OnActive(Owner);
    };
    window->SetResultClosure(ResultClosure());
}

void ClsInterface::CreateWithoutOwner() {
    if (!window)
        window = new TfrmGridView(nullptr);
    Link();
}

void ClsInterface::DeleteWindow() {
    delete window.data();
    window.clear();
}

// The record may be null. Its wMode word serves both directions: it brings the requested mode in
// and carries the window pointer out, so the mode has to be read before the end of this method
// overwrites it.
int ClsInterface::Connect(void* argument) {
    auto* record = static_cast<TViewConnectRecord*>(argument);
    QWidget* host = Owner ? Owner->FormParent : nullptr;
    if (!window) {
        const intptr_t mode =
            record ? reinterpret_cast<intptr_t>(record->Word[TViewConnectRecord::wMode]) : 0;
        // A docked window also goes into the wWindow word. Other windows get the host as parent on
        // construction.
        if (record && mode == TViewConnectRecord::cmDocked) {
            window = new TfrmGridView(nullptr);
            window->RunMode = int32_t(mode);
            window->setParent(host);
            window->SetClientAlign(true);
            record->Word[TViewConnectRecord::wWindow] = window.data();
        } else {
            window = new TfrmGridView(host);
        }
    }
    // This applies when a window from an earlier call or from CreateWithoutOwner meets a different
    // host. The alignment is set again because the parent it refers to has changed.
    if (window->parentWidget() != host) {
        window->setParent(host);
        if (window->ClientAlign())
            window->SetClientAlign(true);
    }
    // Qt hides a widget when its parent changes, so showing it has to follow the setParent calls.
    window->show();
    Link();
    // A text that is no number gives the default interval, as an edit of the item does.
    window->SetUpdateInterval(TextToIntDef(Prop(rowInterval)->Value, IntervalDefaultMs));
    if (record)
        record->Word[TViewConnectRecord::wMode] = window.data();
    // Placement done before Link had no bounds connection for a new window, so the rows are filled
    // once by hand.
    ShowBounds();
    window->SetConnected();
    return 1;
}

void ClsInterface::Disconnect() {
    if (!window)
        return;
    // Stopping comes first, while the window still exists.
    window->DAQStop();
    DeleteWindow();
}

bool ClsInterface::EditsWindow(int index) const {
    return (index >= rowLeft && index <= rowHeight) || TViewPinzInterface::EditsWindow(index);
}

// One row changes one part of the rectangle. With left 10 and width 200, a Left of 50 moves the
// window and keeps the width at 200, while a Width of 50 keeps the left edge at 10. Text that is
// no number gives 0 for a position and 100 for a size.
void ClsInterface::ApplyRow(TfrmGridView& w, int index, const std::string& value) {
    if (index < rowLeft || index > rowHeight)
        return TViewPinzInterface::ApplyRow(w, index, value);
    QRect bounds = w.geometry();
    switch (index) {
    case rowLeft:
        bounds.moveLeft(TextToIntDef(value, 0));
        break;
    case rowTop:
        bounds.moveTop(TextToIntDef(value, 0));
        break;
    case rowWidth:
        bounds.setWidth(TextToIntDef(value, 100));
        break;
    default:
        bounds.setHeight(TextToIntDef(value, 100));
        break;
    }
    w.setGeometry(bounds);
}

void ClsInterface::RenameRows() {
    const std::vector<std::string>& texts = LanguageTexts();
    const std::pair<int, int> names[] = {
        {rowGeneral, txGeneral}, {rowName, txName},     {rowAbout, txAbout},
        {rowLeft, txLeft},       {rowTop, txTop},       {rowWidth, txWidth},
        {rowHeight, txHeight},   {rowConfig, txConfig}, {rowInterval, txInterval}};
    // A short section renames what it holds; the other rows keep their names.
    for (const auto& [row, n] : names)
        if (n < int(texts.size()))
            Prop(row)->SetName(texts[size_t(n)]);
}
