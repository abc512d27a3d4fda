// Edits of a card's axis page: each row's card call, values that are no register value, a card that
// refuses, the S-curve choice, a refused edit in the real property grid, and the reports of two cards
// each to the closure registered for its node.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "CardHost.h"
#include "CardLinkConst.h"
#include "ClsValueList.h"
#include "ktr4qcard.h"

using namespace CardLink;

namespace {

// Index of row k in an axis's block on the page. Blocks are 18 rows apart and the first starts at
// 2, so Row(2, 0) is 38 and Z's drive speed, 8 rows further, is the 46 used below.
constexpr int Row(int axis, int k) {
    return AxisPageFirst + AxisRows * axis + k;
}

// Gives a test one connected card with its axis page selected. SetUp empties the log last, so that
// Writes() starts without the accesses made by probing and connect.
class CardParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Host.Loaded());
        Host.AddCardNodes();
        ASSERT_TRUE(Host.Connect());
        Page = &Host.Show(Host.Nodes[0]);
        ASSERT_EQ(Page->count, AxisPageRows);
        Host.Model.logEnable(1);
        Host.Model.logClear();
    }

    KTR4QMODEL_AXIS Axis(int axis) {
        KTR4QMODEL_AXIS a{};
        // EXPECT and not ASSERT, because ASSERT works only in functions that return void; after a
        // failed read the zeroed record is returned.
        EXPECT_EQ(Host.Model.axisState(0, axis, &a), 0);
        return a;
    }

    // The register writes since the log was last cleared, as (offset, value).
    std::vector<std::pair<uint32_t, uint32_t>> Writes() {
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (uint32_t i = 0; i < Host.Model.logCount(); ++i) {
            KTR4QMODEL_ACCESS e{};
            Host.Model.logEntry(i, &e);
            if (e.kind == KTR4QMODEL_LOG_WRITE && e.space == 1)
                writes.emplace_back(e.offset, e.value);
        }
        return writes;
    }

    TCardHost Host{std::vector<uint16_t>{0}};
    TPropList* Page = nullptr;
};

// Edits one row at a time and reads the matching field back from the model. The values lean on the
// limits, such as both ends of the 32-bit range for the two counters, and " +1000 " shows that
// outer blanks and a plus sign are accepted. Pulse and end point both land in pulses, so they are
// tried on different axes.
TEST_F(CardParamTest, EachRowWritesItsRegister) {
    using TField = int64_t (*)(const KTR4QMODEL_AXIS&);
    const struct {
        int Axis, K;
        const char* Text;
        TField Field;
        int64_t Expected;
    } cases[] = {
        {0, arRange, "400000", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.range; }, 400000},
        {1, arAcAc, "250", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.jerk; }, 250},
        {2, arDcAc, "77", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.decJerk; }, 77},
        {3, arAcc, "300", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.acc; }, 300},
        {0, arDec, "350", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.dec; }, 350},
        {1, arStartSpeed, "120", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.startSpeed; }, 120},
        {2, arDriveSpeed, "65535", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.driveSpeed; }, 65535},
        {3, arPulse, "123456", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.pulses; }, 123456},
        {0, arEndPoint, "654321", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.pulses; }, 654321},
        {1, arCenter, "-20", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.centre; }, -20},
        {2, arDecPoint, "4000", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.decPoint; }, 4000},
        {3, arLpCounter, "-2147483648", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.logical; },
         INT32_MIN},
        {0, arEpCounter, "2147483647", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.encoder; },
         INT32_MAX},
        {1, arCompPlus, " +1000 ", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.compPlus; }, 1000},
        {2, arCompMinus, "-1000", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.compMinus; }, -1000},
        {3, arAccOffset, "16", [](const KTR4QMODEL_AXIS& a) -> int64_t { return a.accOffset; }, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string((*Page)[Row(c.Axis, c.K)]->Name) + " of axis " + std::to_string(c.Axis));
        EXPECT_EQ(Host.Edit(Row(c.Axis, c.K), c.Text), crSuccess);
        EXPECT_EQ(c.Field(Axis(c.Axis)), c.Expected);
    }
    // Only the four speed rows report their edits, with (row, 2).
    const std::vector<std::pair<int, int>> reports = {
        {Row(3, arAcc), 2}, {Row(0, arDec), 2}, {Row(1, arStartSpeed), 2}, {Row(2, arDriveSpeed), 2}};
    // The order is that of the cases: acceleration on U, deceleration on X, start speed on Y and
    // drive speed on Z.
    EXPECT_EQ(Host.ParamChanges, reports);
}

// Checks the raw register traffic behind one edit. The axis word of Z is 0x100 << 2 = 0x400, and
// with the code 0x05 added the command written is 0x405; the value must be written before it.
TEST_F(CardParamTest, ZDriveSpeedCallsTheSpeedSetterOfZ) {
    EXPECT_EQ(Host.Edit(46, "2500"), crSuccess);
    // ktr4qcard_set_speed(0, 0x400, 2500): the low data register, then Z's code 0x05.
    const std::vector<std::pair<uint32_t, uint32_t>> writes = {{12, 2500}, {0, 0x405}};
    EXPECT_EQ(Writes(), writes);
    EXPECT_EQ(Axis(2).driveSpeed, 2500);
    EXPECT_EQ(Host.ParamChanges, (std::vector<std::pair<int, int>>{{46, 2}}));
}

// Covers text that is no whole decimal number and numbers that do not fit. For the speed row 70000
// is too large, while 65535 is accepted above; for the range row the two numbers lie one beyond
// each end of a signed 32-bit value. The twenty-digit number does not even fit 64 bits.
TEST_F(CardParamTest, ValuesThatAreNoRegisterValueAreRefused) {
    const struct {
        int Index;
        const char* Text;
    } cases[] = {
        {46, "12a"},
        {46, "1.5"},
        {46, ""},
        {46, "  "},
        {46, "70000"},
        {46, "-1"},
        {46, "0x10"},
        {46, "1e3"},
        {46, "+"},
        {46, "99999999999999999999"},
        {Row(0, arRange), "2147483648"},
        {Row(0, arRange), "-2147483649"},
        {Row(0, arRange), "8e5"},
        {Row(1, arLpCounter), "5 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Index) + " \"" + c.Text + "\"");
        // Emptied for each case, so that the single report expected below belongs to this edit.
        Host.ParamChanges.clear();
        EXPECT_EQ(Host.Edit(c.Index, c.Text), crInputError);
        EXPECT_TRUE(Writes().empty()) << "nothing reaches the card";
        // A refused speed edit is still reported, with 0 in place of 2. For the other rows this
        // loop leaves the reports unchecked.
        if (c.Index == 46) {
            EXPECT_EQ(Host.ParamChanges, (std::vector<std::pair<int, int>>{{46, 0}}));
        }
    }
    // The values the axes had after connect, so no refused edit came through in part.
    EXPECT_EQ(Axis(2).driveSpeed, 4000);
    EXPECT_EQ(Axis(0).range, 800000u);
}

TEST_F(CardParamTest, AValueTheCardRefusesAnswersInputError) {
    // Closed directly in the library while the plug-in still counts the card as connected, so the
    // value passes the text check and the refusal comes from the card call.
    ASSERT_EQ(ktr4qcard_close(0), KTR4Q_OK); // the card's calls now answer 13
    EXPECT_EQ(Host.Edit(46, "2500"), crInputError);
    EXPECT_EQ(Host.ParamChanges, (std::vector<std::pair<int, int>>{{46, 0}}));
    EXPECT_EQ(Host.Edit(Row(0, arRange), "400000"), crInputError);
    EXPECT_EQ(Host.Pick(Row(0, arSCurve), 1), crInputError);
}

TEST_F(CardParamTest, SCurveChoiceSwitchesWR3) {
    const int x = Row(0, arSCurve), u = Row(3, arSCurve);
    EXPECT_EQ(Host.Pick(x, 1), crSuccess);
    // The two axes are switched in turn and both read back, so that a pick which touched the wrong
    // axis or cleared both would show.
    EXPECT_EQ(Axis(0).wr3, 4);
    EXPECT_EQ(Axis(3).wr3, 0);
    EXPECT_EQ(Host.Pick(u, 1), crSuccess);
    EXPECT_EQ(Host.Pick(x, 0), crSuccess);
    EXPECT_EQ(Axis(0).wr3, 0) << "OFF ends the S-curve";
    EXPECT_EQ(Axis(3).wr3, 4);
    // The picks above did write, so the log is emptied before the choices that must not: 2 and -1
    // lie outside the choices 0 and 1.
    Host.Model.logClear();
    EXPECT_EQ(Host.Pick(x, 2), crInputError);
    EXPECT_EQ(Host.Pick(x, -1), crInputError);
    EXPECT_TRUE(Writes().empty());
    // A typed text on the row is no pick.
    EXPECT_EQ(Host.Edit(x, "ON"), crSuccess);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(CardParamTest, CategoriesPciIdAndOtherChangeTypesWriteNothing) {
    // Row 1 is the PCI ID; 2, 20, 38 and 56 are the headings of the four axes, 18 rows apart.
    for (int index : {0, 1, 2, 20, 38, 56})
        EXPECT_EQ(Host.Edit(index, "9"), crSuccess) << index;
    for (TPropChangeType type : {pcValueButton, pcDoubleClick, pcListOpening})
        EXPECT_EQ(Host.Pin->PropertyChange((*Page)[46], 46, type, nullptr), crSuccess);
    // The item is null here, so the index has to be checked before the item is used; AxisPageRows
    // is one past the last row.
    EXPECT_EQ(Host.Pin->PropertyChange(nullptr, AxisPageRows, pcTextCommitted, nullptr), crSuccess);
    EXPECT_EQ(Host.Pin->PropertyChange(nullptr, -1, pcTextCommitted, nullptr), crSuccess);
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(Host.ParamChanges.empty());
}

// Plain function for the grid's change event, which hands over the object pointer first; it is
// cast back to the plug-in and the call passed on.
TPropChangeResult ToPlugIn(void* pin, TPropValue* item, int index, TPropChangeType type, void* buff) {
    return static_cast<TPinzQV*>(pin)->PropertyChange(item, index, type, buff);
}

TEST_F(CardParamTest, TheGridKeepsTheOldValueOfARefusedEdit) {
    QWidget window;
    window.resize(360, 600);
    // The window is the parent and deletes the grid, so there is no delete here.
    auto* grid = new TClsValueList(&window);
    grid->setGeometry(0, 0, 360, 600);
    grid->OnChangeProp = TPropChangeEvent{&ToPlugIn, Host.Pin};
    // The grid works on the plug-in's own list, which is why the tests below read the outcome from
    // Page.
    grid->SetItem(Page, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    grid->SetItemIndex(46);
    grid->repaint();
    QCoreApplication::processEvents();
    auto* editor = grid->findChild<QLineEdit*>("edtValue");
    ASSERT_NE(editor, nullptr);
    // The row's text and the register start apart: the page shows 1000 while the model's axis
    // holds 4000, so both are checked after each edit.
    ASSERT_EQ(editor->text(), "1000");

    // With the old text selected, the typed keys replace it instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "25x0");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_STREQ((*Page)[46]->Value, "1000") << "the grid keeps the old value";
    EXPECT_EQ(Axis(2).driveSpeed, 4000);

    editor->selectAll();
    QTest::keyClicks(editor, "2500");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_STREQ((*Page)[46]->Value, "2500");
    EXPECT_EQ(Axis(2).driveSpeed, 2500);
    grid->Clear();
}

// A device's own report closure, registered for its card's node.
struct TReportRecorder {
    // The closure is bound to this recorder, so the recorder has to stay in place while reports
    // can come.
    TCardParamChangeEvent Closure() {
        return MakeClosure<TCardParamChangeEvent, &TReportRecorder::Heard>(this);
    }
    int Heard(int index, int result) {
        Reports.emplace_back(index, result);
        return 1;
    }
    std::vector<std::pair<int, int>> Reports;
};

// The host's general closure is registered first, without a node, by AddCardNodes; the two
// closures here are then registered for one node each. A report must reach just the recorder of
// the card whose page was edited.
TEST(CardParamReports, EachCardReportsToTheClosureRegisteredForItsNode) {
    TCardHost host{std::vector<uint16_t>{0, 1}};
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    ASSERT_EQ(host.Nodes.size(), 2u);
    ASSERT_TRUE(host.Connect());
    TReportRecorder first, second;
    TCardParamChangeEvent closures[2] = {first.Closure(), second.Closure()};
    for (int i = 0; i < 2; ++i)
        host.Send(CodeParamChange, host.Nodes[size_t(i)], nullptr, {}, &closures[i]);
    host.Show(host.Nodes[0]);
    EXPECT_EQ(host.Edit(Row(0, arAcc), "300"), crSuccess);
    // Edits go to the page last selected, so the card has to be shown before its row is changed.
    host.Show(host.Nodes[1]);
    EXPECT_EQ(host.Edit(Row(1, arDec), "200"), crSuccess);
    // Refused edits follow the same path, which gives the second recorder a 2 and then a 0 for the
    // same row.
    EXPECT_EQ(host.Edit(Row(1, arDec), "no value"), crInputError);
    EXPECT_EQ(first.Reports, (std::vector<std::pair<int, int>>{{Row(0, arAcc), 2}}));
    EXPECT_EQ(second.Reports, (std::vector<std::pair<int, int>>{{Row(1, arDec), 2}, {Row(1, arDec), 0}}));
    EXPECT_TRUE(host.ParamChanges.empty()) << "a card with its own closure reports to it alone";
    // A reconnect keeps every card's own closure.
    host.Disconnect();
    ASSERT_TRUE(host.Connect());
    host.Show(host.Nodes[0]);
    EXPECT_EQ(host.Edit(Row(2, arStartSpeed), "50"), crSuccess);
    // The first recorder goes from one report to two, while the second keeps the two it had.
    EXPECT_EQ(first.Reports.size(), 2u);
    EXPECT_EQ(second.Reports.size(), 2u);
}

} // namespace
