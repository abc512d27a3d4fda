// The schedule editor offscreen on a schedule of three entries: adding, saving, deleting with its
// question, the row tick box, the all-weekdays button, OK and Cancel; and its picture.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include "../system/SystemHost.h"
#include "ClsLocals.h"
#include "ClsLogSchedule.h"
#include "ClsScheduleEntryModel.h"
#include "FormMsg.h"
#include "FormSceduleLog.h"

namespace {

// Builds an entry from the values the tests vary. Minutes are fixed at 30 for the start and 15 for
// the stop, a split is 1:30, and days 1 to 5 are set, which leaves Sunday at index 0 unticked.
TQVLogScheduleInfo Entry(bool active, int startH, bool stop, int stopH, bool split, const char* tag) {
    TQVLogScheduleInfo e;
    e.Active = active;
    e.StartH = startH;
    e.StartM = 30;
    e.StopCheck = stop;
    e.StopH = stopH;
    e.StopM = 15;
    e.DivideCheck = split;
    e.DivideH = split ? 1 : 1;
    e.DivideM = split ? 30 : 0;
    e.TagName = tag;
    for (int d = 1; d <= 5; ++d)
        e.Week[d] = true;
    return e;
}

// Opens the editor on three entries that differ in their active, stop and split settings. The
// dialog edits its own list, read through Edited, and Schedule receives the result on accept;
// comparing the two shows when a change takes effect.
class ScheduleEditor : public ::testing::Test {
protected:
    void SetUp() override {
        SystemTestApp();
        Schedule.Entries().Add(Entry(true, 8, true, 17, true, "Line1_"));
        Schedule.Entries().Add(Entry(false, 6, false, 24, false, "Night_"));
        Schedule.Entries().Add(Entry(true, 12, true, 13, false, "Noon_"));
        Schedule.Entries()[2].Logging = true; // running when the editor opens
        Form = std::make_unique<TfrmSceduleLog>();
        Form->SetSchedule(&Schedule);
        Form->show();
        QApplication::processEvents();
    }
    void Select(int row) {
        const QModelIndex index = Form->Entries()->index(row, 0);
        // A real click in the middle of the row goes through the view's own selection handling and
        // stays clear of the tick box.
        QTest::mouseClick(Form->vst->viewport(), Qt::LeftButton, {}, Form->vst->visualRect(index).center());
        QApplication::processEvents();
    }
    // Asks the style where it draws the tick box, so the click lands on it whatever style is in
    // use.
    void ClickRowTick(int row) {
        QStyleOptionViewItem option;
        option.initFrom(Form->vst);
        option.rect = Form->vst->visualRect(Form->Entries()->index(row, 0));
        // The style works out the box's place from these flags; without the check indicator there
        // would be no box to aim at.
        option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        const QRect box =
            Form->vst->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, Form->vst);
        QTest::mouseClick(Form->vst->viewport(), Qt::LeftButton, {}, box.center());
        QApplication::processEvents();
    }
    const TQVLogScheduleInfo& Edited(int row) { return Form->Entries()->Entry(row); }

    // Declared before the form, so it is destroyed after it; the form holds a pointer to it.
    TQVLogSchedule Schedule;
    std::unique_ptr<TfrmSceduleLog> Form;
};

TEST_F(ScheduleEditor, AddSaveDeleteTickAndAllWeekdays) {
    ASSERT_EQ(Form->Entries()->rowCount(), 3);
    EXPECT_FALSE(Form->btnAdd->isEnabled()) << "no entry shown when the dialog opens";
    EXPECT_TRUE(Form->lbSelLog->text().isEmpty());

    Select(1);
    // The label counts from 1, so row 1 shows "2".
    EXPECT_EQ(Form->lbSelLog->text(), "2");
    EXPECT_EQ(Form->edtTagName->text(), "Night_");
    EXPECT_EQ(Form->LMDSpinEdit3->value(), 24) << "the stop values show with the box unticked";
    EXPECT_TRUE(Form->LMDSpinEdit3->isEnabled());

    // A new entry: the defaults, saved unchanged.
    QTest::mouseClick(Form->LMDSpeedButton1, Qt::LeftButton);
    ASSERT_EQ(Form->Entries()->rowCount(), 4);
    EXPECT_EQ(Form->SelectedRow(), 3);
    EXPECT_EQ(Form->lbSelLog->text(), "4");
    EXPECT_EQ(Form->LMDSpinEdit1->value(), 0);
    EXPECT_FALSE(Form->CheckBox1->isChecked());
    EXPECT_FALSE(Form->CheckBox2->isChecked());
    for (QCheckBox* day : Form->LMDCheckBox)
        EXPECT_FALSE(day->isChecked());
    QTest::mouseClick(Form->btnAdd, Qt::LeftButton);
    // The defaults are stored as shown: stop hour 24 and a split of one hour, even though neither
    // tick box is set.
    EXPECT_EQ(Edited(3).StopH, 24);
    EXPECT_EQ(Edited(3).DivideH, 1);
    EXPECT_FALSE(Edited(3).Active);

    // Unticking the stop keeps the stored stop time; a zero split clears the split flag.
    Select(0);
    Form->CheckBox1->setChecked(false);
    // With the stop unticked this 20 must not be saved: the entry keeps 17:15, so ticking the stop
    // again later brings the old time back.
    Form->LMDSpinEdit3->setValue(20);
    // Hours and minutes both at zero mean no split, so saving clears the flag that this entry
    // started with.
    Form->LMDSpinEdit5->setValue(0);
    Form->LMDSpinEdit6->setValue(0);
    Form->edtTagName->setText("Press_");
    QTest::mouseClick(Form->btnAdd, Qt::LeftButton);
    EXPECT_FALSE(Edited(0).StopCheck);
    EXPECT_EQ(Edited(0).StopH, 17);
    EXPECT_EQ(Edited(0).StopM, 15);
    EXPECT_FALSE(Edited(0).DivideCheck);
    EXPECT_EQ(Edited(0).TagName, "Press_");

    // The all-weekdays button: Sunday unticked ticks all, then unticks all.
    EXPECT_FALSE(Form->LMDCheckBox[0]->isChecked());
    QTest::mouseClick(Form->LMDSpeedButton2, Qt::LeftButton);
    for (QCheckBox* day : Form->LMDCheckBox)
        EXPECT_TRUE(day->isChecked());
    QTest::mouseClick(Form->LMDSpeedButton2, Qt::LeftButton);
    for (QCheckBox* day : Form->LMDCheckBox)
        EXPECT_FALSE(day->isChecked());

    // The row's tick box makes its entry active at once.
    EXPECT_FALSE(Edited(1).Active);
    // No save click follows: the tick goes straight into the edited list, unlike the fields on the
    // form.
    ClickRowTick(1);
    EXPECT_TRUE(Edited(1).Active);

    // Deleting the second of four after the question: the rest move up.
    Select(1);
    // Set up before the delete button is pressed, because the question blocks until it is
    // answered.
    OnNextModal([](QWidget* box) {
        if (auto* ok = box->findChild<QPushButton*>("btnOk"))
            ok->click();
    });
    QTest::mouseClick(Form->btnDel, Qt::LeftButton);
    ASSERT_EQ(Form->Entries()->rowCount(), 3);
    // The rows were Press_, Night_, Noon_ and the new one. With Night_ gone, Noon_ moves from row
    // 2 to row 1.
    EXPECT_EQ(Edited(1).TagName, "Noon_");
    EXPECT_FALSE(Form->btnAdd->isEnabled()) << "no entry shown after a delete";
    EXPECT_EQ(Schedule.Entries().count, 3) << "the schedule is untouched until OK";

    Form->accept();
    ASSERT_EQ(Schedule.Entries().count, 3);
    EXPECT_EQ(Schedule.Entries()[0].TagName, "Press_");
    // Noon_ was marked as running when the editor opened and has since moved up a row, so its run
    // state must travel with the entry and not stay at the old position.
    EXPECT_TRUE(Schedule.Entries()[1].Logging) << "an entry left as it was keeps its run state";
    EXPECT_EQ(Schedule.Entries()[1].TagName, "Noon_");
    EXPECT_EQ(Schedule.Entries()[2].StopH, 24);
    // The entry added in the editor has never run, so it must not arrive marked as running.
    EXPECT_FALSE(Schedule.Entries()[2].Logging);
}

// Makes two kinds of change, an added entry and a saved tag, and expects neither in the schedule.
// The save button writes to the edited list, which reject discards.
TEST_F(ScheduleEditor, CancelLeavesTheScheduleAsItWas) {
    QTest::mouseClick(Form->LMDSpeedButton1, Qt::LeftButton);
    Select(0);
    Form->edtTagName->setText("Changed_");
    QTest::mouseClick(Form->btnAdd, Qt::LeftButton);
    Form->reject();
    ASSERT_EQ(Schedule.Entries().count, 3);
    EXPECT_EQ(Schedule.Entries()[0].TagName, "Line1_");
}

TEST_F(ScheduleEditor, TakesItsTextsFromTheLanguageFile) {
    TClsLocals locals(10, std::string(QV_BIN_DIR) + "/");
    // Chosen by display name, since the position of a language in the list is not fixed.
    for (int i = 0; i < locals.Files().count; ++i)
        if (locals.Files()[i].DisplayName == "English")
            locals.LoadLanguage(i);
    Form->SetLocals(&locals.Texts(lsSchedule));
    EXPECT_EQ(Form->windowTitle(), "Log Data Scheduling");
    EXPECT_EQ(Form->LMDSpeedButton1->text(), "Add Schedule");
    // The day boxes run from Sunday at 0 to Saturday at 6.
    EXPECT_EQ(Form->LMDCheckBox[6]->text(), "Saturday");
    // The two leading spaces belong to the text in the language file and must be kept.
    EXPECT_EQ(Form->lbSplit->text(), "  Split Save(H:M)");
    EXPECT_EQ(Form->Text(TfrmSceduleLog::txActive), "Active");
}

TEST_F(ScheduleEditor, Picture) {
    // A fixed size keeps the pictures of different runs comparable.
    Form->resize(645, 635);
    // No entry is shown when the dialog opens, so one is selected to fill the fields for the
    // picture.
    Select(0);
    QApplication::processEvents();
    const QString path = QStringLiteral(QV_SCREENSHOT_DIR "/logging_schedule_editor.png");
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    ASSERT_TRUE(Form->grab().save(path));
}

} // namespace
