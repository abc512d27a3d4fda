// The live state of the CL, MT, EC and NuvA-EC drives: from the newest item records to the value
// labels, the run-mode and alarm texts of each series, the running flags, the MT's target range and
// servo button, and the program window's run buttons.
#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>
#include <limits>

#include "../common/QVTestApp.h"
#include "ClsDriveRefresh.h"
#include "ClsItemRecords.h"
#include "ClsMDeviceNuvEC.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsSpinEdit.h"
#include "MotionRoad.h"

namespace clmtec_live {

struct TSample {
    int Tag;
    double Value;
};

std::string Entry(int n) {
    static const TTList<std::string>& texts = []() -> const TTList<std::string>& {
        static TTList<std::string> t;
        MotionTexts(t);
        return t;
    }();
    return n < texts.count ? texts[n] : std::string();
}

// A drive class without a node: the module's texts and an empty I/O list, its records set by the case.
template <typename TDevice> struct TBareDrive {
    TBareDrive() {
        MotionTexts(Texts);
        Device.SetViewForm(&Texts);
        Device.m_IOList = &Items;
    }
    QApplication* App = TestApp(); // before the device's widgets
    TTList<std::string> Texts;
    TTList<TIOList*> Items;
    TDevice Device;
};

// The items of the series' display sampled 0, the case's samples over them; unsampled left out.
TItemRecords Records(TDriveSeries series, const std::vector<TSample>& set,
                     const std::vector<int>& unsampled) {
    const int last = series == TDriveSeries::NuvAEC  ? 22
                     : series == TDriveSeries::NuvEC ? 23
                     : series == TDriveSeries::CL    ? 34
                                                     : 16;
    TItemRecords r;
    r.Reset(130);
    TDAQData d;
    d.State = 1;
    const auto store = [&](int tag, double v) {
        if (std::find(unsampled.begin(), unsampled.end(), tag) != unsampled.end())
            return;
        d.Value = v;
        r.Store(tag, d);
    };
    for (int tag = 0; tag <= last; ++tag)
        store(tag, 0);
    for (const TSample& s : set)
        store(s.Tag, s.Value);
    return r;
}

TEST(DriveClMtEcLive, TheStatusTextFollowsEachSeriesTables) {
    using S = TDriveSeries;
    const std::string step = ": 12";
    struct TCase {
        const char* Name;
        S Series;
        std::vector<TSample> Set;
        std::vector<int> Unsampled;
        int RunState;
        std::string Status;
        bool Busy;
        int RunStateAfter;
    };
    const std::vector<TCase> cases = {
        {"NuvA-EC runs", S::NuvAEC, {{0, 1}}, {}, 0, Entry(36), true, 0},
        {"NuvA-EC brake alarm", S::NuvAEC, {{22, 1}}, {}, 0, Entry(360) + " " + Entry(130), false, 0},
        {"EC later alarm wins", S::NuvEC, {{12, 1}, {20, 1}}, {}, 0, Entry(264) + " " + Entry(130), false, 0},
        {"EC last item", S::NuvEC, {{23, 1}}, {}, 0, Entry(364) + " " + Entry(130), false, 0},
        {"EC item 22", S::NuvEC, {{22, 1}}, {}, 0, Entry(363) + " " + Entry(130), false, 0},
        {"EC mode 6 is idle text", S::NuvEC, {{0, 6}}, {}, 0, Entry(126), true, 0},
        {"missing sample beats the mode", S::NuvEC, {{0, 1}}, {9}, 0, Entry(161), true, 0},
        {"CL continuous", S::CL, {{0, 3}}, {}, 0, Entry(37), true, 0},
        {"CL mode 7 is paused, not busy", S::CL, {{0, 7}}, {}, 0, Entry(244) + step, false, 0},
        {"CL mode 9", S::CL, {{0, 9}}, {}, 2, Entry(354) + step, true, 2},
        {"CL outside the table", S::CL, {{0, 12}}, {}, 2, Entry(126), true, 0},
        {"CL idle keeps a program run", S::CL, {}, {}, 3, Entry(126), false, 0},
        {"CL item 29 shows 254", S::CL, {{29, 1}}, {}, 0, Entry(254), false, 0},
        {"CL item 24", S::CL, {{24, 1}, {7, 1}}, {}, 0, Entry(346), false, 0},
        {"MT mode 3 with step", S::MT, {{0, 3}}, {}, 0, Entry(127) + step, false, 0},
        {"MT mode 6", S::MT, {{0, 6}}, {}, 0, Entry(182), false, 0},
        {"MT code 1", S::MT, {{8, 1}}, {}, 0, Entry(251) + " " + Entry(293), false, 0},
        {"MT code 17", S::MT, {{8, 17}}, {}, 0, Entry(267) + " " + Entry(293), false, 0},
        {"MT code 18", S::MT, {{8, 18}}, {}, 0, Entry(381) + " " + Entry(293), false, 0},
        {"MT code 19", S::MT, {{8, 19}}, {}, 0, Entry(400) + " " + Entry(293), false, 0},
        {"MT code 25 is none", S::MT, {{8, 25}}, {}, 0, Entry(126), false, 0},
        {"MT code -3 is none", S::MT, {{8, -3}}, {}, 0, Entry(126), false, 0},
        {"MT flag after the code", S::MT, {{8, 2}, {16, 1}}, {}, 0, Entry(399) + " " + Entry(293), false, 0},
        {"MT code without a sample", S::MT, {}, {8}, 0, Entry(161), false, 0},
        {"MT permit 0 blocks", S::MT, {{95, 0.0}}, {}, 0, Entry(126), true, 0},
        {"MT permit 0.5 allows", S::MT, {{95, 0.5}}, {}, 0, Entry(126), false, 0},
        // A paused program hides no alarm; without one the paused text shows.
        {"CL paused, alarm", S::CL, {{0, 7}, {9, 1}}, {}, 4, Entry(253), false, 4},
        {"CL paused", S::CL, {{0, 7}}, {}, 4, Entry(244) + step, false, 4},
        {"MT paused, alarm code", S::MT, {{8, 2}}, {0}, 4, Entry(252) + " " + Entry(293), false, 4},
        {"MT paused", S::MT, {}, {0}, 4, Entry(244) + step, false, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSeriesRefreshIn in;
        in.Series = c.Series;
        in.ProgRunState = c.RunState;
        in.CurStep = 12;
        in.ProgPanelEnabled = true;
        const TSeriesRefreshOut out = SeriesRefresh(Records(c.Series, c.Set, c.Unsampled), in, Entry);
        EXPECT_EQ(out.Status, c.Status);
        EXPECT_EQ(out.DriveBusy, c.Busy);
        EXPECT_EQ(out.ProgRunState, c.RunStateAfter);
    }
}

// The EC's items 22 and 23 are its ROM and command errors (the model's item order): the language
// file's entries 363 and 364 name the same alarms as the CL's entries 265 and 266.
TEST(DriveClMtEcLive, TheEcsLastAlarmsAreNamedAsTheDriveReportsThem) {
    for (const char* file : {"English.lang", "Korean.lang"}) {
        SCOPED_TRACE(file);
        TTList<std::string> t;
        MotionTexts(t, file);
        ASSERT_GT(t.count, 364);
        EXPECT_EQ(t[363], t[265]);
        EXPECT_EQ(t[364], t[266]);
    }
}

TEST(DriveClMtEcLive, TheRunButtonsFollowTheRunStateInTwoPasses) {
    struct TCase {
        TDriveSeries Series;
        bool Panel;
        std::vector<TSample> Set;
        int RunState;
        TRunButtons Buttons;
        int RunStateAfter;
    };
    const TCase cases[] = {
        {TDriveSeries::CL, false, {{0, 1}}, 1, TRunButtons::Disabled, 1},
        {TDriveSeries::CL, true, {{0, 1}}, 1, TRunButtons::StepPressed, 1},
        {TDriveSeries::MT, true, {{0, 4}}, 2, TRunButtons::RunPressed, 2},
        {TDriveSeries::MT, true, {{0, 4}}, 3, TRunButtons::SeqPressed, 3},
        // The run has ended: the first pass returns the state to 0, the next shows the stop.
        {TDriveSeries::CL, true, {{0, 0}}, 2, TRunButtons::Unchanged, 0},
        {TDriveSeries::CL, true, {{0, 0}}, 0, TRunButtons::StopPressed, 0},
        {TDriveSeries::CL, true, {{0, 7}}, 4, TRunButtons::PausePressed, 4},
        {TDriveSeries::NuvEC, true, {{0, 1}}, 0, TRunButtons::Unchanged, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        TSeriesRefreshIn in;
        in.Series = c.Series;
        in.ProgRunState = c.RunState;
        in.ProgPanelEnabled = c.Panel;
        const TSeriesRefreshOut out = SeriesRefresh(Records(c.Series, c.Set, {}), in, Entry);
        EXPECT_EQ(out.Buttons, c.Buttons);
        EXPECT_EQ(out.ProgRunState, c.RunStateAfter);
    }
}

// The MT through its class: the labels (an item in alarm state shows its value), the second rpm
// value, the target range of the position edit and the servo button; the running flag is cleared
// for a pass without a run-mode sample.
TEST(DriveClMtEcLive, TheMtShowsItsLabelsRangeAndServo) {
    TBareDrive<TVX_DeviceNuv_MT> bare;
    TVX_DeviceNuv_MT& mt = bare.Device;
    QLabel logic, real, logicSpd, realSpd, rot, status;
    TSpinEdit pos;
    QToolButton servo;
    mt.m_Panel.lbLogicPos = &logic;
    mt.m_Panel.lbRealPos = &real;
    mt.m_Panel.lbLogicSpd = &logicSpd;
    mt.m_Panel.lbRealSpd = &realSpd;
    mt.m_Panel.lbRotSpd = &rot;
    mt.m_Panel.lbRunStatus = &status;
    mt.m_Panel.edtPos = &pos;
    mt.m_Panel.btnServoOn = &servo;
    mt.m_Values = Records(
        TDriveSeries::MT,
        {{0, 1}, {1, 250}, {2, -12.5}, {5, 60}, {6, 61.5}, {121, -1000.7}, {122, 2000.2}, {43, 1}}, {4});
    TDAQData alarmed = mt.m_Values.Load(3);
    alarmed.Value = 7.25;
    alarmed.State = 2;
    mt.m_Values.Store(3, alarmed);
    mt.UpdateControl();
    EXPECT_EQ(logic.text(), "250");
    EXPECT_EQ(real.text(), "-12.5");
    EXPECT_EQ(logicSpd.text(), "7.25");
    EXPECT_EQ(realSpd.text().toStdString(), Entry(161));
    EXPECT_EQ(rot.text(), "60, 61.5");
    EXPECT_EQ(status.text().toStdString(), Entry(37));
    EXPECT_TRUE(mt.m_Running);
    EXPECT_EQ(pos.toolTip(), "-1000.7 ~ 2000.2");
    EXPECT_EQ(pos.MinValue(), -1000);
    EXPECT_EQ(pos.MaxValue(), 2000);
    EXPECT_EQ(servo.text().toStdString(), Entry(370));

    mt.m_Values = Records(TDriveSeries::MT, {{43, 0}}, {0});
    mt.UpdateControl();
    EXPECT_FALSE(mt.m_Running);
    EXPECT_EQ(servo.text().toStdString(), Entry(371));
    EXPECT_EQ(pos.MaxValue(), 2000); // no range sample: the range stays
}

// Values no 64-bit whole number holds (a map record of another width, an expression's result) are
// shown as no number, never as the arbitrary number a plain conversion gives.
TEST(DriveClMtEcLive, ValuesBeyondTheWholeNumbersShowAsNone) {
    TBareDrive<TVX_DeviceNuv_MT> bare;
    TVX_DeviceNuv_MT& mt = bare.Device;
    ASSERT_TRUE(mt.BuildStatusLists());
    const double none[] = {1e19, -1e300, std::numeric_limits<double>::quiet_NaN()};
    for (const double v : none) {
        SCOPED_TRACE(v);
        mt.m_Values = Records(TDriveSeries::MT, {{8, v}, {92, v}, {93, 37}, {7, v}}, {});
        mt.m_RunStep = 3;
        mt.IOUpdate();
        const TLampGroup* info = mt.m_Status.Group(7);
        ASSERT_TRUE(info);
        ASSERT_EQ(info->Lamps.size(), 2u);
        EXPECT_EQ(info->Lamps[0].Text, Entry(161)) << "the temperature";
        EXPECT_EQ(info->Lamps[1].Text, "37");
        for (const TStat& lamp : mt.m_Status.Group(4)->Lamps)
            EXPECT_FALSE(lamp.On) << "no alarm lamp for an alarm code that is no number";
        mt.ProgramUpdate();
        EXPECT_EQ(mt.m_RunStep, -1) << "no step runs";
    }
    TBareDrive<TVX_DeviceNuv_EC> bareEc;
    TVX_DeviceNuv_EC& ec = bareEc.Device;
    ec.m_Values = Records(TDriveSeries::NuvEC, {{22, 1e19}, {23, -4}}, {});
    EXPECT_EQ(ec.PanelExtraText(7, 1).toStdString(), Entry(161));
    EXPECT_EQ(ec.PanelExtraText(8, 1), "-4");
}

} // namespace clmtec_live
