// Parameter mask and user group of a unit against the tool slave: every exchange goes access code,
// one block per run of addresses, access end; the words and codes land in the slave's registers,
// read back with libmodbus's own client.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string_view>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsMaskExchange.h"
#include "FormUserGroup.h"
#include "NodeHubConst.h"
#include "ToolRig.h"
#include "MbmPeers.h"
#include "TcpTestPeer.h"
#include "TraceViewer.h"
#include "../common/MessageLogProbe.h"

using namespace NodeHub;

namespace {

TTList<TMBParaMaskList>* MaskEntries(std::initializer_list<std::pair<int, int>> items) {
    auto* list = new TTList<TMBParaMaskList>;
    TMBParaMaskList header;
    header.Type = 0;
    list->Add(header);
    for (const auto& [addr, bit] : items) {
        TMBParaMaskList e;
        e.Type = 1;
        e.Addr = addr;
        e.Bit = bit;
        list->Add(e);
    }
    return list;
}

TEST(MaskWords, OneRequestPerRunOfConsecutiveAddresses) {
    const std::unique_ptr<TTList<TMBParaMaskList>> together(
        MaskEntries({{100, 0}, {98, 1}, {101, 2}, {99, 0}, {98, 3}}));
    TMaskModel a(together.get());
    a.Open();
    ASSERT_EQ(a.Runs().size(), 1u);
    EXPECT_EQ(a.Runs()[0].Address, 98);
    EXPECT_EQ(a.Runs()[0].Count, 4);
    a.Words[0].Value = 0x0102;
    a.Words[3].Value = 0x0A0B;
    EXPECT_EQ(a.RunBytes(a.Runs()[0]), (std::vector<uint8_t>{1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x0B}))
        << "98 to 101";

    const std::unique_ptr<TTList<TMBParaMaskList>> gap(MaskEntries({{910, 0}, {911, 0}, {915, 2}, {916, 0}}));
    TMaskModel b(gap.get());
    b.Open();
    const std::vector<TMaskRun> runs = b.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(std::make_pair(runs[0].Address, runs[0].Count), std::make_pair(910, 2));
    EXPECT_EQ(std::make_pair(runs[1].Address, runs[1].Count), std::make_pair(915, 2));
    const uint8_t answer[] = {0x00, 0x04, 0x00, 0x01};
    b.DecodeRun(runs[1], answer, 4);
    EXPECT_EQ((*gap)[3].Hide, 1) << "915 bit 2";
    EXPECT_EQ((*gap)[4].Hide, 1) << "916 bit 0";
    EXPECT_EQ(b.Words[0].Value, 0xFFFF) << "the other run is untouched";
}

TEST(MaskWords, AnItemClickShowsItsHiddenGroupAgainAndInvertsOnlyItself) {
    const std::unique_ptr<TTList<TMBParaMaskList>> list(MaskEntries({{10, 0}, {10, 1}}));
    TMaskModel m(list.get());
    m.Open();
    m.Words[0].Value = 0;
    m.Toggle(0); // the header hides the group
    EXPECT_EQ(m.Words[0].Value, 3);
    m.Toggle(2);
    EXPECT_EQ((*list)[0].Hide, 0);
    EXPECT_EQ((*list)[1].Hide, 1);
    EXPECT_EQ((*list)[2].Hide, 0);
    EXPECT_EQ(m.Words[0].Value, 1);
}

TEST(UserGroupList, SortsByPriorityKeepsTheUsersOrderAmongEqualsAndHoldsNumEntries) {
    TTList<TMBUserGroupList> entries;
    TMBUserGroupList header;
    entries.Add(header);
    for (const auto& [code, priority] : {std::pair{7, 2}, {12, 1}, {20, 2}, {30, 2}}) {
        TMBUserGroupList e;
        e.Type = 1;
        e.Value = code;
        e.Priority = priority;
        entries.Add(e);
    }
    TUserGroupModel users(&entries, 3);
    users.Open();
    EXPECT_TRUE(users.Add(3));
    EXPECT_TRUE(users.Add(1));
    EXPECT_TRUE(users.Add(2));
    EXPECT_EQ(users.List(), (std::vector<int>{2, 3, 1})) << "12 first, then 20 and 7 as added";
    EXPECT_FALSE(users.Add(4)) << "num entries";
    EXPECT_FALSE(users.Add(1)) << "already listed";
    EXPECT_EQ(users.Move(2, true), 1) << "7 before 20: equal priorities";
    EXPECT_EQ(users.List(), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(users.Move(1, true), 1) << "not before a lower priority";
    const std::vector<uint8_t> block = users.Block();
    EXPECT_EQ(block, (std::vector<uint8_t>{0, 12, 0, 7, 0, 20}));
    EXPECT_TRUE(users.Remove(0));
    EXPECT_EQ(entries[2].PrevChecked, 1) << "the change mark shows";
    const uint8_t read[] = {0, 12, 0, 0, 0, 7};
    EXPECT_EQ(users.Decode(read, 6), 0);
    EXPECT_EQ(users.List(), (std::vector<int>{2, 1}));
}

// The most times a window is opened until the viewer got every line the test looks for.
constexpr int TraceRuns = 5;

// Unit 2's mask words and user group on the device.
const std::vector<std::string> DeviceState{"--hr",    "2:910=2", "--hr",     "2:915=8", "--hr",
                                           "2:916=1", "--hr",    "2:950=12", "--hr",    "2:952=7"};

class ToolsMask : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& slaveArgs) {
        Slave = std::make_unique<TToolSlave>(slaveArgs);
        ASSERT_TRUE(Slave->Ready());
        ASSERT_TRUE(Hub.Start(Slave->Port(), {1, 2}, ToolDeviceFile, KoreanTexts));
    }
    // The lines of unit 2 from the n-th on.
    std::vector<std::string> Unit2Log(size_t from = 0) const {
        std::vector<std::string> lines;
        for (const std::string& l : Slave->Log())
            if (l.rfind("u=2 ", 0) == 0)
                lines.push_back(l.substr(4));
        return from < lines.size() ? std::vector<std::string>(lines.begin() + long(from), lines.end())
                                   : std::vector<std::string>{};
    }
    bool WaitForLines(size_t count) const {
        return WaitForEvents([&] { return Unit2Log().size() >= count; }, 10000);
    }
    bool Rests(QWidget* w) const {
        const bool rests = WaitForEvents([w] { return static_cast<TfrmUserGroup*>(w)->Resting(); }, 10000);
        if (!rests) {
            const TMaskExchange* x = static_cast<TfrmUserGroup*>(w)->Exchange();
            ADD_FAILURE() << "step " << (x ? x->Step() : -9) << " busy " << (x && x->Busy());
            for (const std::string& l : Slave->Log())
                ADD_FAILURE() << l;
        }
        return rests;
    }
    TMBParaMaskList& Mask(int i) const { return Hub.Unit(1)->Unit().FDeviceBase->Masks[i]; }
    TMBUserGroupList& User(int i) const { return Hub.Unit(1)->Unit().FDeviceBase->UserGroups[i]; }
    // The master's and the device plug-in's messages go to Log.
    void RecordMessages() {
        _TPinLibCommon host;
        host.MessageLog = &Log.Sender;
        TPinDevice objects(pcmHostObjects, nullptr, nullptr, {}, 0, &host);
        PinzSendCommand(Hub.Master, objects);
        TqzTrace* sender = &Log.Sender;
        Hub.Host.Send(cdMsgLog, nullptr, nullptr, {}, &sender);
    }

    // Takes the viewer's new lines into Lines; whether one of them holds every part.
    bool Traced(const std::vector<std::string_view>& parts) {
        for (TTraceLine& line : TTraceViewer::Get().Take())
            Lines.push_back(std::move(line));
        return std::any_of(Lines.begin(), Lines.end(), [&](const TTraceLine& line) {
            return std::all_of(parts.begin(), parts.end(), [&](std::string_view part) {
                return line.Text.find(part) != std::string::npos;
            });
        });
    }

    TMessageLog Log; // outlives the hub that sends to it
    std::unique_ptr<TToolSlave> Slave;
    TToolHub Hub;
    std::vector<TTraceLine> Lines;
};

QPoint Cell(QTreeView* v, int row, int column) {
    return v->visualRect(v->model()->index(row, column)).center();
}

// A view takes a double click only on the cell it was pressed on.
void DoubleClick(QTreeView* v, QPoint at) {
    QTest::mousePress(v->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
}

TEST_F(ToolsMask, ReadsTogglesResetsAndWritesTheMaskWordsRunByRun) {
    Start(DeviceState);
    DriveModal(
        "frmUserGroup", [&] { Hub.UnitMenu(1, utMask); },
        [&](QWidget* w) {
            auto* form = static_cast<TfrmUserGroup*>(w);
            ASSERT_TRUE(Rests(w));
            // Access code, one read per run of consecutive addresses (910-911, 915-916), access end.
            EXPECT_EQ(Unit2Log(), (std::vector<std::string>{"f=6 a=900 n=1 open", "f=3 a=910 n=2 ok",
                                                            "f=3 a=915 n=2 ok", "f=6 a=900 n=1 close"}));
            EXPECT_EQ(Mask(2).Hide, 1) << "910 bit 1";
            EXPECT_EQ(Mask(1).Hide, 0);
            EXPECT_EQ(Mask(6).Hide, 1) << "915 bit 3";
            EXPECT_EQ(Mask(7).Hide, 1) << "916 bit 0";
            EXPECT_EQ(Mask(6).PrevHide, 1);

            auto* grid = w->findChild<QTreeView*>("vstMask");
            ASSERT_NE(grid, nullptr);
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Cell(grid, 2, 1)); // Set point lock
            EXPECT_EQ(Mask(1).Hide, 1);
            EXPECT_EQ(form->Mask().Words[0].Value, 3);
            QTest::mousePress(grid->viewport(), Qt::RightButton, {}, Cell(grid, 0, 2)); // the Control header
            EXPECT_EQ(Mask(4).Hide, 1);
            EXPECT_EQ(form->Mask().Words[2].Value, 0x0C) << "915 bits 2 and 3";
            EXPECT_EQ(form->Mask().Words[3].Value, 1);
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Cell(grid, 0, 2));
            EXPECT_EQ(form->Mask().Words[2].Value, 0) << "a second click shows the group again";
            EXPECT_EQ(form->Mask().Words[3].Value, 0);
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, Cell(grid, 3, 3)); // Mode lock
            w->grab().save(QString::fromStdString(ScreenshotPath("tools_mask.png")));

            const size_t before = Unit2Log().size();
            TMsgBoxAnswer written;
            w->findChild<QPushButton*>("LMDButton1")->click();
            ASSERT_TRUE(written.Wait());
            EXPECT_EQ(written.Seen.Text, QString::fromUtf8("파라미터 마스크를 썼습니다."));
            EXPECT_EQ(Unit2Log(before),
                      (std::vector<std::string>{"f=6 a=900 n=1 open", "f=16 a=910 n=2 ok",
                                                "f=16 a=915 n=2 ok", "f=6 a=900 n=1 close"}));
            EXPECT_EQ(Slave->Registers(2, 910, 2), (std::vector<uint16_t>{3, 0}));
            EXPECT_EQ(Slave->Registers(2, 915, 2), (std::vector<uint16_t>{8, 0}));
            EXPECT_EQ(Slave->Registers(2, 912, 3), (std::vector<uint16_t>{0, 0, 0}))
                << "the gap is not written";

            // Factory reset: words 0, nothing sent until the next write.
            const size_t sent = Unit2Log().size();
            w->findChild<QPushButton*>("LMDButton5")->click();
            for (const TMBParaMaskAllValue& word : form->Mask().Words)
                EXPECT_EQ(word.Value, 0);
            EXPECT_EQ(Unit2Log().size(), sent);
        });
}

TEST_F(ToolsMask, AFailedAccessCodeShowsNotice79OnceAndSendsNothingMore) {
    Start(With(DeviceState, {"--refuse", "2:900"}));
    TMsgBoxAnswer notice;
    DriveModal(
        "frmUserGroup", [&] { Hub.UnitMenu(1, utMask); },
        [&](QWidget* w) {
            ASSERT_TRUE(notice.Wait());
            EXPECT_EQ(notice.Seen.Text, QString::fromUtf8("장치가 접근 코드를 받지 않았습니다."));
            EXPECT_FALSE(static_cast<TfrmUserGroup*>(w)->Exchange()->Busy());
        });
    EXPECT_EQ(Unit2Log(), std::vector<std::string>{"f=6 a=900 n=1 refused"});
}

TEST_F(ToolsMask, AFailedBlockWriteStillEndsTheAccess) {
    Start(With(DeviceState, {"--refuse", "2:916"}));
    DriveModal(
        "frmUserGroup", [&] { Hub.UnitMenu(1, utMask); },
        [&](QWidget* w) {
            ASSERT_TRUE(Rests(w));
            const size_t before = Unit2Log().size();
            TMsgBoxAnswer notice;
            w->findChild<QPushButton*>("LMDButton1")->click();
            ASSERT_TRUE(notice.Wait());
            EXPECT_EQ(notice.Seen.Text, QString::fromUtf8("파라미터 마스크를 쓰지 못했습니다."));
            EXPECT_EQ(Unit2Log(before),
                      (std::vector<std::string>{"f=6 a=900 n=1 open", "f=16 a=910 n=2 ok",
                                                "f=16 a=915 n=2 refused", "f=6 a=900 n=1 close"}));
        });
}

TEST_F(ToolsMask, ClosingDuringAnExchangeEndsTheWorkerAndTheAccess) {
    Start(With(DeviceState, {"--stall", "2:910"})); // the first read stays unanswered
    DriveModal(
        "frmUserGroup", [&] { Hub.UnitMenu(1, utMask); },
        [&](QWidget* w) {
            ASSERT_TRUE(WaitForLines(2));
            EXPECT_TRUE(static_cast<TfrmUserGroup*>(w)->Exchange()->Busy());
            w->findChild<QPushButton*>("btnOk")->click();
        });
    // The form is gone; what was queued for it calls nothing, and the access is still ended.
    ASSERT_TRUE(WaitForLines(3));
    EXPECT_EQ(Unit2Log(), (std::vector<std::string>{"f=6 a=900 n=1 open", "f=3 a=910 n=2 stalled",
                                                    "f=6 a=900 n=1 close"}));
}

TEST_F(ToolsMask, AWritePressedDuringAnExchangeWaitsUntilItHasEnded) {
    Start(With(DeviceState, {"--stall", "2:910"}));
    DriveModal(
        "frmUserGroup", [&] { Hub.UnitMenu(1, utMask); },
        [&](QWidget* w) {
            ASSERT_TRUE(WaitForLines(2));
            ASSERT_TRUE(static_cast<TfrmUserGroup*>(w)->Exchange()->Busy());
            TMsgBoxAnswer notice;
            w->findChild<QPushButton*>("LMDButton1")->click();
            ASSERT_TRUE(notice.Wait());
        });
    // The read fails (no answer) and its access ends; only then the write: it stalls at its first run
    // and still ends the access.
    EXPECT_EQ(Unit2Log(), (std::vector<std::string>{"f=6 a=900 n=1 open", "f=3 a=910 n=2 stalled",
                                                    "f=6 a=900 n=1 close", "f=6 a=900 n=1 open",
                                                    "f=16 a=910 n=2 stalled", "f=6 a=900 n=1 close"}));
}

// The access code 1234 of the tools' device as a number or in a dump, as a whole token (so that a
// port number or a pointer that happens to hold its digits does not count).
bool HoldsAccessCode(const std::string& text) {
    static const std::regex code(R"((^|[^0-9A-Za-z])(1234|(0x)?0*4D2|04 D2)($|[^0-9A-Za-z]))",
                                 std::regex::icase);
    return std::regex_search(text, code);
}

// The texts a window shows: captions, labels, edits and every cell of its grids.
std::vector<std::string> WindowTexts(QWidget* w) {
    std::vector<std::string> texts{w->windowTitle().toStdString()};
    for (auto* label : w->findChildren<QLabel*>())
        texts.push_back(label->text().toStdString());
    for (auto* button : w->findChildren<QAbstractButton*>())
        texts.push_back(button->text().toStdString());
    for (auto* edit : w->findChildren<QLineEdit*>())
        texts.push_back(edit->text().toStdString());
    for (auto* view : w->findChildren<QTreeView*>()) {
        const QAbstractItemModel* m = view->model();
        for (int row = 0; m && row < m->rowCount(); ++row)
            for (int column = 0; column < m->columnCount(); ++column)
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                    texts.push_back(m->index(row, column).data(role).toString().toStdString());
    }
    return texts;
}

// Opening the mask window writes the access code, accepted or refused by the device: no trace
// line, message-log record or text of the window holds it, while the frames of the exchange are
// traced with their data masked; the access end (not secret) is dumped as it is.
class ToolsMaskSecret : public ToolsMask, public ::testing::WithParamInterface<bool> {};

TEST_P(ToolsMaskSecret, TheAccessCodeStaysOutOfTracesTheMessageLogAndTheWindow) {
    const bool refused = GetParam();
    TTraceViewer::Get().Take(); // lines of earlier tests
    Start(refused ? With(DeviceState, {"--refuse", "2:900"}) : DeviceState);
    RecordMessages();
    const std::string opened = "02 06 03 84 ** ** ", ended = "02 06 03 84 00 00 ";
    std::vector<std::pair<std::vector<std::string_view>, std::string>> expected = {
        {{"mb tx 6, 900", opened}, "the access code's frame"}};
    if (refused)
        expected.push_back({{"modbus error : tx : ", opened}, "the refusal names the frame"});
    else {
        expected.push_back({{"mb rx", opened}, "the echo"});
        expected.push_back({{"mb tx 6, 900", ended}, "the access end"});
    }
    const auto allTraced = [&] {
        return std::all_of(expected.begin(), expected.end(), [&](const auto& e) { return Traced(e.first); });
    };
    // The viewer drops lines while its queue is full (a trace never waits): a run that lacks one
    // is followed by another, and every run is checked.
    std::vector<std::string> shown;
    for (int run = 0; run < TraceRuns && (run == 0 || !allTraced()); ++run) {
        std::optional<TMsgBoxAnswer> notice;
        if (refused)
            notice.emplace();
        DriveModal(
            "frmUserGroup", [&] { Hub.UnitMenu(1, utMask); },
            [&](QWidget* w) {
                if (refused)
                    ASSERT_TRUE(notice->Wait());
                else
                    ASSERT_TRUE(Rests(w));
                const std::vector<std::string> texts = WindowTexts(w);
                EXPECT_GT(texts.size(), 10u) << "the grid's cells were read";
                shown.insert(shown.end(), texts.begin(), texts.end());
            });
    }
    const std::vector<std::string> served = Unit2Log();
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(served.front(), refused ? "f=6 a=900 n=1 refused" : "f=6 a=900 n=1 open");

    Traced({});
    for (const TTraceLine& line : Lines)
        EXPECT_FALSE(HoldsAccessCode(line.Raw)) << line.Raw;
    for (const std::string& record : Log.Records())
        EXPECT_FALSE(HoldsAccessCode(record)) << record;
    for (const std::string& text : shown)
        EXPECT_FALSE(HoldsAccessCode(text)) << text;
    for (const auto& [parts, what] : expected)
        EXPECT_TRUE(Traced(parts)) << what;
    if (refused) {
        EXPECT_TRUE(Log.Saw("tx : 00 ")) << Log.All();
        EXPECT_TRUE(Log.Saw(opened)) << Log.All();
    }
}

INSTANTIATE_TEST_SUITE_P(AccessCode, ToolsMaskSecret, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Refused" : "Accepted"; });

// The access code written through each kind of port: the TCP/IP port as client and as server (a
// server traces every byte it receives) and the RS-232 port, unit 2 alone on the line. No trace line,
// message-log record or text of the mask window holds the code; the server traces the secret
// request's reply by its length, and the access end's reply as it is.
enum class TAccessLine { TcpClient, TcpServer, Rs232 };

class AccessCodeTrace : public ToolsMask, public ::testing::WithParamInterface<TAccessLine> {
protected:
    void StartLine() {
        switch (GetParam()) {
        case TAccessLine::TcpClient:
            Slave = std::make_unique<TToolSlave>(DeviceState);
            ASSERT_TRUE(Slave->Ready());
            ASSERT_TRUE(Hub.Start(Slave->Port(), {2}, ToolDeviceFile, KoreanTexts));
            break;
        case TAccessLine::TcpServer: {
            const int port = FreeLoopbackPort();
            ASSERT_TRUE(Hub.LoadServer(port));
            // The slave connects once the server listens; the units are checked once the port's
            // message log says it is accepted (a trace line may be dropped, a message is not).
            TPinDevice log(pcmMessageLog, nullptr, nullptr, {}, 0, &Log.Sender);
            PinzSendCommand(Hub.Port, log);
            ASSERT_TRUE(Hub.Attach({2}, ToolDeviceFile, KoreanTexts, [&] {
                Slave = std::make_unique<TToolSlave>(With(DeviceState, {"--connect", std::to_string(port)}));
                return Slave->Ready() &&
                       WaitForEvents([&] { return Log.Saw("TCP/IP Server client accepted : 127.0.0.1"); }, 10000);
            }));
            break;
        }
        case TAccessLine::Rs232:
            Pair = std::make_unique<TSerialPair>();
            Slave = std::make_unique<TToolSlave>(With(DeviceState, {"--rtu", Pair->A()}));
            ASSERT_TRUE(Slave->Ready());
            ASSERT_TRUE(Hub.LoadSerial(Pair->B()));
            ASSERT_TRUE(Hub.Attach({2}, ToolDeviceFile, KoreanTexts, {}));
            break;
        }
    }
    std::unique_ptr<TSerialPair> Pair; // before the slave and the hub that use its lines
};

TEST_P(AccessCodeTrace, NoTraceLogOrWindowHoldsTheCode) {
    TTraceViewer::Get().Take(); // lines of earlier tests
    StartLine();
    RecordMessages();
    std::vector<std::pair<std::string, std::string>> expected = {
        {"02 06 03 84 ** ** ", "the master's dump of the access code's frame"}};
    if (GetParam() == TAccessLine::TcpServer) {
        expected.push_back({"TCP/IP Rx 12 : (secret)", "the echo of the access code"});
        expected.push_back({"TCP/IP Rx 12 : 00 ", "other replies as they came"});
        expected.push_back({"02 06 03 84 00 00 ", "the echo of the access end"});
    }
    const auto allTraced = [&] {
        return std::all_of(expected.begin(), expected.end(),
                           [&](const auto& e) { return Traced({e.first}); });
    };
    // The viewer drops lines while its queue is full (a trace never waits), so on a loaded machine
    // a run can lack a line it traced: the window is opened again then, and every run is checked.
    std::vector<std::string> shown;
    for (int run = 0; run < TraceRuns && (run == 0 || !allTraced()); ++run)
        DriveModal(
            "frmUserGroup", [&] { Hub.UnitMenu(0, utMask); },
            [&](QWidget* w) {
                ASSERT_TRUE(Rests(w));
                const std::vector<std::string> texts = WindowTexts(w);
                EXPECT_GT(texts.size(), 10u) << "the grid's cells were read";
                shown.insert(shown.end(), texts.begin(), texts.end());
            });
    const std::vector<std::string> served = Unit2Log();
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(served.front(), "f=6 a=900 n=1 open");
    EXPECT_EQ(served.back(), "f=6 a=900 n=1 close");
    Traced({});
    for (const TTraceLine& line : Lines)
        EXPECT_FALSE(HoldsAccessCode(line.Raw)) << line.Raw;
    for (const std::string& record : Log.Records())
        EXPECT_FALSE(HoldsAccessCode(record)) << record;
    for (const std::string& text : shown)
        EXPECT_FALSE(HoldsAccessCode(text)) << text;
    for (const auto& [text, what] : expected)
        EXPECT_TRUE(Traced({text})) << what;
}

INSTANTIATE_TEST_SUITE_P(Ports, AccessCodeTrace,
                         ::testing::Values(TAccessLine::TcpClient, TAccessLine::TcpServer,
                                           TAccessLine::Rs232),
                         [](const auto& info) {
                             switch (info.param) {
                             case TAccessLine::TcpClient:
                                 return "TcpClient";
                             case TAccessLine::TcpServer:
                                 return "TcpServer";
                             default:
                                 return "Rs232";
                             }
                         });

TEST_F(ToolsMask, UserGroupListsKnownCodesByPriorityAndWritesItsRegisters) {
    Start(DeviceState);
    DriveModal(
        "frmUserGroup", [&] { Hub.UnitMenu(1, utUserGroup); },
        [&](QWidget* w) {
            auto* form = static_cast<TfrmUserGroup*>(w);
            ASSERT_TRUE(Rests(w));
            EXPECT_EQ(Unit2Log(), (std::vector<std::string>{"f=6 a=900 n=1 open", "f=3 a=950 n=3 ok",
                                                            "f=6 a=900 n=1 close"}));
            // 12, 0, 7: the items of 12 (priority 1) and 7 (priority 2); the 0 adds nothing.
            EXPECT_EQ(form->Users().List(), (std::vector<int>{2, 1}));
            EXPECT_EQ(User(2).Checked, 1);
            EXPECT_EQ(User(2).PrevChecked, 1);

            auto* grid = w->findChild<QTreeView*>("vstUser");
            ASSERT_NE(grid, nullptr);
            DoubleClick(grid, Cell(grid, 4, 0)); // Ramp, priority 3
            EXPECT_EQ(form->Users().List(), (std::vector<int>{2, 1, 3}));
            DoubleClick(grid, Cell(grid, 2, 2)); // the list is full
            EXPECT_EQ(form->Users().List().size(), 3u);
            EXPECT_EQ(User(5).Checked, 0);
            w->grab().save(QString::fromStdString(ScreenshotPath("tools_user_group.png")));

            const size_t before = Unit2Log().size();
            TMsgBoxAnswer written;
            w->findChild<QPushButton*>("btnWriteConfig")->click();
            ASSERT_TRUE(written.Wait());
            EXPECT_EQ(written.Seen.Text, QString::fromUtf8("사용자 그룹을 썼습니다."));
            EXPECT_EQ(Unit2Log(before), (std::vector<std::string>{"f=6 a=900 n=1 open", "f=16 a=950 n=3 ok",
                                                                  "f=6 a=900 n=1 close"}));
            EXPECT_EQ(Slave->Registers(2, 950, 3), (std::vector<uint16_t>{12, 7, 20}));
        });
}

} // namespace
