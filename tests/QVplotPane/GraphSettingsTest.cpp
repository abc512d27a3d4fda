// The graph settings dialog: the fields it reads at OK, the copies it edits, and what OK and Cancel
// leave in the window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "ClsChartPlot.h"
#include "FormGraphConfig.h"
#include "FormViewer.h"
#include "GraphFixture.h"

namespace {

// Opens the real settings dialog through the window's own button handler, lets a callback edit its
// fields, ends it with OK or Cancel, and then compares the window's Config, rows and series. Run
// joins these steps: it returns true when OK was accepted, and false after Cancel or when a bad
// field keeps the dialog open. The window lives for a whole test, so a later Run starts from what
// the earlier one left behind.
class GraphSettings : public ::testing::Test {
protected:
    // afterOk gets the dialog once OK has been pressed, for checks on a dialog that refused to
    // close.
    bool Run(const std::function<void(TfrmGraphCfg&)>& edit, bool ok = true,
             const std::function<void(TfrmGraphCfg&)>& afterOk = {}) {
        return RunDialog<TfrmGraphCfg>([this] { W.Window->btnSetCfgClick(); }, edit, ok, afterOk);
    }
    // Tree stands before W because the window is built with a pointer to it; members are destroyed
    // in reverse order, so the tree outlives the window.
    THostTagTree Tree;
    TGraphWindow W{&Tree};
};

TEST_F(GraphSettings, TimeWindowsDigitalShareAndPointStylesAsEntered) {
    struct TCase {
        const char *hour, *min, *sec, *share;
        int style;
        THms window;
        int32_t storedShare, storedStyle;
    } cases[] = {
        {"0", "0", "90", "150", 4, {0, 1, 30}, 100, 7},
        {"0", "75", "0", "abc", 8, {1, 15, 0}, 30, 12},
        {"25", "0", "0", "20", 1, {25, 0, 0}, 20, 1},
    };
    // The cases run on one window without a reset in between. The last one leaves point style 1
    // behind, which the check after the loop relies on.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.hour) + ":" + c.min + ":" + c.sec);
        ASSERT_TRUE(Run([&](TfrmGraphCfg& d) {
            d.lbHour->setText(c.hour);
            d.lbMin->setText(c.min);
            d.lbSec->setText(c.sec);
            d.lbledtDI->setText(c.share);
            d.cbxPointStyle->setCurrentIndex(c.style);
        }));
        const TGraphConfig& g = W.Window->Config();
        EXPECT_EQ(g.Hour, c.window.Hour);
        EXPECT_EQ(g.Min, c.window.Min);
        EXPECT_EQ(g.Sec, c.window.Sec);
        EXPECT_EQ(g.DIAxis, c.storedShare);
        EXPECT_EQ(g.PointStyle, c.storedStyle);
        // The window's ends are in days, so the difference times 86400 gives seconds: 0:01:30 must
        // come out as 90. The tolerance covers the rounding of a small difference between large
        // day numbers.
        EXPECT_NEAR((g.WindowEnd - g.WindowStart) * 86400, double(g.WindowSeconds()), 1e-3)
            << "the window applied";
    }
    // The dialog is opened and cancelled only to read the box. Starting from -1 makes the check
    // fail if the callback never ran.
    int shown = -1;
    Run([&](TfrmGraphCfg& d) { shown = d.cbxPointStyle->currentIndex(); }, false);
    EXPECT_EQ(shown, 1) << "a stored style shows its entry";
    // Written straight into the Config, past the dialog, to test only the way from stored value to
    // entry: 7 is found at index 4, not at index 7.
    W.Window->Config().PointStyle = 7;
    Run([&](TfrmGraphCfg& d) { shown = d.cbxPointStyle->currentIndex(); }, false);
    EXPECT_EQ(shown, 4) << "a stored 7 shows Diamond";
}

TEST_F(GraphSettings, SwitchingPointsOffRecreatesEverySeriesWithoutMarks) {
    TfrmViewer& v = *W.Window;
    v.AddTagRow(Tree.AddTag("A"), 0x00FF00);
    v.AddTagRow(Tree.AddTag("B"), 0xFFFF00);
    // One point is added so that the count of 0 at the end proves the series was built anew and
    // not just restyled.
    v.Row(0)->Series->addData(1, 2);
    // Used only before the dialog runs: OK replaces the series, so this pointer must not be
    // followed afterwards.
    const QCPGraph* before = v.Row(0)->Series;
    EXPECT_NE(before->scatterStyle().shape(), QCPScatterStyle::ssNone);
    ASSERT_TRUE(Run([](TfrmGraphCfg& d) { d.chkPointShow->setChecked(false); }));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(v.Row(i)->Series->scatterStyle().shape(), QCPScatterStyle::ssNone);
        EXPECT_EQ(v.SeriesAt(i + 1), v.Row(i)->Series);
    }
    EXPECT_EQ(PointCount(v, 0), 0) << "re-created: its points are lost";
    EXPECT_FALSE(v.ShowPoint1->isChecked());
}

TEST_F(GraphSettings, CancelLeavesTheViewAsItWasAndOkAppliesTheCopies) {
    TfrmViewer& v = *W.Window;
    v.AddTagRow(Tree.AddTag("A"), 0x00FF00);
    v.Config().Bands = {{"old", 0x00FF00, 1, 2, 50, 0}};
    v.ApplyColorBands();
    const TColor oldUpper = v.Config().Aux[auxUpper].Color;
    const TColor oldGrid = v.Config().Themes[0].Grid;
    // ChooseColor is a static hook shared by the whole process, so the old one is kept here and
    // put back at the end of the test.
    auto saved = TColorPanel::ChooseColor;
    TColorPanel::ChooseColor = [](const QColor&) { return QColor(0, 0, 255); };
    TBoxAnswer yes(true);
    // The same edits run twice, first with Cancel and then with OK. The second run finds the "old"
    // band to delete only if Cancel really left everything alone.
    auto edit = [](TfrmGraphCfg& d) {
        d.vstBand->setCurrentItem(d.vstBand->topLevelItem(0));
        d.LMDSpeedButton1->click(); // delete the band (asked, answered OK)
        d.LMDSpeedButton2->click(); // a new band
        d.LabeledEdit2->setText("new");
        // QLineEdit::setText does not emit textEdited, which Qt sends only for typing, so the
        // signal is emitted by hand.
        emit d.LabeledEdit2->textEdited("new");
        QTest::mouseDClick(d.pnlAux[auxUpper], Qt::LeftButton);
        // The row is selected before the click on rbRight, which then moves it to the right axis.
        d.vst->topLevelItem(0)->setSelected(true);
        d.rbRight->click();
        d.cbxTheme->setCurrentIndex(0);
        QTest::mouseDClick(d.pnlTheme[2], Qt::LeftButton); // the grid colour
    };
    ASSERT_FALSE(Run(edit, false));
    EXPECT_EQ(v.Config().Bands.size(), 1u);
    EXPECT_EQ(v.Config().Bands[0].Name, "old") << "Cancel keeps the bands";
    EXPECT_EQ(v.Config().Aux[auxUpper].Color, oldUpper) << "and the limit-line colours";
    EXPECT_EQ(v.Row(0)->Axis, 0) << "and the row axes";
    EXPECT_EQ(v.Config().Themes[0].Grid, oldGrid) << "and the theme colours";
    ASSERT_TRUE(Run(edit, true));
    ASSERT_EQ(v.Config().Bands.size(), 1u);
    EXPECT_EQ(v.Config().Bands[0].Name, "new");
    EXPECT_EQ(v.Config().Aux[auxUpper].Color, 0xFF0000);
    EXPECT_EQ(v.Row(0)->Axis, 1);
    // The new axis must reach the chart as well as the row: the series now hangs on the right
    // value axis.
    EXPECT_EQ(v.Row(0)->Series->valueAxis(), v.Chart()->yAxis2);
    EXPECT_EQ(v.Config().Themes[0].Grid, 0xFF0000);
    // Each run of the edits deletes one band, so two runs ask at least twice.
    EXPECT_GE(yes.Asked, 2) << "each deletion asked first";
    TColorPanel::ChooseColor = saved;
}

TEST_F(GraphSettings, ANumberFieldThatDoesNotConvertKeepsTheDialogOpenAndAppliesNothing) {
    TfrmViewer& v = *W.Window;
    const TGraphConfig before = v.Config();
    bool marked = false;
    const bool closed = Run(
        [](TfrmGraphCfg& d) {
            // These entries are valid and stand beside the bad "abc". If OK applied fields one
            // after the other, some of them would reach the Config before the bad one was met.
            d.edtAux[auxUpper]->setText("75");
            d.cbxAux[auxUpper]->setChecked(true);
            d.lbYMax->setText("abc");
            d.lbHour->setText("5");
        },
        true, [&](TfrmGraphCfg& d) { marked = d.lbYMax->property("Bad").toBool(); });
    EXPECT_FALSE(closed) << "the dialog stays open";
    EXPECT_TRUE(marked) << "the field is marked";
    EXPECT_DOUBLE_EQ(v.Config().Aux[auxUpper].YValue, before.Aux[auxUpper].YValue) << "nothing half-applied";
    EXPECT_FALSE(v.Config().Aux[auxUpper].Show);
    EXPECT_EQ(v.Config().Hour, before.Hour);
    EXPECT_DOUBLE_EQ(v.Config().LeftMax, before.LeftMax);
}

TEST_F(GraphSettings, ThemeWhiteTurnsTheChartWhite) {
    ASSERT_TRUE(Run([](TfrmGraphCfg& d) {
        // Each of the three pages is brought to the front for its picture before the theme entry
        // is changed.
        for (int page = 0; page < 3; ++page) {
            d.pgMain->setCurrentIndex(page);
            d.grab().save(
                QString::fromStdString(ScreenshotPath("graph_settings_" + std::to_string(page) + ".png")));
        }
        d.cbxTheme->setCurrentIndex(1);
    }));
    EXPECT_EQ(W.Window->Config().ThemeIndex, 1);
    // A pixel close to the corner shows the chart's own background, clear of the plot.
    EXPECT_EQ(W.Window->Chart()->grab().toImage().pixelColor(3, 3), QColor(255, 255, 255));
}

} // namespace
