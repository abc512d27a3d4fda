// The drive's settings-page notices with the real Modbus device plug-in and qvsim-drive: the
// version row read as (project, version) and shown as text, the firmware's parameters shown,
// hidden and enabled, two values derived from a third, the guarded parameters asked for before
// they are written, written speeds mirrored into the Control window, and the A variant's servo
// state read after a confirmed Reset; a repeated identification leaves the device the unit's new rows.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ClsActionBase.h"
#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsMDeviceNuvA.h"
#include "ClsMotionManager.h"
#include "ClsPropValue.h"
#include "ClsSpinEdit.h"
#include "ClsWriteProp.h"
#include "FormControl.h"
#include "FormMsg.h"
#include "HostKit.h"
#include "MotionRoad.h"
#include "NodeHubConst.h"

namespace {

using TLine = TMotionRoad::TLine;

// Runs fn on the message box once it is on screen.
void WhenShown(std::function<void(TfrmMsg*)> fn) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        if (frmMsg && frmMsg->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(frmMsg);
        }
    });
    timer->start();
}
void Press(QPushButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

TEST(MotionNotices, TheVersionRowIsReadAndWrittenAsText) {
    const struct {
        const char* text;
        int project, version;
        const char* shown;
    } cases[] = {
        {"HW : 12594, SW : 16689", 12594, 16689, "Prj No:12, SW Ver:A1"},
        {"x:1,y:16689", 1, 16689, "Prj No:, SW Ver:A1"},
        {"Prj:12594, Ver:16689", 12594, 16689, "Prj No:12, SW Ver:A1"},
        {"HW : 12594", 12594, 12594, "Prj No:12, SW Ver:12"},
        {"HW : 0, SW : 16640", 0, 16640, "Prj No:, SW Ver:A"},
    };
    for (const auto& c : cases) {
        const auto [project, version] = TVX_DeviceNuv::ParseVersionText(c.text);
        EXPECT_EQ(project, c.project) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
        EXPECT_EQ(TVX_DeviceNuv::FormatVersionText(project, version), c.shown) << c.text;
    }
    for (const char* bad : {"", ",", "HW", "HW : x, SW : 1", "HW : 1, SW : y"})
        EXPECT_THROW(TVX_DeviceNuv::ParseVersionText(bad), std::invalid_argument) << bad;
}

class MotionNoticesRoad : public ::testing::Test {
protected:
    void Open(bool a, int version) {
        road = std::make_unique<TMotionRoad>(TLine::Tcp,
                                             std::vector<std::string>{"--unit", a ? "1:A" : "1:base",
                                                                      "--project", "12594", "--version",
                                                                      std::to_string(version)},
                                             a ? "NuvA.dev" : "Nuv.dev");
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
        device->NotifyCommState(3);
        ASSERT_EQ(road->Manager.GetSelectUnit(1, road->Links[0].get()), device);
        // The unit's frame time at its least, 4 ms, entered on its property page: a read of
        // every parameter then takes a fraction of a second.
        ASSERT_EQ(Change(5, "4"), crSuccess);
        ASSERT_EQ(Unit().FFrameTime, 4u);
    }
    TDeviceUnit& Unit() { return road->Road.Hub->Unit(); }
    // The unit's "read all" from its menu; true once the values are read.
    bool ReadAll() { return road->ReadAll(device); }
    TParamValue& P(int k) { return Unit().FParamGroups[k]->Value; }
    // The operator's change of a settings row on the property page: a text, or a choice's index.
    TPropChangeResult Change(int row, const std::string& text, int choice = -1) {
        TPropValue* r = Unit().FDeviceBase->WorkRows[row];
        if (choice >= 0)
            r->ItemIndex = choice;
        else
            r->SetValue(text);
        return road->Road.Host.Hub->PropertyChange(r, row, choice >= 0 ? pcChoicePicked : pcTextCommitted,
                                                   nullptr);
    }
    // The values the simulator was sent for the settings register of a row, in order (function 6
    // or 16, first register of the request).
    std::vector<int> Sent(int row) {
        for (const std::string& pdu : PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1))
            logged.push_back(pdu);
        char reg[5];
        std::snprintf(reg, sizeof reg, "%04X", 3000 + 2 * row);
        std::vector<int> out;
        for (const std::string& pdu : logged) {
            if (pdu.rfind(std::string("06") + reg, 0) == 0 && pdu.size() == 10)
                out.push_back(std::stoi(pdu.substr(6, 4), nullptr, 16));
            else if (pdu.rfind(std::string("10") + reg, 0) == 0 && pdu.size() >= 14)
                out.push_back(std::stoi(pdu.substr(12, pdu.size() >= 18 ? 8 : 4), nullptr, 16));
        }
        return out;
    }
    // Until the write the unit started is answered and its rows refreshed.
    bool Written(int row, int value) {
        return WaitUntil(
            [&] {
                const std::vector<int> v = Sent(row);
                return Unit().FWriteBusy == 0 && !v.empty() && v.back() == value;
            },
            5000);
    }
    std::vector<std::string> logged;
    TPropValue* RowOf(int k) { return device->NodeRow(Unit().FParamGroups[k]->Row); }
    int RowIndex(int k) { return Unit().FParamGroups[k]->Row; }
    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv* device = nullptr;
};

TEST_F(MotionNoticesRoad, TheFirmwareVersionDecidesTheParametersShown) {
    const struct {
        bool a;
        int version;
        const char* row7;
        bool ext;
        std::vector<int> shown, hidden;
    } cases[] = {
        {false, 16689, "Prj No:12, SW Ver:A1", true, {42, 43, 44, 55}, {39}},
        {false, 16688, "HW : 12594, SW : 16688", false, {39}, {42, 43, 44, 55}},
        {true, 16689, "Prj No:12, SW Ver:A1", false, {41, 42}, {43, 54}},
        {true, 16690, "Prj No:12, SW Ver:A2", false, {41, 42}, {43, 54}},
        {true, 16695, "Prj No:12, SW Ver:A7", true, {41, 42, 43, 54}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a ? "A " : "base ") + std::to_string(c.version));
        Open(c.a, c.version);
        ASSERT_TRUE(ReadAll());
        ASSERT_TRUE(device->NodeRow(7));
        EXPECT_STREQ(device->NodeRow(7)->Value, c.row7);
        EXPECT_EQ(device->m_ExtFirmware, c.ext);
        for (int k : c.shown)
            EXPECT_TRUE(RowOf(k)->Visible) << k;
        for (int k : c.hidden)
            EXPECT_FALSE(RowOf(k)->Visible) << k;
        if (!c.a) {
            const bool set = int32_t(P(39).Value) != 0;
            EXPECT_EQ(P(98).Enable, c.ext || !set ? 1 : 0);
            for (int k : {101, 102, 103})
                EXPECT_EQ(P(k).Enable, c.ext || set ? 1 : 0) << k;
        }
        road.reset();
    }
}

// The poller's identification comes again (as after a reconnect): the unit's rows are made anew,
// and the device reads the new ones, shown as before, never the freed ones.
TEST_F(MotionNoticesRoad, ARepeatedIdentificationLeavesTheDeviceTheUnitsNewRows) {
    Open(false, 16689);
    ASSERT_TRUE(ReadAll());
    Unit().SetConnectCheckResult(1, Unit().FModelName, 12594, 16689);
    ASSERT_TRUE(device->NodeRow(7));
    EXPECT_EQ(device->NodeRow(7), Unit().FDeviceBase->WorkRows[7]);
    EXPECT_STREQ(device->NodeRow(7)->Value, "Prj No:12, SW Ver:A1");
    EXPECT_TRUE(RowOf(42)->Visible);
    EXPECT_FALSE(RowOf(39)->Visible);
}

// A device that goes (its node deleted from the tree) takes its notices (write states, row
// refresh) back from the unit, but not those of a device made for the node after it; the unit then
// writes and refreshes its rows as without a device, calling nothing of the devices that went.
TEST_F(MotionNoticesRoad, ADeviceThatWentTookItsNoticesBackAndTheUnitWritesOn) {
    Open(false, 16689);
    ASSERT_TRUE(ReadAll());
    THubUnit& unit = *road->Road.Hub;
    ASSERT_TRUE(unit.OnWriteState && unit.RowsRefreshed());
    TMotionBase* later = road->Add();
    ASSERT_TRUE(later);
    const TWriteStateEvent laterNotice = unit.OnWriteState;
    road->Manager.RemoveDevice(device);
    device = nullptr;
    EXPECT_TRUE(unit.OnWriteState == laterNotice) << "the later device keeps its notices";
    EXPECT_TRUE(unit.RowsRefreshed());
    road->Manager.RemoveDevice(later);
    EXPECT_FALSE(unit.OnWriteState);
    EXPECT_FALSE(unit.RowsRefreshed());
    const int home = 57;
    for (const int method : {2, 1}) {
        ASSERT_EQ(Change(home, "", method), crSuccess);
        ASSERT_TRUE(Written(home, method)) << method;
    }
    ASSERT_TRUE(ReadAll());
}

TEST_F(MotionNoticesRoad, EntryOneHundredOneDerivesTheNextTwo) {
    Open(false, 16689);
    ASSERT_TRUE(ReadAll());
    const struct {
        int64_t v, a, b;
    } cases[] = {{7, 3000, 2000}, {0, 1000, 1000}, {14, 5000, 3000}, {-1, 0, 0}, {15, 11, 22}};
    for (const auto& c : cases) {
        P(101).Value = c.v;
        P(102).Value = 11;
        P(103).Value = 22;
        device->NodeRow(7)->SetValue("HW : 12594, SW : 16689"); // as the unit writes it before the notice
        device->OnBeforePropData(&Unit().FParamGroups);
        EXPECT_EQ(P(102).Value, c.a) << c.v;
        EXPECT_EQ(P(103).Value, c.b) << c.v;
    }
    // A version row that cannot be read changes nothing.
    device->NodeRow(7)->SetValue("garbled");
    device->m_ExtFirmware = false;
    P(101).Value = 7;
    P(102).Value = 11;
    device->OnBeforePropData(&Unit().FParamGroups);
    EXPECT_FALSE(device->m_ExtFirmware);
    EXPECT_EQ(P(102).Value, 11);
    EXPECT_STREQ(device->NodeRow(7)->Value, "garbled");
}

TEST_F(MotionNoticesRoad, GuardedParametersAreAskedForAndCancelDropsTheWrite) {
    Open(false, 16689);
    for (int k : {104, 105, 106}) {
        QString asked;
        WhenShown([&](TfrmMsg* box) {
            asked = box->lbMsg->text();
            Press(box->btnCancel);
        });
        EXPECT_EQ(device->OnParameterCommResult(k, 0), 0) << k;
        EXPECT_EQ(asked.toStdString(), road->Texts[278]);
        WhenShown([](TfrmMsg* box) { Press(box->btnOk); });
        EXPECT_EQ(device->OnParameterCommResult(k, 0), 1) << k;
    }
    EXPECT_EQ(device->OnParameterCommResult(103, 0), 1) << "no question";
    EXPECT_EQ(device->OnParameterCommResult(104, 1), 0) << "a failed transmission";
}

TEST_F(MotionNoticesRoad, AWrittenSpeedReachesTheControlWindow) {
    Open(false, 16689);
    TfrmControl form;
    form.setLocals(&road->Texts, "");
    form.setMotionBase(device);
    ASSERT_TRUE(ReadAll());
    const char* const values[4] = {"4321", "54321", "250", "260"};
    TSpinEdit* edits[4] = {form.edtStartSpeed, form.edtMaxSpeed, form.edtAccelTime, form.edtDecelTime};
    for (int i = 0; i < 4; ++i) {
        device->NodeRow(9 + i)->SetValue(values[i]);
        EXPECT_EQ(device->OnParameterCommResult(i, 2), 1);
        EXPECT_EQ(edits[i]->text().toStdString(), values[i]);
    }
    device->NodeRow(57)->ItemIndex = 2;
    device->OnParameterCommResult(43, 2);
    EXPECT_TRUE(device->m_HomePopup->actions().at(2)->isChecked());
}

// The operator writes a speed row on the settings page: the unit sends it to the drive, and its
// notice after the answer puts the row's text into the matching edit, and into no other.
TEST_F(MotionNoticesRoad, ASpeedWrittenOnTheSettingsPageReachesItsOwnEdit) {
    for (const bool a : {false, true}) {
        SCOPED_TRACE(a ? "A" : "base");
        Open(a, a ? 16695 : 16689);
        {
            TfrmControl form;
            form.setLocals(&road->Texts, "");
            form.setMotionBase(device);
            ASSERT_TRUE(ReadAll());
            TDeviceBase& model = *Unit().FDeviceBase;
            TSpinEdit* edits[4] = {form.edtStartSpeed, form.edtMaxSpeed, form.edtAccelTime,
                                   form.edtDecelTime};
            const char* const values[4] = {"4321", "54321", "250", "260"};
            const char* const registers[4] = {"0BCA", "0BCC", "0BCE", "0BD0"};
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                for (TSpinEdit* e : edits)
                    e->setText("7");
                TPropValue* row = model.WorkRows[9 + i];
                row->SetValue(values[i]);
                ASSERT_EQ(road->Road.Host.Hub->PropertyChange(row, 9 + i, pcTextCommitted, nullptr),
                          crSuccess);
                // The edit takes the row's text as the unit left it after the answer.
                ASSERT_TRUE(
                    WaitUntil([&] { return Unit().FWriteBusy == 0 && edits[i]->text() != "7"; }, 5000));
                EXPECT_EQ(edits[i]->text().toStdString(), row->Value);
                // The row shows the value written, whether the answer echoes it or only its size.
                EXPECT_EQ(edits[i]->text().toStdString(), values[i]);
                for (int j = 0; j < 4; ++j) {
                    if (j != i) {
                        EXPECT_EQ(edits[j]->text().toStdString(), "7") << j;
                    }
                }
                bool sent = false;
                for (const std::string& pdu : PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1))
                    sent = sent || pdu.rfind(std::string("10") + registers[i], 0) == 0 ||
                           pdu.rfind(std::string("06") + registers[i], 0) == 0;
                EXPECT_TRUE(sent) << "the drive got the write";
            }
        } // the window goes before its device
        road.reset();
    }
}

// Settings-page writes that the drive's notices take part in, as the simulator receives them: the
// home-search method mirrored into the home menu, and the preset whose two derived values the rows
// show once the unit refreshes them after the answer (base entry 101 at row 116, a choice of the
// ratio, sets entries 102 and 103; A entry 100 at row 115 sets entries 101 and 102 to 1000 times it;
// 15 and 31 leave them as they were).
TEST_F(MotionNoticesRoad, SettingsPageWritesOfTheHomeMethodAndThePresetReachTheDrive) {
    for (const bool a : {false, true}) {
        SCOPED_TRACE(a ? "A" : "base");
        Open(a, a ? 16695 : 16689);
        ASSERT_TRUE(ReadAll());
        const int home = a ? 56 : 57;
        for (const int method : {2, 1}) {
            ASSERT_EQ(Change(home, "", method), crSuccess);
            ASSERT_TRUE(Written(home, method)) << method;
            EXPECT_TRUE(device->m_HomePopup->actions().at(method)->isChecked()) << method;
        }
        const int preset = a ? 115 : 116;
        const struct {
            int v;
            const char *first, *second;
        } cases[2][3] = {{{7, "3000", "2000"}, {14, "5000", "3000"}, {15, "5000", "3000"}},
                         {{7, "7000", "7000"}, {30, "30000", "30000"}, {31, "30000", "30000"}}};
        for (const auto& c : cases[a]) {
            SCOPED_TRACE(c.v);
            ASSERT_EQ(a ? Change(preset, std::to_string(c.v)) : Change(preset, "", c.v), crSuccess);
            ASSERT_TRUE(Written(preset, c.v));
            EXPECT_STREQ(device->NodeRow(preset + 1)->Value, c.first);
            EXPECT_STREQ(device->NodeRow(preset + 2)->Value, c.second);
        }
        // The derived values are shown, not written.
        EXPECT_TRUE(Sent(preset + 1).empty());
        EXPECT_TRUE(Sent(preset + 2).empty());
        road.reset();
        logged.clear();
    }
}

// The guarded parameters (base entries 104 to 106 at rows 119 to 121, A 103 to 105 at rows 118 to
// 120) are asked for: Cancel sends nothing to the drive, OK writes the value.
TEST_F(MotionNoticesRoad, AGuardedParameterIsWrittenOnlyAfterOk) {
    for (const bool a : {false, true}) {
        SCOPED_TRACE(a ? "A" : "base");
        Open(a, a ? 16695 : 16689);
        ASSERT_TRUE(ReadAll());
        // Encoder Resolution, Motor Pole Pairs, Position Loop Gain: a value refused, one written.
        const int first = a ? 118 : 119;
        const int values[3][2] = {{5000, 6000}, {60, 70}, {200, 300}};
        for (int k = 0; k < 3; ++k) {
            const int row = first + k;
            SCOPED_TRACE(row);
            QString asked;
            WhenShown([&](TfrmMsg* box) {
                asked = box->lbMsg->text();
                Press(box->btnCancel);
            });
            EXPECT_NE(Change(row, std::to_string(values[k][0])), crSuccess);
            EXPECT_EQ(asked.toStdString(), road->Texts[278]);
            EXPECT_EQ(Unit().FWriteBusy, 0);
            EXPECT_TRUE(Sent(row).empty()) << "Cancel sends nothing";
            WhenShown([](TfrmMsg* box) { Press(box->btnOk); });
            ASSERT_EQ(Change(row, std::to_string(values[k][1])), crSuccess);
            ASSERT_TRUE(Written(row, values[k][1]));
            EXPECT_EQ(Sent(row), std::vector<int>{values[k][1]});
        }
        // A parameter next to them is written without a question.
        ASSERT_EQ(Change(a ? 117 : 118, "2500"), crSuccess);
        ASSERT_TRUE(Written(a ? 117 : 118, 2500));
        road.reset();
        logged.clear();
    }
}

// A variant: entry 98 (Peak Current, row 113, 0 to 100) goes to the drive beyond its range only
// while row 110 names a motor of type code 3125, itself written on the settings page.
TEST_F(MotionNoticesRoad, TheAVariantsMotorCodeLiftsTheRangeOfEntry98) {
    Open(true, 16695);
    ASSERT_TRUE(ReadAll());
    // Refused with the device plug-in's box (its own copy of the box class: found by its name).
    QString refusal;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmMsg") && w->isVisible()) {
                if (auto* text = w->findChild<QLabel*>(QStringLiteral("lbMsg")))
                    refusal = text->text();
                if (auto* ok = w->findChild<QPushButton*>(QStringLiteral("btnOk")))
                    ok->click();
            }
    });
    answer.start(5);
    EXPECT_NE(Change(113, "150"), crSuccess) << "out of range for the motor of code 3100";
    answer.stop();
    EXPECT_TRUE(refusal.contains("\"150\" (0 .. 100)")) << refusal.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Unit().FWriteBusy == 0; }, 5000));
    EXPECT_TRUE(Sent(113).empty());
    ASSERT_EQ(Change(110, "3125"), crSuccess);
    ASSERT_TRUE(Written(110, 3125));
    ASSERT_EQ(Change(113, "150"), crSuccess);
    ASSERT_TRUE(Written(113, 150));
    EXPECT_EQ(Sent(113), std::vector<int>{150});
}

// The A variant reads its servo state a second after the reset menu's Alarm Reset and after its
// confirmed Reset.
TEST_F(MotionNoticesRoad, TheAVariantReadsTheServoStateAfterAlarmResetAndAConfirmedReset) {
    Open(true, 16695);
    ASSERT_TRUE(ReadAll());
    ASSERT_TRUE(device->m_ExtFirmware);
    auto* a = dynamic_cast<TVX_DeviceNuvA*>(device);
    ASSERT_TRUE(a);
    TPropValue* servo = device->NodeRow(52);
    struct TCase {
        int Item; // 0 Alarm Reset, 1 Reset
        bool On;
    };
    for (const TCase c : {TCase{0, true}, TCase{1, false}, TCase{0, false}, TCase{1, true}}) {
        SCOPED_TRACE(std::string(c.Item == 0 ? "Alarm Reset" : "Reset") + (c.On ? ", on" : ", off"));
        ASSERT_EQ(road->Road.Sim->Control().Command(std::string("set servo ") + (c.On ? "0" : "1") + " 1"),
                  "ok");
        servo->ItemIndex = c.On ? 0 : 1;
        a->m_ErrCnt = a->m_RetryLimit; // the retries of earlier reads do not count
        if (c.Item == 1)
            WhenShown([](TfrmMsg* box) { Press(box->btnOk); });
        road->Road.Sim->Control().Log();
        device->m_ResetPopup->actions().at(c.Item)->trigger();
        EXPECT_FALSE(device->m_StepTimer->isActive()) << "the transfers' timer stays free";
        // The read waits a second after the reset: the test passes over that wait at once.
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (a->m_ServoTimer && a->m_ServoTimer->isActive())
                    a->ReadServoState();
                return servo->ItemIndex == (c.On ? 1 : 0);
            },
            5000));
        EXPECT_EQ(a->m_ErrCnt, 0);
        EXPECT_TRUE(Contains(PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1), "03138A0001"));
    }
}

// A variant: a servo-state read the drive answers with an exception is read again with function 4,
// at most three times a read; each read has its own three retries, and a read that never gets
// through leaves the row as it was.
TEST_F(MotionNoticesRoad, TheAVariantRetriesAFailedServoRead) {
    Open(true, 16695);
    ASSERT_TRUE(ReadAll());
    auto* a = dynamic_cast<TVX_DeviceNuvA*>(device);
    ASSERT_TRUE(a);
    TPropValue* servo = device->NodeRow(52);
    const auto servoReads = [&] {
        std::vector<std::string> out;
        for (const std::string& pdu : PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1))
            logged.push_back(pdu);
        for (const std::string& pdu : logged)
            if (pdu == "03138A0001" || pdu == "04138A0001")
                out.push_back(pdu.substr(0, 2));
        return out;
    };
    // The read the Reset's timer starts (the Reset's own coil write would take the fault).
    const auto reset = [&] { a->ReadServoState(); };
    using TReads = std::vector<std::string>;
    // One exception: the second read, with function 4, shows the servo off.
    ASSERT_EQ(road->Road.Sim->Control().Command("set servo 1 1"), "ok");
    servo->ItemIndex = 1;
    ASSERT_EQ(road->Road.Sim->Control().Command("fault exception 1"), "ok");
    reset();
    ASSERT_TRUE(WaitUntil([&] { return servo->ItemIndex == 0; }, 5000));
    EXPECT_EQ(servoReads(), (TReads{"03", "04"}));
    EXPECT_EQ(a->m_ErrCnt, 1);
    // Every read refused: three retries, then the row keeps its value.
    ASSERT_EQ(road->Road.Sim->Control().Command("set servo 0 1"), "ok");
    ASSERT_EQ(road->Road.Sim->Control().Command("fault exception 10"), "ok");
    reset();
    ASSERT_TRUE(WaitUntil([&] { return servoReads().size() == 6 && a->m_ErrCnt == 3; }, 8000));
    // A read queued behind the last retry: once it is answered, the retry's failure is handled.
    struct TMarker {
        bool Done = false;
        void On(int32_t, const uint8_t*, int32_t) { Done = true; }
    } marker;
    Unit().WriteProp()->ReadDirect(4, 102, 1, MakeClosure<TCommResultEvent, &TMarker::On>(&marker),
                                   MakeClosure<TCommResultEvent, &TMarker::On>(&marker));
    ASSERT_TRUE(WaitUntil([&] { return marker.Done; }, 5000));
    EXPECT_EQ(a->m_ErrCnt, 3);
    EXPECT_EQ(servo->ItemIndex, 0);
    // The next read is tried afresh (the count belongs to one read) and gets through.
    ASSERT_EQ(road->Road.Sim->Control().Command("fault off"), "ok");
    reset();
    ASSERT_TRUE(WaitUntil([&] { return servo->ItemIndex == 1; }, 5000));
    EXPECT_EQ(servoReads(), (TReads{"03", "04", "03", "04", "04", "04", "03"}));
    EXPECT_EQ(a->m_ErrCnt, 0);
}

} // namespace
