// Property grid: the in-place editors, commits, keys, double-clicks, the value button, the
// drop-down list and calendar, and the colour and font runs.
#include <QCalendarWidget>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QScrollBar>

#include "ClsColorText.h"
#include "ClsGradient.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsValueListParts.h"

namespace {
const QString DownArrow = QStringLiteral("\u25BC");

// These kinds take DblClickListKind on a double-click, which steps to the next choice. ptBool and
// ptReadList also show a list entry but are left out, so a double-click on them just puts the
// caret at the start.
bool IsListKind(TPropType k) {
    return k == ptCombobox || k == ptColorEdit || k == ptLimitColor || k == ptComboEdit || k == ptChkCombo;
}

// A null List counts as zero choices, so ValidChoice turns down every index for such an item and
// callers may use List freely once it has said yes.
int ChoiceCount(const TPropValue* item) { return item->List ? static_cast<int>(item->List->size()) : 0; }

bool ValidChoice(const TPropValue* item) { return item->ItemIndex >= 0 && item->ItemIndex < ChoiceCount(item); }

// Gives an empty text for -1 or an index past the end. It does not fall back to Value; callers
// that want that test ItemIndex for -1 first.
QString Entry(const TPropValue* item) {
    return ValidChoice(item) ? QString::fromStdString((*item->List)[size_t(item->ItemIndex)]) : QString();
}

// The system's short date format, with the year in full so that a date reads back as it was written.
QString DateFormat() {
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // The test has to come first: "yyyy" contains "yy" twice, so replacing blindly would double
    // the year letters. "dd.MM.yy" becomes "dd.MM.yyyy", while "dd.MM.yyyy" is left as it is.
    if (!f.contains(QStringLiteral("yyyy")))
        f.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return f;
}
} // namespace

bool TClsValueList::IsPopupShowing() const { return FPopup->isVisible(); }

// The popup holds both the list and the calendar, so its visibility alone does not tell which one
// is up. ShowListItem and ShowMonthCalendar each hide the other's widget.
bool TClsValueList::IsListShowing() const { return FPopup->isVisible() && !FListBox->isHidden(); }

QLineEdit* TClsValueList::ActiveEditor() const {
    // isHidden asks whether the editor itself was hidden; isVisible would also be false while the
    // grid is not on screen. With both editors hidden the answer is FEdit, so callers need no null
    // check.
    if (!FEdit->isHidden())
        return FEdit;
    if (!FMaskEdit->isHidden())
        return FMaskEdit;
    return FEdit;
}

// ---------------------------------------------------------------------------------------------
// Editor set-up, after each paint of the selected row

void TClsValueList::SetUpSelected() {
    TPropValue* item = GetCurrentItem();
    // With no item selected, or its row folded away, there is nothing to edit. Forgetting
    // FShownItem makes the next set-up write the editor text afresh.
    if (!item || !IsShownRow(FItemIndex)) {
        HideEditors();
        FCheckBox->hide();
        FShownItem = nullptr;
        FSetUpPending = false;
        return;
    }
    const int y = RowTop(FItemIndex);
    if (item->Kind == ptCategory)
        ShowSelectedCategory(item, y);
    else
        ShowValue(item, y);
    FSetUpPending = false;
}

void TClsValueList::SetEditorText(QLineEdit* edit, TPropValue* item, const QString& text) {
    // The text is written on a requested set-up, for another item, or when the item's text has
    // changed. Otherwise typing survives a paint: with the value "10" shown and "105" typed, the
    // text handed in is still "10", equals FShownText, and the editor is left alone.
    if (FSetUpPending || item != FShownItem || text != FShownText) {
        if (edit == FMaskEdit)
            edit->setText(EditorMaskText(FEditMask, text));
        else
            edit->setText(text);
        edit->setCursorPosition(0);
    }
    // What is remembered is the plain text, not its masked layout, so the next comparison is
    // between like and like for both editors.
    FShownItem = item;
    FShownText = text;
}

void TClsValueList::SetEditorLook(QLineEdit* edit, const QColor& background, const QColor& text, bool bold) {
    QPalette pal = edit->palette();
    // This runs after paints of the selected row, and Qt answers a new palette or font with
    // another update, so both are set only when they differ.
    if (pal.color(QPalette::Base) != background || pal.color(QPalette::Text) != text ||
        pal.color(QPalette::Window) != background) {
        pal.setColor(QPalette::Base, background);
        pal.setColor(QPalette::Window, background);
        pal.setColor(QPalette::Text, text);
        edit->setPalette(pal);
    }
    QFont f = font();
    f.setPointSize(8);
    f.setBold(bold);
    if (edit->font() != f)
        edit->setFont(f);
}

void TClsValueList::SetPasswordChar(const TPropValue* item) {
    const QString mask = FieldText(item->Mask);
    const bool masked = !mask.isEmpty() && item->Kind != ptCategory;
    const auto mode = masked ? QLineEdit::Password : QLineEdit::Normal;
    // The password character lives in the shared style, and changing it there does not redraw the
    // editor, hence the explicit update. Only the first character of Mask is used.
    if (masked && FPasswordStyle->Char != mask[0]) {
        FPasswordStyle->Char = mask[0];
        FEdit->update();
    }
    if (FEdit->echoMode() != mode)
        FEdit->setEchoMode(mode);
}

void TClsValueList::RebuildHint(TPropValue* item) {
    QString hint;
    // A masked item gets an empty hint, so the tooltip does not spell out what the editor
    // conceals. Otherwise the text "5" with unit "mm", Min "0" and Max "10" gives "5mm(0 ~ 10)";
    // the range appears as soon as either bound is set.
    if (!IsMasked(item)) {
        hint = ActiveEditor()->text() + FieldText(item->Unit);
        if (item->Min[0] || item->Max[0])
            hint += u'(' + FieldText(item->Min) + QStringLiteral(" ~ ") + FieldText(item->Max) + u')';
    }
    if (ActiveEditor()->toolTip() != hint)
        ActiveEditor()->setToolTip(hint);
}

void TClsValueList::ShowSelectedCategory(TPropValue* item, int y) {
    FButton->hide();
    FCheckBox->hide();
    FMaskEdit->hide();
    // FEdit also serves the value rows, and a masked one may have left it in password mode, which
    // would hide the category's name.
    if (FEdit->echoMode() != QLineEdit::Normal)
        FEdit->setEchoMode(QLineEdit::Normal);
    FEdit->setReadOnly(true);
    FEdit->setGeometry(FMargin + 2, y + 2, width() - (FMargin + 2) - FScrollBarWidth - 1, FRowHeight - 2);
    SetEditorLook(FEdit, CategoryEndClr, CategoryFontClr, true);
    QString text = u' ' + FieldText(item->Name);
    // Names carry a doubled ampersand for a literal one; the editor does not interpret it, so "A
    // && B" has to be reduced to "A & B" here.
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    SetEditorText(FEdit, item, text);
    const QString hint = FEdit->text() + FieldText(item->Unit);
    if (FEdit->toolTip() != hint)
        FEdit->setToolTip(hint);
    FEdit->show();
    // A focus request is served once, after the editor stands in its new place, and then cleared
    // so that later paints do not pull the focus back.
    if (FFocusRequest) {
        SetFocusEdit();
        FFocusRequest = false;
    }
}

// Only a change, set once per set-up: setting the length sets the text again, which drops the
// selection.
void TClsValueList::SetMaxLength(int length) {
    if (FEdit->maxLength() != length)
        FEdit->setMaxLength(length);
}

void TClsValueList::ShowValue(TPropValue* item, int y) {
    const bool editable = Editable(item);
    // The item's own limit applies only to a ptEdit row that can be typed in; the others get
    // QLineEdit's usual 32767. This comes before the text is set because QLineEdit cuts text to
    // its current maximum length. A limit of 0 or less is raised to 1.
    SetMaxLength(editable && !item->Greyed && item->Kind == ptEdit ? std::max(1, item->MaxLength) : 32767);
    SetPasswordChar(item);
    try {
        // A greyed or non-editable row still uses FEdit, read-only over the whole value column, so
        // its text can be selected and copied. The tick box, button, mask editor and popup of the
        // previous row are put away.
        if (item->Greyed || !editable) {
            FEdit->setReadOnly(true);
            FEdit->setGeometry(FDividerPos + 2, y + 2, width() - (FDividerPos + 2) - FScrollBarWidth - 2,
                               FRowHeight - 2);
            SetEditorLook(FEdit, EdtColor, item->Greyed && editable ? Grey : FDisabledColor, false);
            SetEditorText(FEdit, item, ValidChoice(item) ? Entry(item) : FieldText(item->Value));
            FCheckBox->hide();
            FButton->hide();
            FMaskEdit->hide();
            ShowPopup(false);
            FEdit->show();
        } else {
            bool closePopup = false;
            SetUpEditorFor(item, y, closePopup);
            if (closePopup)
                ShowPopup(false);
        }
        // The hint is built from the active editor's text, so it has to follow the set-up that
        // picks the editor and fills it.
        RebuildHint(item);
    } catch (const std::exception&) {
        QV_TRACE(2, "TClsValueList::ShowValue", "ShowValue Error : %s", item->Name);
    }
    if (FFocusRequest) {
        SetFocusEdit();
        FFocusRequest = false;
    }
}

// The switch gathers one row's settings and the code below it applies them. Positions run from the
// divider D to the right edge W, less the scroll bar S and button B. With D = 150, W = 400 and S =
// 0, a plain ptEdit starts at 152 and is 400 - 152 - 0 - 2 = 246 wide.
void TClsValueList::SetUpEditorFor(TPropValue* item, int y, bool& closePopup) {
    const int R = FRowHeight, D = FDividerPos, S = FScrollBarWidth, W = width();
    const int B = FButton->width();
    int left = D + 2;
    int editWidth = -1; // full width
    bool readOnly = false;
    QString text = FieldText(item->Value);
    QColor colour = Navy;
    QString button;
    // The mode tells OnBtnClick what the button does: 1 opens the list, 2 the calendar, and 0
    // reports pcValueButton to the owner.
    int mode = 0;
    bool check = false;
    // An index of -1 means the item holds free text in Value. Any other index refers to the list,
    // and one outside it shows as empty.
    const QString entryOrValue = item->ItemIndex == -1 ? FieldText(item->Value) : Entry(item);
    switch (item->Kind) {
    case ptRunOut:
        editWidth = W - left - S - B - 2, colour = Grey, button = QStringLiteral("..."), closePopup = true;
        break;
    case ptBool:
        editWidth = W - left - S - B - 2, text = Entry(item), button = DownArrow, mode = 1, closePopup = true;
        break;
    case ptEdit:
        closePopup = true;
        break;
    case ptCombobox:
        editWidth = W - left - S - B, readOnly = true, text = Entry(item), button = DownArrow, mode = 1;
        break;
    case ptReadEdit:
        readOnly = true, colour = Grey, closePopup = true;
        break;
    case ptReadRunOut:
        editWidth = W - left - S - B - 2, readOnly = true, colour = Grey, button = QStringLiteral("...");
        closePopup = true;
        break;
    case ptColorEdit:
    case ptLimitColor:
        // Starting a full row height past the divider leaves a square for the colour swatch: with
        // D = 150 and R = 18 the editor begins at 168.
        left = D + R, editWidth = W - left - S - B, text = entryOrValue, button = DownArrow, mode = 1;
        break;
    case ptComboEdit:
        editWidth = W - left - S - B, text = entryOrValue, button = DownArrow, mode = 1;
        break;
    case ptDateTime:
        text = entryOrValue, button = DownArrow, mode = 2;
        break;
    case ptChkEdit:
        // The tick box takes the row-height square at the divider, so the editor starts at D + R +
        // 2, and the width gives up that much plus the right-hand gaps.
        left = D + R + 2, editWidth = W - left - S - R - 2, check = true, closePopup = true;
        break;
    case ptChkCombo:
        left = D + R + 2, editWidth = W - left - S - R - B, readOnly = true, text = Entry(item);
        button = DownArrow, mode = 1, check = true;
        break;
    case ptReadList:
        readOnly = true, text = Entry(item), colour = Grey, closePopup = true;
        break;
    case ptMaskEdit:
        closePopup = true;
        break;
    default:
        break;
    }
    if (editWidth < 0)
        editWidth = W - left - S - 2;
    QLineEdit* edit = FEdit;
    if (item->Kind == ptMaskEdit) {
        FEdit->hide();
        // The mask is put in place and kept in FEditMask before SetEditorText runs, since the text
        // is laid out by it. bDataChange later uses the same FEditMask to turn the display back
        // into the stored form.
        const TEditMask mask = TranslateEditMask(FieldText(item->Mask));
        if (FMaskEdit->inputMask() != mask.InputMask)
            FMaskEdit->setInputMask(mask.InputMask);
        FEditMask = mask;
        edit = FMaskEdit;
        SetEditorLook(FMaskEdit, Qt::white, colour, item->Bold);
    } else {
        FMaskEdit->hide();
        SetEditorLook(FEdit, EdtColor, colour, item->Bold);
    }
    if (edit->isReadOnly() != readOnly)
        edit->setReadOnly(readOnly);
    edit->setGeometry(left, y + 2, editWidth, R - 2);
    SetEditorText(edit, item, text);
    edit->show();
    if (check) {
        FCheckBox->move(D + 2, y + 1);
        // For ptChkCombo entry 0 stands for unticked, so an index other than 0 ticks the box even
        // if Checked was not set.
        const bool ticked = item->Checked || (item->Kind == ptChkCombo && item->ItemIndex != 0);
        if (FCheckBox->isChecked() != ticked)
            FCheckBox->setChecked(ticked); // programmatic: no click reported
        FCheckBox->setEnabled(true);
        FCheckBox->show();
    } else {
        FCheckBox->hide();
    }
    if (button.isEmpty()) {
        FButton->hide();
    } else {
        FButtonMode = mode;
        if (FButton->text() != button)
            FButton->setText(button);
        FButton->move(W - S - B, y + 1);
        FButton->show();
    }
}

void TClsValueList::ShowEditorText(TPropValue* item, bool selectAll) {
    QLineEdit* edit = ActiveEditor();
    // Unlike SetEditorText this writes without comparing, for use after a choice or a dialog, when
    // typed text should give way. Recording item and text keeps the next unrequested paint from
    // writing them again.
    const QString text = item->ItemIndex == -1 ? FieldText(item->Value) : Entry(item);
    edit->setText(edit == FMaskEdit ? EditorMaskText(FEditMask, text) : text);
    FShownItem = item;
    FShownText = text;
    if (selectAll)
        edit->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Commit

bool TClsValueList::bDataChange() {
    if (FLock)
        return false;
    TPropValue* item = GetCurrentItem();
    if (!item || item->Kind == ptCategory || !item->Enabled || item->Greyed)
        return false;
    QString oldText;
    // The old text is what the set-up showed: Value for free text, otherwise the chosen entry. An
    // index that is neither -1 nor in the list offers nothing to compare with, so no commit is
    // made.
    if (item->ItemIndex == -1)
        oldText = FieldText(item->Value);
    else if (ValidChoice(item))
        oldText = Entry(item);
    else
        return false;
    const QString newText =
        item->Kind == ptMaskEdit ? StoredMaskText(FEditMask, FMaskEdit->displayText()) : FEdit->text();
    if (newText == oldText)
        return false;
    // Value and index are copied before the item is changed, because the owner is asked afterwards
    // and a refusal needs both to put the item back.
    const std::string oldValue = item->Value;
    const int oldIndex = item->ItemIndex;
    const std::string typed = newText.toStdString();
    if (typed == oldValue)
        return false;
    item->SetValue(typed);
    if (oldValue == item->Value)
        return false; // cut to the field's size, nothing changed
    // Typed text need not match an entry. Setting -1 makes later reads take Value; with the old
    // index kept, the row would go on showing the old entry.
    if (item->Kind == ptComboEdit)
        item->ItemIndex = -1;
    // The item already holds the new value at this point, so the owner's handler can read it
    // straight from the item.
    const TPropChangeResult r = OnPropChange(item, FItemIndex, pcTextCommitted, nullptr);
    HandleCommitAnswer(item, r, oldValue, oldIndex, oldText);
    // True means that a change was reported, not that it was accepted; HandleCommitAnswer may just
    // have undone it.
    return true;
}

void TClsValueList::HandleCommitAnswer(TPropValue* item, TPropChangeResult r, const std::string& oldValue,
                                       int oldIndex, const QString& oldText) {
    switch (r) {
    case crSuccess:
        if (OnChange)
            OnChange(this);
        break;
    case crSuccessUpdate:
        if (OnChange)
            OnChange(this);
        Repaint();
        break;
    case crColorDlg:
        ColourRunA(item);
        break;
    // Any answer not listed above counts as a refusal. Value, index and editor text go back
    // together, and the shown text is recorded so that the next paint finds nothing to rewrite.
    default:
        item->SetValue(oldValue);
        item->ItemIndex = oldIndex;
        if (item->Kind == ptMaskEdit)
            FMaskEdit->setText(EditorMaskText(FEditMask, oldText));
        else
            FEdit->setText(oldText);
        FShownItem = item;
        FShownText = oldText;
        break;
    }
}

void TClsValueList::OnEditEnter() { FEditEntered = true; }

void TClsValueList::OnEditExit() {
    // Leaving commits once per entry: a second exit without an OnEditEnter in between does
    // nothing. While FExitAttached is false the exit is ignored and the entry stays pending.
    if (!FExitAttached || !FEditEntered)
        return;
    FEditEntered = false;
    bDataChange();
}

void TClsValueList::OnEditClick() {
    // A click in the editor closes the drop-down list, but an open calendar stays.
    if (IsListShowing())
        ShowPopup(false);
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TClsValueList::EditorKeyEvent(QObject* editor, QKeyEvent* e) {
    // A key press runs in two steps, first as a key code and then, if it has text, as a character.
    // Returning true keeps the event from the line edit.
    int key = e->key();
    OnEditKeyDown(editor, key, e->modifiers());
    const bool keyGone = key == 0;
    const QString typed = e->text();
    if (typed.isEmpty())
        return keyGone;
    const QChar original = typed[0];
    QChar ch = original;
    OnEditKeyPress(editor, ch);
    // Enter ends here: OnEditKeyDown sets the code to 0, then OnEditKeyPress turns '\r' into a
    // null character.
    if (ch.isNull())
        return true;
    // The original event no longer fits, so the character is inserted by hand and the event held
    // back. If a handler turns 'a' into 'A', 'A' goes in, replacing any selection. A code set to 0
    // does not by itself stop the character; the character step has to clear it too.
    if (keyGone || ch != original) {
        auto* edit = static_cast<QLineEdit*>(editor);
        if (ch.isPrint() && !edit->isReadOnly())
            edit->insert(QString(ch));
        return true;
    }
    return false;
}

bool TClsValueList::OnEditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
    // Handling a key can commit a value and open a modal dialog with its own event loop, so keys
    // arriving while FKeyIdle is false are left alone here.
    if (FLock || !FKeyIdle)
        return false;
    TPropProcEnd guard(FKeyIdle);
    TPropValue* item = GetCurrentItem();
    if (shift & Qt::AltModifier) {
        // Alt+Down opens the list for kinds that have one. Alt combinations return before the
        // navigation below and are not passed to OnEditKeyDown2.
        if (key == Qt::Key_Down && item && item->Enabled &&
            (item->Kind == ptCombobox || item->Kind == ptComboEdit || item->Kind == ptBool ||
             item->Kind == ptColorEdit || item->Kind == ptChkCombo || item->Kind == ptLimitColor))
            ShowListItem(FItemIndex);
        return false;
    }
    // Ctrl+Up and Ctrl+Down are swallowed so that they do not change the row; other Ctrl
    // combinations, such as copy and paste, go on to the editor.
    if (shift & Qt::ControlModifier) {
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            key = 0;
        return key == 0;
    }
    // The focus stays in the editor while the list is open, so this test has to precede the row
    // navigation: Up and Down then move through the choices instead of the rows.
    if (IsListShowing()) {
        const bool handled = ListKeyDown(key);
        if (item)
            RebuildHint(item);
        return handled;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool down = key == Qt::Key_Down;
        if (down ? FItemIndex < FItems.count - 1 : FItemIndex > 0) {
            // The commit comes before the move because bDataChange works on the selected row. At
            // the first or last item neither happens, but the key is still swallowed.
            if (item && item->Enabled)
                bDataChange();
            MoveSelection(down ? NextShownRow(FItemIndex) : PrevShownRow(FItemIndex));
        }
        key = 0;
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With a read-only editor the arrows are swallowed; otherwise they are left to move the
        // caret.
        if (static_cast<QLineEdit*>(sender)->isReadOnly()) {
            key = 0;
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (item && item->Enabled)
            bDataChange();
        key = 0;
        // What stands in the editor is the row's value again: the next click selects it whole.
        ActiveEditor()->setModified(false);
        ActiveEditor()->selectAll();
        SetFocusEdit();
        return true;
    default:
        if (OnEditKeyDown2)
            OnEditKeyDown2(sender, key, shift);
        return key == 0;
    }
}

bool TClsValueList::ListKeyDown(int& key) {
    TPropValue* item = GetCurrentItem();
    const int row = FListBox->currentRow();
    switch (key) {
    case Qt::Key_Up:
        if (row > 0)
            FListBox->setCurrentRow(row - 1);
        break;
    case Qt::Key_Down:
        if (row < FListBox->count() - 1)
            FListBox->setCurrentRow(row + 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (!item)
            break;
        const int oldIndex = item->ItemIndex;
        // The choice is set, shown and the list closed before the owner is asked, so its handler
        // sees the item with the new index. crInputError puts the old index back.
        item->ItemIndex = row;
        ShowEditorText(item, true);
        ShowPopup(false);
        if (OnPropChange(item, FItemIndex, pcChoicePicked, nullptr) == crInputError)
            item->ItemIndex = oldIndex;
        break;
    }
    case Qt::Key_Escape:
        ActiveEditor()->selectAll();
        ShowPopup(false);
        break;
    default:
        // Keys the list does not use keep their code and return false, so they still reach the
        // editor.
        return false;
    }
    key = 0;
    return true;
}

void TClsValueList::MoveSelection(int row) {
    // A negative row means there was no shown row in that direction; the selection then stays.
    if (row < 0 || row == FItemIndex)
        return;
    SetItemIndex(row);
    SetFocusEdit();
}

void TClsValueList::OnEditKeyPress(QObject* sender, QChar& key) {
    if (FLock)
        return;
    if (key == u'\r') {
        ActiveEditor()->selectAll();
        key = QChar();
    }
    // Backspace arrives as a character too, but is kept from the owner's handler so that it cannot
    // be filtered out.
    if (key != u'\b' && OnEditKeyPress2)
        OnEditKeyPress2(sender, key);
}

// ---------------------------------------------------------------------------------------------
// Double-clicks

void TClsValueList::OnEditDblClick() {
    if (FLock)
        return;
    TPropValue* item = GetCurrentItem();
    if (!item)
        return;
    if (!item->Enabled || item->Greyed) {
        ActiveEditor()->selectAll();
        return;
    }
    if (IsListKind(item->Kind))
        DblClickListKind(item);
    else if (item->Kind == ptEdit)
        OnPropChange(item, FItemIndex, pcDoubleClick, nullptr);
    else if (item->Kind == ptRunOut || item->Kind == ptReadRunOut)
        DblClickRunOut(item);
    else
        ActiveEditor()->setCursorPosition(0);
}

void TClsValueList::DblClickListKind(TPropValue* item) {
    const int oldIndex = item->ItemIndex;
    const int n = ChoiceCount(item);
    // The index moves on before the owner is asked, and wraps: with three entries 0 goes to 1 and
    // 2 goes to (2 + 1) % 3 = 0. Free text (-1) starts at entry 0, and an empty list leaves the
    // index alone.
    if (oldIndex == -1) {
        if (n >= 1)
            item->ItemIndex = 0;
    } else if (n > 0) {
        item->ItemIndex = (oldIndex + 1) % n;
    }
    // FScratch is shared between reports, so it is cleared first; otherwise a list from an earlier
    // answer could be taken for this one.
    FScratch.NewList = nullptr;
    const TPropChangeResult r = OnPropChange(item, FItemIndex, pcDoubleClick, &FScratch);
    switch (r) {
    case crColorDlg:
        ColourRunC(item);
        break;
    case crListAbsent:
        if (oldIndex < 0 || !item->List)
            return;
        FontRun(item);
        FollowUp(item);
        break;
    case crInputError:
    case crListOpen:
        // The step made above is taken back. The editor was not touched yet and still shows the
        // old entry.
        item->ItemIndex = oldIndex;
        return;
    case crSuccessUpdate:
        Repaint();
        break;
    case crListChange:
        // After a new list the old item pointer may no longer be among the rows; TakeNewList
        // replaces it, and false means there is no selected item to go on with.
        if (!TakeNewList(item))
            return;
        break;
    default:
        break;
    }
    if (oldIndex >= 0 && item->List) {
        if (item->Kind == ptChkCombo) {
            item->Checked = item->ItemIndex != 0;
            Repaint();
        }
        ShowEditorText(item, true);
        RebuildHint(item);
    }
}

void TClsValueList::DblClickRunOut(TPropValue* item) {
    const TPropChangeResult r = OnPropChange(item, FItemIndex, pcDoubleClick, nullptr);
    if (r == crColorDlg) {
        ColourRunC(item);
        // ColourRunC writes only Value, so the chosen entry is brought in line here; reads through
        // Entry would otherwise still give the old colour.
        if (ValidChoice(item))
            (*item->List)[size_t(item->ItemIndex)] = item->Value;
    } else if (r == crListAbsent) {
        FontRun(item);
        FollowUp(item);
    } else if (r == crSuccessUpdate) {
        Repaint();
    }
    // The editor is filled from Value whatever the owner answered, since its handler may have
    // changed the item directly.
    ActiveEditor()->setText(FieldText(item->Value));
    FShownItem = item;
    FShownText = FieldText(item->Value);
    RebuildHint(item);
}

// ---------------------------------------------------------------------------------------------
// Value button, drop-down list and calendar

void TClsValueList::OnBtnClick() {
    if (FLock)
        return;
    if (FButtonMode == 1) {
        // The same button closes an open popup, and the focus goes back to the editor.
        if (IsPopupShowing()) {
            ShowPopup(false);
            SetFocusEdit();
        } else {
            ShowListItem(FItemIndex);
        }
        return;
    }
    if (FButtonMode == 2) {
        ShowMonthCalendar();
        return;
    }
    TPropValue* item = GetCurrentItem();
    if (!item)
        return;
    const TPropChangeResult r = OnPropChange(item, FItemIndex, pcValueButton, nullptr);
    if (r == crColorDlg) {
        ColourRunA(item);
    } else if (r == crListAbsent) {
        FontRun(item);
        FollowUp(item);
    }
    ActiveEditor()->setText(FieldText(item->Value));
    FShownItem = item;
    FShownText = FieldText(item->Value);
    RebuildHint(item);
}

void TClsValueList::ShowPopup(bool show) {
    if (show == FPopup->isVisible())
        return;
    // The popup is disabled across the switch and enabled again only when shown. A disabled widget
    // takes neither focus nor clicks, so it cannot grab them while changing state.
    FPopup->setEnabled(false);
    FPopup->setVisible(show);
    FPopup->setEnabled(show);
}

void TClsValueList::ShowListItem(int index) {
    if (index < 0)
        return;
    TPropValue* item = index < FItems.count ? FItems[index] : nullptr;
    // The owner is asked before item->List is read, so its handler can fill or change the choices
    // just in time. An index past the end is reported with a null item.
    const TPropChangeResult r = OnPropChange(item, index, pcListOpening, nullptr);
    FListBox->clear();
    int h = 120;
    if (r != crSuccess && r != crSuccessUpdate && r != crListOpen) {
        QV_TRACE(3, "TClsValueList::ShowListItem", "Can not show list item, PropChangeRlt = %d", int(r));
        return;
    }
    if (!item || !item->List || item->List->empty())
        return;
    for (const std::string& choice : *item->List)
        FListBox->addItem(QString::fromStdString(choice));
    // Free text selects the entry that matches it exactly; without a match, row -1 leaves the list
    // with no current entry.
    if (item->ItemIndex == -1) {
        const auto found = FListBox->findItems(FieldText(item->Value), Qt::MatchExactly);
        FListBox->setCurrentRow(found.isEmpty() ? -1 : FListBox->row(found.first()));
    } else {
        FListBox->setCurrentRow(item->ItemIndex);
    }
    // Up to seven entries the height follows the count at 15 each, so three give 45. From eight on
    // it stays at 120 and the list scrolls.
    if (FListBox->count() < 8)
        h = 15 * FListBox->count();
    if (r == crSuccessUpdate)
        Repaint();
    // Placed by the height the popup is about to take, so that a list opened upwards ends at the row.
    const int top = ActiveEditor()->y();
    int place = top + FRowHeight;
    // With a grid height of 300, the editor at 260, rows of 18 and h = 45, the place below is 278,
    // and 278 + 55 passes 300. The list then opens at 260 - 55 = 205 and ends at the editor's top.
    if (place + h + 10 > height())
        place = top - (h + 10);
    FCalendar->hide();
    FListBox->show();
    FPopup->move(mapToGlobal(QPoint(FDividerPos + 1, place)));
    FPopup->resize(width() - FDividerPos - FScrollBarWidth - 1, h + 10);
    ShowPopup(true);
    // The editor keeps the focus while the list is open, which is what routes the keys through
    // OnEditKeyDown to ListKeyDown.
    SetFocusEdit();
}

void TClsValueList::ShowMonthCalendar() {
    QLineEdit* edit = ActiveEditor();
    const QSize natural = FCalendar->sizeHint() + QSize(2, 2);
    // expandedTo takes the larger of both sizes in each direction, so the popup has room for the
    // calendar but does not shrink from an earlier, wider use.
    FPopup->resize(natural.expandedTo(FPopup->size()));
    const int top = edit->y();
    int place = top + FRowHeight;
    if (place + FPopup->height() > height())
        place = top - FPopup->height();
    // An empty editor opens the calendar on the date it last had. Text that does not read as a
    // date in DateFormat leaves the calendar closed.
    if (!edit->text().isEmpty()) {
        const QDate date = QLocale().toDate(edit->text(), DateFormat());
        if (!date.isValid()) {
            QV_TRACE(2, "TClsValueList::ShowMonthCalendar", "'%s' is not a valid date",
                     edit->text().toUtf8().constData());
            return;
        }
        FCalendar->setSelectedDate(date);
    }
    // The popup's right edge lines up with the editor's: an editor at 152 that is 246 wide ends at
    // 398, so a popup 250 wide starts at 148.
    const int x = edit->x() + edit->width() - FPopup->width();
    FCalendar->show();
    FListBox->hide();
    FPopup->move(mapToGlobal(QPoint(x, place)));
    ShowPopup(true);
}

void TClsValueList::OnLbxClick() {
    TPropValue* item = GetCurrentItem();
    if (!item)
        return;
    const int oldIndex = item->ItemIndex;
    item->ItemIndex = FListBox->currentRow();
    FScratch.NewList = nullptr;
    // Preset so that an exception in the owner's handler is treated as success. The second try
    // then still updates the editor and closes the popup.
    TPropChangeResult r = crSuccess;
    try {
        r = OnPropChange(item, FItemIndex, pcChoicePicked, &FScratch);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TClsValueList::OnLbxClick", "ListBox Click rror1 : %s", e.what());
    }
    try {
        AfterMousePick(item, r, oldIndex);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TClsValueList::OnLbxClick", "ListBox Click Error2 : %s", e.what());
    }
}

void TClsValueList::AfterMousePick(TPropValue* item, TPropChangeResult r, int oldIndex) {
    switch (r) {
    case crUpdate:
    case crSuccessUpdate:
        Repaint();
        break;
    case crColorDlg:
        ColourRunB(item);
        break;
    case crListAbsent:
        FontRun(item);
        FollowUp(item);
        break;
    case crInputError:
    case crListOpen:
        // The pick is undone and the popup closed. The editor needs no change because it was not
        // yet given the new entry.
        item->ItemIndex = oldIndex;
        ShowPopup(false);
        return;
    case crListChange:
        if (!TakeNewList(item)) {
            ShowPopup(false);
            return;
        }
        break;
    default:
        break;
    }
    if (item->Kind == ptChkCombo) {
        item->Checked = item->ItemIndex != 0;
        Repaint();
    }
    // No selection is asked for here because SetFocusEdit below selects the text, once the popup
    // is out of the way.
    ShowEditorText(item, false);
    ShowPopup(false);
    SetFocusEdit();
}

// Shows the list an owner handed back with crListChange; item becomes the selected row's item.
bool TClsValueList::TakeNewList(TPropValue*& item) {
    TPropList* list = FScratch.NewList;
    if (!list) {
        QV_TRACE(2, "TClsValueList::OnLbxClick", "crListChange without a list: %s", item->Name);
        return true; // nothing to show instead: carry on with the item
    }
    // The rows are replaced first, then the current row number is selected in the new list, and
    // the caller's pointer is renewed last. A list without an item at that row gives false.
    SetItem(list, true);
    SetItemIndex(FItemIndex);
    item = GetCurrentItem();
    return item != nullptr;
}

void TClsValueList::OnLbxKeyDown(int key) {
    if (key == Qt::Key_Escape) {
        ActiveEditor()->selectAll();
        ShowPopup(false);
    }
}

void TClsValueList::OnMonthDblClick() {
    TPropValue* item = GetCurrentItem();
    // The date is written with the same DateFormat that ShowMonthCalendar reads with. Where the
    // short format is "dd.MM.yy", 7 March 2024 is stored as "07.03.2024" and opens on that day
    // again.
    if (item)
        item->SetValue(QLocale().toString(FCalendar->selectedDate(), DateFormat()).toStdString());
    ShowPopup(false);
}

void TClsValueList::OnChkClick() {
    if (!isEnabled())
        return;
    TPropValue* item = GetCurrentItem();
    if (!item)
        return;
    // The box has already changed state when the click arrives, so its state is the new value.
    // Index 1 for ticked and 0 for unticked agree with the test SetUpEditorFor uses to draw the
    // tick.
    item->Checked = FCheckBox->isChecked();
    if (item->Kind == ptChkCombo || item->Kind == ptChkEdit) {
        item->ItemIndex = item->Checked ? 1 : 0;
        OnPropChange(item, FItemIndex, pcChoicePicked, nullptr);
    }
    Repaint();
}

void TClsValueList::SetFocusEdit() {
    // Unlike ActiveEditor this gives null when both editors are hidden, so that a hidden one is
    // not focused.
    QLineEdit* edit = !FEdit->isHidden() ? FEdit : !FMaskEdit->isHidden() ? FMaskEdit : nullptr;
    if (!edit)
        return;
    if (!edit->hasFocus() && edit->isVisible() && edit->isEnabled())
        edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Colour and font runs

namespace {
// The colour dialog for one run: the text of the chosen colour, or of the start colour when the
// user cancels; empty when the start text is no colour.
QString RunColourDialog(QWidget* parent, const QString& startText) {
    const auto start = StringToColor(startText.toStdString());
    if (!start)
        return QString();
    QColorDialog dialog(QvColor(*start), parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (dialog.exec() == QDialog::Accepted && dialog.selectedColor().isValid())
        return QString::fromStdString(ColorToString(QvColorValue(dialog.selectedColor())));
    return QString::fromStdString(ColorToString(*start));
}
} // namespace

void TClsValueList::ColourRun(TPropValue* item, const QString& start, bool fromChoiceList) {
    const QString result = RunColourDialog(this, start);
    // An empty result means the start text was no colour: value and list stay, and no follow-up is
    // reported. Cancelling the dialog is different; it returns the start colour's text and the run
    // goes on.
    if (result.isEmpty()) {
        QV_TRACE(2, "TClsValueList::ColourRun", "'%s' is not a colour: %s", start.toUtf8().constData(), item->Name);
        return;
    }
    item->SetValue(result.toStdString());
    // The caller must have checked ItemIndex before passing true, as ColourRunA does. The entry in
    // the popup's list is updated too, if the list box has a row at that index.
    if (fromChoiceList) {
        (*item->List)[size_t(item->ItemIndex)] = item->Value;
        if (QListWidgetItem* entry = FListBox->item(item->ItemIndex))
            entry->setText(FieldText(item->Value));
    }
    Repaint();
    FollowUp(item);
}

bool TClsValueList::ColourRunA(TPropValue* item) {
    if (!ValidChoice(item)) {
        QV_TRACE(2, "TClsValueList::ColourRun", "List index out of bounds (%d): %s", item->ItemIndex, item->Name);
        return false;
    }
    ColourRun(item, Entry(item), true);
    return true;
}

void TClsValueList::ColourRunB(TPropValue* item) {
    // The dialog starts from the chosen entry, or from Value when there is none. The result goes
    // to Value alone and the choice list is not changed.
    ColourRun(item, item->ItemIndex >= 0 && ValidChoice(item) ? Entry(item) : FieldText(item->Value), false);
}

// The start colour is the editor's text because DblClickListKind has already moved the index on;
// the editor still shows the colour the user double-clicked.
void TClsValueList::ColourRunC(TPropValue* item) { ColourRun(item, ActiveEditor()->text(), false); }

void TClsValueList::FontRun(TPropValue* item) {
    // FontObject is an untyped pointer and must point to a QFont, which is changed in place. A
    // null pointer skips the dialog and cancelling keeps the font; the callers report the
    // follow-up in either case.
    auto* font = static_cast<QFont*>(item->FontObject);
    if (!font)
        return;
    FFontDialog->setCurrentFont(*font);
    if (FFontDialog->exec() == QDialog::Accepted)
        *font = FFontDialog->selectedFont();
}

// The answer is dropped on purpose of the flow: even crColorDlg or crListAbsent here starts no
// second dialog run.
void TClsValueList::FollowUp(TPropValue* item) { OnPropChange(item, FItemIndex, pcDialogFollowUp, nullptr); }
