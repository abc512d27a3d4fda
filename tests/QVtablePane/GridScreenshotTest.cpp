// Pictures of the grid for a person, checked by their content: a running grid with an analog row,
// a digital row, a string row, a writable and a read-only bit-word row and a row in alarm, and the
// same grid stopped.
#include <QHeaderView>
#include <QImage>
#include <QTreeView>
#include <cstdlib>
#include <gtest/gtest.h>

#include "../common/EventWait.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "QVDateTime.h"

using namespace TablePane;

namespace {


// Pixels of the area near the colour (text is drawn smoothed, so few pixels are exact).
int CountColour(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += std::abs(qRed(p) - qRed(colour)) < 60 && std::abs(qGreen(p) - qGreen(colour)) < 60 &&
                 std::abs(qBlue(p) - qBlue(colour)) < 60;
        }
    return n;
}

class GridPictures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Maps.Ready()); }
    TLinkIOData* Tag(const char* name, TSignalType type, int decimals,
                     const std::vector<std::pair<double, int>>& values, const char* text = "",
                     int state = 1) {
        TLinkIOData* tag = Tree.AddTag(name, type, decimals);
        EXPECT_TRUE(Maps.Make(*tag->IO));
        for (const auto& [value, d] : values)
            EXPECT_TRUE(Maps.Record(*tag->IO, DateTimeNow(), value, d, state, text));
        return tag;
    }
    QRect CellIn(const TfrmGridView& v, int row, int column) const {
        const QRect r = v.vst->visualRect(v.vst->model()->index(row, column));
        return r.translated(v.vst->viewport()->mapTo(&v, QPoint(0, 0)));
    }

    THostTagTree Tree;
    TViewMaps Maps;
};

TEST_F(GridPictures, RunningAndStoppedGrids) {
    TLinkIOData* temperature = Tag("Temperature", stAnalog, 1, {{20.5, 1}, {23.5, 1}, {21.0, 1}});
    TLinkIOData* pump = Tag("Pump", stDigital, 0, {{1, 0}});
    TLinkIOData* state = Tag("State", stString, -2, {{0, -2}}, "Running");
    TLinkIOData* valves = Tag("Valves", stDigital, 0, {{0x0105, 0}});
    valves->IO->ParamType = patWordBit;
    valves->IO->Access = srtReadWrite;
    TLinkIOData* inputs = Tag("Inputs", stAnalog, 0, {{0x8001, 0}});
    inputs->IO->ParamType = patWordBit;
    TLinkIOData* pressure = Tag("Pressure", stAnalog, 2, {{9.87, 2}}, "", 2);
    TGridWindow w(&Tree, {820, 320});
    TfrmGridView& v = *w.Window;
    v.setGeometry(0, 0, 810, 300);
    for (TLinkIOData* tag : {temperature, pump, state, valves, inputs, pressure})
        v.AppendRow(tag);
    v.SetUpdateInterval(50);
    ASSERT_TRUE(v.DAQRun());
    ASSERT_TRUE(WaitForEvents([&] { return v.Row(5)->Alarm && v.Row(4)->Value == 0x8001; }, WaitMs));
    ASSERT_TRUE(WaitForEvents([&] { return v.Blink(); }, WaitMs)) << "the alarm cell in its blink phase";
    const QImage running = v.grab().toImage();
    ASSERT_TRUE(running.save(QString::fromStdString(ScreenshotPath("grid_values.png"))));

    // Rows: grey, the second darker; a bit-word row twice as high.
    const QRect tagName0 = CellIn(v, 0, colTagName), tagName1 = CellIn(v, 1, colTagName);
    EXPECT_EQ(running.pixel(tagName0.right() - 4, tagName0.center().y()) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(running.pixel(tagName1.right() - 4, tagName1.center().y()) & 0xFFFFFF, 0x373737u);
    EXPECT_EQ(CellIn(v, 3, colValue).height(), 2 * CellIn(v, 0, colValue).height());
    EXPECT_EQ(CellIn(v, 0, colValue).height(), 20);
    // The analog value in yellow, its statistics beside it.
    EXPECT_GT(CountColour(running, CellIn(v, 0, colValue), 0xFFFF00), 10) << "a yellow value text";
    EXPECT_EQ(Cell(v, 0, colValue), "21.0");
    EXPECT_EQ(Cell(v, 0, colMax), "23.5");
    EXPECT_EQ(Cell(v, 0, colAverage), "21.5");
    // The pump's lamp: a yellow circle, no text.
    const QRect lamp = CellIn(v, 1, colValue);
    EXPECT_EQ(running.pixel(lamp.left() + 9, lamp.top() + 9) & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(Cell(v, 1, colValue), "");
    // Bit boxes: bits 0, 2 and 8 of the writable word red, its clear bits light; the read-only
    // word's set bits lime. Box c of a half starts 8c + 2 pixels right of the cell.
    const auto box = [&](const QImage& image, int row, int c, int half) {
        const QRect r = CellIn(v, row, colValue);
        return image.pixel(r.left() + 8 * c + 5, r.top() + 20 * half + 8) & 0xFFFFFF;
    };
    EXPECT_EQ(box(running, 3, 7, 0), 0xFF0000u) << "bit 0";
    EXPECT_EQ(box(running, 3, 5, 0), 0xFF0000u) << "bit 2";
    EXPECT_EQ(box(running, 3, 7, 1), 0xFF0000u) << "bit 8";
    EXPECT_NE(box(running, 3, 6, 0), 0xFF0000u) << "bit 1 is clear";
    EXPECT_NE(box(running, 3, 6, 0), 0x292929u);
    EXPECT_EQ(box(running, 4, 7, 0), 0x00FF00u) << "read-only bit 0";
    EXPECT_EQ(box(running, 4, 0, 1), 0x00FF00u) << "read-only bit 15";
    // The alarm row's value cell blinks.
    const QRect alarm = CellIn(v, 5, colValue);
    EXPECT_EQ(running.pixel(alarm.left() + 3, alarm.top() + 3) & 0xFFFFFF, 0xFF80FFu);

    v.DAQStop();
    const QImage stopped = v.grab().toImage();
    ASSERT_TRUE(stopped.save(QString::fromStdString(ScreenshotPath("grid_stopped.png"))));
    for (int c : {0, 5, 7})
        EXPECT_EQ(box(stopped, 3, c, 0), 0x292929u) << "a stopped grid's boxes are dark";
    EXPECT_EQ(box(stopped, 4, 0, 1), 0x292929u);
    EXPECT_EQ(stopped.pixel(alarm.left() + 3, alarm.top() + 3) & 0xFFFFFF, 0x373737u) << "no blink";
    // The bytes in hex give way to "--" (yellow for the digital word, lime for the analog one).
    const QRect hexDigital = CellIn(v, 3, colValue).adjusted(CellIn(v, 3, colValue).width() - 22, 0, 0, 0);
    const QRect hexAnalog = CellIn(v, 4, colValue).adjusted(CellIn(v, 4, colValue).width() - 22, 0, 0, 0);
    EXPECT_GT(CountColour(running, hexDigital, 0xFFFF00), CountColour(stopped, hexDigital, 0xFFFF00));
    EXPECT_GT(CountColour(stopped, hexDigital, 0xFFFF00), 0);
    EXPECT_GT(CountColour(running, hexAnalog, 0x00FF00), CountColour(stopped, hexAnalog, 0x00FF00));
}

} // namespace
