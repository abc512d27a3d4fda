// The KTR-9A/9B simulator on the wire and in motion: tables of command texts and their reply lines
// over loopback TCP and a socat pty pair, drives and their end states on the manual clock, a program
// written step by step and run, and the control socket's state, signals, faults and log.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>
#include <sys/stat.h>

#include "Ktr9SimPeers.h"

// The file's names stay its own in the unity build.
namespace ktr9sim {
namespace {

// An array of 0/1 of the state as bits, element i bit i.
int Bits(const QJsonValue& array) {
    // Element 0 is the lowest bit, so [0,1,0,1] gives 2 + 8 = 10. A missing key or a value that is
    // no array converts to an empty array and gives 0, the same as an array of zeros.
    int bits = 0;
    const QJsonArray items = array.toArray();
    for (int i = 0; i < items.size(); ++i)
        bits |= items[i].toInt() ? 1 << i : 0;
    return bits;
}

// Values of the err array as Bits packs it: element 0 is 1, element 2 is 4, element 4 is 16.
// Element 3, which Limit- sets, has no name here and stands as 8 in the drives table.
enum : int { erSoftPlus = 1, erHardPlus = 4, erAlarm = 16, erEmg = 32, erProgram = 64 };

// Sends each line and expects its reply; the conversation goes to the kept file.
struct TConversation {
    // Held by reference, so the client must outlive the conversation.
    TLineClient& Client;
    std::vector<std::string> Kept;

    std::string Ask(const std::string& command) {
        const std::optional<std::string> reply = Client.Ask(command);
        Kept.push_back(command + "  ->  " + (reply ? *reply : std::string("(no reply)")));
        // A missing reply becomes a text that no expected reply equals, so the comparison fails
        // with a readable message instead of reading an empty optional.
        return reply.value_or("(no reply)");
    }
};

// Advances the manual clock in steps until the axis state satisfies the test; false when the
// bound passes first.
bool ClockUntil(TKtr9Sim& sim, const char* axis, const std::function<bool(const QJsonObject&)>& test,
                int stepMs = 10, int boundMs = 60000) {
    // The state is tested before the clock first moves, so a condition that already holds costs no
    // time. The bound is simulated time, not waiting time. The hit may come up to stepMs - 1 ms
    // late, so callers who go on counting milliseconds from it pass a step of 1.
    for (int t = 0; t <= boundMs; t += stepMs) {
        if (test(sim.Axis(axis)))
            return true;
        if (!sim.Control().Clock(stepMs))
            return false;
    }
    return false;
}

class Ktr9SimWire : public testing::TestWithParam<TKtr9Sim::TLine> {};

// The register texts of an IXR reply stand where the reply decoding reads them: the axis at
// position 5, the register at 6-7, the eight digits at 10-17.
void ExpectIxrLayout(const std::string& reply, char axis, const std::string& reg, const std::string& digits) {
    // A failed ASSERT returns from this helper only, not from the test. It has to come first,
    // since substr throws when its start lies beyond the end of a short reply. The indexes below
    // count from 0, so position 5 is reply[4].
    ASSERT_EQ(reply.size(), 17u) << reply;
    EXPECT_EQ(reply.substr(0, 3), "IXR");
    EXPECT_EQ(reply[4], axis) << reply;
    EXPECT_EQ(reply.substr(5, 2), reg) << reply;
    EXPECT_EQ(reply.substr(9, 8), digits) << reply;
}

TEST_P(Ktr9SimWire, CommandsAndTheirRepliesOnBothModels) {
    TKtr9Sim sim(GetParam(), "KTR-9B");
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());
    TConversation talk{*client, {}};

    struct TCase {
        const char* Command;
        std::string Reply; // the whole line, or its beginning when Prefix
        bool Prefix = false;
    };
    // On the tty TKtr9Sim passes 115200 itself because no extra options are given; over TCP no
    // line options are passed and the simulator reports 38400.
    const std::string sci = GetParam() == TKtr9Sim::TLine::Tcp ? "SCI 38400,8,N,1" : "SCI 115200,8,N,1";
    // The rows share one simulator and run in order, so a row may rest on those before it. IHS
    // XE8,1F40 leaves register 74 at 00640064 until SET X takes it over as 00641F40. OUT 0605 is
    // why STA later shows 05 for X and 06 for Y: the low byte belongs to X, the high byte to Y.
    // The refused rows come after that, and reading X72 once more shows that they left 00008001
    // alone.
    const TCase cases[] = {
        {"VER", "VER KTR9-V0103-2-000020"},
        {"SCI", sci},
        {"IXR X06", "IXR X06, FFFFFFFF"}, // an empty step
        {"IXS X5,4D0003E8", "IXS OK"},
        {"IXR X05", "IXR X05, 4D0003E8"},
        {"IXS YA,F1000000", "IXS OK"},
        {"IXR Y0A", "IXR Y0A, F1000000"},
        {"IHS XE8,1F40", "IHS OK"},
        {"IXR X74", "IXR X74, 00640064"}, // written, not yet taken over
        {"SET X", "SET OK"},
        {"IXR X74", "IXR X74, 00641F40"}, // E9 high, E8 low
        {"IHS XE4,8001", "IHS OK"},
        {"SET X", "SET OK"},
        {"IXR X72", "IXR X72, 00008001"},
        {"IXS X7B,FFFFFFFB", "IXS OK"},
        {"IXR X7B", "IXR X7B, FFFFFFFB"},
        {"IXS X79,11170", "IXS OK"},
        {"IXR X79", "IXR X79, 00011170"},
        {"IXR X75", "IXR X75, 03E80064"}, // DriveSpeed1 high, StartSpeed low
        {"IHS YEF,0BB8", "IHS OK"},
        {"SET Y", "SET OK"},
        {"IXR Y77", "IXR Y77, 0BB81F40"}, // EF high, EE low
        {"IXR X77", "IXR X77, 07D01F40"}, // the other axis keeps its own
        {"IXR Y7F", "IXR Y7F, 00000001"},
        {"SPD 1000,2000,", "SPD OK"},
        {"SSM XY3", "SSM OK"},
        {"OUT 0605", "OUT OK"},
        {"CLL XY", "CLL OK"},
        {"PSP X", "PSP OK"},
        {"EDP XY0A", "EDP OK"},
        {"OGE Y", "OGE OK"},
        {"STA", "STA 0000 X 000500 000000 00000000 FF Y 000600 000000 00000000 FF"},
        // The error line begins with the mnemonic and changes nothing.
        {"IXR X40", "IXR ERR", true},
        {"IXR x72", "IXR ERR", true},
        {"IHS XE5,0001", "IHS ERR", true},
        {"IHS XE8,10000", "IHS ERR", true},
        {"IXS X40,00000000", "IXS ERR", true},
        {"IXS X3,", "IXS ERR", true},
        {"PRG X40", "PRG ERR", true},
        {"PRG X1", "PRG ERR", true},
        {"SPD 0,", "SPD ERR", true},
        {"SPD 1000,2000,3000", "SPD ERR", true},
        {"PAB 12a,0", "PAB ERR", true},
        {"PIC -8388609,", "PIC ERR", true},
        {"JOG Z", "JOG ERR", true},
        {"JOG YX", "JOG ERR", true},
        {"SSM X5", "SSM ERR", true},
        {"OUT 12", "OUT ERR", true},
        {"RST X", "RST ERR", true},
        {"FOO X", "FOO ERR", true},
        {"ver", "ver ERR", true},
        {"IXR X72", "IXR X72, 00008001"},
        {"IXR X40", "IXR ERR no register 40"},
    };
    for (const TCase& c : cases) {
        const std::string reply = talk.Ask(c.Command);
        // A prefix row compares only as many characters as it gives, so the wording after ERR is
        // left free.
        if (c.Prefix)
            EXPECT_EQ(reply.substr(0, std::string(c.Reply).size()), c.Reply) << c.Command << " -> " << reply;
        else
            EXPECT_EQ(reply, c.Reply) << c.Command;
    }
    ExpectIxrLayout(talk.Ask("IXR X05"), 'X', "05", "4D0003E8");
    // Y7B was not written above, so it still has its power-on value: FF800000 is -8388608 in two's
    // complement. The refused PIC -8388609 in the table is one below that.
    ExpectIxrLayout(talk.Ask("IXR Y7B"), 'Y', "7B", "FF800000");
    // The 22nd character and the third hyphen piece both name two axes.
    const std::string version = talk.Ask("VER");
    EXPECT_EQ(version[21], '2');
    EXPECT_EQ(version.substr(15, 1), "2");

    // A text of two commands gets two replies; a line beyond the bound is dropped without one.
    client->Write("SPD 500,\rSTO X\r");
    // Both replies may arrive in one read; the second then waits in the client's buffer for the
    // next call.
    EXPECT_EQ(client->Line().value_or(""), "SPD OK");
    EXPECT_EQ(client->Line().value_or(""), "STO OK");
    client->Write(std::string(300, 'A') + "\r");
    // Replies carry no number that ties them to a command, so an answer to the long line would be
    // read here in place of VER's.
    EXPECT_EQ(talk.Ask("VER"), "VER KTR9-V0103-2-000020") << "the long line had no reply";
    KeepKtr9File(std::string("wire_ktr9b_") + (GetParam() == TKtr9Sim::TLine::Tcp ? "tcp" : "tty") + ".txt",
                 talk.Kept);
}

TEST_P(Ktr9SimWire, AOneAxisControllerRefusesTheYAxisAndIgnoresTheYPlaceOfItsLists) {
    TKtr9Sim sim(GetParam(), "KTR-9A");
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());
    TConversation talk{*client, {}};
    struct TCase {
        const char* Command;
        const char* Reply;
    };
    // On one axis a list with both places is accepted and its Y part dropped, but a list with only
    // the Y place is refused: SPD 800,900 gives OK and SPD ,500 an error. OUT 0701 likewise leaves
    // just the 01 for X, which STA shows as 000100. PIC 0,500 asks X for no distance, so the
    // counters in STA stay at zero.
    const TCase cases[] = {
        {"VER", "VER KTR9-V0103-1-000010"},
        {"IXR Y72", "IXR ERR no axis Y on a KTR-9A"},
        {"IXS Y0,DF000000", "IXS ERR no axis Y on a KTR-9A"},
        {"JOG XY", "JOG ERR no axis Y on a KTR-9A"},
        {"SPD ,500", "SPD ERR no axis Y on a KTR-9A"},
        {"STO Y", "STO ERR no axis Y on a KTR-9A"},
        {"PRG XY00", "PRG ERR no axis Y on a KTR-9A"},
        {"SPD 800,900", "SPD OK"},
        {"OUT 0701", "OUT OK"},
        {"PIC 0,500", "PIC OK"},
        {"STA", "STA 0000 X 000100 000000 00000000 FF"},
        {"IXR X72", "IXR X72, 00000000"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(talk.Ask(c.Command), c.Reply) << c.Command;
    const std::string version = talk.Ask("VER");
    EXPECT_EQ(version[21], '1');
    // 800 comes from the accepted SPD 800,900; the refused SPD ,500 before it left nothing behind.
    EXPECT_EQ(sim.Axis("X").value("drive").toInt(), 800);
    EXPECT_FALSE(sim.Control().State().contains("Y"));
    KeepKtr9File(std::string("wire_ktr9a_") + (GetParam() == TKtr9Sim::TLine::Tcp ? "tcp" : "tty") + ".txt",
                 talk.Kept);
}

// Each TEST_P above runs once per line, with Tcp or Tty as the end of its name.
INSTANTIATE_TEST_SUITE_P(Lines, Ktr9SimWire, testing::Values(TKtr9Sim::TLine::Tcp, TKtr9Sim::TLine::Tty),
                         Ktr9LineName<testing::TestParamInfo<TKtr9Sim::TLine>>);

TEST(Ktr9SimWire, TheCommunicationSettingIsTheLinesOwnAndOnlyLoopbackIsServed) {
    // The extra options keep TKtr9Sim from adding its own 115200, so the reply to SCI shows these
    // settings: 19200 baud, even parity as E, two stop bits.
    TKtr9Sim sim(TKtr9Sim::TLine::Tty, "KTR-9B", true,
                 {"--baud", "19200", "--parity", "even", "--stop", "2"});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    EXPECT_EQ(client->Ask("SCI").value_or(""), "SCI 19200,8,E,2");

    struct stat info {};
    ASSERT_EQ(stat(sim.ControlPath().c_str(), &info), 0);
    // The mask leaves the permission bits alone, since st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the control socket is the user's only";

    struct TCase {
        std::vector<std::string> Args;
        const char* Says;
    };
    // Each list breaks one rule: an address other than loopback, an unknown model, and a baud rate
    // given together with --tcp.
    const TCase refused[] = {
        {{"--tcp", "0.0.0.0:0"}, "127.0.0.1 only"},
        {{"--tcp", "0", "--model", "KTR-9C"}, "--model wants KTR-9A or KTR-9B"},
        {{"--tcp", "0", "--baud", "9600"}, "belong to --tty"},
    };
    for (const TCase& c : refused) {
        std::vector<std::string> argv = {QV_SIM_KTR9};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        const TSimRun run = RunToEnd(argv);
        // The status and the message are both checked, so a process that ends for another reason
        // doesn't pass as a refusal.
        EXPECT_EQ(run.Status, 2) << c.Says;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
}

// ---- motion on the manual clock

// One phase of a drive: commands on the wire (each answered with its mnemonic and OK), signals on
// the control socket, the clock advanced, then the state of the axes.
struct TExpect {
    // An empty optional is not compared, so a phase names only the fields it is about. Err = 0 is
    // therefore a real check that no error bit is set, unlike leaving Err out.
    std::optional<int> Pos = {}, Speed = {}, Err = {};
    std::optional<bool> Moving = {}, Home = {};
};
// The loop below sends Control before Wire although Wire stands first here. The signals of a phase
// are thus already in force when its commands arrive.
struct TPhase {
    std::vector<std::string> Wire;
    std::vector<std::string> Control;
    int ClockMs = 0;
    TExpect X, Y;
};
struct TDrive {
    const char* What;
    std::vector<TPhase> Phases;
};

void ExpectAxis(const QJsonObject& axis, const TExpect& e, const std::string& where) {
    if (e.Pos) {
        EXPECT_EQ(axis.value("pos").toInt(), *e.Pos) << where;
    }
    if (e.Speed) {
        EXPECT_EQ(axis.value("speed").toInt(), *e.Speed) << where;
    }
    if (e.Err) {
        EXPECT_EQ(Bits(axis.value("err")), *e.Err) << where;
    }
    if (e.Moving) {
        EXPECT_EQ(axis.value("moving").toBool(), *e.Moving) << where;
    }
    if (e.Home) {
        EXPECT_EQ(axis.value("home").toBool(), *e.Home) << where;
    }
}

TEST(Ktr9SimMotion, DrivesAndTheirEndStates) {
    // With the power-on registers (start speed 100, acceleration and deceleration rates 100,
    // multiplier 1) the speed changes by 1 pulse/s each millisecond: 900 ms from 100 to 1000.
    const TDrive drives[] = {
        {"a jog ramps to 1000 pulses/s and STO brings it to rest",
         {{{"SPD 1000,", "JOG X"}, {}, 899, {.Speed = 999, .Moving = true}, {.Moving = false}},
          {{}, {}, 1, {.Pos = 495, .Speed = 1000}, {}},
          {{"STO X"}, {}, 899, {.Speed = 101, .Moving = true}, {}},
          {{}, {}, 1, {.Pos = 990, .Speed = 0, .Moving = false}, {}}}},
        {"PAB and PIC end exactly on their targets",
         {{{"SPD 700,", "PAB 1200,0"}, {}, 5000, {.Pos = 1200, .Moving = false}, {.Pos = 0}},
          {{"PIC -200,0"}, {}, 5000, {.Pos = 1000, .Moving = false}, {.Pos = 0}},
          {{"PAB ,-333"}, {}, 5000, {.Pos = 1000}, {.Pos = -333, .Moving = false}},
          {{"PAB 1000,-333"}, {}, 0, {.Pos = 1000, .Moving = false}, {.Pos = -333, .Moving = false}}}},
        {"a drive into an active Limit+ stops at once, a drive away runs",
         {{{"JOG X"}, {"set X.Limit+ 1"}, 0, {.Err = erHardPlus, .Moving = false}, {}},
          {{"JOG -X"}, {}, 100, {.Moving = true}, {}},
          {{"STO X", "RST", "JOG -X"},
           {"set X.Limit+ 0", "set X.Limit- 1"},
           0,
           {.Err = 8, .Moving = false},
           {}}}},
        {"a limit that comes on during a jog stops the axis at once",
         {{{"JOG Y"}, {}, 200, {}, {.Moving = true}},
          {{}, {"set Y.Limit+ 1"}, 0, {}, {.Err = erHardPlus, .Moving = false}}}},
        {"with SoftwareLimit on and 7A = 5000 a jog stops at 5000",
         {{{"IHS XE4,2000", "SET X", "IXS X7A,1388", "SPD 3000,", "JOG X"},
           {},
           10000,
           {.Pos = 5000, .Err = erSoftPlus, .Moving = false},
           {}},
          {{"JOG X"}, {}, 10, {.Pos = 5000, .Moving = false}, {}},
          {{"JOG -X"}, {}, 10, {.Moving = true}, {}}}},
        {"EMG stops both axes; ALARM and EMG hold them until RST",
         {{{"SPD 1000,1000,", "JOG XY"}, {}, 100, {.Moving = true}, {.Moving = true}},
          {{}, {"set Y.EMG 1"}, 0, {.Err = erEmg, .Moving = false}, {.Err = erEmg, .Moving = false}},
          {{"JOG X"}, {"set Y.EMG 0"}, 100, {.Err = erEmg, .Moving = false}, {}},
          {{"RST", "JOG X"}, {}, 100, {.Err = 0, .Moving = true}, {.Err = 0}},
          {{},
           {"set X.Alarm 1", "set X.Alarm 0"},
           0,
           {.Err = erAlarm, .Moving = false},
           {.Err = 0, .Moving = false}},
          {{"JOG Y"}, {}, 100, {.Err = erAlarm}, {.Moving = true}}}},
        {"SPD during a jog is its new drive speed",
         {{{"SPD 1000,", "JOG X"}, {}, 900, {.Speed = 1000}, {}},
          {{"SPD 500,"}, {}, 500, {.Speed = 500, .Moving = true}, {}},
          {{"SSM X2"}, {}, 1500, {.Speed = 2000, .Moving = true}, {}}}},
        {"CLL and CLR clear the logical and the real counter",
         {{{"PAB 300,"}, {}, 3000, {.Pos = 300}, {}}, {{"CLL X"}, {}, 0, {.Pos = 0}, {}}}},
        {"a home search from 500 runs with HOM on and ends at 0",
         {{{"PAB 500,"}, {}, 5000, {.Pos = 500}, {}},
          {{"HOM X"}, {}, 100, {.Moving = true, .Home = true}, {.Home = false}},
          {{}, {}, 20000, {.Pos = 0, .Err = 0, .Moving = false, .Home = false}, {}}}},
        {"OGE ends the home search early",
         {{{"PAB 500,", "IXS X79,64"}, {}, 5000, {.Pos = 500}, {}},
          {{"HOM X"}, {}, 50, {.Home = true}, {}},
          {{"OGE X"}, {}, 3000, {.Err = 0, .Moving = false, .Home = false}, {}}}},
    };
    for (const TDrive& d : drives) {
        // A new simulator for each drive, so that it starts from power-on registers and counters
        // at 0. The phases within a drive build on each other.
        TKtr9Sim sim(TKtr9Sim::TLine::Tcp, "KTR-9B");
        ASSERT_TRUE(sim.Ready()) << d.What;
        auto client = sim.Client();
        TConversation talk{*client, {}};
        int n = 0;
        for (const TPhase& p : d.Phases) {
            const std::string where = std::string(d.What) + ", phase " + std::to_string(++n);
            // Signals go first: with Limit+ already on, the JOG X that follows never sets the axis
            // moving.
            for (const std::string& c : p.Control)
                EXPECT_EQ(sim.Control().Command(c), "ok") << where << ": " << c;
            // OK tells only that the command was taken. JOG X into an active Limit+ or under a
            // held EMG is answered JOG OK as well, so whether the axis runs is read from the state
            // below.
            for (const std::string& w : p.Wire)
                EXPECT_EQ(talk.Ask(w), w.substr(0, 3) + " OK") << where;
            // With 0 ms the state is read without any simulated time passing, which is how the
            // stops by limit and EMG are shown to be immediate rather than ramped.
            if (p.ClockMs > 0) {
                ASSERT_TRUE(sim.Control().Clock(p.ClockMs)) << where;
            }
            ExpectAxis(sim.Axis("X"), p.X, where + ", X");
            ExpectAxis(sim.Axis("Y"), p.Y, where + ", Y");
        }
    }
}

TEST(Ktr9SimMotion, CountersHomeOffsetAndTheOgeStopAreTheirOwn) {
    TKtr9Sim sim(TKtr9Sim::TLine::Tcp, "KTR-9A");
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    EXPECT_EQ(client->Ask("PAB 300,").value_or(""), "PAB OK");
    ASSERT_TRUE(sim.Control().Clock(3000));
    EXPECT_EQ(client->Ask("CLL X").value_or(""), "CLL OK");
    QJsonObject x = sim.Axis("X");
    // After CLL the logical counter reads 0 while the real one still reads 300. The single drive
    // about CLL in the table above does not look at the real counter, so the difference is checked
    // here.
    EXPECT_EQ(x.value("pos").toInt(), 0);
    EXPECT_EQ(x.value("real").toInt(), 300) << "CLL leaves the real counter";
    EXPECT_EQ(client->Ask("CLR X").value_or(""), "CLR OK");
    EXPECT_EQ(sim.Axis("X").value("real").toInt(), 0);

    // Offset 100: after the search both counters read 0 a hundred pulses above the dog's edge.
    EXPECT_EQ(client->Ask("IXS X79,64").value_or(""), "IXS OK");
    EXPECT_EQ(client->Ask("HOM X").value_or(""), "HOM OK");
    EXPECT_EQ(client->Ask("JOG X").value_or(""), "JOG ERR busy") << "a searching axis takes no drive";
    // HOM must have switched home on before this call, because ClockUntil tests the state before
    // it advances the clock. The refused JOG just above has shown the search to be under way.
    EXPECT_TRUE(ClockUntil(sim, "X", [](const QJsonObject& a) { return !a.value("home").toBool(); }));
    x = sim.Axis("X");
    EXPECT_EQ(x.value("pos").toInt(), 0);
    EXPECT_EQ(x.value("real").toInt(), 0);
    EXPECT_EQ(x.value("sensor").toInt(), 0) << "it rests off the dog";

    // OGE during the search: it slows down and rests where it is, without the zero.
    EXPECT_EQ(client->Ask("PAB 400,").value_or(""), "PAB OK");
    ASSERT_TRUE(sim.Control().Clock(5000));
    EXPECT_EQ(client->Ask("HOM X").value_or(""), "HOM OK");
    // Long enough for the search to set off downwards from 400, too short for it to reach the dog.
    ASSERT_TRUE(sim.Control().Clock(40));
    EXPECT_EQ(client->Ask("OGE X").value_or(""), "OGE OK");
    EXPECT_TRUE(ClockUntil(sim, "X", [](const QJsonObject& a) { return !a.value("moving").toBool(); }));
    x = sim.Axis("X");
    EXPECT_FALSE(x.value("home").toBool());
    // Above 300 shows that the axis stopped early and its counter was not zeroed; below 400 shows
    // that the search had begun to move.
    EXPECT_GT(x.value("pos").toInt(), 300);
    EXPECT_LT(x.value("pos").toInt(), 400);

    // A held home sensor is the dog wherever the axis stands.
    EXPECT_EQ(sim.Control().Command("set X.Home 1"), "ok");
    EXPECT_EQ(client->Ask("HOM X").value_or(""), "HOM OK");
    // The search can't finish while the signal holds, however long the clock runs; it ends only
    // after the release below, again with the counter at 0.
    ASSERT_TRUE(sim.Control().Clock(2000));
    EXPECT_TRUE(sim.Axis("X").value("home").toBool()) << "it leaves the dog upwards while the sensor holds";
    EXPECT_EQ(sim.Control().Command("set X.Home 0"), "ok");
    EXPECT_TRUE(ClockUntil(sim, "X", [](const QJsonObject& a) { return !a.value("home").toBool(); }));
    EXPECT_EQ(sim.Axis("X").value("pos").toInt(), 0);
}

// ---- programs

TEST(Ktr9SimProgram, AProgramWrittenStepByStepRunsPausesResumesAndEnds) {
    TKtr9Sim sim(TKtr9Sim::TLine::Tcp, "KTR-9B");
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    TConversation talk{*client, {}};
    // In the move steps the last six digits are the distance or target in 24-bit two's complement:
    // 0003E8 is 1000 and FFFF9C is -100. TIM has its milliseconds there, 0001F4 being 500, and JMP
    // its step number. REP's count stands in the two digits right after the code.
    const char* const steps[] = {
        "IXS X0,030003E8", // ABS 1000, speed level 1
        "IXS X1,C80001F4", // TIM 500 ms
        "IXS X2,C3800000", // OUT port 0 on
        "IXS X3,C6020000", // REP 2
        "IXS X4,02FFFF9C", // INC -100, speed level 1
        "IXS X5,C7000000", // RPE
        "IXS X6,C5000008", // JMP 8
        "IXS X7,C3000000", // OUT port 0 off: jumped over
        "IXS X8,DF000000", // END
    };
    for (const char* s : steps)
        EXPECT_EQ(talk.Ask(s), "IXS OK") << s;
    const std::string stored = sim.Control().Command("prog X");
    // Nine steps of eight digits and a blank each, less the last blank, make 80 characters.
    EXPECT_EQ(stored.substr(0, 9 * 9 - 1),
              "030003E8 C80001F4 C3800000 C6020000 02FFFF9C C7000000 C5000008 C3000000 DF000000");
    // The answer lists all 64 steps, written or not: 64 times 9 less the last blank is 575
    // characters.
    EXPECT_EQ(stored.size(), 64u * 9 - 1);

    // Asks for the state anew at each call, so its result holds for the clock as it stands then.
    const auto step = [&sim] { return sim.Axis("X").value("step").toInt(); };
    EXPECT_EQ(talk.Ask("PRG X00"), "PRG OK");
    EXPECT_EQ(step(), 0);
    EXPECT_TRUE(sim.Axis("X").value("run").toBool());
    EXPECT_EQ(talk.Ask("PRG X00"), "PRG ERR busy");
    // Steps of 1 ms stop the clock in the very millisecond in which TIM begins. With the default
    // of 10 the timer could already have run up to 9 ms, and the split into 200 and 300 below
    // would not hold.
    EXPECT_TRUE(ClockUntil(
        sim, "X", [](const QJsonObject& a) { return a.value("step").toInt() == 1; }, 1));
    EXPECT_EQ(sim.Axis("X").value("pos").toInt(), 1000) << "TIM follows the move's end";
    ASSERT_TRUE(sim.Control().Clock(200));
    EXPECT_EQ(talk.Ask("PSP X"), "PSP OK");
    ASSERT_TRUE(sim.Control().Clock(5000));
    QJsonObject x = sim.Axis("X");
    EXPECT_EQ(x.value("step").toInt(), 1) << "PSP holds the timer";
    EXPECT_TRUE(x.value("pause").toBool());
    // Out0 is still off because step 2 lies behind the held timer.
    EXPECT_EQ(Bits(x.value("out")) & 1, 0);
    EXPECT_EQ(talk.Ask("PRS X00"), "PRS OK");
    ASSERT_TRUE(sim.Control().Clock(299));
    EXPECT_EQ(step(), 1) << "the 500 ms of TIM: 200 before the pause, 300 after";
    // The 500th millisecond of TIM. OUT, REP and the start of INC all fall into it, so the step
    // goes from 1 straight to 4.
    ASSERT_TRUE(sim.Control().Clock(1));
    EXPECT_EQ(step(), 4) << "OUT and REP take no time";
    EXPECT_EQ(Bits(sim.Axis("X").value("out")) & 1, 1) << "Out0 switched on";

    // PSP during a move: it slows down, and PRS makes the rest of the way.
    ASSERT_TRUE(sim.Control().Clock(30));
    EXPECT_EQ(talk.Ask("PSP X"), "PSP OK");
    ASSERT_TRUE(sim.Control().Clock(2000));
    x = sim.Axis("X");
    EXPECT_FALSE(x.value("moving").toBool());
    EXPECT_EQ(x.value("step").toInt(), 4);
    // The 30 ms of ramp and the slowing down cover only a few of INC's 100 pulses, so a value
    // above 900 shows that the move was broken off on its way and not finished.
    EXPECT_GT(x.value("pos").toInt(), 900);
    EXPECT_EQ(talk.Ask("PRS X00"), "PRS OK");
    // The target has to be caught in its own millisecond. At 900 the second pass of INC starts at
    // once, and a clock step of 10 ms could find the axis already below 900.
    EXPECT_TRUE(ClockUntil(
        sim, "X", [](const QJsonObject& a) { return a.value("pos").toInt() == 900; }, 1));
    EXPECT_EQ(step(), 4) << "RPE went back to the INC for its second pass";
    EXPECT_TRUE(ClockUntil(sim, "X", [](const QJsonObject& a) { return !a.value("run").toBool(); }));
    x = sim.Axis("X");
    EXPECT_EQ(x.value("pos").toInt(), 800) << "INC ran twice";
    // -1 stands for no program running; 0 would be the first step.
    EXPECT_EQ(x.value("step").toInt(), -1);
    EXPECT_EQ(Bits(x.value("out")) & 1, 1) << "JMP went past the OUT off";
    EXPECT_EQ(Bits(x.value("err")), 0);

    // EDP ends a running program; its move slows down to rest.
    EXPECT_EQ(talk.Ask("PRG X00"), "PRG OK");
    // ABS 1000 sets off from 800. In 100 ms the speed rises from 100 to 200, which is 15 pulses,
    // and slowing down takes about as many, so the axis rests near 830, well short of 1000.
    ASSERT_TRUE(sim.Control().Clock(100));
    EXPECT_EQ(talk.Ask("EDP X00"), "EDP OK");
    x = sim.Axis("X");
    // run goes off with EDP itself while the axis may still be slowing down, so its rest is waited
    // for separately.
    EXPECT_FALSE(x.value("run").toBool());
    EXPECT_EQ(x.value("step").toInt(), -1);
    EXPECT_TRUE(ClockUntil(sim, "X", [](const QJsonObject& a) { return !a.value("moving").toBool(); }));
    EXPECT_LT(sim.Axis("X").value("pos").toInt(), 1000);

    // PST runs one step: TIM, then nothing.
    EXPECT_EQ(talk.Ask("PST X01"), "PST OK");
    // Step 1 is the 500 ms timer: still running at 499, over at 500. Without PST's limit to one
    // step the program would go on to step 2 instead of -1.
    ASSERT_TRUE(sim.Control().Clock(499));
    EXPECT_EQ(step(), 1);
    ASSERT_TRUE(sim.Control().Clock(1));
    EXPECT_EQ(step(), -1);
    KeepKtr9File("program_x.txt", talk.Kept);
}

TEST(Ktr9SimProgram, BothFlagsLevelsTimersAndFaultySteps) {
    TKtr9Sim sim(TKtr9Sim::TLine::Tcp, "KTR-9B");
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    TConversation talk{*client, {}};
    // X: a 50 ms timer, then ABS 400 at level 2 with Both; Y: ABS 400 at level 2 with Both at once.
    for (const char* s :
         {"IXS X0,C8000032", "IXS X1,45000190", "IXS X2,DF000000", "IXS Y0,45000190", "IXS Y1,DF000000"})
        EXPECT_EQ(talk.Ask(s), "IXS OK");
    EXPECT_EQ(talk.Ask("PRG XY00"), "PRG OK");
    // 32 in X's timer step is 50 ms, so X reaches its Both step at 50. The clock stands at 49 here
    // and at 51 after the next advance, one millisecond on each side of the start.
    ASSERT_TRUE(sim.Control().Clock(49));
    EXPECT_FALSE(sim.Axis("Y").value("moving").toBool()) << "Y waits for X's Both step";
    ASSERT_TRUE(sim.Control().Clock(2));
    EXPECT_TRUE(sim.Axis("X").value("moving").toBool());
    EXPECT_TRUE(sim.Axis("Y").value("moving").toBool());
    // Both axes make the same move from 0, so a start even a little apart could show as different
    // positions.
    EXPECT_EQ(sim.Axis("X").value("pos").toInt(), sim.Axis("Y").value("pos").toInt())
        << "they started together";
    EXPECT_TRUE(ClockUntil(sim, "Y", [](const QJsonObject& a) { return !a.value("run").toBool(); }));
    EXPECT_EQ(sim.Axis("Y").value("pos").toInt(), 400);

    // Timer level 1 waits PostTimer1 (100 ms) after the move; the end pulse shows on Out0 for
    // EndPulseWith (100 ms).
    EXPECT_EQ(talk.Ask("IXS X0,2B000000"), "IXS OK"); // ABS 0, level 1, timer 1, end pulse
    EXPECT_EQ(talk.Ask("IXS X1,DF000000"), "IXS OK");
    EXPECT_EQ(talk.Ask("PRG X00"), "PRG OK");
    // PRG must already have set the axis moving, since the first test comes before any clock step.
    // Otherwise this would return at once with X still at 400, and the position check below would
    // fail. The 1 ms step catches the start of the post timer.
    EXPECT_TRUE(ClockUntil(
        sim, "X", [](const QJsonObject& a) { return !a.value("moving").toBool(); }, 1));
    QJsonObject x = sim.Axis("X");
    EXPECT_EQ(x.value("pos").toInt(), 0);
    EXPECT_EQ(x.value("step").toInt(), 0) << "the post timer";
    EXPECT_EQ(Bits(x.value("out")) & 1, 1) << "the end pulse";
    // Exactly the length of both the post timer and the end pulse. Step 1 is END and takes no
    // further time, so the program is over as well.
    ASSERT_TRUE(sim.Control().Clock(100));
    x = sim.Axis("X");
    EXPECT_EQ(x.value("step").toInt(), -1);
    EXPECT_EQ(Bits(x.value("out")) & 1, 0);

    struct TCase {
        const char* What;
        const char* Step0;
        int Err;
    };
    // Each row overwrites step 0 of X. 40 in the JMP step is 64, the first number beyond the steps
    // 0 to 63. The last row ends the program as well but leaves no error bit.
    const TCase faulty[] = {
        {"RPE without REP", "IXS X0,C7000000", erProgram},
        {"JMP beyond step 63", "IXS X0,C5000040", erProgram},
        {"an unknown code", "IXS X0,C9000000", erProgram},
        {"an empty step ends the program", "IXS X0,FFFFFFFF", 0},
    };
    for (const TCase& c : faulty) {
        // Clears the program error of the row before, so that each row, the last one with its 0
        // above all, sees just its own.
        EXPECT_EQ(talk.Ask("RST"), "RST OK");
        EXPECT_EQ(talk.Ask(c.Step0), "IXS OK");
        // Starting is answered OK even for a faulty step; the error shows only when the step is
        // carried out.
        EXPECT_EQ(talk.Ask("PRG X00"), "PRG OK");
        ASSERT_TRUE(sim.Control().Clock(1));
        x = sim.Axis("X");
        EXPECT_FALSE(x.value("run").toBool()) << c.What;
        EXPECT_EQ(Bits(x.value("err")), c.Err) << c.What;
    }
}

// ---- the control socket

TEST(Ktr9SimControl, StateSignalsFaultsAndLog) {
    TKtr9Sim sim(TKtr9Sim::TLine::Tcp, "KTR-9B");
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    // Control dereferences the control client, which the Ready check above has shown to exist.
    TControlClient& control = sim.Control();

    struct TSet {
        const char* Command;
        const char* Answer;
    };
    // The socket takes signal names and hexadecimal digits in either case, as p.poweronprogram and
    // df000000 show, while the wire refuses ver and IXR x72. The refused rows change no signal:
    // the sums checked below contain the four accepted ones only.
    const TSet sets[] = {
        {"set X.Stop1 1", "ok"},
        {"set Y.Inpos 1", "ok"},
        {"set P.STEPSL3 1", "ok"},
        {"set p.poweronprogram 1", "ok"},
        {"set X.Limit+ 2", "error set wants a signal and 0 or 1"},
        {"set Z.EMG 1", "error a signal is <axis>.<input> or P.<parallel signal>, not Z.EMG"},
        {"set X.Brake 1", "error unknown input Brake"},
        {"set P.Strobe2 1", "error unknown parallel signal Strobe2"},
        {"prog Z", "error prog wants X or Y"},
        {"prog Y C80003E8 DF00000", "error a step is eight hexadecimal digits, not DF00000"},
        {"prog Y C80003E8 DF00000G", "error a step is eight hexadecimal digits, not DF00000G"},
        {"prog Y C80003E8 df000000", "ok"},
    };
    for (const TSet& s : sets)
        EXPECT_EQ(control.Command(s.Command), s.Answer) << s.Command;
    // Steps loaded through the socket are the controller's, as IXS leaves them; the rest stay.
    EXPECT_EQ(control.Command("prog Y").substr(0, 27), "C80003E8 DF000000 FFFFFFFF ");
    EXPECT_EQ(client->Ask("IXR Y01").value_or(""), "IXR Y01, DF000000");
    std::string tooMany = "prog X";
    // One step more than the 64 that fit, each of them valid in itself, so the count alone causes
    // the refusal.
    for (int i = 0; i < 65; ++i)
        tooMany += " C0000000";
    EXPECT_EQ(control.Command(tooMany), "error prog takes at most 64 steps");
    EXPECT_EQ(control.Command("prog X").substr(0, 8), "FFFFFFFF") << "nothing of a refused load";
    const QJsonObject state = control.State();
    EXPECT_EQ(state.value("model").toString(), "KTR-9B");
    // Bits 9 and 13 are STEPSL3 and PowerOnProgram. STA gives the same two as 2200 in hexadecimal,
    // since 2000 is bit 13 and 0200 is bit 9. Stop1 is bit 1 of X's inputs and Inpos bit 3 of Y's,
    // which STA shows as 02 and 08.
    EXPECT_EQ(Bits(state.value("parallel")), (1 << 9) | (1 << 13));
    EXPECT_EQ(Bits(state.value("X").toObject().value("in")), 2);
    EXPECT_EQ(Bits(state.value("Y").toObject().value("in")), 8);
    EXPECT_EQ(client->Ask("STA").value_or(""),
              "STA 2200 X 020000 000000 00000000 FF Y 080000 000000 00000000 FF");

    struct TFault {
        const char* Fault;
        const char* Reply; // the line that follows VER, then SCI
    };
    // VER and SCI go out together, so the first line read shows what became of VER's reply.
    // Dropped, SCI's reply comes first. Garbled, letters are in lower case and each digit is 9
    // minus itself, so V0103 becomes v9896. Cut short, it loses its last two digits and its CR,
    // and SCI's reply runs on in the same line.
    const TFault faults[] = {
        {"fault drop", "SCI 38400,8,N,1"},
        {"fault garble", "ver ktr0-v9896-7-999979"},
        {"fault short", "VER KTR9-V0103-2-0000SCI 38400,8,N,1"},
        {"fault exception", "VER ERR refused"},
    };
    for (const TFault& f : faults) {
        EXPECT_EQ(control.Command(f.Fault), "ok") << f.Fault;
        client->Write("VER\rSCI\r");
        EXPECT_EQ(client->Line().value_or(""), f.Reply) << f.Fault;
        // Only the garbled and the refused reply leave SCI's answer still to be read; in the other
        // two rows it has already come in the first line. Its normal form shows that a fault is
        // used up after one reply.
        if (std::string(f.Reply).rfind("SCI", 0) != 0 &&
            std::string(f.Reply).find("SCI") == std::string::npos) {
            EXPECT_EQ(client->Line().value_or(""), "SCI 38400,8,N,1") << f.Fault << ": only the next reply";
        }
    }
    EXPECT_EQ(control.Command("fault delay 20"), "ok");
    EXPECT_EQ(client->Ask("VER").value_or(""), "VER KTR9-V0103-2-000020");
    EXPECT_EQ(control.Command("fault badcrc"), "error badcrc needs a serial line");

    // Silent: nothing is carried out or answered until "fault off"; the log still hears it.
    control.Log();
    EXPECT_EQ(control.Command("fault silent"), "ok");
    client->Write("IXS X0,DF000000\r");
    bool heard = false;
    // The command and the log travel on different connections, so the line may not be in the log
    // at the first look. Each call brings only what is new, so the loop has to remember a hit.
    for (int i = 0; i < 1000 && !heard; ++i)
        for (const std::string& line : control.Log())
            heard = heard || line.find(" IXS X0,DF000000") != std::string::npos;
    EXPECT_TRUE(heard);
    EXPECT_EQ(control.Command("fault off"), "ok");
    // FFFFFFFF shows that the silenced IXS was neither carried out nor made up for after the fault
    // went off. As this reply is the first line to arrive, no late IXS OK was sent either.
    EXPECT_EQ(client->Ask("IXR X00").value_or(""), "IXR X00, FFFFFFFF");

    control.Log(); // what came before
    EXPECT_EQ(client->Ask("SPD 1000,").value_or(""), "SPD OK");
    // The second line is a single control character. It is answered and logged as ?, so the raw
    // byte appears in neither.
    client->Write("JOG X\r\x01\r");
    EXPECT_EQ(client->Line().value_or(""), "JOG OK");
    EXPECT_EQ(client->Line().value_or(""), "? ERR unknown command");
    const std::vector<std::string> log = control.Log();
    // Exactly three, because the call to Log above took away the earlier lines. It is an ASSERT
    // since the loop uses the same index into a list of three texts.
    ASSERT_EQ(log.size(), 3u);
    for (size_t i = 0; i < log.size(); ++i) {
        // The first blank ends the number in front; the command after it may hold blanks of its
        // own, as JOG X does.
        const size_t blank = log[i].find(' ');
        ASSERT_NE(blank, std::string::npos);
        EXPECT_EQ(log[i].substr(0, blank).find_first_not_of("0123456789"), std::string::npos) << log[i];
        EXPECT_EQ(log[i].substr(blank + 1), (std::vector<std::string>{"SPD 1000,", "JOG X", "?"})[i]);
    }
    KeepKtr9File("control_log.txt", log);
}

} // namespace

} // namespace ktr9sim
