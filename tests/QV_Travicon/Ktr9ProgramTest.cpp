// The Program window of a KTR-9A/9B: the list's texts and painting, the step editor and its range
// line, Input, the clipboard, insert and remove, the drop of dragged rows and the column click, on
// the real window against qvsim-ktr9. After every online edit the simulator's 64 steps of each axis
// equal the program in memory.
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "ClsMotionTree.h"
#include "ClsProgramTree.h"
#include "ClsValueList.h"
#include "FormIOControl.h"
#include "FormProgram.h"
#include "Ktr9Fixture.h"
#include "MainHost.h"
#include "QVFormat.h"

namespace {

using TStep = TVX_DeviceKTR_9::TProgData;

class TProgramRig : public Ktr9CoreFixture {
public:
    explicit TProgramRig(const std::string& model) : Ktr9CoreFixture(model) {
        if (!road->Ready())
            return;
        program.setLocals(&road->Texts, "");
        program.setMotionBase(road->Device);
        if (model == "KTR-9B") {
            program.cbbModel->setCurrentIndex(0);
            Device().ModelChange();
            Device().SetProgramPanel(program.Panel());
        }
        program.activate(true);
        program.show(true);
        program.resize(1600, 700);
        program.QWidget::show();
        Device().m_CommState = 1;
        Device().m_OnCommState = MakeClosure<TDeviceCommState, &TProgramRig::CommState>(this);
    }
    ~TProgramRig() { Device().m_OnCommState = {}; }
    void CommState(int state, TMotionBase*) { states.push_back(state); }

    TStep& Step(int n) { return *Device().m_ProgDataList[n]; }
    void Set(int n, char axis, int cmd, std::vector<int> params) {
        TStep& s = Step(n);
        (axis == 'X' ? s.XCmd : s.YCmd) = cmd;
        params.resize(TVX_DeviceKTR_9::ParamCount, 0);
        for (int i = 0; i < TVX_DeviceKTR_9::ParamCount; ++i)
            (axis == 'X' ? s.XParams : s.YParams)[i] = params[size_t(i)];
    }
    // Row n: X "REP n+1", Y "OTP 10n" (every row tells where it came from).
    void Numbered() {
        for (int n = 0; n < 64; ++n) {
            Set(n, 'X', 9, {n + 1});
            Set(n, 'Y', Device().IsTwoAxis() ? 7 : 0, {Device().IsTwoAxis() ? 10 * n : 0});
        }
    }
    // The row a step came from (its number), -1 empty, -2 anything else.
    int Origin(int n, char axis) {
        const TStep& s = Step(n);
        const int cmd = axis == 'X' ? s.XCmd : s.YCmd;
        const int v = (axis == 'X' ? s.XParams : s.YParams)[0];
        if (cmd == 0)
            return -1;
        if (axis == 'X' && cmd == 9)
            return v - 1;
        if (axis == 'Y' && cmd == 7 && v % 10 == 0)
            return v / 10;
        return -2;
    }
    void ExpectControllerEqualsMemory(const std::string& what) {
        EXPECT_EQ(road->Program("X"), Memory('X')) << what;
        if (Device().IsTwoAxis()) {
            EXPECT_EQ(road->Program("Y"), Memory('Y')) << what;
        }
    }
    bool Idle() {
        return WaitUntil([&] { return Device().m_PgmCmd == 0; }, 60000);
    }
    // The program in memory the controller's, the read cycle running.
    bool Online() {
        if (!road->Run(100) || !InStep())
            return false;
        ExpectControllerEqualsMemory("in step");
        return Idle();
    }
    // Rows selected, the focus on a cell of the first one.
    void Select(const std::vector<int>& rows, int column) {
        TProgramTree* list = program.vst;
        list->SelectRows(rows);
        list->selectionModel()->setCurrentIndex(list->model()->index(rows.front(), column),
                                                QItemSelectionModel::NoUpdate);
    }
    QPoint Centre(int row, int column) {
        return program.vst->visualRect(program.vst->model()->index(row, column)).center();
    }
    std::string Text(int n) const { return road->Texts[n]; }
    std::string Cell(int row, int column) { return program.vst->CellText(row, column).toStdString(); }
    TPropValue* Row(int i) { return Device().m_OwnItems[i]; }
    // The step editor's grid worked by mouse and keys.
    void Commit(int i, const std::string& value) { TGridUser{program.Grid}.Commit(i, value); }
    void Pick(int i, int item) { TGridUser{program.Grid}.Pick(i, item); }
    void DoubleClick(int i) { TGridUser{program.Grid}.DoubleClick(i); }
    std::vector<std::string> StepWrites() {
        road->Log();
        std::vector<std::string> writes;
        for (const std::string& c : road->Commands())
            if (c.rfind("IXS", 0) == 0)
                writes.push_back(c);
        return writes;
    }

    TfrmProgram program;
    std::vector<int> states;
};

// ---- list texts

TEST(Ktr9ProgramList, EveryCommandShowsItsMnemonicAndFieldsAndEndIsBoldInItsOwnColumn) {
    TProgramRig f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_EQ(f.program.vst->RowCount(), 64) << "the program window's list has the program's rows";
    ASSERT_EQ(f.program.vst->ColumnCount(), 3);
    QAbstractItemModel* model = f.program.vst->model();
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toStdString(), "X Program");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString().toStdString(), "Y Program");
    struct TCase {
        int Cmd;
        std::vector<int> Params;
        const char* Text;
    };
    const TCase cases[] = {
        {1, {1000, 0, 0, 0, 0}, "ABS [Pos:1000 pulse], [Speed: 1], [Timer: 0], [End Pulse: 0], [Both: 0]"},
        {2, {-5, 3, 3, 1, 1}, "INC [Pos:-5 pulse], [Speed: 4], [Timer: 3], [End Pulse: 1], [Both: 1]"},
        {3, {}, "NOP"},
        {4, {0, 0}, "HOM [End Pulse:Off], [Both: 0]"},
        {5, {3, 12}, "IJP [Input Port:3 port], [Step:12 step]"},
        {6, {2, 1}, "OUT [Output Port:2 port], [OnOff:On]"},
        {7, {1000}, "OTP [Time:1000 msec]"},
        {8, {5}, "JMP [Step Number:5 Step]"},
        {9, {10}, "REP [Cnt:10 count]"},
        {10, {}, "RPE"},
        {11, {250}, "TIM [On Time:250 msec]"},
        {12, {}, "END"},
        {0, {}, " "},
    };
    int n = 0;
    for (const TCase& c : cases) {
        f.Set(n, 'X', c.Cmd, c.Params);
        f.Set(n + 20, 'Y', c.Cmd, c.Params); // the same in the Y column, its X step empty
        ++n;
    }
    f.Set(40, 'X', 13, {}); // a code outside the table
    n = 0;
    for (const TCase& c : cases) {
        EXPECT_EQ(f.Cell(n, 0), std::to_string(n));
        EXPECT_EQ(f.Cell(n, 1), c.Text) << c.Cmd;
        EXPECT_EQ(f.Cell(n + 20, 2), c.Text) << c.Cmd;
        EXPECT_EQ(f.Cell(n + 20, 1), " ") << "an empty X step beside a Y step";
        ++n;
    }
    EXPECT_EQ(f.Cell(40, 1), "");
    // END bold in its own column only.
    f.Set(30, 'X', 12, {});
    f.Set(30, 'Y', 3, {});
    for (int column = 0; column < 3; ++column) {
        QFont font;
        f.Device().PaintText(30, column, font);
        EXPECT_EQ(font.bold(), column == 1) << column;
    }
    // A position in pulses while not in step, in user units once it is (1000 pulses per unit).
    f.Device().m_Scale_X = 0.001;
    f.Device().m_digit_X = 1000;
    f.Set(50, 'X', 1, {20050, 2});
    EXPECT_EQ(f.Cell(50, 1), "ABS [Pos:20050 pulse], [Speed: 3], [Timer: 0], [End Pulse: 0], [Both: 0]");
    f.Device().m_PgmOnline = 1;
    EXPECT_EQ(f.Cell(50, 1), "ABS [Pos:20.050 pulse], [Speed: 3], [Timer: 0], [End Pulse: 0], [Both: 0]");
    // A Y scale of 0 shows raw pulses whatever X holds.
    f.Device().m_Scale_Y = 0;
    f.Device().m_digit_Y = 5;
    f.Set(50, 'Y', 2, {777});
    EXPECT_EQ(f.Cell(50, 2), "INC [Pos:777 pulse], [Speed: 1], [Timer: 0], [End Pulse: 0], [Both: 0]");
}

// ---- step editor

std::string Describe(const TPropValue& r) {
    std::string s = std::to_string(int(r.Kind)) + ":" + r.Name;
    if (r.Kind == ptEdit)
        s += "=" + std::string(r.Value) + "[" + r.Min + ".." + r.Max + "]" + r.Unit;
    else if (r.List)
        s += "#" + std::to_string(r.ItemIndex) + "/" + std::to_string(r.List->size());
    return s;
}

TEST(Ktr9ProgramEditor, EveryCommandGivesItsRowsWithTheirDefaultsAndTheRangeLineFollowsTheRow) {
    TProgramRig f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    const std::vector<std::string> expected[13] = {
        {},
        {"3:Position=1000[-8388608..8388607]pulse", "4:Speed Level#0/4", "4:Timer Level#0/4",
         "4:End Pulse#0/2", "4:Both#0/2"},
        {"3:Position=1000[-8388608..8388607]pulse", "4:Speed Level#0/4", "4:Timer Level#0/4",
         "4:End Pulse#0/2", "4:Both#0/2"},
        {},
        {"12:End Pulse#0/2", "4:Both#0/2"},
        {"3:Input Port=0[0..24]port", "3:Step Number=0[0..63]step"},
        {"3:Output Port=0[0..10]port", "12:OFF/ON#0/2"},
        {"3:On Time=1000[0..65535]msec"},
        {"3:Step Number=0[0..63]Step"},
        {"3:Repeat Count=10[1..255]count"},
        {},
        {"3:On Time=1000[0..65535]msec"},
        {},
    };
    f.Select({5}, 1);
    ASSERT_EQ(f.Device().m_CurStep, 5);
    EXPECT_EQ(std::string(f.Row(1)->Value), "5");
    for (int c = 0; c < 13; ++c) {
        f.Pick(3, c); // a new command shows its defaults
        ASSERT_EQ(f.Device().m_OwnItems.count, 4 + int(expected[c].size())) << c;
        EXPECT_EQ(std::string(f.Row(2)->Name), "Program");
        EXPECT_EQ(f.Row(3)->ItemIndex, c);
        EXPECT_EQ(f.Row(3)->List->size(), 13u);
        for (size_t i = 0; i < expected[c].size(); ++i)
            EXPECT_EQ(Describe(*f.Row(4 + int(i))), expected[c][i]) << c;
        EXPECT_EQ(f.Step(5).XCmd, c);
    }
    EXPECT_EQ(f.Device().m_PgmModified, 1) << "offline the change only marks the program";
    // A stored step's values; a code outside the table shows as an empty step.
    f.Set(7, 'X', 5, {3, 12});
    f.Set(8, 'X', 13, {});
    f.Select({7}, 1);
    EXPECT_EQ(std::string(f.Row(4)->Value), "3");
    EXPECT_EQ(std::string(f.Row(5)->Value), "12");
    f.Select({8}, 1);
    EXPECT_EQ(f.Row(3)->ItemIndex, 0);
    EXPECT_EQ(f.Row(3)->ShownText(), "None");
    EXPECT_EQ(f.Device().m_OwnItems.count, 4);
    // The range line.
    const std::string t = f.Text(345);
    QLabel* range = f.program.lbRangeDisp;
    f.Select({7}, 1);
    f.program.Grid->SetItemIndex(4);
    EXPECT_EQ(range->text().toStdString(), t + " 0 ~ 24 port");
    f.program.Grid->SetItemIndex(3);
    EXPECT_EQ(range->text().toStdString(), "") << "the command row";
    f.Set(9, 'X', 9, {10});
    f.Select({9}, 1);
    f.program.Grid->SetItemIndex(4);
    EXPECT_EQ(range->text().toStdString(), t + " 1 ~ 255 count");
    f.Set(10, 'X', 1, {1000});
    f.Select({10}, 1);
    f.program.Grid->SetItemIndex(4);
    EXPECT_EQ(range->text().toStdString(), t + " -8388608 ~ 8388607 pulse");
    f.Device().m_PgmOnline = 1;
    f.Device().m_Scale_X = 0.001;
    f.Device().m_digit_X = 1000;
    f.program.Grid->SetItemIndex(5);
    f.program.Grid->SetItemIndex(4);
    EXPECT_EQ(range->text().toStdString(), t + " -8388.608 ~ 8388.607 pulse");
    f.program.Grid->SetItemIndex(5);
    EXPECT_EQ(range->text().toStdString(), "") << "a level row";
}

TEST(Ktr9ProgramEditor, OnA9AAnEditInStepIsWrittenAtOnceAndLeavesTheClipboardAlone) {
    TProgramRig f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    f.Numbered();
    ASSERT_TRUE(f.Online());
    f.Device().m_Scale_X = 0.001;
    f.Device().m_digit_X = 1000;
    // A pending copy.
    f.Select({20, 21}, 0);
    f.Device().CopySteps();
    f.Select({4}, 1);
    f.Pick(3, 1); // ABS, written at once with its defaults
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(f.road->Program("X")[4], "010F4240") << "the default 1000 read in user units";
    f.ExpectControllerEqualsMemory("command picked");
    f.Commit(4, "12.5"); // 12.5 units: 12500 pulses
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(f.Step(4).XParams[0], 12500);
    EXPECT_EQ(f.road->Program("X")[4].substr(2), "0030D4");
    f.Pick(5, 2); // speed level 3
    ASSERT_TRUE(f.Idle());
    f.ExpectControllerEqualsMemory("level picked");
    EXPECT_EQ(f.Device().m_PgmOnline, 1);
    EXPECT_EQ(f.Device().m_EditBefore.XParams[1], 0) << "the step before the last edit";
    EXPECT_EQ(f.Device().m_ClipRows, (std::vector<int>{20, 21})) << "the copy is still there";
    EXPECT_EQ(f.Step(20).InClipboard, 1);
    EXPECT_FALSE(IsMsgShowing());
    // No number, and a scale of 0: refused, nothing changes.
    const std::vector<std::string> before = f.road->Program("X");
    for (const auto& [scale, text] :
         {std::pair{0.001, "twelve"}, std::pair{0.0, "3"}, std::pair{0.001, "9000"}}) {
        f.Device().m_Scale_X = scale;
        auto message = std::make_shared<std::string>();
        Ktr9CoreFixture::AnswerNextMessage(message);
        f.Commit(4, text);
        EXPECT_FALSE(message->empty()) << text;
        EXPECT_EQ(f.Step(4).XParams[0], 12500) << text;
        EXPECT_EQ(f.Device().m_PgmCmd, 0);
    }
    f.Device().m_Scale_X = 0.001;
    EXPECT_EQ(f.road->Program("X"), before);
    // An edit while a transfer (the delete of three rows) runs is refused and leaves its
    // bookkeeping alone.
    f.Select({30, 31, 32}, 1);
    f.program.btnDel->click();
    ASSERT_EQ(f.Device().m_PgmCmd, 3);
    f.Select({4}, 1);
    auto message = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(message);
    f.Commit(4, "1.0");
    EXPECT_EQ(f.Device().m_PgmCmd, 3);
    EXPECT_EQ(f.Device().m_EditList.size(), 3u);
    ASSERT_TRUE(f.Idle());
    ASSERT_TRUE(WaitUntil([&] { return !message->empty(); })) << "told once the delete ended";
    EXPECT_EQ(f.Step(4).XParams[0], 12500) << "the refused edit changed nothing";
    for (int r : {30, 31, 32})
        EXPECT_EQ(f.road->Program("X")[size_t(r)], "FFFFFFFF") << r;
    f.ExpectControllerEqualsMemory("after the delete");
    EXPECT_EQ(f.Device().m_PgmOnline, 1);
}

TEST(Ktr9ProgramEditor, OnA9BTheRowsChangeAloneUntilInputWritesXThenYOfTheStep) {
    TProgramRig f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.Online());
    f.Select({6}, 1);
    f.Pick(3, 9);                         // X: REP
    f.Pick(f.Device().m_YAxisRow + 1, 7); // Y: OTP
    EXPECT_EQ(f.program.cbbPgmAxis->currentIndex(), 1);
    f.Commit(4, "25");
    f.Commit(f.Device().m_YAxisRow + 2, "300");
    EXPECT_EQ(f.Step(6).XCmd, 0) << "the step keeps its values until Input";
    EXPECT_EQ(f.Step(6).YCmd, 0);
    f.road->Log();
    f.road->Heard.clear();
    f.program.btnRegister->click();
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(f.StepWrites(), (std::vector<std::string>{"IXS X6,C6190000", "IXS Y6,C400012C"}));
    EXPECT_EQ(f.Step(6).XCmd, 9);
    EXPECT_EQ(f.Step(6).YParams[0], 300);
    f.ExpectControllerEqualsMemory("registered");
    EXPECT_EQ(f.Device().m_PgmOnline, 1);
    EXPECT_FALSE(IsMsgShowing()) << "both replies made the step";
    // The program offline: Input only marks it.
    f.Device().m_PgmOnline = 0;
    f.road->Heard.clear();
    f.Commit(4, "26");
    f.program.btnRegister->click();
    EXPECT_EQ(f.Step(6).XParams[0], 26);
    EXPECT_EQ(f.Device().m_PgmModified, 1);
    EXPECT_TRUE(f.StepWrites().empty());
}

// A new command picked in the grid's own list, or by a double click on its row, gives the command's
// rows once the grid is done with the row that reported it (that row is freed by the rebuild).
TEST(Ktr9ProgramEditor, ACommandPickedInTheGridsListOrByADoubleClickGivesItsRows) {
    for (const char* model : {"KTR-9A", "KTR-9B"}) {
        SCOPED_TRACE(model);
        TProgramRig f(model);
        ASSERT_TRUE(f.road->Ready());
        const bool two = f.Device().IsTwoAxis();
        f.Select({5}, 1);
        f.Pick(3, 9); // REP
        ASSERT_GE(f.Device().m_OwnItems.count, 5);
        EXPECT_EQ(f.Row(3)->ItemIndex, 9);
        EXPECT_EQ(Describe(*f.Row(4)), "3:Repeat Count=10[1..255]count");
        EXPECT_EQ(f.program.Grid->Count(), f.Device().m_OwnItems.count) << "the grid shows the new rows";
        f.DoubleClick(3); // the next entry: RPE, no rows of its own
        EXPECT_EQ(f.Row(3)->ItemIndex, 10);
        EXPECT_EQ(f.Step(5).XCmd, two ? 0 : 10) << "the one-axis step takes it at once, the two-axis with Input";
        if (!two) {
            EXPECT_EQ(f.Device().m_OwnItems.count, 4);
            continue;
        }
        const int y = f.Device().m_YAxisRow;
        ASSERT_EQ(y, 4) << "the Y section follows the X command's rows";
        EXPECT_EQ(std::string(f.Row(y)->Name), "Y Axis Program");
        f.Pick(y + 1, 11); // TIM
        EXPECT_EQ(f.Row(y + 1)->ItemIndex, 11);
        EXPECT_EQ(Describe(*f.Row(y + 2)), "3:On Time=1000[0..65535]msec");
        f.DoubleClick(y + 1); // END
        EXPECT_EQ(f.Row(y + 1)->ItemIndex, 12);
        EXPECT_EQ(f.Device().m_OwnItems.count, y + 2);
        EXPECT_EQ(f.Row(3)->ItemIndex, 10) << "the X command stays";
        f.program.btnRegister->click();
        EXPECT_EQ(f.Step(5).XCmd, 10);
        EXPECT_EQ(f.Step(5).YCmd, 12);
    }
}

// ---- clipboard and shifts

struct TEditCase {
    const char* Name;
    const char* Model;
    std::function<void(TProgramRig&)> Act;
    // Where each row's step came from afterwards (row number, -1 empty), as a function of the row.
    std::function<int(int row)> X, Y;
    // Checked offline only: online the shift rewrites most of the program at the controller's pace;
    // the shift of the same kind near the end checks the writes.
    bool OfflineOnly = false;
};

int Same(int row) {
    return row;
}

// An insert (or remove) of k rows from row first on, with the focus in column: an insert empties
// them and moves the rows below down, the last k falling off; a remove moves the rows after them
// up and empties the last k.
TEditCase Shift(const char* name, const char* model, int first, int k, int column, bool insert,
                bool offlineOnly) {
    std::vector<int> rows;
    for (int i = 0; i < k; ++i)
        rows.push_back(first + i);
    const std::function<int(int)> origin = [first, k, insert](int r) {
        if (r < first)
            return r;
        if (insert)
            return r < first + k ? -1 : r - k;
        return r < 64 - k ? r + k : -1;
    };
    return {name,
            model,
            [rows, column, insert](TProgramRig& f) {
                f.Select(rows, column);
                if (insert)
                    f.Device().InsertStep();
                else
                    f.Device().DeleteStep();
            },
            origin,
            std::string(model) == "KTR-9B" ? origin : nullptr,
            offlineOnly};
}

std::vector<TEditCase> EditCases() {
    return {
        {"copy 3 and 5, paste at 10", "KTR-9B",
         [](TProgramRig& f) {
             f.Select({3, 5}, 0);
             f.Device().CopySteps();
             f.Select({10}, 0);
             f.Device().PasteSteps();
         },
         [](int r) { return r == 10   ? 3
                            : r == 12 ? 5
                                      : r; },
         [](int r) { return r == 10   ? 3
                            : r == 12 ? 5
                                      : r; }},
        {"X column onto the Y column", "KTR-9B",
         [](TProgramRig& f) {
             f.Select({7, 8}, 1);
             f.Device().CopySteps();
             f.Select({30}, 2);
             f.Device().PasteSteps();
         },
         Same, [](int r) { return r == 30 || r == 31 ? -3 - (r - 30) : r; }},
        {"cut 2-4, paste at 2", "KTR-9A",
         [](TProgramRig& f) {
             f.Select({2, 3, 4}, 1);
             f.Device().CutSteps();
             f.Device().PasteSteps();
         },
         Same, Same},
        {"delete five rows", "KTR-9B",
         [](TProgramRig& f) {
             f.Select({20, 21, 22, 23, 24}, 0);
             f.Device().DeleteSteps();
         },
         [](int r) { return r >= 20 && r <= 24 ? -1 : r; },
         [](int r) { return r >= 20 && r <= 24 ? -1 : r; }},
        Shift("insert at 10-11", "KTR-9A", 10, 2, 1, true, true),
        Shift("remove 10-11", "KTR-9B", 10, 2, 2, false, true),
        Shift("insert at 0", "KTR-9B", 0, 1, 1, true, true),
        Shift("insert at 58-59", "KTR-9A", 58, 2, 1, true, false),
        Shift("remove 58-59", "KTR-9B", 58, 2, 2, false, false),
        Shift("insert at 61", "KTR-9B", 61, 1, 1, true, false),
    };
}

class Ktr9ProgramClipboardTable : public ::testing::TestWithParam<bool> {};

TEST_P(Ktr9ProgramClipboardTable, EachOperationGivesItsRowsAndTheControllerFollowsOnline) {
    const bool online = GetParam();
    for (const TEditCase& c : EditCases()) {
        if (online && c.OfflineOnly)
            continue;
        {
            const std::string name = std::string(c.Name) + (online ? " online" : " offline");
            TProgramRig f(c.Model);
            ASSERT_TRUE(f.road->Ready());
            f.Numbered();
            if (online) {
                ASSERT_TRUE(f.Online()) << name;
            }
            f.road->Log();
            f.road->Heard.clear();
            f.states.clear();
            c.Act(f);
            ASSERT_TRUE(f.Idle()) << name;
            for (int r = 0; r < 64; ++r) {
                // -3 and below: the X step of row -3 - n (7 and 8 pasted onto Y).
                const int x = c.X(r), y = c.Y ? c.Y(r) : -1;
                EXPECT_EQ(f.Origin(r, 'X'), x) << name << " X " << r;
                if (y <= -3) {
                    EXPECT_EQ(f.Step(r).YCmd, 9) << name << " Y " << r;
                    EXPECT_EQ(f.Step(r).YParams[0], 7 - (y + 3) + 1) << name << " Y " << r;
                } else if (f.Device().IsTwoAxis()) {
                    EXPECT_EQ(f.Origin(r, 'Y'), y) << name << " Y " << r;
                }
            }
            if (online) {
                f.ExpectControllerEqualsMemory(name);
                EXPECT_EQ(f.Device().m_PgmOnline, 1) << name;
            } else {
                EXPECT_TRUE(f.StepWrites().empty()) << name;
                const bool changes = std::string(c.Name) != "cut 2-4, paste at 2";
                EXPECT_EQ(f.Device().m_PgmModified, changes ? 1 : 0) << name;
            }
            if (online && std::string(c.Name) == "delete five rows") {
                EXPECT_EQ(f.states, (std::vector<int>{2, 3})) << name;
            }
            if (online && std::string(c.Name) == "insert at 61") {
                EXPECT_EQ(f.StepWrites().size(), 6u) << name << ": rows 61 to 63 on each axis";
            }
            if (online && std::string(c.Name) == "cut 2-4, paste at 2") {
                EXPECT_TRUE(f.StepWrites().empty()) << name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ktr9ProgramLine, Ktr9ProgramClipboardTable, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Online" : "Offline"; });

TEST(Ktr9ProgramClipboard, ACutThatDoesNotFitAndAnyEditDuringATransferAreRefusedWhole) {
    TProgramRig f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    f.Numbered();
    ASSERT_TRUE(f.Online());
    f.Select({50, 52, 54}, 0);
    f.Device().CutSteps();
    f.Select({60}, 0);
    auto message = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(message);
    f.road->Log();
    f.road->Heard.clear();
    f.Device().PasteSteps();
    EXPECT_NE(message->find("do not fit"), std::string::npos) << *message;
    for (int r : {50, 52, 54, 60, 62})
        EXPECT_EQ(f.Origin(r, 'X'), r);
    EXPECT_TRUE(f.StepWrites().empty());
    // While a transfer runs (the delete of three rows): paste, delete, insert, remove are refused.
    f.Select({20, 21, 22}, 0);
    f.program.btnDel->click();
    ASSERT_EQ(f.Device().m_PgmCmd, 3);
    f.Select({40}, 0);
    for (void (TVX_DeviceKTR_9::*op)() : {&TVX_DeviceKTR_9::PasteSteps, &TVX_DeviceKTR_9::DeleteSteps,
                                          &TVX_DeviceKTR_9::InsertStep, &TVX_DeviceKTR_9::DeleteStep}) {
        (f.Device().*op)();
        EXPECT_EQ(f.Device().m_PgmCmd, 3);
    }
    auto refused = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(refused);
    ASSERT_TRUE(f.Idle());
    ASSERT_TRUE(WaitUntil([&] { return !refused->empty(); }));
    EXPECT_NE(refused->find("transfer"), std::string::npos) << *refused;
    for (int r = 0; r < 64; ++r)
        EXPECT_EQ(f.Origin(r, 'X'), r >= 20 && r <= 22 ? -1 : r) << r;
    f.ExpectControllerEqualsMemory("after the refusals");
}

TEST(Ktr9ProgramClipboard, AWriteThatFailsDuringAnInsertTakesTheProgramOutOfStep) {
    TProgramRig f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    f.Numbered();
    // No read cycle: the faults meet the step writes only.
    ASSERT_TRUE(f.road->Connect());
    ASSERT_TRUE(f.InStep());
    f.Select({30}, 1);
    // Three error lines: the write of step 30 misses on each try (a missed reply's time-out is the
    // core tests' subject).
    ASSERT_EQ(f.road->Sim->Control().Command("fault exception 3"), "ok");
    auto message = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(message);
    f.Device().InsertStep();
    ASSERT_TRUE(f.Idle());
    EXPECT_NE(message->find("could not be written"), std::string::npos) << *message;
    EXPECT_EQ(f.Device().m_PgmOnline, 0);
    EXPECT_EQ(f.Device().m_PgmModified, 1);
    EXPECT_EQ(f.Origin(31, 'X'), 30) << "memory holds the shifted program, to be downloaded";
}

// The status label says what the device is after each change, whatever it said before: the link's
// mark, "Online" while the controller holds the program, "Offline" while it does not.
TEST(Ktr9ProgramStatus, TheLabelFollowsTheLinkAndTheProgramAfterEveryTransferAndTheDisconnect) {
    TProgramRig f("KTR-9A");
    ASSERT_TRUE(f.road->Ready());
    const std::string online = f.Text(292), offline = f.Text(291);
    // As the main window's refresh has it: the window looks at the link.
    const auto shown = [&] {
        f.program.Update();
        return f.program.lbOperStatus->text().toStdString();
    };
    const auto yellow = [&] { return f.program.lbOperStatus->palette().color(QPalette::WindowText) == Qt::yellow; };
    EXPECT_EQ(shown(), f.Text(ltNotConnected));
    // The controller comes to hold the program before the window saw the link (a download made
    // right after the connect): once it sees it, the label says so.
    ASSERT_TRUE(f.road->Connect());
    ASSERT_TRUE(f.InStep());
    ASSERT_TRUE(WaitUntil([&] { return shown() != f.Text(ltNotConnected); }));
    EXPECT_EQ(shown(), online);
    EXPECT_TRUE(yellow());
    // A transfer that ends in step, and one that ends out of step (its step written three times
    // in vain).
    f.Select({5}, 1);
    f.program.btnDel->click();
    ASSERT_TRUE(f.Idle());
    EXPECT_EQ(f.Device().m_PgmOnline, 1);
    EXPECT_EQ(shown(), online) << "in step after the delete";
    ASSERT_EQ(f.road->Sim->Control().Command("fault exception 3"), "ok");
    auto message = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(message);
    f.Select({6}, 1);
    f.program.btnDel->click();
    ASSERT_TRUE(f.Idle());
    ASSERT_TRUE(WaitUntil([&] { return !message->empty(); }));
    EXPECT_EQ(f.Device().m_PgmOnline, 0);
    EXPECT_EQ(shown(), offline) << "the failed write left the controller's program another";
    EXPECT_FALSE(yellow());
    SaveMainShot(f.program, "ktr9_program-status-offline-9A.png");
    // The Connect button released: offline, then the link's mark once the window looks.
    f.road->Host.Plugin->Disconnect();
    f.road->Host.Port->Disconnect();
    f.program.SetOffline();
    EXPECT_EQ(f.program.lbOperStatus->text().toStdString(), offline);
    ASSERT_TRUE(WaitUntil([&] {
        shown();
        return f.Device().LinkMark() != 0;
    }));
    EXPECT_EQ(shown(), f.Text(f.Device().LinkMark()));
    EXPECT_FALSE(yellow());
}

// ---- drag and drop, column click, Esc

// The drop of the selected rows at a point of the list, as the mouse makes it.
void DropAt(TProgramRig& f, QPoint at) {
    QWidget* view = f.program.vst->viewport();
    QAbstractItemModel* model = f.program.vst->model();
    std::unique_ptr<QMimeData> data(model->mimeData(f.program.vst->selectionModel()->selectedIndexes()));
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
}

TEST(Ktr9ProgramDrag, RowsDroppedOnAnotherAxisMoveThereAndEmptyRowsOrNoRowChangeNothing) {
    TProgramRig f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    f.Numbered();
    for (int r = 20; r < 24; ++r)
        f.Set(r, 'X', 0, {}), f.Set(r, 'Y', 0, {});
    QWidget* view = f.program.vst->viewport();
    // An empty row cannot be dragged; its press still names the step and the axis.
    QTest::mouseClick(view, Qt::LeftButton, {}, f.Centre(21, 2));
    QTest::mousePress(view, Qt::LeftButton, {}, f.Centre(21, 2));
    QTest::mouseMove(view, f.Centre(21, 2) + QPoint(30, 30));
    QTest::mouseRelease(view, Qt::LeftButton, {}, f.Centre(21, 2) + QPoint(30, 30));
    EXPECT_EQ(f.Device().m_StepNo, 21);
    EXPECT_EQ(f.program.edtStep->value(), 21);
    EXPECT_EQ(f.program.cbbPgmAxis->currentIndex(), 1);
    EXPECT_FALSE(f.program.vst->model()->flags(f.program.vst->model()->index(21, 1)) & Qt::ItemIsDragEnabled);
    // Rows 3 and 4 of the X column onto row 10 of the Y column.
    QTest::mouseClick(view, Qt::LeftButton, {}, f.Centre(3, 1));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, f.Centre(4, 1));
    ASSERT_EQ(f.program.vst->SelectedRows(), (std::vector<int>{3, 4}));
    ASSERT_EQ(f.program.vst->FocusedColumn(), 1);
    DropAt(f, f.Centre(10, 2));
    for (int r : {3, 4})
        EXPECT_EQ(f.Origin(r, 'X'), -1) << r;
    EXPECT_EQ(f.Step(10).YCmd, 9);
    EXPECT_EQ(f.Step(10).YParams[0], 4);
    EXPECT_EQ(f.Step(11).YParams[0], 5);
    EXPECT_EQ(f.Origin(12, 'Y'), 12);
    EXPECT_EQ(f.Device().m_PgmModified, 1);
    // Below the last row: nothing changes.
    f.program.vst->scrollToBottom();
    f.program.vst->SelectRows({5});
    const QPoint below = f.Centre(63, 1) + QPoint(0, 40);
    ASSERT_FALSE(f.program.vst->indexAt(below).isValid());
    DropAt(f, below);
    EXPECT_EQ(f.Origin(5, 'X'), 5);
    EXPECT_EQ(f.Origin(63, 'X'), 63);
}

TEST(Ktr9ProgramDrag, AColumnClickPicksTheAxisOnA9BOnlyAndEscClearsTheCopyMarks) {
    for (const char* model : {"KTR-9B", "KTR-9A"}) {
        TProgramRig f(model);
        ASSERT_TRUE(f.road->Ready());
        QHeaderView* header = f.program.vst->header();
        f.program.cbbPgmAxis->setCurrentIndex(0);
        const std::pair<int, int> clicks[] = {{2, 1}, {0, 2}, {1, 0}};
        for (const auto& [column, item] : clicks) {
            if (column >= f.program.vst->ColumnCount())
                continue;
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
            EXPECT_EQ(f.program.cbbPgmAxis->currentIndex(), std::string(model) == "KTR-9B" ? item : 0)
                << model << " column " << column;
        }
        f.Numbered();
        f.Select({1, 2}, 0);
        f.Device().CopySteps();
        EXPECT_EQ(f.Step(1).InClipboard, 1);
        QTest::keyClick(f.program.vst, Qt::Key_A);
        EXPECT_EQ(f.Step(1).InClipboard, 1) << "another key";
        QTest::keyClick(f.program.vst, Qt::Key_Escape);
        EXPECT_EQ(f.Step(1).InClipboard, 0);
        EXPECT_EQ(f.Step(2).InClipboard, 0);
    }
}

// ---- painting

QColor At(QImage& image, TProgramRig& f, int row, int column) {
    const QRect r = f.program.vst->visualRect(f.program.vst->model()->index(row, column));
    const QPoint p = f.program.vst->viewport()->mapTo(&f.program, r.center() + QPoint(r.width() / 4, 0));
    return image.pixelColor(p * image.devicePixelRatio());
}

TEST(Ktr9ProgramPaint, StripesSelectionRunningStepJumpTargetAndCopyFramesInThePartsColours) {
    for (const char* model : {"KTR-9A", "KTR-9B"}) {
        TProgramRig f(model);
        ASSERT_TRUE(f.road->Ready());
        const bool two = f.Device().IsTwoAxis();
        // Steps 0-2: OTP 60 s on X (and Y), then JMP 0; a jump to 7 shown in the editor at row 12.
        for (int r = 0; r < 3; ++r) {
            f.Set(r, 'X', 7, {60000});
            if (two)
                f.Set(r, 'Y', 7, {60000});
        }
        f.Set(3, 'X', 8, {0});
        f.Set(12, 'X', 8, {7});
        f.Set(12, 'Y', 5, {1, 9});
        f.Set(13, 'X', 12, {});
        ASSERT_TRUE(f.Online());
        // The controller runs the program: its running step comes back through tags 66 and 67.
        f.program.cbbPgmAxis->setEnabled(true);
        f.program.cbbPgmAxis->setCurrentIndex(two ? 2 : 0);
        f.Device().StartProgMode();
        ASSERT_TRUE(WaitUntil(
            [&] {
                f.Device().ReadMapData();
                f.program.Update();
                return f.Device().m_RunStep_X == 0 && (!two || f.Device().m_RunStep_Y == 0);
            },
            15000));
        f.Select({5, 6}, 0);
        f.Device().CopySteps();
        f.Select({12}, 1);
        f.program.cbbPgmAxis->setCurrentIndex(0);
        QApplication::processEvents();
        QImage image = f.program.grab().toImage();
        const QColor stripe = TVX_DeviceKTR_9::EvenStripe(), white(Qt::white);
        EXPECT_EQ(At(image, f, 0, 1), TVX_DeviceKTR_9::RunningColour()) << model;
        EXPECT_EQ(At(image, f, 0, 0), stripe) << model;
        EXPECT_EQ(At(image, f, 1, 1), white) << model;
        EXPECT_EQ(At(image, f, 7, 1), TVX_DeviceKTR_9::JumpColour()) << model;
        EXPECT_EQ(At(image, f, 12, 1), TVX_DeviceKTR_9::SelectionColour()) << model << " the focused column";
        EXPECT_EQ(At(image, f, 12, 0), stripe) << model << " another column of the selected row";
        EXPECT_EQ(At(image, f, 5, 1), white) << model << " a copied row keeps its stripe";
        if (two) {
            EXPECT_EQ(At(image, f, 0, 2), TVX_DeviceKTR_9::RunningColour());
            EXPECT_EQ(At(image, f, 9, 2), TVX_DeviceKTR_9::JumpColour()) << "IJP's step on Y";
        }
        // The copied rows' dotted frame: red dots on the row's top edge.
        const QRect r5 = f.program.vst->visualRect(f.program.vst->model()->index(5, 1));
        int red = 0, other = 0;
        for (int x = r5.left() + 10; x < r5.left() + 60; ++x) {
            const QPoint p = f.program.vst->viewport()->mapTo(&f.program, QPoint(x, r5.top()));
            (image.pixelColor(p * image.devicePixelRatio()) == QColor(255, 0, 0) ? red : other)++;
        }
        EXPECT_GT(red, 10) << model;
        EXPECT_GT(other, 10) << model << " dotted";
        SaveMainShot(f.program, std::string("ktr9_program-") + (two ? "9B" : "9A") + ".png");
        f.Device().StopProg();
    }
}

TEST(Ktr9ProgramPaint, TheIOControlListPaintsItsCaptionAndValueColumnsWithGridLines) {
    TProgramRig f("KTR-9B");
    ASSERT_TRUE(f.road->Ready());
    ASSERT_TRUE(f.road->Run(100));
    TfrmIOControl control;
    control.setLocals(&f.road->Texts, "");
    control.setMotionBase(f.road->Device);
    control.resize(320, 200);
    control.QWidget::show();
    TMotionTree* list = control.vst;
    ASSERT_EQ(list->model()->rowCount(), 6);
    ASSERT_TRUE(WaitUntil([&] {
        f.Device().UpdateControl();
        return !list->model()->index(2, 1).data().toString().isEmpty();
    }));
    QApplication::processEvents();
    QImage image = control.grab().toImage();
    const auto at = [&](int row, int column, QPoint offset) {
        const QRect r = list->visualRect(list->model()->index(row, column));
        const QPoint p = list->viewport()->mapTo(&control, r.topLeft() + offset);
        return image.pixelColor(p * image.devicePixelRatio());
    };
    for (int row = 0; row < 6; ++row) {
        // Right end of each cell, clear of its text; the frame on the cell's first pixel.
        // (The view tints the caption of its current row, row 0.)
        const QRect caption = list->visualRect(list->model()->index(row, 0));
        if (row > 0) {
            EXPECT_EQ(at(row, 0, QPoint(caption.width() - 4, caption.height() / 2)), QColor(0x45, 0x45, 0x45))
                << row;
        }
        const QRect value = list->visualRect(list->model()->index(row, 1));
        EXPECT_EQ(at(row, 1, QPoint(value.width() - 6, value.height() / 2)), QColor(0xDB, 0xDB, 0xDB)) << row;
        EXPECT_EQ(at(row, 1, QPoint(value.width() / 2, 0)), QColor(0x88, 0x88, 0x88)) << row;
    }
    SaveMainShot(control, "ktr9_iocontrol-painted-9B.png");
}

} // namespace
