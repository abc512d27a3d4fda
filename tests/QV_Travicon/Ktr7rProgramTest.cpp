// The two-axis controller's programs against qvsim-ktr7r on the whole road (TCP or a socat pty
// pair, the port, the Modbus master, the device plug-in, the motion manager) with the Program
// window's list and step editor: download and upload of program memory with their failures, the
// firmware date, the list's texts and marks, the step editor and the registration of a step, the
// editing commands and the step deletion, program files read back by a second XML reader, and the
// older editor's files written here from their format.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "../common/QVTestApp.h"
#include "../hostkit/MainHost.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsMotionManager.h"
#include "ClsProgramTree.h"
#include "ClsPropValue.h"
#include "ClsValueList.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "MotionRoad.h"

namespace ktr7rprogram {

using TLine = TMotionRoad::TLine;
using TDevice = TVX_DeviceKTR_7R;
using TRow = TDevice::TProgData;

// Closes every modal message box that comes up (OK, or Cancel when asked to) and keeps its text.
class TMsgWatch {
public:
    // The timer fires inside the event loop that a modal box runs, so the box can be answered
    // while the call that opened it has not yet returned. The watch must therefore exist before
    // that call is made. It works until it goes out of scope, which is why the tests give it a
    // block of its own.
    explicit TMsgWatch(bool ok = true) : FOk(ok) {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // Another modal window gives a null pointer here and is left alone, and a box not yet
            // on the screen is taken up at a later tick.
            auto* box = qobject_cast<TfrmMsg*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            // The text is kept before the box is closed. A box without a label still adds an
            // entry, so the number of entries stays the number of boxes closed.
            Texts.push_back(box->lbMsg ? box->lbMsg->text().toStdString() : std::string());
            box->done(FOk ? TfrmMsg::mrOk : TfrmMsg::mrCancel);
        });
        FTimer.start();
    }
    std::vector<std::string> Texts;

private:
    bool FOk;
    QTimer FTimer;
};

// Spies on the device's write closure: every request goes on to the unit, noted on its way.
struct TWriteSpy {
    struct TWrite {
        int Register, Id;
        std::vector<uint8_t> Bytes;
    };
    // The closure the device had before Attach. Write cannot work until Attach has set it.
    TMBWriteEvent Real;
    std::vector<TWrite> Writes;
    // The parameters have to match TMBWriteEvent, since the device calls this in place of its own
    // closure. A request is noted before its outcome is known, so a block that is sent again
    // appears again in the list. The result of the real call is handed back unchanged.
    int Write(int slave, int reg, int kind, int length, const uint8_t* data, TMBWriteResult done, int wait,
              int id, int timeout) {
        // The bytes are copied, so the record does not change if the caller uses its buffer again.
        Writes.push_back({reg, id, std::vector<uint8_t>(data, data + length)});
        return Real(slave, reg, kind, length, data, done, wait, id, timeout);
    }
    // Order matters: the old closure is saved before it is replaced. Call this once for each spy,
    // because a second call would save the spy's own closure and Write would then call itself. The
    // device keeps the spy's address, so the spy has to exist for as long as the device writes.
    void Attach(TDevice& device) {
        Real = device.m_WriteFunc;
        device.m_WriteFunc = MakeClosure<TMBWriteEvent, &TWriteSpy::Write>(this);
    }
};

// Notes the device's communication states and passes them on. The test fills Real and puts the
// closure in place itself, saving the old one first. The transfers are expected to report 2 when
// they begin and 3 when they end.
struct TStateSpy {
    TDeviceCommState Real;
    std::vector<int> States;
    void On(int state, TMotionBase* device) {
        States.push_back(state);
        if (Real)
            Real(state, device);
    }
};

// The row is reset first, so nothing of an earlier step stays in fields that the new lists do not
// name. Values fill the fields from 0 on. A row has 15 fields for each axis and the copy does not
// check this, so longer lists must not be passed.
void SetRow(TRow& r, int x, std::vector<int32_t> vx, int y = 0, std::vector<int32_t> vy = {}) {
    r = TRow{};
    r.CmdX = x;
    r.CmdY = y;
    std::copy(vx.begin(), vx.end(), r.ValueX.begin());
    std::copy(vy.begin(), vy.end(), r.ValueY.begin());
}

// A circle-and-line program over every kind of step (FRID with the newer firmware).
void DemoProgram(std::vector<std::unique_ptr<TRow>>& rows, bool frid) {
    // All rows are emptied first, then kinds 1 to 17 each appear in at least one axis. The list
    // must hold 200 rows, since the last one is set too.
    for (auto& r : rows)
        *r = TRow{};
    SetRow(*rows[0], 1, {1000, 1, 2, 1, 1}, 1, {500, 3, 1, 0, 1});
    SetRow(*rows[1], 4, {2000, -1000, 1, 2, 0, 1});
    // A CID covers rows 2 and 3, the RID after it rows 4 to 6 and the FID further down rows 9 to
    // 11. The rows they run over stay empty here, otherwise the encoding would have two steps for
    // the same words.
    SetRow(*rows[2], 5, {1000, 1, 0, 0, 0});
    SetRow(*rows[4], 7, {1000, 2000, 0, 0, 1, 0, 0, 0});
    SetRow(*rows[7], 2, {-250, 0, 0, 0, 0}, 8, {100});
    SetRow(*rows[8], 3, {1, 0}, 12, {3, 7});
    SetRow(*rows[9], 6, {-1000, -2000, 0, 0, 0, 1, 2, 1});
    SetRow(*rows[12], 8, {250}, 9, {15});
    SetRow(*rows[13], 10, {5}, 13, {4});
    SetRow(*rows[14], 11, {}, 14, {2, 1});
    SetRow(*rows[15], 15, {1, 1, 300}, 16, {});
    SetRow(*rows[16], 16, {}, 11, {});
    // FRID takes four rows, 17 to 20, and so ends right before the END steps on row 21.
    if (frid)
        SetRow(*rows[17], 18, {1000, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    SetRow(*rows[21], 17, {}, 17, {});
    // One-row steps may stand on the last row. The repeat count 255 is the largest that its single
    // byte can hold.
    SetRow(*rows[199], 9, {0}, 10, {255});
}

// The rows' kinds and own fields (those of each kind's table entry) as text, for comparisons.
std::string Program(const TDevice& d) {
    // A program without steps gives an empty text. Fields past the table's entry are left out on
    // purpose of the comparison: a decoded CID carries its deceleration point in field 5, while
    // the row it was made from has 0 there.
    std::string s;
    for (size_t n = 0; n < d.m_ProgDataList.size(); ++n) {
        const TRow& r = *d.m_ProgDataList[n];
        if (r.CmdX == 0 && r.CmdY == 0)
            continue;
        s += std::to_string(n) + ": " + std::to_string(r.CmdX);
        const auto fields = [&](int kind, const std::array<int32_t, 15>& v) {
            // A kind without an entry in this device's table, such as 18 with older firmware,
            // gives only its number.
            if (kind < 0 || kind >= int(d.m_ProgTypes.size()))
                return;
            for (size_t i = 0; i < d.m_ProgTypes[size_t(kind)].Edits.size(); ++i)
                s += " " + std::to_string(v[i]);
        };
        fields(r.CmdX, r.ValueX);
        s += " | " + std::to_string(r.CmdY);
        fields(r.CmdY, r.ValueY);
        s += "\n";
    }
    return s;
}

// Digits run on without spaces: 81 00 01 2C becomes "8100012C".
std::string Hex(const std::vector<uint8_t>& b) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (uint8_t c : b)
        s += std::string{d[c >> 4], d[c & 15]};
    return s;
}

// The folder is made at the first call and shared by all later ones, so two uses of one name mean
// the same file. Several loops write over a single bad file in this way.
std::string TempPath(const std::string& name) {
    static const TTempFolder dir("ktr7r_program_"); // removed when the program ends
    return (dir.path / name).string();
}

void WriteFile(const std::string& path, const std::string& text) {
    // The stream is a temporary that is closed at the end of this statement, so the file is
    // complete when the function returns. Binary mode keeps the text byte for byte.
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a connected device, its simulated unit and a program window. The program begins
// as not synchronised, so editing commands change only the rows until a test downloads or uploads.
class Ktr7rProgram : public ::testing::TestWithParam<TLine> {
protected:
    void SetUp() override {
        road = std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1"}, "KTR7R.dev",
                                             std::vector<int>{1}, SimKtr7rProgram);
        // The road has to be up before anything else is asked of it, since the next lines use its
        // link and its device without further checks.
        ASSERT_EQ(road->Error(), "");
        road->Select(0);
        device = dynamic_cast<TDevice*>(road->Add(0));
        ASSERT_TRUE(device);
        ASSERT_TRUE(road->SetFrameTimeMs(4)); // the program's blocks go out at the unit's least pause
        device->NotifyCommState(3);
        road->Manager.GetSelectUnit(1, road->Links[0].get());
        ASSERT_EQ(device->LinkState(), 1);
        // The parameters are read once before the window is opened, and only after the link is
        // known to be up.
        ASSERT_TRUE(device->ReadEndParameters());
        // Texts and device are handed over before activate, which fills the window from them.
        form.setLocals(&road->Texts, "");
        form.setMotionBase(device);
        form.activate(true);
        form.show(true);
        form.resize(1280, 640);
        list = form.vst;
        // Column 0 is the step number, 1 the X program and 2 the Y program, one row for each of
        // the 200 steps. The tests use these numbers directly.
        ASSERT_EQ(list->ColumnCount(), 3);
        ASSERT_EQ(list->RowCount(), 200);
        // The log is read and its content dropped, so what a test reads later does not include the
        // traffic of the set-up.
        Control().Log();
    }
    void TearDown() override {
        // The road is missing if the set-up failed early, and this is called in that case too.
        if (road)
            road->Manager.SetPause(false);
    }
    TControlClient& Control() { return road->Road.Sim->Control(); }
    // Puts the same ratio on both axes: rows 35 and 36 for X, 80 and 81 for Y. The factors are
    // worked out only by the two update calls, so these have to come after the four texts. An
    // editor already open keeps its old texts and must be shown again.
    void Gear(int numerator, int denominator) {
        device->NodeRow(35)->SetValue(std::to_string(numerator));
        device->NodeRow(36)->SetValue(std::to_string(denominator));
        device->NodeRow(80)->SetValue(std::to_string(numerator));
        device->NodeRow(81)->SetValue(std::to_string(denominator));
        device->UpdateGearRatio(0);
        device->UpdateGearRatio(1);
    }
    // Three signs together mean the end: no transfer running, the transfer mode back at 0 and the
    // wait message closed. They need not change at the same moment, so waiting for one alone could
    // let a test go on too early.
    bool WaitEnd(int ms = 30000) {
        return WaitIdle(
            [&] { return !device->m_Transferring && device->m_TransferMode == 0 && !IsMsgShowing(); }, ms);
    }
    // The program download as the button gives it, to its end.
    void Download() {
        // Ends with the program synchronised, which later edits in a test depend on: from then on
        // they are written to the controller. An ASSERT that fails in here leaves only this
        // function, and the test itself continues.
        device->DownloadProgram();
        ASSERT_TRUE(device->m_Transferring);
        ASSERT_TRUE(WaitEnd());
        ASSERT_TRUE(device->m_ProgSynced);
    }
    TPropValue* Item(int i) { return device->m_StepItems[i]; }
    // Reports a change of an editor row as the grid would. The new text or list entry must already
    // be set in the item, since only the item and the kind of change are passed on.
    TPropChangeResult Change(int i, TPropChangeType type = pcTextCommitted) {
        return device->OnStepPropChange(Item(i), i, type, nullptr);
    }
    // The grid's queued rebuild runs.
    void Settle() {
        // Called twice so that events queued while the first call runs are handled as well.
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Members are made in the order of their declaration, and a widget needs the application to
    // exist. This line must therefore stay above the window.
    QApplication* app = TestApp();
    // Devices keep a pointer to this number. Declared before the road, it is destroyed after it.
    int32_t runState = 0; // the main window's run state, for the devices that are given it
    std::unique_ptr<TMotionRoad> road;
    TDevice* device = nullptr;
    // Declared after the road, so the window is destroyed first, while the device and the texts it
    // was given still exist.
    TfrmProgram form;
    TProgramTree* list = nullptr;
};

// ---- words

TEST(Ktr7rProgramWords, ControllerWordsDecodeIntoRows) {
    // The opposite direction of the encoding: words are put into an empty memory image and the row
    // they belong to is checked. Only the fields listed in a case are compared.
    struct TCase {
        const char* what;
        std::vector<std::pair<int, std::vector<uint8_t>>> words; // word index (0-399), bytes
        int row;
        int cmdX, cmdY;
        std::vector<int32_t> x, y;
    };
    // 0xDD shows how the flags come apart: 0x80 + 0x40 for both + 3 x 8 for the timer + 2 x 2 for
    // the level + 1 for ABS. In the two-row circle the Y byte 04 and the X bytes 01 02 03 join to
    // 0x04010203. The last case has two such points, one for each direction, in fields 10 and 11.
    const std::vector<TCase> cases = {
        {"ABS 1000, level 1", {{3, {0x81, 0x00, 0x03, 0xE8}}}, 3, 1, 0, {1000, 0, 0, 0, 0}, {}},
        {"INC -1000", {{3, {0x80, 0xFF, 0xFC, 0x18}}}, 3, 2, 0, {-1000, 0, 0, 0, 0}, {}},
        {"ABS with every flag", {{0, {0xDD, 0x00, 0x00, 0x05}}}, 0, 1, 0, {5, 2, 3, 0, 1}, {}},
        {"HOM end pulse", {{0, {0x21, 0xFF, 0xFF, 0xFF}}}, 0, 3, 0, {1, 0}, {}},
        {"ICJ port 3 step 7", {{0, {0x02, 0x03, 0x00, 0x07}}}, 0, 12, 0, {3, 7}, {}},
        {"OPT port 2 next time 300", {{0, {0x04, 0x82, 0x01, 0x2C}}}, 0, 15, 0, {2, 1, 300}, {}},
        {"TIM 1000 in Y", {{200, {0x09, 0xFF, 0x03, 0xE8}}}, 0, 0, 8, {}, {1000}},
        {"JMP 12, REP 5 in Y",
         {{1, {0x05, 0xFF, 0x00, 0x0C}}, {201, {0x06, 0x05, 0xFF, 0xFF}}},
         1,
         9,
         10,
         {12},
         {5}},
        {"unknown code", {{0, {0x0E, 0, 0, 0}}}, 0, 0, 0, {}, {}},
        {"LID: EX in X, EY in Y",
         {{5, {0x6B, 0x00, 0x07, 0xD0}}, {205, {0x10, 0xFF, 0xFC, 0x18}}},
         5,
         4,
         0,
         {2000, -1000, 0, 3, 2, 1},
         {}},
        {"CID with its deceleration point 0x04010203",
         {{10, {0x41, 0x00, 0x03, 0xE8}},
          {11, {0x40, 0x01, 0x02, 0x03}},
          {210, {0x20, 0xFF, 0xFF, 0xFF}},
          {211, {0x70, 0x04, 0x00, 0x00}}},
         10,
         5,
         0,
         {1000, 0, 1, 0, 0, 0x04010203},
         {}},
        {"FRID both directions",
         {{20, {0x50, 0x00, 0x03, 0xE8}},
          {21, {0x45, 0x00, 0x00, 0x00}},
          {22, {0x40, 0, 1, 0}},
          {23, {0x40, 0, 2, 0}},
          {220, {0x00, 0, 0, 0}},
          {221, {0xB0, 0, 0, 0}},
          {222, {0xC0, 0x01, 0xFF, 0xFF}},
          {223, {0xE0, 0x02, 0xFF, 0xFF}}},
         20,
         18,
         0,
         {1000, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0x01000100, 0x02000200},
         {}},
    };
    for (const TCase& c : cases) {
        std::array<uint8_t, 1600> image;
        // All 0xFF is an empty program, so the words of the case are the only steps in it.
        image.fill(0xFF);
        for (const auto& [w, bytes] : c.words)
            std::copy(bytes.begin(), bytes.end(), image.begin() + 4 * w);
        std::vector<std::unique_ptr<TRow>> rows;
        for (int i = 0; i < 200; ++i)
            rows.push_back(std::make_unique<TRow>());
        // The row after a multi-word step is not written: a marker there survives.
        rows[size_t(c.row + 1)]->ValueX[14] = 77;
        // The count is in words of both areas together: 2 x 200.
        TDevice::DecodeProgram(image.data(), 400, rows);
        const TRow& r = *rows[size_t(c.row)];
        EXPECT_EQ(r.CmdX, c.cmdX) << c.what;
        EXPECT_EQ(r.CmdY, c.cmdY) << c.what;
        for (size_t i = 0; i < c.x.size(); ++i)
            EXPECT_EQ(r.ValueX[i], c.x[i]) << c.what << " X field " << i;
        for (size_t i = 0; i < c.y.size(); ++i)
            EXPECT_EQ(r.ValueY[i], c.y[i]) << c.what << " Y field " << i;
        EXPECT_EQ(rows[size_t(c.row + 1)]->ValueX[14], 77) << c.what;
        EXPECT_EQ(rows[size_t(c.row + 1)]->CmdX, 0) << c.what;
    }
}

TEST(Ktr7rProgramWords, TheFirmwareDateDecidesTheEitherDirectionCircle) {
    // The dates mark the edges of the rule. 20180120 is accepted although the day after it is not,
    // and from 20190816 on each date tried is accepted, while 20190815 is still refused.
    const std::pair<const char*, bool> cases[] = {{"20180120", true},  {"20190815", false},
                                                  {"20190816", true},  {"20200101", true},
                                                  {"20180121", false}, {"20170101", false}};
    QApplication* app = TestApp();
    (void)app;
    for (const auto& [date, offered] : cases) {
        EXPECT_EQ(TDevice::FirmwareOffersFrid(date), offered) << date;
        TDevice d;
        // The two flags put the device in the state of a running version read, so the answer can
        // be handed to it directly without a unit.
        d.m_ReadingVersion = true;
        d.m_Transferring = true;
        // The answer is exactly eight characters with no end mark, which is why the length is
        // passed along.
        d.GetVersionOk(8, reinterpret_cast<const uint8_t*>(date));
        EXPECT_FALSE(d.m_Transferring) << date;
        // The read is over at once, but the table is waited for, as it may be rebuilt only when
        // events are handled.
        ASSERT_TRUE(WaitIdle([&] { return d.m_ProgTypes.size() == (offered ? 19u : 18u); }, 5000)) << date;
    }
}

TEST(Ktr7rProgramWords, ListTextsFollowTheFieldKindsAndTheGear) {
    QApplication* app = TestApp();
    (void)app;
    TDevice d;
    // The newer table is needed for the FRID case. Without this step its cell would be empty, as
    // the end of the test shows.
    d.m_NewFirmware = true;
    d.InitProgCommandInfo();
    TDevice::TScale units; // 1:1
    TRow r;
    struct TCase {
        int x;
        std::vector<int32_t> vx;
        int y;
        std::vector<int32_t> vy;
        TDevice::TScale scale;
        const char *column1, *column2;
    };
    // Scales for both axes at once: the units of one pulse, then the pulses of one unit. The last
    // one is a gear where a pulse is worth ten units.
    const TDevice::TScale thousand{true, 0.001, 0.001, 1000, 1000}, tenth{true, 0.1, 0.1, 10, 10},
        ten{true, 10, 10, 0.1, 0.1};
    // Speed levels are stored from 0 and shown from 1, so a stored 3 reads as speed 4. An empty
    // step gives a single space, while the second column beside a two-axis step gives an empty
    // text. 2500 pulses at 1000 a unit become 2.500, and 5 pulses at ten units each become 50
    // without decimals.
    const std::vector<TCase> cases = {
        {1,
         {2500},
         0,
         {},
         units,
         "ABS [Pos:2500 pulse], [Speed: 1], [Timer: 0], [End Pulse:0 ], [Both:0 ]",
         " "},
        {1,
         {2500},
         0,
         {},
         thousand,
         "ABS [Pos:2.500 pulse], [Speed: 1], [Timer: 0], [End Pulse:0 ], [Both:0 ]",
         " "},
        {2, {5}, 0, {}, tenth, "INC [Pos:0.5 pulse], [Speed: 1], [Timer: 0], [End Pulse:0 ], [Both:0 ]", " "},
        {2, {5}, 0, {}, ten, "INC [Pos:50 pulse], [Speed: 1], [Timer: 0], [End Pulse:0 ], [Both:0 ]", " "},
        {5,
         {1000, 1, 3, 2, 0},
         0,
         {},
         units,
         "CID [Radius:1000 pulse], [F.L.S:1 ], [Speed: 4], [Timer: 2], [End Pulse:0 ]",
         ""},
        {0, {}, 8, {500}, units, " ", "TIM [Delay:500 msec]"},
        {14, {2, 1}, 9, {5}, units, "OPC [Port:2 ], [OnOff:On]", "JMP [Step:5 ]"},
        {17,
         {},
         1,
         {1000},
         thousand,
         "END",
         "ABS [Pos:1.000 pulse], [Speed: 1], [Timer: 0], [End Pulse:0 ], [Both:0 ]"},
        {18,
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 2},
         0,
         {},
         units,
         "FRID [CX:0 pulse], [EX:0 pulse], [CY:0 pulse], [EY:0 pulse], [F.L.S:0 ], [Speed: 1], [Timer: 0], "
         "[End Pulse:0 ], [Dir:CW], [Count:2 ]",
         ""},
    };
    for (const TCase& c : cases) {
        SetRow(r, c.x, c.vx, c.y, c.vy);
        EXPECT_EQ(TDevice::StepCellText(d.m_ProgTypes, r, 1, c.scale), c.column1);
        EXPECT_EQ(TDevice::StepCellText(d.m_ProgTypes, r, 2, c.scale), c.column2);
    }
    // Without the newer firmware kind 18 has no entry: the cell stays empty.
    d.m_NewFirmware = false;
    // The table has to be built again for the flag to count. The row keeps its kind 18, which now
    // has no entry.
    d.InitProgCommandInfo();
    SetRow(r, 18, {});
    EXPECT_EQ(TDevice::StepCellText(d.m_ProgTypes, r, 1, units), "");
    // Decimals by the place value's digit count.
    EXPECT_EQ(TDevice::ScaledDistance(24680, 0.001, 1000), "24.680");
    EXPECT_EQ(TDevice::ScaledDistance(24680, 0.00001, 100000), "0.2468");
}

// The first three letters decide the kind, in capitals only: ABSOLUTE is read as ABS and abs as an
// empty step. Of a key given twice the last one counts. Unclosed brackets, text that is no number
// and unknown keys leave the field alone, and so does -1, while -2 is taken. S[2] is stored as 1,
// because levels count from 0.
TEST(Ktr7rProgramWords, StepLinesOfTheOlderEditor) {
    struct TCase {
        const char* line;
        // Tells which program the line belongs to. The same LID line gives kind 4 in X and an
        // empty step in Y, since two-axis steps are kept in the X program.
        bool x;
        int kind;
        std::vector<int32_t> fields; // expected from field 0; 99 = unchanged (the start value)
    };
    const std::vector<TCase> cases = {
        {"ABS P[1000] S[2] T[1] E[0] B[1]", true, 1, {1000, 1, 1, 0, 1}},
        {"ABS P[1000] B[1]", false, 1, {1000, 99, 99, 99, 99}},
        {"LID EX[500] EY[-500]", false, 0, {99, 99}},
        {"LID EX[500] EY[-500]", true, 4, {500, -500, 99}},
        {"abs P[10]", true, 0, {99}},
        {"ABSOLUTE P[10]", true, 1, {10}},
        {"ABS P[-1]", true, 1, {99}},
        {"ABS P[-2]", true, 1, {-2}},
        {"ABS P[12", true, 1, {99}},
        {"ABS P[x]", true, 1, {99}},
        {"ABS  P[3]   P[4]", true, 1, {4}},
        {"TIM T[500]", true, 8, {500}},
        {"JMP R[12]", false, 9, {12}},
        {"END", true, 17, {99, 99}},
        {"", true, 0, {99}},
        {"CID R[1000] F[1] S[4] M[123]", true, 5, {1000, 1, 3, 99, 99, 123}},
        {"FID CX[1] EX[2] CY[3] EY[4] M[9]", true, 6, {1, 2, 3, 4, 99, 99, 99, 99, 9}},
        {"OPT P[2] C[1] T[300] Q[5]", true, 15, {2, 1, 300, 99}},
    };
    for (const TCase& c : cases) {
        // Neither -5 nor 99 is a result expected from the parser, so a kind or field that it did
        // not write can be recognised.
        int32_t kind = -5;
        std::array<int32_t, 15> v;
        v.fill(99);
        TDevice::ParseStepLine(c.line, c.x, kind, v);
        EXPECT_EQ(kind, c.kind) << c.line;
        for (size_t i = 0; i < c.fields.size(); ++i)
            EXPECT_EQ(v[i], c.fields[i]) << c.line << " field " << i;
    }
}

// ---- download and upload

TEST_P(Ktr7rProgram, DownloadAndUploadGoThroughProgramMemory) {
    // Reading the program also reads the firmware date, and the table grows to 19 entries when it
    // arrives. The demo program with its FRID may only be set up after that.
    device->ReadProgram();
    ASSERT_TRUE(WaitIdle([&] { return device->m_ProgTypes.size() == 19u; }, 10000)) << "FRID offered";
    DemoProgram(device->m_ProgDataList, true);
    // Taken before the transfer, since the device rebuilds its rows from the words sent.
    const std::string program = Program(*device);
    TWriteSpy spy;
    spy.Attach(*device);
    TStateSpy states;
    // The device's own handler is saved first and still called by the spy, so the rest of the
    // program sees the same states as without it.
    states.Real = device->m_OnCommState;
    device->m_OnCommState = MakeClosure<TDeviceCommState, &TStateSpy::On>(&states);
    Download();
    EXPECT_EQ(states.States, (std::vector<int>{2, 3})) << "polling suspended meanwhile";
    // 48 blocks, ids 200 then 301-347, covering 50-849 once, lengths 32/32/36.
    ASSERT_EQ(spy.Writes.size(), 48u);
    std::vector<uint8_t> memory;
    int reg = 50;
    for (int b = 0; b < 48; ++b) {
        // The blocks must arrive in the order of their registers. Two blocks of 32 bytes and one
        // of 36 repeat sixteen times, and each start is the sum of the lengths before it, halved
        // into registers.
        const auto& w = spy.Writes[size_t(b)];
        EXPECT_EQ(w.Id, b == 0 ? 200 : 300 + b) << b;
        EXPECT_EQ(w.Register, reg) << b;
        EXPECT_EQ(w.Bytes.size(), (b % 3 == 2) ? 36u : 32u) << b;
        reg += int(w.Bytes.size()) / 2;
        // The blocks are joined in the order sent, so the result can be compared with the device's
        // whole image in one go.
        memory.insert(memory.end(), w.Bytes.begin(), w.Bytes.end());
    }
    EXPECT_EQ(reg, 850);
    EXPECT_EQ(Hex(memory), Hex({device->m_ProgImage.begin(), device->m_ProgImage.end()}))
        << "memory equals the rows' encoding";
    EXPECT_EQ(Program(*device), program) << "the rows as decoded from the words sent";
    // The rows forgotten, the upload gives them back from the controller's memory: 16 reads.
    for (auto& r : device->m_ProgDataList)
        *r = TRow{};
    Control().Log();
    // Cleared by hand, so the check after the call shows that the upload itself sets it at its
    // start.
    device->m_ProgSynced = false;
    device->UploadProgram();
    EXPECT_TRUE(device->m_Transferring);
    EXPECT_TRUE(device->m_ProgSynced) << "the controller's from the start of the read";
    ASSERT_TRUE(frmMsg);
    EXPECT_NE(frmMsg->lbMsg->text().toStdString().find(device->LText(204)), std::string::npos)
        << frmMsg->lbMsg->text().toStdString();
    ASSERT_TRUE(
        WaitIdle([&] { return !device->m_Transferring && device->m_ProgSynced && !IsMsgShowing(); }, 30000));
    EXPECT_EQ(Program(*device), program);
    std::vector<std::string> reads;
    // Read requests are picked out by their hex text: function 03, four digits for the first
    // register, then the count 0032, which is 50 registers. Reads of other lengths, such as
    // polling, are passed over.
    for (const TDriveLogged& l : ParsedDriveLog(Control().Log()))
        if (l.Pdu.rfind("03", 0) == 0 && l.Pdu.substr(6) == "0032")
            reads.push_back(l.Pdu.substr(2, 4));
    ASSERT_GE(reads.size(), 16u);
    // The reads start at 50, 100 and so on up to 800, written as four hex digits: 0032, 0064, up
    // to 0320. Sixteen times 50 registers cover the whole program.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(reads[size_t(k)], QString("%1").arg(50 + 50 * k, 4, 16, QChar('0')).toUpper().toStdString())
            << k;
    // Once the rows are the controller's program there is nothing to upload, so the button is off.
    EXPECT_TRUE(device->m_Program.btnUpload && !device->m_Program.btnUpload->isEnabled());
}

// Goes through the failures one after the other on the same device, so each part starts from the
// state the part before has left. The common rule is that a block or read may fail three times and
// ends the transfer at the fourth failure.
TEST_P(Ktr7rProgram, FailedTransfersAreReportedAndLeaveNothingSynchronised) {
    DemoProgram(device->m_ProgDataList, false);
    const std::string program = Program(*device);
    device->SetNodePolling(2); // only the transfers meet the injected faults
    // A block that fails four times ends the download with a message.
    ASSERT_EQ(Control().Command("fault exception 4 after 5"), "ok");
    {
        TMsgWatch messages;
        device->DownloadProgram();
        ASSERT_TRUE(WaitIdle([&] { return device->m_TransferMode == 0 && !messages.Texts.empty(); }, 30000));
        EXPECT_NE(messages.Texts.front().find("block 6"), std::string::npos) << messages.Texts.front();
    }
    EXPECT_FALSE(device->m_ProgSynced) << "a half-written controller is not taken as the rows' program";
    EXPECT_FALSE(device->m_Transferring);
    EXPECT_FALSE(IsMsgShowing()) << "the wait message closed";
    EXPECT_TRUE(device->m_Program.btnDownload->isEnabled());
    EXPECT_EQ(Program(*device), program) << "the rows stay";
    // Three failures of one read are retried; a short reply counts as one.
    ASSERT_EQ(Control().Command("fault off"), "ok");
    // A full download after the fault is cleared makes the program synchronised again and gives
    // the unit the contents the following upload is compared with.
    Download();
    for (auto& r : device->m_ProgDataList)
        *r = TRow{};
    // A short reply is known by the master's time-out: set short on the master's page for these
    // reads, as it was after them.
    const std::string timeout = (*road->Road.Master->PropList)[6]->Value;
    ASSERT_TRUE(road->Road.SetMasterTimeoutMs(500));
    // Two reads succeed, the third gets three short answers and succeeds at its fourth attempt.
    // Had a retry moved on to the next registers, the rows would come out shifted.
    ASSERT_EQ(Control().Command("fault short 3 after 2"), "ok");
    device->UploadProgram();
    ASSERT_TRUE(WaitIdle([&] { return !device->m_Transferring && !IsMsgShowing(); }, 30000));
    ASSERT_TRUE(road->Road.SetMasterTimeoutMs(std::stoi(timeout)));
    EXPECT_TRUE(device->m_ProgSynced);
    EXPECT_EQ(Program(*device), program) << "every word in its row";
    EXPECT_EQ(device->m_ErrCnt, 0) << "the count starts again after a success";
    // Four failures end the upload with a message; the rows are as they were.
    ASSERT_EQ(Control().Command("fault exception 4 after 3"), "ok");
    {
        TMsgWatch messages;
        device->UploadProgram();
        ASSERT_TRUE(WaitIdle([&] { return !device->m_Transferring && !messages.Texts.empty(); }, 30000));
        EXPECT_NE(messages.Texts.front().find("register 200"), std::string::npos) << messages.Texts.front();
    }
    EXPECT_FALSE(device->m_ProgSynced);
    // Three reads had already succeeded, yet no row has changed: the rows are rebuilt only when
    // all of the memory has been read.
    EXPECT_EQ(Program(*device), program);
    EXPECT_TRUE(WaitIdle([&] { return !IsMsgShowing() && device->m_Program.btnUpload->isEnabled(); }, 5000))
        << "the wait message closed, the buttons enabled";
    // A two-axis step in the last rows is refused before anything is sent.
    ASSERT_EQ(Control().Command("fault off"), "ok");
    // Kind 6 needs three rows, so 197 is the last row it can start on. The check comes before the
    // transfer, and the controller keeps the program it has.
    SetRow(*device->m_ProgDataList[198], 6, {1000, 2000, 0, 0, 0, 0, 0, 0});
    {
        TMsgWatch messages;
        Control().Log();
        device->DownloadProgram();
        ASSERT_TRUE(WaitIdle([&] { return !messages.Texts.empty(); }, 5000));
        EXPECT_NE(messages.Texts.front().find("Step 198"), std::string::npos) << messages.Texts.front();
    }
    EXPECT_FALSE(device->m_Transferring);
    // The firmware read: four failures leave the table and end the read.
    const size_t entries = device->m_ProgTypes.size();
    ASSERT_EQ(Control().Command("fault exception 4"), "ok");
    device->ReadProgram();
    ASSERT_TRUE(WaitIdle([&] { return !device->m_Transferring; }, 10000));
    EXPECT_EQ(device->m_ProgTypes.size(), entries);
    EXPECT_EQ(device->m_ErrCnt, 0);
    ASSERT_EQ(Control().Command("fault off"), "ok");
    // Polling was stopped near the start of this test so that the counted faults hit only the
    // transfers. It is switched on again here.
    device->SetNodePolling(3);
}

// ---- program list

TEST_P(Ktr7rProgram, TheListShowsBothProgramsHidesFollowOnRowsAndMarksTheRunningStep) {
    DemoProgram(device->m_ProgDataList, false);
    // The rows were changed directly, without the device knowing, so the list has to be told to
    // show them anew.
    device->RefreshProgramViews();
    EXPECT_EQ(list->CellText(0, 0).toStdString(), "0");
    EXPECT_EQ(list->CellText(2, 1).toStdString(),
              "CID [Radius:1000 pulse], [F.L.S:1 ], [Speed: 1], [Timer: 0], [End Pulse:0 ]");
    EXPECT_EQ(list->CellText(2, 2).toStdString(), "") << "beside a two-axis step";
    EXPECT_EQ(list->CellText(3, 2).toStdString(), " ");
    // Follow-on rows hidden: CID 2 (3), RID 4 (5, 6), FID 9 (10, 11); LID 1 and TIM hide nothing.
    std::vector<int> hidden;
    // The first 25 rows take in all the multi-row steps of the demo program.
    for (int r = 0; r < 25; ++r)
        if (list->isRowHidden(r, {}))
            hidden.push_back(r);
    EXPECT_EQ(hidden, (std::vector<int>{3, 5, 6, 10, 11}));
    // Positions in display units once the gear is known: 1000 pulses a unit, three decimals.
    Gear(1000, 1);
    EXPECT_EQ(list->CellText(0, 1).toStdString(),
              "ABS [Pos:1.000 pulse], [Speed: 2], [Timer: 2], [End Pulse:1 ], [Both:1 ]");
    Gear(1, 1);
    // Colours: the running step green, the edited jump's target yellow.
    const auto colour = [&](int row, int column) {
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter p(&image);
        list->Handler()->BeforeCellPaint(p, row, column, QRect(0, 0, 10, 10));
        p.end();
        return image.pixelColor(5, 5);
    };
    // The program reports row 6, which is hidden behind the RID on row 4. The mark has to appear
    // on the row that can be seen.
    device->m_CurStepX = 6; // the RID's last row
    EXPECT_EQ(colour(4, 1), QColor(0, 255, 0));
    device->m_CurStepX = 12;
    device->m_CurStepY = 13;
    EXPECT_EQ(colour(12, 1), QColor(0, 255, 0));
    EXPECT_EQ(colour(13, 2), QColor(0, 255, 0));
    EXPECT_EQ(colour(13, 1), QColor(255, 255, 255)) << "odd rows white";
    EXPECT_EQ(colour(14, 1), QColor(244, 243, 234)) << "even rows striped";
    list->SelectRows({8}, 2);
    // The yellow mark belongs to the step open in the editor. This ICJ stands in Y, so its target
    // is marked in column 2. The port number 3 must not be taken for a target, which the check of
    // row 3 covers.
    device->ShowStepEditor(list, 8); // ICJ port 3 step 7 in Y
    EXPECT_EQ(colour(7, 2), QColor(255, 255, 0));
    EXPECT_NE(colour(3, 2), QColor(255, 255, 0));
    EXPECT_EQ(colour(8, 2), QColor(166, 202, 240)) << "the selection in the focused column";
    EXPECT_NE(colour(8, 1), QColor(166, 202, 240));
    // A program downloaded runs on the controller.
    for (auto& r : device->m_ProgDataList)
        *r = TRow{};
    // Two delays followed by END on both axes, a short program that moves nothing.
    SetRow(*device->m_ProgDataList[0], 8, {400}, 8, {400});
    SetRow(*device->m_ProgDataList[1], 17, {}, 17, {});
    Download();
    form.cbbPgmAxis->setCurrentIndex(2);
    device->StartProgMode();
    EXPECT_TRUE(WaitIdle(
        [&] { return Control().Unit(1).value("y").toObject().value("program").toString() == "running"; },
        5000));
    // The program is stopped before the fixture is taken down.
    device->StopProg();
}

// ---- step editor and registration

TEST_P(Ktr7rProgram, TheStepEditorShowsChecksAndRegistersSteps) {
    // One long session with the editor, first offline and then synchronised. The editor's rows are
    // reached by number, so the layout matters: 1 is the step, 2 and 3 the X heading and command,
    // the X fields follow from 4, and then come the Y heading, command and fields.
    auto& rows = device->m_ProgDataList;
    SetRow(*rows[10], 1, {24680, 0, 0, 0, 0}, 8, {1000});
    device->ShowStepEditor(list, 10);
    // Four rows up to the X command, five fields of ABS, the Y heading at 9, the Y command at 10
    // and its delay at 11, together twelve.
    ASSERT_EQ(device->m_StepItems.count, 12);
    EXPECT_EQ(std::string(Item(1)->Value), "10");
    EXPECT_EQ(std::string(Item(2)->Name), "X Axis Program");
    EXPECT_EQ(Item(3)->ItemIndex, 1);
    EXPECT_EQ(device->m_YCategoryRow, 9);
    // Y offers no two-axis kinds, so its list runs 0, 1, 2, 3, 8 and the position in the list is
    // not the kind. Anyone changing the list has to translate between the two.
    EXPECT_EQ(Item(10)->ItemIndex, 4) << "TIM is the Y list's fifth entry";
    EXPECT_EQ(std::string(Item(11)->Name), "Delay Time");
    EXPECT_FALSE(Item(8)->Enabled == false) << "Both in X is enabled";
    EXPECT_EQ(std::string(Item(4)->Value), "24680");
    // A multi-row command past its last row is refused, the list keeps its entry.
    Item(3)->ItemIndex = 5;
    // The same choice is tried on two rows by moving only the edited row number: a CID needs two
    // rows and so fits on 198 but not on 199.
    device->m_EditNode = 199;
    EXPECT_EQ(Change(3, pcChoicePicked), crInputError);
    device->m_EditNode = 198;
    EXPECT_EQ(Change(3, pcChoicePicked), crSuccess);
    // The rows are rebuilt through a queued event, so the count below is right only after the
    // events have run.
    Settle();
    EXPECT_EQ(device->m_StepItems.count, 9) << "CID: five field rows, no Y section";
    EXPECT_EQ(device->m_YCategoryRow, 9);
    // A list about to open changes nothing.
    device->ShowStepEditor(list, 10);
    Item(3)->ItemIndex = 8;
    EXPECT_EQ(Change(3, pcListOpening), crSuccess);
    Settle();
    EXPECT_EQ(rows[10]->CmdX, 1);
    EXPECT_EQ(device->m_StepItems.count, 12);
    // Puts the item back by hand, since an opening list has changed neither the row nor the
    // editor.
    Item(3)->ItemIndex = 1;
    // 9000000 pulses is refused and the text comes back.
    device->OnEnterIndex(Item(4), 4);
    Item(4)->SetValue("9000000");
    EXPECT_EQ(Change(4), crRangeError);
    EXPECT_EQ(std::string(Item(4)->Value), "24680");
    // With 1000 pulses a unit the check is made on the pulses: 9000 units are refused too.
    Gear(1000, 1);
    // The editor writes its texts when it is shown, so the new ratio appears only after it is
    // opened again.
    device->ShowStepEditor(list, 10);
    EXPECT_EQ(std::string(Item(4)->Value), "24.680");
    device->OnEnterIndex(Item(4), 4);
    Item(4)->SetValue("9000");
    // 9000 units x 1000 pulses = 9000000, more than the 8388607 a position word can hold, although
    // 9000 itself looks harmless.
    EXPECT_EQ(Change(4), crRangeError);
    EXPECT_EQ(std::string(Item(4)->Value), "24.680");
    // 12.5 units register as 12500 pulses, the delay stays as typed; offline nothing is sent.
    Item(4)->SetValue("12.5");
    EXPECT_EQ(Change(4), crSuccess);
    Item(11)->SetValue("1500");
    // Registering takes the texts from the editor's items: the delay was never reported as a
    // change and is stored all the same.
    device->RegisterStep();
    EXPECT_EQ(rows[10]->CmdX, 1);
    EXPECT_EQ(rows[10]->ValueX[0], 12500);
    EXPECT_EQ(rows[10]->CmdY, 8);
    EXPECT_EQ(rows[10]->ValueY[0], 1500);
    EXPECT_FALSE(device->m_Transferring);
    Gear(1, 1);
    // Synchronised: a RID turned into ABS erases both halves of its three rows, then writes the step.
    for (auto& r : rows)
        *r = TRow{};
    // The RID covers rows 20 to 22. An ABS takes only the first of them, so the words of the other
    // two would stay behind in the controller if they were not erased.
    SetRow(*rows[20], 7, {1000, 2000, 0, 0, 1, 0, 0, 0});
    Download();
    TWriteSpy spy;
    spy.Attach(*device);
    device->ShowStepEditor(list, 20);
    Item(3)->ItemIndex = 1;
    ASSERT_EQ(Change(3, pcChoicePicked), crSuccess);
    Settle();
    ASSERT_EQ(device->m_StepItems.count, 11) << "ABS, an empty Y section";
    Item(4)->SetValue("300");
    device->RegisterStep();
    ASSERT_TRUE(WaitEnd());
    std::vector<std::pair<int, std::string>> sent;
    for (const auto& w : spy.Writes)
        sent.push_back({w.Register, Hex(w.Bytes)});
    // Step n is at register 50 + 2n in X and 450 + 2n in Y, so step 20 is at 90 and 490. Six
    // erasing writes come first, row by row with X before Y, then the new step: 300 is 0x012C.
    // Writing the step before erasing would wipe it out again.
    const std::vector<std::pair<int, std::string>> expected = {
        {90, "FFFFFFFF"}, {490, "FFFFFFFF"}, {92, "FFFFFFFF"}, {492, "FFFFFFFF"},
        {94, "FFFFFFFF"}, {494, "FFFFFFFF"}, {90, "8100012C"}, {490, "FFFFFFFF"}};
    EXPECT_EQ(sent, expected) << ::testing::PrintToString(sent);
    EXPECT_TRUE(device->m_ProgSynced);
    EXPECT_EQ(rows[20]->CmdX, 1);
    EXPECT_EQ(rows[21]->CmdX, 0);
}

// ---- editing commands and deletion

TEST_P(Ktr7rProgram, EditingCommandsOfflineFollowTheColumns) {
    // No transfer has taken place, so the program is not synchronised and each command works on
    // the rows alone. Columns decide which half of a row is meant: 1 for X, 2 for Y, 0 for the
    // whole row.
    auto& rows = device->m_ProgDataList;
    struct TCase {
        const char* what;
        int copyColumn, pasteColumn;
        std::vector<int> copied;
        int target;
        bool cut;
        // expected row -> (CmdX, CmdY)
        std::vector<std::tuple<int, int, int>> rows;
    };
    // Rows 3 and 5 pasted at 10 go to 10 and 12, and the row between stays empty. A copy of whole
    // rows keeps both halves in their places whatever the target column. A single column goes into
    // the column it is pasted in, so X can be moved to Y and back.
    const std::vector<TCase> cases = {
        {"X to X keeps the spacing",
         1,
         1,
         {3, 5},
         10,
         false,
         {{10, 1, 0}, {11, 0, 0}, {12, 2, 0}, {3, 1, 8}}},
        {"whole rows onto Y", 0, 2, {3}, 10, false, {{10, 1, 8}}},
        {"X onto Y", 1, 2, {3}, 10, false, {{10, 0, 1}}},
        {"Y onto X", 2, 1, {3}, 10, false, {{10, 8, 0}}},
        {"cut X moves it", 1, 1, {3}, 10, true, {{10, 1, 0}, {3, 0, 8}}},
        {"same place: nothing", 1, 1, {3}, 3, true, {{3, 1, 8}}},
        {"CID onto 198", 1, 1, {30}, 198, false, {{198, 5, 0}}},
        {"CID onto 199 refused", 1, 1, {30}, 199, false, {{199, 0, 0}}},
    };
    for (const TCase& c : cases) {
        // Each case starts from the same three steps, so the result of one cannot carry over into
        // the next.
        for (auto& r : rows)
            *r = TRow{};
        SetRow(*rows[3], 1, {100}, 8, {10});
        SetRow(*rows[5], 2, {200}, 0, {});
        SetRow(*rows[30], 5, {1000, 1});
        list->SelectRows(c.copied, c.copyColumn);
        c.cut ? device->CutSteps() : device->CopySteps();
        // The first selected row is the target, and the column of the selection decides which axis
        // receives the steps.
        list->SelectRows({c.target}, c.pasteColumn);
        device->PasteSteps();
        for (const auto& [n, x, y] : c.rows) {
            EXPECT_EQ(rows[size_t(n)]->CmdX, x) << c.what << " row " << n;
            EXPECT_EQ(rows[size_t(n)]->CmdY, y) << c.what << " row " << n;
        }
    }
    // A cut is given up after its paste: a second paste erases nothing.
    for (auto& r : rows)
        *r = TRow{};
    SetRow(*rows[3], 1, {100});
    list->SelectRows({3}, 1);
    device->CutSteps();
    list->SelectRows({10}, 1);
    device->PasteSteps();
    // New content is put into the row that was cut before. If the cut were still pending, the
    // second paste would erase it.
    SetRow(*rows[3], 2, {7});
    list->SelectRows({20}, 1);
    device->PasteSteps();
    EXPECT_EQ(rows[3]->CmdX, 2) << "the new content of a cut row stays";
    EXPECT_EQ(rows[20]->CmdX, 0);
    // Insert 3 at 10, then delete a CID and one step from 20.
    for (auto& r : rows)
        *r = TRow{};
    // Every row carries its own number as delay, so after a shift its value tells where it came
    // from.
    for (int n = 0; n < 200; ++n)
        SetRow(*rows[size_t(n)], 8, {n});
    list->SelectRows({10, 11, 12});
    device->InsertStep();
    EXPECT_EQ(rows[10]->CmdX, 0);
    EXPECT_EQ(rows[12]->CmdX, 0);
    EXPECT_EQ(rows[13]->ValueX[0], 10);
    // Three rows went in at 10, so the last three, 197 to 199, fell off the end.
    EXPECT_EQ(rows[199]->ValueX[0], 196);
    SetRow(*rows[20], 5, {1000});
    // The CID on 20 takes row 21 with it, so choosing 20 and 22 removes three rows. Those below
    // move up by three, and rows 197 to 199 become empty.
    list->SelectRows({20, 22});
    device->DeleteStep();
    EXPECT_EQ(rows[20]->ValueX[0], 20) << "rows 20-22 removed: old 23 (value 20) now at 20";
    EXPECT_EQ(rows[196]->ValueX[0], 196);
    EXPECT_EQ(rows[197]->CmdX, 0);
    // Deletion by column; a CID row empties both of its rows whatever the column.
    SetRow(*rows[40], 1, {1}, 8, {2});
    SetRow(*rows[41], 5, {1000});
    list->SelectRows({40}, 1);
    device->DeleteSteps();
    EXPECT_EQ(rows[40]->CmdX, 0);
    EXPECT_EQ(rows[40]->CmdY, 8);
    // Only Y was selected, but a two-axis step belongs to both axes and cannot be half deleted.
    list->SelectRows({41}, 2);
    device->DeleteSteps();
    EXPECT_EQ(rows[41]->CmdX, 0);
    EXPECT_EQ(rows[42]->CmdX, 0);
    EXPECT_FALSE(device->m_Transferring);
}

// With a synchronised program each edit also writes to the controller. Inserting shifts all the
// later words and so rewrites the memory in 48 blocks, while pasting and deleting write only the
// words of the steps concerned.
TEST_P(Ktr7rProgram, SynchronisedEditsWriteTheController) {
    auto& rows = device->m_ProgDataList;
    DemoProgram(rows, false);
    Download();
    TWriteSpy spy;
    spy.Attach(*device);
    TStateSpy states;
    states.Real = device->m_OnCommState;
    device->m_OnCommState = MakeClosure<TDeviceCommState, &TStateSpy::On>(&states);
    // Insert rewrites program memory: 48 blocks, the first with id 200, polling suspended.
    list->SelectRows({0});
    device->InsertStep();
    EXPECT_TRUE(device->m_Transferring);
    EXPECT_EQ(frmMsg ? frmMsg->FLayoutKind : -1, 4) << "a rewrite of program memory shows its bar";
    {
        // The box opens while the 48 blocks are on their way, and exactly one must come up: a
        // second edit would change the rows the transfer is working from.
        TMsgWatch busy; // an edit during the transfer is refused
        device->DeleteSteps();
        EXPECT_EQ(busy.Texts.size(), 1u);
    }
    ASSERT_TRUE(WaitEnd());
    EXPECT_EQ(states.States, (std::vector<int>{2, 3}));
    ASSERT_EQ(spy.Writes.size(), 48u);
    EXPECT_EQ(spy.Writes[0].Id, 200);
    EXPECT_EQ(spy.Writes[1].Id, 301);
    EXPECT_EQ(rows[1]->CmdX, 1) << "the rows rebuilt from the words sent";
    EXPECT_EQ(rows[3]->CmdX, 5);
    // Pasting a two-axis step onto a row followed by FRID erases the FRID's words first.
    for (auto& r : rows)
        *r = TRow{};
    // The FRID covers rows 50 to 53 and the LID, on one row, waits on 30 to be copied.
    SetRow(*rows[50], 18, {1000, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    SetRow(*rows[30], 4, {100, 200});
    // Set before the download, since the table must have the FRID entry when the program is
    // encoded and when it is read back from its words.
    device->m_NewFirmware = true;
    device->InitProgCommandInfo();
    Download();
    spy.Writes.clear();
    list->SelectRows({30}, 1);
    device->CopySteps();
    list->SelectRows({49}, 1);
    device->PasteSteps();
    EXPECT_EQ(frmMsg ? frmMsg->FLayoutKind : -1, 5) << "a copy's paste shows its progress bar";
    ASSERT_TRUE(WaitEnd());
    ASSERT_GE(spy.Writes.size(), 9u);
    // The erased words: the four X words, then the four Y words, all under the FRID's step.
    for (int k = 0; k < 4; ++k) {
        // Step 50 has its X words from register 150 and its Y words from 550, two registers each.
        // The id is the FRID's first step for all eight, not the row of the single word.
        EXPECT_EQ(spy.Writes[size_t(k)].Register, 50 + 2 * (50 + k)) << k;
        EXPECT_EQ(Hex(spy.Writes[size_t(k)].Bytes), "FFFFFFFF");
        EXPECT_EQ(spy.Writes[size_t(4 + k)].Register, 450 + 2 * (50 + k)) << k;
        EXPECT_EQ(Hex(spy.Writes[size_t(4 + k)].Bytes), "FFFFFFFF");
        EXPECT_EQ(spy.Writes[size_t(k)].Id, 50);
        EXPECT_EQ(spy.Writes[size_t(4 + k)].Id, 50);
    }
    EXPECT_EQ(spy.Writes[8].Register, 50 + 2 * 49) << "then the LID";
    EXPECT_EQ(rows[49]->CmdX, 4);
    EXPECT_EQ(rows[50]->CmdX, 0);
    EXPECT_EQ(rows[30]->CmdX, 4) << "a copy stays";
    // Deleting a two-axis step erases its words on the controller.
    spy.Writes.clear();
    // The Y column is selected, yet both words are erased: register 148 is 50 + 2 x 49 in X and
    // 548 is 450 + 2 x 49 in Y.
    list->SelectRows({49}, 2);
    device->DeleteSteps();
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(spy.Writes.size(), 2u);
    EXPECT_EQ(spy.Writes[0].Register, 148);
    EXPECT_EQ(spy.Writes[1].Register, 548);
    EXPECT_EQ(rows[49]->CmdX, 0);
    EXPECT_TRUE(device->m_ProgSynced);
    // A cut pasted elsewhere: its progress without a bar; the cut LID erased, X word then Y word.
    spy.Writes.clear();
    list->SelectRows({30}, 1);
    device->CutSteps();
    list->SelectRows({70}, 1);
    device->PasteSteps();
    EXPECT_EQ(frmMsg ? frmMsg->FLayoutKind : -1, 6) << "a cut's paste shows no bar";
    ASSERT_TRUE(WaitEnd());
    ASSERT_GE(spy.Writes.size(), 3u);
    // The old place is erased before the new one is written: registers 110 and 510 for step 30.
    EXPECT_EQ(spy.Writes[0].Register, 50 + 2 * 30);
    EXPECT_EQ(spy.Writes[1].Register, 450 + 2 * 30);
    EXPECT_EQ(rows[30]->CmdX, 0);
    EXPECT_EQ(rows[70]->CmdX, 4);
    EXPECT_TRUE(device->m_ProgSynced);
}

// A downloaded program runs from the step picked up in the list: the download leaves the run
// buttons as the main window's run state has them, and a row picked up for dragging is the start
// step of the run the window's Run button starts.
TEST_P(Ktr7rProgram, ADownloadedProgramRunsFromTheStepPickedUpInTheList) {
    runState = 5; // the main window runs
    // The device only holds a pointer to the run state, so later changes of the number reach it by
    // themselves. The window still has to be activated for its buttons to follow.
    device->TMotionBase::m_RunState = &runState;
    form.activate(true);
    // Called through QWidget because the window has a show of its own with an argument, which
    // hides the plain one.
    form.QWidget::show();
    auto& rows = device->m_ProgDataList;
    for (int n = 0; n < 6; ++n)
        SetRow(*rows[size_t(n)], 8, {1000 + n}); // TIM: the program stays on its step (manual clock)
    // The five run buttons are checked as a group: all off before the download and all on after
    // it.
    QToolButton* const run[] = {form.btnRun, form.btnStep, form.btnPause, form.btnStop, form.btnSeqRun};
    for (QToolButton* b : run)
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString() << ": nothing downloaded yet";
    ASSERT_TRUE(form.btnDownload->isEnabled());
    form.btnDownload->click();
    EXPECT_TRUE(device->m_ProgSynced) << "the controller's from the first block on";
    ASSERT_TRUE(WaitEnd());
    ASSERT_TRUE(device->m_ProgSynced);
    for (QToolButton* b : run)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(form.btnDownload->isEnabled());
    // Row 3 picked up in the X column (the drag cancelled with Escape, so nothing moves).
    QWidget* view = list->viewport();
    const QPoint at = list->visualRect(list->model()->index(3, 1)).center();
    // Further than Qt's start distance for drags, so the move is taken as a drag and not as a
    // click.
    const QPoint away = at + QPoint(QApplication::startDragDistance() + 20, 0);
    QTimer cancel;
    // A drag runs an event loop of its own, in which the test's next line is not reached. The
    // timer sends the Escape from inside that loop, again every 20 ms until the drag has ended.
    QObject::connect(&cancel, &QTimer::timeout, [&] { QTest::keyClick(view, Qt::Key_Escape); });
    cancel.start(20);
    QTest::mousePress(view, Qt::LeftButton, {}, at);
    QTest::mouseMove(view, away);
    QTest::mouseRelease(view, Qt::LeftButton, {}, away);
    cancel.stop();
    // The start step was set when the row was picked up, so giving up the drag does not take it
    // back.
    EXPECT_EQ(form.edtStep->value(), 3);
    EXPECT_EQ(rows[3]->CmdX, 8) << "the row stays";
    form.cbbPgmAxis->setCurrentIndex(0);
    Control().Log();
    form.btnRun->click();
    // 'Q', X, step 3 of X and of Y, to the command block.
    const std::vector<TDriveLogged> sent = road->Until("10000100020451010303");
    ASSERT_FALSE(sent.empty()) << "the run from step 3";
    EXPECT_EQ(sent.back().Unit, 1);
    ASSERT_TRUE(Control().Clock(5));
    ASSERT_TRUE(WaitIdle(
        [&] { return Control().Unit(1).value("x").toObject().value("program").toString() == "running"; },
        10000));
    EXPECT_EQ(Control().Unit(1).value("x").toObject().value("step").toInt(), 3) << "running from step 3";
    form.btnStop->click();
    // Function 06 writes a single register: address 0000, value 0901.
    ASSERT_FALSE(road->Until("0600000901").empty());
}

// The Upload button: from its start and after its end the run buttons follow the main window's run
// state, and the program is the controller's.
TEST_P(Ktr7rProgram, AnUploadSetsTheRunButtonsByTheMainWindowsRunState) {
    QToolButton* const run[] = {form.btnRun, form.btnStep, form.btnPause, form.btnStop, form.btnSeqRun};
    device->TMotionBase::m_RunState = &runState;
    // 5 is the running main window and 1 is another state, in which the run buttons must stay off
    // even though the upload has succeeded.
    for (const int state : {5, 1}) {
        SCOPED_TRACE(state);
        runState = state;
        // After the first pass the program is synchronised, which switches the upload button off.
        // Clearing the flag and activating again brings the start condition back.
        device->m_ProgSynced = false;
        form.activate(true); // not the controller's program: the transfers offered, no run
        ASSERT_TRUE(form.btnUpload->isEnabled());
        for (QToolButton* b : run)
            ASSERT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        form.btnUpload->click();
        ASSERT_TRUE(device->m_Transferring);
        for (QToolButton* b : run)
            EXPECT_EQ(b->isEnabled(), state == 5) << b->objectName().toStdString() << " at the start";
        ASSERT_TRUE(WaitEnd());
        EXPECT_TRUE(device->m_ProgSynced);
        // Both transfer buttons go off in either state: the rows and the controller agree, so
        // there is nothing to send or to fetch.
        EXPECT_FALSE(form.btnUpload->isEnabled());
        EXPECT_FALSE(form.btnDownload->isEnabled());
        for (QToolButton* b : run)
            EXPECT_EQ(b->isEnabled(), state == 5) << b->objectName().toStdString() << " at the end";
    }
}

// ---- program file and the older editor's file

// The .vkp read by a second reader: every element and attribute in document order.
std::vector<std::string> Outline(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    std::vector<std::string> out;
    while (!xml.atEnd()) {
        // The document's start gives the first line, so element lines begin at index 1. End tags
        // and text add no line.
        if (xml.readNext() == QXmlStreamReader::StartDocument)
            out.push_back("encoding=" + xml.documentEncoding().toString().toStdString());
        if (xml.isStartElement()) {
            std::string line = xml.name().toString().toStdString();
            for (const auto& a : xml.attributes())
                line += " " + a.name().toString().toStdString() + "=" + a.value().toString().toStdString();
            out.push_back(line);
        }
    }
    // A malformed file also ends the loop above, so the error is checked afterwards. Without this
    // a broken file would pass as a short one.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

TEST_P(Ktr7rProgram, ProgramFilesSaveOpenAndRefuseWhatIsWrong) {
    auto& rows = device->m_ProgDataList;
    DemoProgram(rows, false);
    const std::string program = Program(*device);
    const std::string path = TempPath("saved.vkp");
    {
        TMsgWatch ok;
        device->SaveProgram(path);
        EXPECT_EQ(ok.Texts.size(), 1u);
    }
    const std::string kept = QV_SCREENSHOT_DIR "/../kept/ktr7r";
    std::filesystem::create_directories(kept);
    std::filesystem::copy_file(path, kept + "/7r_saved.vkp",
                               std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::string> outline = Outline(path);
    // One line for the encoding, six elements from ProjectList to Programs, then for each axis its
    // own element and 200 rows of two elements: 1 + 6 + 2 x 401 = 809.
    ASSERT_EQ(outline.size(), 1u + 6 + 2 * (1 + 200 * 2));
    EXPECT_EQ(outline[0], "encoding=utf-8");
    EXPECT_EQ(outline[1], "ProjectList");
    EXPECT_EQ(outline[2], "Node Model=KTR-7R/7T UnitAddress=1");
    EXPECT_EQ(outline[3], "Datas");
    EXPECT_EQ(outline[4], "Parameters");
    EXPECT_EQ(outline[5].rfind("General DeviceName=", 0), 0u) << outline[5];
    for (const char* attribute :
         {" UnitAddress=", " ModelName=KTR-7R/7T RepeatInterval=", " FrameTime=", " UnitName=", " Version="})
        EXPECT_NE(outline[5].find(attribute), std::string::npos) << outline[5];
    EXPECT_EQ(outline[6], "Programs");
    EXPECT_EQ(outline[7], "XAxis");
    EXPECT_EQ(outline[8], "_0 Index=0 Prog=1");
    EXPECT_EQ(outline[9],
              "PgmParam _0=1000 _1=1 _2=2 _3=1 _4=1 _5=0 _6=0 _7=0 _8=0 _9=0 _10=0 _11=0 _12=0 _13=0 _14=0");
    // XAxis is at 7 and its 400 lines at 8 to 407, so YAxis follows at 408. The Y rows begin at
    // 409, two lines each, which puts row 199 at 409 + 398 = 807.
    EXPECT_EQ(outline[8 + 400], "YAxis");
    EXPECT_EQ(outline[8 + 401 + 2 * 199], "_199 Index=199 Prog=10");
    // Opened offline: the same rows.
    for (auto& r : rows)
        *r = TRow{};
    ASSERT_TRUE(device->OpenProgramFile(path));
    EXPECT_EQ(Program(*device), program);
    // Files that are wrong: a clear message, the rows and the image as they were.
    std::string saved;
    {
        std::ifstream in(path);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first element of a name renamed, its end tag too (a well-formed file without it).
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = saved;
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at == std::string::npos)
            return s;
        s.replace(at, from.size(), to);
        if (from.size() > 1 && from[0] == '<' && to[0] == '<') {
            const std::string name = from.substr(1, from.find_first_of(" >") - 1);
            const std::string newName = to.substr(1, to.find_first_of(" >") - 1);
            if (const size_t end = s.find("</" + name + ">", at); end != std::string::npos)
                s.replace(end, name.size() + 3, "</" + newName + ">");
        }
        return s;
    };
    struct TCase {
        const char* what;
        std::string text;
        const char* message;
    };
    // Each text breaks another rule of the file. The row with kind 6 on 199 is sound by itself but
    // would need three rows. Model names are compared with their case, and a PgmParam may hold
    // fields 0 to 14 only.
    const std::vector<TCase> cases = {
        {"not XML", "no <xml", "not an XML document"},
        {"no Node", replaced("<Node ", "<Nodes "), "no Node"},
        {"no Datas", replaced("<Datas>", "<Data>"), "no Datas"},
        {"no YAxis", replaced("<YAxis>", "<Yaxis>"), "no YAxis"},
        {"a row missing", replaced("<_7 Index=\"7\"", "<_x Index=\"7\""), "XAxis row 7 is missing"},
        {"a key not an integer", replaced("_0=\"1000\"", "_0=\"1e3\""), "row 0: PgmParam _0"},
        {"a PgmParam too long", replaced("_14=\"0\"", "_14=\"0\" _15=\"0\""), "holds 15"},
        {"a row that cannot be placed",
         replaced("<_199 Index=\"199\" Prog=\"9\"", "<_199 Index=\"199\" Prog=\"6\""), "reach past step 199"},
        {"a model differing in case", replaced("Model=\"KTR-7R/7T\"", "Model=\"ktr-7r/7t\""), "ktr-7r/7t"},
    };
    // A marker value in the parameter image: it must still be there after each refusal, which
    // shows that a bad file changes nothing half way.
    device->m_ParamImage.fill(0x5A);
    DemoProgram(rows, false);
    for (const TCase& c : cases) {
        const std::string bad = TempPath("bad.vkp");
        WriteFile(bad, c.text);
        TMsgWatch messages;
        EXPECT_FALSE(device->OpenProgramFile(bad)) << c.what;
        ASSERT_EQ(messages.Texts.size(), 1u) << c.what;
        EXPECT_NE(messages.Texts[0].find(c.message), std::string::npos)
            << c.what << ": " << messages.Texts[0];
        EXPECT_EQ(Program(*device), program) << c.what;
        EXPECT_EQ(device->m_ParamImage[50], 0x5A) << c.what;
        EXPECT_FALSE(device->m_Transferring) << c.what;
        EXPECT_FALSE(IsMsgShowing()) << c.what;
    }
    // Synchronised, an open downloads the file's rows (there are no parameters in it).
    for (auto& r : rows)
        *r = TRow{};
    // Downloads an empty program, so the file opened next has to bring all its steps through the
    // controller.
    Download();
    TWriteSpy spy;
    spy.Attach(*device);
    ASSERT_TRUE(device->OpenProgramFile(path));
    EXPECT_EQ(Program(*device), "") << "the list shows the controller's rows until the transfer ends";
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(spy.Writes.size(), 48u);
    // Here the first block has id 300, whereas a download by the button starts with 200. The
    // others are 301 to 347 in both cases.
    EXPECT_EQ(spy.Writes[0].Id, 300);
    EXPECT_EQ(spy.Writes[47].Id, 347);
    EXPECT_EQ(Program(*device), program);
    EXPECT_TRUE(device->m_ProgSynced);
}

// Builds a file in the older format from pairs of lines, the first of each pair for X and the
// second for Y. Only the rows given are written, so a file may have fewer than 200 of them. The
// texts go in unescaped and must not hold characters that mean something in XML.
std::string DatFile(const std::string& parameters,
                    const std::vector<std::pair<std::string, std::string>>& lines) {
    std::string x, y;
    for (size_t n = 0; n < lines.size(); ++n) {
        x += "<_" + std::to_string(n) + "><Data>" + lines[n].first + "</Data></_" + std::to_string(n) + ">";
        y += "<_" + std::to_string(n) + "><Data>" + lines[n].second + "</Data></_" + std::to_string(n) + ">";
    }
    return "<?xml version=\"1.0\"?><Main><Datas>" + parameters + "<Programs><Xaxis>" + x + "</Xaxis><Yaxis>" +
           y + "</Yaxis></Programs></Datas></Main>";
}

// All keys of both axes with simple values: of the operation mode only SCurve is 1, the home
// search values are 1 apart from the offset -1, and the rest are 100. The multiplier can be
// chosen, which lets a test make one value too large while the rest of the file stays good.
std::string DatParameters(const std::string& speedMultiplier = "2") {
    std::string s = "<Parameters>";
    for (const char* axis : {"Xaxis", "Yaxis"}) {
        s += std::string("<") + axis + "><OperationMode>";
        for (const char* k :
             {"LimitStopMode", "LimitActiveLevel", "SCurve", "EndPulse", "DecelerationValue", "SoftwareLimit",
              "PowerOnHomeSearch", "PowerOnProgramStart", "Input0Level", "Input1Level"})
            s += std::string("<") + k + ">" + (std::string(k) == "SCurve" ? "1" : "0") + "</" + k + ">";
        s += "</OperationMode><HomeSearchMode>";
        for (const char* k : {"Step1Enable", "Step1Direction", "Step2Enable", "Step2Direction", "Step3Enable",
                              "Step3Direction", "Step4Enable", "Step4Direction", "PositionCliear",
                              "NearHomeSignal", "HomeSignalLevel", "ZSignalLevel", "HomeSearchLowSpeed",
                              "HomeSearchHighSpeed", "HomeSearchOffset"})
            s += std::string("<") + k + ">" + (std::string(k) == "HomeSearchOffset" ? "-1" : "1") + "</" + k +
                 ">";
        s += "</HomeSearchMode><Parameter>";
        for (const char* k : {"SpeedMultiplier", "AccelerationRate", "DecelerationRate", "StartSpeed",
                              "DriveSpeed1", "DriveSpeed2", "DriveSpeed3", "DriveSpeed4", "PostTimer1",
                              "PostTimer2", "PostTimer3", "SoftwareLimitPlus", "SoftwareLimitMinus",
                              "EndPulseWidth", "PulseScaleNumerator", "PulseScaleDenominator", "JerkSpeed"})
            s += std::string("<") + k + ">" +
                 (std::string(k) == "SpeedMultiplier" ? speedMultiplier : "100") + "</" + k + ">";
        s += std::string("</Parameter></") + axis + ">";
    }
    return s + "</Parameters>";
}

TEST_P(Ktr7rProgram, TheOlderEditorsFilesAreImported) {
    // The same file is opened offline and synchronised. Offline only its steps are taken over, and
    // synchronised its parameters are sent as well, ahead of the program.
    auto& rows = device->m_ProgDataList;
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"ABS P[1000] S[2] T[1] E[0] B[1]", "INC P[-5]"},
        {"CID R[1000] F[1]", ""},
        {"", ""},
        {"TIM T[500]", "END"}};
    // Offline: the rows are replaced, nothing of the parameters changes.
    const std::string plain = TempPath("plain.dat");
    WriteFile(plain, DatFile(DatParameters(), lines));
    // Noted beforehand, because the file holds a multiplier of its own that must not reach the
    // page offline.
    const std::string multiplier = device->NodeRow(20)->Value;
    ASSERT_TRUE(device->OpenProgramFile(plain));
    EXPECT_EQ(rows[0]->CmdX, 1);
    EXPECT_EQ(rows[0]->ValueX[1], 1);
    EXPECT_EQ(rows[0]->CmdY, 2);
    EXPECT_EQ(rows[1]->CmdX, 5);
    EXPECT_EQ(rows[3]->CmdY, 17);
    EXPECT_EQ(std::string(device->NodeRow(20)->Value), multiplier);
    EXPECT_FALSE(device->m_Transferring);
    // Synchronised: the five parameter blocks, then the program from id 300; 53 items.
    for (auto& r : rows)
        *r = TRow{};
    Download();
    TWriteSpy spy;
    spy.Attach(*device);
    ASSERT_TRUE(device->OpenProgramFile(plain));
    // Five parameter blocks and 48 program blocks, counted together for the progress shown.
    EXPECT_EQ(device->m_TransferTotal, 53);
    ASSERT_TRUE(WaitEnd());
    ASSERT_EQ(spy.Writes.size(), 53u);
    const int registers[5] = {1000, 1052, 1102, 1120, 0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(spy.Writes[size_t(k)].Id, 350 + k);
        EXPECT_EQ(spy.Writes[size_t(k)].Register, registers[k]);
    }
    // The last parameter block goes to register 0, the command word. It is sent after the other
    // four, when the values are already in the controller.
    EXPECT_EQ(Hex(spy.Writes[4].Bytes), "0D01");
    // In the block of the home search the mode word and the two speeds take the first six bytes,
    // so the offset is in bytes 6 to 9.
    EXPECT_EQ(Hex(std::vector<uint8_t>(spy.Writes[1].Bytes.begin() + 6, spy.Writes[1].Bytes.begin() + 10)),
              "FFFFFFFF")
        << "HomeSearchOffset -1";
    EXPECT_EQ(spy.Writes[5].Id, 300);
    EXPECT_EQ(spy.Writes[52].Id, 347);
    EXPECT_EQ(std::string(device->NodeRow(20)->Value), "2");
    EXPECT_EQ(rows[1]->CmdX, 5);
    EXPECT_TRUE(device->m_ProgSynced);
    // A value that does not fit its field stops the import before anything is written.
    const std::string wide = TempPath("wide.dat");
    // 70000 is more than the 16 bits of the field. FillParamImage alone would cut it to 0x1170,
    // which is 4464, so the import has to check the range before it fills the image.
    WriteFile(wide, DatFile(DatParameters("70000"), lines));
    spy.Writes.clear();
    {
        TMsgWatch messages;
        EXPECT_FALSE(device->OpenProgramFile(wide));
        ASSERT_EQ(messages.Texts.size(), 1u);
        EXPECT_NE(messages.Texts[0].find("SpeedMultiplier"), std::string::npos) << messages.Texts[0];
    }
    EXPECT_TRUE(spy.Writes.empty());
    EXPECT_EQ(std::string(device->NodeRow(20)->Value), "2");
    // Corrupt files: a message, nothing written, no transfer running.
    const std::string params = DatParameters();
    // Changes the first place where the text occurs, which is in the X axis for keys that both
    // axes have. The text must occur in the file, since the position is used unchecked. The end
    // tag is renamed only when a bare opening tag is replaced by another.
    const auto without = [&](const std::string& from, const std::string& to) {
        std::string s = DatFile(params, lines);
        const size_t at = s.find(from);
        s.replace(at, from.size(), to);
        if (from[0] == '<' && to.size() > 1 && to[0] == '<' && from.find('>') == from.size() - 1 &&
            from.find("</") == std::string::npos) {
            const std::string name = from.substr(1, from.size() - 2), newName = to.substr(1, to.size() - 2);
            if (const size_t end = s.find("</" + name + ">", at); end != std::string::npos)
                s.replace(end, name.size() + 3, "</" + newName + ">");
        }
        return s;
    };
    // From the outside in: a cut-off document, missing sections, a value that is no number and a
    // missing key. Each message has to name the part concerned, so that the user can find it in
    // the file.
    const std::vector<std::pair<std::string, const char*>> corrupt = {
        {"<Main", "not an XML document"},
        {without("<Main>", "<Mains>"), "no Main"},
        {without("<Programs>", "<Program>"), "no Programs"},
        {without("<OperationMode>", "<Operation>"), "OperationMode"},
        {without("<SCurve>1</SCurve>", "<SCurve>x</SCurve>"), "SCurve"},
        {without("<JerkSpeed>100</JerkSpeed>", ""), "JerkSpeed is missing"},
    };
    for (const auto& [text, message] : corrupt) {
        const std::string bad = TempPath("bad.dat");
        WriteFile(bad, text);
        TMsgWatch messages;
        EXPECT_FALSE(device->OpenProgramFile(bad)) << message;
        ASSERT_EQ(messages.Texts.size(), 1u) << message;
        EXPECT_NE(messages.Texts[0].find(message), std::string::npos) << messages.Texts[0];
        EXPECT_FALSE(device->m_Transferring);
        EXPECT_FALSE(IsMsgShowing());
    }
    // Checked once after all the cases: none of the bad files has sent a single block.
    EXPECT_TRUE(spy.Writes.empty());
}

// ---- the window

TEST_P(Ktr7rProgram, TheProgramWindowAndTheDownloadWaitMessage) {
    // The pictures do not depend on the kind of line, so one of the two runs is enough.
    if (GetParam() != TLine::Tcp)
        GTEST_SKIP() << "pictures of one line";
    DemoProgram(device->m_ProgDataList, false);
    Gear(1000, 1);
    form.QWidget::show();
    list->SelectRows({2}, 1);
    device->ShowStepEditor(list, 2);
    device->RefreshProgramViews();
    QApplication::processEvents();
    const std::string shot = SaveMainShot(form, "7r_program.png");
    EXPECT_FALSE(shot.empty());
    // The download's wait message at its half: the answers held until the picture is taken.
    device->SetNodePolling(2);
    // 24 of the 48 blocks are answered and the next one is held, so the progress stands still at
    // half for as long as the picture takes.
    ASSERT_EQ(Control().Command("fault hold 1 after 24"), "ok");
    device->DownloadProgram();
    ASSERT_TRUE(WaitIdle([&] { return device->m_ProgressVal >= 24; }, 20000));
    QApplication::processEvents();
    ASSERT_TRUE(frmMsg);
    EXPECT_FALSE(SaveMainShot(*frmMsg, "7r_download_wait.png").empty());
    // The held answer is let go before the fault is switched off, and the download then runs to
    // its normal end.
    ASSERT_EQ(Control().Command("release"), "ok");
    ASSERT_EQ(Control().Command("fault off"), "ok");
    ASSERT_TRUE(WaitEnd());
    device->SetNodePolling(3);
}

// Every test of the fixture runs twice, once over TCP and once over the serial line, and the name
// of the line becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Line, Ktr7rProgram, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

} // namespace ktr7rprogram
