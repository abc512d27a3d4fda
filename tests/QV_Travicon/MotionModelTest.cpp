// The manager's choice of a device class by the model text, and the drive family's control refresh
// from the items' newest samples (the status text with its precedence, the busy flag, the run state).
#include <gtest/gtest.h>

#include "ClsDriveRefresh.h"
#include "ClsItemRecords.h"
#include "ClsMotionManager.h"
#include "MotionRoad.h"

namespace {

TEST(MotionManager, TheModelTextChoosesTheDeviceClass) {
    TestApp();
    struct TCase {
        const char* Model;
        int Type;
    };
    const TCase cases[] = {
        {"Nuv Series", mdNuv},
        {"Nuv Dev Series", mdNuv},
        {"NuvA Series", mdNuvA},
        {"NuvA-EC Series", mdNuvAEC},
        {"Nuv Seriesx", -1},
        {"nuv series", -1},
        {"KTR-7R/7T", mdKTR7R},
        {"KTR-9A/9B", mdKTR9},
        {"KTR-4Q", mdKTR4Q},
        {"Nuv-CL Series", mdNuvCC},
        {"Nuv-EC Series", mdNuvEC},
        {"Nuv-MT Series", mdNuvMT},
        {"", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Model);
        EXPECT_EQ(TMotionManager::ModelType(c.Model), c.Type);
        if (c.Type >= 0) {
            const auto device = TMotionManager::CreateDevice(c.Type);
            ASSERT_TRUE(device);
            EXPECT_EQ(device->m_DeviceType, c.Type);
            EXPECT_EQ(device->m_CommState, 1); // not polled before a notice
        }
    }
}

TEST(MotionManager, AnUnknownModelMakesNoDeviceAndClearsTheSelection) {
    TestApp();
    TMotionManager manager;
    TDeviceXMLData header;
    header.ProductName = "Sample Meter";
    TLinkData node;
    node.DeviceData = &header;
    EXPECT_EQ(manager.AddDevice(&node), nullptr);
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_EQ(manager.Selected(), nullptr);
}

// One refresh from samples: tag → value (unlisted tags have no sample).
struct TSample {
    int Tag;
    double Value;
};

TItemRecords Records(std::initializer_list<TSample> samples, int count = 76) {
    TItemRecords r;
    r.Reset(count);
    for (const TSample& s : samples) {
        TDAQData d;
        d.Value = s.Value;
        d.State = 1;
        r.Store(s.Tag, d);
    }
    return r;
}

std::string Entry(int n) {
    static const TTList<std::string>& texts = []() -> const TTList<std::string>& {
        static TTList<std::string> t;
        MotionTexts(t);
        return t;
    }();
    return n < texts.count ? texts[n] : std::string();
}

TEST(MotionDriveRefresh, TheRefreshShowsTheStateTextsWithTheirPrecedence) {
    // Every flag sampled 0 unless the case sets it.
    const auto all = [](std::initializer_list<TSample> set) {
        std::vector<TSample> v;
        for (int tag = 0; tag < 76; ++tag)
            v.push_back({tag, 0});
        for (const TSample& s : set)
            for (TSample& e : v)
                if (e.Tag == s.Tag)
                    e.Value = s.Value;
        TItemRecords r;
        r.Reset(76);
        for (const TSample& s : v) {
            TDAQData d;
            d.Value = s.Value;
            d.State = 1;
            r.Store(s.Tag, d);
        }
        return r;
    };
    struct TCase {
        const char* Name;
        bool A;
        std::vector<TSample> Set;
        int ProgRunState;
        std::string Status;
        bool Busy;
        int RunStateAfter;
    };
    const std::string step = ": 12";
    const std::vector<TCase> cases = {
        {"idle", false, {}, 0, Entry(126), false, 0},
        {"step run", false, {{0, 1}}, 0, Entry(127) + step, true, 0},
        {"state 2.9 is 2", false, {{0, 2.9}}, 0, Entry(36), true, 0},
        {"continuous", false, {{0, 3}}, 0, Entry(37), true, 0},
        {"program run", false, {{0, 4}}, 2, Entry(21) + step, true, 2},
        {"home", false, {{0, 5}}, 0, Entry(128), true, 0},
        {"move", false, {{0, 6}}, 0, Entry(129), true, 0},
        {"outside the table", false, {{0, 9}}, 3, Entry(126), true, 0},
        {"warning", false, {{0, 3}, {25, 1}}, 0, Entry(269) + " " + Entry(293), true, 0},
        {"alarm beats warning", false, {{25, 1}, {9, 1}}, 0, Entry(253) + " " + Entry(130), false, 0},
        {"the idle drive keeps the pause", false, {}, 4, Entry(244) + step, false, 4},
        {"A torque run", true, {{0, 7}, {60, 1}}, 0, Entry(323), false, 0},
        {"A not in position is busy", true, {{60, 0}}, 0, Entry(126), true, 0},
        {"A eighteenth alarm", true, {{30, 1}, {60, 1}}, 0, Entry(360) + " " + Entry(130), false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TItemRecords values = all({});
        for (const TSample& s : c.Set) {
            TDAQData d;
            d.Value = s.Value;
            d.State = 1;
            values.Store(s.Tag, d);
        }
        TDriveRefreshIn in;
        in.VariantA = c.A;
        in.ProgRunState = c.ProgRunState;
        in.RunStep = 12;
        in.StepControlsEnabled = true;
        const TDriveRefreshOut out = DriveRefresh(values, in, Entry);
        EXPECT_EQ(out.Status, c.Status);
        EXPECT_EQ(out.DriveBusy, c.Busy);
        EXPECT_EQ(out.ProgRunState, c.RunStateAfter);
    }
}

TEST(MotionDriveRefresh, TheRefreshTellsMissingSamplesAndThePause) {
    TDriveRefreshIn in;
    in.RunStep = 7;
    // No sample at all: every label shows the no-sample text; the base keeps the state text.
    TDriveRefreshOut out = DriveRefresh(Records({}), in, Entry);
    for (const std::string& label : out.Labels)
        EXPECT_EQ(label, Entry(161));
    EXPECT_EQ(out.Status, Entry(126));
    EXPECT_EQ(out.Buttons, TRunButtons::Disabled);
    // The A variant shows the no-sample text for a flag without a sample.
    in.VariantA = true;
    EXPECT_EQ(DriveRefresh(Records({{0, 0}}), in, Entry).Status, Entry(161));
    // Values in their shortest form; the pause text replaces an alarm.
    in.VariantA = false;
    in.StepControlsEnabled = true;
    in.ProgRunState = 4;
    out = DriveRefresh(Records({{0, 0}, {1, 250.0}, {2, 12.5}, {9, 1}}), in, Entry);
    EXPECT_EQ(out.Labels[0], "250");
    EXPECT_EQ(out.Labels[1], "12.5");
    // A paused program rests: the idle drive keeps the pause, whose text wins over the alarm.
    EXPECT_EQ(out.ProgRunState, 4);
    EXPECT_EQ(out.Buttons, TRunButtons::PausePressed);
    EXPECT_EQ(out.Status, Entry(244) + ": 7");
    // Any other run state of an idle drive ends, and the stop button is pressed.
    in.ProgRunState = 5;
    out = DriveRefresh(Records({{0, 0}, {9, 1}}), in, Entry);
    EXPECT_EQ(out.ProgRunState, 0);
    EXPECT_EQ(out.Buttons, TRunButtons::StopPressed);
    EXPECT_EQ(out.Status, Entry(253) + " " + Entry(130));
    // A run just started outlives a sample that still shows the drive idle.
    in.ProgRunState = 2;
    in.RunPending = true;
    EXPECT_EQ(DriveRefresh(Records({{0, 0}}), in, Entry).ProgRunState, 2);
    in.RunPending = false;
    EXPECT_EQ(DriveRefresh(Records({{0, 0}}), in, Entry).ProgRunState, 0);
    in.ProgRunState = 4;
    // Not sampled state: the paused run stays, and the pause text wins over the alarm.
    out = DriveRefresh(Records({{9, 1}}), in, Entry);
    EXPECT_EQ(out.Buttons, TRunButtons::PausePressed);
    EXPECT_EQ(out.Status, Entry(244) + ": 7");
}

TEST(MotionToolTexts, TheLanguageFilesHoldTheMotionTexts) {
    for (const char* file : {"English.lang", "Korean.lang"}) {
        SCOPED_TRACE(file);
        TTList<std::string> texts;
        MotionTexts(texts, file);
        EXPECT_GE(texts.count, 404);
        for (int entry :
             {0, 9, 10, 31, 36, 37, 38, 66, 67, 74, 75, 76, 77, 78, 79, 80, 126, 130, 161, 280, 357})
            EXPECT_FALSE(texts[entry].empty()) << entry;
    }
}

} // namespace
