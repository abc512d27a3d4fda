// Property grid: structure, rows, selection, scrolling, folding and the mouse outside the editors.
#include "ClsValueList.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFontDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "ClsTrace.h"
#include "ClsValueListParts.h"

// ---------------------------------------------------------------------------------------------
TCustomButton::TCustomButton(QWidget* parent) : QToolButton(parent) {
    // The click goes to the parent as an event, so the button needs to know nothing of the
    // parent's class. The connection is kept so that an owner listening to clicked itself can cut
    // it.
    FOwnClick = connect(this, &QToolButton::clicked, this, [this] {
        if (parentWidget()) {
            QEvent message(ButtonEventType());
            QCoreApplication::sendEvent(parentWidget(), &message);
        }
    });
}

void TCustomButton::DetachOwnClick() { disconnect(FOwnClick); }

// ---------------------------------------------------------------------------------------------
TQZPopupForm::TQZPopupForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // The window holding the grid stays the active one while the popup is shown.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("QZPopupForm"));
    Panel = new QFrame(this);
    Panel->setAutoFillBackground(true);
    QPalette pal = Panel->palette();
    // The black shows as the one-pixel border that LayOut leaves around the list and the calendar:
    // a popup of 138 x 157 gives them 136 x 155.
    pal.setColor(QPalette::Window, Qt::black);
    Panel->setPalette(pal);
    ListBox = new QListWidget(Panel);
    ListBox->setObjectName(QStringLiteral("lbxList"));
    ListBox->setFrameShape(QFrame::NoFrame);
    Calendar = new QCalendarWidget(Panel);
    Calendar->setObjectName(QStringLiteral("MonthCalendar"));
    Calendar->setFocusPolicy(Qt::NoFocus);
    Calendar->installEventFilter(this);
    resize(138, 157);
    LayOut();
    hide();
    // The popup stays on top of other windows, so it is hidden when the application stops being
    // the active one; otherwise it would float over other programs.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible())
            hide();
    });
}

void TQZPopupForm::LayOut() {
    Panel->setGeometry(rect());
    const QRect inner = rect().adjusted(1, 1, -1, -1); // border width 1
    ListBox->setGeometry(inner);
    Calendar->setGeometry(inner);
}

void TQZPopupForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayOut();
}

bool TQZPopupForm::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TQZPopupForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape)
        hide();
    else
        QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
namespace {
// The editor stays hidden until a row needs it. The grid filters its events: keys, focus changes
// and clicks in the editor are handled in TClsValueList::eventFilter.
QLineEdit* MakeEditor(QWidget* grid, const char* name, int height) {
    auto* edit = new QLineEdit(grid);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFrame(false);
    edit->setAutoFillBackground(true);
    edit->setFixedHeight(height);
    edit->hide();
    edit->installEventFilter(grid);
    return edit;
}
} // namespace

TClsValueList::TClsValueList(QWidget* owner) : QWidget(owner) {
    resize(300, 100);
    QFont f(QString::fromLatin1("Tahoma")); // heap text: the font cache may outlive a plug-in
    f.setPointSize(8);
    setFont(f);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    FVisibleRows = height() / FRowHeight;

    FScrollBar = new QScrollBar(Qt::Vertical, this);
    FScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    FScrollBar->setSingleStep(5 * FRowHeight);
    FScrollBar->setRange(0, 0);
    FScrollBar->hide();
    // UpdateScrollBar lowers FScrollAttached while it sets range and value, so its own changes do
    // not run OnScrollChange.
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int pos) {
        if (FScrollAttached)
            OnScrollChange(pos);
    });

    FEdit = MakeEditor(this, "edtValue", FRowHeight - 2);
    // QWidget::setStyle takes no ownership, so the grid itself keeps the style alive as long as
    // the editor uses it.
    FPasswordStyle = std::make_unique<TPasswordStyle>();
    FEdit->setStyle(FPasswordStyle.get());
    FMaskEdit = MakeEditor(this, "edtMask", FRowHeight - 2);

    FButton = new TCustomButton(this);
    FButton->setObjectName(QStringLiteral("btnValue"));
    QFont bf = font();
    bf.setPointSize(6);
    bf.setBold(true);
    FButton->setFont(bf);
    FButton->setText(QStringLiteral("..."));
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setFixedSize(FRowHeight + 1, FRowHeight + 1);
    FButton->hide();
    // The grid listens to clicked directly. With the button's own message still attached, event()
    // would run OnBtnClick a second time for the same click.
    FButton->DetachOwnClick();
    connect(FButton, &QToolButton::clicked, this, &TClsValueList::OnBtnClick);

    FPopup = new TQZPopupForm(this);
    FListBox = FPopup->ListBox;
    FCalendar = FPopup->Calendar;
    FListBox->installEventFilter(this);
    connect(FListBox, &QListWidget::clicked, this, &TClsValueList::OnLbxClick);
    connect(FCalendar, &QCalendarWidget::activated, this, &TClsValueList::OnMonthDblClick);

    FCheckBox = new QCheckBox(this);
    FCheckBox->setObjectName(QStringLiteral("chkValue"));
    FCheckBox->setFocusPolicy(Qt::NoFocus);
    FCheckBox->setAutoFillBackground(true);
    FCheckBox->setFixedSize(15, FRowHeight - 2);
    FCheckBox->hide();
    connect(FCheckBox, &QCheckBox::clicked, this, &TClsValueList::OnChkClick);

    // Turns a press on the button area of a row that was not selected into a click of the button.
    // PressOtherRow starts it, and the click follows once that press has been handled.
    FTimer = new QTimer(this);
    FTimer->setInterval(1);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FTimer->stop();
        FButton->click();
    });

    FFontDialog = new QFontDialog(this);
    FFontDialog->setOption(QFontDialog::DontUseNativeDialog);
    MakeImages();
}

TClsValueList::~TClsValueList() {
    // Must run before the editor is deleted, because ResetForEmpty hides it.
    ClearAllItem();
    delete FEdit; // before the password style it draws with
    FEdit = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Items

TPropChangeResult TClsValueList::OnPropChange(TPropValue* sender, int index, TPropChangeType type, void* buff) {
    return DispatchPropChange(CheckPropChange, OnChangeProp, sender, index, type, buff);
}

// The check box and the popup form are not touched here; ResetForEmpty deals with them separately.
void TClsValueList::HideEditors() {
    FEdit->hide();
    FMaskEdit->hide();
    FButton->hide();
    FListBox->hide();
}

void TClsValueList::SetItem(TPropList* list, bool repaint) {
    FEditEntered = false;
    // While this is up, Repaint only schedules a paint, so the calls made on the way here never
    // draw a half-filled grid. It also makes FollowShownList return at once.
    FPainting = true;
    const int kept = FItemIndex;
    FItems.Clear();
    HideEditors();
    // A null list empties the grid but leaves FItemIndex as it is, so the next SetItem can take up
    // the old selection.
    if (!list) {
        FShownList = nullptr;
        FPainting = false;
        if (repaint)
            Repaint();
        return;
    }
    for (int i = 0; i < list->count; ++i) {
        (*list)[i]->ListIndex = i;
        FItems.Add((*list)[i]);
    }
    UpdateScrollBar();
    if (kept == -1 || kept >= FItems.count - 1)
        FItemIndex = 0;
    // Selecting again, even at the same index, scrolls the row into view, empties the editor and
    // calls OnEnterIndex. With an empty list it returns at once, and GetCurrentItem gives nullptr
    // for the index 0 that is left.
    SetItemIndex(FItemIndex);
    FShownList = list;
    FPainting = false;
    if (repaint)
        Repaint();
}

// Changes the grid's own entries, not the list given to SetItem. While such a list is shown,
// FollowShownList compares the two at the next mouse press and fills the grid from that list again
// if they differ. The same holds for InsertItem, ExchangeItem and DelItem.
void TClsValueList::AddItem(TPropValue* item, bool repaint) {
    FItems.Add(item);
    UpdateScrollBar();
    if (repaint)
        Repaint();
}

// Neither the scroll range nor the picture is brought up to date here; the caller has to see to
// both, and the same goes for ExchangeItem and DelItem.
bool TClsValueList::InsertItem(int index, TPropValue* item) { return FItems.Insert(index, item); }

void TClsValueList::ExchangeItem(int a, int b) { FItems.Exchange(a, b); }

void TClsValueList::DelItem(int index) {
    FEditEntered = false;
    FItems.Delete(index);
    FEdit->hide();
}

// The in-place controls hidden and the selection and scrolling reset, for an empty grid.
void TClsValueList::ResetForEmpty() {
    HideEditors();
    FScrollBar->hide();
    FCheckBox->hide();
    ShowPopup(false);
    FItemIndex = -1;
    FOffset = 0;
    FEditEntered = false;
}

void TClsValueList::Clear() {
    // Hiding an editor that has the focus sends it FocusOut, which eventFilter passes to
    // OnEditExit. The flag marks that this is not the user leaving the editor.
    FExitAttached = false;
    FEdit->clear();
    ResetForEmpty();
    FItems.Clear();
    FExitAttached = true;
    FShownList = nullptr;
    FShownItem = nullptr;
    Repaint();
}

// Unlike Clear, this destroys the List of each item as well, so nobody may use those lists
// afterwards. It goes from the last entry to the first, so a deletion does not shift the entries
// still to be visited.
void TClsValueList::ClearAllItem() {
    ResetForEmpty();
    for (int i = FItems.count - 1; i >= 0; --i) {
        TPropValue* item = FItems[i];
        delete item->List;
        item->List = nullptr;
        FItems.Delete(i);
    }
    FItems.Clear();
    FShownList = nullptr;
    FShownItem = nullptr;
    Repaint();
}

TPropValue* TClsValueList::GetItem(int index) const { return FItems[index]; }

// The upper bound is needed too: FItemIndex can lie past the end after the list has shrunk, or
// after CountShownRows has moved it on from an invisible last row.
TPropValue* TClsValueList::GetCurrentItem() const {
    return FItemIndex >= 0 && FItemIndex < FItems.count ? FItems.items[FItemIndex] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shown rows

namespace {
// Walks the shown rows in order: fn(item index, shown row number) returns false to stop.
template <typename Fn> void ForEachShown(const TPropList& items, Fn fn) {
    // A category's Expanded holds for the rows after it up to the next visible category; rows
    // before the first category are shown. Take a folded category at 0 with items 1 and 2, then an
    // expanded category at 3 with item 4: the indexes 0, 3 and 4 are visited as rows 0, 1 and 2.
    bool expanded = true;
    int row = 0;
    for (int i = 0; i < items.count; ++i) {
        const TPropValue* item = items.items[i];
        // An invisible category is passed over before its Expanded is read, so the rows after it
        // follow the visible category before it.
        if (!item->Visible)
            continue;
        if (item->Kind == ptCategory)
            expanded = item->Expanded;
        else if (!expanded)
            continue;
        if (!fn(i, row++))
            return;
    }
}
} // namespace

bool TClsValueList::IsShownRow(int index) const {
    // The walk stops at the first shown item at or after index, and the answer is whether that
    // item is index itself. If 0, 3 and 4 are shown, asking for 1 stops at 3 and gives false.
    bool shown = false;
    ForEachShown(FItems, [&](int i, int) {
        shown = i == index;
        return i < index;
    });
    return shown;
}

int TClsValueList::CountShownRows() {
    // Counts by the same rules as ForEachShown but walks the items itself, because it must also
    // see the invisible ones to move the selection. Through a run of them the selection moves step
    // by step: with 2 and 3 invisible, a selection at 2 ends at 4, which may be past the last
    // item.
    int n = 0;
    bool expanded = true;
    for (int i = 0; i < FItems.count; ++i) {
        const TPropValue* item = FItems.items[i];
        if (!item->Visible) {
            if (i == FItemIndex)
                ++FItemIndex; // a selected row that became invisible hands on the selection
            continue;
        }
        if (item->Kind == ptCategory)
            expanded = item->Expanded;
        else if (!expanded)
            continue;
        ++n;
    }
    return n;
}

int TClsValueList::ShownRowNumber(int index) const {
    // For an item that is not shown this gives the number of the next shown row, or the count of
    // shown rows when none follows. If 0, 3 and 4 are shown, index 1 gives 1 and index 5 gives 3.
    int number = 0;
    ForEachShown(FItems, [&](int i, int row) {
        number = row;
        if (i >= index)
            return false;
        number = row + 1;
        return true;
    });
    return number;
}

// Relative to the widget, so it is negative for a row scrolled out at the top: with rows 16 high
// and an offset of 40, row 3 is at 8 and row 2 at -8.
int TClsValueList::RowTop(int index) const { return ShownRowNumber(index) * FRowHeight - FOffset; }

QRect TClsValueList::ValueRect(int index) const {
    // A folded or invisible row gives an empty rectangle. A row merely scrolled out of view still
    // gives its place, outside the widget.
    if (index < 0 || index >= FItems.count || !IsShownRow(index))
        return {};
    return QRect(FDividerPos + 2, RowTop(index), width() - FScrollBarWidth - FDividerPos - 2, FRowHeight);
}

int TClsValueList::RowAt(int y) const {
    // The result is an item index, not a shown row number, and stays -1 below the last row. With
    // rows 16 high and an offset of 40, y = 20 is 60 in the content: row 2 ends at 48, row 3 at
    // 64, so the item of row 3 is returned.
    int found = -1;
    ForEachShown(FItems, [&](int i, int row) {
        if ((row + 1) * FRowHeight >= y + FOffset) {
            found = i;
            return false;
        }
        return true;
    });
    return found;
}

int TClsValueList::PrevShownRow(int index) const {
    int prev = -1;
    for (int i = index - 1; i >= 0; --i)
        if (FItems.items[i]->Visible) {
            prev = i;
            break;
        }
    if (prev < 0 || FItems.items[prev]->Kind == ptCategory)
        return prev;
    // The nearest visible item above may be folded away, so its category decides: expanded, the
    // item is the answer; folded, the category is. With a folded category at 0, items 1 and 2 and
    // a category at 3, the row before 3 is 0. Without a category above, the item itself is
    // returned.
    for (int i = prev; i >= 0; --i) {
        const TPropValue* item = FItems.items[i];
        if (item->Visible && item->Kind == ptCategory)
            return item->Expanded ? prev : i;
    }
    return prev;
}

int TClsValueList::NextShownRow(int index) const {
    if (index < 0 || index >= FItems.count)
        return -1;
    const TPropValue* from = FItems.items[index];
    // Expects index to be a shown row. From a folded category only the next visible category will
    // do, as the items between are not shown; from any other row the next visible item is taken.
    // There is no wrapping: the end gives -1.
    const bool folded = from->Kind == ptCategory && !from->Expanded;
    for (int i = index + 1; i < FItems.count; ++i) {
        const TPropValue* item = FItems.items[i];
        if (item->Visible && (!folded || item->Kind == ptCategory))
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Scrolling and selection

void TClsValueList::UpdateScrollBar() {
    // Comes first because it may also move the selection on from an invisible row.
    const int n = CountShownRows();
    const int rows = height() / FRowHeight;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FScrollBar);
    FScrollBar->setGeometry(width() - extent, 0, extent, height());
    if (n > rows) {
        FScrollAttached = false;
        // The bar counts pixels, not rows. With 20 shown rows of 16 pixels and room for 5, maximum
        // is 320, page is 80 and the bar runs from 0 to 240.
        const int maximum = n * FRowHeight;
        const int page = static_cast<int>(maximum * (static_cast<double>(rows) / n));
        FScrollBar->setPageStep(page);
        FScrollBar->setRange(0, maximum - page);
        // Folding or removing rows can leave the offset beyond the new end. It is pulled back
        // before setValue, so that bar and offset stay equal: in a range up to 240 an offset of
        // 300 becomes 240.
        if (maximum - page < FOffset)
            FOffset = maximum - page;
        FScrollBar->setValue(FOffset);
        FScrollBar->show();
        FScrollAttached = true;
    } else {
        // Setting the range to 0 moves the bar's value as well, which would run OnScrollChange in
        // the middle of this update.
        FScrollAttached = false;
        FScrollBar->hide();
        FScrollBar->setRange(0, 0);
        FScrollAttached = true;
        FOffset = 0;
    }
    FLastShownCount = n;
}

void TClsValueList::OnScrollChange(int position) {
    // The popup was placed for the old position of its row, so it is closed rather than moved.
    ShowPopup(false);
    // Stored before the editors are moved, because RowTop works with FOffset.
    FOffset = position;
    if (GetCurrentItem())
        MoveEditors(RowTop(FItemIndex));
    Repaint();
}

void TClsValueList::MoveEditors(int top) {
    // Moves vertically only and keeps each x. Hidden editors are moved along with the shown ones.
    FButton->move(FButton->x(), top + 1);
    FEdit->move(FEdit->x(), top + 2);
    FMaskEdit->move(FMaskEdit->x(), top + 2);
    FCheckBox->move(FCheckBox->x(), top + 1);
}

void TClsValueList::SetItemIndex(int index) {
    if (index >= FItems.count)
        return;
    // Set before the scroll bar is touched: a change of its value runs OnScrollChange, which moves
    // the editors to the row of FItemIndex.
    FItemIndex = index;
    if (index >= 0) {
        // Scrolls just far enough to show the row. With 5 visible rows of 16 pixels and an offset
        // of 32, rows 2 to 6 are in view: row 1 sets the bar to 16, and row 8 sets it to (8 - 5 +
        // 1) * 16 = 64, which makes it the last one in view.
        const int first = FOffset / FRowHeight;
        const int r = ShownRowNumber(index);
        if (r < first)
            FScrollBar->setValue(r * FRowHeight);
        else if (r >= first + FVisibleRows)
            FScrollBar->setValue((r - FVisibleRows + 1) * FRowHeight);
    }
    FExitAttached = false;
    FEdit->clear();
    if (index >= 0)
        MoveEditors(RowTop(index));
    FExitAttached = true;
    // The owner is told once selection, offset and editors are in place, and also when the same
    // index is selected again. A negative index means no selection and is not reported.
    if (index >= 0 && OnEnterIndex)
        OnEnterIndex(FItems[index], index);
    Repaint();
}

void TClsValueList::SetDividerPosCenter() {
    const int w = parentWidget() ? parentWidget()->width() : width();
    FDividerPos = (w - FScrollBarWidth) / 2;
    Repaint();
}

void TClsValueList::SetLock(bool lock) {
    if (lock == FLock)
        return;
    FLock = lock;
    // Locking takes away the button and the popup at once. After unlocking, the Repaint below asks
    // for the editors to be set up again.
    if (lock) {
        FButton->hide();
        ShowPopup(false);
    }
    Repaint();
}

void TClsValueList::SetMarginVisible(bool visible) {
    FMarginVisible = visible;
    Repaint();
}

void TClsValueList::SetShowNumber(bool show) {
    FShowNumber = show;
    Repaint();
}

bool TClsValueList::Editable(const TPropValue* item) const { return item->Enabled && !FLock; }

void TClsValueList::Repaint() {
    // Asks the next paint to set up the selected row's editor again. A visible grid is painted
    // before this returns, so the editor is then in place; during SetItem the paint is only
    // scheduled.
    FSetUpPending = true;
    if (isVisible() && !FPainting)
        repaint();
    else
        update();
}

// ---------------------------------------------------------------------------------------------
// Mouse and other events

bool TClsValueList::ToggleFold(int row, int x) {
    // A category folds only by a press in the margin left of its name. The number of shown rows
    // changes with it, so the caller must run UpdateScrollBar after a true result.
    if (row < 0 || x >= FMargin || FItems[row]->Kind != ptCategory)
        return false;
    FItems[row]->Expanded = !FItems[row]->Expanded;
    return true;
}

bool TClsValueList::InButtonArea(int row, const QPoint& pos) const {
    // Worked out from the row and not from FButton's position, because the button may still stand
    // at another row. With a width of 300, a scroll bar of 16 and a button of 17, x runs from 267
    // to 282.
    const int top = RowTop(row);
    const int right = width() - FScrollBarWidth;
    return pos.x() >= right - FButton->width() && pos.x() < right && pos.y() >= top + 2 &&
           pos.y() < top + FRowHeight + 2;
}

namespace {
bool HasButtonArea(TPropType kind) {
    switch (kind) {
    case ptRunOut: case ptBool: case ptCombobox: case ptReadRunOut: case ptColorEdit: case ptLimitColor:
    case ptComboEdit: case ptDateTime: case ptChkEdit: case ptChkCombo:
        return true;
    default:
        return false;
    }
}
} // namespace

void TClsValueList::PressOtherRow(int row, const QPoint& pos, bool folded) {
    ShowPopup(false);
    // The old row's typed text is dealt with first, while FItemIndex still points to that row;
    // SetItemIndex below empties the editor.
    if (const TPropValue* cur = GetCurrentItem())
        if ((cur->Kind == ptEdit || cur->Kind == ptComboEdit || cur->Kind == ptRunOut) && bDataChange())
            FButtonDown = false;
    if (row >= FItems.count)
        return; // the owner changed the list while answering
    TPropValue* item = FItems[row];
    // A disabled or greyed row can still be selected, but its button and its check box do not
    // react.
    const bool usable = item->Enabled && !item->Greyed;
    // Decided before SetItemIndex, which may scroll a partly visible row into full view and so
    // shift the row away from the point pressed.
    const bool buttonPress = usable && HasButtonArea(item->Kind) && InButtonArea(row, pos);
    FCheckBox->hide();
    FExitAttached = false;
    FEdit->clear();
    SetItemIndex(row);
    if (folded)
        UpdateScrollBar();
    // The new row's editor is set up at the next paint: it takes the focus then (the press has
    // given the grid itself the focus, so that typing would otherwise go nowhere).
    FFocusRequest = true;
    SetFocusEdit();
    FExitAttached = true;
    if (usable && (item->Kind == ptChkCombo || item->Kind == ptChkEdit)) {
        // The press that selects the row also toggles its check box when it hits the square at the
        // left end of the value column.
        const int top = RowTop(row);
        if (pos.x() >= FDividerPos + 2 && pos.x() < FDividerPos + FRowHeight + 2 && pos.y() >= top + 2 &&
            pos.y() < top + FRowHeight + 2) {
            item->Checked = !item->Checked;
            item->ItemIndex = item->Checked ? 1 : 0;
            // setChecked does not emit clicked, so the click handler is called by hand.
            FCheckBox->setChecked(item->Checked);
            OnChkClick();
        }
    }
    if (buttonPress) {
        // The click waits until this press is over. With FButtonDown lowered, later mouse moves do
        // not drag the selection to other rows while the button's action is open.
        FTimer->start();
        FButtonDown = false;
    }
}

void TClsValueList::FollowShownList() {
    if (!FShownList || FPainting)
        return;
    // Notices that the owner changed the list without calling SetItem. Entries are compared by
    // pointer, so a new value inside the same item does not count. The list given to SetItem must
    // stay alive until another one, null or Clear replaces it.
    bool same = FShownList->count == FItems.count;
    for (int i = 0; same && i < FItems.count; ++i)
        same = FItems.items[i] == FShownList->items[i];
    if (!same)
        SetItem(FShownList, false);
}

void TClsValueList::mousePressEvent(QMouseEvent* e) {
    // Before RowAt, so that the row pressed is looked up in the current entries.
    FollowShownList();
    if (FLock || !isEnabled())
        return;
    QWidget::mousePressEvent(e);
    // The grid takes the press: passed on, a window that parks the focus on a click elsewhere
    // would take the focus from the editor the press gives it.
    e->accept();
    if (!hasFocus())
        FFocusRequest = true;
    const QPoint pos = e->position().toPoint();
    const int row = RowAt(pos.y());
    bool folded = false;
    if (e->button() == Qt::LeftButton) {
        FButtonDown = true;
        // Folding changes only the rows below, so the row found above stays right.
        folded = ToggleFold(row, pos.x());
    }
    bool foldHandled = false;
    // In state 1 the pointer is on the divider: a left press starts dragging it and selects no
    // row.
    if (FDividerState != 1) {
        if (row == FItemIndex || row < 0) {
            ShowPopup(false);
            if (row >= 0 && row == FItemIndex) {
                // The selected row's editor, hidden by a refill of the list since or without the
                // focus: it takes the focus when it is set up, so that typing reaches it.
                FFocusRequest = true;
                SetFocusEdit();
            }
        } else if (row < FItems.count) {
            PressOtherRow(row, pos, folded);
            foldHandled = folded;
        }
    } else if (e->button() == Qt::LeftButton) {
        FDividerState = 2;
    }
    // PressOtherRow sees to the scroll bar itself. This is for folding the row that is already
    // selected, or one pressed while the pointer is on the divider.
    if (folded && !foldHandled) {
        UpdateScrollBar();
        Repaint();
    }
}

void TClsValueList::mouseMoveEvent(QMouseEvent* e) {
    if (FLock)
        return;
    QWidget::mouseMoveEvent(e);
    const QPoint pos = e->position().toPoint();
    if (FDividerState == 2) {
        // Keeps both columns usable: in a grid 300 wide the divider can be dragged from 31 to 269.
        if (pos.x() > 30 && pos.x() < width() - 30) {
            FDividerPos = pos.x();
            Repaint();
        }
        return;
    }
    if (!IsListShowing()) {
        // The divider reacts on three pixels: its own and one on either side.
        const bool near = pos.x() > FDividerPos - 2 && pos.x() < FDividerPos + 2;
        if (near && FDividerState == 0)
            SetDividerState(1);
        else if (!near && FDividerState == 1)
            SetDividerState(0);
    }
    // With the button held, the selection follows the pointer from row to row. Staying on the same
    // row does nothing, so OnEnterIndex is not called for each move.
    if (FButtonDown) {
        const int row = RowAt(pos.y());
        if (row >= 0 && row < FItems.count && row != FItemIndex) {
            ShowPopup(false);
            SetItemIndex(row);
            SetFocusEdit();
        }
    }
}

void TClsValueList::mouseReleaseEvent(QMouseEvent* e) {
    if (FLock)
        return;
    QWidget::mouseReleaseEvent(e);
    FButtonDown = false;
    if (FDividerState == 2)
        SetDividerState(0);
}

// 0 idle, 1 the pointer over the divider (split cursor), 2 dragging it.
void TClsValueList::SetDividerState(int state) {
    if (state == 1)
        setCursor(Qt::SplitHCursor);
    else if (state == 0)
        unsetCursor();
    FDividerState = state;
    Repaint();
}

void TClsValueList::mouseDoubleClickEvent(QMouseEvent* e) {
    FollowShownList();
    if (FLock)
        return;
    QWidget::mouseDoubleClickEvent(e);
    if (TPropValue* item = GetCurrentItem(); item && OnDblName)
        OnDblName(item, FItemIndex);
    // Ends any drag here as well, in case the owner's handler opened a window that receives the
    // release instead of the grid.
    FButtonDown = false;
    FDividerState = 0;
}

void TClsValueList::wheelEvent(QWheelEvent* e) {
    // Accepted even when there is nothing to scroll, so that a surrounding scroll area does not
    // move instead.
    e->accept();
    if (FScrollBar->isHidden())
        return;
    const int delta = e->angleDelta().y();
    // One wheel event moves one row, whatever the size of its delta; setValue leads to
    // OnScrollChange, which moves the editors and repaints.
    if (delta <= 0 && FScrollBar->value() < FScrollBar->maximum())
        FScrollBar->setValue(FScrollBar->value() + FRowHeight);
    else if (delta > 0 && FScrollBar->value() > 0)
        FScrollBar->setValue(FScrollBar->value() - FRowHeight);
}

void TClsValueList::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    FVisibleRows = height() / FRowHeight;
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    // A divider pushed out of the narrower grid returns to the middle: with a parent 150 wide and
    // a scroll bar of 16, one at 200 goes to 67.
    if (FDividerPos > parentWidth - FScrollBarWidth || FDividerPos < 0)
        FDividerPos = (parentWidth - FScrollBarWidth) / 2;
    UpdateScrollBar();
    FSetUpPending = true;
}

void TClsValueList::focusOutEvent(QFocusEvent* e) {
    QV_TRACE(0, "TClsValueList::WndProc", "kill focus");
    QWidget::focusOutEvent(e);
}

bool TClsValueList::event(QEvent* e) {
    // Sent by a child TCustomButton whose own click is still attached; FButton's is not. A locked
    // grid consumes the message without acting on it.
    if (e->type() == TCustomButton::ButtonEventType()) {
        if (!FLock) {
            if (FButtonMode == 1)
                QV_TRACE(0, "TClsValueList::WndProc", "wmSpeedBtn Click!");
            OnBtnClick();
        }
        return true;
    }
    return QWidget::event(e);
}

bool TClsValueList::eventFilter(QObject* watched, QEvent* e) {
    if (watched == FListBox) {
        if (e->type() == QEvent::KeyPress) {
            OnLbxKeyDown(static_cast<QKeyEvent*>(e)->key());
            // The list keeps its own handling of the other keys, such as the arrows moving its
            // current row.
            return static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape;
        }
        return false;
    }
    if (watched != FEdit && watched != FMaskEdit)
        return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::KeyPress:
        return EditorKeyEvent(watched, static_cast<QKeyEvent*>(e));
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Focus returning from a popup, such as the editor's context menu, is not a new entry into
        // the editor.
        if (reason != Qt::PopupFocusReason)
            OnEditEnter();
        if (reason == Qt::MouseFocusReason) {
            // The click that gave the focus places the caret after this event: the old text is
            // selected once the click is done, so that typing replaces it.
            auto* edit = static_cast<QLineEdit*>(watched);
            // The editor is the timer's context object, so the call is dropped if the editor is
            // destroyed first.
            QTimer::singleShot(0, edit, [edit] {
                if (edit->window()->focusWidget() == edit && !edit->hasSelectedText())
                    edit->selectAll();
            });
        }
        return false;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Switching to another window or opening a context menu does not count as leaving, so a
        // half-typed value stays in the editor.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            OnEditExit();
        return false;
    }
    case QEvent::MouseButtonDblClick:
        OnEditDblClick();
        // Consumed, so the line edit does not select the word under the pointer.
        return true;
    case QEvent::MouseButtonPress: {
        OnEditClick();
        // A click into an editor that shows the row's value (nothing typed since it was set up or
        // committed) selects it whole once the click is done, so that typing replaces it; a click
        // into a text being typed places the caret.
        auto* edit = static_cast<QLineEdit*>(watched);
        // The window's focus: the editor keeps it while its window is not the active one.
        const auto focused = [edit] { return edit->window()->focusWidget() == edit; };
        // Typing raises the modified flag and setText clears it. Focus and flag are tested again
        // in the timer, as both may have changed by the time the click is done.
        if (focused() && !edit->isModified())
            QTimer::singleShot(0, edit, [edit, focused] {
                if (focused() && !edit->isModified())
                    edit->selectAll();
            });
        return false;
    }
    default:
        return false;
    }
}
