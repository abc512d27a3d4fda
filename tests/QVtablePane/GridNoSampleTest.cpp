// No old value passes for a new one: every kind of grid row shows a value (and a lit lamp or set
// bits) only for a sample read in this run. Before the first read, during a communication error,
// after a record without a sample and after a run start whose maps do not open, each shows the
// mark instead, with its lamp and bits idle.
#include <gtest/gtest.h>

#include <QImage>
#include <QTreeView>
#include <memory>

#include "../common/EventWait.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "QVDateTime.h"

using namespace TablePane;

namespace {

// One kind of row, the sample written for it and what the value cell shows for that sample.
struct TKind {
    const char* what;
    TSignalType type;
    int decimals;
    bool valueList;
    bool wordBits;
    double value;
    int sampleDecimals;
    const char* text;
    const char* shown; // the value cell for the sample
};

const TKind Kinds[] = {
    {"analog", stAnalog, 1, false, false, 230.4, 1, "", "230.4"},
    {"analog with a value list", stAnalog, 0, true, false, 1, 0, "", "ON"},
    {"analog word bits", stAnalog, 0, false, true, 0x0101, 0, "", "     "},
    {"digital lamp", stDigital, 0, false, false, 1, 0, "", ""},
    {"digital with a value list", stDigital, 0, true, false, 1, 0, "", "ON"},
    {"string", stString, -2, false, false, 0, -2, "Running", "Running"},
};
constexpr int KindCount = int(std::size(Kinds));

// Whether the lamp (digital rows) or the first box of the low byte (word bits) shows a state:
// anything but the idle colour.
bool ShowsState(TfrmGridView& v, int row) {
    const QImage picture = v.vst->viewport()->grab().toImage();
    const QRect cell = v.vst->visualRect(v.vst->model()->index(row, colValue));
    // The lamp's middle, or the middle of the box of bit 0 (top half, last column).
    const QPoint at = Kinds[row].wordBits ? QPoint(cell.left() + 8 * 7 + 5, cell.top() + 5)
                                          : QPoint(cell.left() + cell.height() / 2 - 1, cell.center().y());
    return (picture.pixel(at) & 0xFFFFFF) != BitsIdle;
}

class GridNoSample : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<TGridWindow>(&Tree, QSize(820, 400));
        View().setGeometry(0, 0, 810, 380);
        for (const TKind& k : Kinds) {
            TLinkIOData* tag = Tree.AddTag(k.what, k.type, k.decimals);
            if (k.valueList)
                Tree.AddOnOff(tag);
            if (k.wordBits)
                tag->IO->ParamType = patWordBit;
            Tags.push_back(tag);
            ASSERT_NE(View().AppendRow(tag), nullptr);
        }
        View().SetUpdateInterval(20);
    }
    TfrmGridView& View() { return *Window->Window; }

    void WriteSamples(TViewMaps& maps, int state = 1) {
        for (int i = 0; i < KindCount; ++i)
            ASSERT_TRUE(maps.Record(*Tags[size_t(i)]->IO, DateTimeNow(), Kinds[i].value,
                                    Kinds[i].sampleDecimals, state, Kinds[i].text));
    }
    // Every row's value cell shows text; the lamps and bits are idle.
    void ExpectMarks(const std::string& text, const char* when) {
        for (int i = 0; i < KindCount; ++i) {
            SCOPED_TRACE(std::string(when) + ": " + Kinds[i].what);
            EXPECT_EQ(Cell(View(), i, colValue), text);
            EXPECT_FALSE(View().Row(i)->HasValue());
            if (Kinds[i].type == stDigital && !Kinds[i].valueList) {
                EXPECT_FALSE(ShowsState(View(), i)) << "the lamp is idle";
            }
            if (Kinds[i].wordBits) {
                EXPECT_FALSE(ShowsState(View(), i)) << "the bits are idle";
            }
        }
    }
    bool WaitForAll(const std::function<bool(int)>& rowDone) {
        return WaitForEvents(
            [&] {
                for (int i = 0; i < KindCount; ++i)
                    if (!rowDone(i))
                        return false;
                return true;
            },
            WaitMs);
    }
    bool WaitForSamples() {
        return WaitForAll([&](int i) { return View().Row(i)->HasValue() || Kinds[i].type == stString; }) &&
               WaitForAll([&](int i) { return Cell(View(), i, colValue) == Kinds[i].shown; });
    }
    void ExpectSamples(const char* when, bool running = true) {
        for (int i = 0; i < KindCount; ++i) {
            SCOPED_TRACE(std::string(when) + ": " + Kinds[i].what);
            EXPECT_EQ(Cell(View(), i, colValue), Kinds[i].shown);
            if (Kinds[i].type == stDigital && !Kinds[i].valueList) {
                EXPECT_TRUE(ShowsState(View(), i)) << "the lamp is lit";
            }
            if (Kinds[i].wordBits) {
                EXPECT_EQ(ShowsState(View(), i), running) << "bit 0 is set; a stopped grid idles its bits";
            }
        }
    }

    THostTagTree Tree;
    std::unique_ptr<TGridWindow> Window;
    std::vector<TLinkIOData*> Tags;
};

TEST_F(GridNoSample, EveryKindOfRowShowsTheMarkWhileNoSampleOfThisRunIsThere) {
    // A freshly opened project: nothing read yet, no "0" anywhere.
    ExpectMarks("--", "before the first run");
    EXPECT_TRUE(View().grab().save(QString::fromStdString(ScreenshotPath("grid_nosample_fresh.png"))));
    {
        TViewMaps maps;
        ASSERT_TRUE(maps.Ready());
        for (TLinkIOData* tag : Tags)
            ASSERT_TRUE(maps.Make(*tag->IO));
        ASSERT_TRUE(View().DAQRun());
        ASSERT_TRUE(WaitForPasses(View(), 2));
        ExpectMarks("--", "running, the maps still empty");

        WriteSamples(maps);
        ASSERT_TRUE(WaitForSamples());
        ExpectSamples("a sample read");
        EXPECT_TRUE(View().grab().save(QString::fromStdString(ScreenshotPath("grid_nosample_read.png"))));

        // The device loses its link and nothing new comes.
        Tree.CommState = 7;
        ASSERT_TRUE(WaitForAll([&](int i) { return Cell(View(), i, colValue) == "CommErr"; }));
        ExpectMarks("CommErr", "communication error");
        EXPECT_TRUE(View().grab().save(QString::fromStdString(ScreenshotPath("grid_nosample_commerr.png"))));
        // The link is back, still nothing new: the mark stays until a sample comes.
        Tree.CommState = 1;
        ASSERT_TRUE(WaitForPasses(View(), 2));
        ExpectMarks("CommErr", "link back, no sample yet");
        WriteSamples(maps);
        ASSERT_TRUE(WaitForSamples());
        ExpectSamples("a sample after the error");

        // A record that holds no sample (state 0) ends the last value too.
        WriteSamples(maps, 0);
        ASSERT_TRUE(WaitForAll([&](int i) { return Cell(View(), i, colValue) == "--"; }));
        ExpectMarks("--", "a record without a sample");
        WriteSamples(maps);
        ASSERT_TRUE(WaitForSamples());
        View().DAQStop();
        ExpectSamples("stopped: the run's last samples", false);
    } // the maps are gone
    // A run start that opens no map (yet) leaves no earlier value standing.
    EXPECT_TRUE(View().DAQRun());
    ExpectMarks("--", "after a run start without maps");
    View().DAQStop();
}

} // namespace
