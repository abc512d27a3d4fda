// The settings side of the CL, MT, EC and NuvA-EC drives against qvsim-drive: the MT's parameter
// blocks decoded into the unit's parameter records (the low-word-first block included) and the home
// method they carry, a block that never answers ending the connect in the message log, the version
// text, the read-end's lamp names with the CL's input functions, and the write notices.
#include <QApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "ClsActionBase.h"
#include "ClsMDeviceNuvAEC.h"
#include "ClsMDeviceNuvCC.h"
#include "ClsMDeviceNuvEC.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsParamValue.h"
#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "ClsSpinEdit.h"
#include "FormMsg.h"
#include "MotionRoad.h"

namespace clmtec_params {

using TLine = TMotionRoad::TLine;

// Parameter records as the unit hands them to OnBeforePropData.
struct TGroups {
    explicit TGroups(int count) {
        for (int i = 0; i < count; ++i) {
            Owned.push_back(std::make_unique<__TParamValues>());
            List.Add(Owned.back().get());
        }
    }
    int64_t operator[](int k) const { return List[k]->Value.Value; }
    std::vector<std::unique_ptr<__TParamValues>> Owned;
    TTList<__TParamValues*> List;
};

struct TLog final : TqzTraceReceiver {
    void ReceiveRecord(std::string_view r) override { Records.emplace_back(r); }
    std::vector<std::string> Records;
};

class DriveClMtEcParams : public ::testing::Test {
protected:
    template <class T> T* Open(const char* sim, const char* model) {
        device = nullptr;
        road = std::make_unique<TMotionRoad>(
            TLine::Tcp, std::vector<std::string>{"--unit", std::string("1:") + sim}, model);
        EXPECT_EQ(road->Error(), "");
        device = dynamic_cast<TDriveBase*>(road->Add());
        EXPECT_TRUE(WaitIdle([&] { return device && device->LinkState() == 1; }, LoadBoundMs));
        return dynamic_cast<T*>(device);
    }
    void Read(TVX_DeviceNuv_MT* mt) {
        mt->m_ReadParamStep = 0;
        mt->m_Transferring = true;
        ASSERT_TRUE(WaitIdle(
            [&] {
                mt->ReadParameters();
                return !mt->m_Transferring;
            },
            60000));
    }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TDriveBase* device = nullptr;
};

TEST_F(DriveClMtEcParams, TheMtBlocksDecodeIntoTheParameterRecordsOnce) {
    TVX_DeviceNuv_MT* mt = Open<TVX_DeviceNuv_MT>("MT", "NuvMT.dev");
    ASSERT_TRUE(mt);
    Read(mt); // before the unit handed its records: the blocks wait for them
    TGroups groups(170);
    mt->OnBeforePropData(&groups.List);
    // The simulator's power-on words: the block at 1 holds its speeds, the others word k = k + 1,
    // but 5203-5204 hold 70000 low word first.
    const std::pair<int, int64_t> expected[] = {
        {0, 1},
        {1, 100},
        {2, 10000},
        {3, 100},
        {4, 100},
        {7, 11},
        {8, 12},
        {9, 1},
        {10, 0},
        {20, 2},
        {47, 29},
        {48, 0},
        {49, 1},
        {52, 1},
        {53, 0},
        {60, 1},
        {61, 0},
        {62, 0},
        {68, 32},
        {74, 0},
        {75, 1},
        {79, 1},
        {80, 39},
        {87, 46},
        {88, 65538},
        {90, 5},
        {93, 524297},
        {97, 14},
        {98, 15},
        {99, 65538},
        {109, 21},
        {124, 36},
        {125, (37 << 16) | 38},
        {127, 41},
        {133, 47},
        {134, (48 << 16) | 49},
        {140, 58},
        {147, 1},
        {148, 0},
        {153, 1},
        {157, 68},
        {159, 70000},
        {160, 6 + (7 << 16)},
        {163, 12},
        {165, 13 + (14 << 16)},
        {168, 19},
        {169, 20},
    };
    for (auto [item, value] : expected)
        EXPECT_EQ(groups[item], value) << "item " << item;
    EXPECT_EQ(groups[158], 0) << "not filled";
    EXPECT_EQ(groups[164], 0) << "not filled";
    // A later page fill keeps what the unit holds by then.
    groups.List[2]->Value.Value = 5;
    mt->OnBeforePropData(&groups.List);
    EXPECT_EQ(groups[2], 5);
}

TEST_F(DriveClMtEcParams, TheHomeBlockTicksItsMethodAndAShortReplyFillsWhatItHolds) {
    TVX_DeviceNuv_MT* mt = Open<TVX_DeviceNuv_MT>("MT", "NuvMT.dev");
    ASSERT_TRUE(mt);
    TGroups groups(170);
    mt->OnBeforePropData(&groups.List);
    std::vector<uint8_t> reply(28, 0); // up to item 97, without item 98
    reply[27] = 2;                     // item 97: the zero point home search
    reply[3] = 7;                      // item 88
    mt->m_ReadParamStep = 2;
    mt->OnBlockAnswer(int(reply.size()), reply.data(), 0);
    EXPECT_EQ(groups[88], 7);
    EXPECT_EQ(groups[97], 2);
    EXPECT_EQ(groups[98], 0);
    EXPECT_EQ(mt->m_ReadParamStep, 3);
    const QList<QAction*> items = mt->m_HomePopup->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
}

TEST_F(DriveClMtEcParams, ABlockThatNeverAnswersEndsTheConnectInTheMessageLog) {
    TVX_DeviceNuv_MT* mt = Open<TVX_DeviceNuv_MT>("MT", "NuvMT.dev");
    ASSERT_TRUE(mt);
    TLog log;
    TqzTrace sender(&log);
    mt->m_MsgLog = &sender;
    // The master's reply time-out short on its page: a silent drive is given up soon.
    ASSERT_TRUE(road->Road.SetMasterTimeoutMs(200));
    ShowWaitMsg("Reading the drive's parameters", "", "", 0, 100);
    ASSERT_EQ(road->Road.Sim->Control().Command("fault silent"), "ok");
    Read(mt);
    ASSERT_EQ(road->Road.Sim->Control().Command("fault off"), "ok");
    EXPECT_FALSE(mt->m_Transferring);
    ASSERT_EQ(log.Records.size(), 1u);
    EXPECT_NE(log.Records[0].find("parameter block at 1 "), std::string::npos) << log.Records[0];
    EXPECT_FALSE(IsMsgShowing()) << "the wait message is closed";
}

TEST_F(DriveClMtEcParams, TheReadEndNamesTheLampsAndTheVersionTextIsShown) {
    TVX_DeviceNuv_CC* cl = Open<TVX_DeviceNuv_CC>("CL", "NuvCL.dev");
    ASSERT_TRUE(cl);
    cl->SetViewForm(&road->Texts);
    // User input 3 is the home input, output 1 the alarm output.
    cl->NodeRow(50)->ItemIndex = 19;
    cl->NodeRow(56)->ItemIndex = 8;
    cl->NodeRow(2)->SetValue("1");
    ASSERT_TRUE(cl->ReadEndParameters());
    EXPECT_EQ(cl->m_UnitAddress, 1);
    EXPECT_TRUE(cl->QueryNodeFlag()) << "the unit does not acquire";
    const TLampGroup* in = cl->m_Status.Group(0);
    const TLampGroup* out = cl->m_Status.Group(1);
    ASSERT_TRUE(in && out);
    ASSERT_EQ(in->Lamps.size(), 11u);
    EXPECT_EQ(in->Lamps[6].Name, "IN3(Home)");
    EXPECT_EQ(out->Lamps[1].Name, "OUT1(Alarm)");
    EXPECT_TRUE(out->Lamps[1].Switchable);
    EXPECT_EQ(cl->m_Status.Group(2)->Lamps.size(), 23u);
    // A function chosen on the page renames its lamp.
    cl->NodeRow(47)->ItemIndex = 12;
    EXPECT_EQ(cl->OnParameterCommResult(35, 2), 1);
    EXPECT_EQ(in->Lamps[3].Name, "IN0(EMG)");
    EXPECT_EQ(cl->OnParameterCommResult(35, 1), 0);

    TPropValue* version = cl->NodeRow(7);
    ASSERT_TRUE(version);
    version->SetValue("Prj No:16690, HW:1, SW Ver:12594");
    cl->OnBeforePropData(nullptr);
    EXPECT_STREQ(version->Value, "Prj No:A2, SW Ver:12");
    version->SetValue("no version");
    cl->OnBeforePropData(nullptr);
    EXPECT_STREQ(version->Value, "no version") << "a text of another form is left";

    // The EC forms: the brake variant from the model text's fourth part.
    TVX_DeviceNuvA_EC* aec = Open<TVX_DeviceNuvA_EC>("NUVA_EC", "NuvAEC.dev");
    ASSERT_TRUE(aec);
    aec->SetViewForm(&road->Texts);
    aec->NodeRow(3)->SetValue("NuvA-EC-42-B");
    ASSERT_TRUE(aec->ReadEndParameters());
    EXPECT_TRUE(aec->m_HasBrake);
    const TLampGroup* outputs = aec->m_Status.Group(1);
    ASSERT_EQ(outputs->Lamps.size(), 8u);
    EXPECT_EQ(outputs->Lamps[7].Name, "Brake");
    EXPECT_FALSE(outputs->Lamps[2].Switchable);
    EXPECT_TRUE(outputs->Lamps[3].Switchable);
    EXPECT_EQ(aec->m_Status.Group(2)->Lamps.back().Name, road->Texts[360]);
    aec->NodeRow(3)->SetValue("NuvA-EC-42-A");
    ASSERT_TRUE(aec->ReadEndParameters());
    EXPECT_FALSE(aec->m_HasBrake);
    EXPECT_EQ(aec->m_Status.Group(1)->Lamps.size(), 7u);
}

TEST_F(DriveClMtEcParams, TheWriteNoticesAskShowAndMarkAsEachSeriesSays) {
    TVX_DeviceNuv_EC* ec = Open<TVX_DeviceNuv_EC>("EC", "NuvEC.dev");
    ASSERT_TRUE(ec);
    ec->SetViewForm(&road->Texts);
    TSpinEdit accel;
    ec->m_AccelTime.Edit = &accel;
    // Phase 0 of an item that asks: Cancel refuses the write.
    WhenModalNamed("frmMsg", [](QWidget* w) { w->close(); });
    EXPECT_EQ(ec->OnParameterCommResult(110, 0), 0);
    EXPECT_EQ(ec->OnParameterCommResult(108, 0), 1) << "no question";
    ec->NodeRow(11)->SetValue("345");
    ec->m_SavePending = false;
    EXPECT_EQ(ec->OnParameterCommResult(95, 2), 1);
    EXPECT_EQ(accel.text(), "345");
    EXPECT_TRUE(ec->m_SavePending);

    TVX_DeviceNuv_MT* mt = Open<TVX_DeviceNuv_MT>("MT", "NuvMT.dev");
    ASSERT_TRUE(mt);
    mt->m_Connecting = true;
    EXPECT_EQ(mt->OnParameterCommResult(156, 0), 0) << "not while a connect runs";
    mt->m_Connecting = false;
    EXPECT_EQ(mt->OnParameterCommResult(156, 0), 1);
    mt->NodeRow(108)->ItemIndex = 3;
    EXPECT_EQ(mt->OnParameterCommResult(97, 2), 1);
    EXPECT_TRUE(mt->m_HomePopup->actions()[3]->isChecked());
}

} // namespace clmtec_params
