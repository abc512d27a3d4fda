// The grid as a control: items, selection, folding, scrolling, the divider, keys, the editors of
// each kind, the drop-down list and calendar, locking, and long lists.
#include <QCalendarWidget>
#include <QLocale>
#include <QScrollBar>

#include "GridFixture.h"
#include "QVErrors.h"

TEST_F(GridTest, SetItemKeepsOrResetsTheSelection) {
    for (int i = 0; i < 5; ++i)
        Owner.Add(ptEdit, "Row" + std::to_string(i), std::to_string(i));
    // Of five rows, selection 3 survives a new SetItem, but 4, the last row, falls back to 0, and
    // so does -1, no selection.
    struct {
        int before, after;
    } cases[] = {{4, 0}, {3, 3}, {-1, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        Grid->SetItem(&Owner.List, false);
        Grid->SetItemIndex(c.before);
        Grid->SetItem(&Owner.List, true);
        EXPECT_EQ(Grid->ItemIndex(), c.after);
    }
    // SetItem numbers the rows, so each item knows its own place in the list.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Owner.List[i]->ListIndex, i);

    Grid->SetItemIndex(3);
    Grid->SetItem(nullptr, true);
    EXPECT_EQ(Grid->Count(), 0);
    // A null list empties the grid but leaves the index at 3. ItemIndex() alone therefore does not
    // prove that a row exists; GetCurrentItem() returns null, and GetItem() throws for an index
    // outside the list.
    EXPECT_EQ(Grid->ItemIndex(), 3);
    EXPECT_EQ(Grid->GetCurrentItem(), nullptr);
    EXPECT_THROW(Grid->GetItem(0), EArrayBounds);
}

TEST_F(GridTest, AListItsOwnerRefilledIsShownAnewNeverItsFreedRows) {
    for (int i = 0; i < 4; ++i)
        Owner.Add(ptEdit, "Row" + std::to_string(i), std::to_string(i));
    Show();
    // The owner frees its rows and makes new ones in the list the grid was handed, without a word.
    FreePropList(Owner.List);
    for (int i = 0; i < 3; ++i)
        Owner.Add(ptEdit, "New" + std::to_string(i), std::to_string(10 + i));
    Settle();
    ASSERT_EQ(Grid->Count(), 3);
    // Addresses are compared, not texts: the four rows the grid took first are deleted, so keeping
    // one of those pointers would mean reading freed memory.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Grid->GetItem(i), Owner.List[i]) << "painted from the list, not from the freed rows";
    // A click before any paint takes the new rows too.
    FreePropList(Owner.List);
    Owner.Add(ptEdit, "Last", "1");
    // There is no Settle() before this click, so the mouse handler meets the changed list first
    // and has to take over the new rows before it looks one up.
    QTest::mouseClick(Grid, Qt::LeftButton, {}, NameCell(0));
    ASSERT_EQ(Grid->Count(), 1);
    EXPECT_EQ(Grid->GetCurrentItem(), Owner.List[0]);
}

TEST_F(GridTest, ClearAllItemFreesOnlyTheChoiceLists) {
    TPropValue* a = Owner.Add(ptCombobox, "A", "", Modes, 0);
    TPropValue* b = Owner.Add(ptEdit, "B", "b");
    Show();
    Grid->Clear();
    EXPECT_NE(a->List, nullptr); // Clear leaves the items as they are
    // Clear resets the index to -1, unlike SetItem with a null list, which leaves it alone.
    EXPECT_EQ(Grid->ItemIndex(), -1);
    Show();
    Grid->ClearAllItem();
    EXPECT_EQ(a->List, nullptr);
    EXPECT_EQ(b->List, nullptr);
    EXPECT_STREQ(a->Name, "A"); // the items themselves live on
    EXPECT_EQ(Grid->Count(), 0);

    // A grid destroyed while it shows items takes their choice lists along.
    TPropValue* c = Owner.Add(ptCombobox, "C", "", Modes, 0);
    {
        // The owner still holds c, yet the grid's destructor frees c's choice list and leaves a
        // null pointer. Whoever needs the choices afterwards must take the item out of the grid
        // first, for example with Clear(), which leaves them alone.
        TClsValueList other;
        other.AddItem(c, false);
    }
    EXPECT_EQ(c->List, nullptr);
}

TEST_F(GridTest, ItemEditing) {
    TPropValue* a = Owner.Add(ptEdit, "A");
    TPropValue* b = Owner.Add(ptEdit, "B");
    TPropValue* c = Owner.Add(ptEdit, "C");
    Grid->AddItem(a, false);
    Grid->AddItem(b, true);
    // The order goes from a, b to c, a, b. Index 3 equals the count and is refused, so adding at
    // the end is left to AddItem. The exchange then gives b, a, c, and deleting index 1 leaves b,
    // c.
    EXPECT_TRUE(Grid->InsertItem(0, c));
    EXPECT_FALSE(Grid->InsertItem(3, c));
    Grid->ExchangeItem(0, 2);
    EXPECT_EQ(Grid->GetItem(0), b);
    EXPECT_EQ(Grid->GetItem(2), c);
    Grid->DelItem(1);
    EXPECT_EQ(Grid->Count(), 2);
    EXPECT_EQ(Grid->GetItem(1), c);
}

TEST_F(GridTest, MarginClickFoldsAndSelectsCategory) {
    Owner.Add(ptCategory, "General");
    Owner.Add(ptEdit, "A", "a");
    Owner.Add(ptEdit, "B", "b");
    TPropValue* second = Owner.Add(ptCategory, "More");
    Owner.Add(ptEdit, "C", "c");
    Show();
    Select(1);
    // A click in the margin does two things at once: it selects the category at index 3 and folds
    // it.
    Click({4, Top(3) + 9});
    EXPECT_EQ(Grid->ItemIndex(), 3);
    EXPECT_FALSE(second->Expanded);
    Click({4, Top(0) + 9}); // fold the first: "More" moves up to shown row 1
    EXPECT_FALSE(Owner.List[0]->Expanded);
    EXPECT_EQ(Grid->ItemIndex(), 0);
    // Cells are addressed by shown row, items by their index in the list. With A and B folded
    // away, shown row 1 is item 3.
    Click(NameCell(1));
    EXPECT_EQ(Grid->ItemIndex(), 3);
    // The selected category shows its name in a read-only editor.
    EXPECT_TRUE(Edit()->isReadOnly());
    EXPECT_EQ(Edit()->text(), " More");
    Click({4, Top(1) + 9}); // unfold the selected category
    EXPECT_TRUE(second->Expanded);
}

TEST_F(GridTest, InvisibleSelectedRowHandsOnTheSelection) {
    Owner.Add(ptEdit, "A");
    TPropValue* b = Owner.Add(ptEdit, "B");
    Owner.Add(ptEdit, "C");
    Show();
    Select(1);
    // No call tells the grid about this. It finds out by itself during Settle() and moves the
    // selection from 1 to the next row, 2, whose empty value the editor then shows.
    b->Visible = false;
    Settle();
    EXPECT_EQ(Grid->ItemIndex(), 2);
    EXPECT_EQ(Edit()->text(), "");
}

TEST_F(GridTest, ScrollBarAndWheel) {
    for (int i = 0; i < 20; ++i)
        Owner.Add(ptEdit, "Row" + std::to_string(i), std::to_string(i));
    Grid->resize(320, 100);
    Show();
    auto* bar = Grid->findChild<QScrollBar*>("ScrollBar");
    ASSERT_FALSE(bar->isHidden());
    // Twenty rows of 18 make 360. A height of 100 holds five whole rows, so the page is 90 and the
    // largest offset 270.
    EXPECT_EQ(bar->maximum() + bar->pageStep(), 360);
    EXPECT_EQ(bar->pageStep(), 90);
    for (int step = 1; step <= 20; ++step) {
        QWheelEvent wheel(QPointF(50, 50), Grid->mapToGlobal(QPointF(50, 50)), {}, {0, -120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Grid, &wheel);
        // One wheel notch moves one row. Step 15 reaches 15 * 18 = 270, and the remaining five
        // notches must not go past it; one notch back then gives 252.
        EXPECT_EQ(Grid->ScrollOffset(), std::min(step * 18, 270));
    }
    QWheelEvent up(QPointF(50, 50), Grid->mapToGlobal(QPointF(50, 50)), {}, {0, 120}, Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(Grid, &up);
    EXPECT_EQ(Grid->ScrollOffset(), 252);
}

TEST_F(GridTest, DividerDragKeepsAMargin) {
    Owner.Add(ptEdit, "A", "a");
    Show();
    const int D = Grid->DividerPos();
    // Targets 25 pixels from either edge are refused and leave the divider where it was instead of
    // moving it to the nearest allowed place; 31 is accepted. The accepted drag comes last because
    // the first two rounds expect the untouched D.
    for (auto [target, expected] : std::vector<std::pair<int, int>>{{25, D}, {Grid->width() - 25, D}, {31, 31}}) {
        SCOPED_TRACE(target);
        const int from = Grid->DividerPos();
        QTest::mouseMove(Grid, {from, 30});
        QTest::mousePress(Grid, Qt::LeftButton, {}, {from, 30});
        QTest::mouseMove(Grid, {target, 30});
        QTest::mouseRelease(Grid, Qt::LeftButton, {}, {target, 30});
        EXPECT_EQ(Grid->DividerPos(), expected);
        QTest::mouseMove(Grid, {100 + target, 60}); // away from the divider
    }
}

TEST_F(GridTest, KeyboardNavigationSkipsFoldedRows) {
    Owner.Add(ptCategory, "One");
    Owner.Add(ptEdit, "A", "a");
    TPropValue* two = Owner.Add(ptCategory, "Two");
    Owner.Add(ptEdit, "B", "b");
    Owner.Add(ptCategory, "Three");
    Owner.Add(ptEdit, "C", "c");
    two->Expanded = false;
    Show();
    std::vector<int> down;
    for (int i = 0; i < 6; ++i) {
        Key(Qt::Key_Down);
        down.push_back(Grid->ItemIndex());
    }
    // Index 3 lies under the folded category, so the walk steps from 2 to 4 and, on the way back,
    // from 4 to 2. At both ends it stops instead of wrapping around.
    EXPECT_EQ(down, (std::vector<int>{1, 2, 4, 5, 5, 5}));
    std::vector<int> up;
    for (int i = 0; i < 5; ++i) {
        Key(Qt::Key_Up);
        up.push_back(Grid->ItemIndex());
    }
    EXPECT_EQ(up, (std::vector<int>{4, 2, 1, 0, 0}));
}

TEST_F(GridTest, UpAndDownCommitButNotAtTheEnds) {
    TPropValue* a = Owner.Add(ptEdit, "A", "a");
    TPropValue* b = Owner.Add(ptEdit, "B", "b");
    Show();
    Type("x");
    Key(Qt::Key_Up); // first row: nothing
    EXPECT_STREQ(a->Value, "a");
    EXPECT_TRUE(Owner.Reports.empty());
    // The x typed before the ineffective Up is still in the editor, so this step commits it before
    // the selection moves.
    Key(Qt::Key_Down);
    EXPECT_STREQ(a->Value, "x");
    EXPECT_EQ(Grid->ItemIndex(), 1);
    Type("y");
    Key(Qt::Key_Down); // last row: nothing
    EXPECT_STREQ(b->Value, "b");
    Key(Qt::Key_Up);
    EXPECT_STREQ(b->Value, "y");
}

TEST_F(GridTest, ClickingAnotherRowDropsTypedTextExceptForEdits) {
    TPropValue* chk = Owner.Add(ptChkEdit, "Retry", "3");
    TPropValue* edit = Owner.Add(ptEdit, "Name", "n");
    Owner.Add(ptReadEdit, "Other", "o");
    Show();
    Type("9");
    Click(NameCell(1));
    EXPECT_STREQ(chk->Value, "3"); // dropped
    Type("m");
    Click(NameCell(2));
    EXPECT_STREQ(edit->Value, "m"); // a plain edit commits on the row change
    Select(0);
    // The same check-edit that lost its text on a row click takes it on Return, so for this kind
    // the key is what commits.
    Type("7");
    Key(Qt::Key_Return);
    EXPECT_STREQ(chk->Value, "7");
}

TEST_F(GridTest, FocusLeavingTheEditorCommits) {
    TPropValue* edit = Owner.Add(ptEdit, "Name", "n");
    Show();
    Edit()->setFocus();
    // Focus changes arrive through the event loop. Typing before the editor has really got the
    // focus would leave no enter for the later leave to match.
    ASSERT_TRUE(WaitFor([&] { return Edit()->hasFocus(); }));
    Type("z");
    Other->setFocus();
    ASSERT_TRUE(WaitFor([&] { return Other->hasFocus(); }));
    EXPECT_STREQ(edit->Value, "z");
    EXPECT_EQ(Owner.CountOf(pcTextCommitted), 1);
    // A second leave without a new enter commits nothing.
    Grid->SetItem(&Owner.List, true);
    Settle();
    // setText does not move the focus, and Other already has it, so the editor sees neither an
    // enter nor a leave and w stays uncommitted.
    Edit()->setText("w");
    Other->setFocus();
    EXPECT_STREQ(edit->Value, "z");
}

TEST_F(GridTest, ComboEditTypedTextDropsTheChoice) {
    TPropValue* combo = Owner.Add(ptComboEdit, "Timeout", "", {"100", "500"}, 1);
    Show();
    EXPECT_EQ(Edit()->text(), "500");
    Type("250");
    Key(Qt::Key_Return);
    // While a choice is set, the editor shows that choice and not Value. The typed text would stay
    // hidden behind "500" if the index were not dropped to -1, which has already happened when the
    // owner is asked.
    EXPECT_EQ(combo->ItemIndex, -1);
    EXPECT_STREQ(combo->Value, "250");
    EXPECT_EQ(Owner.Reports.back().ItemIndex, -1);
}

TEST_F(GridTest, AltDownOpensOnlyListKinds) {
    Owner.Add(ptEdit, "Name", "n");
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    Show();
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(Grid->IsPopupShowing());
    // For a plain edit the key stops before the protocol starts, so the owner does not even get an
    // opening report.
    EXPECT_TRUE(Owner.Reports.empty());
    combo->Enabled = false;
    Select(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(Grid->IsPopupShowing());
    combo->Enabled = true;
    // Selected again after the flag has changed, so that the row is entered in its new state
    // before the key is tried.
    Select(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(Grid->IsListShowing());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Grid->IsPopupShowing());
    EXPECT_EQ(combo->ItemIndex, 0);
}

TEST_F(GridTest, PopupHeightAndPlace) {
    Owner.Add(ptCombobox, "Three", "", Modes, 0);
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back("c" + std::to_string(i));
    Owner.Add(ptCombobox, "Ten", "", ten, 0);
    for (int i = 0; i < 8; ++i)
        Owner.Add(ptEdit, "Row", "r");
    Owner.Add(ptCombobox, "Low", "", Modes, 0);
    Show();
    // The popup is placed in screen coordinates and the editor in the grid's own. Taking off the
    // grid's origin makes the two comparable.
    const QPoint origin = Grid->mapToGlobal(QPoint(0, 0));
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Popup()->height(), 55);
    EXPECT_EQ(Popup()->y() - origin.y(), Edit()->y() + 18); // below the editor
    EXPECT_EQ(Popup()->x() - origin.x(), Grid->DividerPos() + 1);
    Key(Qt::Key_Escape);
    Select(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    // Three entries take 55 pixels, but ten take 130 and not more than three times as much: the
    // height stops growing with a long list.
    EXPECT_EQ(Popup()->height(), 130);
    Key(Qt::Key_Escape);
    // Row 10 is "Low", after two combos and eight edits. The popup's lower edge has to meet the
    // editor's upper edge, so the edited row stays visible.
    Select(10); // near the bottom: the list opens above the editor
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Popup()->y() + Popup()->height() - origin.y(), Edit()->y());
    Key(Qt::Key_Escape);
}

// One item kind with the editor it must get. Every item in the test has both the value "v" and
// choice 1, "On", so Text tells which of the two the kind shows.
struct TEditorCase {
    TPropType Kind;
    bool ReadOnly;
    const char* Button; // "" for none
    bool Check;
    const char* Text;
};

TEST_F(GridTest, EditorsOfEachKind) {
    const TEditorCase cases[] = {
        {ptRunOut, false, "...", false, "v"},        {ptBool, false, "\u25BC", false, "On"},
        {ptEdit, false, "", false, "v"},             {ptCombobox, true, "\u25BC", false, "On"},
        {ptReadEdit, true, "", false, "v"},          {ptReadRunOut, true, "...", false, "v"},
        {ptColorEdit, false, "\u25BC", false, "On"}, {ptLimitColor, false, "\u25BC", false, "On"},
        {ptComboEdit, false, "\u25BC", false, "On"}, {ptDateTime, false, "\u25BC", false, "On"},
        {ptChkEdit, false, "", true, "v"},           {ptChkCombo, true, "\u25BC", true, "On"},
        {ptReadList, true, "", false, "On"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        Grid->Clear();
        FreePropList(Owner.List);
        Owner.Add(c.Kind, "Item", "v", Modes, 1);
        Show();
        EXPECT_FALSE(Edit()->isHidden());
        // Each kind in the table uses the plain editor; ptMaskEdit is tested on its own below,
        // where the two editors change roles.
        EXPECT_TRUE(MaskEdit()->isHidden());
        EXPECT_EQ(Edit()->isReadOnly(), c.ReadOnly);
        EXPECT_EQ(Edit()->text(), QString::fromUtf8(c.Text));
        EXPECT_EQ(Button()->isHidden(), std::string(c.Button).empty());
        if (*c.Button) {
            EXPECT_EQ(Button()->text(), QString::fromUtf8(c.Button));
        }
        EXPECT_EQ(CheckBox()->isHidden(), !c.Check);
    }
    // Greyed or disabled items get a read-only editor and no button.
    Owner.List[0]->Greyed = true;
    Select(0);
    EXPECT_TRUE(Edit()->isReadOnly());
    EXPECT_TRUE(Button()->isHidden());
}

TEST_F(GridTest, MaskEditorEditsThroughTheMask) {
    TPropValue* serial = Owner.Add(ptMaskEdit, "Serial", "12-34");
    serial->SetMask("99-99;1;_");
    TPropValue* bare = Owner.Add(ptMaskEdit, "Code", "AB12");
    bare->SetMask(">LL-00;0;_");
    Show();
    ASSERT_FALSE(MaskEdit()->isHidden());
    EXPECT_TRUE(Edit()->isHidden());
    EXPECT_EQ(MaskEdit()->inputMask(), "00-00;_");
    EXPECT_EQ(MaskEdit()->text(), "12-34");
    // Without the selection the digits would go into a field that is already full; selecting
    // everything first makes the typed text replace the old one.
    MaskEdit()->selectAll();
    QTest::keyClicks(MaskEdit(), "5678");
    Key(Qt::Key_Return);
    // The middle field of this mask is 1, so the dash is stored with the digits: 5678 becomes
    // 56-78. The second item has 0 there and stores XY98 without it.
    EXPECT_STREQ(serial->Value, "56-78");

    Select(1); // literals left out of the stored text; letters forced to upper case
    EXPECT_EQ(MaskEdit()->displayText(), "AB-12");
    MaskEdit()->selectAll();
    QTest::keyClicks(MaskEdit(), "xy98");
    Key(Qt::Key_Return);
    EXPECT_STREQ(bare->Value, "XY98");

    // The undo also goes through the mask: the item falls back to the stored XY98, and the editor
    // puts the dash in again to show XY-98.
    Owner.Answers[pcTextCommitted] = crInputError;
    MaskEdit()->selectAll();
    QTest::keyClicks(MaskEdit(), "cd11");
    Key(Qt::Key_Return);
    EXPECT_STREQ(bare->Value, "XY98");
    EXPECT_EQ(MaskEdit()->displayText(), "XY-98");
}

TEST_F(GridTest, CalendarPopup) {
    // Forces a four-digit year whatever the locale uses. Shortening first matters: dd.MM.yyyy
    // becomes dd.MM.yy and then dd.MM.yyyy again, while a direct replacement of yy would double a
    // year that already has four digits.
    const QString format = QLocale().dateFormat(QLocale::ShortFormat).replace("yyyy", "yy").replace("yy", "yyyy");
    const QDate day(2024, 3, 5);
    TPropValue* date = Owner.Add(ptDateTime, "Start", QLocale().toString(day, format).toStdString());
    Owner.Add(ptDateTime, "Empty", "");
    Owner.Add(ptDateTime, "Bad", "not a date");
    Show();
    auto* calendar = Grid->findChild<QCalendarWidget*>("MonthCalendar");
    QTest::mouseClick(Button(), Qt::LeftButton);
    ASSERT_TRUE(Grid->IsPopupShowing());
    EXPECT_FALSE(Grid->IsListShowing());
    EXPECT_EQ(calendar->selectedDate(), day);
    // The calendar lines up with the right edge of the editor, while the drop-down list starts at
    // the divider.
    EXPECT_EQ(Popup()->x() + Popup()->width(), Grid->mapToGlobal(QPoint(Edit()->x() + Edit()->width(), 0)).x());
    calendar->setSelectedDate(QDate(2025, 12, 24));
    // Choosing a date in the calendar does not write it to the item; activated does that and
    // closes the popup, so the signal is sent by hand.
    emit calendar->activated(calendar->selectedDate()); // a double-click on a day
    EXPECT_FALSE(Grid->IsPopupShowing());
    EXPECT_EQ(QLocale().toDate(QString::fromUtf8(date->Value), format), QDate(2025, 12, 24));
    EXPECT_TRUE(Owner.Reports.empty()); // no change is reported

    Select(1); // empty text: the calendar keeps its date
    QTest::mouseClick(Button(), Qt::LeftButton);
    EXPECT_TRUE(Grid->IsPopupShowing());
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 12, 24));
    QTest::keyClick(calendar, Qt::Key_Escape);
    EXPECT_FALSE(Grid->IsPopupShowing());

    Select(2); // unreadable text: the popup stays closed
    QTest::mouseClick(Button(), Qt::LeftButton);
    EXPECT_FALSE(Grid->IsPopupShowing());
}

TEST_F(GridTest, LockStopsEveryEdit) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    TPropValue* edit = Owner.Add(ptEdit, "Name", "n");
    Show();
    Grid->SetLock(true);
    Settle();
    EXPECT_TRUE(Button()->isHidden());
    EXPECT_TRUE(Edit()->isReadOnly());
    Key(Qt::Key_Down, Qt::AltModifier);
    Key(Qt::Key_Down);
    QTest::mouseDClick(Edit(), Qt::LeftButton);
    // The lock hides the button, so its message goes straight to the grid, which has to refuse it
    // by itself and not rely on the hidden button.
    QEvent message(TCustomButton::ButtonEventType());
    QCoreApplication::sendEvent(Grid, &message);
    Click(NameCell(1));
    // The lock stops moving between rows as well as editing: neither the Down key nor the click on
    // row 1 changed the selection.
    EXPECT_EQ(Grid->ItemIndex(), 0);
    EXPECT_EQ(combo->ItemIndex, 0);
    EXPECT_FALSE(Grid->IsPopupShowing());
    EXPECT_TRUE(Owner.Reports.empty());
    Grid->SetLock(false);
    Select(1);
    EXPECT_FALSE(Edit()->isReadOnly());
    EXPECT_STREQ(edit->Value, "n");
}

TEST_F(GridTest, EventsForRowsAndKeys) {
    Owner.Add(ptEdit, "A", "a");
    Owner.Add(ptEdit, "B", "b");
    std::vector<int> entered;
    std::vector<TPropValue*> named;
    std::vector<int> keys;
    QString typed;
    Grid->OnEnterIndex = [&](TPropValue*, int index) { entered.push_back(index); };
    Grid->OnDblName = [&](TPropValue* item, int) { named.push_back(item); };
    // The key is passed by reference, and setting it to 0 swallows it. The press handler below
    // does the same with a null character; both record first, so swallowed input still shows up in
    // the lists.
    Grid->OnEditKeyDown2 = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        keys.push_back(key);
        if (key == Qt::Key_F2)
            key = 0;
    };
    Grid->OnEditKeyPress2 = [&](QObject*, QChar& ch) {
        typed += ch.isNull() ? QChar(u'0') : ch;
        if (ch == u'q')
            ch = QChar();
    };
    Show();
    Grid->SetItemIndex(0); // the same row again fires too
    QTest::mouseDClick(Grid, Qt::LeftButton, {}, NameCell(1));
    // The three entries come from Show(), from setting the same row again, and from the
    // double-click, which selects row 1 before OnDblName fires.
    EXPECT_EQ(entered, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(named, (std::vector<TPropValue*>{Owner.List[1]}));
    Edit()->clear();
    QTest::keyClicks(Edit(), "pq");
    QTest::keyClick(Edit(), Qt::Key_F2);
    QTest::keyClick(Edit(), Qt::Key_Return);
    QTest::keyClick(Edit(), Qt::Key_Backspace);
    // The p arrived, the q was swallowed, and backspace removed the p.
    EXPECT_EQ(Edit()->text(), "");
    EXPECT_EQ(typed, "pq0"); // a swallowed Enter arrives as 0, backspace not at all
    // Return is missing here: it does not reach the key-down handler and is seen by the press
    // handler alone, as a null character.
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_P, Qt::Key_Q, Qt::Key_F2, Qt::Key_Backspace}));
}

// Hundreds of rows: selection scrolls the row into view, painting only draws what shows.
TEST_F(GridTest, HundredsOfRows) {
    // Each group takes ten rows, a category and nine edits, so the categories sit at the multiples
    // of 10 and the last row is 499 with the value "8".
    for (int c = 0; c < 50; ++c) {
        Owner.Add(ptCategory, "Group " + std::to_string(c));
        for (int i = 0; i < 9; ++i)
            Owner.Add(ptEdit, "Row " + std::to_string(c) + "." + std::to_string(i), std::to_string(i));
    }
    Show();
    const int R = Grid->RowHeight();
    Select(499);
    // The offset puts the last row at the bottom of the whole rows that fit. The division drops a
    // partly visible row, so scrolling stays on row boundaries.
    EXPECT_EQ(Grid->ScrollOffset(), 500 * R - (Grid->height() / R) * R);
    EXPECT_EQ(Edit()->text(), "8");
    EXPECT_EQ(Edit()->y(), Top(499) + 2);
    Select(0);
    EXPECT_EQ(Grid->ScrollOffset(), 0);
    for (int c = 0; c < 50; ++c)
        Owner.List[c * 10]->Expanded = false;
    // The list is handed over again after folding, and the scroll range must then count the 50
    // visible categories, not the 500 items.
    Grid->SetItem(&Owner.List, true);
    Settle();
    auto* bar = Grid->findChild<QScrollBar*>("ScrollBar");
    EXPECT_EQ(bar->maximum() + bar->pageStep(), 50 * R);
    // 49 steps reach the last category at index 490; the other 11 must change nothing.
    for (int i = 0; i < 60; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(Grid->ItemIndex(), 490); // the last category
    EXPECT_GT(Grid->ScrollOffset(), 0);
}

TEST_F(GridTest, DragSelectsRows) {
    for (int i = 0; i < 5; ++i)
        Owner.Add(ptEdit, "Row", std::to_string(i));
    Show();
    QTest::mousePress(Grid, Qt::LeftButton, {}, NameCell(0));
    for (int row = 1; row <= 3; ++row) {
        // The held left button is passed in the event's button state, which is what makes the move
        // a drag. The event's own button is NoButton, as for every mouse move.
        QMouseEvent move(QEvent::MouseMove, QPointF(NameCell(row)), Grid->mapToGlobal(QPointF(NameCell(row))),
                         Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(Grid, &move);
    }
    EXPECT_EQ(Grid->ItemIndex(), 3);
    QTest::mouseRelease(Grid, Qt::LeftButton, {}, NameCell(3));
    QTest::mouseMove(Grid, NameCell(1));
    EXPECT_EQ(Grid->ItemIndex(), 3); // released: moving selects nothing
}

TEST_F(GridTest, TheEditorSelectsTheOldTextSoThatTypingReplacesIt) {
    struct TCase {
        const char* Way; // how the editor is opened
        std::function<void()> Open;
    };
    TPropValue* name = Owner.Add(ptEdit, "Name", "5021");
    Owner.Add(ptEdit, "Other", "o");
    Show();
    const std::vector<TCase> cases = {
        {"a click on the row's value", [&] { Select(1), Click(ValueCell(0)); }},
        {"a first click on a grid with no row selected",
         [&] {
             // With no row selected there is no editor to click into, so this one click has to
             // select the row, show the editor and give it the focus.
             Grid->SetItemIndex(-1);
             Settle();
             Click(ValueCell(0));
             Settle();
         }},
        {"a click into the shown editor",
         [&] {
             QTest::mouseClick(Edit(), Qt::LeftButton, {}, {Edit()->width() - 4, 8});
         }},
        {"the keyboard", [&] { Select(1), Key(Qt::Key_Up); }},
    };
    for (const TCase& c : cases) {
        name->SetValue("5021");
        // Going to row 1 and back enters row 0 afresh, so the editor loads the value just reset.
        // The focus then moves to Other, so that the editor has to gain it through the way under
        // test.
        Select(1);
        Select(0);
        Settle();
        Other->setFocus();
        c.Open();
        ASSERT_TRUE(WaitFor([&] { return Edit()->hasFocus(); })) << c.Way;
        // Lets work queued by the focus change finish, since the selection is read right after it.
        QCoreApplication::processEvents();
        EXPECT_EQ(Edit()->selectedText(), "5021") << c.Way;
        // Typed without clearing the editor: if the old text were not selected, the new digits
        // would be added to 5021 instead of replacing it.
        QTest::keyClicks(Edit(), "5031");
        Key(Qt::Key_Return);
        EXPECT_STREQ(name->Value, "5031") << c.Way;
    }
    // Ctrl+A in the editor selects all of what was typed, and the next key replaces it.
    QTest::keyClicks(Edit(), "12");
    // Reading "12" and not "503112" shows that Return left the committed text selected, so the
    // next typing replaces it too.
    EXPECT_EQ(Edit()->text(), "12");
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Edit()->text(), "12");
    EXPECT_EQ(Edit()->selectedText(), "12");
    QTest::keyClicks(Edit(), "9");
    Key(Qt::Key_Return);
    EXPECT_STREQ(name->Value, "9");
}
