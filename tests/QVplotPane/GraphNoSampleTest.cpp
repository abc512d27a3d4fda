// No old value passes for a new one in the graph's list: every kind of row shows a value only for
// a sample read in this run; before the first read, during a communication error, after a record
// without a sample and after a run start whose maps do not open it shows the mark.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../common/EventWait.h"
#include "ClsDAQRowModel.h"
#include "ClsGraphRow.h"
#include "FormViewer.h"
#include "GraphFixture.h"
#include "QVDateTime.h"

namespace {

constexpr int DataColumn = 5;

struct TKind {
    const char* what;
    TSignalType type;
    int decimals;
    bool valueList;
    double value;
    int sampleDecimals;
    const char* text;
    const char* shown; // the data cell for the sample
};

const TKind Kinds[] = {
    {"analog", stAnalog, 1, false, 230.4, 1, "", "230.4"},
    {"analog with a value list", stAnalog, 0, true, 1, 0, "", "ON"},
    {"digital", stDigital, 0, false, 1, 0, "", ""},
    {"digital with a value list", stDigital, 0, true, 1, 0, "", "ON"},
};
constexpr int KindCount = int(std::size(Kinds));

class GraphNoSample : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<TGraphWindow>(&Tree);
        View().SetUpdateInterval(50); // the graph's Update Interval: its reads every 50 ms, not every second
        for (const TKind& k : Kinds) {
            TLinkIOData* tag = Tree.AddTag(k.what, k.type, k.decimals);
            if (k.valueList)
                Tree.AddOnOff(tag);
            Tags.push_back(tag);
            ASSERT_NE(View().AddTagRow(tag, 0x00FF00), nullptr);
        }
    }
    TfrmViewer& View() { return *Window->Window; }
    std::string Data(int row) { return View().Rows->index(row, DataColumn).data().toString().toStdString(); }

    void WriteSamples(TGraphMaps& maps, int state = 1) {
        for (int i = 0; i < KindCount; ++i)
            ASSERT_TRUE(maps.Record(*Tags[size_t(i)]->IO, DateTimeNow(), Kinds[i].value,
                                    Kinds[i].sampleDecimals, state, Kinds[i].text));
    }
    bool WaitForAll(const std::function<bool(int)>& rowDone) {
        return WaitForEvents(
            [&] {
                for (int i = 0; i < KindCount; ++i)
                    if (!rowDone(i))
                        return false;
                return true;
            },
            GraphWaitMs);
    }
    bool WaitForSamples() {
        return WaitForAll([&](int i) { return View().Row(i)->HasValue() && Data(i) == Kinds[i].shown; });
    }
    bool WaitForMarks(const std::string& text) {
        return WaitForAll([&](int i) { return !View().Row(i)->HasValue() && Data(i) == text; });
    }
    void ExpectMarks(const std::string& text, const char* when) {
        for (int i = 0; i < KindCount; ++i) {
            SCOPED_TRACE(std::string(when) + ": " + Kinds[i].what);
            EXPECT_EQ(Data(i), text);
            EXPECT_FALSE(View().Row(i)->HasValue());
            EXPECT_EQ(View().Row(i)->Maximum, PlotPane::NoMaximum) << "no extremes of an earlier run";
        }
    }

    THostTagTree Tree;
    std::unique_ptr<TGraphWindow> Window;
    std::vector<TLinkIOData*> Tags;
};

TEST_F(GraphNoSample, EveryKindOfRowShowsTheMarkWhileNoSampleOfThisRunIsThere) {
    ExpectMarks("--", "before the first run");
    {
        TGraphMaps maps;
        ASSERT_TRUE(maps.Ready());
        for (TLinkIOData* tag : Tags)
            ASSERT_TRUE(maps.Make(*tag->IO));
        ASSERT_TRUE(View().DAQRun());
        ExpectMarks("--", "running, nothing read yet");

        WriteSamples(maps);
        ASSERT_TRUE(WaitForSamples());

        Tree.CommState = 7; // the device lost its link; nothing new comes
        EXPECT_TRUE(WaitForMarks("CommErr"));
        Tree.CommState = 1;
        WriteSamples(maps);
        ASSERT_TRUE(WaitForSamples());

        WriteSamples(maps, 0); // records without a sample
        EXPECT_TRUE(WaitForMarks("--"));
        WriteSamples(maps);
        ASSERT_TRUE(WaitForSamples());
        View().DAQStop();
    } // the maps are gone
    EXPECT_TRUE(View().DAQRun()); // the maps are read once they are there again
    for (int i = 0; i < KindCount; ++i) {
        SCOPED_TRACE(Kinds[i].what);
        EXPECT_FALSE(View().Row(i)->HasValue()) << "a run start without maps keeps no sample of the run before";
        EXPECT_TRUE(View().Row(i)->TimeText.empty());
        EXPECT_EQ(TDAQRowModel::CellText(*View().Row(i), DataColumn, true), "--");
    }
}

} // namespace
