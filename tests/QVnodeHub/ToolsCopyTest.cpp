// Parameter copy against the tool slave: the source read from unit 1, the copy written into units
// 2 and 3 through the write-items script of the tools' device, the registers and coils read back
// with libmodbus's own client.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <set>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceXML.h"
#include "ClsMBParamList.h"
#include "ClsHubUnit.h"
#include "ClsCopyRequest.h"
#include "ClsParamValue.h"
#include "ClsPropFile.h"
#include "ClsValueList.h"
#include "NodeHubConst.h"
#include "ToolRig.h"

using namespace NodeHub;

namespace {

// A flat value list of parameters made here: type, size, word order, bit number and value each.
struct TFlatList {
    // The defaults describe a plain 16-bit register with value 0, so an empty {} in a test's list
    // stands for a filler parameter that only takes up a position.
    struct TSpec {
        int Type = dtUInt16;
        int Size = 1;
        int ValueInv = 1;
        int BitNo = 0;
        int64_t Value = 0;
    };
    // Builds one parameter and one value per spec and links them. The unique_ptrs keep each object
    // at a fixed address while the vectors grow, so the raw pointers in Param and List stay valid
    // as long as this struct lives.
    explicit TFlatList(const std::vector<TSpec>& specs) {
        for (const TSpec& s : specs) {
            Params.push_back(std::make_unique<TMBParamList>());
            TMBParamList& p = *Params.back();
            p.ParamType = s.Type;
            p.Size = s.Size;
            p.ValueInv = s.ValueInv;
            p.BitNo = s.BitNo;
            // The parameter has already been pushed at this point, hence the minus one: the first
            // is P0, and the number equals its position in List.
            p.Name = "P" + std::to_string(Params.size() - 1);
            Values.push_back(std::make_unique<TParamValue>());
            Values.back()->Param = &p;
            Values.back()->Value = s.Value;
            List.Add(Values.back().get());
        }
    }
    std::vector<std::unique_ptr<TMBParamList>> Params;
    std::vector<std::unique_ptr<TParamValue>> Values;
    // Holds bare pointers into Values. It is declared last and therefore destroyed first, before
    // the objects it points to.
    TTList<TParamValue*> List;
};

TEST(CopyRequest, BitsOfOneRegisterAreSummedFromEitherPosition) {
    // Positions 0 to 3 are fillers. The three bits after them have the bit numbers 0, 1, 0 and all
    // are 1, so positions 4 and 5 share a register while position 6, whose number falls back to 0,
    // starts the next one.
    TFlatList flat({{}, {}, {}, {}, {dtBit, 1, 1, 0, 1}, {dtBit, 1, 1, 1, 1}, {dtBit, 1, 1, 0, 1}});
    // Starts at a value that no sum of bits gives, so the 3 expected below must really have been
    // written by the call.
    int32_t v = -1;
    // Asked for bit 1 at position 5, the builder has to go back to bit 0 at position 4: 1*1 + 1*2
    // = 3. Asking for position 4 gives the same sum going forward.
    EXPECT_TRUE(TCopyRequestBuilder::GetParamData(flat.List, 5, v));
    EXPECT_EQ(v, 3) << "starts at position 4";
    EXPECT_TRUE(TCopyRequestBuilder::GetParamData(flat.List, 4, v));
    EXPECT_EQ(v, 3) << "stops at the falling bit number";
    // The list has seven entries, 0 to 6, so 7 is the first position past its end.
    EXPECT_FALSE(TCopyRequestBuilder::GetParamData(flat.List, 7, v)) << "outside the list";
    EXPECT_FALSE(TCopyRequestBuilder::GetParamData(flat.List, -1, v));
}

TEST(CopyRequest, BytesOfEachStepKind) {
    // Position 0 is a 16-bit value, positions 1 and 2 hold the same 32-bit number with ValueInv 0
    // and 1, and positions 3 to 10 are eight coils with the values 1, 0, 1, 1, 0, 0, 0, 1.
    TFlatList flat({{dtUInt16, 1, 1, 0, 0xABCD},
                    {dtInt32, 2, 0, 0, 0x11223344},
                    {dtInt32, 2, 1, 0, 0x11223344},
                    {dtBool, 1, 1, 0, 1},
                    {dtBool, 1, 1, 0, 0},
                    {dtBool, 1, 1, 0, 1},
                    {dtBool, 1, 1, 0, 1},
                    {dtBool, 1, 1, 0, 0},
                    {dtBool, 1, 1, 0, 0},
                    {dtBool, 1, 1, 0, 0},
                    {dtBool, 1, 1, 0, 1}});
    const int all[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const int coils[] = {3, 4, 5, 6, 7, 8, 9, 10};
    const int lowFirst[] = {1};
    const int highFirst[] = {2};
    const int tooMany[] = {1, 2, 0};
    const int outside[] = {11};
    // The entry -1 is no list position: it makes the step take its registers from the user-group
    // codes passed to Build instead of from the parameters.
    const int userGroup[] = {-1};
    // A step that carries data sends this number in place of the parameter's value, although a
    // position is still given.
    const int data[] = {0x1234};
    using TBytes = std::vector<uint8_t>;
    const std::vector<int32_t> none;
    // A step lists function, size in registers or coils, positions with their count, and data with
    // its count. The coils 1, 0, 1, 1, 0, 0, 0, 1 fill one byte from bit 0 up: 1 + 4 + 8 + 128 =
    // 0x8D. For three registers, position 1 fills two and position 2 only adds its first word, 11
    // 22, so position 0 is not reached. Function 16 carries at most 123 registers, which is why
    // 124 must fail.
    const struct {
        const char* Case;
        TCopyStep Step;
        std::vector<int32_t> Groups;
        bool Ok;
        bool Block;
        // In the cases that succeed this is 1 for the coil functions 5 and 15 and 2 for the
        // register functions 6 and 16.
        int Type;
        // Compared for single writes only; a block write is judged by Bytes instead.
        uint16_t Value;
        TBytes Bytes;
    } cases[] = {
        {"function 6 takes the value", {6, 1, all, 1, nullptr, 0}, none, true, false, 2, 0xABCD, {}},
        {"function 6 takes a data value", {6, 1, all, 1, data, 1}, none, true, false, 2, 0x1234, {}},
        {"function 5 takes the low byte", {5, 1, coils, 1, nullptr, 0}, none, true, false, 1, 1, {}},
        {"eight coils in one byte",
         {15, 8, coils, 8, nullptr, 0},
         none,
         true,
         true,
         1,
         0,
         {0x8D, 0, 0, 0, 0, 0, 0, 0}},
        {"low word first",
         {16, 2, lowFirst, 1, nullptr, 0},
         none,
         true,
         true,
         2,
         0,
         {0x33, 0x44, 0x11, 0x22}},
        {"ValueInv: high word first",
         {16, 2, highFirst, 1, nullptr, 0},
         none,
         true,
         true,
         2,
         0,
         {0x11, 0x22, 0x33, 0x44}},
        {"stops at the parameter that reaches the size",
         {16, 3, tooMany, 3, nullptr, 0},
         none,
         true,
         true,
         2,
         0,
         {0x33, 0x44, 0x11, 0x22, 0x11, 0x22}},
        {"registers no parameter fills stay zero",
         {16, 3, lowFirst, 1, nullptr, 0},
         none,
         true,
         true,
         2,
         0,
         {0x33, 0x44, 0x11, 0x22, 0, 0}},
        {"an empty user group: 60 zero bytes",
         {16, 30, userGroup, 1, nullptr, 0},
         none,
         true,
         true,
         2,
         0,
         TBytes(60, 0)},
        {"a position outside the list fails the step",
         {16, 1, outside, 1, nullptr, 0},
         none,
         false,
         false,
         0,
         0,
         {}},
        {"no position at all", {6, 1, all, 0, nullptr, 0}, none, false, false, 0, 0, {}},
        {"a function that is no write", {3, 1, all, 1, nullptr, 0}, none, false, false, 0, 0, {}},
        {"more registers than one request takes",
         {16, 124, all, 11, nullptr, 0},
         none,
         false,
         false,
         0,
         0,
         {}},
        {"more user-group entries than the block",
         {16, 30, userGroup, 1, nullptr, 0},
         std::vector<int32_t>(31, 1),
         false,
         false,
         0,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const TCopyRequest r = TCopyRequestBuilder::Build(c.Step, flat.List, c.Groups);
        EXPECT_EQ(r.Ok, c.Ok) << r.Error;
        // A refused step must explain itself in Error. Its remaining fields are not compared, so
        // the loop moves on to the next case.
        if (!c.Ok) {
            EXPECT_FALSE(r.Error.empty());
            continue;
        }
        EXPECT_EQ(r.Block, c.Block);
        EXPECT_EQ(r.Type, c.Type);
        if (c.Block)
            EXPECT_EQ(r.Bytes, c.Bytes);
        else
            EXPECT_EQ(r.Value, c.Value);
    }
    // Two codes in a block of 30 registers: each code takes one register, high byte first, so 12
    // becomes 0, 12 and 0x1234 becomes 0x12, 0x34.
    const TCopyRequest groups =
        TCopyRequestBuilder::Build({16, 30, userGroup, 1, nullptr, 0}, flat.List, {12, 0x1234});
    ASSERT_TRUE(groups.Ok);
    EXPECT_TRUE(groups.UserGroup);
    EXPECT_EQ(TBytes(groups.Bytes.begin(), groups.Bytes.begin() + 4), (TBytes{0, 12, 0x12, 0x34}));
}

// Caption of the final message's single button when the last unit of a run succeeded. A run whose
// last unit failed shows a plain OK instead, so the tests tell the two endings apart by this
// button.
const QString Confirm = QString::fromUtf8("확인"); // text 23

// Unit 1 holds the values to copy; units 2 and 3 start empty (960 of unit 2 holds a stale entry).
const std::vector<std::string> SourceValues{
    "--hr",       "1:100=250", "--hr",    "1:101=65531", "--hr",        "1:102=13124", "--hr",
    "1:103=4386", "--hr",      "1:104=1", "--hr",        "1:105=34464", "--hr",        "1:106=77",
    "--hr",       "1:107=3",   "--coil",  "1:0=1",       "--coil",      "1:2=1",       "--coil",
    "1:3=1",      "--coil",    "1:7=1",   "--coil",      "1:20=1",      "--hr",        "2:960=5"};

class ToolsCopy : public ::testing::Test {
protected:
    // The slave has to be up first because the hub connects to the port it reports. The units are
    // added in the order 1, 2, 3, so unit 1 has index 0 in the hub and row 0 in the form.
    void Start(const std::vector<std::string>& slaveArgs) {
        Slave = std::make_unique<TToolSlave>(slaveArgs);
        ASSERT_TRUE(Slave->Ready());
        ASSERT_TRUE(Hub.Start(Slave->Port(), {1, 2, 3}, ToolDeviceFile, KoreanTexts));
    }
    // The copy form of the device, driven while it is open.
    void WithForm(const std::function<void(QWidget*)>& drive) {
        // Returns once the form has been closed again, so checks placed after WithForm see the
        // registers as the finished run left them.
        DriveModal(
            "frmPropCopy", [&] { Hub.DeviceMenu(dtParamCopy); }, drive);
    }
    TDeviceBase& Model() const { return *Hub.Unit(0)->Unit().FDeviceBase; }
    // The shown text of a parameter's row in the model's working rows.
    std::string RowText(int param) const {
        TDeviceBase& m = Model();
        // Goes from the parameter to its row through RowIndex. A row past the end gives "?", which
        // makes the comparison fail with a readable text instead of reading outside the rows.
        const int row = m.ShownList.Params[param]->RowIndex;
        return row < m.WorkRows.count ? m.WorkRows[row]->ShownText() : std::string("?");
    }

    // Declared before Hub, so the hub is destroyed first and drops its connection while the slave
    // is still running.
    std::unique_ptr<TToolSlave> Slave;
    TToolHub Hub;
};

// The form's pieces the tests drive; every one is a Qt class, so the casts hold across modules.
struct TCopyForm {
    // Finds the widgets by object name. A name that is not found leaves a null pointer, so a test
    // has to check Ok() before it uses anything else here.
    explicit TCopyForm(QWidget* w)
        : Form(w), Units(w->findChild<QTreeView*>("vstUnit")), Copy(w->findChild<QPushButton*>("btnCopy")),
          All(w->findChild<QProgressBar*>("prgAll")), Unit(w->findChild<QProgressBar*>("prgUnit")),
          Grid(w->findChild<QWidget*>("vstProp")), Select(w->findChild<QAction*>("actSelProp")),
          WaitNext(w->findChild<QTimer*>("TimerWaitNext")) {}
    bool Ok() const { return Units && Copy && All && Unit && Grid && Select && WaitNext; }
    void Check(int row, bool on) const {
        // Sets the check box through the tree's model, in column 0. Row 0 is unit 1, row 1 is unit
        // 2 and row 2 is unit 3.
        Units->model()->setData(Units->model()->index(row, 0), on ? Qt::Checked : Qt::Unchecked,
                                Qt::CheckStateRole);
    }
    // Column 2 carries the outcome of a unit's copy and is empty for a row that took no part in
    // the run.
    QString Result(int row) const { return Units->model()->index(row, 2).data().toString(); }
    void Press(int row) const {
        // Item views take mouse input on their viewport, so both events go there, aimed at the
        // middle of the row's first cell.
        QTest::mousePress(Units->viewport(), Qt::LeftButton, {},
                          Units->visualRect(Units->model()->index(row, 0)).center());
        QTest::mouseRelease(Units->viewport(), Qt::LeftButton, {},
                            Units->visualRect(Units->model()->index(row, 0)).center());
    }
    // The static_cast checks nothing at run time: it relies on the widget named vstProp being a
    // TClsValueList.
    bool Locked() const { return static_cast<TClsValueList*>(Grid)->Lock(); }
    QWidget* Form;
    QTreeView* Units;
    QPushButton* Copy;
    QProgressBar* All;
    QProgressBar* Unit;
    QWidget* Grid;
    QAction* Select;
    QTimer* WaitNext;
};

// Runs the copy and answers the final message; each step of the per-unit bar is recorded with
// its text and the overall bar's text at that moment.
struct TCopyRun {
    TMsgBoxSeen Final;
    // A set, because the tests ask whether a stage was shown at some time, not how often or in
    // which order.
    std::set<QString> UnitTexts;
    std::set<QString> AllTexts;
};
TCopyRun RunCopy(const TCopyForm& f) {
    TCopyRun run;
    f.WaitNext->setInterval(50); // the ten seconds a unit gets to store its values
    // The texts are read inside the signal, since the bars move on and a look after the run would
    // find just the last state. The lambda refers to the local run, so the connection must not
    // outlive this function.
    const QMetaObject::Connection step = QObject::connect(f.Unit, &QProgressBar::valueChanged, [&] {
        run.UnitTexts.insert(f.Unit->format());
        run.AllTexts.insert(f.All->format());
    });
    // Made before the click, so the answer is already waiting when the message box opens and
    // blocks the code that opened it.
    TMsgBoxAnswer final;
    f.Copy->click();
    EXPECT_TRUE(final.Wait(60000)) << "the final message";
    QObject::disconnect(step);
    run.Final = final.Seen;
    return run;
}

TEST_F(ToolsCopy, CopiesTheValuesOfAReadUnitIntoTheCheckedUnits) {
    Start(SourceValues);
    // The first unit has to be read before the form opens; otherwise the form would start without
    // values to copy.
    ASSERT_TRUE(Hub.ReadAll(0));
    WithForm([&](QWidget* w) {
        const TCopyForm f(w);
        ASSERT_TRUE(f.Ok());
        // Opened with the first unit read: its values are shown and may be copied.
        EXPECT_EQ(RowText(0), "250");
        // Register 101 holds 65531, which as a signed 16-bit number is 65531 - 65536 = -5.
        EXPECT_EQ(RowText(1), "-5");
        EXPECT_EQ(RowText(4), "77");
        EXPECT_TRUE(f.Copy->isEnabled());

        // Unit 1 taken as the source: read again, the grid locked until the read is done.
        f.Press(0);
        EXPECT_TRUE(f.Select->isEnabled());
        EXPECT_EQ(f.Select->text(), QString::fromUtf8("파라미터 선택 - 1"));
        f.Select->trigger();
        // The trigger returns while the read is still under way, so lock and disabled button can
        // be seen here. WaitForEvents then keeps the event loop turning until the read has ended.
        EXPECT_TRUE(f.Locked());
        EXPECT_FALSE(f.Copy->isEnabled());
        ASSERT_TRUE(WaitForEvents([&] { return !f.Locked(); }, 15000));
        EXPECT_TRUE(f.Copy->isEnabled());
        EXPECT_EQ(RowText(0), "250");
        w->grab().save(QString::fromStdString(ScreenshotPath("tools_param_copy.png")));

        // The rows start checked. Taking out the source leaves units 2 and 3, hence the total of 2
        // in the overall bar.
        f.Check(0, false);
        const TCopyRun run = RunCopy(f);
        EXPECT_EQ(run.Final.Buttons, std::vector<QString>{Confirm}) << "the last unit was done";
        EXPECT_EQ(f.Result(1), QString::fromUtf8("완료"));
        EXPECT_EQ(f.Result(2), QString::fromUtf8("완료"));
        EXPECT_EQ(f.Result(0), QString());
        EXPECT_TRUE(run.UnitTexts.count("Tool Controller>>2 : 6/6")) << "per-unit bar";
        EXPECT_TRUE(run.UnitTexts.count("Tool Controller>>3 : 6/6"));
        EXPECT_TRUE(run.UnitTexts.count("Tool Controller>>3 : 1/6"));
        // The overall bar counts finished units: 0/2 while unit 2 is written and 1/2 while unit 3
        // is.
        EXPECT_TRUE(run.AllTexts.count("0/2"));
        EXPECT_TRUE(run.AllTexts.count("1/2"));
        EXPECT_TRUE(f.Copy->isEnabled()) << "the run has ended";
    });
    for (int unit : {2, 3}) {
        SCOPED_TRACE(unit);
        // The registers 102 to 105 were given to the slave in decimal: 13124 is 0x3344, 4386 is
        // 0x1122 and 34464 is 0x86A0. The two words of each 32-bit value must arrive in the
        // source's order.
        EXPECT_EQ(Slave->Registers(unit, 100, 8),
                  (std::vector<uint16_t>{250, 65531, 0x3344, 0x1122, 0x0001, 0x86A0, 77, 3}));
        EXPECT_EQ(Slave->Coils(unit, 0, 8), (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 0, 1}));
        EXPECT_EQ(Slave->Coils(unit, 20, 1), (std::vector<uint8_t>{1}));
        // Unit 2 started with a 5 in register 960, so the zeros there prove that the empty group
        // was written and not skipped.
        EXPECT_EQ(Slave->Registers(unit, 960, 30), std::vector<uint16_t>(30, 0)) << "an empty user group";
    }
    // The target units' own records show the copied values.
    EXPECT_EQ(Hub.Unit(1)->Unit().FParamValues[0]->Value, 250);
}

TEST_F(ToolsCopy, ARefusedStepFailsItsUnitAfterThreeTriesAndTheNextUnitRuns) {
    // Refusing register 103 of unit 2 hits the step that writes the six registers 101 to 106, and
    // the slave turns down that request as a whole.
    Start(With(SourceValues, {"--refuse", "2:103"}));
    ASSERT_TRUE(Hub.ReadAll(0));
    WithForm([&](QWidget* w) {
        const TCopyForm f(w);
        ASSERT_TRUE(f.Ok());
        f.Check(0, false);
        const TCopyRun run = RunCopy(f);
        EXPECT_EQ(f.Result(1), QString::fromUtf8("실패"));
        EXPECT_EQ(f.Result(2), QString::fromUtf8("완료"));
        // The button follows the last unit of the run. Unit 3 succeeded, so the earlier failure of
        // unit 2 does not change it.
        EXPECT_EQ(run.Final.Buttons, std::vector<QString>{Confirm});
    });
    int refused = 0;
    for (const std::string& line : Slave->Log())
        refused += line == "u=2 f=16 a=101 n=6 refused";
    EXPECT_EQ(refused, 3) << "three tries of the refused step";
    // Unit 1 has 3 in register 107, so a 0 here shows that unit 2's script stopped at the refused
    // step.
    EXPECT_EQ(Slave->Registers(2, 107, 1), std::vector<uint16_t>{0}) << "no step after the failed one";
    EXPECT_EQ(Slave->Registers(3, 100, 2), (std::vector<uint16_t>{250, 65531}));
}

TEST_F(ToolsCopy, AUnitWhoseLastStepFailsIsFailedAndTheRunEndsWithOk) {
    Start(With(SourceValues, {"--refuse", "3:960"})); // the user-group step, the last one
    ASSERT_TRUE(Hub.ReadAll(0));
    WithForm([&](QWidget* w) {
        const TCopyForm f(w);
        ASSERT_TRUE(f.Ok());
        f.Check(0, false);
        // Leaves unit 3 as the only target, so its failure is also the failure of the last unit.
        f.Check(1, false);
        const TCopyRun run = RunCopy(f);
        EXPECT_TRUE(run.UnitTexts.count("Tool Controller>>3 : 5/6")) << "the bar came to the last step";
        EXPECT_EQ(f.Result(2), QString::fromUtf8("실패")) << "its script never reported the end";
        EXPECT_EQ(run.Final.Buttons, std::vector<QString>{QStringLiteral("OK")}) << "the last unit failed";
    });
    EXPECT_EQ(Slave->Coils(3, 0, 8), (std::vector<uint8_t>{1, 0, 1, 1, 0, 0, 0, 1}))
        << "steps before it went";
}

TEST_F(ToolsCopy, CopyWithoutACheckedRowOnlyCountsNothing) {
    Start(SourceValues);
    ASSERT_TRUE(Hub.ReadAll(0));
    WithForm([&](QWidget* w) {
        const TCopyForm f(w);
        ASSERT_TRUE(f.Ok());
        w->findChild<QPushButton*>("btnUnCheckAll")->click();
        // Clicked directly and not through RunCopy, which would wait for a final message that is
        // not expected here.
        f.Copy->click();
        EXPECT_EQ(f.All->format(), "0/0");
        EXPECT_TRUE(f.Copy->isEnabled());
        EXPECT_TRUE(w->findChild<QPushButton*>("btnClose")->isEnabled());
    });
    for (const std::string& line : Slave->Log())
        EXPECT_EQ(line.find(" f=16 "), std::string::npos) << line;
}

TEST_F(ToolsCopy, UnitsOfAnotherModelThanTheValuesAreSkippedUnlessTheUserWritesThemToo) {
    Start(SourceValues);
    // Values of the device's second model (hardware 2, software 2): one parameter.
    TPropFileData data;
    data.ModelName = "TC-200";
    data.HWVer = data.SWVer = 2;
    TPropFileSet set;
    // One set with the value 321 makes a source list whose single valid position is 0. Further
    // down, this is what stops the unit's script at its second step.
    set.Single.Index = 321;
    data.Sets = {set};
    const std::string path = KeptPath("second_model.prx");
    std::string error;
    ASSERT_TRUE(TPropFile::Write(path, data, error)) << error;
    WithForm([&](QWidget* w) {
        const TCopyForm f(w);
        ASSERT_TRUE(f.Ok());
        // The file dialog is modal and blocks the click that opens it, so its answer has to exist
        // beforehand.
        TFileDialogAnswer open(false, {}, QString::fromStdString(path));
        w->findChild<QPushButton*>("btnOpen")->click();
        ASSERT_TRUE(open.Wait());
        EXPECT_EQ(w->findChild<QLabel*>("lbModel")->text(), "TC-200");
        // Unit 2 alone stays checked, so it is the one unit the question can name and the one that
        // is written later.
        f.Check(0, false);
        f.Check(2, false);

        TMsgBoxAnswer skip(QString::fromUtf8("건너뛰기"));
        f.Copy->click();
        ASSERT_TRUE(skip.Wait());
        EXPECT_TRUE(skip.Seen.Text.contains("2, - (HW -1, SW -1)")) << skip.Seen.Text.toStdString();
        EXPECT_TRUE(skip.Seen.Text.contains("TC-200 (HW 2, SW 2)"));
        // The three captions mean skip, write all and cancel.
        EXPECT_EQ(skip.Seen.Buttons,
                  (std::vector<QString>{QString::fromUtf8("건너뛰기"), QString::fromUtf8("모두 쓰기"),
                                        QString::fromUtf8("취소")}));
        EXPECT_EQ(f.All->format(), "0/0") << "nothing left to write";

        // Written anyway: the unit's own script names positions the values do not have.
        f.WaitNext->setInterval(50);
        TMsgBoxAnswer all(QString::fromUtf8("모두 쓰기"));
        TMsgBoxAnswer final;
        f.Copy->click();
        ASSERT_TRUE(all.Wait());
        ASSERT_TRUE(final.Wait(60000));
        EXPECT_EQ(final.Seen.Buttons, std::vector<QString>{QStringLiteral("OK")});
        EXPECT_EQ(f.Result(1), QString::fromUtf8("실패"));
        EXPECT_TRUE(w->findChild<QLabel*>("lbHint")->text().contains("names no parameter"));
    });
    // The first step sent position 0, the 321, to register 100. The next one asks for a position
    // that the one-value list lacks, so the request cannot be built and register 101 keeps its 0.
    EXPECT_EQ(Slave->Registers(2, 100, 2), (std::vector<uint16_t>{321, 0})) << "the first step only";
    int refused = 0;
    for (const std::string& line : Slave->Log())
        refused += line.find(" f=16 ") != std::string::npos;
    EXPECT_EQ(refused, 0) << "the refused step sent nothing";
}

} // namespace
