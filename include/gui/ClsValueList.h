// The property grid: rows of TPropValue items in two columns (name and value) under category
// bands that fold, custom painted, with in-place editors on the selected row. The grid only
// points at the items; the owner of the list answers every change (TPropChangeEvent).
#pragma once
#include <QEvent>
#include <QPixmap>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>

#include "ClsEditMask.h"
#include "ClsPropValue.h"

class QCalendarWidget;
class QCheckBox;
class QFontDialog;
class QLineEdit;
class QListWidget;
class TPasswordStyle;
class QScrollBar;
class QTimer;
class TQZPopupForm;

enum TVL_GradientStyle { gsHorizontal = 0, gsVertical = 1 };

// The grid's value button. Its own click handler posts the button message to its parent; the grid
// puts its own handler in its place and answers the message the same way.
class TCustomButton : public QToolButton {
public:
    // The button message (WM_USER + 100) as an event type.
    static QEvent::Type ButtonEventType() { return QEvent::Type(QEvent::User + 100); }
    explicit TCustomButton(QWidget* parent);
    void DetachOwnClick();

private:
    QMetaObject::Connection FOwnClick;
};

class TClsValueList : public QWidget {
    Q_OBJECT
public:
    using TRowEvent = std::function<void(TPropValue* sender, int index)>;
    using TNotifyEvent = std::function<void(QObject* sender)>;
    // key: a Qt key code; setting it to 0 swallows the key.
    using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
    // key: the typed character; setting it to 0 swallows it.
    using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

    explicit TClsValueList(QWidget* owner = nullptr);
    ~TClsValueList() override;

    // Items (pointers only; the caller keeps ownership).
    void SetItem(TPropList* list, bool repaint);
    void AddItem(TPropValue* item, bool repaint);
    bool InsertItem(int index, TPropValue* item);
    void ExchangeItem(int a, int b);
    void DelItem(int index);
    void Clear();
    void ClearAllItem(); // also deletes the choice list of every item shown
    TPropValue* GetItem(int index) const; // EArrayBounds outside the list
    TPropValue* GetCurrentItem() const;
    int Count() const { return FItems.count; }
    // The list last handed to SetItem, or null.
    const TPropList* ShownList() const { return FShownList; }

    int ItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    void SetDividerPosCenter();
    bool Lock() const { return FLock; }
    void SetLock(bool lock);
    bool MarginVisible() const { return FMarginVisible; }
    void SetMarginVisible(bool visible);
    bool ShowNumber() const { return FShowNumber; }
    void SetShowNumber(bool show);

    static void GradientFillRect(QPainter& canvas, const QRect& rect, const QColor& start, const QColor& end,
                                 TVL_GradientStyle style);

    // Colours.
    QColor LeftPosClr{Qt::white};
    QColor LeftMarginClrStart{0x2E, 0x2E, 0x2E};
    QColor LeftMarginClrEnd{0x2E, 0x2E, 0x2E};
    QColor CategoryBeginClr{0x2E, 0x2E, 0x2E};
    QColor CategoryEndClr{0x2E, 0x2E, 0x2E};
    QColor CategoryFontClr{Qt::white};
    QColor EdtColor{0xC0, 0xC0, 0xC0};
    QColor FocusedEditColor{0xC0, 0xC0, 0xC0};

    // Change protocol and events.
    TPropChangeEvent CheckPropChange;
    TPropChangeEvent OnChangeProp;
    TRowEvent OnEnterIndex;
    TRowEvent OnDblName;
    TNotifyEvent OnChange;
    TKeyEvent OnEditKeyDown2;
    TKeyPressEvent OnEditKeyPress2;

    // Layout as it stands (margin M, row height R, divider D, scroll offset O).
    int MarginWidth() const { return FMargin; }
    int RowHeight() const { return FRowHeight; }
    int DividerPos() const { return FDividerPos; }
    int ScrollOffset() const { return FOffset; }
    // Where the item's value is drawn, in the grid's coordinates; empty while its row is not shown.
    QRect ValueRect(int index) const;
    bool IsListShowing() const;
    bool IsPopupShowing() const;

    // Every change report goes through here: CheckPropChange, then OnChangeProp.
    TPropChangeResult OnPropChange(TPropValue* sender, int index, TPropChangeType type, void* buff);
    // Paints the rows again and sets the selected row's editors up anew (an owner changed values).
    void Repaint();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Rows and scrolling.
    bool IsShownRow(int index) const;
    int CountShownRows();
    int ShownRowNumber(int index) const;
    int RowTop(int index) const;
    int RowAt(int y) const;
    int PrevShownRow(int index) const;
    int NextShownRow(int index) const;
    void UpdateScrollBar();
    void OnScrollChange(int position);
    void MoveEditors(int top);
    bool Editable(const TPropValue* item) const;
    bool ToggleFold(int row, int x);
    void PressOtherRow(int row, const QPoint& pos, bool folded);
    bool InButtonArea(int row, const QPoint& pos) const;
    void HideEditors();
    // The rows shown follow the list handed over when its owner refilled it, so that no row the
    // owner freed is painted or edited.
    void FollowShownList();
    void SetDividerState(int state);
    void ResetForEmpty();

    // Painting.
    void PaintAll(QPainter& p);
    void DrawCategory(QPainter& p, TPropValue* item, int y);
    void DrawDataRow(QPainter& p, TPropValue* item, int index, int y);
    void DrawValuePart(QPainter& p, TPropValue* item, int y, const QColor& textColour, bool editable);
    void DrawSelectedRow(QPainter& p, TPropValue* item, int y);
    void DrawDropFrame(QPainter& p, int y, bool editable, bool dots);
    void DrawSwatch(QPainter& p, const QRect& r, const QString& colourText);
    void RepairIndex(TPropValue* item, bool shortForm);
    QString ValueText(const TPropValue* item, bool withUnit) const;
    QString ChoiceText(const TPropValue* item) const;
    void DrawRowText(QPainter& p, const QRect& r, const QString& text, const QColor& colour, bool literal);
    void SetUpSelected(); // the editors of the selected row, after each requested paint
    void ShowSelectedCategory(TPropValue* item, int y);
    void MakeImages();

    // Editing.
    void ShowValue(TPropValue* item, int y);
    void SetMaxLength(int length);
    void SetUpEditorFor(TPropValue* item, int y, bool& closePopup);
    void SetEditorLook(QLineEdit* edit, const QColor& background, const QColor& text, bool bold);
    void SetPasswordChar(const TPropValue* item);
    void RebuildHint(TPropValue* item);
    QLineEdit* ActiveEditor() const;
    bool bDataChange();
    void HandleCommitAnswer(TPropValue* item, TPropChangeResult r, const std::string& oldValue, int oldIndex,
                            const QString& oldText);
    bool OnEditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    void OnEditKeyPress(QObject* sender, QChar& key);
    bool ListKeyDown(int& key);
    void MoveSelection(int row);
    bool EditorKeyEvent(QObject* editor, QKeyEvent* e);
    void OnEditDblClick();
    void DblClickListKind(TPropValue* item);
    void DblClickRunOut(TPropValue* item);
    void OnEditClick();
    void OnEditEnter();
    void OnEditExit();
    void OnBtnClick();
    void ShowListItem(int index);
    void ShowMonthCalendar();
    void ShowPopup(bool show);
    void OnLbxClick();
    void AfterMousePick(TPropValue* item, TPropChangeResult r, int oldIndex);
    bool TakeNewList(TPropValue*& item);
    void OnLbxKeyDown(int key);
    void OnMonthDblClick();
    void OnChkClick();
    void SetFocusEdit();
    void ShowEditorText(TPropValue* item, bool selectAll);
    void SetEditorText(QLineEdit* edit, TPropValue* item, const QString& text);

    // Colour and font runs, follow-up report included.
    void ColourRun(TPropValue* item, const QString& start, bool fromChoiceList);
    bool ColourRunA(TPropValue* item);
    void ColourRunB(TPropValue* item);
    void ColourRunC(TPropValue* item);
    void FontRun(TPropValue* item);
    void FollowUp(TPropValue* item);

    // State.
    int FMargin = 12;
    int FRowHeight = 18;
    int FDividerState = 0;
    int FDividerPos = 150;
    bool FButtonDown = false;
    int FScrollBarWidth = 0;
    int FVisibleRows = 0;
    int FOffset = 0;
    bool FFocusRequest = false;
    QScrollBar* FScrollBar = nullptr;
    QLineEdit* FEdit = nullptr;
    QLineEdit* FMaskEdit = nullptr;
    TCustomButton* FButton = nullptr;
    QListWidget* FListBox = nullptr;
    TQZPopupForm* FPopup = nullptr;
    QCalendarWidget* FCalendar = nullptr;
    QCheckBox* FCheckBox = nullptr;
    TPropList FItems;
    int FButtonMode = 0;
    QColor FDisabledColor{0xDB, 0xDB, 0xDB};
    bool FEditEntered = false;
    bool FLock = false;
    bool FKeyIdle = true;
    QTimer* FTimer = nullptr;
    QFontDialog* FFontDialog = nullptr;
    int FLastShownCount = 0;
    bool FPainting = false;
    TPropList* FShownList = nullptr;

    int FItemIndex = 0;
    bool FMarginVisible = true;
    bool FShowNumber = false;
    bool FExitAttached = true;
    bool FScrollAttached = true;
    bool FSetUpPending = true;
    QPixmap FPaintBitmap;
    QPixmap FFoldIcon;
    QPixmap FCheckImage;
    QPixmap FComboButton;
    std::unique_ptr<TPasswordStyle> FPasswordStyle;
    TEditMask FEditMask;
    TPropChangeBuffer FScratch;
    // What the last editor set-up showed: a paint that was not asked for keeps typed text.
    TPropValue* FShownItem = nullptr;
    QString FShownText;
};
