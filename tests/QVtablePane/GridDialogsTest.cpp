// The bit value editor (its fields following each other, Enter and the range of OK) and the
// column chooser, opened from the grid.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "FormBitData.h"
#include "FormColumnSelect.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "FormMsg.h"

using namespace TablePane;

namespace {

// The texts of the dialog's four edit fields and two labels, kept as strings so that letter case,
// leading zeros and input that is no number are compared too.
struct TFields {
    std::string hex, dec, low, high, lbDec, lbHex;
};

// The braces fill TFields by position, so this order must match its declaration: Edit1 is the low
// byte, Edit2 the high byte.
TFields Fields(const TfrmBitData& d) {
    return {d.edtHex->text().toStdString(), d.edtValue->text().toStdString(), d.Edit1->text().toStdString(),
            d.Edit2->text().toStdString(),  d.lbDec->text().toStdString(),    d.lbHex->text().toStdString()};
}

// Each case edits one or two fields and then compares all six texts. A hex text that does not
// parse gives -1, which shows as FF in both byte fields and as FFFFFFFF in lbHex.
TEST(BitData, EachFieldFollowsTheOthers) {
    struct TCase {
        const char* what;
        std::function<void(TfrmBitData&)> edit;
        TFields expected;
    } cases[] = {
        {"decimal 258",
         [](TfrmBitData& d) { d.edtValue->setText("258"); },
         {"0102", "258", "02", "01", "258", "0102"}},
        {"high byte FF with low byte 02",
         [](TfrmBitData& d) {
             // The two bytes are set one after the other and must combine: 0xFF * 256 + 0x02 =
             // 65282, so the second edit has to keep the low byte 02.
             d.Edit1->setText("02");
             d.Edit2->setText("FF");
         },
         {"FF02", "65282", "02", "FF", "65282", "FF02"}},
        {"hex 1G is no number",
         [](TfrmBitData& d) { d.edtHex->setText("1G"); },
         {"1G", "-1", "FF", "FF", "-1", "FFFFFFFF"}},
        {"hex a0b1",
         [](TfrmBitData& d) { d.edtHex->setText("a0b1"); },
         {"a0b1", "41137", "B1", "A0", "41137", "A0B1"}},
        {"an emptied field changes nothing",
         [](TfrmBitData& d) {
             // Gives the other fields a known 7 first; clearing edtHex must then neither reset
             // them nor be refilled from them.
             d.edtValue->setText("7");
             d.edtHex->clear();
         },
         {"", "7", "07", "00", "7", "0007"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new dialog for each case, so no value of the case before is left in a field.
        TfrmBitData dialog(nullptr);
        c.edit(dialog);
        const TFields f = Fields(dialog);
        // The edited field keeps what was typed: "a0b1" stays in lower case here while lbHex shows
        // "A0B1".
        EXPECT_EQ(f.hex, c.expected.hex);
        EXPECT_EQ(f.dec, c.expected.dec);
        EXPECT_EQ(f.low, c.expected.low);
        EXPECT_EQ(f.high, c.expected.high);
        EXPECT_EQ(f.lbDec, c.expected.lbDec);
        EXPECT_EQ(f.lbHex, c.expected.lbHex);
    }
}

TEST(BitData, EnterClosesOnlyAFilledFieldAndOkTakesOnlySixteenBits) {
    TfrmBitData dialog(nullptr);
    dialog.show();
    // Each field is cleared just before its key press, because an edit in one field can fill the
    // others again.
    for (QLineEdit* field : {dialog.edtHex, dialog.edtValue, dialog.Edit1, dialog.Edit2}) {
        field->clear();
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << field->objectName().toStdString() << ": Enter in an empty field";
    }
    // 70000 is no 16-bit value: OK says so and the dialog stays.
    dialog.edtValue->setText("70000");
    // The box opens and is answered inside the keyClick below, so the answer has to be in place
    // before it.
    TBoxAnswer answer(false); // the box's one button
    QTest::keyClick(dialog.edtValue, Qt::Key_Return);
    EXPECT_EQ(answer.Asked, 1);
    EXPECT_TRUE(answer.LastText.contains("65535"));
    EXPECT_TRUE(dialog.isVisible());
    dialog.edtValue->setText("513");
    // The keypad's Enter must work like Return, and from a field that was not edited itself: 513
    // is 0x0201, so Edit2 holds 02 and is not empty.
    QTest::keyClick(dialog.Edit2, Qt::Key_Enter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edtValue->text(), "513");

    // The first dialog has already ended as Accepted, so Escape gets a dialog of its own.
    TfrmBitData other(nullptr);
    other.show();
    other.edtValue->setText("1");
    QTest::keyClick(other.edtHex, Qt::Key_Escape);
    EXPECT_EQ(other.result(), QDialog::Rejected);
}

TEST(ColumnSelect, TheChooserShowsAndHidesColumnsOneToNine) {
    THostTagTree tree;
    TGridWindow w(&tree);
    TfrmGridView& v = *w.Window;
    int reports = 0;
    struct TCounter {
        int* n;
        // The comparison adds 1 for index -2 and 0 for any other, so other property reports do not
        // count.
        TPropChangeResult On(TPropValue*, int index, TPropChangeType, void*) {
            *n += index == -2;
            return crSuccess;
        }
    } counter{&reports};
    v.SetResultClosure(MakeClosure<TPropChangeEvent, &TCounter::On>(&counter));
    std::vector<std::string> captions;
    const bool ok =
        RunDialog<TfrmColumnSelect>([&] { v.miColumnSelect->trigger(); },
                                    [&](TfrmColumnSelect& d) {
                                        // Entry i of the chooser stands for grid column i + 1,
                                        // because colNo is not offered.
                                        for (int i = 0; i < d.Count(); ++i)
                                            captions.push_back(d.cbxColumn->item(i)->text().toStdString());
                                        EXPECT_TRUE(d.Ticked(0));
                                        d.SetTicked(0, false); // Device
                                        d.SetTicked(5, false); // Max
                                    },
                                    true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(captions, (std::vector<std::string>{"Device", "Tag Name", "Time", "Value", "Unit", "Max", "Min",
                                                  "Average", "P-P"}));
    EXPECT_TRUE(v.vst->isColumnHidden(colDevice));
    EXPECT_TRUE(v.vst->isColumnHidden(colMax));
    EXPECT_FALSE(v.vst->isColumnHidden(colNo));
    // Only a lower bound: two columns are hidden here, and the test leaves open whether they are
    // reported together or singly.
    EXPECT_GE(reports, 1) << "a layout change";
    // Cancel changes nothing; the ticks show what is hidden.
    RunDialog<TfrmColumnSelect>([&] { v.OnColumnSelect(); },
                                [&](TfrmColumnSelect& d) {
                                    EXPECT_FALSE(d.Ticked(0));
                                    EXPECT_FALSE(d.Ticked(5));
                                    // This tick would show Device again if it were applied; the
                                    // dialog is cancelled, so the column must stay hidden.
                                    d.SetTicked(0, true);
                                },
                                false);
    EXPECT_TRUE(v.vst->isColumnHidden(colDevice));
    RunDialog<TfrmColumnSelect>([&] { v.OnColumnSelect(); },
                                [&](TfrmColumnSelect& d) {
                                    for (int i = 0; i < d.Count(); ++i)
                                        d.SetTicked(i, true);
                                },
                                true);
    // Starts at 1 because column 0 has no entry in the chooser.
    for (int column = 1; column < ColumnCount; ++column)
        EXPECT_FALSE(v.vst->isColumnHidden(column)) << column;
}

} // namespace
