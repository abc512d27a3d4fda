// The drive's program: the 20-byte step images both ways, the command table and the list texts; and
// against qvsim-drive on the landed road, the program read after connecting, the step editor's
// writes, clearing the program and the selected steps, and the transfers' failures, Cancel and
// watchdog, each checked against the simulator's program memory read on a connection of its own.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QXmlStreamReader>
#include <filesystem>
#include <QTest>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <fstream>
#include <numeric>
#include <set>
#include <unistd.h>
#include <gtest/gtest.h>

#include "DriveProgramFileCheck.h"
#include "../common/FileDialogChoice.h"
#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "ClsMDeviceNuv.h"
#include "ClsMDeviceNuvA.h"
#include "ClsProfilePoints.h"
#include "ClsProgramTree.h"
#include "ClsSpinEdit.h"
#include "ClsPropValue.h"
#include "ClsStepImage.h"
#include "ClsStepList.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "FormMainTravicon.h"
#include "FormProgram.h"
#include "MotionRoad.h"

namespace {

namespace fs = std::filesystem;
using TLine = TMotionRoad::TLine;
using TValues = std::array<int32_t, 12>;

// Gives the image as 40 hex digits, so that a failed comparison prints bytes that can be read
// against the layout, and so that parts of an image can be picked out by digit position, two
// digits to a byte.
std::string ImageHex(const TStepImage& image) {
    return TestHex(std::vector<uint8_t>(image.begin(), image.end()));
}
// Builds a full image from the leading bytes only. The array is filled with FF first, so "0C"
// becomes 0C followed by nineteen FF, which is how the drive holds bytes a command does not use.
// Bytes past the twentieth are dropped, because the copy is limited to the smaller of the two
// sizes.
TStepImage ImageOf(const std::string& hex) {
    const std::vector<uint8_t> b = TestBytes(hex);
    TStepImage image;
    image.fill(0xFF);
    std::copy(b.begin(), b.begin() + std::min<size_t>(b.size(), image.size()), image.begin());
    return image;
}

// One step written both as values and as bytes. Values is in the order of the command's edits and
// may name fewer than twelve, in which case the rest are zero. Hex may be shorter than 20 bytes
// and may hold spaces for the reader.
struct TImageCase {
    const char* Name;
    bool VariantA;
    int32_t Command;
    TValues Values;
    const char* Hex;
};

// Each case is encoded and compared with the expected bytes, then those bytes are decoded and
// compared with the values, so an error made alike in both directions still shows against the
// written hex. In the INC case byte 1 is 65 for start level 6 and maximum level 5, byte 2 is 12
// for acceleration level 1 and deceleration level 2, and byte 3 is 02 because S is off and C is
// on. The position 20 comes last as 00000014.
TEST(MotionStepImage, StepsAndTheirTwentyBytesBothWays) {
    const std::vector<TImageCase> cases = {
        {"ABS",
         false,
         scABS,
         {-1, 1, 100, 2, 200000, 3, 300, 4, 400, 1, 500, 0},
         "0112340100006403 0D40012C019001F4FFFFFFFF"},
        {"CMP", false, scCMP, {1000, 1, 2, 5, 70000}, "06FFFFFF02020005FFFF000111700000 03E8FFFF"},
        {"INC, continue on",
         false,
         scINC,
         {20, 6, 7, 5, 9, 1, 0, 2, 10000, 0, 1, 1},
         "0265120200000700 000900002710 0001 00000014"},
        {"HOM", false, scHOM, {2}, "04FFFFFF02"},
        {"ICJ", false, scICJ, {3, 10}, "08FFFFFF030A"},
        {"OPT", false, scOPT, {9, 1, 6, 1500}, "0706FFFF090105DC"},
        {"POS", false, scPOS, {-2}, "0DFFFFFFFFFFFFFE"},
        {"TIM", false, scTIM, {6, 2500}, "0E06FFFF09C4"},
        {"END", false, scEND, {}, "0C"},
        {"TOQ", true, scTOQ, {-50, 300}, "0066660000000100 61A8012C012C0000FFFFEC78"},
    };
    for (const TImageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The spaces go out before the text is parsed, and the way through ImageOf pads it to 40
        // digits, so a short case such as "0C" can be compared with a whole image.
        std::string want = c.Hex;
        want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
        want = ImageHex(ImageOf(want));
        TStepImage image;
        EXPECT_TRUE(EncodeStepImage(c.Command, c.Values, image, c.VariantA));
        EXPECT_EQ(ImageHex(image), want);
        // A fresh record for each case: decoding writes just the values that the opcode carries,
        // so values left from the case before would stay and spoil the comparison of all twelve.
        TProgData back;
        DecodeStepImage(ImageOf(want).data(), back, c.VariantA);
        EXPECT_EQ(back.Command, c.Command);
        EXPECT_EQ(back.Value, c.Values);
    }
}

// The opcode is the low half of the first byte: F3 reads as 3, the relative move's neighbour
// scIRD, whatever the high half holds. Opcode 0 is what separates the variants: empty for the base
// drive, a torque step for the A variant. FF has the low half F and is therefore empty, which is
// what makes an erased step memory read as a program without steps.
TEST(MotionStepImage, OpcodesReadByTheirLowBitsAndCodesOutsideTheTableWriteAnEmptyStep) {
    TProgData step;
    // A value that no image here contains, so that it can be seen which values the decoder wrote.
    // After the image with 05 in byte 4, value 0 is 5 and value 1 is still 7.
    step.Value.fill(7);
    DecodeStepImage(ImageOf("F3FFFFFF05").data(), step, false);
    EXPECT_EQ(step.Command, scIRD);
    EXPECT_EQ(step.Value[0], 5);
    EXPECT_EQ(step.Value[1], 7) << "values the opcode does not carry stay";
    for (const char* empty : {"FF", "00", "0F"}) {
        DecodeStepImage(ImageOf(empty).data(), step, false);
        EXPECT_EQ(step.Command, scEmpty) << empty;
    }
    DecodeStepImage(ImageOf("0F").data(), step, true);
    EXPECT_EQ(step.Command, scEmpty);
    DecodeStepImage(ImageOf("00").data(), step, true);
    EXPECT_EQ(step.Command, scTOQ) << "the A variant reads 00 as a torque step";
    TStepImage image;
    // The first codes past the end of each table, 15 for the base drive and 16 for the A variant,
    // and two at or below the empty command. The encoder answers false for them but still fills
    // the image with FF, so a caller that writes the image anyway erases the step instead of
    // sending leftover bytes.
    for (const auto& [code, variantA] : {std::pair{15, false}, {16, true}, {0, false}, {-1, true}}) {
        EXPECT_FALSE(EncodeStepImage(code, TValues{1, 2, 3}, image, variantA)) << code;
        EXPECT_EQ(ImageHex(image), std::string(40, 'F')) << code;
    }
}

// The table is indexed by command code, which is not the opcode in the image: POS is entry 12
// while its image starts with 0D, and TOQ is entry 15 while its image starts with 00. The A
// variant adds its torque command at the end, so the codes of the other commands are the same in
// both tables. Entries 10 and 11 have no values to edit.
TEST(MotionStepImage, TheCommandTableAndANewMoveStep) {
    const TProgTypes base = DriveCommandTable(false, "Command");
    const TProgTypes a = DriveCommandTable(true, "Command");
    EXPECT_EQ(base.size(), 15u);
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(base[12].Name, "POS");
    EXPECT_EQ(a[15].Name, "TOQ");
    EXPECT_EQ(base[4].Edits[1].Label, "Step");
    EXPECT_EQ(a[4].Edits[1].Label, "step");
    EXPECT_TRUE(base[10].Edits.empty() && base[11].Edits.empty());
    EXPECT_EQ(DefaultStepValues(base[scABS]), (TValues{1000, 1, 50, 1, 100, 1, 1000, 1, 1000, 0, 500, 0}));
}

// Levels 1 to 5 are shown by their name and level 6 by the step's own number: with start level 1
// the text is "Lev1" and the 50 beside it stays hidden, with level 6 and 300 it is "300". A code
// outside the table, here 40, gives an empty text like an empty step.
TEST(MotionProgramList, TheTextsOfTheSteps) {
    const TProgTypes types = DriveCommandTable(false, "Command");
    struct TCase {
        int32_t Command;
        TValues Values;
        const char* Text;
    };
    const std::vector<TCase> cases = {
        {scABS, DefaultStepValues(types[scABS]),
         "ABS [Pos:1000 pulse], [Start: Lev1], [Max: Lev1], [Acc: Lev1], [Dec: Lev1], [S Enable:OFF], "
         "[S Time:500 msec], [C Enable:OFF]"},
        {scABS,
         {1000, 6, 300, 1, 100, 1, 1000, 1, 1000, 0, 500, 0},
         "ABS [Pos:1000 pulse], [Start: 300], [Max: Lev1], [Acc: Lev1], [Dec: Lev1], [S Enable:OFF], "
         "[S Time:500 msec], [C Enable:OFF]"},
        {scHOM, {1}, "HOM [Mode: Limit Home Search]"},
        {scICJ, {3, 10}, "ICJ [Port:3 ], [Step:10 ]"},
        {scOPC, {5, 1}, "OPC [Port:5 ], [OnOff:ON]"},
        {scCMP, DefaultStepValues(types[scCMP]),
         "CMP [Pos:0 pulse], [Port: Compare1], [Mode:0 ], [Width:0 msec], [Period:1 pulse]"},
        {scTIM, {2, 1000}, "TIM [Delay: Lev2]"},
        {scEND, {}, "END"},
        {scEmpty, {}, ""},
        {40, {}, ""},
    };
    // A new record for each case, with just the command and the values set, since the text depends
    // on nothing else of the step.
    for (const TCase& c : cases) {
        TProgData step;
        step.Command = c.Command;
        step.Value = c.Values;
        EXPECT_EQ(StepListText(types, step), c.Text);
    }
}

// ---- against the simulator

// A program file of the simulator: the images of the first steps, the rest END.
std::string ProgramFile(const std::vector<std::string>& first) {
    // A file of each test process's own: the tests run side by side.
    static struct TMade {
        // The files have to outlast the function that makes them, because the simulator is started
        // with the path afterwards. They are therefore collected in a static object whose
        // destructor removes them when the process ends.
        std::vector<std::string> Paths;
        ~TMade() {
            for (const std::string& p : Paths)
                std::remove(p.c_str());
        }
    } made;
    // The process number keeps test processes that run at the same time apart, and the count of
    // files made so far keeps those of one process apart: the first name ends in _0, the second in
    // _1. The path has to be added to the list after the name is built, or the count would be one
    // ahead.
    const std::string path = ::testing::TempDir() + "/qv_motion_program_" + std::to_string(getpid()) + "_" +
                             std::to_string(made.Paths.size()) + ".hex";
    made.Paths.push_back(path);
    std::ofstream out(path);
    // One line for each of the 256 steps, so the simulator's whole program memory is defined.
    // Steps past the given ones get 0C, which ImageOf fills up to a whole image of END.
    for (int n = 0; n < 256; ++n) {
        std::string hex = n < int(first.size()) ? first[size_t(n)] : "0C";
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        out << ImageHex(ImageOf(hex)) << "\n";
    }
    return path;
}

// The tests count on these positions: step 5 is the empty one that the editor test fills and that
// counts as cleared in the delete test, step 7 jumps to 12, so that row 12 is the coloured target,
// and steps 8 to 255 are END, so a step that reads as empty there was either cleared or not read.
const std::vector<std::string> Preloaded = {
    "0112340100006403 0D40012C019001F4FFFFFFFF", // ABS
    "06FFFFFF02020005FFFF000111700000 03E8FFFF", // CMP
    "04FFFFFF01",                                // HOM mode 1
    "08FFFFFF030A",                              // ICJ port 3, step 10
    "05FFFFFF0501",                              // OPC port 5 on
    "FF",                                        // empty
    "0E02FFFF03E8",                              // TIM level 2
    "09FFFFFF0C",                                // JMP 12
};

// The common ground of the tests with a running simulator. Open is called by each test itself,
// because the drive series, the model file and the line differ. The device under test talks over
// the road's line, while client is a second connection that looks at and writes the simulator's
// memory without passing through the device. Both the memory reads and the list comparison need
// that client, and it is made for Tcp alone, so a test over Rtu has to judge by the log and the
// list.
class MotionProgram : public ::testing::Test {
protected:
    // The order matters: the road first, since it starts the simulator with the program file, then
    // the device it adds, then the form, which is given the road's texts and the device. The state
    // callback is set last, so that states begins empty for the transfers of the test.
    void Open(const std::string& series = "base", const std::string& model = "Nuv.dev",
              TLine line = TLine::Tcp) {
        road = std::make_unique<TMotionRoad>(
            line, std::vector<std::string>{"--unit", "1:" + series, "--program", ProgramFile(Preloaded)},
            model);
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TVX_DeviceNuv*>(road->Add());
        ASSERT_TRUE(device);
        // A short pause between frames keeps the tests quick: a read of the program takes 32
        // exchanges and a clear or a shift takes 64.
        ASSERT_TRUE(road->SetFrameTimeMs(4));
        form = std::make_unique<TfrmProgram>();
        form->resize(900, 520);
        form->setLocals(&road->Texts, {});
        form->setMotionBase(device);
        form->activate(true);
        form->show(true);
        // The callback is a plain function with a context pointer, so the fixture is passed as
        // that pointer and cast back inside. It keeps the numbers in the order they come, which
        // lets a test check that a pause is followed by its resumption.
        device->m_OnCommState =
            TDeviceCommState{[](void* self, int state, TMotionBase*) {
                                 static_cast<MotionProgram*>(self)->states.push_back(state);
                             },
                             this};
        if (line == TLine::Tcp) {
            client = TRawModbus::Tcp(road->Road.Sim->TcpPort());
            ASSERT_TRUE(client && client->Ok());
        }
    }
    // The form goes before the road, because it was given pointers to the road's texts and to the
    // device. The wait box is taken down first, so that a test which ended early in the middle of
    // a transfer leaves none behind for the next test.
    void TearDown() override {
        UpdateWaitMsg(-1, "");
        form.reset();
        road.reset();
    }
    // Waits until the device's transfer has ended and its wait box is closed.
    bool Idle(int ms = 20000) {
        // Both conditions are needed: the end of the transfer alone would let a test go on while
        // its box is still up. The result is false when the time runs out, for example when a
        // message nobody answers stays open, so callers assert it.
        return WaitIdle([&] { return !device->Transfer().Running() && !IsMsgShowing(); }, ms);
    }
    // ReadProgram starts the transfer, and the blocks arrive while Idle lets the event loop run. A
    // true result says that the transfer has ended, not that it succeeded; the tests of failed
    // reads use it as well.
    bool Read() {
        device->ReadProgram();
        return Idle();
    }
    // The simulator's program memory, 20 bytes a step.
    std::vector<uint8_t> Memory() {
        // The program lies in registers from 50 on, ten to a step, so step n starts at 50 + 10 n.
        // One read of 80 registers brings 160 bytes or 8 steps, and 32 of them bring 5120 bytes.
        // The high byte of each register comes first. A read without an answer adds nothing, so
        // the result is then short and the callers' check of the size notices it.
        std::vector<uint8_t> bytes;
        for (int b = 0; b < 32; ++b) {
            const auto reply = client->Ask(1, ReadPdu(3, uint16_t(50 + 80 * b), 80));
            for (uint16_t w : reply ? ReplyRegisters(*reply) : std::vector<uint16_t>{}) {
                bytes.push_back(uint8_t(w >> 8));
                bytes.push_back(uint8_t(w));
            }
        }
        return bytes;
    }
    // The steps of the device against the memory's: the commands and values agree.
    void ExpectListMatchesMemory() {
        // Compares the list the user sees with the drive by decoding the memory with the same
        // variant as the device. The size is checked first, since the loop reads 20 bytes at each
        // of 256 places without looking at the length again.
        const std::vector<uint8_t> memory = Memory();
        ASSERT_EQ(memory.size(), 5120u);
        for (int n = 0; n < 256; ++n) {
            TProgData drive;
            DecodeStepImage(memory.data() + 20 * n, drive, device->VariantA());
            const TProgData* shown = device->ProgStep(n);
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->Command, drive.Command) << "step " << n;
            // An empty step's image carries no values, so what the list keeps beside the empty
            // command says nothing and is left out of the comparison.
            if (drive.Command != 0) {
                ASSERT_EQ(shown->Value, drive.Value) << "step " << n;
            }
        }
    }
    // Sets how the simulator treats the coming requests. "exception 4 after 5" lets five through
    // and refuses the next four, "delay 100 8" holds back eight answers, "drop 1 after 2" leaves
    // the third unanswered, and "off" ends it. The answer is "ok" when the words were understood.
    // The count covers the test's own connection too, so tests prepare memory before they set a
    // fault and switch it off before they read memory.
    std::string Fault(const std::string& words) {
        return road->Road.Sim->Control().Command("fault " + words);
    }
    // The requests to unit 1 since the last call, as hex. Taking the log also empties it, which is
    // why tests call it once and ignore the result just before the action they want to watch.
    std::vector<std::string> Log() { return PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1); }
    // A modal message answered (closed) once shown; its text kept.
    void AnswerMessage() {
        // Has to be called before the action that brings up the message, because the box is modal
        // and the call that shows it does not return until it is closed. It answers one message,
        // so an action with two messages needs two calls.
        WhenModalNamed("frmMsg", [this](QWidget* box) {
            messages.push_back(static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString());
            box->close();
        });
    }

    // First among the members, because members are initialised in the order of their declaration
    // and no widget can be made before the application object exists.
    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    // Not owned here: the road hands it out, and it is gone once the road is reset.
    TVX_DeviceNuv* device = nullptr;
    std::unique_ptr<TfrmProgram> form;
    std::unique_ptr<TRawModbus> client;
    // Holds 2 when a transfer pauses the polling and 3 when the polling goes on. Reading the
    // program adds no entry, so a clear after a read leaves exactly 2, 3.
    std::vector<int> states;
    std::vector<std::string> messages;
};

// Checks the requests on the wire, the texts of the rows and the colours in the picture. The
// expected addresses are counted out independently of the device: the block b starts at 50 + 80 b,
// which ends with 2530 for the block 31.
TEST_F(MotionProgram, TheReadAfterConnectingShowsTheDrivesSteps) {
    Open();
    road->Road.Sim->Control().Log();
    ASSERT_TRUE(Read());
    std::vector<std::string> reads;
    // Picks the program reads out of the traffic: ten digits are one function byte, two address
    // bytes and two count bytes, and 0050 is the count of 80 registers. Reads of other sizes, such
    // as those of parameters, are passed over.
    for (const std::string& pdu : Log())
        if (pdu.rfind("03", 0) == 0 && pdu.size() == 10 && pdu.substr(6) == "0050")
            reads.push_back(pdu);
    std::vector<std::string> want;
    for (int b = 0; b < 32; ++b)
        want.push_back("03" + TestHex({uint8_t((50 + 80 * b) >> 8), uint8_t(50 + 80 * b)}) + "0050");
    EXPECT_EQ(reads, want) << "32 reads of 80 registers at 50, 130, ..., 2530";
    TProgramTree* vst = form->vst;
    ASSERT_EQ(vst->RowCount(), 256);
    EXPECT_EQ(vst->CellText(0, 1).toStdString(),
              "ABS [Pos:-1 pulse], [Start: Lev1], [Max: Lev2], [Acc: Lev3], [Dec: Lev4], [S Enable:ON], "
              "[S Time:500 msec], [C Enable:OFF]");
    EXPECT_EQ(vst->CellText(1, 1).toStdString(),
              "CMP [Pos:1000 pulse], [Port: Compare2], [Mode:2 ], [Width:5 msec], [Period:70000 pulse]");
    EXPECT_EQ(vst->CellText(2, 1).toStdString(), "HOM [Mode: Limit Home Search]");
    EXPECT_EQ(vst->CellText(3, 1).toStdString(), "ICJ [Port:3 ], [Step:10 ]");
    EXPECT_EQ(vst->CellText(4, 1).toStdString(), "OPC [Port:5 ], [OnOff:ON]");
    EXPECT_EQ(vst->CellText(5, 0).toStdString(), "5");
    EXPECT_EQ(vst->CellText(5, 1).toStdString(), "");
    EXPECT_EQ(vst->CellText(6, 1).toStdString(), "TIM [Delay: Lev2]");
    EXPECT_EQ(vst->CellText(9, 1).toStdString(), "END");
    ExpectListMatchesMemory();

    // The picture: even and odd rows, the bold END, the running step green, the jump target yellow.
    device->m_RunStep = 3;
    vst->SelectRows({7});
    // The condition can never hold, so this simply lets the event loop run for 50 ms, and the
    // pending paint events are handled before the picture is taken.
    WaitIdle([] { return false; }, 50);
    form->vst->Repaint();
    const QImage shot = form->grab().toImage();
    QDir().mkpath(QV_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.save(QString(QV_SCREENSHOT_DIR) + "/motion_program_list.png"));
    const QImage rows = vst->viewport()->grab().toImage();
    // Reads the background of a row from one pixel, four in from the right edge of the first
    // column and at half height. Row 7 is left out of the checks, because the selection has its
    // own colour.
    const auto colour = [&](int row) {
        const QRect r = vst->visualRect(vst->model()->index(row, 0));
        return rows.pixelColor(r.right() - 4, r.center().y());
    };
    EXPECT_EQ(colour(0), QColor(244, 243, 234));
    EXPECT_EQ(colour(1), QColor(255, 255, 255));
    EXPECT_EQ(colour(3), QColor(0, 255, 0)) << "the running step";
    EXPECT_EQ(colour(12), QColor(255, 255, 0)) << "the target of the edited jump";
}

TEST_F(MotionProgram, TheReadOverRtuTakesTheSameThirtyTwoBlocks) {
    Open("base", "Nuv.dev", TLine::Rtu);
    road->Road.Sim->Control().Log();
    ASSERT_TRUE(Read());
    // A block the loaded machine let time out is asked again, so the
    // distinct blocks are counted.
    std::set<std::string> reads;
    // The last address is kept beside the set, because a set is sorted and says nothing of the
    // order. 09E2 is 2530, the start of the block 31, so the read went through to the end of the
    // program.
    std::string last;
    for (const std::string& pdu : Log())
        if (pdu.rfind("03", 0) == 0 && pdu.size() == 10 && pdu.substr(6) == "0050") {
            reads.insert(pdu);
            last = pdu;
        }
    ASSERT_EQ(reads.size(), 32u);
    EXPECT_EQ(last, "0309E20050");
    EXPECT_EQ(form->vst->CellText(2, 1).toStdString(), "HOM [Mode: Limit Home Search]");
    EXPECT_EQ(form->vst->CellText(255, 1).toStdString(), "END");
}

TEST(MotionProgramModelB, AModelBDriveHasNoOutputPortNine) {
    QApplication* app = TestApp();
    (void)app;
    // The same simulator series under two model names, since the range of the output port depends
    // on the name alone.
    for (const char* model : {"Nuv-D-A", "Nuv-D-B"}) {
        SCOPED_TRACE(model);
        TMotionRoad road(TLine::Tcp, {"--unit", "1:base", "--model", model});
        ASSERT_EQ(road.Error(), "");
        auto* device = dynamic_cast<TVX_DeviceNuv*>(road.Add());
        ASSERT_TRUE(device);
        // No form is attached in this test, so the steps and the command table are made here by
        // hand; without them ReadProgram would have no steps to fill.
        device->ModelChange();
        ASSERT_TRUE(device->ReadEndParameters());
        device->ReadProgram();
        ASSERT_TRUE(WaitIdle([&] { return !device->Transfer().Running() && !IsMsgShowing(); }));
        // A name that ends in -B lowers the upper bound of the port from 9 to 8, both for
        // switching an output and for the timed output. It is the first edit of either command.
        const int max = std::string(model).ends_with("-B") ? 8 : 9;
        EXPECT_EQ(device->m_ProgTypes[scOPC].Edits[0].Max, max);
        EXPECT_EQ(device->m_ProgTypes[scOPT].Edits[0].Max, max);
    }
}

// Goes through the editor the way a user does: a row of the grid is set, the grid's change event
// is called, and the step must then be in the drive without any further button. The value rows
// begin at row 4, so value i of a step is shown in row 4 + i; an absolute move with its twelve
// values gives 16 rows.
TEST_F(MotionProgram, TheStepEditorWritesEveryAcceptedEditAtOnce) {
    Open();
    ASSERT_TRUE(Read());
    TClsValueList* grid = form->Grid;
    form->vst->SelectRows({5});
    ASSERT_EQ(device->m_StepEditor.EditNode(), 5);
    ASSERT_EQ(std::string(device->m_OwnItems[1]->Value), "5");
    const auto row = [&](int i) { return device->m_OwnItems[i]; };
    // Calls the handler the grid calls when the user has chosen or typed something. The handler
    // reads the new value from the row, so the row has to be changed before. The result tells
    // whether the edit was accepted.
    const auto change = [&](int i, TPropChangeType type) {
        return grid->OnPropChange(row(i), i, type, nullptr);
    };
    const auto nodeRow = [&](int i) { return std::string(device->NodeRow(i)->Value); };
    // The image of step 5 as it is in the drive: its 20 bytes begin at 5 x 20 = 100. Read anew at
    // each call, so it can be compared before and after an edit.
    const auto step5 = [&] {
        const std::vector<uint8_t> m = Memory();
        return TestHex(std::vector<uint8_t>(m.begin() + 100, m.begin() + 120));
    };

    // The command becomes ABS: the defaults with the drive's level-1 values.
    road->Road.Sim->Control().Log();
    // The choices of the command row are in the order of the command codes, so a code can be used
    // as the index directly.
    row(2)->ItemIndex = scABS;
    EXPECT_EQ(change(2, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(device->m_OwnItems.count, 16);
    const std::vector<std::string> written = Log();
    // The digits are the function 10, the address 0064, which is 100 = 50 + 10 x 5, the count 000A
    // of ten registers and the byte count 14, which is 20. One step is thus written on its own and
    // its neighbours are not touched.
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const std::string& p) {
        return p.rfind("100064000A14", 0) == 0;
    })) << "10 registers at 100";
    EXPECT_EQ(device->m_OwnItems.count, 16);
    TProgData want;
    want.Command = scABS;
    // Each level is 1, and the value beside it is not the table's default but what the drive's own
    // level 1 holds, taken from its parameter rows 68, 73, 83 and 88. The rows show a number with
    // its unit, so just the leading number is used.
    want.Value = {1000,
                  1,
                  LeadingNumber(nodeRow(68)),
                  1,
                  LeadingNumber(nodeRow(73)),
                  1,
                  LeadingNumber(nodeRow(83)),
                  1,
                  LeadingNumber(nodeRow(88)),
                  0,
                  500,
                  0};
    TStepImage image;
    EncodeStepImage(want.Command, want.Value, image, false);
    EXPECT_EQ(step5(), ImageHex(image));
    EXPECT_EQ(form->vst->CellText(5, 1).toStdString(),
              "ABS [Pos:1000 pulse], [Start: Lev1], [Max: Lev1], [Acc: Lev1], [Dec: Lev1], [S Enable:OFF], "
              "[S Time:500 msec], [C Enable:OFF]");

    // "Start Speed3": the drive's row 70 below it, greyed; the step's own value stays.
    row(5)->ItemIndex = 2;
    EXPECT_EQ(change(5, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(std::string(row(5)->List->at(2)), "Start Speed3");
    EXPECT_TRUE(row(6)->Greyed);
    EXPECT_EQ(std::string(row(6)->Value), nodeRow(70));
    EXPECT_EQ(device->ProgStep(5)->Value[1], 3);
    EXPECT_EQ(device->ProgStep(5)->Value[2], want.Value[2]);

    // Level 6 opens the value row with the default; beyond the maximum nothing is written.
    row(5)->ItemIndex = 5;
    EXPECT_EQ(change(5, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(row(6)->Greyed);
    EXPECT_EQ(std::string(row(6)->Value), "50");
    const std::string before = step5();
    road->Road.Sim->Control().Log();
    // Typed into the grid's own editor: a refused value is put back by the grid.
    form->QWidget::show();
    grid->SetItemIndex(6);
    grid->Repaint();
    auto* editor = grid->findChild<QLineEdit*>("edtValue");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(WaitIdle([&] { return editor->isVisible(); }, 5000));
    // Works as typing does: the text is put into the editor and Return commits it. The grid then
    // decides, so these checks also cover that a refused text is replaced in the editor, not in
    // the row alone.
    const auto type = [&](const char* text) {
        editor->setFocus();
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    // One more than the maximum of 1000000, and a text that starts like a number but is none. The
    // second shows that the whole text is checked and not just its leading digits.
    for (const char* refused : {"1000001", "12x"}) {
        SCOPED_TRACE(refused);
        type(refused);
        EXPECT_EQ(std::string(row(6)->Value), "50");
        EXPECT_EQ(editor->text().toStdString(), "50");
        EXPECT_FALSE(device->Transfer().Running()) << "nothing is written";
    }
    type("1000000");
    EXPECT_EQ(std::string(row(6)->Value), "1000000");
    ASSERT_TRUE(Idle());
    const std::vector<std::string> sent = Log();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const std::string& p) { return p.rfind("100064", 0) == 0; }),
              1)
        << "only the accepted value was written";
    EXPECT_NE(step5(), before);
    // Byte 0 is 01 for the absolute move, 61 is start level 6 with maximum level 1, 11 is level 1
    // for both ramps, 00 has both flags off, and 0F4240 is 1000000. The last three of the ten
    // bytes are the maximum speed, compared with themselves because this edit does not concern
    // them.
    EXPECT_EQ(step5().substr(0, 20), "01"
                                     "61"
                                     "11"
                                     "00"
                                     "0F4240" +
                                         step5().substr(14, 6));

    // CMP: "Compare Mode" 3 enables Pulse Width and Period and greys the position.
    row(2)->ItemIndex = scCMP;
    EXPECT_EQ(change(2, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    // In a compare step the rows are 4 position, 5 port, 6 mode, 7 width and 8 period. Which of
    // them count depends on the mode: 3 uses width and period but no position, 0 uses none of the
    // three.
    row(6)->ItemIndex = 3;
    EXPECT_EQ(change(6, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(row(4)->Greyed);
    EXPECT_FALSE(row(7)->Greyed);
    EXPECT_FALSE(row(8)->Greyed);
    row(6)->ItemIndex = 0;
    EXPECT_EQ(change(6, pcChoicePicked), crSuccess);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(row(4)->Greyed && row(7)->Greyed && row(8)->Greyed);

    // The range label: entry 345, the row's bounds and unit; empty on a choice row.
    grid->OnEnterIndex(row(4), 4);
    EXPECT_EQ(form->lbRangeDisp->text().toStdString(), road->Texts[345] + " -2147483648 ~ 2147483647 pulse");
    grid->OnEnterIndex(row(5), 5);
    EXPECT_EQ(form->lbRangeDisp->text().toStdString(), "");
    ExpectListMatchesMemory();

    // While a transfer runs an edit is refused; while offline every edit is.
    Fault("delay 300 3");
    device->ClearProgram(true, -1);
    ASSERT_TRUE(device->Transfer().Running());
    row(4)->SetValue("77");
    EXPECT_EQ(change(4, pcTextCommitted), crInputError);
    ASSERT_TRUE(Idle());
    // Acquisition is stopped before the connection is closed, and the link state is waited for,
    // because the device learns of the loss a little later than the call returns.
    road->Road.Host.Hub->DAQStop(drFirst);
    road->Road.Host.Hub->Disconnect();
    ASSERT_TRUE(WaitIdle([&] { return device->LinkState() != 1; }));
    road->Road.Sim->Control().Log();
    ASSERT_EQ(device->ProgStep(5)->Command, scEmpty) << "the clear emptied it";
    // The clear before has left step 5 empty. If the refused edit were taken into the list all the
    // same, the step would now be END while the drive knows nothing of it.
    row(2)->ItemIndex = scEND;
    EXPECT_EQ(change(2, pcChoicePicked), crInputError);
    EXPECT_EQ(device->ProgStep(5)->Command, scEmpty);
    EXPECT_FALSE(device->m_Transferring);
}

// A clear overwrites the memory with the pattern of empty steps, four steps at a time. In each
// request 0028 is the count of 40 registers and 50 is the byte count of 80, followed by 160 digits
// of F. The writes are compared as a whole list, so a repeated, missing or misplaced block shows.
TEST_F(MotionProgram, ClearProgramWritesSixtyFourBlocksOfFF) {
    Open();
    ASSERT_TRUE(Read());
    road->Road.Sim->Control().Log();
    device->ClearProgram(true, -1);
    ASSERT_TRUE(Idle());
    const std::vector<std::string> log = Log();
    std::vector<std::string> want;
    for (int b = 0; b < 64; ++b)
        want.push_back("10" + TestHex({uint8_t((50 + 40 * b) >> 8), uint8_t(50 + 40 * b)}) + "002850" +
                       std::string(160, 'F'));
    std::vector<std::string> writes;
    for (const std::string& p : log)
        if (p.rfind("10", 0) == 0)
            writes.push_back(p);
    EXPECT_EQ(writes, want);
    EXPECT_EQ(TestHex(Memory()), std::string(10240, 'F'));
    EXPECT_EQ(states, (std::vector<int>{2, 3})) << "polling paused for the clear";
    EXPECT_EQ(form->vst->CellText(0, 1).toStdString(), "");
    ExpectListMatchesMemory();
}

// Covers the border between few and many steps: three selected steps pause the polling for the
// transfer, two do not. The rows between the selected ones must come through unchanged, so each
// step is written by itself.
TEST_F(MotionProgram, DeleteStepsClearsExactlyTheSelectedSteps) {
    Open();
    ASSERT_TRUE(Read());
    form->vst->SelectRows({0, 2, 4});
    form->btnDel->click();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(states, (std::vector<int>{2, 3})) << "three steps pause the polling";
    const std::vector<uint8_t> m = Memory();
    for (int n = 0; n < 8; ++n) {
        // Step 5 counts as cleared although it was not selected, because it was empty in the
        // loaded program from the start.
        const bool cleared = n == 0 || n == 2 || n == 4 || n == 5;
        EXPECT_EQ(m[size_t(20 * n)] == 0xFF, cleared) << "step " << n;
    }
    ExpectListMatchesMemory();
    states.clear();
    form->vst->SelectRows({1, 3});
    device->DeleteSteps();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(states.empty()) << "two steps keep the polling";
    ExpectListMatchesMemory();
    // A drive that runs refuses both with entry 352.
    device->m_DriveBusy = true;
    road->Road.Sim->Control().Log();
    AnswerMessage();
    device->DeleteSteps();
    AnswerMessage();
    device->ClearProgram(true, -1);
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[352], road->Texts[352]}));
    EXPECT_TRUE(Log().empty());
}

// A block is tried four times in all. Four refusals therefore use up the tries and end the clear,
// while three leave the last try to succeed and the user hears nothing. A case either has the
// whole program cleared or names the first step that is left.
struct TFailureCase {
    const char* Name;
    const char* Fault; // before the clear
    bool Reported;     // a failure message
    bool Cleared;      // the whole program is FF afterwards
    int FirstKept;     // the first step not cleared (-1: none)
    int TimeoutMs = 0; // the master's reply time-out for the case, set on its page (0: as it is)
};

TEST_F(MotionProgram, FailuresDuringAClearAreReportedAndTheListFollowsTheDrive) {
    Open();
    ASSERT_TRUE(Read());
    const std::vector<TFailureCase> cases = {
        {"block 5 fails four times", "exception 4 after 5", true, false, 20},
        {"block 5 fails three times", "exception 3 after 5", false, true, -1},
        {"a dropped answer is a failed write", "drop 1 after 2", false, true, -1, 300},
    };
    // Taken before the loop, so that each case can start from the usual time-out: the case with
    // the dropped answer lowers it to 300, and the next pass sets it back from this text.
    const std::string timeout = (*road->Road.Master->PropList)[6]->Value;
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The program back in the drive.
        for (int b = 0; b < 64; ++b) {
            // Four END steps of ten registers each. The vector starts with 0CFF everywhere, and
            // the inner loop turns the nine registers after the first of each step into FFFF. END
            // is used so that a step that was not cleared can be told from FF by its first byte.
            std::vector<uint16_t> words(40, 0x0CFF);
            for (int s = 0; s < 4; ++s)
                for (int w = 1; w < 10; ++w)
                    words[size_t(s * 10 + w)] = 0xFFFF;
            ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(uint16_t(50 + 40 * b), words)));
        }
        ASSERT_TRUE(Read());
        messages.clear();
        ASSERT_TRUE(road->Road.SetMasterTimeoutMs(c.TimeoutMs ? c.TimeoutMs : std::stoi(timeout)));
        // The fault comes after the memory has been filled and read again, since those requests
        // would use up its count. The clear is then the first to meet it: five blocks pass and the
        // block numbered 5 is refused.
        ASSERT_EQ(Fault(c.Fault), "ok");
        if (c.Reported)
            AnswerMessage();
        device->ClearProgram(true, -1);
        ASSERT_TRUE(Idle(30000));
        Fault("off");
        EXPECT_EQ(messages.size(), c.Reported ? 1u : 0u);
        if (c.Reported) {
            EXPECT_NE(messages.front().find("Unit 1"), std::string::npos) << messages.front();
            EXPECT_NE(messages.front().find("block 5"), std::string::npos) << messages.front();
        }
        const std::vector<uint8_t> m = Memory();
        if (c.Cleared) {
            EXPECT_EQ(TestHex(m), std::string(10240, 'F'));
        }
        if (c.FirstKept >= 0) {
            // The blocks 0 to 4 hold the steps 0 to 19 and were cleared before the failure, which
            // makes 20 x 40 digits of F. Step 20 is the first of the block 5 and must still begin
            // with 0C.
            EXPECT_EQ(TestHex(std::vector<uint8_t>(m.begin(), m.begin() + 20 * c.FirstKept)),
                      std::string(40 * size_t(c.FirstKept), 'F'));
            EXPECT_EQ(m[size_t(20 * c.FirstKept)], 0x0C);
        }
        ExpectListMatchesMemory();
        EXPECT_FALSE(IsMsgShowing());
    }
}

// The answers are slow so that Cancel finds the clear at work. A progress of 5 means that five
// blocks of four steps are done, so the steps 0 to 19 must be empty, while step 255 must have kept
// its END. How far the clear got beyond that is left open.
TEST_F(MotionProgram, CancelStopsAClearWhereItStandsAndTheListFollowsTheDrive) {
    Open();
    ASSERT_TRUE(Read());
    ASSERT_EQ(Fault("delay 150 64"), "ok");
    device->ClearProgram(true, -1);
    ASSERT_TRUE(WaitIdle([] { return frmMsg && frmMsg->ElBiProgressBar1->value() >= 5; }));
    frmMsg->btnCancel->click();
    ASSERT_TRUE(Idle());
    Fault("off");
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(device->ProgStep(n)->Command, 0) << n;
    EXPECT_NE(device->ProgStep(255)->Command, 0) << "the clear stopped";
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
    ExpectListMatchesMemory();
}

// The wait box must not stay for ever when neither an answer nor an error comes. The watchdog then
// ends the transfer with a message, resets the transferring flag and lets the polling go on, which
// the closing 3 in states shows.
TEST_F(MotionProgram, ALinkLostDuringAClearEndsInTheWatchdogsReport) {
    Open();
    ASSERT_TRUE(Read());
    ASSERT_EQ(Fault("delay 100 64"), "ok");
    device->ClearProgram(true, -1);
    ASSERT_TRUE(WaitIdle([] { return frmMsg && frmMsg->ElBiProgressBar1->value() >= 1; }));
    // The next block is queued behind slow writes that take longer in all than the watchdog waits:
    // the link is lost while the block waits in the unit's queue, so no outcome of it ever comes.
    ASSERT_EQ(Fault("delay 500 100"), "ok");
    for (int i = 0; i < 10; ++i)
        device->WriteRegisters(10, {0x00, uint8_t(i)});
    // One more block has been confirmed, so the following one is now in the queue behind the ten
    // slow writes. The answer to the message is arranged before the link is cut, as the watchdog
    // may report at any time after that.
    ASSERT_TRUE(WaitIdle([] { return frmMsg && frmMsg->ElBiProgressBar1->value() >= 2; }));
    AnswerMessage();
    road->Road.Host.Hub->DAQStop(drFirst);
    road->Road.Host.Hub->Disconnect();
    ASSERT_TRUE(Idle(30000));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("Unit 1"), std::string::npos) << messages.front();
    EXPECT_NE(messages.front().find("no answer"), std::string::npos) << messages.front();
    EXPECT_FALSE(device->m_Transferring);
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
}

TEST_F(MotionProgram, AWriteTheUnitDropsFromItsQueueEndsInTheWatchdogsReport) {
    Open();
    ASSERT_TRUE(Read());
    // Slow answers keep the unit's queue full: the clear's first block waits behind other writes,
    // and the disconnect empties the queue without an outcome for it.
    ASSERT_EQ(Fault("delay 400 10"), "ok");
    for (int i = 0; i < 4; ++i)
        device->WriteRegisters(10, {0x00, uint8_t(i)});
    AnswerMessage();
    // Nothing between this call and the disconnect lets the event loop run, so the first block is
    // still waiting when the link goes. Here no block at all was confirmed, other than in the test
    // before, where the clear was already under way.
    device->ClearProgram(true, -1);
    road->Road.Host.Hub->DAQStop(drFirst);
    road->Road.Host.Hub->Disconnect();
    ASSERT_TRUE(Idle(30000));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("no answer"), std::string::npos) << messages.front();
    EXPECT_FALSE(device->m_Transferring);
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
}

// Two things at once during a clear: a stop must reach the drive without waiting for the remaining
// blocks, and another transfer must not mix with the clear. The stop is the single coil write
// 050017FF00; it is looked for in the log by its whole text.
TEST_F(MotionProgram, AStopOvertakesTheClearAndASecondTransferIsRefused) {
    Open();
    ASSERT_TRUE(Read());
    ASSERT_EQ(Fault("delay 200 6"), "ok");
    road->Road.Sim->Control().Log();
    device->ClearProgram(true, -1);
    ASSERT_TRUE(WaitIdle([] { return frmMsg && frmMsg->ElBiProgressBar1->value() >= 3; }));
    // Another transfer while the clear runs is refused and sends nothing of its own; its buttons
    // wait disabled.
    EXPECT_FALSE(form->btnDel->isEnabled());
    EXPECT_FALSE(form->btnClear->isEnabled());
    // The steps 200 to 202 have registers from 2050 on. Had the delete been queued, their
    // addresses would appear as extra writes and the count of 64 blocks below would be exceeded.
    form->vst->SelectRows({200, 201, 202});
    device->DeleteSteps();
    EXPECT_EQ(device->Transfer().m_TransferMode, TProgramTransfer::tmClear);
    device->StopSlow();
    ASSERT_TRUE(Idle());
    Fault("off");
    std::vector<std::string> order;
    for (const std::string& p : Log())
        if (p.rfind("10", 0) == 0 || p == "050017FF00")
            order.push_back(p == "050017FF00" ? "stop" : p.substr(2, 4));
    const auto stop = std::find(order.begin(), order.end(), "stop");
    ASSERT_NE(stop, order.end());
    ASSERT_GE(stop - order.begin(), 3);
    // Right after the block on the wire, ahead of the next one: the blocks stay in their order.
    std::vector<std::string> blocks(order.begin(), stop);
    blocks.insert(blocks.end(), stop + 1, order.end());
    for (size_t b = 0; b < blocks.size(); ++b)
        EXPECT_EQ(blocks[b], TestHex({uint8_t((50 + 40 * b) >> 8), uint8_t(50 + 40 * b)})) << b;
    EXPECT_EQ(blocks.size(), 64u);
    EXPECT_EQ(std::count(order.begin(), order.end(), "stop"), 1);
    EXPECT_EQ(TestHex(Memory()), std::string(10240, 'F')) << "the delete never ran";
    EXPECT_TRUE(form->btnDel->isEnabled() && form->btnClear->isEnabled());
}

// Four reads pass, so the refusals hit the block numbered 4 with the steps 32 to 39. Three
// refusals are made good by the fourth try; four end the read with a message. The first case
// leaves END in step 40, so finding it empty after the second shows that a failed read does not
// leave the older program standing.
TEST_F(MotionProgram, AFailedBlockReadIsRetriedThreeTimes) {
    Open();
    struct TCase {
        const char* Fault;
        bool GivesUp;
    };
    for (const TCase& c : {TCase{"exception 3 after 4", false}, TCase{"exception 4 after 4", true}}) {
        SCOPED_TRACE(c.Fault);
        messages.clear();
        ASSERT_EQ(Fault(c.Fault), "ok");
        if (c.GivesUp)
            AnswerMessage();
        ASSERT_TRUE(Read());
        Fault("off");
        EXPECT_EQ(messages.size(), c.GivesUp ? 1u : 0u);
        if (!c.GivesUp)
            ExpectListMatchesMemory();
        else
            EXPECT_EQ(device->ProgStep(40)->Command, 0) << "the steps after the failed block stay empty";
    }
}

// Other than the base drive, the A variant does not ask again. The first block passes with the
// steps 0 to 7 and the second, at 0082 = 130, is refused once. It must appear in the log just
// once, step 0 must be there and step 8 must be empty.
TEST(MotionProgramA, TheAVariantGivesUpAfterOneFailedRead) {
    QApplication* app = TestApp();
    (void)app;
    TMotionRoad road(TLine::Tcp, {"--unit", "1:A", "--program", ProgramFile(Preloaded)}, "NuvA.dev");
    ASSERT_EQ(road.Error(), "");
    auto* device = dynamic_cast<TVX_DeviceNuvA*>(road.Add());
    ASSERT_TRUE(device);
    device->ModelChange();
    ASSERT_EQ(road.Road.Sim->Control().Command("fault exception 1 after 1"), "ok");
    bool told = false;
    WhenModalNamed("frmMsg", [&](QWidget* box) {
        told = true;
        box->close();
    });
    road.Road.Sim->Control().Log();
    device->ReadProgram();
    ASSERT_TRUE(WaitIdle([&] { return !device->Transfer().Running() && !IsMsgShowing(); }));
    EXPECT_TRUE(told);
    const std::vector<std::string> log = PdusOf(ParsedDriveLog(road.Road.Sim->Control().Log()), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "0300820050"), 1) << "no retry";
    EXPECT_EQ(device->ProgStep(0)->Command, scABS);
    EXPECT_EQ(device->ProgStep(8)->Command, 0);
}

// The connection sequence of the main motion window reads the program once the parameters are
// read, and the Program window shows the drive's steps.
TEST(MotionProgramConnect, TheConnectionReadsTheProgramIntoTheProgramWindow) {
    QApplication* app = TestApp();
    (void)app;
    TMotionRoad road(TLine::Tcp, {"--unit", "1:base", "--program", ProgramFile(Preloaded)});
    ASSERT_EQ(road.Error(), "");
    ASSERT_TRUE(road.SetFrameTimeMs(4)); // the connect's reads at the unit's least pause
    TfrmMainVX main;
    int32_t hostState = 0;
    // The window's callbacks are plain functions with one context pointer, so what both of them
    // need is put together here: the state the window reads and the road that polls.
    struct THost {
        int32_t* State;
        TMotionRoad* Road;
    } host{&hostState, &road};
    main.FHostConnectState = &hostState;
    // Takes the part of the host program: connecting sets the shared state to 2, disconnecting to
    // 0. The window sees the change through FHostConnectState, which points to the same number.
    main.FOnConnect =
        TToolFlagEvent{[](void* self, bool on) { *static_cast<THost*>(self)->State = on ? 2 : 0; }, &host};
    // Starts and stops the polling on the window's behalf. Without it the connection sequence
    // would find a host that says it is connected but exchanges nothing.
    main.SetRunClosure(TToolFlagEvent{[](void* self, bool on) {
                                          auto* h = static_cast<THost*>(self);
                                          if (on)
                                              h->Road->Road.Poll();
                                          else
                                              h->Road->Road.Host.Hub->DAQStop(drFirst);
                                      },
                                      &host});
    // The texts and the link have to be in place before the button is clicked, since the
    // connection sequence works with both.
    main.FManager->m_TextList = &road.Texts;
    main.OnDeviceTreeEvent(road.Links[0].get(), 0);
    main.SetUIState(1);
    road.Road.Sim->Control().Log();
    main.btnConnect->click();
    ASSERT_TRUE(WaitIdle([&] { return main.UIState() == 5 && !IsMsgShowing(); }));
    std::vector<std::string> reads;
    for (const std::string& pdu : PdusOf(ParsedDriveLog(road.Road.Sim->Control().Log()), 1))
        if (pdu.rfind("03", 0) == 0 && pdu.size() == 10 && pdu.substr(6) == "0050")
            reads.push_back(pdu);
    EXPECT_EQ(reads.size(), 32u);
    TProgramTree* vst = main.frmProgram->vst;
    ASSERT_EQ(vst->RowCount(), 256);
    EXPECT_EQ(vst->CellText(2, 1).toStdString(), "HOM [Mode: Limit Home Search]");
    EXPECT_EQ(vst->CellText(4, 1).toStdString(), "OPC [Port:5 ], [OnOff:ON]");
    // The second click disconnects. The window is closed down here by hand, while the state and
    // the host it points to still exist: both are declared after it and are therefore destroyed
    // before it.
    main.btnConnect->click();
    main.FormDestroy();
}

// A run through the window's buttons on the simulator's manual clock: an index run of one step, a
// program run paused in its move and taken up again, and a stop.
TEST(MotionProgramRun, IndexAndProgramRunsPauseAndStopThroughTheWindow) {
    QApplication* app = TestApp();
    (void)app;
    const std::vector<std::string> program = {
        "0E06FFFF01F4",                               // TIM 500 ms
        "0266660000006400 03E8000000000000 00000032", // INC 50 pulses at 100 to 1000 pps, no ramps
        "0E06FFFF01F4",                               // TIM 500 ms
        "0C",                                         // END
    };
    TMotionRoad road(TLine::Tcp, {"--unit", "1:base", "--program", ProgramFile(program)});
    ASSERT_EQ(road.Error(), "");
    auto* device = dynamic_cast<TVX_DeviceNuv*>(road.Add());
    ASSERT_TRUE(device);
    ASSERT_TRUE(road.SetFrameTimeMs(4)); // the reads and polls at the unit's least pause
    device->NotifyCommState(3);
    ASSERT_EQ(road.Manager.GetSelectUnit(1, road.Links[0].get()), device);
    ASSERT_TRUE(device->ReadEndParameters());
    TfrmProgram form;
    form.resize(900, 520);
    form.setLocals(&road.Texts, {});
    form.setMotionBase(device);
    form.activate(true);
    QLabel runStatus;
    TControlPanel panel;
    panel.lbRunStatus = &runStatus;
    device->TMotionBase::SetControlPanel(panel);
    device->ReadProgram();
    ASSERT_TRUE(WaitIdle([&] { return !device->Transfer().Running() && !IsMsgShowing(); }));
    // After each update the device refreshes the control panel and the form its buttons. The
    // status text and the pressed buttons that the test waits for change through this.
    road.Manager.m_OnUpdate = [&] {
        device->UpdateControl();
        form.Update();
    };
    ASSERT_TRUE(road.Road.Poll());
    road.Manager.SetPause(true);
    TControlClient& sim = road.Road.Sim->Control();
    const auto text = [&](int n) { return QString::fromStdString(road.Texts[n]); };
    // The text follows the drive with the next poll, not with the click, so it is waited for and
    // not compared at once.
    const auto shows = [&](const QString& want) {
        return WaitIdle([&] { return runStatus.text() == want; }, 10000);
    };
    // The drive's side of the matter, asked of the simulator directly: the first number is 1 while
    // it runs and 0 while it rests, the second is the step it stands at.
    const auto drive = [&] { return std::pair{sim.Unit(1)["state"].toInt(), sim.Unit(1)["step"].toInt()}; };

    // The index run of step 2.
    form.edtStep->setValue(2);
    form.btnStep->click();
    ASSERT_TRUE(shows(text(127) + ": 2")) << runStatus.text().toStdString();
    EXPECT_EQ(drive(), std::pair(1, 2));
    EXPECT_TRUE(form.btnStep->isDown());
    EXPECT_FALSE(form.btnRun->isEnabled());
    EXPECT_FALSE(form.btnSeqRun->isEnabled());
    ASSERT_TRUE(sim.Clock(600));
    ASSERT_TRUE(shows(text(126)));
    EXPECT_EQ(drive(), std::pair(0, 2)) << "one step, then the drive rests";
    ASSERT_TRUE(WaitIdle([&] { return form.btnStop->isDown() && form.btnRun->isEnabled(); }));

    // The program run from step 0: into the move of step 1, paused there, taken up, stopped.
    form.edtStep->setValue(0);
    form.btnRun->click();
    ASSERT_TRUE(shows(text(21) + ": 0")) << runStatus.text().toStdString();
    EXPECT_TRUE(form.btnRun->isDown());
    // 510 ms take the program past the 500 ms of step 0 and 10 ms into the move. The 50 pulses at
    // 1000 per second take 50 ms, so the move is still under way when the pause comes.
    ASSERT_TRUE(sim.Clock(510));
    ASSERT_TRUE(shows(text(21) + ": 1")) << runStatus.text().toStdString();
    ASSERT_TRUE(WaitIdle([&] { return device->m_RunStep == 1; }));
    form.vst->SelectRows({1});
    form.vst->Repaint();
    QDir().mkpath(QV_SCREENSHOT_DIR);
    EXPECT_TRUE(form.grab().toImage().save(QString(QV_SCREENSHOT_DIR) + "/motion_program.png"));
    const QImage rows = form.vst->viewport()->grab().toImage();
    const QRect running = form.vst->visualRect(form.vst->model()->index(1, 0));
    EXPECT_EQ(rows.pixelColor(running.right() - 4, running.center().y()), QColor(0, 255, 0));
    form.btnPause->click();
    ASSERT_TRUE(shows(text(244) + ": 1")) << runStatus.text().toStdString();
    EXPECT_EQ(drive(), std::pair(0, 1));
    EXPECT_TRUE(form.btnPause->isDown());
    // Run after a pause takes up step 1 again, although the start step in the box is still 0.
    form.btnRun->click();
    ASSERT_TRUE(shows(text(21) + ": 1")) << runStatus.text().toStdString();
    form.btnStop->click();
    ASSERT_TRUE(shows(text(126))) << runStatus.text().toStdString();
    EXPECT_EQ(drive().first, 0);
    // More time than the rest of the program would take. The step stays at 1, so the stop ended
    // the run and did not merely hold it.
    ASSERT_TRUE(sim.Clock(2000));
    EXPECT_EQ(drive(), std::pair(0, 1)) << "a stopped program goes no further";
    road.Manager.SetPause(false);
}

// ---- window texts and control enabling

TEST(MotionTexts, TheTextsFollowTheLanguageOnceTheModelIsSet) {
    QApplication* app = TestApp();
    (void)app;
    TTList<std::string> texts;
    MotionTexts(texts);
    TVX_DeviceNuv device;
    QLabel status("designed"), oper("Offline");
    TControlPanel panel;
    panel.pnlStatus = &status;
    device.TMotionBase::SetControlPanel(panel);
    TProgramPanel program;
    program.lbOperStatus = &oper;
    device.TMotionBase::SetProgramPanel(program);
    device.SetViewForm(&texts);
    EXPECT_EQ(status.text(), "designed") << "no caption before the model is set";
    device.ModelChange();
    EXPECT_EQ(device.Transfer().StepCount(), 256);
    // The address of the first step is kept to see whether a second ModelChange makes new steps.
    // It must not: a program already read, and pointers to its steps, would be lost.
    TProgData* first = device.ProgStep(0);
    device.ModelChange();
    EXPECT_EQ(device.ProgStep(0), first) << "the second ModelChange makes no steps";
    EXPECT_EQ(device.m_ProgTypes.size(), 15u);
    device.SetViewForm(&texts);
    EXPECT_EQ(status.text().toStdString(), texts[75]);
    EXPECT_EQ(oper.text().toStdString(), texts[291]);
    EXPECT_EQ(oper.palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(device.m_ProgTypes[0].Name, texts[131]);
    ASSERT_TRUE(device.m_OwnItems[2]->List);
    EXPECT_EQ(device.m_OwnItems[2]->List->size(), 15u);
}

// The controls are passed as a list and known by their position, so the test builds 36 buttons and
// reads the picture number each was given. A picture comes in pairs, the even number for an
// enabled button and the next one for a disabled button. Servo On at 35 stays disabled in both
// passes.
TEST(MotionTexts, ExtraControlsShowTheirPicturesAndKeepServoOnDisabled) {
    QApplication* app = TestApp();
    (void)app;
    TVX_DeviceNuv device;
    std::vector<std::unique_ptr<QToolButton>> buttons;
    TControlList controls;
    for (int i = 0; i < 36; ++i) {
        buttons.push_back(std::make_unique<QToolButton>());
        controls.push_back(buttons.back().get());
    }
    QComboBox modes;
    TControlPanel panel;
    panel.cbbPosMode = &modes;
    device.TMotionBase::SetControlPanel(panel);
    const auto image = [&](int i) { return buttons[size_t(i)]->property("ImageIndex").toInt(); };
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        // Broadcast and the extended firmware are switched together with the enabling. The second
        // pass thus also covers the pressed broadcast button and the shorter list of position
        // modes, with two entries in place of three.
        device.m_Broadcast = !enabled;
        device.m_ExtFirmware = enabled;
        device.EnableExtraControls(enabled, controls);
        EXPECT_EQ(image(1), enabled ? 2 : 3) << "btnEMGStop";
        EXPECT_EQ(image(5), enabled ? 6 : 7) << "btnHomeOption";
        EXPECT_EQ(image(29), enabled ? 8 : 9) << "btnPosMinusRun";
        EXPECT_EQ(buttons[1]->isEnabled(), enabled);
        EXPECT_FALSE(buttons[35]->isEnabled()) << "btnServoOn";
        EXPECT_EQ(buttons[0]->isChecked(), !enabled) << "btnBroad pressed in broadcast mode";
        EXPECT_EQ(modes.count(), enabled ? 3 : 2);
    }
}

// In torque mode the speeds and ramps are not the user's to set: all four choices go to index 5,
// the level with its own value, and are locked, and both ramp times take over the rise time. The
// combos get six entries because index 5 has to exist.
TEST(MotionTexts, TheAVariantsTorquePageLocksTheSpeedEditsToTheRiseTime) {
    QApplication* app = TestApp();
    (void)app;
    TVX_DeviceNuvA device;
    QComboBox combos[4];
    TSpinEdit edits[4], rise;
    for (QComboBox& c : combos)
        for (int i = 0; i < 6; ++i)
            c.addItem(QString::number(i));
    device.TMotionBase::SetStartSpeedControls(&combos[0], &edits[0]);
    device.TMotionBase::SetMaxSpeedControls(&combos[1], &edits[1]);
    device.TMotionBase::SetAccelTimeControls(&combos[2], &edits[2]);
    device.TMotionBase::SetDecelTimeControls(&combos[3], &edits[3]);
    TControlPanel panel;
    panel.edtTorqueTime = &rise;
    device.TMotionBase::SetControlPanel(panel);
    // Set before the mode is changed, as the switch is the moment the rise time is copied. The
    // other text in the acceleration box shows that it is overwritten.
    rise.setText("250");
    edits[2].setText("100");
    device.SetRunMode(3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(combos[i].currentIndex(), 5);
        EXPECT_FALSE(combos[i].isEnabled());
        EXPECT_FALSE(edits[i].isEnabled());
    }
    EXPECT_EQ(edits[2].text(), "250");
    EXPECT_EQ(edits[3].text(), "250");
    device.SetRunMode(0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(edits[i].isEnabled() && combos[i].isEnabled());
    EXPECT_EQ(edits[2].text(), "250") << "the old text is not restored";
}

} // namespace

// ---- insert and delete of steps

class MotionEditing : public MotionProgram {
protected:
    // A step reduced to what the drive stores, so that two programs can be compared with ==. Marks
    // for copy and cut are left out, since they belong to the list and not to the program.
    struct TStep {
        int32_t Command = 0;
        TValues Values{};
        bool operator==(const TStep&) const = default;
    };
    // Every step n a POS to n, but for each fifth one left empty, written to the drive and read.
    void LoadNumbered() {
        // Written over the test's own connection, so the device's writing has no part in the
        // preparation. Each step goes to its own number, which shows after a shift or a paste
        // where it came from. Step 7, for instance, is the last of the block 1: register 30 of the
        // block gets 0DFF, registers 32 and 33 get the position 7. The steps 1, 6, 11 and so on
        // stay FFFF and test that empty steps move along like others.
        for (int b = 0; b < 64; ++b) {
            std::vector<uint16_t> words(40, 0xFFFF);
            for (int s = 0; s < 4; ++s) {
                const int n = 4 * b + s;
                if (n % 5 == 1)
                    continue;
                words[size_t(10 * s)] = 0x0DFF;
                words[size_t(10 * s + 2)] = uint16_t(uint32_t(n) >> 16);
                words[size_t(10 * s + 3)] = uint16_t(n);
            }
            ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(uint16_t(50 + 40 * b), words)));
        }
        ASSERT_TRUE(Read());
    }
    // An empty step is given as a plain TStep with zeros, whatever values the list still keeps for
    // it. Without that, two programs equal in the drive could differ here.
    std::vector<TStep> Steps() {
        std::vector<TStep> steps;
        for (int n = 0; n < 256; ++n) {
            const TProgData* p = device->ProgStep(n);
            steps.push_back(p->Command ? TStep{p->Command, p->Value} : TStep{});
        }
        return steps;
    }
    // The register addresses of the block writes in the order they went out, without their
    // contents, which are checked through the memory. The log is emptied by this call, so it can
    // be taken once per action.
    std::vector<std::string> BlockWrites() {
        std::vector<std::string> writes;
        for (const std::string& p : Log())
            if (p.rfind("10", 0) == 0)
                writes.push_back(p.substr(2, 4));
        return writes;
    }
    // The addresses of the 64 blocks, from 0032 = 50 in steps of 40 up to 0A0A = 2570. A shift has
    // to write all of them in this order, even when it changes only the end of the program.
    static std::vector<std::string> AllBlocks() {
        std::vector<std::string> all;
        for (int b = 0; b < 64; ++b)
            all.push_back(TestHex({uint8_t((50 + 40 * b) >> 8), uint8_t(50 + 40 * b)}));
        return all;
    }
};

// How many steps are inserted or removed follows from the number of selected rows, and where from
// the first of them. With 2 and 9 selected, two empty steps go in at 2, or the steps 2 and 3 go
// out; row 9 is not treated on its own. An empty Selected stands for all the rows.
TEST_F(MotionEditing, InsertAndDeleteShiftTheRestAndWriteTheWholeProgram) {
    Open();
    struct TCase {
        const char* Name;
        bool Insert;
        std::vector<int> Selected;
    };
    const std::vector<TCase> cases = {
        {"insert at 3", true, {3}},
        {"delete 3 and 4", false, {3, 4}},
        {"insert with 2 and 9 selected", true, {2, 9}},
        {"delete with 2 and 9 selected", false, {2, 9}},
        {"insert at 255", true, {255}},
        {"delete 255", false, {255}},
        {"insert with every step selected", true, {}},
        {"delete every step", false, {}},
    };
    std::vector<int> every(256);
    std::iota(every.begin(), every.end(), 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadNumbered();
        const std::vector<int> selected = c.Selected.empty() ? every : c.Selected;
        const std::vector<TStep> before = Steps();
        const int s = selected.front(), k = int(selected.size());
        std::vector<TStep> want(256);
        for (int n = 0; n < 256; ++n) {
            // The step that must end up at n. Inserting two at 2 puts the old step 2 at 4 and
            // leaves 2 and 3 empty; deleting two at 2 puts the old step 4 at 2 and leaves 254 and
            // 255 empty. Steps pushed past 255 are lost, and the condition below keeps the index
            // inside the old program.
            const int from = n < s ? n : c.Insert ? n - k : n + k;
            if (n < s || (c.Insert ? n >= s + k : from < 256))
                want[size_t(n)] = before[size_t(from)];
        }
        road->Road.Sim->Control().Log();
        states.clear();
        form->vst->SelectRows(selected);
        form->vst->setFocus();
        c.Insert ? device->InsertStep() : device->DeleteStep();
        ASSERT_TRUE(Idle());
        EXPECT_EQ(BlockWrites(), AllBlocks());
        EXPECT_EQ(states, (std::vector<int>{2, 3}));
        EXPECT_TRUE(Steps() == want);
        ExpectListMatchesMemory();
    }
}

TEST_F(MotionEditing, ASecondInsertWhileTheFirstRunsIsRefusedAndOfflineNothingHappens) {
    Open();
    LoadNumbered();
    const std::vector<TStep> before = Steps();
    // The first eight answers of the shift come late: it still runs when the second insert comes
    // (the shift's progress moves on the main thread only, which the test holds meanwhile).
    ASSERT_EQ(Fault("delay 100 8"), "ok");
    road->Road.Sim->Control().Log();
    form->vst->SelectRows({3});
    device->InsertStep();
    ASSERT_TRUE(WaitIdle([] { return frmMsg && frmMsg->ElBiProgressBar1->value() >= 2; }));
    // Step 4 would hold 3 once the insertion were shown. It still holds 4, so the list is changed
    // when the shift is complete and not block by block.
    EXPECT_EQ(device->ProgStep(4)->Value[0], 4) << "the list keeps the program until the end";
    // Neither of these brings up a message. If one did, nothing would answer it and Idle below
    // would fail.
    device->InsertStep();
    device->DeleteStep();
    ASSERT_TRUE(Idle(30000));
    Fault("off");
    EXPECT_EQ(BlockWrites(), AllBlocks()) << "one shift only";
    const std::vector<TStep> after = Steps();
    EXPECT_EQ(after[3], TStep{});
    for (int n = 4; n < 256; ++n)
        EXPECT_TRUE(after[size_t(n)] == before[size_t(n - 1)]) << n;
    ExpectListMatchesMemory();

    // Offline: neither writes nor changes the list, and each says why.
    road->Road.Host.Hub->DAQStop(drFirst);
    road->Road.Host.Hub->Disconnect();
    ASSERT_TRUE(WaitIdle([&] { return device->LinkState() != 1; }));
    road->Road.Sim->Control().Log();
    messages.clear();
    // Offline, other than during a running transfer, the refusal is told to the user: one message
    // for each call, made of the operation's own text and the common text for a command that could
    // not be sent.
    AnswerMessage();
    device->InsertStep();
    AnswerMessage();
    device->DeleteStep();
    EXPECT_FALSE(device->Transfer().Running());
    EXPECT_TRUE(Steps() == after);
    EXPECT_TRUE(BlockWrites().empty());
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[172] + road->Texts[ltNotSentLost],
                                                  road->Texts[173] + road->Texts[ltNotSentLost]}));
}

TEST_F(MotionEditing, AFailedBlockOfAShiftIsReportedAndTheProgramReadAgain) {
    Open();
    LoadNumbered();
    // Five blocks pass, so the steps 0 to 19 hold the shifted program and the rest the old one.
    // Step 3 then goes to 5, the old step two further on, while step 30 still goes to 30. The list
    // must show this mixture, because it is what the drive holds.
    ASSERT_EQ(Fault("exception 4 after 5"), "ok");
    AnswerMessage();
    form->vst->SelectRows({3, 4});
    device->DeleteStep();
    // The message is waited for first and the fault switched off after it, so that the reading
    // that follows the failure goes through.
    ASSERT_TRUE(WaitIdle([&] { return !messages.empty(); }, 30000));
    Fault("off");
    ASSERT_TRUE(Idle(30000));
    EXPECT_NE(messages.front().find("block 5"), std::string::npos) << messages.front();
    EXPECT_EQ(device->ProgStep(3)->Value[0], 5) << "blocks written";
    EXPECT_EQ(device->ProgStep(30)->Value[0], 30) << "the drive's own steps behind the failure";
    ExpectListMatchesMemory();
}

// ---- copy, cut and paste

TEST_F(MotionEditing, CopyCutAndPasteWriteTheStepsInOrder) {
    Open();
    struct TCase {
        const char* Name;
        bool Cut;
        std::vector<int> Selected;
        int Target;
        std::vector<int> Written; // step numbers, in order
        bool ClipboardStays;
        bool Refused; // a message, nothing written
    };
    const std::vector<TCase> cases = {
        {"copy 3, 4, 7 at 10", false, {3, 4, 7}, 10, {10, 11, 14}, true, false},
        {"cut 3, 4 at 20", true, {3, 4}, 20, {3, 4, 20, 21}, false, false},
        {"copy 250-253 at 254", false, {250, 251, 252, 253}, 254, {254, 255}, true, false},
        {"cut 250-253 at 254", true, {250, 251, 252, 253}, 254, {}, true, true},
        {"paste at the first copied row", false, {3, 4}, 3, {}, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadNumbered();
        const std::vector<TStep> before = Steps();
        std::vector<TStep> want = before;
        // Works out the program that must result. The sources of a cut are emptied first and the
        // targets filled afterwards, as the device does, and from the old program, so overlapping
        // ranges come out right. Gaps are kept: 3, 4 and 7 pasted at 10 go to 10, 11 and 14.
        // Copies past 255 are left out, and a paste onto the first copied row changes nothing.
        if (!c.Refused) {
            for (int n : c.Selected)
                if (c.Cut)
                    want[size_t(n)] = {};
            for (int n : c.Selected)
                if (c.Target + n - c.Selected.front() < 256 && c.Target != c.Selected.front())
                    want[size_t(c.Target + n - c.Selected.front())] = before[size_t(n)];
        }
        form->vst->SelectRows(c.Selected);
        c.Cut ? device->CutSteps() : device->CopySteps();
        for (int n : c.Selected)
            EXPECT_TRUE(device->ProgStep(n)->Marked) << n;
        road->Road.Sim->Control().Log();
        states.clear();
        messages.clear();
        if (c.Refused)
            AnswerMessage();
        form->vst->SelectRows({c.Target});
        device->PasteSteps();
        ASSERT_TRUE(Idle());
        std::vector<int> written;
        // Turns the address of each write back into a step number: 0096 is 150, and (150 - 50) /
        // 10 is step 10. For a cut the sources appear first and the targets after them.
        for (const std::string& p : Log())
            if (p.rfind("10", 0) == 0)
                written.push_back((std::stoi(p.substr(2, 4), nullptr, 16) - 50) / 10);
        EXPECT_EQ(written, c.Written);
        EXPECT_EQ(messages.size(), c.Refused ? 1u : 0u);
        if (c.Refused) {
            EXPECT_NE(messages.front().find("Nothing was moved"), std::string::npos) << messages.front();
        }
        // A copy stays ready to be pasted again, and so does a cut that was refused. A cut that
        // was carried out, and a paste onto its own first row, empty the clipboard. The marks on
        // the rows go along with it.
        EXPECT_EQ(!device->Transfer().m_EditNodes.empty(), c.ClipboardStays);
        EXPECT_EQ(device->ProgStep(c.Selected.front())->Marked != 0, c.ClipboardStays);
        // The pause of the polling depends on the number of steps on the clipboard, not on the
        // number written: copying four of which two fit is bracketed, cutting two with its four
        // writes is not.
        const bool bracketed = c.Selected.size() >= 3 && !c.Written.empty();
        EXPECT_EQ(states, bracketed ? (std::vector<int>{2, 3}) : (std::vector<int>{}));
        EXPECT_TRUE(Steps() == want);
        ExpectListMatchesMemory();
    }
}

// The paste refused by a running drive must not cost the user the copied steps. Once the drive
// rests, the same call on the same row carries it out without a new copy.
TEST_F(MotionEditing, APasteWhileTheDriveRunsShowsTheBusyTextAndKeepsTheClipboard) {
    Open();
    LoadNumbered();
    form->vst->SelectRows({3, 4});
    device->CopySteps();
    device->m_DriveBusy = true;
    road->Road.Sim->Control().Log();
    AnswerMessage();
    form->vst->SelectRows({40});
    device->PasteSteps();
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[352]}));
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(device->Transfer().m_EditNodes, (std::vector<int>{3, 4}));
    device->m_DriveBusy = false;
    device->PasteSteps();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(device->ProgStep(40)->Value[0], 3);
    EXPECT_EQ(device->ProgStep(41)->Value[0], 4);
    ExpectListMatchesMemory();
    // The marked rows show their dotted frames.
    QDir().mkpath(QV_SCREENSHOT_DIR);
    EXPECT_TRUE(form->grab().save(QV_SCREENSHOT_DIR "/motion_program_marked.png"));
}

TEST_F(MotionEditing, ADropOntoRowThirtyMovesTheSelectionAndAnEmptyRowCannotBeDragged) {
    Open();
    LoadNumbered();
    QAbstractItemModel* model = form->vst->model();
    EXPECT_FALSE(model->flags(model->index(1, 0)) & Qt::ItemIsDragEnabled) << "step 1 is empty";
    EXPECT_TRUE(model->flags(model->index(2, 0)) & Qt::ItemIsDragEnabled);
    const std::vector<TStep> before = Steps();
    form->vst->SelectRows({2, 3});
    road->Road.Sim->Control().Log();
    // The road of a real drop: the dragged rows' data handed to the model at the drop row.
    const QModelIndex target = model->index(30, 0);
    // The caller owns the data the model makes, hence the unique_ptr. Row and column -1 with the
    // target as parent is how Qt reports a drop directly on an item and not between two.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(2, 0), model->index(3, 0)}));
    ASSERT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, target));
    model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, target);
    ASSERT_TRUE(Idle());
    std::vector<int> written;
    for (const std::string& p : Log())
        if (p.rfind("10", 0) == 0)
            written.push_back((std::stoi(p.substr(2, 4), nullptr, 16) - 50) / 10);
    // A drop takes the way of a cut and a paste: both sources are emptied, then both targets are
    // written, and nothing stays on the clipboard.
    EXPECT_EQ(written, (std::vector<int>{2, 3, 30, 31}));
    EXPECT_EQ(device->ProgStep(2)->Command, 0);
    EXPECT_TRUE((TStep{device->ProgStep(30)->Command, device->ProgStep(30)->Value}) == before[2]);
    EXPECT_TRUE((TStep{device->ProgStep(31)->Command, device->ProgStep(31)->Value}) == before[3]);
    EXPECT_TRUE(device->Transfer().m_EditNodes.empty());
    ExpectListMatchesMemory();
    // A drop that would put the rows past the last step is refused like a cut's paste.
    form->vst->SelectRows({250, 252});
    road->Road.Sim->Control().Log();
    AnswerMessage();
    model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(254, 0));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Log().empty());
    ExpectListMatchesMemory();
}

// A drag in the program list names the dragged step as the start step: an empty step, which cannot
// be dragged, and a step that can. Clicking an empty step shows it in the editor as the empty
// command (entry 131).
TEST_F(MotionEditing, ADragSetsTheStartStepAndTheEditorNamesAnEmptyStepAsSuch) {
    Open();
    LoadNumbered();
    QWidget& window = *form;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    TProgramTree& list = *form->vst;
    QWidget* view = list.viewport();
    const auto centre = [&](int row) { return list.visualRect(list.model()->index(row, 1)).center(); };
    // Three times the distance from which Qt takes a movement with the button held for a drag, so
    // the movement cannot pass for a click.
    const QPoint pull(0, 3 * QApplication::startDragDistance());
    // Row 6 is one of the empty steps and row 3 is not. Both have to set the start step, although
    // a drag of row 6 carries nothing away.
    for (const int row : {6, 3}) {
        SCOPED_TRACE(row);
        ASSERT_EQ(bool(list.model()->flags(list.model()->index(row, 1)) & Qt::ItemIsDragEnabled), row == 3);
        QTest::mousePress(view, Qt::LeftButton, {}, centre(row));
        QTest::mouseMove(view, centre(row) + pull);
        QTest::mouseRelease(view, Qt::LeftButton, {}, centre(row) + pull);
        EXPECT_EQ(form->edtStep->value(), row);
    }
    // The empty step 6 in the editor: the command row names the empty command.
    QTest::mouseClick(view, Qt::LeftButton, {}, centre(6));
    ASSERT_EQ(list.FocusedRow(), 6);
    ASSERT_GE(form->Grid->Count(), 3);
    EXPECT_EQ(form->Grid->GetItem(2)->ShownText(), road->Texts[131]);
    EXPECT_NE(road->Texts[131], "Warning");
    QDir().mkpath(QV_SCREENSHOT_DIR);
    EXPECT_TRUE(window.grab().save(QV_SCREENSHOT_DIR "/motion_step_editor_empty.png"));
}

// A failure in the middle of a paste: after a step's fourth failed write the user is told, the
// program is read again and the list shows what the drive holds. The clipboard stays, so that a
// cut whose rows were emptied loses nothing.
TEST_F(MotionEditing, AFailedWriteInTheMiddleOfAPasteIsReportedAndTheProgramReadAgain) {
    // The number of writes that pass decides which step fails. A cut of 3 and 4 to 20 writes 3, 4,
    // 20, 21: after two passing writes the target 20 fails with both sources already empty, after
    // one the source 4 fails with only 3 emptied.
    Open();
    struct TCase {
        const char* Name;
        bool Cut;
        std::vector<int> Selected;
        int Target;
        int Passing;              // writes answered before the fault
        const char* Says;         // in the message
        std::vector<int> Changed; // steps the drive holds changed: the written ones
    };
    const std::vector<TCase> cases = {
        {"a copy: the second target fails", false, {3, 4, 7}, 10, 1, "step 11", {10}},
        {"a copy: the first target fails", false, {3, 4}, 40, 0, "step 40", {}},
        {"a cut: the sources emptied, the first target fails", true, {3, 4}, 20, 2, "step 20", {3, 4}},
        {"a cut: a source fails to empty", true, {3, 4}, 20, 1, "step 4", {3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadNumbered();
        const std::vector<TStep> before = Steps();
        form->vst->SelectRows(c.Selected);
        c.Cut ? device->CutSteps() : device->CopySteps();
        form->vst->SelectRows({c.Target});
        messages.clear();
        AnswerMessage();
        ASSERT_EQ(Fault("exception 4 after " + std::to_string(c.Passing)), "ok");
        device->PasteSteps();
        ASSERT_TRUE(WaitIdle([&] { return !messages.empty(); }, 30000));
        Fault("off");
        ASSERT_TRUE(Idle(30000));
        EXPECT_NE(messages.front().find(c.Says), std::string::npos) << messages.front();
        EXPECT_NE(messages.front().find("read again"), std::string::npos) << messages.front();
        // The re-read list equals the drive, and only the written steps changed there.
        ExpectListMatchesMemory();
        const std::vector<TStep> after = Steps();
        // Each step is held against the program before the paste. A step not named in Changed must
        // be as it was, an emptied source must be empty, and a written target must hold its
        // source, found at n - target + first selected: for step 10 in the first case that is 3.
        for (int n = 0; n < 256; ++n) {
            const bool changed = std::count(c.Changed.begin(), c.Changed.end(), n) > 0;
            if (!changed) {
                EXPECT_TRUE(after[size_t(n)] == before[size_t(n)]) << "step " << n;
            } else if (c.Cut && n < c.Target) {
                EXPECT_TRUE(after[size_t(n)] == TStep{}) << "step " << n << " emptied";
            } else {
                EXPECT_TRUE(after[size_t(n)] == before[size_t(n - c.Target + c.Selected.front())])
                    << "step " << n;
            }
        }
        EXPECT_FALSE(device->Transfer().Running());
        // The clipboard stays, a cut's as a copy: pasted again, the steps arrive as they were.
        EXPECT_EQ(device->Transfer().m_EditNodes, c.Selected);
        // After the failed cut the sources are empty in the drive and, after the new read, in the
        // list as well. The second paste still brings the original steps, so the clipboard keeps
        // the steps themselves and not just their numbers.
        device->PasteSteps();
        ASSERT_TRUE(Idle());
        for (int n : c.Selected)
            EXPECT_TRUE(Steps()[size_t(c.Target + n - c.Selected.front())] == before[size_t(n)])
                << "step " << n;
        ExpectListMatchesMemory();
    }
}

// The A variant edits its program the same way, its torque steps among the others, with its own
// wait texts; a shift's Cancel does not stop it.
TEST_F(MotionEditing, TheAVariantPastesAndShiftsItsStepsWithTheTorqueStep) {
    Open("A", "NuvA.dev");
    ASSERT_TRUE(device->VariantA());
    LoadNumbered();
    // Step 7 a torque step, written to the drive and read.
    TValues torque{};
    // The two values of a torque step, the torque itself with its sign and the rise time. The
    // negative value shows whether the sign survives the way into the drive, back into the list
    // and through the clipboard.
    torque[0] = -40;
    torque[1] = 300;
    TStepImage image;
    ASSERT_TRUE(EncodeStepImage(scTOQ, torque, image, true));
    // The image is a row of bytes and the write takes registers, so two bytes at a time are joined
    // with the first as the high one. Twenty bytes give the ten registers of one step, here at 50
    // + 70 = 120.
    std::vector<uint16_t> words;
    for (size_t i = 0; i < image.size(); i += 2)
        words.push_back(uint16_t(image[i] << 8 | image[i + 1]));
    ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(50 + 10 * 7, words)));
    ASSERT_TRUE(Read());
    ASSERT_EQ(device->ProgStep(7)->Command, scTOQ);
    const std::vector<TStep> before = Steps();

    // Copy 6, 7, 8 pasted at 100: three steps, in order, with the manager's notices.
    form->vst->SelectRows({6, 7, 8});
    device->CopySteps();
    form->vst->SelectRows({100});
    road->Road.Sim->Control().Log();
    states.clear();
    device->PasteSteps();
    ASSERT_TRUE(Idle());
    std::vector<int> written;
    for (const std::string& p : Log())
        if (p.rfind("10", 0) == 0)
            written.push_back((std::stoi(p.substr(2, 4), nullptr, 16) - 50) / 10);
    EXPECT_EQ(written, (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
    EXPECT_TRUE(Steps()[101] == before[7]);
    EXPECT_EQ(device->ProgStep(101)->Value[0], -40);
    ExpectListMatchesMemory();

    // Cut 7 pasted at 20.
    form->vst->SelectRows({7});
    device->CutSteps();
    form->vst->SelectRows({20});
    road->Road.Sim->Control().Log();
    device->PasteSteps();
    ASSERT_TRUE(Idle());
    written.clear();
    for (const std::string& p : Log())
        if (p.rfind("10", 0) == 0)
            written.push_back((std::stoi(p.substr(2, 4), nullptr, 16) - 50) / 10);
    EXPECT_EQ(written, (std::vector<int>{7, 20}));
    EXPECT_EQ(device->ProgStep(7)->Command, 0);
    EXPECT_EQ(device->ProgStep(20)->Command, scTOQ);
    ExpectListMatchesMemory();

    // Insert at 3 and delete 3: the A variant's texts, no Cancel, the whole program in 64 blocks.
    struct TShift {
        bool Insert;
        int Text;
    };
    for (const TShift& shift : {TShift{true, 341}, TShift{false, 342}}) {
        SCOPED_TRACE(shift.Insert ? "insert" : "delete");
        const std::vector<TStep> start = Steps();
        // The first answers come late: the shift still runs when its message is read and Cancel
        // clicked (its progress moves on the main thread only, which the test holds meanwhile).
        ASSERT_EQ(Fault("delay 30 8"), "ok");
        road->Road.Sim->Control().Log();
        form->vst->SelectRows({3});
        shift.Insert ? device->InsertStep() : device->DeleteStep();
        ASSERT_TRUE(WaitIdle([] { return frmMsg && frmMsg->ElBiProgressBar1->value() >= 2; }));
        EXPECT_NE(frmMsg->lbMsg->text().toStdString().find(road->Texts[size_t(shift.Text)]),
                  std::string::npos)
            << frmMsg->lbMsg->text().toStdString();
        // Stopping a shift halfway would leave a program of which one part is moved and the other
        // is not. The click must therefore change nothing: all 64 blocks still go out, and the
        // result is the complete shift.
        frmMsg->btnCancel->click();
        ASSERT_TRUE(Idle(30000));
        Fault("off");
        EXPECT_EQ(BlockWrites(), AllBlocks());
        const std::vector<TStep> after = Steps();
        for (int n = 0; n < 256; ++n) {
            // Inserting takes each step after 3 from one before it, deleting takes it from one
            // behind it. At the end of a deletion the source would be 256, which does not exist,
            // so step 255 becomes empty.
            const int from = n < 3 ? n : shift.Insert ? n - 1 : n + 1;
            const TStep want = (shift.Insert && n == 3) || from > 255 ? TStep{} : start[size_t(from)];
            EXPECT_TRUE(after[size_t(n)] == want) << "step " << n;
        }
        ExpectListMatchesMemory();
    }
    EXPECT_EQ(device->ProgStep(20)->Command, scTOQ) << "inserted then deleted in front of it";
}

// ---- program files

class MotionProgramFile : public MotionEditing {
protected:
    // One folder for all the tests of the process, because it is static. Files with the same name
    // replace each other, so a test writes what it needs itself and does not count on finding
    // another's.
    std::string Dir() {
        static const TTempFolder dir("qv_vkp_"); // removed when the program ends
        return dir.path.string();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Dir() + "/" + name;
        // Binary, so that the text reaches the file as it is given. The stream is a temporary and
        // closes at the end of the statement, so the file is complete when its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string ReadText(const std::string& path) { return ReadFileText(path); }
    // The drive's program from the test's own connection, as step records.
    std::vector<TStep> DriveSteps() {
        // What the drive holds, without the device's list in between. If the memory could not be
        // read completely, the result is empty and cannot equal an expected program of 256 steps.
        const std::vector<uint8_t> m = Memory();
        std::vector<TStep> steps;
        for (int n = 0; n < 256 && m.size() == 5120; ++n) {
            TProgData d;
            DecodeStepImage(m.data() + 20 * n, d, device->VariantA());
            steps.push_back(d.Command ? TStep{d.Command, d.Value} : TStep{});
        }
        return steps;
    }
};

TEST_F(MotionProgramFile, SavingWritesTheLayoutAndOpeningDownloadsItAgain) {
    Open();
    LoadNumbered();
    // Changes the step in the list alone, not in the drive, so saving is seen to take the program
    // from the list. Step 5 gets an absolute move with a negative position, which brings a command
    // with many values and a sign into the file.
    TProgData& five = *device->ProgStep(5);
    five.Command = scABS;
    five.Value = DefaultStepValues(DriveCommandTable(false, "")[scABS]);
    five.Value[0] = -2000;
    const std::vector<TStep> saved = Steps();
    const std::string path = Dir() + "/saved.vkp";
    AnswerMessage();
    device->SaveProgram(path);
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[356]}));
    fs::create_directories(QV_KEPT_DIR);
    fs::copy_file(path, fs::path(QV_KEPT_DIR) / "motion_saved.vkp", fs::copy_options::overwrite_existing);

    // An independent reader checks the layout.
    const std::string text = ReadText(path);
    ExpectDriveFileLayout(text, "Nuv Series", saved, true);

    // Opened into the connected drive (an upper-case extension is read too): 64 blocks.
    LoadNumbered();
    const std::string upper = Dir() + "/SAVED.VKP";
    fs::copy_file(path, upper, fs::copy_options::overwrite_existing);
    road->Road.Sim->Control().Log();
    states.clear();
    ASSERT_TRUE(device->OpenProgramFile(upper));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(BlockWrites(), AllBlocks());
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
    EXPECT_TRUE(DriveSteps() == saved);
    ExpectListMatchesMemory();

    // Saved again while offline: the same program and unit (the unit's rows are not at hand).
    road->Road.Host.Hub->DAQStop(drFirst);
    road->Road.Host.Hub->Disconnect();
    ASSERT_TRUE(WaitIdle([&] { return device->LinkState() != 1; }));
    messages.clear();
    AnswerMessage();
    device->SaveProgram(Dir() + "/offline.vkp");
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[356]}));
    const std::string offline = ReadText(Dir() + "/offline.vkp");
    EXPECT_NE(offline.find("<Node Model=\"Nuv Series\" UnitAddress=\"1\">"), std::string::npos);
    // Just the part from the programs on is compared, since the parameters before it can be filled
    // only from a connected unit.
    EXPECT_TRUE(offline.substr(offline.find("<Programs>")) == text.substr(text.find("<Programs>")))
        << "the programs differ";
}

// The Save button's dialog takes the name as typed; the suffix comes first, so a name that names an
// existing program once it has its suffix is asked about (the file's name and entry 240) before
// anything is written, and Cancel leaves the file as it was.
TEST_F(MotionProgramFile, SaveAsksBeforeANameTypedWithoutItsSuffixReplacesAFile) {
    Open();
    LoadNumbered();
    static_cast<QWidget*>(form.get())->show();
    const std::string existing = Write("prog.vkp", "old");
    struct TCase {
        const char* Typed;
        bool Asked;
        bool Ok;
    };
    // The order counts: Cancel comes first, as it must find the text "old" untouched, and OK then
    // replaces that file. The third name has no file yet, so the question must not come.
    for (const TCase c : {TCase{"prog", true, false}, TCase{"prog", true, true}, TCase{"fresh", false, true}}) {
        SCOPED_TRACE(std::string(c.Typed) + (c.Ok ? " OK" : " Cancel"));
        std::vector<std::string> boxes;
        // Answers the notice that the file was saved. It is a function of its own because it has
        // to be arranged at different moments: before the file is chosen, or only when the
        // question before it has been answered.
        const auto info = [&] {
            WhenModalNamed("frmMsg", [&](QWidget* box) {
                boxes.push_back(static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString());
                box->close();
            });
        };
        bool dialogShown = false;
        WhenModalNamed("SaveDialog1", [&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            dialogShown = true;
            EXPECT_EQ(dialog->windowTitle().toStdString(), road->Texts[194]);
            if (c.Asked)
                WhenModalNamed("frmMsg", [&](QWidget* box) {
                    auto* question = static_cast<TfrmMsg*>(box);
                    // The text of the question is taken before a button is clicked, since the
                    // click closes the box. For OK the answer to the next message is arranged
                    // first, as that message may appear before the click returns.
                    boxes.push_back(question->lbMsg->text().toStdString());
                    if (c.Ok)
                        info();
                    (c.Ok ? question->btnOk : question->btnCancel)->click();
                });
            else
                info();
            ChooseFile(dialog, QString::fromStdString(Dir() + "/" + c.Typed));
        });
        ASSERT_TRUE(form->btnSave->isEnabled());
        form->btnSave->click();
        EXPECT_TRUE(dialogShown);
        std::vector<std::string> want;
        if (c.Asked)
            want.push_back(std::string(c.Typed) + ".vkp" + road->Texts[240]);
        if (c.Ok)
            want.push_back(road->Texts[356]);
        EXPECT_EQ(boxes, want);
        const std::string saved = Dir() + "/" + c.Typed + ".vkp";
        if (c.Ok)
            EXPECT_NE(ReadText(saved).find("<Programs>"), std::string::npos) << "written";
        else
            EXPECT_EQ(ReadText(saved), "old") << "kept";
        EXPECT_FALSE(fs::exists(Dir() + "/" + c.Typed)) << "no file without the suffix";
    }
}

TEST_F(MotionProgramFile, ADamagedFileOrAnotherModelIsRefusedAndNothingIsSent) {
    Open();
    LoadNumbered();
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    // A complete file in which just the model and the steps vary, so that each case built with it
    // has one thing wrong and the message can be matched with it.
    const auto file = [&](const std::string& model, const std::string& steps) {
        return head + "<ProjectList><Node Model=\"" + model +
               "\" UnitAddress=\"1\"><Datas><Parameters><General/></Parameters><Programs>" + steps +
               "</Programs></Datas></Node></ProjectList>";
    };
    struct TCase {
        const char* Name;
        std::string Text;
        const char* Says; // in the message
    };
    // The cases go from the outside inwards: the text itself, the elements one after the other,
    // the model, and at last single steps. The model with markup is read from the file as a bold
    // tag, and the message must show it escaped, as text and not as formatting. For a value out of
    // range the message names the edit and the number.
    const std::vector<TCase> cases = {
        {"not well-formed", head + "<ProjectList><Node Model=\"Nuv Series\">", "not a readable"},
        {"no ProjectList", head + "<Other/>", "ProjectList"},
        {"no Node", head + "<ProjectList/>", "Node"},
        {"no Datas", head + "<ProjectList><Node Model=\"Nuv Series\"/></ProjectList>", "Datas"},
        {"no Programs",
         head + "<ProjectList><Node Model=\"Nuv Series\"><Datas><Parameters/></Datas></Node></ProjectList>",
         "Programs"},
        {"another model", file("NuvA Series", ""), "NuvA Series"},
        {"a model as markup", file("&lt;b&gt;X&lt;/b&gt;", ""), "&lt;b&gt;X&lt;/b&gt;"},
        {"Prog no number", file("Nuv Series", "<_3 Index=\"3\" Prog=\"x\"><PgmParam _0=\"1\"/></_3>"),
         "Step 3"},
        {"no Prog", file("Nuv Series", "<_4 Index=\"4\"><PgmParam _0=\"1\"/></_4>"), "Step 4"},
        {"a level of 20",
         file("Nuv Series", "<_7 Index=\"7\" Prog=\"1\"><PgmParam _0=\"5\" _1=\"20\"/></_7>"),
         "Start Speed Level: 20"},
        {"a start speed of 20000000",
         file("Nuv Series", "<_8 Index=\"8\" Prog=\"1\"><PgmParam _0=\"5\" _1=\"6\" _2=\"20000000\"/></_8>"),
         "Start Speed: 20000000"},
    };
    const std::vector<TStep> before = Steps();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same four things are checked after each refusal: one message, no transfer, nothing
        // written and the list as before. The file has therefore to be checked to its end before
        // the first step is taken over.
        messages.clear();
        road->Road.Sim->Control().Log();
        states.clear();
        AnswerMessage();
        EXPECT_FALSE(device->OpenProgramFile(Write("bad.vkp", c.Text)));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.front().find(c.Says), std::string::npos) << messages.front();
        EXPECT_FALSE(device->Transfer().Running());
        EXPECT_TRUE(states.empty());
        EXPECT_TRUE(BlockWrites().empty());
        EXPECT_TRUE(Steps() == before);
    }
    // Two attributes are no damage: the rest are the command's defaults.
    road->Road.Sim->Control().Log();
    // Missing values are filled from the command's defaults and missing steps are empty. The step
    // gets -7 and level 2 from the file and the remaining ten values from the table, and opening
    // it replaces the whole program, so step 3 is cleared.
    ASSERT_TRUE(device->OpenProgramFile(Write(
        "two.vkp", file("Nuv Series", "<_2 Index=\"2\" Prog=\"1\"><PgmParam _0=\"-7\" _1=\"2\"/></_2>"))));
    ASSERT_TRUE(Idle());
    TValues want = DefaultStepValues(DriveCommandTable(false, "")[scABS]);
    want[0] = -7;
    want[1] = 2;
    EXPECT_EQ(device->ProgStep(2)->Command, scABS);
    EXPECT_EQ(device->ProgStep(2)->Value, want);
    EXPECT_EQ(device->ProgStep(3)->Command, 0) << "steps not in the file are empty";
    ExpectListMatchesMemory();
    // Another extension is not read.
    EXPECT_FALSE(device->OpenProgramFile(Write("two.xml", file("Nuv Series", ""))));
}

namespace {

// The A variant saves its model and its torque steps and opens them into its drive; a base
// drive's file is refused there.
TEST_F(MotionProgramFile, TheAVariantSavesAndOpensItsOwnFilesOnly) {
    Open("A", "NuvA.dev");
    LoadNumbered();
    const TProgTypes table = DriveCommandTable(true, "");
    // The torque step exists in the A variant's table alone, which makes it the step that a file
    // for both would get wrong. Its value is set to -55 in the list before saving.
    TProgData& nine = *device->ProgStep(9);
    nine.Command = scTOQ;
    nine.Value = DefaultStepValues(table[scTOQ]);
    nine.Value[0] = -55;
    const std::vector<TStep> saved = Steps();
    const std::string path = Dir() + "/a.vkp";
    AnswerMessage();
    device->SaveProgram(path);
    EXPECT_EQ(messages, (std::vector<std::string>{road->Texts[356]}));
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("<Node Model=\"NuvA Series\" UnitAddress=\"1\">"), std::string::npos);
    // The file names a command by its code in the table, which is 15 for the torque step, and not
    // by the opcode 00 that stands in the drive's image.
    EXPECT_NE(text.find("<_9 Index=\"9\" Prog=\"15\">"), std::string::npos);

    // Opened into the drive: 64 blocks, the torque step among them.
    LoadNumbered();
    road->Road.Sim->Control().Log();
    states.clear();
    ASSERT_TRUE(device->OpenProgramFile(path));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(BlockWrites(), AllBlocks());
    EXPECT_EQ(states, (std::vector<int>{2, 3}));
    EXPECT_TRUE(DriveSteps() == saved);
    EXPECT_EQ(device->ProgStep(9)->Command, scTOQ);
    ExpectListMatchesMemory();

    // A base drive's file into the A drive: refused, nothing sent.
    std::string base = text;
    base.replace(base.find("NuvA Series"), 11, "Nuv Series");
    messages.clear();
    road->Road.Sim->Control().Log();
    AnswerMessage();
    EXPECT_FALSE(device->OpenProgramFile(Write("base.vkp", base)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("Nuv Series"), std::string::npos) << messages.front();
    EXPECT_TRUE(BlockWrites().empty());
    EXPECT_TRUE(Steps() == saved);
}

} // namespace
