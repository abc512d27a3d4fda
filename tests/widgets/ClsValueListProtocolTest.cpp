// The change protocol, end to end through the real grid: typed texts, list openings, picks,
// double-clicks, the check box, vetoes, new item lists and the colour and font runs.
#include <QColorDialog>
#include <QFontDialog>

#include "GridFixture.h"

// Every answer but 0, 6 and 9 puts a typed text back; only 0 and 9 fire OnChange.
TEST_F(GridTest, CommittedTextIsUndoneUnlessAccepted) {
    TPropValue* item = Owner.Add(ptEdit, "Address", "12");
    Show();
    // crColorDlg is not among these answers, as it opens a modal dialog;
    // ColourRunAfterCommittedText covers it.
    const TPropChangeResult answers[] = {crVeto,   crInputError, crRangeError, crShowAbout, crUpdate,
                                         crWaitIn, crListAbsent, crListChange, crListOpen,  crSuccess,
                                         crSuccessUpdate};
    for (TPropChangeResult answer : answers) {
        SCOPED_TRACE(int(answer));
        // Undoes the round before, since an accepted answer leaves 345 in the item and the next
        // round expects to fall back to 12.
        item->SetValue("12");
        Select(0);
        Owner.Answers[pcTextCommitted] = answer;
        Owner.Reports.clear();
        Changes = 0;
        Type("345");
        Key(Qt::Key_Return);
        ASSERT_EQ(Owner.CountOf(pcTextCommitted), 1);
        EXPECT_EQ(Owner.Reports[0].Value, "345"); // the item holds the new text during the report
        EXPECT_EQ(Owner.Reports[0].Buff, nullptr);
        const bool kept = answer == crSuccess || answer == crSuccessUpdate;
        EXPECT_STREQ(item->Value, kept ? "345" : "12");
        EXPECT_EQ(Edit()->text(), kept ? "345" : "12");
        EXPECT_EQ(Changes, kept ? 1 : 0);
    }
}

TEST_F(GridTest, CheckPropChangeVetoesEveryReport) {
    TPropValue* edit = Owner.Add(ptEdit, "Name", "a");
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    int checks = 0;
    // The handler lambda captures nothing, so it reaches the count through a static pointer. The
    // pointer is set again on each run of the test because checks lives on the stack.
    static int* counter = nullptr;
    counter = &checks;
    Grid->CheckPropChange = {[](void*, TPropValue*, int, TPropChangeType, void*) {
                                 ++*counter;
                                 return crRangeError;
                             },
                             nullptr};
    Show();
    Type("b");
    Key(Qt::Key_Return);
    EXPECT_STREQ(edit->Value, "a");
    EXPECT_TRUE(Owner.Reports.empty()); // the owner is never asked
    Select(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    EXPECT_FALSE(Grid->IsListShowing());
    EXPECT_EQ(combo->ItemIndex, 0);
    // One check came from the committed text and one from the list opening; both stopped there,
    // before the owner or the list was reached.
    EXPECT_EQ(checks, 2);
}

TEST_F(GridTest, WithoutHandlersEverythingIsAccepted) {
    TPropValue* edit = Owner.Add(ptEdit, "Name", "a");
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    // With an empty OnChangeProp nobody answers, and the grid must take that as success at three
    // points: the text commit, the list opening and the pick.
    Grid->OnChangeProp = {};
    Show();
    Type("b");
    Key(Qt::Key_Return);
    EXPECT_STREQ(edit->Value, "b");
    Select(1);
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Grid->IsListShowing());
    PickInList(2);
    EXPECT_EQ(combo->ItemIndex, 2);
    EXPECT_FALSE(Grid->IsListShowing());
}

// The list opens only on 0, 9 and 10; the owner may fill it while it is asked.
TEST_F(GridTest, ListOpensOnlyOnSuccessAnswers) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", {}, -1);
    Show();
    for (int answer = -1; answer <= 10; ++answer) {
        SCOPED_TRACE(answer);
        // The combo starts without choices and gets them inside the opening report, whatever the
        // answer is. The count of 3 below therefore depends on the grid filling its list box from
        // the item's choices and not from an earlier copy.
        Owner.OnReport = [&](TPropValue* sender, TPropChangeType type, void*) {
            if (type == pcListOpening)
                sender->Choices() = Modes;
            return static_cast<TPropChangeResult>(answer);
        };
        Owner.Reports.clear();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_EQ(Owner.CountOf(pcListOpening), 1);
        EXPECT_EQ(Owner.Reports[0].Sender, combo);
        const bool opens = answer == 0 || answer == 9 || answer == 10;
        EXPECT_EQ(Grid->IsListShowing(), opens);
        if (opens) {
            EXPECT_EQ(ListBox()->count(), 3);
        }
        // Sent in every round: it closes the list where one opened and must leave it closed where
        // none did, so that the next round starts from the same state.
        Key(Qt::Key_Escape);
        EXPECT_FALSE(Grid->IsListShowing());
    }
}

// A mouse pick keeps the new choice unless the owner answers 1 or 10; -1 keeps it too.
TEST_F(GridTest, MousePickUndoneOnlyByInputErrorAndTen) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    Show();
    for (TPropChangeResult answer : {crSuccess, crInputError, crUpdate, crListOpen, crVeto, crSuccessUpdate}) {
        SCOPED_TRACE(int(answer));
        // A kept pick of the round before left 2 here, and picking 2 again would not tell a kept
        // choice from an undone one.
        combo->ItemIndex = 0;
        Select(0);
        Owner.Reports.clear();
        Owner.Answers[pcChoicePicked] = answer;
        Key(Qt::Key_Down, Qt::AltModifier);
        PickInList(2);
        ASSERT_EQ(Owner.CountOf(pcChoicePicked), 1);
        EXPECT_EQ(Owner.Reports.back().ItemIndex, 2); // the new index is set before the report
        // A mouse pick brings a scratch record along; a pick with Enter reports the same type with
        // a null Buff, so a handler has to test the pointer before using it.
        EXPECT_NE(Owner.Reports.back().Buff, nullptr);
        const bool undone = answer == crInputError || answer == crListOpen;
        EXPECT_EQ(combo->ItemIndex, undone ? 0 : 2);
        EXPECT_FALSE(Grid->IsListShowing());
        if (!undone) {
            EXPECT_EQ(Edit()->text(), "Auto");
        }
    }
}

TEST_F(GridTest, CheckPropChangeVetoKeepsMousePick) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    Show();
    Key(Qt::Key_Down, Qt::AltModifier); // opens before the veto is installed
    // The same crInputError from the owner would undo the pick. Coming from CheckPropChange it
    // reaches the grid as -1, which stops a list from opening but does not take back a pick.
    Grid->CheckPropChange = {[](void*, TPropValue*, int, TPropChangeType, void*) { return crInputError; }, nullptr};
    PickInList(1);
    EXPECT_EQ(combo->ItemIndex, 1); // -1 is no refusal of a pick
}

TEST_F(GridTest, EnterPickRefusedKeepsShownEntryButOldIndex) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    Owner.Answers[pcChoicePicked] = crInputError;
    Show();
    Key(Qt::Key_Down, Qt::AltModifier);
    // The list opens on entry 0, so two steps down lead to entry 2, "Auto".
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Grid->IsListShowing());
    EXPECT_EQ(Owner.CountOf(pcChoicePicked), 1);
    EXPECT_EQ(Owner.Reports.back().Buff, nullptr);
    // After a refused Enter pick the item and the editor differ: ItemIndex is 0 while the editor
    // still reads "Auto". Code that needs the choice must take it from the item, not from the
    // editor.
    EXPECT_EQ(combo->ItemIndex, 0);
    EXPECT_EQ(Edit()->text(), "Auto");
}

// crListChange: the grid shows the list handed back in the scratch record.
TEST_F(GridTest, ListChangeSwapsTheShownList) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    TOwner second;
    second.Add(ptEdit, "First", "1");
    second.Add(ptEdit, "Second", "2");
    Owner.OnReport = [&](TPropValue*, TPropChangeType type, void* buff) {
        // The opening report has to be answered with success, or there would be no list to pick
        // from. The cast below is reached for the two report types that carry a scratch record
        // here.
        if (type != pcChoicePicked && type != pcDoubleClick)
            return crSuccess;
        static_cast<TPropChangeBuffer*>(buff)->NewList = &second.List;
        return crListChange;
    };
    Show();
    Key(Qt::Key_Down, Qt::AltModifier);
    PickInList(1);
    EXPECT_EQ(combo->ItemIndex, 1);
    ASSERT_EQ(Grid->Count(), 2);
    EXPECT_EQ(Grid->GetItem(1), second.List[1]);
    // The new list is entered at its first row although the pick was entry 1 of the old item, and
    // the editor already shows that row's value.
    EXPECT_EQ(Grid->GetCurrentItem(), second.List[0]);
    EXPECT_EQ(Edit()->text(), "1");

    // A double-click on a list kind hands on a list the same way.
    Grid->SetItem(&Owner.List, true);
    Settle();
    QTest::mouseDClick(Edit(), Qt::LeftButton);
    // The double-click moves the old item from choice 1 to 2 before the lists are swapped, so the
    // step is kept even though the item is no longer shown.
    EXPECT_EQ(combo->ItemIndex, 2);
    EXPECT_EQ(Grid->GetItem(0), second.List[0]);
    // The grid was handed a pointer to second.List, which is local to this test, while the grid
    // belongs to the fixture and lives longer. It has to let go of that list before the test
    // returns.
    Grid->Clear();
}

TEST_F(GridTest, OwnerClearingTheScratchListKeepsTheGrid) {
    Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    Owner.Answers[pcChoicePicked] = crListChange; // but no list handed back
    Show();
    Key(Qt::Key_Down, Qt::AltModifier);
    PickInList(2);
    // Without a list in the scratch record there is nothing to swap: the one row stays and the
    // pick counts as accepted.
    EXPECT_EQ(Grid->Count(), 1);
    EXPECT_EQ(Grid->GetItem(0)->ItemIndex, 2);
}

TEST_F(GridTest, DoubleClickStepsThroughChoices) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 2);
    Show();
    QTest::mouseDClick(Edit(), Qt::LeftButton);
    EXPECT_EQ(combo->ItemIndex, 0); // wraps to the first
    EXPECT_EQ(Owner.Reports.back().Type, pcDoubleClick);
    EXPECT_NE(Owner.Reports.back().Buff, nullptr);
    EXPECT_EQ(Edit()->text(), "Off");
    // No choice steps to the first one, as -1 + 1 is 0, so an unset item needs no case of its own.
    combo->ItemIndex = -1;
    QTest::mouseDClick(Edit(), Qt::LeftButton);
    EXPECT_EQ(combo->ItemIndex, 0);

    Owner.Answers[pcDoubleClick] = crInputError;
    // The step would lead from 0 to 1; the refusal restores the index from before the
    // double-click.
    QTest::mouseDClick(Edit(), Qt::LeftButton);
    EXPECT_EQ(combo->ItemIndex, 0); // refused: back to the old choice
}

TEST_F(GridTest, CheckClickReportsAndSetsChoice) {
    TPropValue* chk = Owner.Add(ptChkEdit, "Enabled", "text");
    Owner.Answers[pcChoicePicked] = crInputError; // ignored for a check click
    Show();
    ASSERT_FALSE(CheckBox()->isHidden());
    QTest::mouseClick(CheckBox(), Qt::LeftButton);
    EXPECT_TRUE(chk->Checked);
    // A check click writes both fields: ItemIndex follows Checked as 1 or 0, even for this kind,
    // which was given no choice list.
    EXPECT_EQ(chk->ItemIndex, 1);
    ASSERT_EQ(Owner.CountOf(pcChoicePicked), 1);
    EXPECT_EQ(Owner.Reports.back().Buff, nullptr);
    QTest::mouseClick(CheckBox(), Qt::LeftButton);
    EXPECT_FALSE(chk->Checked);
    EXPECT_EQ(chk->ItemIndex, 0);
}

TEST_F(GridTest, ClickOnCheckSquareOfAnotherRowToggles) {
    Owner.Add(ptEdit, "Name", "x");
    TPropValue* chk = Owner.Add(ptChkCombo, "Use", "", {"No", "Yes"}, 0);
    Show();
    // Six pixels right of the divider and half an 18-pixel row down lies the check square of row
    // 1, which is still unselected. A single click must both select the row and toggle it, with
    // one report.
    Click({Grid->DividerPos() + 6, Top(1) + 9});
    EXPECT_EQ(Grid->ItemIndex(), 1);
    EXPECT_TRUE(chk->Checked);
    EXPECT_EQ(chk->ItemIndex, 1);
    EXPECT_EQ(Owner.CountOf(pcChoicePicked), 1);
    EXPECT_TRUE(CheckBox()->isChecked());
}

TEST_F(GridTest, ValueButtonReportsAndShowsValue) {
    TPropValue* run = Owner.Add(ptRunOut, "File", "a.txt");
    // The owner changes the value while it is being asked. The editor can show b.txt afterwards
    // because the grid reads the item again once the report has returned.
    Owner.OnReport = [](TPropValue* sender, TPropChangeType type, void*) {
        if (type == pcValueButton)
            sender->SetValue("b.txt");
        return crSuccess;
    };
    Show();
    ASSERT_FALSE(Button()->isHidden());
    EXPECT_EQ(Button()->text(), "...");
    QTest::mouseClick(Button(), Qt::LeftButton);
    EXPECT_EQ(Owner.CountOf(pcValueButton), 1);
    EXPECT_EQ(Edit()->text(), "b.txt");
    EXPECT_STREQ(run->Value, "b.txt");

    // The button's message to the grid does the same.
    QEvent message(TCustomButton::ButtonEventType());
    QCoreApplication::sendEvent(Grid, &message);
    EXPECT_EQ(Owner.CountOf(pcValueButton), 2);
}

TEST_F(GridTest, ButtonAreaPressOpensListAfterSelecting) {
    Owner.Add(ptEdit, "Name", "x");
    Owner.Add(ptCombobox, "Mode", "", Modes, 1);
    Show();
    // Row 1 is not selected yet, so the press lands where its button will appear. The selection
    // changes at once, but the list opens later, hence the wait instead of a direct check.
    Click({Grid->width() - 5, Top(1) + 9});
    EXPECT_EQ(Grid->ItemIndex(), 1);
    ASSERT_TRUE(WaitFor([&] { return Grid->IsListShowing(); }));
    EXPECT_EQ(ListBox()->currentRow(), 1);
}

TEST_F(GridTest, OwnerExceptionDuringPickIsCaught) {
    TPropValue* combo = Owner.Add(ptCombobox, "Mode", "", Modes, 0);
    // The opening must still succeed, so the exception is limited to the pick. The index is set
    // before the report, and a throwing owner does not count as a refusal, so choice 1 stays.
    Owner.OnReport = [](TPropValue*, TPropChangeType type, void*) -> TPropChangeResult {
        if (type == pcChoicePicked)
            throw std::runtime_error("owner failed");
        return crSuccess;
    };
    Show();
    Key(Qt::Key_Down, Qt::AltModifier);
    PickInList(1);
    EXPECT_EQ(combo->ItemIndex, 1); // the steps after the report still ran
    EXPECT_FALSE(Grid->IsListShowing());
}

// Colour run A after a committed text: the dialog starts at the current choice, the chosen colour's
// text goes into the value and the choice list, and a follow-up report comes last.
TEST_F(GridTest, ColourRunAfterCommittedText) {
    TPropValue* colour = Owner.Add(ptColorEdit, "Line", "", {"clRed", "clBlue"}, 0);
    Owner.Answers[pcTextCommitted] = crColorDlg;
    Show();
    QColor started;
    // Armed before the Return key, because the dialog is modal and runs inside that key press;
    // arming it afterwards would be too late.
    OnNextModal<QColorDialog>([&](QColorDialog* d) {
        started = d->currentColor();
        d->setCurrentColor(QColor(0x10, 0x20, 0x30));
        d->accept();
    });
    Type("clLime");
    Key(Qt::Key_Return);
    EXPECT_EQ(started, QColor(Qt::red));
    // The text holds the colour with blue in the highest of its three bytes: red 10, green 20 and
    // blue 30 become 302010. The same text replaces entry 0, the choice the run started from.
    EXPECT_STREQ(colour->Value, "$00302010");
    EXPECT_EQ((*colour->List)[0], "$00302010");
    ASSERT_GE(Owner.Reports.size(), 2u);
    EXPECT_EQ(Owner.Reports.back().Type, pcDialogFollowUp);
    // crColorDlg is not a success answer, so OnChange stays silent although the value did change;
    // the owner learns of it through the follow-up report.
    EXPECT_EQ(Changes, 0);
}

TEST_F(GridTest, CancelledColourRunKeepsStartColour) {
    TPropValue* colour = Owner.Add(ptColorEdit, "Line", "clNavy", {}, -1);
    Owner.Answers[pcDoubleClick] = crColorDlg;
    Owner.Add(ptRunOut, "Back", "clBtnFace");
    Show();
    OnNextModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
    Select(1);
    QTest::mouseDClick(Edit(), Qt::LeftButton); // colour run C from the editor's text
    EXPECT_STREQ(Owner.List[1]->Value, "clBtnFace");
    // The follow-up comes after a cancelled dialog as well, so an owner cannot take it as a sign
    // that a colour was chosen; it has to look at the value.
    EXPECT_EQ(Owner.Reports.back().Type, pcDialogFollowUp);
    EXPECT_STREQ(colour->Value, "clNavy");
}

TEST_F(GridTest, ColourRunWithoutValidChoiceStops) {
    TPropValue* item = Owner.Add(ptRunOut, "Colour", "clRed");
    Owner.Answers[pcValueButton] = crColorDlg;
    Show();
    // The item has no choice list, so the run ends before a dialog opens. No modal answer is armed
    // here: a dialog that did open would block the test.
    QTest::mouseClick(Button(), Qt::LeftButton);
    EXPECT_STREQ(item->Value, "clRed");
    EXPECT_EQ(Owner.CountOf(pcDialogFollowUp), 0);
}

TEST_F(GridTest, FontRunChangesTheItemsFont) {
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    TPropValue* item = Owner.Add(ptRunOut, "Font", "DejaVu Sans");
    item->FontObject = &font;
    // For the value button this answer starts the font run; for a committed text, as in the first
    // test, it is a plain refusal.
    Owner.Answers[pcValueButton] = crListAbsent;
    Show();
    OnNextModal<QFontDialog>([](QFontDialog* d) {
        QFont f = d->currentFont();
        f.setPointSize(17);
        d->setCurrentFont(f);
        d->accept();
    });
    QTest::mouseClick(Button(), Qt::LeftButton);
    // The item holds a pointer to the font, so the run changes the local object itself, from 10 to
    // 17 points, and the owner needs no copy back.
    EXPECT_EQ(font.pointSize(), 17);
    EXPECT_EQ(Owner.Reports.back().Type, pcDialogFollowUp);
}
