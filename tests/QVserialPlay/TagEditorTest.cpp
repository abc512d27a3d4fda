// The tag editors and the list value popup driven offscreen: the byte-order row for each parameter
// type and value calculation, Ctrl+arrow exchanges, list values with OK against Cancel, the
// checks of OK, Enter in Name, values that have no item, and the popup's key filter.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include "../common/ModalDriver.h"
#include "ClsTagTypeManager.h"
#include "FormListValue.h"
#include "FormManualTag.h"
#include "FormPLCTag.h"
#include "SerialPlayRig.h"

namespace {

// Joins the eight cells of the byte-order row with single spaces. As every cell text is one
// character, column c stands at position 2 * c of the string. Each column must have an item, since
// item() returns null for an empty cell.
std::string Row(const TfrmTagEditor& e) {
    std::string row;
    for (int c = 0; c < TByteOrderList::Columns; ++c)
        row += (c ? " " : "") + e.vst->item(0, c)->text().toStdString();
    return row;
}

// Gives the header in the same form as Row(), so both can be compared with the same kind of
// pattern.
std::string Captions(const TfrmTagEditor& e) {
    std::string row;
    for (int c = 0; c < TByteOrderList::Columns; ++c)
        row += (c ? " " : "") + e.vst->horizontalHeaderItem(c)->text().toStdString();
    return row;
}

// A combo box signals a change only when its index really changes. Choosing the type and
// calculation already chosen therefore does not rebuild the row, which matters after an exchange
// has altered it.
void Choose(TfrmTagEditor& e, int type, int cal) {
    e.cbxParamValueCal->setCurrentIndex(cal);
    e.cbxParamType->setCurrentIndex(type);
}

// A tag with its record, and the unit's own value list it stores into.
struct TTagFixture {
    // The record points at the fixture's own tag and the closure captures this, so a fixture must
    // not be copied or moved.
    TTagFixture() {
        Record.Tag = &Tag;
        // The editor calls this when it stores a list. It redirects the tag from whatever list it
        // used before, perhaps one shared by the device, to the unit's own list, and returns that
        // one to be filled.
        OwnList = [this](TIOList& tag) {
            tag.ValueList = &Own;
            return &Own;
        };
    }
    TIOList Tag;
    TPLCTagData Record;
    TTList<TListTypeValue> Own;
    TOwnValueList OwnList;
};

} // namespace

TEST(TagEditor, TheByteOrderRowOfEachTypeAndValueCalculation) {
    SerialPlayApp();
    TfrmManualTag e;
    EXPECT_EQ(Row(e), "1 0 X X X X X X") << "designed: SInt16, Normal";
    struct TCase {
        // Normal serves for Customize as well, because a customised row starts out in the normal
        // order.
        int Type;
        const char* Normal;
        const char* Inverse;
    };
    // A digit names the byte shown in that column and X marks a column the type does not use.
    // Int16 uses two columns, Int32 four, and List, Float, String, Bool and Bit use eight. String
    // keeps the same order under Inverse.
    const TCase cases[] = {
        {patList, "7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7"},   {patInt8, "0 X X X X X X X", "0 X X X X X X X"},
        {patUInt8, "0 X X X X X X X", "0 X X X X X X X"},  {patInt16, "1 0 X X X X X X", "0 1 X X X X X X"},
        {patUInt16, "1 0 X X X X X X", "0 1 X X X X X X"}, {patInt32, "3 2 1 0 X X X X", "0 1 2 3 X X X X"},
        {patUInt32, "3 2 1 0 X X X X", "0 1 2 3 X X X X"}, {patFloat, "7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7"},
        {patString, "0 1 2 3 4 5 6 7", "0 1 2 3 4 5 6 7"}, {patBool, "7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7"},
        {patBit, "7 6 5 4 3 2 1 0", "0 1 2 3 4 5 6 7"},
    };
    for (const TCase& c : cases) {
        Choose(e, c.Type, TByteOrderList::vcNormal);
        EXPECT_EQ(Row(e), c.Normal) << "type " << c.Type;
        Choose(e, c.Type, TByteOrderList::vcCustomize);
        EXPECT_EQ(Row(e), c.Normal) << "type " << c.Type << " customised";
        // Inverse comes last because the header check below is made in this state.
        Choose(e, c.Type, TByteOrderList::vcInverse);
        EXPECT_EQ(Row(e), c.Inverse) << "type " << c.Type << " inverse";
        // The inverse row supplies the places of the X marks; each used column is then expected to
        // carry its own number. Int32 gives 0 1 2 3 X X X X.
        std::string captions = c.Inverse;
        for (int col = 0; col < 8; ++col)
            if (captions[2 * col] != 'X')
                captions[2 * col] = char('0' + col);
        EXPECT_EQ(Captions(e), captions) << "type " << c.Type;
        // A list has neither a value calculation nor a unit, but it is the one type that can take
        // list values. A single byte has no order to calculate, so its calculation box is disabled
        // while its unit stays editable.
        const bool list = c.Type == patList;
        const bool oneByte = c.Type == patInt8 || c.Type == patUInt8;
        EXPECT_EQ(e.cbxParamValueCal->isEnabled(), !list && !oneByte) << "type " << c.Type;
        EXPECT_EQ(e.edtParamUnit->isEnabled(), !list) << "type " << c.Type;
        EXPECT_EQ(e.btnParamListAdd->isEnabled(), list) << "type " << c.Type;
    }
    // The fills: grey beyond the used columns, yellow under Customize for the multi-byte types.
    const struct {
        // Cal is the index in the calculation box, where 0 is Normal and 2 Customize. Int16 under
        // Customize is yellow in column 1 and grey in column 2; List and Int8 get no yellow even
        // there.
        int Type, Cal, Column;
        TByteOrderList::TFill Fill;
    } fills[] = {
        {patInt8, 2, 0, TByteOrderList::bfNone},   {patInt8, 0, 1, TByteOrderList::bfGrey},
        {patInt16, 2, 1, TByteOrderList::bfYellow}, {patInt16, 2, 2, TByteOrderList::bfGrey},
        {patInt32, 0, 3, TByteOrderList::bfNone},   {patInt32, 0, 4, TByteOrderList::bfGrey},
        {patFloat, 2, 7, TByteOrderList::bfYellow}, {patList, 2, 7, TByteOrderList::bfNone},
        {patString, 2, 0, TByteOrderList::bfYellow},
    };
    for (const auto& f : fills) {
        Choose(e, f.Type, f.Cal);
        EXPECT_EQ(e.ByteOrder().Fill(f.Column), f.Fill) << "type " << f.Type << " column " << f.Column;
    }
}

TEST(TagEditor, CtrlArrowsExchangeNeighboursAndRefuseAtTheEdgeAndBesideX) {
    SerialPlayApp();
    TfrmPLCTag e;
    // The dialog has to be on screen before its table can take the keyboard focus the key presses
    // below need.
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    struct TCase {
        int Type;
        int Column;
        Qt::Key Key;
        const char* After;
    };
    // The exchange moves the current cell's byte to the neighbour's place. For Int32, Left in
    // column 3 swaps columns 2 and 3, so 3 2 1 0 becomes 3 2 0 1. A refused exchange leaves the
    // normal row.
    const TCase cases[] = {
        {patInt16, 0, Qt::Key_Right, "0 1 X X X X X X"},
        {patInt16, 1, Qt::Key_Right, "1 0 X X X X X X"}, // its neighbour is X
        {patInt16, 0, Qt::Key_Left, "1 0 X X X X X X"},  // the first column
        {patInt32, 3, Qt::Key_Left, "3 2 0 1 X X X X"},
        {patFloat, 7, Qt::Key_Right, "7 6 5 4 3 2 1 0"}, // the last column
        {patFloat, 7, Qt::Key_Left, "7 6 5 4 3 2 0 1"},
    };
    for (const TCase& c : cases) {
        Choose(e, c.Type, TByteOrderList::vcNormal);
        e.SetParamType(c.Type); // the row afresh, also when the type stays
        e.vst->setFocus();
        // The keys act on the current cell, so it is set again for each case.
        e.vst->setCurrentCell(0, c.Column);
        QTest::keyClick(e.vst, c.Key, Qt::ControlModifier);
        EXPECT_EQ(Row(e), c.After) << "type " << c.Type << " column " << c.Column;
    }
    QTest::keyClick(e.vst, Qt::Key_Left); // without Ctrl only the focus moves
    // The row is the one the last case left, so any exchange by the plain arrow would show.
    EXPECT_EQ(Row(e), "7 6 5 4 3 2 0 1");
}

TEST(TagEditor, ListValuesReachTheTagOnlyThroughOK) {
    SerialPlayApp();
    TTagFixture f;
    f.Tag.TagName = "Mode";
    f.Tag.ParamType = patList;
    f.Tag.Access = srtReadWrite;
    TTList<TListTypeValue> shared; // the device's list: the editor never writes into it
    // The first element names std::pair and so fixes the type; the braces after it follow that
    // type.
    for (const auto& [name, value] : {std::pair{"Off", 0}, {"Auto", 1}, {"Hand", 2}})
        shared.Add({nullptr, name, value});
    f.Tag.ValueList = &shared;

    TfrmManualTag unchanged;
    unchanged.SetTagData(f.Record);
    // GetTagData is called directly, in the place of a caller that saw the dialog accepted. Even
    // without an edit it moves the tag from the shared list to the unit's own one.
    unchanged.GetTagData(f.Record, f.OwnList);
    ASSERT_EQ(f.Tag.ValueList, &f.Own);
    ASSERT_EQ(f.Own.count, 3) << "OK without changes keeps the same three values";
    EXPECT_EQ(f.Own[2].Name, "Hand");
    EXPECT_EQ(shared.count, 3);

    TfrmManualTag e;
    // The tag points at the unit's own list by now, so this editor starts from Off, Auto and Hand
    // there.
    e.SetTagData(f.Record);
    // Add through the popup (OK), a second one cancelled, then delete and clear.
    WhenModalNamed("frmListValue", [](QWidget* modal) {
        auto* popup = static_cast<TfrmListValue*>(modal);
        popup->edtName->setText("Service");
        popup->edtValue->setText("9");
        popup->btnOk->click();
    });
    // The click opens a modal popup and comes back after it closes, so the handler that fills and
    // closes it has to be set up first.
    e.btnParamListAdd->click();
    WhenModalNamed("frmListValue", [](QWidget* modal) {
        auto* popup = static_cast<TfrmListValue*>(modal);
        popup->edtName->setText("Never");
        popup->btnCancel->click();
    });
    e.btnParamListAdd->click();
    // Three loaded values and Service; the cancelled one left no entry.
    ASSERT_EQ(e.ListValues().size(), 4u);
    EXPECT_EQ(e.ListValues().back().Value, 9);
    EXPECT_EQ(e.vstParamList->topLevelItem(3)->text(1).toStdString(), "9");
    e.vstParamList->setCurrentItem(e.vstParamList->topLevelItem(0));
    // Deletes the current row, here Off, which moves Auto to the front.
    e.btnParamListDel->click();
    EXPECT_EQ(e.ListValues().front().Name, "Auto");
    EXPECT_EQ(f.Own.count, 3) << "nothing reaches the tag before OK";
    e.GetTagData(f.Record, f.OwnList);
    // One value added and one deleted make three again, so the names below are what shows the
    // change: Auto, Hand, Service.
    ASSERT_EQ(f.Own.count, 3);
    EXPECT_EQ(f.Own[0].Name, "Auto");
    EXPECT_EQ(f.Own[2].Name, "Service");
    e.btnParamListClear->click();
    EXPECT_TRUE(e.ListValues().empty());
    EXPECT_EQ(e.vstParamList->topLevelItemCount(), 0);
    // Storing replaces the contents of the tag's list, so an emptied editor empties it too.
    e.GetTagData(f.Record, f.OwnList);
    EXPECT_EQ(f.Own.count, 0);

    // A popup value that is not a number (pasted) arrives as 0.
    e.AddListValue("Pasted", "1x");
    // The text is taken as a whole number or not at all: 1x gives 0, not 1.
    EXPECT_EQ(e.ListValues().back().Value, 0);
}

TEST(TagEditor, OKNeedsATagNameAndEnterInNameCopiesItInThePLCEditor) {
    SerialPlayApp();
    TfrmPLCTag e;
    e.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    e.btnOk->click();
    EXPECT_TRUE(e.isVisible()) << "an empty Tag Name keeps the dialog open";
    // OK puts the focus on the field that has to be filled, so the user can type at once.
    EXPECT_EQ(QApplication::focusWidget(), e.edtTagName);

    e.edtSource->setFocus();
    e.edtSource->setText("D020");
    // Enter copies Name into Tag Name only while Tag Name is empty. The second Enter, with D021,
    // finds D020 there and leaves it, although that text came from a copy and not from typing.
    QTest::keyClick(e.edtSource, Qt::Key_Return);
    EXPECT_EQ(e.edtTagName->text(), "D020");
    e.edtSource->setText("D021");
    QTest::keyClick(e.edtSource, Qt::Key_Return);
    EXPECT_EQ(e.edtTagName->text(), "D020") << "a typed Tag Name stays";
    e.btnOk->click();
    EXPECT_FALSE(e.isVisible());
    EXPECT_EQ(e.result(), QDialog::Accepted);

    TfrmManualTag manual;
    manual.show();
    manual.edtSource->setText("x");
    QTest::keyClick(manual.edtSource, Qt::Key_Return);
    EXPECT_EQ(manual.edtTagName->text(), "") << "only the PLC editor copies";
}

TEST(TagEditor, StoringAndKeepingWhatHasNoItem) {
    SerialPlayApp();
    struct TCase {
        bool PLC;
        int Access;
        int Type;
        int Order;
    };
    // Values without an item in the lists: they stay unless the user picks one.
    for (const TCase c : {TCase{false, 5, 12, 4}, TCase{true, 4, 11, 3}, TCase{true, 0, -1, -1}}) {
        TTagFixture f;
        // The casts put numbers into the tag that no item of the editor stands for, as a stored
        // tag may hold them.
        f.Tag.Access = static_cast<TSourceRWType>(c.Access);
        f.Tag.ParamType = static_cast<TParamType>(c.Type);
        f.Tag.ByteOrder = c.Order;
        f.Tag.TagName = "T";
        std::unique_ptr<TfrmTagEditor> e;
        if (c.PLC)
            e = std::make_unique<TfrmPLCTag>();
        else
            e = std::make_unique<TfrmManualTag>();
        e->SetTagData(f.Record);
        // QComboBox reports -1 when no item is selected. GetTagData then keeps the tag's old
        // value, while the edited description is stored all the same.
        EXPECT_EQ(e->cbxRWType->currentIndex(), -1) << c.Access;
        EXPECT_EQ(e->cbxParamType->currentIndex(), -1) << c.Type;
        e->edtParamDescript->setText("edited");
        e->GetTagData(f.Record, f.OwnList);
        EXPECT_EQ(f.Tag.Access, c.Access);
        EXPECT_EQ(f.Tag.ParamType, c.Type);
        EXPECT_EQ(f.Tag.ByteOrder, c.Order);
        EXPECT_EQ(f.Tag.Description, "edited");
        e->cbxRWType->setCurrentIndex(0);
        // Items of the type box stand in the order of the type constants, so a constant serves as
        // index.
        e->cbxParamType->setCurrentIndex(patFloat);
        e->GetTagData(f.Record, f.OwnList);
        EXPECT_EQ(f.Tag.Access, srtWrite) << "a picked item is stored";
        EXPECT_EQ(f.Tag.ParamType, patFloat);
    }
    // The manual editor stores ReadContinue; numbers that are not numbers store 0; Bit is analog.
    TTagFixture f;
    TfrmPLCTag plc;
    EXPECT_EQ(plc.cbxRWType->count(), 3) << "no ReadContinue";
    TfrmManualTag e;
    e.edtTagName->setText("T");
    // Index 3 is the fourth item, which the PLC editor's box of three does not have.
    e.cbxRWType->setCurrentIndex(3);
    e.edtParamDecimal->setText("1a");
    e.cbxParamType->setCurrentIndex(patBit);
    // Preset to digital, so that analog afterwards can only come from storing the tag.
    f.Tag.SignalType = stDigital;
    e.GetTagData(f.Record, f.OwnList);
    EXPECT_EQ(f.Tag.Access, srtReadContinue);
    EXPECT_EQ(f.Tag.Decimals, 0);
    EXPECT_EQ(f.Tag.SignalType, stAnalog);
    plc.edtAddress->setText("12x");
    plc.cbxStation->setEditText("7");
    plc.cbxDevice->setEditText("ZZ");
    // Storing does not look at the empty Tag Name; that check belongs to the OK button. The
    // address 12x becomes 0, while station and device are taken from the edit text, whether or not
    // an item matches.
    plc.GetTagData(f.Record, f.OwnList);
    EXPECT_EQ(f.Record.Address, 0);
    EXPECT_EQ(f.Record.Station, 7);
    EXPECT_EQ(f.Record.Device, "ZZ") << "a device not among the choices";
}

TEST(ListValuePopup, TheKeyFilterAndTheOrderOfOKsChecks) {
    SerialPlayApp();
    TfrmListValue popup;
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // Keys typed, then the text kept. Refused characters are dropped one by one and the rest goes
    // on, so 1.5 becomes 15 and not 1. Sign, point, letter and space are refused; a leading zero
    // stays.
    const std::pair<const char*, const char*> typed[] = {
        {"-5", "5"}, {"1.5", "15"}, {"a1b2", "12"}, {"+ 7", "7"}, {"09", "09"},
    };
    for (const auto& [keys, kept] : typed) {
        popup.edtValue->clear();
        QTest::keyClicks(popup.edtValue, keys);
        EXPECT_EQ(popup.edtValue->text().toStdString(), kept) << keys;
    }
    // The last case left 09. Backspace has to pass the filter, or the field could not be
    // corrected.
    QTest::keyClick(popup.edtValue, Qt::Key_Backspace);
    EXPECT_EQ(popup.edtValue->text().toStdString(), "0");

    popup.edtName->clear();
    popup.edtValue->clear();
    popup.btnOk->click();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), popup.edtName) << "both empty: Name first";
    popup.edtName->setText("Auto");
    // With Name filled, the check goes on to the empty Value and moves the focus there.
    popup.btnOk->click();
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), popup.edtValue);
    // setText() sends no key events, so the filter does not see it. OK asks only that the field is
    // not empty, not that it holds a number.
    popup.edtValue->setText("x"); // pasted text is not filtered
    popup.btnOk->click();
    EXPECT_EQ(popup.result(), QDialog::Accepted);
    EXPECT_EQ(popup.windowTitle(), "List Value");
}
