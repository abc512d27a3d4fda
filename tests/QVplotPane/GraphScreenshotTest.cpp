// Pictures of the graph window a person looks at, and the checks of their content: series colours,
// the theme's background, the colour band between its values, the digital axis's share.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "ClsChartPlot.h"
#include "FormViewer.h"
#include "GraphFixture.h"
#include "QVDateTime.h"

namespace {

// How many pixels of the region are near the colour.
int CountNear(const QImage& image, const QRect& region, const QColor& color, int tolerance = 40) {
    int n = 0;
    for (int y = std::max(0, region.top()); y <= std::min(image.height() - 1, region.bottom()); ++y)
        for (int x = std::max(0, region.left()); x <= std::min(image.width() - 1, region.right()); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) <=
                tolerance)
                ++n;
        }
    return n;
}

// `x`, or the column 3 pixels beside it when `x` is on or next to one of the time axis's dotted
// grid lines. The time ticks follow the wall clock, so a fixed column meets a grid dot in some runs.
int ClearColumn(QCustomPlot& chart, int x, int away) {
    for (double key : chart.xAxis->tickVector()) {
        const int tick = int(std::lround(chart.xAxis->coordToPixel(key)));
        if (std::abs(tick - x) <= 2)
            return tick + 3 * away;
    }
    return x;
}

class GraphPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Maps.Ready());
        W.Host.resize(900, 660);
        W.Window->setGeometry(0, 0, 890, 650);
        W.Window->SetCaption("Kiln 3");
        TLinkIOData* a = Tree.AddTag("Zone 1", stAnalog, 1);
        TLinkIOData* b = Tree.AddTag("Zone 2", stAnalog, 1);
        TLinkIOData* c = Tree.AddTag("Flow", stAnalog, 2);
        TLinkIOData* d = Tree.AddTag("Burner", stDigital, 0);
        Tree.AddOnOff(d);
        const double t0 = DateTimeNow() + 1 * GraphSecond;
        for (TLinkIOData* tag : {a, b, c, d})
            ASSERT_TRUE(Maps.Make(*tag->IO));
        for (int i = 0; i < 100; ++i) {
            const double t = t0 + i * 0.5 * GraphSecond;
            ASSERT_TRUE(Maps.Record(*a->IO, t, 100 + 70 * std::sin(i / 8.0), 1));
            ASSERT_TRUE(Maps.Record(*b->IO, t, 50 + 30 * std::sin(i / 11.0 + 1), 1));
            ASSERT_TRUE(Maps.Record(*c->IO, t, 20 * std::cos(i / 6.0) - 10, 2));
            ASSERT_TRUE(Maps.Record(*d->IO, t, (i / 12) % 2, 0));
        }
        TfrmViewer& v = *W.Window;
        TGraphConfig& g = v.Config();
        g.Aux[auxUpper] = {true, 150, 0x00FFFF, 1, true, 0x0000FF}; // yellow line, points above it red
        g.Bands = {{"normal", 0x804000, 20, 60, 50, 0}};
        g.ShowData = true;
        v.ApplyConfig(false);
        Tree.Select({a, b, c, d});
        v.AddRows(&Tree.View);
        ASSERT_TRUE(v.DAQRun());
        ASSERT_TRUE(WaitForEvents([&] { return PointCount(v, 0) == 100 && PointCount(v, 3) == 100; }, 10000));
        v.DAQStop();
        v.RefreshChart();
    }
    QImage Chart() { return W.Window->Chart()->grab().toImage(); }

    THostTagTree Tree;
    TGraphMaps Maps;
    TGraphWindow W{&Tree, {900, 660}};
};

TEST_F(GraphPictures, BlackAndWhiteThemes) {
    TfrmViewer& v = *W.Window;
    ASSERT_TRUE(W.Window->grab().save(QString::fromStdString(ScreenshotPath("graph_series.png"))));
    QImage chart = Chart();
    const QRect plot = v.MainRect()->rect();
    for (const QColor& series : {QColor(0, 255, 0), QColor(0, 255, 255), QColor(255, 0, 255)})
        EXPECT_GT(CountNear(chart, plot, series, 30), 50)
            << "a series drawn in " << series.name().toStdString();
    EXPECT_GT(CountNear(chart, plot, QColor(255, 0, 0), 30), 20) << "points above the upper line in red";
    const int leftColumn = ClearColumn(*v.Chart(), plot.left() + 3, +1);
    const int rightColumn = ClearColumn(*v.Chart(), plot.right() - 4, -1);
    EXPECT_EQ(chart.pixelColor(leftColumn, plot.top() + 60), QColor(0, 0, 0)) << "the black background";

    // The band fills the rows between its start and stop values, behind the series.
    const int bandTop = int(std::ceil(v.Chart()->yAxis->coordToPixel(60)));
    const int bandBottom = int(std::floor(v.Chart()->yAxis->coordToPixel(20)));
    const QColor band = chart.pixelColor(rightColumn, (bandTop + bandBottom) / 2);
    EXPECT_GT(band.blue(), 40) << "the band's blue";
    EXPECT_EQ(chart.pixelColor(rightColumn, bandTop - 3), QColor(0, 0, 0)) << "above the band";
    EXPECT_EQ(chart.pixelColor(rightColumn, bandBottom + 3), QColor(0, 0, 0)) << "below the band";

    // The digital axis takes the share the settings give.
    ASSERT_EQ(v.DigitalRects().size(), 1u);
    const QRect digital = v.DigitalRects()[0]->rect();
    EXPECT_NEAR(double(digital.height()) / (digital.bottom() - plot.top()), 0.30, 0.01);
    EXPECT_GT(CountNear(chart, digital, QColor(255, 0, 0), 30), 30)
        << "the digital series, the fourth row's red";

    v.Config().ThemeIndex = 1;
    v.ApplyTheme(1);
    ASSERT_TRUE(W.Window->grab().save(QString::fromStdString(ScreenshotPath("graph_white.png"))));
    chart = Chart();
    EXPECT_EQ(chart.pixelColor(leftColumn, plot.top() + 60), QColor(255, 255, 255))
        << "the white background";
    EXPECT_EQ(W.Window->pnlMenu->grab().toImage().pixelColor(W.Window->pnlMenu->width() - 3, 3),
              QColor(255, 255, 255))
        << "the menu bar too";
}

TEST_F(GraphPictures, CursorReadOutInDataAnalysisMode) {
    TfrmViewer& v = *W.Window;
    v.SetViewMode(TfrmViewer::vmAnalysis);
    const QRect plot = v.MainRect()->rect();
    const QPoint at(plot.left() + plot.width() / 2, int(v.Chart()->yAxis->coordToPixel(3.14159)));
    v.CursorChanged(at.x(), at.y());
    EXPECT_EQ(v.YReadOut, HashDot00(v.Chart()->yAxis->pixelToCoord(at.y())));
    ASSERT_TRUE(W.Window->grab().save(QString::fromStdString(ScreenshotPath("graph_cursor.png"))));
    const QImage chart = Chart();
    EXPECT_GT(CountNear(chart, QRect(0, at.y() - 7, plot.left() - 3, 14), QColor(192, 192, 192), 10), 50)
        << "the Y box left of the chart";
    EXPECT_GT(CountNear(chart, QRect(at.x() - 29, plot.bottom() + 3, 58, 12), QColor(192, 192, 192), 10), 50)
        << "the X box under it";
    v.CursorChanged(plot.left() - 5, at.y());
    EXPECT_LT(CountNear(Chart(), QRect(at.x() - 29, plot.bottom() + 3, 58, 12), QColor(192, 192, 192), 10),
              20)
        << "outside the chart rectangle: no boxes";
}

// The relative luminance of a colour (sRGB), for contrast ratios.
double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

TEST(GraphEmptyHint, ReadsTheSameOverEitherThemeWithStrongContrast) {
    TGraphWindow w(nullptr, {620, 440});
    TfrmViewer& v = *w.Window;
    v.setGeometry(0, 0, 610, 430);
    QCoreApplication::processEvents();
    auto* hint = v.Chart()->findChild<QLabel*>("lblEmptyHint");
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->isVisible()) << "an empty graph says how tags come in";
    const QRect plate = hint->geometry();
    EXPECT_TRUE(v.Chart()->rect().contains(plate)) << "nothing of it cut off";
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << "every line of the text fits";
    ASSERT_TRUE(v.grab().save(QString::fromStdString(ScreenshotPath("graph_empty_hint.png"))));
    // The plot's lines, labels and background do not show through: the plate (within its rounded
    // corners) reads the same over the black and the white theme.
    const QRect inner = plate.adjusted(3, 3, -3, -3);
    const QImage black = v.Chart()->grab().toImage().copy(inner);
    v.Config().ThemeIndex = 1;
    v.ApplyTheme(1);
    const QImage white = v.Chart()->grab().toImage().copy(inner);
    EXPECT_NE(v.Chart()->grab().toImage().pixelColor(2, 2), QColor(0, 0, 0)) << "the theme changed behind it";
    EXPECT_EQ(black, white);
    ASSERT_TRUE(v.grab().save(QString::fromStdString(ScreenshotPath("graph_empty_hint_white.png"))));
    // Text against the plate (the most common colour of its middle): at least 7 to 1.
    std::map<QRgb, int> counts;
    for (int y = 0; y < black.height(); ++y)
        for (int x = 0; x < black.width(); ++x)
            ++counts[black.pixel(x, y)];
    const QRgb background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first;
    const double text = Luminance(hint->palette().color(QPalette::WindowText));
    const double plateLuminance = Luminance(QColor(background));
    EXPECT_GE((std::max(text, plateLuminance) + 0.05) / (std::min(text, plateLuminance) + 0.05), 7.0);
}

} // namespace
