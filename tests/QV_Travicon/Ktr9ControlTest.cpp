// The Control window of a KTR-9A/9B as the controller runs: readouts refreshed from the unit's tags
// by the polling worker, the run-state table, the max-speed row (spin keys, wheel, levels, menu),
// the enabling and set-up of the panel, the I/O status tree and the I/O control list, against
// qvsim-ktr9 through the real port, QVserialPlay and the motion manager.
#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <tuple>

#include "ClsIOStatusTree.h"
#include "ClsMotionBase.h"
#include "ClsMotionTree.h"
#include "ClsProgramTree.h"
#include "ClsRadioGroup.h"
#include "FormIOControl.h"
#include "FormIOStatus.h"
#include "FormProgram.h"
#include "Ktr9Fixture.h"
#include "MainHost.h"
#include "QVFormat.h"

namespace {

// The fixture with the polling worker refreshing the windows, as the main window does.
class TLive : public Ktr9CoreFixture {
public:
    // Builds all three windows only when the fixture came up. After the early return no update
    // handler is set, so each test asserts Ready() before it relies on a refresh.
    explicit TLive(const std::string& model) : Ktr9CoreFixture(model) {
        if (!road->Ready())
            return;
        Device().InitIOSignalNames(); // as the end of the connect sequence does
        // As the parameter read-back leaves them.
        road->SetRow(103, "0.72");
        // Row n of X has its Y counterpart at n + 47, so 18 and 65 are the multipliers of the two
        // axes. Row 103 holds the step angle in degrees.
        road->SetRow(18, "1");
        road->SetRow(18 + 47, "1");
        status.setLocals(&road->Texts, "");
        status.setMotionBase(road->Device);
        status.activate(true);
        control.setLocals(&road->Texts, "");
        control.setMotionBase(road->Device);
        // Runs once per refresh. The count goes up last, so a wait that sees a new number knows
        // that all three windows have been through their Update().
        road->Manager.m_OnUpdate = [this] {
            form.Update();
            status.Update();
            control.Update();
            ++refreshes;
        };
    }
    ~TLive() {
        // The body of a destructor runs before the members are destroyed, so the flag that Start()
        // set is put back while the windows used by the update handler still exist.
        if (road)
            road->Manager.SetPause(false);
    }
    // Brings the polling worker up, and gives false if Run() fails. Tests that store tag records
    // by hand leave this call out, so no polled sample overwrites what they wrote.
    bool Start() {
        if (!road->Run(100))
            return false;
        road->Manager.SetPause(true);
        return true;
    }
    // Waits until pred holds, the simulator's clock moving on by step ms between looks.
    bool Until(const std::function<bool()>& pred, int stepMs = 50) {
        return WaitUntil(
            [&] {
                // The look comes before the clock step, so a state that already holds costs no
                // simulated time.
                if (pred())
                    return true;
                // Simulated time passes per look and not per real second: a slow machine takes
                // fewer looks and so moves the simulator on less. A large step suits only states
                // that last, as a short one could come and go between two refreshes.
                road->Sim->Control().Clock(stepMs);
                return false;
            },
            15000);
    }
    // The same for a state that passes: the clock moves on only after a refresh of the windows,
    // so however slowly the machine runs them, each refresh sees at most step ms more.
    bool UntilSeen(const std::function<bool()>& pred, int stepMs) {
        // Starting from the present count means that the clock stands still until one refresh has
        // come after the call, so the state at the time of the call is shown at least once.
        int seen = refreshes;
        return WaitUntil(
            [&] {
                if (pred())
                    return true;
                // Several refreshes between two looks still give a single clock step. The
                // simulator therefore never gets ahead of the windows by more than one step.
                if (refreshes != seen) {
                    seen = refreshes;
                    road->Sim->Control().Clock(stepMs);
                }
                return false;
            },
            15000);
    }
    // After the next refresh that follows now.
    bool NextRefresh() {
        // The first refresh after the call may still show samples taken before it, so a second one
        // is awaited: called at 7, this returns at 9. The simulator's clock is not moved here, so
        // a standing axis keeps its value.
        const int from = refreshes;
        return WaitUntil([&] { return refreshes >= from + 2; }, 10000);
    }
    std::string Text(int n) const { return road->Texts[n]; }
    std::string Label(QLabel* l) const { return l->text().toStdString(); }

    TfrmIOStatus status;
    TfrmIOControl control;
    int refreshes = 0;
};

// The pulse scale of both axes as the parameter read-back leaves it.
void Scale(TLive& f, const char* numerator, const char* denominator) {
    // Both axes get the same ratio, Y through the offset of 47. With "1000" and "1" a position of
    // 1 stands for 1000 pulses.
    for (int offset : {0, 47}) {
        f.road->SetRow(35 + offset, numerator);
        f.road->SetRow(36 + offset, denominator);
    }
    // The device reads the rows here, so this has to follow the writing of both axes.
    f.Device().ReadProgram();
}

// Turns the wheel over w; 120 is one notch up and -120 one notch down.
void Wheel(QWidget* w, int delta) {
    QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack and
    // the edit has already reacted when the helper returns.
    QApplication::sendEvent(w, &e);
}

// Clicks item i of the max-speed menu.
void Menu(TfrmControl& form, int i) {
    // Triggers the action without opening the menu, which would wait for a user. The index counts
    // every entry of the menu: the tests use 0 to 2 for the step and 4 and 5 for the unit.
    form.btnSpeedUp2->menu()->actions().at(i)->trigger();
}

// Runs each test below once per model; the parameter is the model name, from which a test derives
// what a one-axis or a two-axis unit has to show.
class Ktr9ControlLive : public ::testing::TestWithParam<const char*> {};

TEST_P(Ktr9ControlLive, AJogClimbsTheReadoutAndTheReleaseStopsItOnTheSimulatorsValue) {
    const std::string model = GetParam();
    TLive f(model);
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.Start());
    Scale(f, "1000", "1");
    TKtr9Sim& sim = *f.road->Sim;
    // The expected readout, taken from the simulator's own pulse count. The divisor 1000 has to
    // match the ratio given to Scale() above.
    const auto shown = [&] { return sim.Axis("X")["pos"].toInt() / 1000.0; };
    f.form.edtMaxSpeed->setText("2000");
    QTest::mousePress(f.form.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(f.road->WaitHeard("JOG X"));
    std::vector<double> seen;
    ASSERT_TRUE(f.Until([&] {
        const std::string t = f.Label(f.form.lbLogicPos);
        const size_t dot = t.find('.');
        // Accepts only a number with three decimals: in "1.250" the dot is at 1 and the size is 5,
        // so the difference is 4. A plain "0" or the no-value text is passed over, which also
        // keeps std::stod from throwing.
        if (dot == std::string::npos || t.size() - dot != 4)
            return false;
        // Only a changed value is kept, so three entries mean that the readout moved at least
        // twice and not that the same text was looked at three times.
        if (seen.empty() || seen.back() != std::stod(t))
            seen.push_back(std::stod(t));
        return seen.size() >= 3;
    }));
    EXPECT_LT(seen.front(), seen.back()) << "climbs with the simulator";
    EXPECT_NE(f.Label(f.form.lbLogicSpd), "0");
    f.form.QWidget::show();
    SaveMainShot(f.form, "ktr9_control-" + model.substr(4) + ".png");
    QTest::mouseRelease(f.form.btnJogCW, Qt::LeftButton);
    ASSERT_TRUE(f.road->WaitHeard("STO X"));
    // The axis still slows down after the stop command, so the comparison has to wait for the
    // simulator to report it at rest.
    ASSERT_TRUE(f.Until([&] { return !sim.Axis("X")["moving"].toBool(); }, 200));
    // Lets the label catch up with the resting axis; without it the last value of the slow-down
    // could be compared with the final one.
    ASSERT_TRUE(f.NextRefresh());
    EXPECT_EQ(f.Label(f.form.lbLogicPos), QVFormat("%.3f", shown())) << "both stop on one value";

    // A position run ends showing its target.
    f.form.cbbPosMode->setCurrentIndex(1);
    // With the scale of 1000 to 1, a target of 3 goes on the wire as 3000 pulses and comes back in
    // the readout as "3.000".
    f.form.edtPos->setText("3");
    f.form.btnPosRun->click();
    ASSERT_TRUE(f.road->WaitHeard(model == "KTR-9B" ? "PAB 3000,0" : "PAB 3000,0"));
    EXPECT_TRUE(f.Until([&] { return f.Label(f.form.lbLogicPos) == "3.000"; }, 200))
        << f.Label(f.form.lbLogicPos);
}

TEST_P(Ktr9ControlLive, ASilentControllerShowsNoValueUntilItAnswersAgain) {
    const std::string model = GetParam();
    TLive f(model);
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.Start());
    // A real value has to be on show before the fault. Otherwise the no-value text could be left
    // from the time before the first sample, and the wait below would prove nothing.
    ASSERT_TRUE(f.Until([&] { return f.Label(f.form.lbLogicPos) == "0"; }));
    ASSERT_EQ(f.road->Sim->Control().Command("fault silent"), "ok");
    EXPECT_TRUE(f.Until([&] { return f.Label(f.form.lbLogicPos) == f.Text(161); }, 100));
    EXPECT_TRUE(f.Until([&] { return f.Label(f.form.lbLogicSpd) == f.Text(161); }, 100));
    // The run state is the last one read until the link watch's time-out, then the lost mark.
    const std::string status = f.Label(f.form.lbRunStatus);
    // Either text is right, depending on whether the time-out has passed by now. The lost mark is
    // compared by its start only, as rfind with position 0 finds nothing further along.
    EXPECT_TRUE(status == f.Text(126) || status.rfind(f.Text(ltCommLost), 0) == 0) << status;
    if (model == "KTR-9B") {
        EXPECT_TRUE(f.Until([&] { return f.Label(f.form.lbRealPos) == f.Text(161); }, 100));
    }
    ASSERT_EQ(f.road->Sim->Control().Command("fault off"), "ok");
    // Coming back to "0" shows that the no-value text is no end state: polling goes on during the
    // fault and the next good answer replaces it.
    EXPECT_TRUE(f.Until([&] { return f.Label(f.form.lbLogicPos) == "0"; }, 100))
        << f.Label(f.form.lbLogicPos);
    EXPECT_TRUE(f.Until([&] { return f.Label(f.form.lbLogicSpd) == "0"; }, 100));
}

TEST_P(Ktr9ControlLive, TheIOControlListRepeatsTheLabelsWithTheirUnits) {
    const std::string model = GetParam();
    TLive f(model);
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.Start());
    const bool two = model == "KTR-9B";
    // Every readout the list repeats has its first sample: the axes are read apart.
    std::vector<QLabel*> readouts = {f.form.lbLogicPos, f.form.lbLogicSpd};
    // The second pair of readouts is waited for on the two-axis model only, as a one-axis unit has
    // no samples to put there.
    if (two)
        readouts.insert(readouts.end(), {f.form.lbRealPos, f.form.lbRealSpd});
    ASSERT_TRUE(f.Until([&] {
        return std::all_of(readouts.begin(), readouts.end(), [&](QLabel* l) { return f.Label(l) == "0"; });
    }));
    TMotionTree* list = f.control.vst;
    // Two fixed rows, node and run state, then a position and a speed row per axis: 2 + 2 for one
    // axis, 2 + 4 for two.
    ASSERT_EQ(list->model()->rowCount(), two ? 6 : 4);
    const auto cell = [&](int r, int c) {
        return list->model()->index(r, c).data().toString().toStdString();
    };
    // Each pair is the number of the caption text and the expected value. The run state is taken
    // from the Control window's label, so the row is checked as a copy of it. The position and
    // speed captions differ by model because two axes need their own texts.
    std::vector<std::pair<int, std::string>> rows = {{74, "1"},
                                                     {75, f.Label(f.form.lbRunStatus)},
                                                     {two ? 132 : 77, "0  PULSE"},
                                                     {two ? 136 : 78, "0  PPS"}};
    if (two) {
        rows.push_back({133, "0  PULSE"});
        rows.push_back({137, "0  PPS"});
    }
    // Column 0 holds the caption and column 1 the value with its unit.
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(cell(int(r), 0), f.Text(rows[r].first)) << r;
        EXPECT_EQ(cell(int(r), 1), rows[r].second) << r;
    }
    f.control.resize(320, 200);
    f.control.QWidget::show();
    SaveMainShot(f.control, "ktr9_iocontrol-" + model.substr(4) + ".png");
}

TEST_P(Ktr9ControlLive, TheStatusViewShowsTheModelsSectionsAndFollowsTheSimulator) {
    const std::string model = GetParam();
    const bool two = model == "KTR-9B";
    TLive f(model);
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.Start());
    QStandardItemModel* tree = f.status.vst->Model();
    QModelIndex root = tree->index(0, 0);
    ASSERT_EQ(tree->rowCount(), 1);
    // Gives "(none)" for an index without a record, so a wrong tree shows up as a failed
    // comparison and not as a null access.
    const auto caption = [](const QModelIndex& i) {
        const TStatusDisp* r = TIOStatusTree::Record(i);
        return r ? r->Name : std::string("(none)");
    };
    EXPECT_EQ(caption(root), "I/O List ");
    // One section comes first for the whole unit, followed by four for each axis: 1 + 4 is 5 and 1
    // + 8 is 9. The captions end in a blank, which is part of the compared text.
    ASSERT_EQ(tree->rowCount(root), two ? 9 : 5);
    EXPECT_EQ(caption(tree->index(1, 0, root)), two ? "X Axis InputStatus " : "InputStatus ");
    EXPECT_EQ(caption(tree->index(two ? 8 : 4, 0, root)), two ? "Y Axis ErrorStatus " : "ErrorStatus ");
    // 3 columns: the 14 parallel signals take 5 rows, the last with two cells.
    f.status.edtCol->setText("3");
    // Setting the text alone is not relied on to lay the tree out again; the handler is called by
    // hand.
    f.status.edtColChange();
    // A QModelIndex is not meant to outlive a change of its model, so the root is fetched again
    // after each new layout, here and below.
    root = tree->index(0, 0);
    const QModelIndex parallel = tree->index(0, 0, root);
    ASSERT_EQ(tree->rowCount(parallel), 5);
    // Cells start at column 1, so cell k of a row is in column k + 1. 14 signals in rows of 3 fill
    // four rows and leave 2 for row 4: column 2 is its last cell and column 3 is empty.
    EXPECT_NE(f.status.CellItem(tree->index(4, 2, parallel)), nullptr);
    EXPECT_EQ(f.status.CellItem(tree->index(4, 3, parallel)), nullptr);
    f.status.edtCol->setText("15");
    f.status.edtColChange();
    root = tree->index(0, 0);

    // Limit+ of X lights its cell at the next refresh.
    QModelIndex inputs = tree->index(0, 0, tree->index(1, 0, root));
    // Column 5 is the fifth cell of the X inputs. The null check stops the test before the name is
    // read through the pointer.
    ASSERT_NE(f.status.CellItem(inputs.siblingAtColumn(5)), nullptr);
    ASSERT_EQ(f.status.CellItem(inputs.siblingAtColumn(5))->Name, "Limit+");
    // The off state has to come from a refresh, or the lamp could be dark merely because nothing
    // had been read yet.
    ASSERT_TRUE(f.NextRefresh());
    EXPECT_FALSE(f.status.CellItem(inputs.siblingAtColumn(5))->On);
    ASSERT_EQ(f.road->Sim->Control().Command("set X.Limit+ 1"), "ok");
    EXPECT_TRUE(f.Until([&] { return f.status.CellItem(inputs.siblingAtColumn(5))->On; }, 100));

    f.status.edtWidth->setText("130");
    f.status.edtColChange();
    root = tree->index(0, 0);
    // Taken anew like the root, as the change of width goes through the same handler; the old
    // index is used no further.
    inputs = tree->index(0, 0, tree->index(1, 0, root));
    // A double-click on X Out0 sends OUT with the X byte and the LED follows the output.
    const QModelIndex outputs = tree->index(0, 1, tree->index(3, 0, root));
    // The pointer is kept and read again after the double-click, so no new layout may come between
    // here and the last use of out0.
    const TStat* out0 = f.status.CellItem(outputs);
    ASSERT_NE(out0, nullptr);
    ASSERT_EQ(out0->Name, "Out0");
    // The view needs a size and has to be shown and scrolled first, since visualRect gives the
    // place in the viewport that the mouse events are aimed at.
    f.status.resize(1180, 520);
    f.status.QWidget::show();
    f.status.vst->scrollTo(outputs);
    const QPoint at = f.status.vst->visualRect(outputs).center();
    QTest::mouseClick(f.status.vst->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.status.vst->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(f.road->WaitHeard("OUT 0001"));
    EXPECT_TRUE(f.Until([&] { return out0->On; }, 100));
    // Asks the simulator itself, so a lamp that lit only because of the click would not be enough.
    EXPECT_TRUE(f.road->Sim->Axis("X")["out"].toArray().at(0).toInt() != 0);
    SaveMainShot(f.status, "ktr9_iostatus-" + model.substr(4) + ".png");
    // An input cell does not switch.
    f.road->Log();
    // Marks the end of what was heard so far; the OUT of the double-click above is in front of it
    // and must not be counted.
    const size_t heard = f.road->Heard.size();
    QTest::mouseDClick(f.status.vst->viewport(), Qt::LeftButton, {},
                       f.status.vst->visualRect(inputs.siblingAtColumn(5)).center());
    // A command that is answered marks the end: an OUT caused by the double-click would have been
    // heard before it, so the list is complete when the loop runs.
    f.Ask("VER\r");
    for (size_t i = heard; i < f.road->Heard.size(); ++i)
        EXPECT_NE(CommandOf(f.road->Heard[i]).substr(0, 3), "OUT");
}

// The name generator drops the first four characters, "KTR-", because a test name may hold
// letters, digits and underscores only: "KTR-9A" becomes "9A".
INSTANTIATE_TEST_SUITE_P(Ktr9ControlModels, Ktr9ControlLive, ::testing::Values("KTR-9A", "KTR-9B"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

// The status word from the state tags, with the records written by the test.
TEST(Ktr9ControlState, TheRunStateTextFollowsTheStatusWord) {
    for (const char* model : {"KTR-9B", "KTR-9A"}) {
        TLive f(model);
        ASSERT_TRUE(f.road->Ready());
        const bool two = std::string(model) == "KTR-9B";
        // Makes room for tags 0 to 67. Start() is not called, so the records change only by the
        // Store() calls here.
        f.Device().m_Values.Reset(68);
        struct TCase {
            std::vector<int> On; // state tags set to 1, all others 0
            int Text;
            int PgmAxis; // -1 unchanged
        };
        // Tags 24, 25, 26 and 29 are the X states, and 40, 41, 42 and 45 the same for Y, 16
        // higher. Homing and pause each win over a running program, so {25, 26} reads as paused.
        // Homing together with pause, or with tag 29, falls back to text 126. Only a plain program
        // run sets the program axis: 0 for X, 1 for Y, 2 for both.
        const std::vector<TCase> nine = {{{}, 126, -1},
                                         {{24}, TVX_DeviceKTR_9::TextHomeX, -1},
                                         {{24, 25}, TVX_DeviceKTR_9::TextHomeX, -1},
                                         {{25}, 146, 0},
                                         {{26}, TVX_DeviceKTR_9::TextPauseX, -1},
                                         {{25, 26}, TVX_DeviceKTR_9::TextPauseX, -1},
                                         {{40}, TVX_DeviceKTR_9::TextHomeY, -1},
                                         {{24, 40}, TVX_DeviceKTR_9::TextHomeXY, -1},
                                         {{41}, 147, 1},
                                         {{25, 41}, 148, 2},
                                         {{24, 26}, 126, -1},
                                         {{42}, TVX_DeviceKTR_9::TextPauseY, -1},
                                         {{41, 42}, TVX_DeviceKTR_9::TextPauseY, -1},
                                         {{26, 42}, TVX_DeviceKTR_9::TextPauseXY, -1},
                                         {{29}, 130, -1},
                                         {{45}, 130, -1},
                                         {{29, 45}, 130, -1},
                                         {{40, 41}, TVX_DeviceKTR_9::TextHomeY, -1},
                                         {{24, 29}, 126, -1}};
        // The one-axis model has its own texts without an axis name. It ignores the Y tags, so the
        // last case reads as text 126, and it leaves the program axis alone even while tag 25 is
        // set.
        const std::vector<TCase> one = {{{}, 126, -1},   {{24}, 128, -1},     {{24, 25}, 128, -1},
                                        {{25}, 50, -1},  {{26}, 52, -1},      {{25, 26}, 52, -1},
                                        {{29}, 130, -1}, {{24, 29}, 126, -1}, {{40, 41, 42, 45}, 126, -1}};
        for (const TCase& c : two ? nine : one) {
            // All eight state tags are written for each case, those that are off as valid zeros,
            // so nothing of the case before stays behind.
            for (int tag : {24, 25, 26, 29, 40, 41, 42, 45}) {
                TDAQData d{};
                d.State = dsValid;
                d.Value = std::find(c.On.begin(), c.On.end(), tag) != c.On.end() ? 1 : 0;
                f.Device().m_Values.Store(tag, d);
            }
            // 7 is none of the axis values 0 to 2, so it shows whether UpdateControl() wrote the
            // field at all.
            f.Device().m_PgmAxis = 7;
            f.Device().UpdateControl();
            std::string on;
            for (int t : c.On)
                on += std::to_string(t) + " ";
            EXPECT_EQ(f.Label(f.form.lbRunStatus), f.Text(c.Text)) << model << " tags " << on;
            EXPECT_EQ(f.Device().m_PgmAxis, c.PgmAxis < 0 ? 7 : c.PgmAxis) << model << " tags " << on;
        }
        // A state tag without a sample adds no bit; Y tags never touch the one-axis labels.
        TDAQData off{};
        f.Device().m_Values.Store(25, off);
        f.form.lbRealPos->setText("kept");
        f.Device().UpdateControl();
        EXPECT_EQ(f.Label(f.form.lbRunStatus), f.Text(126));
        EXPECT_EQ(f.Label(f.form.lbRealPos), two ? f.Text(161) : "kept");
        // Rotation speed: multiplier 10, speed 1000, 0.72 degrees give 1200; an angle of 0 no number.
        TDAQData speed{};
        speed.State = dsValid;
        speed.Value = 1000;
        // 1000 times the multiplier 10 is 10000 steps a second; at 0.72 degrees that is 7200
        // degrees or 20 turns a second, hence 1200 a minute.
        f.Device().m_Values.Store(64, speed);
        f.road->SetRow(18, "10");
        f.Device().UpdateControl();
        // Only the start of the label is compared, the caption and four digits, so the test does
        // not depend on what follows the X value.
        EXPECT_EQ(f.Label(f.form.lbRotSpd).substr(0, f.Text(TVX_DeviceKTR_9::TextRotationX).size() + 4),
                  f.Text(TVX_DeviceKTR_9::TextRotationX) + "1200");
        f.road->SetRow(103, "0");
        f.Device().UpdateControl();
        // One character after the caption is enough here, as the no-value text is that long.
        EXPECT_EQ(f.Label(f.form.lbRotSpd).substr(0, f.Text(TVX_DeviceKTR_9::TextRotationX).size() + 1),
                  f.Text(TVX_DeviceKTR_9::TextRotationX) + f.Text(161));
        // Looks through the whole label, not just its start, for the text an infinite result would
        // leave.
        EXPECT_EQ(f.Label(f.form.lbRotSpd).find("inf"), std::string::npos);
    }
}

// Fewer records than the 68 tags: what is missing reads as no value and nothing past the list is read.
TEST(Ktr9ControlState, AShortTagListLeavesTheMissingReadoutsAndCells) {
    TLive f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    // Tags 0 to 29 exist, so the X states can be looked up while the Y states from 40 on and the
    // speed at 64 lie beyond the end.
    f.Device().m_Values.Reset(30);
    TDAQData on{};
    on.State = dsValid;
    on.Value = 1;
    f.Device().m_Values.Store(18, on); // X Limit+
    f.Device().UpdateControl();
    EXPECT_EQ(f.Label(f.form.lbLogicPos), f.Text(161));
    EXPECT_EQ(f.Label(f.form.lbRunStatus), f.Text(126));
    f.Device().IOUpdate();
    const auto& lists = f.Device().m_IOStatusList.at(0)->Lists;
    // Tag 18 is inside the short list and lights cell 4 of section 1, the Limit+ of X. The first
    // cell of the Y error section has no record behind it and has to stay dark.
    EXPECT_TRUE(lists[1][4].On);
    EXPECT_FALSE(lists[8][0].On);
}

TEST(Ktr9ControlState, TheSimulatorsRunsGiveTheirStates) {
    TLive f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.Start());
    // A long move, then the end, on both axes.
    for (const char* step :
         {"IXS X0,000F4240\r", "IXS X1,DF000000\r", "IXS Y0,000F4240\r", "IXS Y1,DF000000\r"})
        ASSERT_NE(f.Ask(step), "(no reply)") << step;
    // A start command, the command that ends it, the state text expected in between, and the
    // program axis, where -1 means that the field is not to be touched.
    struct TRun {
        const char* Start;
        const char* Stop;
        int Text;
        int PgmAxis;
    };
    for (const TRun& r : {TRun{"PRG X00\r", "EDP X\r", 146, 0}, TRun{"PRG XY00\r", "EDP XY\r", 148, 2},
                          TRun{"HOM X\r", "OGE X\r", TVX_DeviceKTR_9::TextHomeX, -1}}) {
        // Set again for each run, so the axis left by the run before cannot pass for the new one;
        // homing has to leave the 7 as it is.
        f.Device().m_PgmAxis = 7;
        ASSERT_TRUE(f.Tell(r.Start)) << r.Start;
        // The run state passes, so the clock is tied to the refreshes: at most 20 ms go by between
        // two of them and the state cannot slip through unseen.
        EXPECT_TRUE(f.UntilSeen([&] { return f.Label(f.form.lbRunStatus) == f.Text(r.Text); }, 20))
            << r.Start;
        EXPECT_EQ(f.Device().m_PgmAxis, r.PgmAxis < 0 ? 7 : r.PgmAxis) << r.Start;
        ASSERT_TRUE(f.Tell(r.Stop)) << r.Stop;
        // The stop's end state stays: the clock moves on by whole seconds while the axis slows down.
        EXPECT_TRUE(f.Until([&] { return f.Label(f.form.lbRunStatus) == f.Text(126); }, 2000)) << r.Stop;
    }
}

// ---- max-speed row

class Ktr9ControlSpeed : public ::testing::Test {
protected:
    // Connects without starting the polling worker. The values are an angle of 0.72 degrees and a
    // multiplier of 10 for both axes, on which the RPM figures of the tests are worked out. It can
    // be called again within a test to put the rows back.
    void SetUp() override {
        ASSERT_TRUE(f.road->Ready());
        ASSERT_TRUE(f.road->Connect());
        f.road->SetRow(103, "0.72");
        f.road->SetRow(18, "10");
        f.road->SetRow(18 + 47, "10");
    }
    // The commands the row sent until the marker text.
    std::vector<std::string> Sent() {
        // The marker is sent behind the row's own commands, so once it arrives they have all been
        // heard. An empty result therefore means that nothing was sent, not that it came late.
        f.Device().SendCommand("VER\r", {}, 0);
        std::vector<std::string> got = f.Take("VER");
        // Removes the marker itself, which is the last entry when Take() returns.
        got.pop_back();
        return got;
    }
    TLive f{"KTR-9B"};
};

TEST_F(Ktr9ControlSpeed, WheelAndArrowsStepClampAndConvert) {
    struct TCase {
        int Axis;
        int Step; // menu item 0-2
        int Unit; // menu item 4 RPM, 5 PPS
        const char* Before;
        int Way; // +1 wheel up, -1 wheel down, +2 key up, -2 key down
        std::vector<std::string> Wire;
        const char* After;
    };
    // Menu items 0 to 2 step by 1, 10 and 100 to the next multiple, so 123 goes to 130 or 120,
    // while 120 goes to 110. The result is held within 1 to 8000 and sent even if it did not
    // change. The wire form follows the axis: "n" for X, ",n" for Y, "n,n" for both. In RPM the
    // edit shows turns and the wire carries n * 360 / 60 / 0.72 / 10 cut to a whole number: 300
    // gives 250, and 100 gives 83.
    const std::vector<TCase> cases = {
        {0, 1, 5, "123", +1, {"SPD 130"}, "130"},
        {0, 1, 5, "123", -1, {"SPD 120"}, "120"},
        {0, 1, 5, "120", -1, {"SPD 110"}, "110"},
        {0, 0, 5, "123", +2, {"SPD 124"}, "124"},
        {0, 0, 5, "123", -2, {"SPD 122"}, "122"},
        {1, 2, 5, "250", +1, {"SPD ,300"}, "300"},
        {2, 2, 5, "250", +2, {"SPD 300,300"}, "300"},
        {0, 2, 4, "250", +1, {"SPD 250"}, "300"}, // 300 RPM at 0.72 degrees and x10
        {2, 2, 4, "150", -2, {"SPD 83,83"}, "100"},
        {0, 2, 5, "7990", +1, {"SPD 8000"}, "8000"},
        {0, 2, 5, "8000", +2, {"SPD 8000"}, "8000"},
        {0, 0, 5, "9000", +1, {"SPD 8000"}, "8000"},
        {0, 1, 5, "5", -2, {"SPD 1"}, "1"},
        {0, 0, 5, "0", -1, {"SPD 1"}, "1"},
        {0, 0, 4, "1", -1, {"SPD 1"}, "1"}, // 0.83 pulses: raised to 1
        {0, 0, 4, "1", +2, {"SPD 1"}, "2"}, // 1.6 pulses down to 1, never 0
    };
    for (const TCase& c : cases) {
        f.form.cbbAxis->setCurrentIndex(c.Axis);
        Menu(f.form, c.Step);
        Menu(f.form, c.Unit);
        // The start value goes in last, so nothing that the choice of axis, step or unit does to
        // the edit can alter it.
        f.form.edtMaxSpeed->setText(c.Before);
        // Way 1 and -1 turn the wheel by one notch, 2 and -2 press an arrow key; both have to lead
        // to the same stepping.
        if (c.Way == 1 || c.Way == -1)
            Wheel(f.form.edtMaxSpeed, c.Way * 120);
        else
            QTest::keyClick(f.form.edtMaxSpeed, c.Way > 0 ? Qt::Key_Up : Qt::Key_Down);
        const std::string name = std::string(c.Before) + " way " + std::to_string(c.Way) + " step " +
                                 std::to_string(c.Step) + " unit " + std::to_string(c.Unit);
        // The whole list is compared, so a second command for the same step fails as well as a
        // missing one.
        EXPECT_EQ(Sent(), c.Wire) << name;
        EXPECT_EQ(f.form.edtMaxSpeed->text().toStdString(), c.After) << name;
    }
}

TEST_F(Ktr9ControlSpeed, AMissingDivisorSendsNothingAndSaysWhy) {
    // A step of 100 in RPM, the unit whose conversion divides by the step angle and the
    // multiplier.
    Menu(f.form, 2);
    Menu(f.form, 4); // RPM
    struct TCase {
        int Row;
        const char* Text;
        int Axis;
    };
    // A zero angle, a zero multiplier, one that is no number, and an empty one. The last case
    // selects both axes while only X is bad, so a good Y value must not be sent on its own.
    for (const TCase& c : {TCase{103, "0", 0}, TCase{18, "0", 0}, TCase{18 + 47, "x", 1}, TCase{18, "", 2}}) {
        // Puts back the row that the case before spoiled, so each case has exactly one bad value.
        SetUp();
        f.road->SetRow(c.Row, c.Text);
        f.form.cbbAxis->setCurrentIndex(c.Axis);
        f.form.edtMaxSpeed->setText("250");
        auto said = std::make_shared<std::string>();
        // Has to be arranged before the wheel turns, as the message comes up while that event is
        // handled. The text is shared so that the answering side can still fill it in.
        Ktr9CoreFixture::AnswerNextMessage(said);
        Wheel(f.form.edtMaxSpeed, 120);
        EXPECT_EQ(Sent(), std::vector<std::string>{}) << c.Row << " " << c.Text;
        EXPECT_NE(said->find("Nothing was sent"), std::string::npos) << *said;
        // The edit keeps its old value: a step that was not sent must not look as if it had been.
        EXPECT_EQ(f.form.edtMaxSpeed->text(), "250");
    }
}

TEST(Ktr9ControlSpeedA, NotConnectedTheRowLeavesTheEditAlone) {
    TLive f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    // The precondition of the test: with a link state of 1 the same events would step the value
    // and send it.
    ASSERT_NE(f.Device().LinkState(), 1);
    f.form.edtMaxSpeed->setText("250");
    Wheel(f.form.edtMaxSpeed, 120);
    QTest::keyClick(f.form.edtMaxSpeed, Qt::Key_Up);
    Wheel(f.form.edtMaxSpeed, -120);
    EXPECT_EQ(f.form.edtMaxSpeed->text(), "250");
}

TEST(Ktr9ControlSpeedA, AOneAxisControllerSendsNothingForY) {
    TLive f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Connect());
    f.road->SetRow(103, "0.72");
    f.road->SetRow(18, "10");
    // Y gets a valid multiplier on purpose, so the refusal comes from the model having one axis
    // and not from an unreadable row.
    f.road->SetRow(18 + 47, "10");
    Menu(f.form, 4);
    // Set by code, since the axis box is disabled for the user on this model.
    f.form.cbbAxis->setCurrentIndex(1);
    f.form.edtMaxSpeed->setText("250");
    auto said = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(said);
    Wheel(f.form.edtMaxSpeed, 120);
    f.Device().SendCommand("VER\r", {}, 0);
    // The marker alone is heard, so the wheel sent nothing before it.
    EXPECT_EQ(f.Take("VER"), std::vector<std::string>{"VER"});
    EXPECT_NE(said->find("multiplier of Y"), std::string::npos) << *said;
}

TEST_F(Ktr9ControlSpeed, TheLevelBoxSendsTheLevelAndShowsItsSpeed) {
    // The speed rows count only while row 2 names this unit's address; the end of the test changes
    // it to show that.
    f.road->SetRow(2, QString::number(f.Device().m_UnitAddress).toStdString());
    // Row 24 is the X speed of the level at index 2, and 71 is 24 + 47, the same level for Y.
    f.road->SetRow(71, "2500");
    f.road->SetRow(24, "1800");
    QComboBox* box = f.form.cbbMaxSpeed;
    TSpinEdit* edit = f.form.edtMaxSpeed;
    const QColor silver(192, 192, 192), white(255, 255, 255);
    struct TCase {
        int Axis;
        int Level;
        const char* Wire;
        const char* Shown;
    };
    // The box counts from 0 and the wire from 1, so index 2 goes out as level 3. While a level is
    // chosen the speed belongs to the controller, so the edit is read-only and silver.
    for (const TCase& c :
         {TCase{1, 2, "SSM Y3", "2500"}, TCase{0, 2, "SSM X3", "1800"}, TCase{2, 0, "SSM XY1", "1"}}) {
        f.form.cbbAxis->setCurrentIndex(c.Axis);
        box->setCurrentIndex(c.Level);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is raised by hand.
        emit box->activated(c.Level);
        EXPECT_EQ(Sent(), std::vector<std::string>{c.Wire});
        EXPECT_EQ(edit->text().toStdString(), c.Shown);
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->palette().color(QPalette::Base), silver);
    }
    // Index 4 is the entry for a free speed: it sends nothing, makes the edit writable and white
    // again, and leaves the last value, "1", standing.
    f.form.cbbAxis->setCurrentIndex(1);
    box->setCurrentIndex(4);
    emit box->activated(4);
    EXPECT_EQ(Sent(), std::vector<std::string>{});
    EXPECT_EQ(edit->text(), "1");
    EXPECT_FALSE(edit->isReadOnly());
    EXPECT_EQ(edit->palette().color(QPalette::Base), white);
    // The refresh shows the level without sending; another unit's rows change nothing.
    box->setCurrentIndex(2);
    f.Device().RefreshSpeedCombos();
    EXPECT_EQ(edit->text(), "2500");
    // With another address in row 2 the speed rows are no longer this unit's, so neither the
    // choice nor the refresh may write to the edit.
    f.road->SetRow(2, "99");
    box->setCurrentIndex(4);
    emit box->activated(4);
    f.Device().RefreshSpeedCombos();
    EXPECT_EQ(edit->text(), "2500");
    EXPECT_EQ(Sent(), std::vector<std::string>{});
}

// ---- set-up and enabling

TEST(Ktr9ControlPanel, TheSetUpFollowsTheDeviceAndTheEnablingItsModel) {
    for (const char* model : {"KTR-9A", "KTR-9B"}) {
        TLive f(model);
        ASSERT_TRUE(f.road->Ready());
        TfrmControl& form = f.form;
        const bool two = std::string(model) == "KTR-9B";
        EXPECT_EQ(form.nbRunMode->currentIndex(), 0);
        ASSERT_EQ(form.rgRunMode->Count(), 3);
        EXPECT_EQ(form.rgRunMode->Columns(), 3);
        EXPECT_EQ(form.rgRunMode->ItemIndex(), 0);
        EXPECT_EQ(form.rgRunMode->Item(2)->text().toStdString(), f.Text(38));
        EXPECT_EQ(form.lbNode->text(), "1");
        // The range of a signed 24-bit number, from -2^23 to 2^23 - 1. The tool tip has to give
        // the same limits.
        EXPECT_EQ(form.edtPos->MinValue(), -8388608);
        EXPECT_EQ(form.edtPos->MaxValue(), 8388607);
        EXPECT_EQ(form.edtPos->toolTip(), "-8388608~8388607");
        for (TSpinEdit* e : {form.edtAccelTime, form.edtDecelTime, form.edtStartSpeed, form.edtMaxSpeed}) {
            EXPECT_EQ(e->MinValue(), 1);
            EXPECT_EQ(e->MaxValue(), 8000);
            EXPECT_EQ(e->toolTip(), "1~8000");
        }
        // The action pointers are kept and read again after the second set-up, so that set-up has
        // to reuse the actions and not replace them.
        const QList<QAction*> menu = form.btnSpeedUp2->menu()->actions();
        EXPECT_TRUE(menu[2]->isChecked() && menu[5]->isChecked());
        // A device switched to RPM and x 10 is marked so when the panel is set up again.
        Menu(form, 1);
        Menu(form, 4);
        EXPECT_EQ(form.pnlMaxSpeed->text().toStdString(), f.Text(344));
        // Detaching first makes the next call a full set-up. The step and the unit are kept in the
        // device, which is why the marks can come back from it.
        form.setMotionBase(nullptr);
        form.setMotionBase(f.road->Device);
        EXPECT_TRUE(menu[1]->isChecked() && menu[4]->isChecked());
        EXPECT_EQ(form.pnlMaxSpeed->text().toStdString(), f.Text(344));
        EXPECT_EQ(f.Device().m_OptionSel2, 1);
        EXPECT_FALSE(f.Device().m_SpeedPPS);

        // Enabled first and then disabled, so the second pass has to undo the first.
        for (bool on : {true, false}) {
            form.activate(on);
            EXPECT_EQ(form.cbbAxis->isEnabled(), two && on) << model << on;
            // Follows the model alone and not the enabling, unlike the axis box in the line
            // before.
            EXPECT_EQ(form.cbbAxisInpo->isEnabled(), two) << model << on;
            // These four stay disabled in both passes, whatever the argument and the model.
            for (QWidget* w :
                 std::vector<QWidget*>{form.btnServoOn, form.btnBroad, form.btnEMGStop, form.btnSpeedUp1})
                EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
            for (QWidget* w : std::vector<QWidget*>{
                     form.btnJogCW, form.btnHomeGo, form.rgRunMode, form.edtPos, form.btnSpeedUp2,
                     form.btnPosMinusRun, form.cbbPosMode, form.edtMaxSpeed, form.cbbMaxSpeed, form.btnReset})
                EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString() << on;
            EXPECT_EQ(form.btnHomeGo->toolTip().toStdString(), f.Text(128));
            EXPECT_EQ(form.btnHomeOption->toolTip().toStdString(), f.Text(183));
            // A cache key of 0 belongs to a null icon, so this checks that the button has a
            // picture.
            EXPECT_EQ(form.btnJogCW->icon().cacheKey() != 0, true);
        }
        // Without a property list the text is empty, so the comparison fails and names the model
        // instead of reading through a null pointer.
        EXPECT_EQ(f.road->Host.Plugin->PropList ? std::string((*f.road->Host.Plugin->PropList)[1]->Value)
                                                : "",
                  model);
    }
}

TEST(Ktr9ControlProgramPanel, AProgramNotInStepCanBeEditedAndTransferredButNotRun) {
    TLive f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    TfrmProgram form;
    form.setLocals(&f.road->Texts, "");
    form.setMotionBase(f.road->Device);
    form.resize(900, 600);
    // isVisible() is true only if the parents are shown as well, so without this each visibility
    // check below would read false.
    form.QWidget::show();
    ASSERT_EQ(f.Device().m_ModelName, "KTR-9A") << "an unconnected unit starts as the one-axis model";
    EXPECT_FALSE(form.pnlInputCmd->isVisible());
    // The model chosen in the window's own box, and back again.
    for (const auto& [key, model, input] : {std::tuple{Qt::Key_Up, "KTR-9B", true},
                                            std::tuple{Qt::Key_Down, "KTR-9A", false},
                                            std::tuple{Qt::Key_Up, "KTR-9B", true}}) {
        QTest::keyClick(form.cbbModel, key);
        ASSERT_EQ(f.Device().m_ModelName, model);
        EXPECT_EQ(form.pnlInputCmd->isVisible(), input) << model;
        if (input) {
            EXPECT_TRUE(form.btnRegister->isVisible()) << model;
        }
    }
    EXPECT_FALSE(form.btnCalculator->isVisible());
    // Not connected: the transfer buttons keep their state, the model can be chosen.
    f.Device().m_RunStep_X = 3;
    // Disabled by hand, so that the check below can only pass if activate(false) enables the box
    // itself.
    form.cbbModel->setEnabled(false);
    form.activate(false);
    EXPECT_FALSE(form.btnUpload->isEnabled());
    EXPECT_TRUE(form.cbbModel->isEnabled());
    // The 3 set above has to be gone: switching the panel off also clears the step mark of the X
    // program.
    EXPECT_EQ(f.Device().m_RunStep_X, -1);
    ASSERT_TRUE(f.road->Connect());
    struct TCase {
        bool Online;
        bool Enabled;
        bool Transfer; // upload and download
        bool Run;      // the five run buttons
    };
    // Transfer is allowed exactly while offline, whatever the enabling; running needs both online
    // and enabled. The edit buttons stay enabled in all four cases, and the program axis box
    // follows the enabling alone.
    for (const TCase& c : {TCase{false, true, true, false}, TCase{false, false, true, false},
                           TCase{true, true, false, true}, TCase{true, false, false, false}}) {
        // Has to be set before activate(), which reads it to decide between the transfer and the
        // run buttons.
        f.Device().m_PgmOnline = c.Online;
        form.activate(c.Enabled);
        const std::string name =
            std::string(c.Online ? "online" : "offline") + (c.Enabled ? " enabled" : " disabled");
        EXPECT_EQ(form.btnUpload->isEnabled(), c.Transfer) << name;
        EXPECT_EQ(form.btnDownload->isEnabled(), c.Transfer) << name;
        for (QToolButton* run : {form.btnRun, form.btnStep, form.btnPause, form.btnStop, form.btnSeqRun})
            EXPECT_EQ(run->isEnabled(), c.Run) << name << " " << run->objectName().toStdString();
        for (QToolButton* edit : {form.btnDel, form.btnClear, form.btnOpen, form.btnSave})
            EXPECT_TRUE(edit->isEnabled()) << name << " " << edit->objectName().toStdString();
        EXPECT_EQ(form.cbbPgmAxis->isEnabled(), c.Enabled) << name;
        EXPECT_TRUE(form.vst->isEnabled());
        EXPECT_TRUE(form.btnRegister->isVisible());
    }
    // Back to offline, so that the status line is checked, and the picture taken, for the state
    // the test is about.
    f.Device().m_PgmOnline = 0;
    form.activate(true);
    EXPECT_EQ(form.lbOperStatus->text().toStdString(), f.Text(291));
    SaveMainShot(form, "ktr9_program-panel-9B.png");
}

} // namespace
