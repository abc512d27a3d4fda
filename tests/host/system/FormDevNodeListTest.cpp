// The add-units dialog and the model chooser, driven offscreen with QTest.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "FormDevNodeList.h"
#include "FormModel.h"
#include "SystemHost.h"
#include "_HPinDevice.h"

namespace {
// Every test starts from the same state: a header with 12 addresses, two existing units, three
// models and a shown dialog. The tests then work through the widgets or the click methods and read
// both lists back with Left and Right.
class UnitDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SystemTestApp(); }
    void SetUp() override {
        ASSERT_TRUE(Header.Load(QV_SYSTEM_DATA_DIR "/Device/ProbeUnits.dev")); // U, 12 addresses
        Device.DeviceData = &Header;
        // Added as U10, then U2, so neither insertion order nor a plain text sort, which puts
        // "U10" first, gives the number order expected on the right.
        Existing.Add({"U10", -1});
        Existing.Add({"U2", 1});
        Models.Add("Model A");
        Models.Add("Model B");
        Models.Add("Model C");
        Dialog.ModelList = &Models;
        // The caption is set before Init because the dialog completes it: the first test finds
        // "Max Device : 12" there.
        Dialog.lbMaxAddress->setText("Max Device : ");
        Dialog.Init(&Device, Existing);
        Dialog.show();
    }
    std::vector<std::string> Left() const {
        std::vector<std::string> rows;
        for (int i = 0; i < Dialog.vst1->topLevelItemCount(); ++i)
            rows.push_back(Dialog.vst1->topLevelItem(i)->text(0).toStdString());
        return rows;
    }
    std::vector<std::string> Right() const {
        std::vector<std::string> rows;
        for (int i = 0; i < Dialog.vst2->topLevelItemCount(); ++i)
            rows.push_back(Dialog.vst2->topLevelItem(i)->text(0).toStdString());
        return rows;
    }
    // Clearing first makes the selection exactly the given rows. Rows count from 0, so row 9 is
    // U10; a row outside 0 to 11 would give a null item and crash.
    void SelectLeft(std::initializer_list<int> rows) {
        Dialog.vst1->clearSelection();
        for (int r : rows)
            Dialog.vst1->topLevelItem(r)->setSelected(true);
    }
    // The Return key is sent to the widget, so the add runs through the dialog's own key handling.
    void Type(const char* text) {
        Dialog.edtNum->setFocus();
        Dialog.edtNum->setText(text);
        QTest::keyClick(Dialog.edtNum, Qt::Key_Return);
    }

    // Members are destroyed in reverse order, so the dialog goes first, while the header, device
    // and lists it was given still exist.
    TDeviceXMLData Header;
    TLinkData Device;
    TTList<TDAQUseUnit> Existing;
    TTList<std::string> Models;
    TfrmDevNodeList Dialog;
};

// Saving a picture does not create folders, so the folder is made here; mkpath also succeeds when
// it already exists.
QString Shot(const char* name) {
    QDir().mkpath(QV_SCREENSHOT_DIR);
    return QString(QV_SCREENSHOT_DIR "/") + name;
}
} // namespace

TEST_F(UnitDialog, PrefixedAddressesAndExistingUnitsInNumberOrder) {
    const std::vector<std::string> left = Left();
    // Stops the test on a wrong count, because front and back on an empty vector are undefined.
    ASSERT_EQ(left.size(), 12u);
    EXPECT_EQ(left.front(), "U1");
    EXPECT_EQ(left.back(), "U12");
    EXPECT_EQ(Right(), (std::vector<std::string>{"U2", "U10"})) << "U2 sorts before U10";
    EXPECT_EQ(Dialog.vst2->topLevelItem(0)->text(1).toStdString(), "Model B") << "its model index 1";
    EXPECT_EQ(Dialog.lbMaxAddress->text().toStdString(), "Max Device : 12");
    EXPECT_EQ(Dialog.windowTitle().toStdString(), "추가하기 - Probe Units");
}

TEST_F(UnitDialog, AddingSkipsNamesOnTheRightAndExistingUnitsStay) {
    SelectLeft({9}); // U10, already a unit
    Dialog.btnRightClick();
    EXPECT_EQ(Right(), (std::vector<std::string>{"U2", "U10"}));
    Type("U2");
    EXPECT_EQ(Right(), (std::vector<std::string>{"U2", "U10"})) << "nor through the edit box";

    Type("U3"); // Enter adds without asking for the model
    EXPECT_EQ(Right(), (std::vector<std::string>{"U2", "U3", "U10"}));
    EXPECT_TRUE(Dialog.edtNum->text().isEmpty());

    // With a model list and ManualModelCheck the chooser asks; the third model is index 2.
    SelectLeft({4, 9}); // U5, and U10 that is already there
    // Set before the click, since btnRightClick does not return until the modal chooser closes. A
    // failed ASSERT inside the lambda leaves the lambda, not the test.
    OnNextModal([](QWidget* modal) {
        auto* chooser = qobject_cast<TfrmModel*>(modal);
        ASSERT_NE(chooser, nullptr);
        chooser->vst->setCurrentItem(chooser->vst->topLevelItem(2));
        chooser->btnOk->click();
    });
    Dialog.btnRightClick();
    EXPECT_EQ(Right(), (std::vector<std::string>{"U2", "U3", "U5", "U10"})) << "U10 is not added twice";
    // InUse follows the order on the right: U2, U3, U5, U10 puts U5 at index 2. Its ModelIndex is
    // also 2, from the row picked in the chooser.
    const std::vector<TDAQUseUnit> inUse = Dialog.InUse();
    EXPECT_EQ(inUse[2].Name, "U5");
    EXPECT_EQ(inUse[2].ModelIndex, 2);

    // Removing: the added rows go, the existing units' rows stay.
    for (int i = 0; i < Dialog.vst2->topLevelItemCount(); ++i)
        Dialog.vst2->topLevelItem(i)->setSelected(true);
    // All four rows are selected here, yet just U3 and U5 leave.
    Dialog.btnLeftClick();
    EXPECT_EQ(Right(), (std::vector<std::string>{"U2", "U10"}));
    Dialog.btnAllClearClick();
    EXPECT_TRUE(Right().empty());
    EXPECT_EQ(Existing.count, 2) << "clear all empties the view; the caller still knows its units";
}

TEST_F(UnitDialog, AddressModeOffersOnlyFreeAddresses) {
    Dialog.SetAddressMode("U2");
    EXPECT_FALSE(Dialog.btnOk->isEnabled());
    EXPECT_FALSE(Dialog.btnRight->isEnabled());
    EXPECT_EQ(Dialog.windowTitle().toStdString(), "Address - Probe Units - U2");
    // The last pick returns to a taken row after a free one, so OK has to switch off again and not
    // merely start disabled.
    const struct {
        int row;
        bool ok;
    } picks[] = {{1, false}, {9, false}, {4, true}, {1, false}}; // own row, another unit's, a free one
    for (const auto& p : picks) {
        SelectLeft({p.row});
        EXPECT_EQ(Dialog.btnOk->isEnabled(), p.ok) << "row " << p.row;
    }
    SelectLeft({9});
    EXPECT_EQ(Dialog.SelectedAddress(), nullptr);
    // Item views take mouse events on their viewport, and visualItemRect is in viewport
    // coordinates, so the click lands on the row of U10.
    QTest::mouseDClick(Dialog.vst1->viewport(), Qt::LeftButton, {},
                       Dialog.vst1->visualItemRect(Dialog.vst1->topLevelItem(9)).center());
    EXPECT_TRUE(Dialog.isVisible()) << "a double-click on a taken address does not close with OK";
    SelectLeft({6});
    // Guards the next line: SelectedAddress answers null for a taken address even though a row is
    // selected.
    ASSERT_NE(Dialog.SelectedAddress(), nullptr);
    EXPECT_EQ(Dialog.SelectedAddress()->Name, "U7");
    QPixmap picture = Dialog.grab();
    EXPECT_TRUE(picture.save(Shot("add_units_dialog.png")));
    EXPECT_EQ(picture.size(), QSize(532, 428));
}

TEST(ModelChooser, DoubleClickOnTheThirdModelAnswers2AndAnEmptyListKeepsOkOff) {
    SystemTestApp();
    TTList<std::string> names;
    for (const char* n : {"NS-1", "NS-2", "NS-3"})
        names.Add(n);
    TfrmModel chooser;
    chooser.Fill(names);
    chooser.show();
    EXPECT_FALSE(chooser.btnOk->isEnabled());
    QTreeWidgetItem* third = chooser.vst->topLevelItem(2);
    const QPoint at = chooser.vst->visualItemRect(third).center();
    // The single click selects the row before the double-click accepts it. The answer is the row
    // counted from 0, so the third model gives 2.
    QTest::mouseClick(chooser.vst->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(chooser.vst->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(chooser.Answer(), 2);
    QDir().mkpath(QV_SCREENSHOT_DIR);
    // Accepting hid the chooser, so it is shown again, now with its second row current, for the
    // picture.
    chooser.show();
    chooser.vst->setCurrentItem(chooser.vst->topLevelItem(1));
    EXPECT_TRUE(chooser.grab().save(QV_SCREENSHOT_DIR "/model_chooser.png"));

    TfrmModel empty;
    TTList<std::string> none;
    empty.Fill(none);
    empty.show();
    EXPECT_FALSE(empty.btnOk->isEnabled());
    // Qt ignores click() on a disabled button, so the dialog stays open until Escape rejects it.
    empty.btnOk->click();
    EXPECT_TRUE(empty.isVisible()) << "OK without a row does nothing";
    QTest::keyClick(&empty, Qt::Key_Escape);
    EXPECT_EQ(empty.result(), QDialog::Rejected);
}
