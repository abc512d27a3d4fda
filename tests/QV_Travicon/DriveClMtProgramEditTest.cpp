// The CL and MT drives' program in the Program window against qvsim-drive: the step editor with the
// series' rows (every accepted change on the drive at once, refusals writing nothing), the list's
// texts and the mark of the executing step while the simulator runs a program, copy, cut, paste,
// delete, insert, delete step and drop, and the program files saved, read back independently and
// opened again; the simulator's program memory is the witness.
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QSpinBox>
#include <QTest>
#include <QXmlStreamReader>
#include <filesystem>

#include "DriveProgramFileCheck.h"
#include "ClsProfilePoints.h"
#include "ClsProgramTree.h"
#include "ClsPropValue.h"
#include "ClsValueList.h"
#include "DriveClMtProgramFixture.h"
#include "FormProgram.h"
#include "PropertyPageDriver.h"

namespace clmt_program {

namespace fs = std::filesystem;

// Puts a Program window on the drive that the base fixture connects, and adds the helpers that
// compare three views of a program: the steps held by the device class, the list's text and the
// simulator's memory.
class DriveClMtEditing : public DriveClMtProgram {
protected:
    // One step as the tests compare it. Command 0 is an empty step, and equality covers every
    // value, so unused ones have to stay at zero.
    struct TStep {
        int32_t Command = 0;
        TValues Values{};
        bool operator==(const TStep&) const = default;
    };
    void SetUp() override {
        DriveClMtProgram::SetUp();
        // A failed ASSERT in the base SetUp only returns from there. Without this check the window
        // would be built on a device that may not exist.
        if (HasFatalFailure())
            return;
        form = std::make_unique<TfrmProgram>();
        form->resize(900, 520);
        form->setLocals(&road->Texts, {});
        form->setMotionBase(device);
        form->activate(true);
        form->show(true);
        // A captureless function with this as its context. It collects the state numbers in order,
        // for the file tests to check whether a transfer was announced.
        device->m_OnCommState =
            TDeviceCommState{[](void* self, int state, TMotionBase*) {
                                 static_cast<DriveClMtEditing*>(self)->states.push_back(state);
                             },
                             this};
    }
    void TearDown() override {
        UpdateWaitMsg(-1, "");
        // The window works on the device, so it is destroyed before the base class takes down its
        // part.
        form.reset();
        DriveClMtProgram::TearDown();
    }
    // The step size tells the series apart: 16 bytes on the CL, 20 on the MT.
    bool Cl() const { return GetParam().Bytes == 16; }
    // The steps written into the drive's memory by the test's own connection, then read.
    void Load(const std::vector<TStep>& program) {
        // Builds the complete memory image, writes it and lets the device read it back. Going
        // through the test's own client keeps the starting state independent of the class's
        // download code.
        const TProgramSeries& s = GetParam();
        // 64 blocks of 80 bytes, exactly 256 steps of 20. The CL's 256 steps of 16 fill only the
        // first 4096 bytes, and the rest stays FF.
        std::vector<uint8_t> image(5120, 0xFF);
        // Empty steps are skipped and keep their FF bytes, which is how the drive stores an empty
        // step.
        for (size_t n = 0; n < program.size() && n < 256; ++n)
            if (program[n].Command != 0) {
                const std::vector<uint8_t> b = StepBytes(s, program[n].Command, program[n].Values);
                std::copy(b.begin(), b.end(), image.begin() + long(n) * s.Bytes);
            }
        for (int b = 0; b < 64; ++b) {
            std::vector<uint16_t> words;
            // Registers carry the high byte first, so bytes 2i and 2i + 1 form one word.
            for (int i = 0; i < 40; ++i)
                words.push_back(
                    uint16_t(image[size_t(80 * b + 2 * i)] << 8 | image[size_t(80 * b + 2 * i + 1)]));
            // Each block is 40 registers, so block b starts at register 50 + 40 * b, the last one
            // at 2570.
            ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(uint16_t(50 + 40 * b), words)));
        }
        // The class now holds what the memory holds; without this read the list would still show
        // the earlier program.
        device->ReadProgram();
        ASSERT_TRUE(Idle());
    }
    // Every step n a POS to n, but each fifth one from step 1 empty.
    std::vector<TStep> Numbered() {
        // Each filled step carries its own number as position, so a step that ends up elsewhere
        // can be recognised. Steps 1, 6, 11 and so on are empty, which lets the tests see that
        // gaps move along as well.
        std::vector<TStep> p(256);
        for (int n = 0; n < 256; ++n)
            if (n % 5 != 1)
                p[size_t(n)] = {scPOS, {n}};
        return p;
    }
    std::vector<TStep> Steps() {
        std::vector<TStep> steps;
        for (int n = 0; n < 256; ++n) {
            const TProgData* p = device->ProgStep(n);
            // An empty step is returned with zeroed values whatever the class still keeps in them,
            // so two empty steps compare equal.
            steps.push_back(p->Command ? TStep{p->Command, p->Value} : TStep{});
        }
        return steps;
    }
    // The step numbers of the single-step writes (8 or 10 registers) and the blocks' addresses.
    std::vector<int> StepWrites() {
        std::vector<int> out;
        // In a PDU the address is at characters 2 to 5 and the register count at 6 to 9. A write
        // counts as a step when its count is the step's size. On the MT, address 100 gives (100 -
        // 50) / 10 = step 5.
        for (const std::string& p : LoggedWith("10"))
            if (std::stoi(p.substr(6, 4), nullptr, 16) == GetParam().Bytes / 2)
                out.push_back((std::stoi(p.substr(2, 4), nullptr, 16) - 50) / (GetParam().Bytes / 2));
        return out;
    }
    std::vector<std::string> BlockWrites() {
        std::vector<std::string> out;
        // 0028 is 40 registers, the size of an image block. A single step has 8 or 10, so the two
        // kinds cannot be confused.
        for (const std::string& p : LoggedWith("10"))
            if (p.substr(6, 4) == "0028")
                out.push_back(p.substr(2, 4));
        return out;
    }
    // The start addresses of a complete image in sending order: 0032, 005A and on to 0A0A.
    // Comparing against it checks number, order and completeness together.
    static std::vector<std::string> AllBlocks() {
        std::vector<std::string> all;
        for (int b = 0; b < 64; ++b)
            all.push_back(TestHex({uint8_t((50 + 40 * b) >> 8), uint8_t(50 + 40 * b)}));
        return all;
    }
    // A row of the step editor. Row 2 is the command, and the values of the step begin at row 4.
    TPropValue* Row(int i) { return device->m_OwnItems[i]; }
    // Reports an edit the way the grid does. The caller must already have put the new text or
    // choice into the row, since this call only announces it.
    TPropChangeResult Change(int i, TPropChangeType type) {
        return form->Grid->OnPropChange(Row(i), i, type, nullptr);
    }
    std::string NodeText(int row) { return std::string(device->NodeRow(row)->Value); }
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        // Starts behind the fixed rows, so the result is just the rows that the chosen command
        // brings.
        for (int i = 4; i < device->m_OwnItems.count; ++i)
            names.push_back(std::string(Row(i)->Name));
        return names;
    }
    // Empty for a row without a choice list.
    std::vector<std::string> Choices(int i) {
        std::vector<std::string> out;
        if (Row(i)->List)
            for (const auto& c : *Row(i)->List)
                out.push_back(std::string(c));
        return out;
    }
    // The two classes keep the running state in different members. Returned by reference, so a
    // test can claim a running drive without starting a program.
    bool& RunningFlag() {
        if (auto* cl = dynamic_cast<TVX_DeviceNuv_CC*>(device))
            return cl->m_Busy;
        return dynamic_cast<TVX_DeviceNuv_MT*>(device)->m_Running;
    }
    // Saves a picture of the window for looking at; no test compares it.
    void Shot(const char* name) {
        QDir().mkpath(QV_SCREENSHOT_DIR);
        EXPECT_TRUE(form->grab().save(QString(QV_SCREENSHOT_DIR) + "/" + name));
    }

    std::unique_ptr<TfrmProgram> form;
    // State numbers received through m_OnCommState, in the order of the calls.
    std::vector<int> states;
};

// ---- the list and the step editor

TEST_P(DriveClMtEditing, TheListShowsTheSeriesStepsAndTheEditorTheirRows) {
    // A program of ten steps: the series' six, then a jump, a repeat, its end and END.
    std::vector<TStep> program;
    // The six series steps take rows 0 to 5, so the jump is row 6 and END row 9.
    for (const auto& s : GetParam().Steps)
        program.push_back({s.Command, s.Value});
    program.push_back({scJMP, {3}});
    program.push_back({scREP, {4}});
    program.push_back({scRPE, {}});
    program.push_back({scEND, {}});
    ASSERT_NO_FATAL_FAILURE(Load(program));
    // Column 1 is the step's text, column 0 its number.
    const auto text = [&](int row) { return form->vst->CellText(row, 1).toStdString(); };
    if (Cl()) {
        EXPECT_EQ(text(0),
                  "ABS [Pos:-1 pulse], [Start:50 pps], [Max:100 pps], [Acc:1000 msec], [Dec:1000 msec], "
                  "[C Enable:ON]");
        EXPECT_EQ(text(3), "ICJ [Input:7 ], [Step:12 ]");
    } else {
        EXPECT_EQ(text(0), "ABS [Pos:-5 pulse], [Start: Lev1], [Max: 500000], [Acc: Lev2], [Dec: Lev5], "
                           "[S Enable:ON], [S Time:500 msec], [C Enable:ON]");
        EXPECT_EQ(text(1),
                  "CMP [Pos:1000 pulse], [Port: Compare2], [Mode:3 ], [Width:5 msec], [Period:70000 pulse]");
        EXPECT_EQ(text(2), "TIM [Delay: Lev3]");
        EXPECT_EQ(text(3), "ICJ [Port:8 ], [Step:12 ]");
    }
    // One of the series' own steps is empty, and its text must be empty too.
    EXPECT_EQ(text(4), "");
    EXPECT_EQ(text(6), "JMP [Step:3 ]");
    EXPECT_EQ(text(9), "END");
    EXPECT_EQ(form->vst->CellText(9, 0).toStdString(), "9");

    // Selecting a row loads that step into the editor, which the row checks below depend on.
    form->vst->SelectRows({0});
    ASSERT_EQ(device->m_StepEditor.EditNode(), 0);
    if (Cl()) {
        EXPECT_EQ(RowNames(),
                  (std::vector<std::string>{"Position", "Start Speed", "Max Speed", "Acceleration Time",
                                            "Deceleration Time", "Continue Enable"}));
        EXPECT_EQ(std::string(Row(5)->Max), "1000000");
        EXPECT_EQ(std::string(Row(4)->Value), "-1");
        // Index 1 is ON, in agreement with "C Enable:ON" in the list text.
        EXPECT_EQ(Row(9)->ItemIndex, 1);
        Shot("cl_program.png");
        // The CL has neither levels nor a CMP step in this program, so the rest is for the MT.
        return;
    }
    // The MT's level rows: five presets and the value given directly; level 1 shows row 111.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{
                              "Position", "Start Speed Level", "Start Speed", "Max Speed Level", "Max Speed",
                              "Accel Time Level", "Accel Time", "Decel Time Level", "Decel Time",
                              "S Curve Enable", "S Curve Acc/Dec Time", "Continue Enable"}));
    EXPECT_EQ(Choices(5), (std::vector<std::string>{"Start Speed1", "Start Speed2", "Start Speed3",
                                                    "Start Speed4", "Start Speed5", road->Texts[64]}));
    // A level row is followed by its value row. With a preset level, the value comes from the
    // settings row and is greyed, as it cannot be changed here.
    EXPECT_EQ(std::string(Row(6)->Value), NodeText(111));
    EXPECT_TRUE(Row(6)->Greyed);
    EXPECT_EQ(std::string(Row(8)->Value), "500000") << "level 6: the step's own value";
    EXPECT_FALSE(Row(8)->Greyed);
    EXPECT_EQ(std::string(Row(8)->Max), "500000");
    // The deceleration presets begin at row 131, so level 5 is 131 + 4 = 135.
    EXPECT_EQ(std::string(Row(12)->Value), NodeText(135)) << "decel level 5";

    // The CMP step: Compare2 and mode 3, which opens width and period and greys the position.
    form->vst->SelectRows({1});
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Position", "Compare Port", "Compare Mode", "Pulse Width",
                                                    "Pulse Period"}));
    EXPECT_EQ(Choices(5), (std::vector<std::string>{"Compare1", "Compare2"}));
    // The choice counts from zero: index 1 is Compare2, as the list says.
    EXPECT_EQ(Row(5)->ItemIndex, 1);
    EXPECT_EQ(Row(6)->ItemIndex, 3);
    EXPECT_TRUE(Row(4)->Greyed);
    EXPECT_FALSE(Row(7)->Greyed || Row(8)->Greyed);
    EXPECT_EQ(std::string(Row(8)->Value), "70000");
    Shot("mt_step_cmp.png");
}

TEST_P(DriveClMtEditing, EveryAcceptedChangeIsWrittenAtOnceAndARefusedOneWritesNothing) {
    const TProgramSeries& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(Load(Numbered()));
    form->vst->SelectRows({5});
    ASSERT_EQ(device->m_StepEditor.EditNode(), 5);
    // Reads step 5 from the simulator's memory each time, so a change kept only in the class would
    // not pass.
    const auto driveStep = [&] { return DriveStep(Memory(), 5); };

    // POS becomes ABS: the table's defaults (the MT's levels 1 with their presets), step 5 written.
    road->Road.Sim->Control().Log();
    // The index in the command row is the command code itself, so it can be set directly from the
    // constant.
    Row(2)->ItemIndex = scABS;
    EXPECT_EQ(Change(2, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    // Exactly one single-step write: the other 255 steps are not sent again.
    EXPECT_EQ(StepWrites(), (std::vector<int>{5}));
    // The CL's values are the six quantities in row order. The MT puts a level before each speed
    // and time, followed by the value of that level's preset, then the S curve switch, its 500 ms
    // and the continue switch.
    TValues want = Cl() ? TValues{1000, 50, 100, 1000, 1000, 0}
                        : TValues{1000,
                                  1,
                                  LeadingNumber(NodeText(111)),
                                  1,
                                  LeadingNumber(NodeText(116)),
                                  1,
                                  LeadingNumber(NodeText(126)),
                                  1,
                                  LeadingNumber(NodeText(131)),
                                  0,
                                  500,
                                  0};
    EXPECT_EQ(driveStep().Command, scABS);
    EXPECT_EQ(driveStep().Value, want);
    EXPECT_EQ(
        form->vst->CellText(5, 1).toStdString(),
        Cl() ? "ABS [Pos:1000 pulse], [Start:50 pps], [Max:100 pps], [Acc:1000 msec], [Dec:1000 msec], "
               "[C Enable:OFF]"
             : "ABS [Pos:1000 pulse], [Start: Lev1], [Max: Lev1], [Acc: Lev1], [Dec: Lev1], [S Enable:OFF], "
               "[S Time:500 msec], [C Enable:OFF]");

    // The acceleration time: the MT's level 6 first opens its value row with the default.
    int accel = 7;
    // On the CL, row 7 is the acceleration time and can be edited at once. On the MT, rows 9 and
    // 10 are its level and its value, and the value opens only at level 6.
    if (!Cl()) {
        Row(5)->ItemIndex = 1; // Start Speed2: row 112 shown, greyed
        EXPECT_EQ(Change(5, pcChoicePicked), crSuccess);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(std::string(Row(6)->Value), NodeText(112));
        EXPECT_TRUE(Row(6)->Greyed);
        // Levels are stored from one, so choice index 1 arrives as level 2.
        EXPECT_EQ(driveStep().Value[1], 2);
        // Index 5 is the entry after the five presets, level 6, where the step carries its own
        // value.
        Row(9)->ItemIndex = 5;
        EXPECT_EQ(Change(9, pcChoicePicked), crSuccess);
        ASSERT_TRUE(Idle());
        EXPECT_FALSE(Row(10)->Greyed);
        EXPECT_EQ(std::string(Row(10)->Value), "1000");
        EXPECT_EQ(driveStep().Value[5], 6);
        accel = 10;
    }
    // Taken from the drive, so the loop below compares the class with the last accepted state.
    const TProgData before = driveStep();
    // Too large, text, nothing, a number with a letter behind it and a negative one. "12x" shows
    // that a leading number is not enough.
    for (const char* refused : {"20000", "abc", "", "12x", "-1"}) {
        SCOPED_TRACE(refused);
        road->Road.Sim->Control().Log();
        Row(accel)->SetValue(refused);
        EXPECT_EQ(Change(accel, pcTextCommitted), crRangeError);
        // Checked at once, without waiting: no transfer may even have begun.
        EXPECT_FALSE(device->m_Transferring);
        EXPECT_TRUE(LoggedWith("10").empty());
        EXPECT_EQ(device->ProgStep(5)->Value, before.Value);
    }
    Row(accel)->SetValue("2500");
    EXPECT_EQ(Change(accel, pcTextCommitted), crSuccess);
    ASSERT_TRUE(Idle());
    // Values start at row 4, so the index is the row less 4: 3 on the CL, 6 on the MT.
    EXPECT_EQ(driveStep().Value[size_t(accel - 4)], 2500);

    // ABS becomes JMP: one row "Step Number" 0 (0 to 255), a JMP to step 0 written at once.
    road->Road.Sim->Control().Log();
    Row(2)->ItemIndex = scJMP;
    EXPECT_EQ(Change(2, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Step Number"}));
    EXPECT_EQ(std::string(Row(4)->Value), "0");
    EXPECT_EQ(std::string(Row(4)->Max), "255");
    EXPECT_EQ(StepWrites(), (std::vector<int>{5}));
    const std::vector<uint8_t> memory = Memory();
    // Compares the step's raw bytes, which also shows that nothing of the former ABS values stays
    // behind in the drive.
    EXPECT_EQ(TestHex(std::vector<uint8_t>(memory.begin() + 5 * s.Bytes, memory.begin() + 6 * s.Bytes)),
              TestHex(StepBytes(s, scJMP, {0})));
    ExpectStepsMatchMemory();
}

TEST_P(DriveClMtEditing, TheExecutingStepIsMarkedFromTheSeriesItem) {
    // The window's update takes the step from item 6 (CL) or 7 (MT), never from the other one.
    const int item = Cl() ? 6 : 7, other = Cl() ? 7 : 6;
    // Stores a sample directly in the device's values, so no program has to run and the number can
    // be chosen freely. State 1 marks it as valid.
    const auto sample = [&](int i, double v) {
        TDAQData d;
        d.State = 1;
        d.Value = v;
        device->m_Values.Store(i, d);
    };
    // Paints the background of one cell into a tiny image and returns the colour of a pixel, which
    // tests the mark without a visible window.
    const auto fill = [&](int row) {
        QImage cell(4, 4, QImage::Format_RGB32);
        QPainter painter(&cell);
        device->m_ListPainter.BeforeCellPaint(painter, row, 1, cell.rect());
        // Ended before the pixel is read, so that the drawing is complete in the image.
        painter.end();
        return QColor(cell.pixel(1, 1));
    };
    const QColor lime(0, 255, 0), even(244, 243, 234), odd(255, 255, 255);
    // If the wrong item were taken, row 40 would be marked, and its colour is checked below.
    sample(other, 40);
    // The fraction is cut off, not rounded: 12.7 is step 12, and row 13 must keep its normal
    // colour.
    sample(item, 12.7);
    form->Update();
    EXPECT_EQ(device->m_RunStep, 12);
    EXPECT_EQ(fill(12), lime);
    EXPECT_EQ(fill(40), even);
    EXPECT_EQ(fill(13), odd);
    sample(item, 13);
    form->Update();
    EXPECT_EQ(fill(13), lime) << "the mark follows the drive";
    EXPECT_EQ(fill(12), even);
    // An item without a sample leaves the mark where it is.
    TDAQData none;
    // State 0 means that there is no sample, so the 99 next to it must be ignored.
    none.State = 0;
    none.Value = 99;
    device->m_Values.Store(item, none);
    form->Update();
    EXPECT_EQ(device->m_RunStep, 13);
}

TEST_P(DriveClMtEditing, AProgramRunOnTheSimulatorMovesTheMark) {
    // 0 and 1 wait 300 ms each on the simulator's clock, 2 jumps back.
    const TValues wait = Cl() ? TValues{300} : TValues{6, 300};
    ASSERT_NO_FATAL_FAILURE(Load({{scTIM, wait}, {scTIM, wait}, {scJMP, {0}}}));
    device->SetNodePolling(3);
    ASSERT_TRUE(road->Road.Poll());
    device->SetMapActive(true);
    // Repeats reading and updating until the mark stands on the step, because the position comes
    // in through polling some time after the simulator has moved on.
    const auto marked = [&](int step) {
        // The window's update: the newest records of the unit's maps, then the list.
        return WaitIdle(
            [&] {
                device->ReadMapData();
                form->Update();
                return device->m_RunStep == step;
            },
            10000);
    };
    TControlClient& sim = road->Road.Sim->Control();
    device->StartProgMode();
    // The simulator reports 4 while a program runs and 0 after the stop.
    ASSERT_TRUE(WaitIdle([&] { return sim.Unit(1)["state"].toInt() == 4; }, LoadBoundMs)) << "the program runs";
    ASSERT_TRUE(marked(0)) << device->m_RunStep;
    // 310 ms ends the first wait of 300 but leaves most of the second, so step 1 stays current
    // until the clock is moved again.
    ASSERT_TRUE(sim.Clock(310));
    ASSERT_TRUE(marked(1)) << device->m_RunStep;
    // At 620 ms the second wait is over too and the jump has led back to step 0, whose new wait
    // holds the mark there.
    ASSERT_TRUE(sim.Clock(310));
    EXPECT_TRUE(marked(0)) << "the jump back: " << device->m_RunStep;
    device->StopProg();
    EXPECT_TRUE(WaitIdle([&] { return sim.Unit(1)["state"].toInt() == 0; }, LoadBoundMs));
}

// ---- list editing

// Pulling a step in the list names it as the start step, also an empty step that cannot be dragged.
TEST_P(DriveClMtEditing, PullingAStepNamesItAsTheStartStep) {
    Load(Numbered());
    QWidget& window = *form;
    window.show();
    // Mouse events need the window on screen, with its rows laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* view = form->vst->viewport();
    // Well beyond the distance at which Qt takes a pressed move for a drag.
    const int pull = 3 * QApplication::startDragDistance();
    // Both rows are empty in the numbered program, being one more than a multiple of five.
    for (const int row : {6, 11}) {
        SCOPED_TRACE(row);
        const QPoint at = form->vst->visualRect(form->vst->model()->index(row, 1)).center();
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        QTest::mouseMove(view, at + QPoint(0, pull));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at + QPoint(0, pull));
        EXPECT_EQ(form->edtStep->value(), row);
    }
}

// On the MT, "Program Memory Clear" written from the settings page empties the steps the class
// holds: once the drive has answered, the list shows 256 empty steps without a read of the drive,
// the editor shows the empty step and the clipboard is gone.
// The MT's own: its settings page's program clear.
class DriveMtEditing : public DriveClMtEditing {};

TEST_P(DriveMtEditing, TheProgramMemoryClearFromTheSettingsPageEmptiesTheListedSteps) {
    Load(Numbered());
    // Fills the clipboard and marks the steps, so there is something for the clear to remove.
    form->vst->SelectRows({3, 4});
    device->CopySteps();
    ASSERT_FALSE(Transfer().m_EditNodes.empty());
    // Opens a filled step in the editor, so that its turning empty can be seen at the end.
    form->vst->SelectRows({2});
    ASSERT_FALSE(form->vst->CellText(2, 1).isEmpty());
    // The settings page as the host shows the unit's rows: the node plug-in answers its changes.
    ASSERT_TRUE(road->ReadAll(device)) << "the rows are written only once they were read";
    TPinzQV* node = road->Links[0]->Pinz;
    QWidget host;
    TClsValueList* page = NewPluginPage(host, node);
    page->SetItem(node->PropList, true);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const int row = PageRowNamed(*page, "Program Memory Clear");
    ASSERT_GE(row, 0);
    // Drops the log of the preparation; the checks for the write and for the absence of reads
    // depend on it.
    Log();
    ASSERT_TRUE(PickInPageRow(*page, row, 1)) << "Clear";
    // The class's own steps are asked, not the simulator, since it is their update that is being
    // tested.
    const auto empty = [&] {
        for (int n = 0; n < 256; ++n)
            if (device->ProgStep(n)->Command != 0)
                return false;
        return true;
    };
    ASSERT_TRUE(WaitIdle(empty, LoadBoundMs)) << "the steps the drive erased";
    // 06 is the one-register write, 0D08 the register's address.
    EXPECT_FALSE(LoggedWith("060D08").empty()) << "the drive got the write";
    // Without a single function 03 request, the emptied list can only come from the class itself.
    EXPECT_TRUE(LoggedWith("03").empty()) << "nothing read back";
    for (int n : {0, 2, 3, 255})
        EXPECT_TRUE(form->vst->CellText(n, 1).isEmpty()) << n;
    EXPECT_TRUE(Transfer().m_EditNodes.empty());
    // Step 3 had been marked by the copy.
    EXPECT_EQ(device->ProgStep(3)->Marked, 0);
    EXPECT_EQ(form->Grid->GetItem(2)->ShownText(), road->Texts[131]) << "the editor's step is empty";
    // The page lets go of the node's rows before it is destroyed with its host.
    page->SetItem(nullptr, false);
}

// Runs each list operation on the same numbered program and checks the result against a program
// computed in the test, then against the simulator's memory.
TEST_P(DriveClMtEditing, PasteDeleteInsertAndDropEndWithTheDriveHoldingWhatTheListShows) {
    struct TCase {
        const char* Name;
        std::function<void()> Act;
        // Receives a copy of the program to change and the untouched original to take steps from,
        // so an overlapping move cannot read its own results.
        std::function<void(std::vector<TStep>&, const std::vector<TStep>&)> Want;
        bool Image; // written as 64 blocks
        bool Refused;
    };
    const auto select = [&](std::vector<int> rows) { form->vst->SelectRows(rows); };
    const std::vector<TCase> cases = {
        {"copy 3, 4, 7 at 10",
         [&] {
             // The selection has a gap, and the paste keeps it: 3, 4, 7 go to 10, 11, 14, while 12
             // and 13 stay as they were.
             select({3, 4, 7});
             device->CopySteps();
             select({10});
             device->PasteSteps();
         },
         [](auto& w, const auto& b) {
             w[10] = b[3];
             w[11] = b[4];
             w[14] = b[7];
         },
         false, false},
        {"cut 3, 4 at 20",
         [&] {
             select({3, 4});
             device->CutSteps();
             select({20});
             device->PasteSteps();
         },
         [](auto& w, const auto& b) {
             // A cut that has been pasted leaves its source steps empty instead of closing the
             // gap.
             w[3] = w[4] = {};
             w[20] = b[3];
             w[21] = b[4];
         },
         false, false},
        {"cut 250-253 at 254: past step 255",
         [&] {
             // Four steps from 254 would end at 257. The paste is refused as a whole, and the
             // steps that were cut remain in place.
             select({250, 251, 252, 253});
             device->CutSteps();
             select({254});
             device->PasteSteps();
         },
         [](auto&, const auto&) {}, false, true},
        {"delete steps 5, 6",
         [&] {
             select({5, 6});
             device->DeleteSteps();
         },
         [](auto& w, const auto&) { w[5] = w[6] = {}; }, false, false},
        {"insert at rows 10-12",
         [&] {
             // Three selected rows insert three empty steps.
             select({10, 11, 12});
             device->InsertStep();
         },
         [](auto& w, const auto& b) {
             // Rows 10 to 12 become empty and row 13 receives old step 10. The last three steps
             // fall off the end.
             for (int n = 10; n < 256; ++n)
                 w[size_t(n)] = n < 13 ? TStep{} : b[size_t(n - 3)];
         },
         true, false},
        {"delete step rows 10-12",
         [&] {
             select({10, 11, 12});
             device->DeleteStep();
         },
         [](auto& w, const auto& b) {
             // The reverse move: row 10 receives old step 13, and 253 to 255 become empty.
             for (int n = 10; n < 256; ++n)
                 w[size_t(n)] = n < 253 ? b[size_t(n + 3)] : TStep{};
         },
         true, false},
        {"drop 2, 3 onto row 30",
         [&] {
             select({2, 3});
             QAbstractItemModel* model = form->vst->model();
             std::unique_ptr<QMimeData> data(model->mimeData({model->index(2, 0), model->index(3, 0)}));
             // Row and column -1 with a parent index are Qt's way of saying "onto this item", here
             // row 30.
             model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(30, 0));
         },
         [](auto& w, const auto& b) {
             w[2] = w[3] = {};
             w[30] = b[2];
             w[31] = b[3];
         },
         false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case starts from the same program, so none depends on what the one before has
        // left.
        ASSERT_NO_FATAL_FAILURE(Load(Numbered()));
        const std::vector<TStep> before = Steps();
        std::vector<TStep> want = before;
        c.Want(want, before);
        road->Road.Sim->Control().Log();
        messages.clear();
        // Prepared before the action, because the message appears while the action is still
        // running.
        if (c.Refused)
            AnswerMessage();
        c.Act();
        ASSERT_TRUE(Idle());
        EXPECT_EQ(messages.size(), c.Refused ? 1u : 0u);
        if (c.Refused) {
            EXPECT_TRUE(LoggedWith("10").empty());
        }
        // Inserting and deleting rows shifts everything behind them, so the whole image is sent
        // instead of single steps.
        if (c.Image) {
            EXPECT_EQ(BlockWrites(), AllBlocks());
        }
        // First the class against the computed program, then the class against the drive: both are
        // needed, as each alone could agree on a wrong result.
        EXPECT_TRUE(Steps() == want);
        ExpectStepsMatchMemory();
    }

    // While the drive runs, paste and delete steps show text 352 and write nothing.
    select({7});
    device->CopySteps();
    // Only the flag is set; the simulator runs nothing.
    RunningFlag() = true;
    road->Road.Sim->Control().Log();
    messages.clear();
    AnswerMessage();
    select({40});
    device->PasteSteps();
    // Each answer serves one message, so the second refusal needs its own.
    AnswerMessage();
    device->DeleteSteps();
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[352], road->Texts[352]}));
    EXPECT_TRUE(LoggedWith("10").empty());
    RunningFlag() = false;
    // The same clipboard is pasted again without a new copy, which shows that the refusal has not
    // emptied it.
    device->PasteSteps();
    ASSERT_TRUE(Idle());
    // Step 40 held position 40 before, so 7 can only come from the copied step.
    EXPECT_EQ(device->ProgStep(40)->Value[0], 7);
    ExpectStepsMatchMemory();
}

// ---- program files

class DriveClMtFiles : public DriveClMtEditing {
protected:
    std::string Dir() {
        static const TTempFolder dir("qv_clmt_vkp_"); // removed when the program ends
        return dir.path.string();
    }
    std::string Write(const std::string& name, const std::string& text) {
        // An existing file of that name is overwritten, which the refusal cases use by writing one
        // name again and again.
        const std::string path = Dir() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string ReadText(const std::string& path) { return ReadFileText(path); }
    // The name that the program file carries in its Model attribute and that opening compares with
    // the drive.
    std::string Model() const { return Cl() ? "Nuv-CL Series" : "Nuv-MT Series"; }
    std::string OtherModel() const { return Cl() ? "Nuv-MT Series" : "Nuv-CL Series"; }
    static constexpr const char* Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // A program file of the model with the steps' elements.
    static std::string FileOf(const std::string& model, const std::string& steps) {
        // The smallest file that opening accepts: with an empty steps text it is still valid, so a
        // refusal then comes from the model alone.
        return std::string(Head) + "<ProjectList><Node Model=\"" + model +
               "\" UnitAddress=\"1\"><Datas><Parameters><General/></Parameters><Programs>" + steps +
               "</Programs></Datas></Node></ProjectList>";
    }
};

TEST_P(DriveClMtFiles, SavingWritesTheLayoutAndOpeningDownloadsItAgain) {
    const TProgramSeries& s = GetParam();
    std::vector<TStep> program = Numbered();
    // The first steps show each kind of command the series has, and the numbered rest fills the
    // file up to step 255.
    for (size_t n = 0; n < s.Steps.size(); ++n)
        program[n] = {s.Steps[n].Command, s.Steps[n].Value};
    if (!Cl())
        program[6] = {scCMP, {-300, 0, 1, 0, 1}}; // Compare1, stored as choice 0
    ASSERT_NO_FATAL_FAILURE(Load(program));
    // Taken from the class before saving; both the file and the later download are measured
    // against it.
    const std::vector<TStep> saved = Steps();
    const std::string path = Dir() + "/" + s.Name + ".vkp";
    messages.clear();
    AnswerMessage();
    device->SaveProgram(path);
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[356]}));
    const fs::path kept = QV_DRIVE_KEPT_DIR;
    fs::create_directories(kept);
    // The temporary folder is removed at the end, so a copy is kept elsewhere for use after the
    // run.
    fs::copy_file(path, kept / (Cl() ? "cl_saved.vkp" : "mt_saved.vkp"),
                  fs::copy_options::overwrite_existing);

    // A reader of its own checks the elements and attributes in their order.
    const std::string text = ReadText(path);
    const QXmlStreamAttributes general = ExpectDriveFileLayout(text, Model(), saved, false);
    EXPECT_EQ(general.value("UnitAddress").toString().toStdString(), NodeText(2));

    // Rows that name another unit are not this drive's: the file keeps the device's address and
    // saving leaves it as it was.
    device->m_UnitAddress = 9;
    // Saving ends with a message, so each save needs its answer prepared.
    AnswerMessage();
    device->SaveProgram(Dir() + "/other.vkp");
    EXPECT_EQ(device->m_UnitAddress, 9);
    EXPECT_NE(ReadText(Dir() + "/other.vkp").find("<Node Model=\"" + Model() + "\" UnitAddress=\"9\">"),
              std::string::npos);
    // Back to the simulator's unit number, as the requests below would otherwise go to a unit that
    // is not there.
    device->m_UnitAddress = 1;

    // Opened into the connected drive: 64 blocks of 80 bytes from register 50; the CL's last 1024
    // bytes FF; the drive and the list hold the saved program.
    ASSERT_NO_FATAL_FAILURE(Load(Numbered()));
    road->Road.Sim->Control().Log();
    // Leaves just the calls that opening the file makes.
    states.clear();
    ASSERT_TRUE(device->OpenProgramFile(path));
    ASSERT_TRUE(Idle());
    const std::vector<std::string> writes = LoggedWith("10");
    std::vector<std::string> blocks;
    std::string data;
    for (const std::string& w : writes) {
        blocks.push_back(w.substr(2, 4));
        // 0028 registers and 50 hex bytes, so each block is complete at 80 bytes. The data begins
        // at character 12, behind function, address, count and byte count.
        EXPECT_EQ(w.substr(6, 6), "002850");
        data += w.substr(12);
    }
    EXPECT_EQ(blocks, AllBlocks());
    if (Cl()) {
        // Two hex digits stand for one byte: the CL's 4096 program bytes are 8192 characters, and
        // the remaining 1024 bytes are 2048 times F.
        EXPECT_EQ(data.substr(2 * 4096), std::string(2 * 1024, 'F'));
    }
    // One download reports 2 and then 3, once each. A refused file reports neither.
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
    EXPECT_TRUE(Steps() == saved);
    ExpectStepsMatchMemory();
}

TEST_P(DriveClMtFiles, AnotherSeriesOrADamagedFileIsRefusedAndNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(Load(Numbered()));
    const std::string head = Head;
    const auto file = [&](const std::string& model, const std::string& steps) { return FileOf(model, steps); };
    // Twenty attributes, _0 to _19, to exceed what one step can hold.
    std::string twenty;
    for (int k = 0; k < 20; ++k)
        twenty += " _" + std::to_string(k) + "=\"1\"";
    const std::string other = OtherModel();
    struct TCase {
        const char* Name;
        std::string Text;
        // Part of the expected text. The damaged steps must be named by number, so that the user
        // can find the place in the file.
        std::string Says; // in the message
    };
    // The cases go from the outside in: the model, the XML itself, the elements around the steps,
    // then the contents of one step.
    const std::vector<TCase> cases = {
        {"another series", file(other, ""), other + road->Texts[187]},
        {"the base series", file("Nuv Series", ""), "Nuv Series" + road->Texts[187]},
        {"not XML", "this is no program", "not a readable"},
        {"no Node", head + "<ProjectList/>", "Node"},
        {"Parameters without Programs",
         head + "<ProjectList><Node Model=\"" + Model() +
             "\"><Datas><Parameters/></Datas></Node></ProjectList>",
         "Programs"},
        {"Datas without Parameters",
         head + "<ProjectList><Node Model=\"" + Model() +
             "\"><Datas><Programs/></Datas></Node></ProjectList>",
         "Parameters"},
        {"a PgmParam of 20 values",
         file(Model(), "<_2 Index=\"2\" Prog=\"12\"><PgmParam" + twenty + "/></_2>"), "Step 2 has 20 values"},
        {"a value that is no number",
         file(Model(), "<_3 Index=\"3\" Prog=\"12\"><PgmParam _0=\"12ab\"/></_3>"), "Step 3, value 0"},
        {"a Prog that is no number", file(Model(), "<_4 Index=\"4\" Prog=\"x\"><PgmParam _0=\"1\"/></_4>"),
         "Step 4"},
    };
    // Compared after each case, so a file that fails halfway must not have changed any step in the
    // class.
    const std::vector<TStep> before = Steps();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        messages.clear();
        states.clear();
        road->Road.Sim->Control().Log();
        AnswerMessage();
        EXPECT_FALSE(device->OpenProgramFile(Write("bad.vkp", c.Text)));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.front().find(c.Says), std::string::npos) << messages.front();
        // The file has to be checked completely before anything starts: no transfer, no wait
        // message, no state call and no write may be seen.
        EXPECT_FALSE(device->Transfer().Running());
        EXPECT_FALSE(IsMsgShowing()) << "no wait message stays";
        EXPECT_TRUE(states.empty()) << "polling was not suspended";
        EXPECT_TRUE(LoggedWith("10").empty());
        EXPECT_TRUE(Steps() == before);
    }
    ExpectStepsMatchMemory();
    // Only a .vkp is read (the CL's .dat too is ignored).
    EXPECT_FALSE(device->OpenProgramFile(Write("program.dat", file(Model(), ""))));
    EXPECT_TRUE(LoggedWith("10").empty());
}

// Open in the Program window with a file of another series: the refusal comes first, without the
// question whether to replace the program (which would promise what cannot happen).
TEST_P(DriveClMtFiles, AFileOfAnotherSeriesIsRefusedBeforeTheQuestion) {
    ASSERT_NO_FATAL_FAILURE(Load(Numbered()));
    const std::string path = Write("other.vkp", FileOf(OtherModel(), ""));
    // A window of its own, which hides the fixture's form inside this test.
    TfrmProgram form;
    form.setLocals(&road->Texts, {});
    form.setMotionBase(device);
    form.activate(true);
    bool chosen = false;
    // Set up before the click, because the file dialog is modal and the click does not return
    // until the dialog is closed.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // An ASSERT in here leaves only the handler, so chosen remains false and the check after
        // the click ends the test.
        ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
        dialog->selectFile(QString::fromStdString(path));
        chosen = true;
        // The refusal follows as soon as the dialog is accepted, so its answer has to be waiting
        // by then.
        AnswerMessage();
        static_cast<QDialog*>(dialog)->accept(); // as its Open button does
    });
    messages.clear();
    road->Road.Sim->Control().Log();
    form.btnOpen->click();
    ASSERT_TRUE(chosen);
    // Waits for the message and for the last modal window to close, so that a question coming
    // after it would be counted too.
    ASSERT_TRUE(WaitIdle([&] { return !messages.empty() && !QApplication::activeModalWidget(); }, LoadBoundMs));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), OtherModel() + road->Texts[187]) << "the refusal, and no question";
    EXPECT_TRUE(LoggedWith("10").empty()) << "nothing sent";
    // The local window gives up the device, which lives on in the fixture.
    form.setMotionBase(nullptr);
}

// The clear belongs to the MT's settings page, so the CL is not among the values.
INSTANTIATE_TEST_SUITE_P(DriveMtProgramEditing, DriveMtEditing, ::testing::Values(Mt),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(DriveClMtProgramEditing, DriveClMtEditing, ::testing::Values(Cl, Mt),
                         [](const auto& info) { return std::string(info.param.Name); });
INSTANTIATE_TEST_SUITE_P(DriveClMtProgramFiles, DriveClMtFiles, ::testing::Values(Cl, Mt),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace clmt_program
