// The speed entry of the CL, MT, EC and NuvA-EC drives through the Control window's widgets against
// qvsim-drive: each series' preset combos and the rows behind them, the spin and wheel steps with
// their clamps and field widths, and a preset edited on the settings page.
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "ClsDriveBase.h"
#include "ClsPropValue.h"
#include "ClsSpinEdit.h"
#include "FormControl.h"
#include "MotionRoad.h"

namespace clmtec_entry {

using TLine = TMotionRoad::TLine;

// Expected PDU of a one-register write, function 06, as hex text: address and value take four
// digits each. Write16(6, 250) gives 06000600FA.
std::string Write16(int address, uint16_t v) {
    char pdu[32];
    std::snprintf(pdu, sizeof pdu, "06%04X%04X", address, v);
    return pdu;
}
// Expected PDU of a two-register write, function 10: the fixed 000204 stands for two registers and
// four data bytes, then the value follows with its high word first. Write32(4, 42000) gives
// 1000040002040000A410.
std::string Write32(int address, uint32_t v) {
    char pdu[64];
    std::snprintf(pdu, sizeof pdu, "10%04X000204%08X", address, v);
    return pdu;
}

class DriveClMtEcSpeedEntry : public ::testing::Test {
protected:
    // Connects a fresh simulator unit of the given series and puts a Control window on it. Called
    // again within one test, it replaces the previous series.
    void Open(const char* sim, const char* model) {
        form.reset(); // the window of the last series lets go of its device before the device goes
        road = std::make_unique<TMotionRoad>(
            TLine::Tcp, std::vector<std::string>{"--unit", std::string("1:") + sim}, model);
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TDriveBase*>(road->Add());
        ASSERT_TRUE(device);
        // The link has to be up before the window takes the device over.
        ASSERT_TRUE(WaitIdle([&] { return device->LinkState() == 1; }, LoadBoundMs));
        // Matches the unit number in the "1:" argument given to the simulator above.
        device->m_UnitAddress = 1;
        form = std::make_unique<TfrmControl>();
        form->setLocals(&road->Texts, "");
        form->setMotionBase(device);
        form->activate(true);
        form->show(true);
        form->resize(form->sizeHint());
        form->QWidget::show();
        // Called only for its effect: what was logged while connecting is dropped, so the first
        // Sent() starts from here.
        road->Road.Sim->Control().Log();
    }
    // The drive's writes up to a marker write of our own.
    std::vector<std::string> Sent() {
        // Requests are expected on the line in the order they were made, so once the marker shows
        // up all earlier writes are in the log too. This is how a test can prove that nothing was
        // sent without waiting a fixed time.
        device->WriteRegisters(10, {0x0F, 0x0F});
        std::vector<std::string> got = PdusOf(road->Until("06000A0F0F"), 1);
        std::erase(got, "06000A0F0F");
        // Function codes 01 to 04 are the Modbus reads. Polling mixes them in at unpredictable
        // moments, so only the writes are kept for an exact comparison.
        std::erase_if(got, [](const std::string& p) {
            return p.starts_with("01") || p.starts_with("02") || p.starts_with("03") || p.starts_with("04");
        });
        return got;
    }
    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // raised by hand.
    void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    std::vector<std::string> Items(QComboBox* combo) {
        std::vector<std::string> out;
        for (int i = 0; i < combo->count(); ++i)
            out.push_back(combo->itemText(i).toStdString());
        return out;
    }
    TPropValue* Row(int n) { return device->NodeRow(n); }
    const std::string& T(int n) { return road->Texts[n]; }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    // Not owned here: valid only as long as the road it was added to, and replaced by each Open().
    TDriveBase* device = nullptr;
    // Declared after road, so it is destroyed first, the same order that Open() keeps by hand.
    std::unique_ptr<TfrmControl> form;
};

TEST_F(DriveClMtEcSpeedEntry, EachSeriesOffersItsPresetsAndWritesTheChosenRow) {
    // CL: one preset (rows 71-74) before the user value.
    Open("CL", "NuvCL.dev");
    EXPECT_EQ(Items(form->cbbAccelTime), (std::vector<std::string>{T(247), T(64)}));
    // The user value is the last entry, here index 1, and is what a freshly opened window stands
    // on.
    EXPECT_EQ(form->cbbAccelTime->currentIndex(), 1);
    // The four preset rows follow the order start speed, max speed, acceleration, deceleration, so
    // 73 is the acceleration time.
    Row(73)->SetValue("250");
    Choose(form->cbbAccelTime, 0);
    EXPECT_TRUE(form->edtAccelTime->isReadOnly());
    EXPECT_EQ(form->edtAccelTime->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_EQ(form->edtAccelTime->text(), "250");
    EXPECT_EQ(Sent(), std::vector<std::string>{Write16(6, 250)});
    EXPECT_STREQ(Row(11)->Value, "250") << "the user row keeps what the drive was given";
    // A preset row that holds no number writes nothing and leaves the edit.
    Row(73)->SetValue("fast");
    // Sets a value different from the 250 shown before, so that an edit left alone can be told
    // from one that was rewritten.
    form->edtAccelTime->SetValue(40);
    Choose(form->cbbAccelTime, 0);
    EXPECT_EQ(form->edtAccelTime->text(), "40");
    EXPECT_EQ(Sent(), std::vector<std::string>{});

    // MT: five numbered presets from rows 111, 116, 126, 131.
    Open("MT", "NuvMT.dev");
    // Five presets and the user value.
    ASSERT_EQ(form->cbbMaxSpeed->count(), 6);
    // The entries are numbered from one, so index 2 carries the 3.
    EXPECT_EQ(form->cbbMaxSpeed->itemText(2).toStdString(), T(247) + "3");
    EXPECT_EQ(form->cbbMaxSpeed->itemText(5).toStdString(), T(64));
    EXPECT_EQ(form->cbbMaxSpeed->currentIndex(), 5);
    // The max speed presets start at row 116, so choice 3 reads row 116 + 3 = 119.
    Row(119)->SetValue("42000");
    Choose(form->cbbMaxSpeed, 3);
    EXPECT_TRUE(form->edtMaxSpeed->isReadOnly());
    EXPECT_EQ(form->edtMaxSpeed->text(), "42000");
    EXPECT_EQ(Sent(), std::vector<std::string>{Write32(4, 42000)});
    // Deceleration presets start at row 131, which makes choice 2 row 133. Times are 16-bit on
    // this series and go out as one register.
    Row(133)->SetValue("75");
    Choose(form->cbbDecelTime, 2);
    EXPECT_EQ(Sent(), std::vector<std::string>{Write16(7, 75)});
    // Edited on the settings page: the shown preset follows, another one does not.
    Row(119)->SetValue("43000");
    // Called by hand in place of the settings page, which would report the change of the row this
    // way.
    device->OnPropertyChange(Row(119), 119);
    EXPECT_EQ(form->edtMaxSpeed->text(), "43000");
    // Row 118 belongs to choice 2, while the combo stands on choice 3.
    Row(118)->SetValue("1");
    device->OnPropertyChange(Row(118), 118);
    EXPECT_EQ(form->edtMaxSpeed->text(), "43000");
    // The user value makes the edit editable and shows row 11.
    Row(11)->SetValue("30000");
    Choose(form->cbbMaxSpeed, 5);
    EXPECT_FALSE(form->edtMaxSpeed->isReadOnly());
    EXPECT_EQ(form->edtMaxSpeed->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(form->edtMaxSpeed->text(), "30000");
    // Drops whatever picking the user value has sent, so that the empty comparison below speaks
    // for the preset and the refresh alone.
    Sent();
    // The rows of another unit: the refresh changes nothing.
    Row(2)->SetValue("9");
    Choose(form->cbbMaxSpeed, 3);
    device->RefreshSpeedCombos();
    EXPECT_EQ(form->edtMaxSpeed->text(), "30000");
    EXPECT_EQ(Sent(), std::vector<std::string>{});

    // EC: the user value alone; the refresh shows rows 9-12 as they stand.
    Open("EC", "NuvEC.dev");
    EXPECT_EQ(Items(form->cbbStartSpeed), std::vector<std::string>{T(64)});
    // The rows' address agrees with the device's, which the refresh needs to take them.
    Row(2)->SetValue("1");
    // The EC's rows 9 to 12 run start, max, acceleration, deceleration, so row 10 lands in the max
    // speed edit. Showing it must not write it to the drive.
    Row(10)->SetValue("12345");
    device->RefreshSpeedCombos();
    EXPECT_EQ(form->edtMaxSpeed->text(), "12345");
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

TEST_F(DriveClMtEcSpeedEntry, TheStepsTakeEachSeriesClampAndField) {
    // One step on one edit. Max picks the max speed edit over the start speed, Wheel the notch
    // over the arrow key, and Choice goes into the matching option selection: 1 steps by 10, 2 by
    // 100.
    struct TCase {
        const char* Sim;
        const char* Model;
        bool Max;
        bool Wheel;
        int Choice;
        bool Up;
        int64_t From;
        std::string Written; // empty: nothing
        int64_t Shown;
    };
    // A step goes to the next multiple of its size: 995 up by hundreds gives 1000, 4567 down by
    // tens gives 4560 and then 4550. The upper limit is compared with the value before the step,
    // so 1000000 still becomes 1000010 on the CL, while 1200000 falls back to 1000000. The MT does
    // the same at 500000. Downwards the CL stops at 1, the EC at 0. The EC's start speed is one
    // register, its max speed two.
    const TCase cases[] = {
        {"CL", "NuvCL.dev", false, false, 2, true, 995, Write32(2, 1000), 1000},
        {"CL", "NuvCL.dev", false, false, 2, true, 1000, Write32(2, 1100), 1100},
        {"CL", "NuvCL.dev", true, true, 1, true, 1000000, Write32(4, 1000010), 1000010},
        {"CL", "NuvCL.dev", true, true, 0, true, 1200000, Write32(4, 1000000), 1000000},
        {"CL", "NuvCL.dev", true, false, 1, false, 5, Write32(4, 1), 1},
        {"MT", "NuvMT.dev", true, true, 1, true, 500000, Write32(4, 500010), 500010},
        {"MT", "NuvMT.dev", false, true, 0, true, 600000, Write32(2, 500000), 500000},
        {"MT", "NuvMT.dev", false, false, 1, false, 4567, Write32(2, 4560), 4560},
        {"MT", "NuvMT.dev", false, true, 1, false, 4560, Write32(2, 4550), 4550},
        {"EC", "NuvEC.dev", false, false, 1, false, 5, Write16(2, 0), 0},
        {"EC", "NuvEC.dev", false, true, 1, false, 5, Write16(2, 0), 0},
        {"EC", "NuvEC.dev", true, false, 2, true, 20000, Write32(3, 20100), 20100},
        {"NUVA_EC", "NuvAEC.dev", true, true, 1, true, 1000000, Write32(3, 1000010), 1000010},
    };
    // The series now connected. Cases of one series stand together, so each series is opened once.
    std::string open;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Sim) + (c.Max ? " max" : " start") + (c.Wheel ? " wheel" : " spin") +
                     " x" + std::to_string(c.Choice) + (c.Up ? " up from " : " down from ") +
                     std::to_string(c.From));
        if (open != c.Sim)
            Open(c.Sim, c.Model);
        open = c.Sim;
        TSpinEdit* edit = c.Max ? form->edtMaxSpeed : form->edtStartSpeed;
        (c.Max ? device->m_OptionSel2 : device->m_OptionSel1) = c.Choice;
        // The edit's own range is made wider than every limit in the table, so a clamped result
        // can only come from the drive's step code.
        edit->SetRange(-10, 2000000);
        edit->setEnabled(true); // the EC's run mode leaves its speed edits off
        edit->SetValue(c.From);
        // Discards anything the preparation above may have sent.
        Sent();
        if (c.Wheel) {
            if (c.Max)
                c.Up ? device->MaxSpeedWheelUp() : device->MaxSpeedWheelDown();
            else
                c.Up ? device->StartSpeedWheelUp() : device->StartSpeedWheelDown();
            // A wheel notch is written only after the repeat timer has run out, so the log is read
            // after that.
            ASSERT_TRUE(WaitIdle([&] { return !device->m_RepeatTimer->isActive(); }, LoadBoundMs));
        } else {
            // The arrow key steps the edit as its spin buttons do and needs no timer.
            QTest::keyClick(edit, c.Up ? Qt::Key_Up : Qt::Key_Down);
        }
        // The whole list is compared, so a second write would fail the case as well as a wrong
        // one.
        EXPECT_EQ(Sent(),
                  c.Written.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Written});
        EXPECT_EQ(edit->text().toLongLong(), c.Shown);
    }
}

// Checks that the notches of one burst are merged into a single step instead of being added up.
TEST_F(DriveClMtEcSpeedEntry, ABurstOfWheelNotchesWritesOnceInTheLastDirection) {
    Open("MT", "NuvMT.dev");
    device->m_OptionSel2 = 1;
    form->edtMaxSpeed->SetValue(1000);
    Sent();
    // Five notches up from 1000 with steps of 10 end at 1010, not at 1050.
    for (int i = 0; i < 5; ++i)
        device->MaxSpeedWheelUp();
    ASSERT_TRUE(WaitIdle([&] { return !device->m_RepeatTimer->isActive(); }, LoadBoundMs));
    EXPECT_EQ(Sent(), std::vector<std::string>{Write32(4, 1010)});
    device->MaxSpeedWheelUp();
    // Both notches fall into one burst and only the later one counts: 1010 goes down to 1000, with
    // no write for the notch up.
    device->MaxSpeedWheelDown();
    ASSERT_TRUE(WaitIdle([&] { return !device->m_RepeatTimer->isActive(); }, LoadBoundMs));
    EXPECT_EQ(Sent(), std::vector<std::string>{Write32(4, 1000)});
    // RPM: a step up of a speed that converts to 0 writes 0, a step down 1.
    TPropValue* resolution = Row(152);
    ASSERT_TRUE(resolution);
    resolution->ItemIndex = -1;
    // One pulse per revolution makes 30 rpm half a pulse per second, which converts to 0 and so
    // reaches the special case.
    resolution->SetValue("1");
    // From here the edit holds rpm, and the drive is still written in pulses per second.
    device->m_SpeedPPS = false;
    device->m_OptionSel2 = 0;
    form->edtMaxSpeed->SetValue(30);
    QTest::keyClick(form->edtMaxSpeed, Qt::Key_Up);
    EXPECT_EQ(Sent(), std::vector<std::string>{Write32(4, 0)});
    QTest::keyClick(form->edtMaxSpeed, Qt::Key_Down);
    EXPECT_EQ(Sent(), std::vector<std::string>{Write32(4, 1)});
    // The edit counts in rpm by ones, 30 to 31 and back, even though both writes carried
    // substitutes.
    EXPECT_EQ(form->edtMaxSpeed->text(), "30");
    device->m_SpeedPPS = true;
}

} // namespace clmtec_entry
