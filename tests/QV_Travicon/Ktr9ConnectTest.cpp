// The connect and read-back sequences of the KTR-9A/9B device against qvsim-ktr9 through QVportLink
// and QVserialPlay's KTR9.pas unit: the requests on the wire, the progress cell, the unit's rows,
// the model and the control window after the version reply, missed and unreadable replies, and the
// program read back from the controller.
#include <QTest>
#include <gtest/gtest.h>

#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "FormMsg.h"
#include "FormProgram.h"
#include "ClsProgramTree.h"
#include "Ktr9Fixture.h"
#include "MainHost.h"
#include "QVFormat.h"

namespace {

// Collects the trace records a TqzTrace hands over. The string_view owns no text, so each record
// is copied into Records, and both methods take Lock, which lets a test read while records still
// arrive.
struct TLog final : TqzTraceReceiver {
    void ReceiveRecord(std::string_view r) override {
        std::lock_guard hold(Lock);
        Records.emplace_back(r);
    }
    // Returns a snapshot by value, so the caller can index it after the lock is released, even if
    // more records come in.
    std::vector<std::string> Copy() {
        std::lock_guard hold(Lock);
        return Records;
    }
    std::mutex Lock;
    std::vector<std::string> Records;
};

// One connect under test: the fixture with its device, the trace sender hung on that device and
// the log behind it. The constructor prepares the device, and Connect then drives one sequence to
// its end.
class Ktr9ConnectRoad {
public:
    // A constructor cannot use the ASSERT macros, so when the road is not ready it returns with
    // nothing set up. That is why each test asserts Ready() before it touches the device.
    explicit Ktr9ConnectRoad(const std::string& model) : f(model), sender(&log) {
        if (!f.road->Ready())
            return;
        f.Device().m_MsgLog = &sender;
        f.Device().m_ModelName.clear(); // the version reply tells it
        f.road->Model.setEnabled(true);
        // Index 0 is the KTR-9B and 1 the KTR-9A. Starting on the wrong one means a right index
        // after the connect can only have come from the version reply.
        f.road->Model.setCurrentIndex(model == "KTR-9B" ? 1 : 0); // the other model
    }
    TVX_DeviceKTR_9& D() { return f.Device(); }
    // Reads a row as text: a row with a filled pick list gives its ItemIndex, another row its
    // Value. Expected values such as "2" may therefore be list positions and not the text shown on
    // screen.
    std::string Row(int row) {
        const TPropValue* item = D().NodeRow(row);
        if (!item)
            return "(none)";
        return item->ItemIndex >= 0 && item->List && !item->List->empty() ? std::to_string(item->ItemIndex)
                                                                          : std::string(item->Value);
    }
    // Runs the sequence to its end; the progress cell seen while fewer replies than total were in.
    bool Connect(std::vector<double>* early = nullptr, const std::function<void(int)>& atStep = {}) {
        D().CheckConnect();
        // Starting at -1 makes the first poll, with the read index at 0, count as a step too.
        int seen = -1;
        return WaitUntil(
            [&] {
                const int n = D().m_ReadIndex;
                // atStep runs once for each change of the read index that a poll sees, not once
                // per poll. Faults armed from it therefore land at a known place in the sequence.
                if (n != seen) {
                    seen = n;
                    if (atStep)
                        atStep(n);
                }
                if (early && D().SequenceRunning() && n < D().m_ProgressMax)
                    early->push_back(D().Progress());
                // Only the end of the transfer is awaited, so a failed connect returns true as
                // well. Callers must check LinkState() for the outcome: 1 after a good connect, -1
                // after a failed one.
                return !D().m_Transferring;
            },
            30000);
    }
    std::string Sim(const std::string& command) { return f.road->Sim->Control().Command(command); }

    Ktr9CoreFixture f;
    TLog log;
    // Declared after log, so it is built after the receiver it points to and destroyed before it.
    TqzTrace sender;
};

// The registers of the examples, written through the wire before the connect.
void HoldExampleRegisters(Ktr9CoreFixture& f, bool twoAxis) {
    // The values come back in decimal in the rows: 1388 hex is the 5000 of row 21 and 03E8 the
    // 1000 of row 22. A failed ASSERT here leaves only this helper, not the calling test.
    for (const char* text : {"IHS XE4,0841\r", "IHS XF1,A100\r", "IHS XEA,1388\r", "IHS XEB,03E8\r"})
        ASSERT_NE(f.Ask(text), "(no reply)") << text;
    ASSERT_TRUE(f.Tell("SET X\r"));
    if (twoAxis) {
        // FFFFFFFB is -5 in two's complement, which row 78 must show for the Y axis.
        ASSERT_NE(f.Ask("IXS Y79,FFFFFFFB\r"), "(no reply)");
    }
}

class Ktr9ConnectSequence : public ::testing::TestWithParam<const char*> {};

// Runs the whole connect for one model and follows the result outwards, from the requests on the
// wire to the device state, the rows and the control window.
TEST_P(Ktr9ConnectSequence, ReadsTheModelAndEveryParameterRegisterOnce) {
    const std::string model = GetParam();
    const bool twoAxis = model == "KTR-9B";
    Ktr9ConnectRoad r(model);
    ASSERT_TRUE(r.f.road->Ready());
    // The two-axis run goes with the unit's read cycle polling: a request may only queue there.
    ASSERT_TRUE(twoAxis ? r.f.road->Run(50) : r.f.road->Connect());
    HoldExampleRegisters(r.f, twoAxis);
    // Marks where this connect begins in the kept lines, so the register writes above are not
    // counted among its requests.
    const size_t from = r.f.kept.size();
    std::vector<double> early;
    ASSERT_TRUE(r.Connect(&early));
    const std::string last = twoAxis ? "IXR Y7F" : "IXR X7F";
    r.f.Take(last);
    std::vector<std::string> want = {"VER"};
    // 72 to 7F hex are 14 registers, so one axis takes 15 requests with VER and two axes take 29.
    for (int i = 0x72; i <= 0x7F; ++i)
        want.push_back(QVFormat("IXR X%.02X", i));
    for (int i = 0x72; twoAxis && i <= 0x7F; ++i)
        want.push_back(QVFormat("IXR Y%.02X", i));
    std::vector<std::string> got, keptLines(r.f.kept.begin() + long(from), r.f.kept.end());
    for (const std::string& l : keptLines)
        got.push_back(CommandOf(l));
    EXPECT_EQ(got, want) << "every request exactly once, in order";
    KeepKtr9File("connect-" + model.substr(4) + ".log", keptLines);

    EXPECT_EQ(r.D().LinkState(), 1);
    EXPECT_EQ(r.D().m_ModelName, model);
    EXPECT_EQ(r.D().Progress(), 100.0);
    // ASSERT and not EXPECT, so that one wrong value ends the test instead of repeating the
    // message for every sample.
    for (double p : early)
        ASSERT_EQ(p, 0.0) << "the progress cell stays 0 until the last reply";
    EXPECT_FALSE(IsMsgShowing());
    // The list now stands on the model that replied, the opposite of what the constructor chose,
    // and is locked against a change while connected.
    EXPECT_EQ(r.f.road->Model.currentIndex(), twoAxis ? 0 : 1);
    EXPECT_FALSE(r.f.road->Model.isEnabled());
    EXPECT_EQ(r.D().m_ProgDataList.count, 64);

    // The rows hold the registers (the examples and the simulator's power-on values).
    struct TRow {
        int Row;
        const char* Value;
    };
    // Row 1 points into model's own buffer, so model must stay unchanged while this table is in
    // use.
    std::vector<TRow> rows = {
        {1, model.c_str()}, {7, "1"},     {8, "0"},        {12, "0"},        {13, "1"},    {14, "0"},
        {17, "0"},          {37, "0"},    {39, "0"},       {18, "1"},        {19, "100"},  {20, "100"},
        {21, "5000"},       {22, "1000"}, {23, "2000"},    {24, "4000"},     {25, "8000"}, {30, "2000"},
        {29, "200"},        {40, "0"},    {47, "0"},       {48, "1"},        {49, "0"},    {51, "0"},
        {52, "5"},          {31, "0"},    {32, "8388607"}, {33, "-8388608"}, {26, "100"},  {27, "500"},
        {28, "1000"},       {34, "100"},  {35, "1"},       {36, "1"}};
    // A Y row lies 47 above its X row: 78 is 31 + 47, 54 is 7 + 47, 68 is 21 + 47, 69 is 22 + 47
    // and 83 is 36 + 47.
    if (twoAxis)
        for (TRow y : std::vector<TRow>{{78, "-5"}, {54, "0"}, {68, "100"}, {69, "1000"}, {83, "1"}})
            rows.push_back(y);
    for (const TRow& row : rows)
        EXPECT_EQ(r.Row(row.Row), row.Value) << "row " << row.Row;
    EXPECT_NE(r.Row(5).find("VER KTR9-V0103-"), std::string::npos) << r.Row(5);

    EXPECT_TRUE(r.D().ReadEndParameters());
    EXPECT_EQ(r.Row(103), "0.72");
    EXPECT_EQ(r.f.form.edtAccelTime->text(), "100");
    EXPECT_EQ(r.f.form.edtStartSpeed->text(), "5000");
    // Samples of the Y rows, which show only for the two-axis model. Row 99 is 52 + 47, the Y
    // partner of the last X row checked here, and row 100 after it shows for both models.
    for (int row : {53, 60, 78, 99})
        EXPECT_EQ(r.D().NodeRow(row)->Visible, twoAxis) << "row " << row;
    EXPECT_TRUE(r.D().NodeRow(100)->Visible);
    TfrmControl& form = r.f.form;
    EXPECT_EQ(form.pnlLogicPos->text().toStdString(), r.f.road->Texts[twoAxis ? 132 : 77]);
    EXPECT_EQ(form.pnlCurrPos->text().isEmpty(), !twoAxis);
    // isVisible() is false for a child of a window that is not shown, so the form must be shown
    // and the events processed before the label is checked.
    form.QWidget::show();
    QApplication::processEvents();
    EXPECT_EQ(form.lbRealPos->isVisible(), twoAxis);
    SaveMainShot(form, "ktr9_connect-" + model.substr(4) + ".png");
    if (!twoAxis) {
        // A two-axis controller found later shows the Y rows again.
        r.D().m_ModelName = "KTR-9B";
        r.D().ReadEndParameters();
        EXPECT_TRUE(r.D().NodeRow(60)->Visible);
    }
    const std::vector<std::string> records = r.log.Copy();
    ASSERT_FALSE(records.empty());
    EXPECT_NE(records[0].find("KTR-9A/B connecting : " + r.D().GetPortName() + ", 0/2"), std::string::npos)
        << records[0];
}

// gtest allows only letters, digits and underscores in a test name, so the suffix drops "KTR-" and
// leaves 9A or 9B.
INSTANTIATE_TEST_SUITE_P(Ktr9ConnectModels, Ktr9ConnectSequence, ::testing::Values("KTR-9A", "KTR-9B"),
                         [](const auto& info) { return std::string(info.param).substr(4); });

// Good replies between the misses do not set the count back: one miss at the start, one after 5
// replies and one after 10 still add up to a failed connect.
TEST(Ktr9ConnectFailures, ThreeMissedRepliesSpreadOverTheSequenceFailIt) {
    Ktr9ConnectRoad r("KTR-9A");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    // Empties the program list first, so the 64 rows found at the end must have been made by the
    // connect itself.
    r.D().clearProgDataList();
    // The first miss a reply that never comes (its time-out), the two after it error lines.
    ASSERT_EQ(r.Sim("fault drop 1"), "ok");
    // Each flag turns true only when the simulator accepted the fault. This arms each fault once
    // and lets the test tell a fault never injected from a connect that survived it.
    bool missed5 = false, missed10 = false;
    ASSERT_TRUE(r.Connect(nullptr, [&](int n) {
        if (n == 5 && !missed5)
            missed5 = r.Sim("fault exception 1") == "ok";
        if (n == 10 && !missed10)
            missed10 = r.Sim("fault exception 1") == "ok";
    }));
    EXPECT_TRUE(missed5 && missed10);
    EXPECT_EQ(r.D().LinkState(), -1);
    const std::vector<std::string> records = r.log.Copy();
    ASSERT_FALSE(records.empty());
    // The failure must be the last record in the log, so nothing may be traced after it.
    const TqzTraceRecord fail = ParseTraceRecord(records.back());
    EXPECT_EQ(fail.Level, 4);
    EXPECT_EQ(fail.Text, "KTR-9A/B connect fail! : " + r.D().GetPortName());
    EXPECT_FALSE(r.D().GetPortName().empty());
    EXPECT_EQ(r.D().m_ProgDataList.count, 64) << "the empty rows are made after a failed connect too";
    EXPECT_FALSE(IsMsgShowing());
    EXPECT_EQ(r.D().m_ConnectTry, 0);
}

TEST(Ktr9ConnectFailures, AnUnreadableReplyIsAMissAndItsRequestGoesOutAgain) {
    Ktr9ConnectRoad r("KTR-9B");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    const size_t from = r.f.kept.size();
    // "IXR ERR refused": its register index does not convert.
    bool injected = false;
    ASSERT_TRUE(r.Connect(nullptr, [&](int n) {
        // Three replies are in, for VER, X72 and X73, so the fault hits the reply to X74. That is
        // request 3 counted from 0, and its repeat is request 4.
        if (n == 3 && !injected)
            injected = r.Sim("fault exception 1") == "ok";
    }));
    EXPECT_TRUE(injected);
    EXPECT_EQ(r.D().LinkState(), 1);
    r.f.Take("IXR Y7F");
    std::vector<std::string> got;
    for (size_t i = from; i < r.f.kept.size(); ++i)
        got.push_back(CommandOf(r.f.kept[i]));
    // 29 requests for the two axes plus the one repeat.
    ASSERT_EQ(got.size(), 30u) << "the unreadable reply's request is sent twice";
    EXPECT_EQ(got[3], "IXR X74");
    EXPECT_EQ(got[4], "IXR X74");
    EXPECT_EQ(r.D().m_ModelName, "KTR-9B");
}

TEST(Ktr9ConnectFailures, AnUnrecognisedLastReplyIsFollowedBySciWhoseReplyEndsTheConnect) {
    Ktr9ConnectRoad r("KTR-9A");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    // Set to another entry than the expected 4, so the row can only be right if the SCI reply was
    // decoded.
    r.D().NodeRow(101)->ItemIndex = 0;
    bool injected = false;
    ASSERT_TRUE(r.Connect(nullptr, [&](int n) {
        // A KTR-9A read has 15 replies, so with 14 in, only the one to X7F is left to be garbled.
        if (n == 14 && !injected)
            injected = r.Sim("fault garble 1") == "ok"; // "ixr x80, ..." is no reply of the set
    }));
    EXPECT_TRUE(injected);
    r.f.Take("SCI");
    EXPECT_EQ(r.D().LinkState(), 1);
    EXPECT_EQ(r.Row(101), "4") << "the line's 115200";
    EXPECT_EQ(r.D().Progress(), 100.0);
}

// The Connect button released: the units and the port disconnected; told, the program window goes
// offline as the main window has it do.
void Disconnect(Ktr9ConnectRoad& r, TfrmProgram* program) {
    // The plug-in is disconnected before the port under it. With a null program the window hears
    // nothing, and a running sequence has to end by its own missed request.
    r.f.road->Host.Plugin->Disconnect();
    r.f.road->Host.Port->Disconnect();
    if (program)
        program->SetOffline();
}

// Offline the program is no longer the controller's; a connect whose request is never answered
// ends with the disconnect (told, or when its request has missed on the dropped link: the line's end
// ends the request in flight at once), closes its wait message and leaves the unit's program
// editable. A connect right after it starts clean: each request once, each reply its own.
TEST(Ktr9ConnectFailures, ADisconnectEndsTheSequenceAndLeavesTheProgramOfflineAndEditable) {
    Ktr9ConnectRoad r("KTR-9A");
    ASSERT_TRUE(r.f.road->Ready());
    TfrmProgram program;
    program.setLocals(&r.f.road->Texts, "");
    program.setMotionBase(r.f.road->Device);
    program.resize(900, 600);
    program.QWidget::show();
    ASSERT_TRUE(r.f.road->Connect());
    program.activate(true);
    ASSERT_TRUE(program.btnDownload->isEnabled());
    // The controller holds the program, as a download leaves it; the window says so once it looks.
    r.D().m_ModelName = "KTR-9A";
    ASSERT_TRUE(r.f.InStep());
    // The window takes over the device state only in Update(), so each poll calls it before
    // looking at the text.
    ASSERT_TRUE(WaitUntil([&] {
        program.Update();
        return program.lbOperStatus->text().toStdString() == r.f.road->Texts[292];
    }));
    Disconnect(r, &program);
    EXPECT_EQ(r.D().m_PgmOnline, 0) << "the program is no longer taken as the controller's";
    EXPECT_FALSE(program.btnUpload->isEnabled());
    EXPECT_FALSE(program.btnDownload->isEnabled());
    EXPECT_EQ(program.lbOperStatus->text().toStdString(), r.f.road->Texts[291]);
    EXPECT_EQ(program.lbOperStatus->palette().color(QPalette::WindowText), QColor(0xC0, 0xC0, 0xC0));

    // A connect under way, its first request out and never answered.
    const auto startSilent = [&] {
        ASSERT_TRUE(r.f.road->Connect());
        ASSERT_EQ(r.Sim("fault silent"), "ok");
        // The count is taken before the start, so the wait below ends on a request of this connect
        // and not on an earlier one.
        const int sent = r.D().m_SeqSent;
        r.D().CheckConnect();
        ASSERT_TRUE(r.D().SequenceRunning());
        EXPECT_TRUE(IsMsgShowing()) << "the connect's wait message";
        ASSERT_TRUE(WaitUntil([&] { return r.D().m_SeqSent > sent; })) << "the first request is out";
    };
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "the program window told" : "the request missed on the dropped link");
        startSilent();
        Disconnect(r, told ? &program : nullptr);
        ASSERT_TRUE(WaitUntil([&] { return !r.D().SequenceRunning() && !r.D().m_Transferring; }, 20000));
        EXPECT_FALSE(IsMsgShowing()) << "the wait message closed";
        EXPECT_NE(r.D().LinkState(), 1);
        ASSERT_EQ(r.Sim("fault off"), "ok");
        // An edit through the step editor is taken offline.
        program.vst->SelectRows({2});
        // NoUpdate moves the current index without touching the selection just made. The edit
        // below needs both on step 2.
        program.vst->selectionModel()->setCurrentIndex(program.vst->model()->index(2, 1),
                                                       QItemSelectionModel::NoUpdate);
        ASSERT_EQ(r.D().m_CurStep, 2);
        // Each pass picks a different command, so the second cannot pass on the edit the first
        // left in step 2.
        const int command = told ? 9 : 11;
        TGridUser{program.Grid}.Pick(3, command);
        EXPECT_EQ(r.D().m_ProgDataList[2]->XCmd, command);
        EXPECT_EQ(r.D().m_PgmModified, 1);
        EXPECT_FALSE(IsMsgShowing()) << "nothing refused";
    }

    // The window told while the line stays: the old request waits out its time-out inside the
    // plug-in while the next connect asks; that miss is none of the new connect's.
    ASSERT_TRUE(r.f.road->Connect());
    ASSERT_EQ(r.Sim("fault silent"), "ok");
    r.f.road->Log();
    r.f.road->Heard.clear(); // the version requests before are not this one
    // The cursor is a position in Heard, so it goes back to 0 whenever that list is cleared.
    r.f.cursor = 0;
    r.D().CheckConnect();
    ASSERT_TRUE(r.f.road->WaitHeard("VER")) << "the request on the wire";
    program.SetOffline();
    ASSERT_FALSE(r.D().SequenceRunning());
    ASSERT_EQ(r.Sim("fault off"), "ok");
    r.f.road->Log();
    // Skips all that was heard so far, so the abandoned connect's VER is not kept as a second VER
    // of the new one.
    r.f.cursor = r.f.road->Heard.size();
    const size_t from = r.f.kept.size();
    ASSERT_TRUE(r.Connect());
    r.f.Take("IXR X7F");
    std::vector<std::string> want = {"VER"}, got;
    for (int i = 0x72; i <= 0x7F; ++i)
        want.push_back(QVFormat("IXR X%.02X", i));
    for (size_t i = from; i < r.f.kept.size(); ++i)
        got.push_back(CommandOf(r.f.kept[i]));
    EXPECT_EQ(got, want) << "every request exactly once, in order";
    EXPECT_EQ(r.D().LinkState(), 1);
    EXPECT_EQ(r.D().m_ModelName, "KTR-9A");
    EXPECT_EQ(r.D().Progress(), 100.0);
}

// Replies decoded as they stand; the fields that do not convert throw and keep what came before.
TEST(Ktr9ConnectDecoding, RepliesFillTheirRowsAndBadFieldsThrow) {
    Ktr9ConnectRoad r("KTR-9B");
    ASSERT_TRUE(r.f.road->Ready());
    r.D().m_ModelName = "KTR-9B";
    TVX_DeviceKTR_9& d = r.D();
    // Starts from 1 so that the 2 for 38400 is a real change. The 4800 line after it then has to
    // leave that 2 in place.
    d.NodeRow(101)->ItemIndex = 1;
    d.DecodeReply("SCI 38400,8,N,1");
    EXPECT_EQ(r.Row(101), "2");
    d.DecodeReply("SCI 4800,8,N,1");
    EXPECT_EQ(r.Row(101), "2") << "another rate changes nothing";
    d.DecodeReply("IXR X78, 02000000");
    for (int row = 40; row <= 52; ++row)
        EXPECT_EQ(r.Row(row), "0") << "row " << row;
    // The low half 00C8 is the 200 of row 76, and the top byte A1 gives the 1 and the 5. All three
    // go to the Y rows, 47 above their X partners.
    d.DecodeReply("IXR Y78, A10000C8");
    EXPECT_EQ(r.Row(48 + 47), "1");
    EXPECT_EQ(r.Row(52 + 47), "5");
    EXPECT_EQ(r.Row(29 + 47), "200");
    // The flag marks the last register of the whole read, which depends on the model name set
    // above: for a KTR-9B that is Y7F.
    d.m_ParamReadDone = 0;
    d.DecodeReply("IXR X7F, 00000003");
    EXPECT_EQ(d.m_ParamReadDone, 0) << "X 7F does not end a KTR-9B read";
    d.DecodeReply("IXR Y7F, 00000003");
    EXPECT_EQ(d.m_ParamReadDone, 1);
    // A marker value: none of the bad lines below may overwrite it, even though each fails only
    // part way through decoding.
    d.NodeRow(21)->SetValue("7");
    // In turn: a letter that is no hex digit, an empty value, an index that is no number, a
    // version with fields missing, a blank SCI line and a version whose model field is not
    // numeric.
    for (const char* bad : {"IXR X75, 0000G388", "IXR X75, ", "IXR XZZ, 00000001", "VER KTR9-V0103", "SCI  ",
                            "VER KTR9-V0103-x-1"})
        EXPECT_THROW(d.DecodeReply(bad), std::runtime_error) << bad;
    EXPECT_EQ(r.Row(21), "7");
    // The 1 in the third field makes it a KTR-9A, and the progress maximum follows at once: VER
    // plus 14 registers is 15. The name changes here although the test set KTR-9B.
    d.DecodeReply("VER KTR9-V0103-1-000010");
    EXPECT_EQ(d.m_ModelName, "KTR-9A");
    EXPECT_EQ(d.m_ProgressMax, 15);
    // A line of no known kind is ignored: it neither throws nor changes the model.
    d.DecodeReply("OUT OK");
    EXPECT_EQ(d.m_ModelName, "KTR-9A");
}

// One step as the controller stores it and what it must decode to. Parameters left out of Params
// are not compared.
struct TStepCase {
    const char* Hex;
    int Code;
    std::vector<int> Params; // p0..p4 as far as the command names them
};

TEST(Ktr9ConnectUpload, ReadsEveryStepOfEachAxisIntoTheProgram) {
    Ktr9ConnectRoad r("KTR-9B");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    // The low 24 bits of a move are a signed position: 00012C is 300, FFFF38 is -200, and 800000
    // and 7FFFFF are the two limits, -8388608 and 8388607. An unknown code such as C9 and the
    // empty step FFFFFFFF both read as command 0.
    const std::vector<TStepCase> cases = {{"1B00012C", 1, {300, 1, 3, 0, 0}},
                                          {"1AFFFF38", 2, {-200, 1, 3, 0, 0}},
                                          {"1A800000", 2, {-8388608}},
                                          {"1A7FFFFF", 2, {8388607}},
                                          {"C3830000", 6, {3, 1}},
                                          {"DF000000", 12, {}},
                                          {"C9000000", 0, {}},
                                          {"FFFFFFFF", 0, {}},
                                          {"C2050007", 5, {5, 7}},
                                          {"C40001F4", 7, {500}},
                                          {"C6030000", 9, {3}},
                                          {"C1000000", 4, {0, 0}}};
    // The controller holds the steps (loaded through the simulator's control socket).
    std::vector<std::string> steps;
    for (const TStepCase& c : cases)
        steps.push_back(c.Hex);
    ASSERT_TRUE(r.f.road->LoadProgram("X", steps));
    ASSERT_TRUE(r.f.road->LoadProgram("Y", steps));
    r.D().m_ModelName = "KTR-9B";
    r.f.road->Model.setCurrentIndex(0);
    const size_t from = r.f.kept.size();
    // Cleared first, so the 1 checked right after the call shows that UploadProgram sets it at the
    // start and not when the last reply arrives.
    r.D().m_PgmOnline = 0;
    r.D().UploadProgram();
    EXPECT_EQ(r.D().m_PgmOnline, 1) << "the controller's program from the start of its read-back";
    ASSERT_TRUE(WaitUntil([&] { return !r.D().m_Transferring; }, 30000));
    EXPECT_EQ(r.D().LinkState(), 1);
    EXPECT_EQ(r.D().m_PgmOnline, 1);
    r.f.Take("IXR Y3F");
    EXPECT_EQ(r.f.kept.size() - from, 128u) << "X 00-3F then Y 00-3F, each once";
    for (const char axis : {'X', 'Y'}) {
        const std::vector<std::string> sim = r.f.road->Program(axis == 'X' ? "X" : "Y");
        ASSERT_EQ(sim.size(), 64u);
        for (int i = 0; i < 64; ++i) {
            const TVX_DeviceKTR_9::TProgData* row = r.D().m_ProgDataList[i];
            const int code = axis == 'X' ? row->XCmd : row->YCmd;
            const TTList<int>& p = axis == 'X' ? row->XParams : row->YParams;
            // The table covers only the first 12 steps. The others are checked just by encoding
            // them back.
            if (i < int(cases.size())) {
                EXPECT_EQ(code, cases[i].Code) << axis << " step " << i;
                for (size_t k = 0; k < cases[i].Params.size(); ++k)
                    EXPECT_EQ(p[int(k)], cases[i].Params[k]) << axis << " step " << i << " p" << k;
            }
            // Written back, the row is the controller's step (an unknown code reads as empty).
            uint8_t b[4];
            // Encoding the decoded row again checks the parameters the table leaves out as well: a
            // field lost in decoding would give other bytes than the controller holds.
            std::string why;
            ASSERT_TRUE(r.D().EncodeStep(code, p, b, &why)) << why;
            const std::string back = QVFormat("%.02X%.02X%.02X%.02X", b[0], b[1], b[2], b[3]);
            EXPECT_EQ(back, sim[i] == "C9000000" ? "FFFFFFFF" : sim[i]) << axis << " step " << i;
        }
    }
}

TEST(Ktr9ConnectUpload, AFailedUploadLeavesTheProgramMarkedAsNotTheControllers) {
    Ktr9ConnectRoad r("KTR-9A");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    r.D().m_ModelName = "KTR-9A";
    r.f.road->Model.setCurrentIndex(1);
    // Both marks start at the opposite of the expected result, so an upload that fails without
    // touching them is caught.
    r.D().m_PgmOnline = 1;
    r.D().m_PgmModified = 0;
    // Shared with the handler, which runs later, when the message opens. It is armed before the
    // upload so that the box is answered and does not wait for a user.
    auto text = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(text);
    // Three error lines: three misses (a missed reply's time-out is the connect's case above).
    ASSERT_EQ(r.Sim("fault exception 3"), "ok");
    r.D().UploadProgram();
    // Waits for the message as well, because the transfer may already be over before its text has
    // been read.
    ASSERT_TRUE(WaitUntil([&] { return !r.D().m_Transferring && !text->empty(); }, 30000));
    EXPECT_EQ(r.D().m_PgmOnline, 0);
    EXPECT_EQ(r.D().m_PgmModified, 1);
    EXPECT_NE(text->find("could not be read"), std::string::npos) << *text;
    EXPECT_FALSE(IsMsgShowing());
}

TEST(Ktr9ConnectDownload, WritesEveryStepOnceAndTheControllerThenHoldsTheProgram) {
    Ktr9ConnectRoad r("KTR-9B");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    r.D().m_ModelName = "KTR-9B";
    TVX_DeviceKTR_9& d = r.D();
    ASSERT_EQ(d.m_ProgDataList.count, 64);
    for (int i = 0; i < 64; ++i) {
        TVX_DeviceKTR_9::TProgData* row = d.m_ProgDataList[i];
        // Positions run from -3000 to 3300 in steps of 100, so both signs are written. Commands 1
        // and 2 alternate, and the second parameter cycles through 0 to 3.
        row->XCmd = i % 2 ? 2 : 1, row->XParams[0] = 100 * i - 3000, row->XParams[1] = i % 4;
        row->YCmd = i == 63 ? 12 : 11, row->YParams[0] = 10 * i;
    }
    // Unsent changes: the question comes first, and Cancel sends nothing.
    d.m_PgmModified = 1;
    auto asked = std::make_shared<std::string>();
    // Captures asked by value, so the string lives as long as the handler does.
    OnNextModal([asked](QWidget* modal) {
        if (auto* box = qobject_cast<TfrmMsg*>(modal)) {
            *asked = box->lbMsg->text().toStdString();
            box->done(TfrmMsg::mrCancel);
        }
    });
    const size_t before = r.f.kept.size();
    d.DownloadProgram();
    EXPECT_FALSE(asked->empty());
    EXPECT_FALSE(d.Transferring());
    // Asking for the version puts a known line behind anything the refused download might have
    // sent. If only that one line was added, nothing else went out.
    ASSERT_NE(r.f.Ask("VER\r"), "(no reply)");
    ASSERT_EQ(r.f.kept.size(), before + 1) << "only the marker after the refused download";
    EXPECT_EQ(d.m_PgmModified, 1);

    // With no unsent changes there is no question, so this download starts without a handler for
    // it.
    d.m_PgmModified = 0;
    const size_t from = r.f.kept.size();
    d.DownloadProgram();
    ASSERT_TRUE(WaitUntil([&] { return !d.Transferring(); }, 60000));
    EXPECT_EQ(d.m_PgmOnline, 1);
    EXPECT_EQ(d.m_PgmModified, 0);
    // The last step of the Y program, 63 or 3F hex, is the only one with command 12, which encodes
    // as DF000000.
    r.f.Take("IXS Y3F,DF000000");
    std::vector<std::string> got;
    for (size_t i = from; i < r.f.kept.size(); ++i)
        got.push_back(CommandOf(r.f.kept[i]));
    ASSERT_EQ(got.size(), 128u) << "each step of each axis written once";
    // -3000 in 24 bits is FFF448, after the leading 01 for command 1 with second parameter 0. The
    // next line is Y0, so a download goes step by step through both axes, while the upload reads
    // all of X before Y.
    EXPECT_EQ(got[0], "IXS X0,01FFF448");
    EXPECT_EQ(got[1], "IXS Y0,C8000000");
    for (const char axis : {'X', 'Y'}) {
        const std::vector<std::string> sim = r.f.road->Program(axis == 'X' ? "X" : "Y");
        ASSERT_EQ(sim.size(), 64u);
        for (int i = 0; i < 64; ++i) {
            const TVX_DeviceKTR_9::TProgData* row = d.m_ProgDataList[i];
            uint8_t b[4];
            std::string why;
            ASSERT_TRUE(d.EncodeStep(axis == 'X' ? row->XCmd : row->YCmd,
                                     axis == 'X' ? row->XParams : row->YParams, b, &why));
            EXPECT_EQ(sim[i], QVFormat("%.02X%.02X%.02X%.02X", b[0], b[1], b[2], b[3]))
                << axis << " step " << i;
        }
    }
    EXPECT_FALSE(IsMsgShowing());
}

// The texts one check of an edited row put on the wire (a marker "VER" closes them).
std::vector<std::string> Sent(Ktr9ConnectRoad& r, const std::function<void()>& act) {
    const size_t from = r.f.kept.size();
    act();
    // If the marker gets no reply, the returned text matches no expected list, so the comparison
    // fails instead of passing as "nothing sent".
    if (r.f.Ask("VER\r") == "(no reply)")
        return {"(no marker)"};
    std::vector<std::string> got;
    // Stops one short of the end to leave out the marker itself.
    for (size_t i = from; i + 1 < r.f.kept.size(); ++i)
        got.push_back(CommandOf(r.f.kept[i]));
    return got;
}

// Runs edits through OnParameterCommResult and checks three things for each: whether it was
// accepted, the exact requests it caused, and any message. The edits build on one another, so
// their order matters for the values checked after the loop.
TEST(Ktr9ConnectParameters, EditedRowsAreCheckedConvertedAndWritten) {
    Ktr9ConnectRoad r("KTR-9B");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    TVX_DeviceKTR_9& d = r.D();
    d.m_ModelName = "KTR-9B";
    // Before the first read-back the scale is unknown: a position is not converted.
    r.f.road->SetRow(31, "100");
    auto told = std::make_shared<std::string>();
    Ktr9CoreFixture::AnswerNextMessage(told);
    EXPECT_EQ(d.OnParameterCommResult(26, 0), 0);
    EXPECT_NE(told->find("not known"), std::string::npos) << *told;
    r.f.road->SetRow(35, "2");
    r.f.road->SetRow(36, "1");
    for (const auto& [row, pulses] :
         std::vector<std::pair<int, const char*>>{{31, "200"}, {32, "4250"}, {33, "-8388608"}})
        r.f.road->SetRow(row, pulses);
    // Takes the scale from rows 35 and 36, here 2 / 1 = 2 pulses per unit, and turns the pulses in
    // the position rows into units: 200 / 2 = 100.
    d.ReadProgram();
    EXPECT_EQ(r.Row(31), "100");

    struct TEdit {
        int Param;
        const char* Value;
        int Result;
        std::vector<std::string> Wire;
    };
    // Positions go out as pulses at scale 2. 100 gives 200, or 00C8; -0.75 gives -1.5, cut to -1;
    // 4194303.5 gives 8388607, the 24-bit maximum. 4194304 and -4194304.5 would give 8388608 and
    // -8388609, one past either limit, and are refused. "12abc" is taken by its leading digits,
    // but a position such as "1O0", with a letter O, is refused with a message.
    const std::vector<TEdit> edits = {
        {14, "8000", 1, {"SET X"}},
        {14, "8001", 0, {}},
        {14, "0", 0, {}},
        {14, "abc", 0, {}},
        {13, "500", 1, {"SET X"}},
        {13, "501", 0, {}},
        {21, "65535", 1, {"SET X"}},
        {21, "65536", 0, {}},
        {16, "12abc", 1, {"SET X"}},
        {62, "300", 1, {"SET Y"}},
        {26, "100", 1, {"IXS X79,00C8", "SET X"}},
        {26, "-0.75", 1, {"IXS X79,FFFFFFFF", "SET X"}},
        {26, "4194303.5", 1, {"IXS X79,7FFFFF", "SET X"}},
        {26, "4194304", 0, {}},
        {28, "-4194304.5", 0, {}},
        {26, "1O0", 0, {}},
        {2, "1", 1, {"SET X"}},
        {57, "1", 1, {"SET Y"}},
        {95, "1", 1, {}},
        {30, "0", 0, {}},
        {30, "65536", 0, {}},
    };
    for (const TEdit& e : edits) {
        // A parameter number is its row less 5, so parameter 26 edits row 31 and parameter 62
        // edits row 67, the Y partner of row 20.
        r.f.road->SetRow(e.Param + 5, e.Value);
        told->clear();
        // An armed answer waits for the next message, so it is set only for the edit whose message
        // text is checked.
        if (std::string(e.Value) == "1O0")
            Ktr9CoreFixture::AnswerNextMessage(told);
        int result = -1;
        EXPECT_EQ(Sent(r, [&] { result = d.OnParameterCommResult(e.Param, 0); }), e.Wire)
            << e.Param << " = " << e.Value;
        EXPECT_EQ(result, e.Result) << e.Param << " = " << e.Value;
        if (std::string(e.Value) == "1O0") {
            EXPECT_NE(told->find("no number"), std::string::npos) << *told;
        }
    }
    // The refused edits after 4194303.5 must not have reached the stored offset.
    EXPECT_EQ(d.m_HomeSearchOffset_X, 8388607) << "the last accepted offset";
    EXPECT_EQ(r.f.form.edtAccelTime->text(), "8000");
    EXPECT_EQ(r.f.form.edtDecelTime->text(), "300");
    EXPECT_EQ(r.f.form.cbbAxis->currentIndex(), 1);
    EXPECT_EQ(r.f.Ask("IXR X79\r"), "IXR X79, 007FFFFF") << "the controller holds the offset";
    EXPECT_EQ(d.OnParameterCommResult(-1, 2), 1);
    EXPECT_EQ(d.OnParameterCommResult(-1, 1), 1);
}

TEST(Ktr9ConnectParameters, APulseScaleOrBaudRateChangeIsConfirmedFirst) {
    Ktr9ConnectRoad r("KTR-9B");
    ASSERT_TRUE(r.f.road->Ready());
    ASSERT_TRUE(r.f.road->Connect());
    TVX_DeviceKTR_9& d = r.D();
    d.m_ModelName = "KTR-9B";
    r.f.road->SetRow(35, "2");
    r.f.road->SetRow(36, "1");
    for (const auto& [row, pulses] :
         std::vector<std::pair<int, const char*>>{{31, "200"}, {32, "4250"}, {33, "-8388608"}})
        r.f.road->SetRow(row, pulses);
    d.ReadProgram();
    // Builds the answer for one coming message box: its text goes to the shared string, then the
    // given button closes it. It serves a single box, so it is called again before each question.
    const auto answer = [](int button, std::shared_ptr<std::string> text) {
        OnNextModal([button, text](QWidget* modal) {
            if (auto* box = qobject_cast<TfrmMsg*>(modal)) {
                *text = box->lbMsg->text().toStdString();
                box->done(button);
            }
        });
    };
    auto asked = std::make_shared<std::string>();
    r.f.road->SetRow(35, "1000");
    answer(TfrmMsg::mrCancel, asked);
    int result = -1;
    // Parameter 30 is row 35, the upper half of the X scale. Cancel must stop the edit before
    // anything is sent or recalculated.
    EXPECT_EQ(Sent(r, [&] { result = d.OnParameterCommResult(30, 0); }), std::vector<std::string>{});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(*asked, r.f.road->Texts[185]);
    EXPECT_EQ(d.m_digit_X, 2.0) << "the old scale stays";

    answer(TfrmMsg::mrOk, asked);
    // The row still holds 1000 from the cancelled try, so the same call is simply repeated with
    // the other answer.
    EXPECT_EQ(Sent(r, [&] { result = d.OnParameterCommResult(30, 0); }),
              (std::vector<std::string>{"SET X", "SET X"}));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(d.m_digit_X, 1000.0);
    // The positions keep their pulses and only the units change: 200 / 1000 = 0.2, 4250 / 1000 =
    // 4.25 and -8388608 / 1000 = -8388.608.
    EXPECT_EQ(r.Row(31), "0.2");
    EXPECT_EQ(r.Row(32), "4.25");
    EXPECT_EQ(r.Row(33), "-8388.608");

    // A 0 in the other row of the pair gives no scale: the old one is kept and nothing is sent.
    r.f.road->SetRow(36 + 47, "0");
    // Rows 83 and 82 are the Y partners of 36 and 35, so the new scale would be 3 / 0.
    r.f.road->SetRow(35 + 47, "3");
    auto refusal = std::make_shared<std::string>();
    // Two boxes follow each other here, the question and then the refusal. The second handler is
    // registered only after the first box is answered, so each text lands in its own string.
    OnNextModal([refusal, asked](QWidget* modal) {
        if (auto* box = qobject_cast<TfrmMsg*>(modal)) {
            *asked = box->lbMsg->text().toStdString();
            box->done(TfrmMsg::mrOk);
            OnNextModal([refusal](QWidget* second) {
                if (auto* b = qobject_cast<TfrmMsg*>(second)) {
                    *refusal = b->lbMsg->text().toStdString();
                    b->done(TfrmMsg::mrOk);
                }
            });
        }
    });
    const double before = d.m_digit_Y;
    EXPECT_EQ(Sent(r, [&] { result = d.OnParameterCommResult(77, 0); }), std::vector<std::string>{});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d.m_digit_Y, before);
    EXPECT_NE(refusal->find("old scale is kept"), std::string::npos) << *refusal;

    answer(TfrmMsg::mrOk, asked);
    // Parameter 96 is row 101, the baud rate. The change is accepted after its own question, yet
    // no request goes out on the wire.
    EXPECT_EQ(Sent(r, [&] { result = d.OnParameterCommResult(96, 0); }), std::vector<std::string>{});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(*asked, r.f.road->Texts[278]);
}

} // namespace
