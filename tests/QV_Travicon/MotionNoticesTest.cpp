// The drive's settings-page notices with the real Modbus device plug-in and qvsim-drive: the
// version row read as (project, version) and shown as text, the firmware's parameters shown,
// hidden and enabled, two values derived from a third, the guarded parameters asked for before
// they are written, written speeds mirrored into the Control window, and the A variant's servo
// state read after a confirmed Reset.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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
    }
    TDeviceUnit& Unit() { return road->Road.Hub->Unit(); }
    // The unit's "read all" from its menu; true once the values are read.
    bool ReadAll() {
        road->Select(0);
        QMenu* menu = road->Links[0]->PopupMenu;
        if (!menu)
            return false;
        device->SetPropList(); // the menu's request leaves the plug-in without a list
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->data().toInt() == NodeHub::utReadAll) {
                item->setEnabled(true);
                item->trigger();
                break;
            }
        return WaitUntil([&] { return Unit().FReading == 0 && Unit().FValuesRead == 1; }, 15000);
    }
    TParamValue& P(int k) { return Unit().FParamGroups[k]->Value; }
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
                for (int j = 0; j < 4; ++j)
                    if (j != i)
                        EXPECT_EQ(edits[j]->text().toStdString(), "7") << j;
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

TEST_F(MotionNoticesRoad, TheAVariantReadsTheServoStateAfterAConfirmedReset) {
    Open(true, 16695);
    ASSERT_TRUE(ReadAll());
    ASSERT_TRUE(device->m_ExtFirmware);
    auto* a = dynamic_cast<TVX_DeviceNuvA*>(device);
    ASSERT_TRUE(a);
    TPropValue* servo = device->NodeRow(52);
    for (const bool on : {false, true, false}) {
        SCOPED_TRACE(on);
        ASSERT_EQ(road->Road.Sim->Control().Command(std::string("set servo ") + (on ? "0" : "1") + " 1"),
                  "ok");
        servo->ItemIndex = on ? 0 : 1;
        a->m_ErrCnt = a->m_RetryLimit; // the retries of earlier reads do not count
        WhenShown([](TfrmMsg* box) { Press(box->btnOk); });
        device->m_ResetPopup->actions().at(1)->trigger();
        EXPECT_FALSE(device->m_StepTimer->isActive()) << "the transfers' timer stays free";
        ASSERT_TRUE(WaitUntil([&] { return servo->ItemIndex == (on ? 1 : 0); }, 5000));
        EXPECT_EQ(a->m_ErrCnt, 0);
    }
    EXPECT_TRUE(Contains(PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1), "03138A0001"));
}

} // namespace
