// The drive's speed entry through the Control window's widgets against qvsim-drive: the level
// combos, the arrow and repeat steps with their bounds, the RPM entry, broadcast mode, the wheel's
// repeat timer and the unit menu; and the speed profile window drawn from the same rows.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ChartLibrary.h"
#include "ClsMDeviceNuv.h"
#include "ClsMotionManager.h"
#include "ClsProfilePoints.h"
#include "ClsPropValue.h"
#include "ClsSpinEdit.h"
#include "FormControl.h"
#include "FormProfile.h"
#include "MainHost.h"
#include "MotionRoad.h"
#include "QVNumText.h"

namespace {

using TLine = TMotionRoad::TLine;

// The PDU of a 4-byte register write.
std::string Write32(int address, uint32_t v) {
    char pdu[64];
    // Function 10 hex writes two registers (four data bytes) from the address on, so Write32(2,
    // 3000) gives 10 0002 0002 04 00000BB8 without the blanks.
    std::snprintf(pdu, sizeof pdu, "10%04X000204%08X", address, v);
    return pdu;
}

// Gives each test a drive at unit 1 on a TCP link of its own, with the Control form bound to it.
// The members' order matters: the application must exist before the form, which is a widget, and
// the form is destroyed before the road whose texts and device it uses.
class MotionSpeedEntry : public ::testing::Test {
protected:
    void SetUp() override {
        road = std::make_unique<TMotionRoad>(TLine::Tcp, std::vector<std::string>{"--unit", "1:base"});
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
        device->NotifyCommState(3);
        // The unit must resolve to this very object, or the form would drive another device than
        // the one the tests inspect.
        ASSERT_EQ(road->Manager.GetSelectUnit(1, road->Links[0].get()), device);
        device->ReadEndParameters();
        form.setLocals(&road->Texts, "");
        form.setMotionBase(device);
        form.activate(true);
        form.show(true);
        form.resize(form.sizeHint());
        // The qualified call reaches QWidget's own show; the form's show above takes a flag.
        form.QWidget::show();
        road->Road.Sim->Control().Log();
    }
    // The drive's requests up to a marker write of our own.
    std::vector<std::string> Sent() {
        // The marker goes out after whatever the test caused, so once 06000A0F0F is seen the
        // earlier requests are in the log too. That lets a test prove that nothing was sent
        // without waiting out a delay. A bare Sent() drops what the preparation wrote.
        device->WriteRegisters(10, {0x0F, 0x0F});
        std::vector<std::string> got = PdusOf(road->Until("06000A0F0F"), 1);
        std::erase(got, "06000A0F0F");
        // Reads of coils (01) and input registers (04) are left out, so polling can't disturb the
        // exact comparisons.
        std::erase_if(got, [](const std::string& p) { return p.starts_with("01") || p.starts_with("04"); });
        return got;
    }
    // Setting the index from code does not emit activated, which Qt keeps for the user's choice,
    // so it is emitted by hand.
    void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Rows used below: 2 the unit address, 5 the frame time, 9 to 12 the start speed, maximum
    // speed, acceleration and deceleration, 70 and 74 a start and a maximum speed level, 109 the
    // resolution.
    TPropValue* Row(int n) { return device->NodeRow(n); }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv* device = nullptr;
    TfrmControl form;
};

// Follows one level from its row to the edit, the request, the simulated drive and row 9, then
// checks that the user value only unlocks the edit and keeps its number.
TEST_F(MotionSpeedEntry, ALevelChoiceWritesItsValueAndTheUserValueMakesTheEditEditable) {
    ASSERT_EQ(form.cbbStartSpeed->count(), 6);
    // Captions count from 1 while indexes count from 0, so index 2 is level 3; the last index, 5,
    // is the user value.
    EXPECT_EQ(form.cbbStartSpeed->itemText(2).toStdString(), road->Texts[247] + "3");
    EXPECT_EQ(form.cbbStartSpeed->itemText(5).toStdString(), road->Texts[64]);
    Row(70)->SetValue("3000");
    Choose(form.cbbStartSpeed, 2);
    EXPECT_TRUE(form.edtStartSpeed->isReadOnly());
    EXPECT_EQ(form.edtStartSpeed->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(form.edtStartSpeed->text(), "3000");
    EXPECT_TRUE(Contains(Sent(), Write32(2, 3000)));
    EXPECT_EQ(road->Road.Sim->Control().Unit(1)["start_speed"].toInt(), 3000);
    EXPECT_STREQ(Row(9)->Value, "3000");
    Choose(form.cbbStartSpeed, 5);
    EXPECT_FALSE(form.edtStartSpeed->isReadOnly());
    EXPECT_EQ(form.edtStartSpeed->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(form.edtStartSpeed->text(), "3000");
    // Showing the choices again writes nothing.
    Row(70)->SetValue("2500");
    Choose(form.cbbStartSpeed, 2);
    // Drops the write of 2500, so that the list compared at the end holds only what the refresh
    // sends.
    Sent();
    Row(70)->SetValue("2600");
    device->RefreshSpeedCombos();
    EXPECT_EQ(form.edtStartSpeed->text(), "2600");
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

// The edit follows a level's row only while that level is chosen: 7777 arrives at index 1, but
// 8888 must not overwrite the user value at index 5.
TEST_F(MotionSpeedEntry, ALevelChangedInTheListReachesTheEditOnlyWhileItIsShown) {
    Choose(form.cbbMaxSpeed, 1);
    Row(74)->SetValue("7777");
    device->OnPropertyChange(Row(74), 74);
    EXPECT_EQ(form.edtMaxSpeed->text(), "7777");
    Choose(form.cbbMaxSpeed, 5);
    const QString shown = form.edtMaxSpeed->text();
    Row(74)->SetValue("8888");
    device->OnPropertyChange(Row(74), 74);
    EXPECT_EQ(form.edtMaxSpeed->text(), shown);
    // A list of another unit: nothing changes, nothing is written.
    Sent();
    const std::string address = Row(2)->Value;
    // With address 9 the list no longer belongs to unit 1, so neither a choice nor a refresh may
    // touch the edit, its read-only state or the drive. The address is put back at the end.
    Row(2)->SetValue("9");
    Choose(form.cbbMaxSpeed, 1);
    device->RefreshSpeedCombos();
    EXPECT_EQ(form.edtMaxSpeed->text(), shown);
    EXPECT_FALSE(form.edtMaxSpeed->isReadOnly());
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    Row(2)->SetValue(address);
}

TEST_F(MotionSpeedEntry, StepsMoveToTheNextMultipleWithinTheBounds) {
    struct TCase {
        bool max;
        bool repeat;
        // The step is ten to this power: 0 is 1, 1 is 10, 2 is 100.
        int choice;
        bool up;
        int64_t from;
        uint32_t written;
    };
    // A step goes to the next multiple, not by a fixed amount: with step 10, 1236 goes up to 1240
    // or down to 1230, while 1240, already a multiple, goes to 1250 or 1230. Stepping down stops
    // at 0 for the start speed and at 1 for the maximum speed, so 50 less 100 gives 0 or 1. One
    // million is no upper bound, and step 1 leaves 777 as it is.
    const TCase cases[] = {
        {false, true, 1, true, 1236, 1240},
        {false, true, 1, false, 1236, 1230},
        {false, true, 1, true, 1240, 1250},
        {false, true, 1, false, 1240, 1230},
        {false, true, 2, false, 50, 0},
        {true, true, 2, false, 50, 1},
        {false, true, 1, true, 1000000, 1000010},
        {true, true, 0, true, 777, 777},
        {false, false, 1, false, 0, 0},
        {false, false, 2, false, 0, 0},
        {true, false, 1, false, 0, 1},
        {true, false, 2, true, 5, 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.max) + std::to_string(c.repeat) + " x" + std::to_string(c.choice) +
                     (c.up ? " up from " : " down from ") + std::to_string(c.from));
        TSpinEdit* edit = c.max ? form.edtMaxSpeed : form.edtStartSpeed;
        (c.max ? device->m_OptionSel2 : device->m_OptionSel1) = c.choice;
        edit->SetValue(c.from);
        Sent();
        // The repeat handlers are called directly, without their timer; the other cases go through
        // the edit's key handling.
        if (c.repeat) {
            if (c.max)
                c.up ? device->OnMaxSpeedRepeatUp() : device->OnMaxSpeedRepeatDown();
            else
                c.up ? device->OnStartSpeedRepeatUp() : device->OnStartSpeedRepeatDown();
        } else {
            QTest::keyClick(edit, c.up ? Qt::Key_Up : Qt::Key_Down); // the edit's arrow step
        }
        // Exactly one write is expected even where the value stays the same, as with 0 or 777. The
        // start speed is at register 2, the maximum speed at 4.
        EXPECT_EQ(Sent(), std::vector<std::string>{Write32(c.max ? 4 : 2, c.written)});
        EXPECT_EQ(edit->text().toLongLong(), int64_t(c.written));
    }
}

TEST_F(MotionSpeedEntry, RpmIsConvertedWithTheResolutionAndBroadcastWritesNothing) {
    // The unit menu: "RPM" keeps the step choice and captions the edit in RPM.
    QMenu* menu = form.btnSpeedUp2->menu();
    menu->actions().at(1)->trigger(); // x 10
    menu->actions().at(4)->trigger(); // RPM
    // Picking RPM changes the unit only; the step is still the x 10 picked before it.
    EXPECT_EQ(device->m_OptionSel2, 1);
    EXPECT_EQ(device->m_OptionFlag, 0);
    EXPECT_EQ(form.pnlMaxSpeed->text().toStdString(), road->Texts[344]);
    TPropValue* resolution = Row(109);
    ASSERT_TRUE(resolution && resolution->List);
    const auto ppr = std::find(resolution->List->begin(), resolution->List->end(), "10000");
    ASSERT_NE(ppr, resolution->List->end());
    // The resolution is taken by its place in the list, which is looked up so that the test
    // doesn't depend on the list's order.
    resolution->ItemIndex = int(ppr - resolution->List->begin());
    menu->actions().at(0)->trigger(); // x 1
    form.edtMaxSpeed->SetValue(300);
    Sent();
    QTest::keyClick(form.edtMaxSpeed, Qt::Key_Up);
    // 300 turns a minute at 10000 pulses a turn are 300 * 10000 / 60 = 50000 pulses a second. Step
    // 1 leaves the 300 unchanged, so the write shows the conversion alone, and the edit stays in
    // RPM.
    EXPECT_EQ(Sent(), std::vector<std::string>{Write32(4, 50000)});
    EXPECT_EQ(form.edtMaxSpeed->text(), "300");
    menu->actions().at(5)->trigger(); // PPS
    EXPECT_EQ(form.pnlMaxSpeed->text().toStdString(), road->Texts[44]);
    // Broadcast: the edit moves, nothing goes out.
    device->m_Broadcast = true;
    device->m_OptionSel1 = 2;
    form.edtStartSpeed->SetValue(120);
    QTest::keyClick(form.edtStartSpeed, Qt::Key_Up);
    EXPECT_EQ(form.edtStartSpeed->text(), "200");
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    device->m_Broadcast = false;
}

TEST_F(MotionSpeedEntry, TheWheelStartsTheRepeatTimerWithTheFrameTime) {
    const int frame = TextToIntDef(Row(5)->Value, -1);
    // The default of -1 makes a row without a number fail here rather than in the interval
    // comparison.
    ASSERT_GT(frame, 0);
    device->m_OptionSel1 = 1;
    form.edtStartSpeed->SetValue(1236);
    Sent();
    // An angle delta of 120 is one notch of the wheel, upwards.
    QWheelEvent wheel(QPointF(5, 5), form.edtStartSpeed->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.edtStartSpeed, &wheel);
    EXPECT_TRUE(device->m_RepeatTimer->isActive());
    EXPECT_EQ(device->m_RepeatTimer->interval(), frame);
    // The requests are read only after the timer has stopped by itself; one notch must then have
    // made a single step, 1236 to 1240.
    ASSERT_TRUE(WaitUntil([&] { return !device->m_RepeatTimer->isActive(); }));
    EXPECT_EQ(Sent(), std::vector<std::string>{Write32(2, 1240)});
}

TEST(MotionProfile, TheLeadingNumberOfASettingsText) {
    // Blanks and a sign may come before the digits, and reading ends at the first other character.
    // Text that doesn't start with a number gives 0, and values beyond 32 bits stop at the nearest
    // limit.
    const std::pair<const char*, int32_t> cases[] = {{"250 ms", 250},
                                                     {"", 0},
                                                     {"  -42x", -42},
                                                     {"+7", 7},
                                                     {"ms 5", 0},
                                                     {"99999999999", 2147483647},
                                                     {"-99999999999", -2147483647 - 1}};
    for (auto [text, value] : cases)
        EXPECT_EQ(LeadingNumber(text), value) << text;
}

TEST(MotionProfile, TheProfileOfTheUnitsSettings) {
    TestApp(); // before the road's widgets
    TMotionRoad road(TLine::Tcp, {"--unit", "1:base"});
    ASSERT_EQ(road.Error(), "");
    TMotionBase* device = road.Add();
    TfrmProfile profile;
    profile.setLocals(&road.Texts, "");
    profile.resize(560, 360);
    profile.QWidget::show();
    // Copies the drawn curve as pairs of time and speed, for whole-list comparison.
    const auto points = [&] {
        std::vector<std::pair<double, double>> p;
        for (auto it = profile.Series1->data()->constBegin(); it != profile.Series1->data()->constEnd(); ++it)
            p.emplace_back(it->key, it->value);
        return p;
    };
    using TPoints = std::vector<std::pair<double, double>>;
    EXPECT_EQ(points(), (TPoints{{0, 0}, {20, 80}, {80, 80}, {100, 0}})) << "the designed shape";
    profile.activate(true);
    EXPECT_EQ(points(), (TPoints{{0, 0}, {20, 80}, {80, 80}, {100, 0}})) << "no device, no profile";
    const char* const texts[4] = {"100", "5000", "300", "200 ms"};
    for (int i = 0; i < 4; ++i)
        device->NodeRow(9 + i)->SetValue(texts[i]);
    profile.setMotionBase(device);
    profile.activate(true);
    // The time axis ends at 20000: speed rises from 100 to 5000 by 300 and falls from 20000 - 200
    // = 19800. The 200 comes from "200 ms", so the unit in the text must be ignored.
    EXPECT_EQ(points(), (TPoints{{0, 100}, {300, 5000}, {19800, 5000}, {20000, 100}}));
    SaveMainShot(profile, "motion_profile.png");
    // An acceleration beyond the deceleration's start: still in ascending time.
    device->NodeRow(11)->SetValue("19900");
    profile.activate(true);
    // The acceleration would end at 19900, after the deceleration starts at 19800, so the two
    // middle times change places.
    EXPECT_EQ(points(), (TPoints{{0, 100}, {19800, 5000}, {19900, 5000}, {20000, 100}}));
    // The four-axis card's model draws nothing; neither does a deactivation.
    device->NodeRow(11)->SetValue("500");
    profile.activate(false);
    device->m_ModelName = "KTR-4Q";
    profile.activate(true);
    EXPECT_EQ(points(), (TPoints{{0, 100}, {19800, 5000}, {19900, 5000}, {20000, 100}}));
}

} // namespace
