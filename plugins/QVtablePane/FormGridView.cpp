/*
 * Creates the grid window, wires its signals and turns keys, mouse events and drops into calls on
 * the row, write and host methods. The tree's events come first to eventFilter, which hands keys
 * to HandleGridKey and mouse events to HandleGridMouse; returning true keeps an event from the
 * tree. In a design host, left and right presses go on to the parent widget instead of working the
 * cells. Texts come from FTexts by number, with built-in fallbacks until SetLanguage fills it.
 * Teardown has a fixed order: the run stops, then the worker, the tree, the rows and the map
 * reader go.
 */
#include "FormGridView.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <pugixml.hpp>

#include "ClsGridDelegate.h"
#include "ClsGridTreeView.h"
#include "ClsReadMapFile.h"
#include "ClsTagTree.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVIOList.h"
#include "ClsViewWorker.h"
#include "QVLocalArea.h"

using namespace TablePane;

namespace {

// The menu owns the new action; the object name lets it be found with findChild.
QAction* MenuItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

// The pictures of the move items: an arrow up (0) or down (1).
QIcon ArrowPicture(bool down) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2E, 0x6E, 0xC8));
    // The tip is at (8, 3) and the base runs from x 2 to 14 at y 11. The down arrow mirrors this
    // about y 8, so 3 becomes 13 and 11 becomes 5.
    const QPointF up[3] = {{8, 3}, {14, 11}, {2, 11}};
    const QPointF dn[3] = {{8, 13}, {14, 5}, {2, 5}};
    p.drawPolygon(down ? dn : up, 3);
    return QIcon(pixmap);
}

} // namespace

namespace {
// Used while FTexts has no entry for the hint, which is the case when BuildGrid runs in the
// constructor.
constexpr const char* EmptyGridHint = "No tags yet. Stop acquisition (Run), then drag tags from DAQ List into the grid.";
} // namespace

TfrmGridView::TfrmGridView(QWidget* owner)
    : TFormRUI(owner), FMapReader(std::make_unique<TReadMapFile>()),
      FWorker(std::make_unique<TViewWorker>()) {
    // Counting starts at 1 and a number is not used again in the process, so a token of a closed
    // window does not match a later one, as a reused address could.
    static uint64_t tokens = 0;
    FToken = ++tokens;
    setObjectName("frmGridView");
    resize(300, 300);
    SetCaption(Name);
    QV_TRACE(0, "TfrmGridView::FormCreate", "Grid Parent : %x", unsigned(reinterpret_cast<uintptr_t>(owner)));
    BuildGrid();
    BuildMenus();
    // Both timers are only set up here; DAQRun starts them and DAQStop stops them.
    TimerAlarm = new QTimer(this);
    TimerAlarm->setObjectName("TimerAlarm");
    TimerAlarm->setInterval(AlarmIntervalMs);
    connect(TimerAlarm, &QTimer::timeout, this, [this] { TimerAlarmTimer(); });
    TimerUpdate = new QTimer(this);
    TimerUpdate->setObjectName("TimerUpdate");
    TimerUpdate->setInterval(CellUpdateIntervalMs);
    connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(); });
    ShowBuiltControls();
}

TfrmGridView::~TfrmGridView() {
    OnPosChanged = nullptr;
    // Must come while the worker, the model and the menu actions still exist, since stopping a run
    // uses all three.
    StopAndDisconnect();
    FWorker.reset();
    // The grid goes before the rows it shows.
    vst->removeEventFilter(this);
    // The filters come off and vst becomes null because deleting the tree can still send events,
    // and eventFilter would otherwise use a tree that is half destroyed.
    vst->viewport()->removeEventFilter(this);
    delete vst;
    vst = nullptr;
    while (!FRows.empty()) {
        // The reader lets go of a row's I/O before the row itself is destroyed, from the last row
        // to the first.
        FMapReader->Delete(FRows.back()->IO());
        FRows.pop_back();
    }
    FMapReader.reset();
}

void TfrmGridView::BuildGrid() {
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    vst = new TGridTreeView(ClientArea());
    vst->setObjectName("vst");
    vst->setRootIsDecorated(false);
    vst->setUniformRowHeights(false);
    vst->setItemsExpandable(false);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setAllColumnsShowFocus(true);
    vst->setAcceptDrops(true);
    // Drag and drop events arrive at the viewport, so it has to accept drops as well as the tree.
    vst->viewport()->setAcceptDrops(true);
    vst->setDragDropMode(QAbstractItemView::DropOnly);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    vst->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::DoubleClicked);
    vst->setTabKeyNavigation(true);
    QFont font("Tahoma");
    font.setPointSize(8);
    vst->setFont(font);
    QPalette palette = vst->palette();
    palette.setColor(QPalette::Base, QColor::fromRgb(GridBackground));
    palette.setColor(QPalette::Text, Qt::white);
    vst->setPalette(palette);
    Rows = new TGridRowModel(FRows, FLook, this);
    Rows->CanEdit = [this](const TLinkIOData2& row) { return CanEditValue(row); };
    vst->setModel(Rows);
    ShowEmptyHint(vst->viewport(), Rows, Text(txEmptyGrid, EmptyGridHint));
    // Gives the first and last row in view. With no row at the top it answers -1, -1; when the
    // rows end above the lower edge, the last row counts as the bottom, so 5 rows in a tall window
    // give 0 and 4.
    Rows->ShownRows = [this]() -> std::pair<int, int> {
        const int top = vst->indexAt(QPoint(0, 0)).row();
        if (top < 0)
            return {-1, -1};
        const int bottom = vst->indexAt(QPoint(0, vst->viewport()->height() - 1)).row();
        return {top, bottom < 0 ? RowCount() - 1 : bottom};
    };
    Cells = new TGridDelegate(FLook, this);
    vst->setItemDelegate(Cells);
    QHeaderView* header = vst->header();
    header->setFixedHeight(HeaderHeight);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(false);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setHighlightSections(false);
    // Done before sectionResized is connected, so the starting widths are not reported as a change
    // of the layout.
    for (int i = 0; i < ColumnCount; ++i)
        SetColumnWidth(i, ColumnWidths[i]);
    layout->addWidget(vst);

    // A typed value is written once the in-place editor has closed.
    connect(Rows, &TGridRowModel::ValueTyped, this, [this](int row, const QString& text) {
        // The call is queued, and rows may be moved or deleted before it runs. The row's id is
        // therefore kept, and its current number is looked up through Node later. A bad row gives
        // id 0, which matches nothing because ids start at 1.
        const uint64_t id = row >= 0 && row < RowCount() ? Row(row)->Id : 0;
        QMetaObject::invokeMethod(
            this,
            [this, id, text] {
                for (const auto& r : FRows)
                    if (r->Id == id)
                        ValueTyped(r->Node, text.toStdString());
            },
            Qt::QueuedConnection);
    });
    connect(vst, &QTreeView::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(vst->viewport()->mapToGlobal(pos)); });
    connect(header, &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu2->popup(vst->header()->mapToGlobal(pos)); });
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { HeaderClicked(section); });
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Hiding a column reports size 0; skipping it keeps the stored width for when the column
        // is shown again. A size equal to the stored one comes from SetColumnWidth and is no user
        // change.
        if (column < 0 || column >= ColumnCount || size <= 0 || size == FColumnWidths[column])
            return;
        FColumnWidths[column] = size;
        // While a layout is being read the width is stored but not reported, as it comes from the
        // project and not from the user.
        if (!FLayoutReading)
            ReportChange();
    });
    // Keys arrive at the tree, mouse events and drops at its viewport, so both need the filter.
    vst->installEventFilter(this);
    vst->viewport()->installEventFilter(this);
}

// The captions set here stay until SetLanguage finds a text for the item. The actions are
// connected to triggered, which setChecked does not emit, so ticking miUpdate from code does not
// run ShowUpdateSwitched.
void TfrmGridView::BuildMenus() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    PopupMenu1->setStyleSheet(OfficeMenuStyle());
    IO1 = MenuItem(PopupMenu1, "IO1", "Delete");
    IO2 = MenuItem(PopupMenu1, "IO2", "Delete");
    PopupMenu1->addSeparator();
    miUpdate = MenuItem(PopupMenu1, "miUpdate", "Delete");
    miUpdate->setCheckable(true);
    miUpdate->setChecked(true);
    miInitValue = MenuItem(PopupMenu1, "miInitValue", "Delete");
    PopupMenu1->addSeparator();
    N3 = MenuItem(PopupMenu1, "N3", QString::fromUtf8("\uD655\uC7A5\uD558\uAE30"));
    N3->setIcon(ArrowPicture(false));
    N3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    // With this context the shortcut belongs to the menu and not to the grid, where Ctrl+Up and
    // Ctrl+Down are handled by HandleGridKey.
    N3->setShortcutContext(Qt::WidgetShortcut);
    N4 = MenuItem(PopupMenu1, "N4", QString::fromUtf8("\uD655\uC7A5\uD558\uAE30"));
    N4->setIcon(ArrowPicture(true));
    N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    N4->setShortcutContext(Qt::WidgetShortcut);
    PopupMenu1->addSeparator();
    miRowColour = MenuItem(PopupMenu1, "miRowColour", QString::fromUtf8("\uD589 \uC0C9\uC0C1..."));
    miDefaultRowColour =
        MenuItem(PopupMenu1, "miDefaultRowColour", QString::fromUtf8("\uAE30\uBCF8 \uD589 \uC0C9\uC0C1"));
    connect(IO1, &QAction::triggered, this, [this] { DeleteSelectedRows(); });
    connect(IO2, &QAction::triggered, this, [this] { DeleteAllRows(); });
    connect(miUpdate, &QAction::triggered, this, [this] { ShowUpdateSwitched(); });
    connect(miInitValue, &QAction::triggered, this, [this] { ResetStatistics(); });
    connect(N3, &QAction::triggered, this, [this] { MoveSelectedRowsUp(); });
    connect(N4, &QAction::triggered, this, [this] { MoveSelectedRowsDown(); });
    connect(miRowColour, &QAction::triggered, this, [this] { OnRowColour(); });
    connect(miDefaultRowColour, &QAction::triggered, this, [this] { OnDefaultRowColour(); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    PopupMenu2->setStyleSheet(OfficeMenuStyle());
    miColumnSelect = MenuItem(PopupMenu2, "miColumnSelect", "Column Select");
    connect(miColumnSelect, &QAction::triggered, this, [this] { OnColumnSelect(); });
}

void TfrmGridView::SetColumnWidth(int column, int width) {
    // Stored first, so that the sectionResized handler sees an equal width and reports nothing.
    FColumnWidths[column] = width;
    vst->setColumnWidth(column, width);
}

// Only a missing entry gives the fallback; an entry that is present but empty is returned empty.
QString TfrmGridView::Text(int n, const char* fallback) const {
    return HasText(n) ? QString::fromStdString(FTexts[size_t(n)]) : QString::fromUtf8(fallback);
}

// The tick of the menu item is itself the setting; no other field holds it.
bool TfrmGridView::ShowUpdate() const {
    return miUpdate->isChecked();
}

void TfrmGridView::SetLanguage(pugi::xml_node root) {
    ApplyViewCharset(vst, GetLocalArea());
    FTexts.clear();
    // A text is known only by its position in the section, so the order of the elements matters
    // and an empty element still takes up a number.
    for (pugi::xml_node text : root.child(LanguageSection).children())
        FTexts.push_back(text.text().get());
    // Captions already shown stay as they are, while later calls of Text use their fallbacks.
    if (FTexts.empty())
        return;
    SetRuiCaption(FTexts[0]);
    FHost.RepaintViewNode();
    for (int column = 0; column < ColumnCount; ++column)
        if (HasText(ColumnTexts[column]))
            Rows->SetHeader(column, Text(ColumnTexts[column], ""));
    const std::pair<QAction*, int> items[] = {{IO1, txDeleteSelected},
                                              {IO2, txDeleteAll},
                                              {miUpdate, txShowUpdate},
                                              {miInitValue, txInitValues},
                                              {N3, txMoveUp},
                                              {N4, txMoveDown},
                                              {miRowColour, txRowColour},
                                              {miDefaultRowColour, txDefaultRowColour},
                                              {miColumnSelect, txColumnSelect}};
    // A list that is too short leaves the remaining items with their old captions.
    for (const auto& [item, n] : items)
        if (HasText(n))
            item->setText(Text(n, ""));
    ShowEmptyHint(vst->viewport(), vst->model(), Text(txEmptyGrid, EmptyGridHint));
}

void TfrmGridView::SetTagTree(QAbstractItemView* tree) {
    // Held in a QPointer, so TagTree returns null once the tree has been destroyed.
    FTagTree = tree;
}

QAbstractItemView* TfrmGridView::TagTree() const {
    return FTagTree.data();
}

void TfrmGridView::SelectViewNode() {
    FHost.SelectViewNode(this);
}

void TfrmGridView::ReportChange() {
    FHost.ReportChange();
}

// A press on the frame has the same effect as one in the grid, which HandleGridMouse treats with
// the same three steps.
void TfrmGridView::FramePressed() {
    raise();
    SelectViewNode();
    if (OnActivate)
        OnActivate();
}

void TfrmGridView::closeEvent(QCloseEvent* event) {
    // The host deletes the view; the window stays until then.
    event->ignore();
    FHost.RequestClose();
}

bool TfrmGridView::InDesignHost() const {
    return RunMode == 2 && ParentInDesign(this);
}

void TfrmGridView::ForwardToDesignParent(QMouseEvent* event, int type) {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The point in the parent: the grid's rows lie below its header.
    const QPoint pos = vst->viewport()->mapTo(parent, event->position().toPoint());
    // The local point is now in the parent's coordinates, while the global point stays the same.
    // The event can live on the stack because sendEvent returns only after it has been handled.
    QMouseEvent forwarded(QEvent::Type(type), QPointF(pos), event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(parent, &forwarded);
}

void TfrmGridView::keyPressEvent(QKeyEvent* event) {
    // Takes keys that reach the window itself. One that the filter let through may come here again
    // when the tree ignores it.
    if (!HandleGridKey(event))
        TFormRUI::keyPressEvent(event);
}

bool TfrmGridView::eventFilter(QObject* watched, QEvent* event) {
    // vst is null before BuildGrid and after the destructor has deleted the tree.
    if (!vst)
        return TFormRUI::eventFilter(watched, event);
    if (watched == vst && event->type() == QEvent::KeyPress)
        return HandleGridKey(static_cast<QKeyEvent*>(event));
    if (watched == vst->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return HandleGridMouse(static_cast<QMouseEvent*>(event));
        default:
            // Every other viewport event is offered as a possible tag drop; the running flag and
            // the text go along because tags are added only while stopped.
            if (HandleTagDrop(
                    event, FLook.Running, [this](QAbstractItemView* source) { AddRows(source); },
                    Text(txStopToAdd, "Stop acquisition (Run) first: tags are added to the grid only while it is stopped.")))
                return true;
            break;
        }
    }
    return TFormRUI::eventFilter(watched, event);
}

bool TfrmGridView::HandleGridKey(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
        // During a run FRunRows holds plain pointers to the rows, so none may be deleted. The key
        // is still taken, just as the delete items of the menu are disabled.
        if (FLook.Running)
            return true;
        DeleteSelectedRows();
        return true;
    case Qt::Key_Up:
        // Without Ctrl the key stays with the tree, which moves the current row.
        if (!ctrl)
            return false;
        MoveSelectedRowsUp();
        return true;
    case Qt::Key_Down:
        if (!ctrl)
            return false;
        MoveSelectedRowsDown();
        return true;
    case Qt::Key_C:
        if (!ctrl)
            return false;
        // Taking the key also replaces the tree's own copy, which would put only the current cell
        // on the clipboard.
        CopyToClipboard();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const QModelIndex current = vst->currentIndex();
        // Outside a run, or in another column, Enter is left to the tree.
        if (!FLook.Running || !current.isValid() || current.column() != colValue)
            return false;
        TLinkIOData2* row = Row(current.row());
        if (!TakesBitWrites(*row))
            return false;
        // The editor works on the row named by FBitEditRow, so the request and the id are set
        // before the call. An id stays right when rows move.
        FOpenBitEditor = true;
        FBitEditRow = row->Id;
        OpenBitEditor();
        return true;
    }
    default:
        return false;
    }
}

bool TfrmGridView::HandleGridMouse(QMouseEvent* event) {
    const bool design = InDesignHost();
    const Qt::MouseButton button = event->button();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Qt sends press, release, double click, release. The flag seen here was thus set during
        // the first release, by ValueCellReleased, or by Enter.
        if (event->type() == QEvent::MouseButtonDblClick && FOpenBitEditor && !design) {
            OpenBitEditor();
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick && !design && button == Qt::LeftButton) {
            // A lamp of a writable bit takes no typed value: the user is told where it is written.
            const QModelIndex at = vst->indexAt(event->position().toPoint());
            const TLinkIOData2* row = at.isValid() && at.column() == colValue ? Row(at.row()) : nullptr;
            const TIOList* io = row ? row->IO() : nullptr;
            if (io && io->SignalType == stDigital && (io->Access == srtWrite || io->Access == srtReadWrite) &&
                !CanEditValue(*row)) {
                // The text is placed inside markup, so its own special characters are escaped
                // first.
                ShowMsgBox("<p>" + Text(txLampWrite, "A lamp shows a bit; its state is written in DAQ List: select the tag and "
                                                      "choose the value under Write Property in the Property panel.")
                                         .toHtmlEscaped().toStdString() + "</p>",
                           Text(txOk, "OK").toStdString());
                return true;
            }
        }
        raise();
        SelectViewNode();
        if (OnActivate)
            OnActivate();
        // A double click is also passed on as a plain press, so the parent gets a press for every
        // release. Other buttons stay with the tree.
        if (design && (button == Qt::LeftButton || button == Qt::RightButton)) {
            FPress = event->position().toPoint();
            FLeftDown = button == Qt::LeftButton;
            ForwardToDesignParent(event, QEvent::MouseButtonPress);
            return true;
        }
        return false;
    case QEvent::MouseMove:
        // A move event names no button of its own, so the left button is remembered from the
        // press.
        if (design && FLeftDown) {
            ForwardToDesignParent(event, QEvent::MouseMove);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease: {
        // Cleared outside a design host too, so a drag does not stay open if the mode changes
        // before the release.
        if (button == Qt::LeftButton)
            FLeftDown = false;
        // An earlier request ends here, before ValueCellReleased below can make a new one for the
        // double click that may follow.
        FOpenBitEditor = false;
        if (design && (button == Qt::LeftButton || button == Qt::RightButton)) {
            ForwardToDesignParent(event, QEvent::MouseButtonRelease);
            return true;
        }
        if (button != Qt::LeftButton || !FLook.Running)
            return false;
        const QPoint pos = event->position().toPoint();
        const QModelIndex index = vst->indexAt(pos);
        // The point is passed relative to the cell: a release at (130, 47) in a cell whose corner
        // is at (100, 40) gives (30, 7). False is returned afterwards so that the tree completes
        // its own handling of the click.
        if (index.isValid() && index.column() == colValue)
            ValueCellReleased(index.row(), pos - vst->visualRect(index).topLeft());
        return false;
    }
    default:
        return false;
    }
}
