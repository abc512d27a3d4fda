// The simulator base through the drive simulator: its command line and exit statuses, the ready
// line, the loopback-only listener, the control socket and its commands, and the line faults over
// Modbus TCP and RTU on a socat pair, each seen by a raw client of the test's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimFaultCheck.h"
#include "SimPeers.h"

namespace {

using TBytes = TRawModbus::TBytes;
using TLine = TDriveSim::TLine;

// A listener on 127.0.0.1 that makes its port busy.
struct TBusyPort {
    // The zeroed address leaves the port at 0, so bind takes a free port of the kernel's choice
    // and getsockname reads it back. Port is set only when bind, listen and getsockname all
    // succeed; otherwise it stays -1, and the test that uses this type asserts that it is above 0.
    TBusyPort() {
        Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(Fd, 1) == 0 &&
            getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            Port = ntohs(a.sin_port);
    }
    ~TBusyPort() { close(Fd); }
    int Fd = -1;
    int Port = -1;
};

// Each case runs the program to its end and expects status 2, meaning that the command line itself
// was refused. The text in Why tells one refusal from another, so a case cannot pass because some
// other check turned it down first.
TEST(SimBaseCommandLine, BadCommandLinesEndWithStatusTwoAndSayWhy) {
    struct TCase {
        std::vector<std::string> Args;
        const char* Why; // part of the message on standard error
    };
    // Cases about other options begin with a complete line, such as --tcp 0 or --tty /tmp/x, so
    // that the refusal does not come from a missing line. The terminal /tmp/x need not exist,
    // since a status of 2 means the arguments were refused before it mattered. The numbers sit
    // just outside their ranges: 65536 is one past 16 bits, and 248 is one past 247, the highest
    // Modbus unit address.
    const TCase cases[] = {
        {{}, "a line is needed"},
        {{"--tcp"}, "wants a value"},
        {{"--tcp", "0.0.0.0:0"}, "127.0.0.1 only"},
        {{"--tcp", "10.1.2.3:15021"}, "127.0.0.1 only"},
        {{"--tcp", "localhost:15021"}, "127.0.0.1 only"},
        {{"--tcp", "65536"}, "port number"},
        {{"--tcp", "port"}, "port number"},
        {{"--tcp", "0", "--tty", "/tmp/x"}, "one line only"},
        {{"--tcp", "0", "--baud", "9600"}, "belong to --tty"},
        {{"--tty", "/tmp/x", "--baud", "fast"}, "--baud"},
        {{"--tty", "/tmp/x", "--parity", "mark"}, "--parity"},
        {{"--tty", "/tmp/x", "--stop", "3"}, "--stop"},
        {{"--tcp", "0", "--clock", "fast"}, "--clock"},
        {{"--tcp", "0", "--clock", "manual"}, "needs --control"},
        {{"--tcp", "0", "stray"}, "unexpected argument"},
        {{"--tcp", "0", "--speed", "9"}, "unknown option"},
        {{"--tcp", "0", "--unit", "1"}, "--unit"},
        {{"--tcp", "0", "--unit", "1:C"}, "--unit"},
        {{"--tcp", "0", "--unit", "0:base"}, "--unit"},
        {{"--tcp", "0", "--unit", "248:A"}, "--unit"},
        {{"--tcp", "0", "--unit", "3:base", "--unit", "3:A"}, "two drives at address 3"},
        {{"--tcp", "0", "--version", "65536"}, "--version"},
        {{"--tcp", "0", "--project", "-1"}, "--project"},
        {{"--tcp", "0", "--model", ""}, "--model"},
        {{"--tcp", "0", "--limit-plus", "far"}, "--limit-plus"},
        {{"--tcp", "0", "--program", "/nonexistent/program.hex"}, "cannot read the program"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> argv = {QV_SIM_DRIVE};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        const TSimRun run = RunToEnd(argv);
        // The arguments are joined so that a failure names the row of the table it came from.
        std::string shown;
        for (const std::string& a : c.Args)
            shown += a + " ";
        EXPECT_EQ(run.Status, 2) << shown;
        EXPECT_NE(run.Err.find(c.Why), std::string::npos) << shown << "\n" << run.Err;
        EXPECT_NE(run.Err.find("usage: qvsim-drive"), std::string::npos) << shown;
        EXPECT_EQ(run.Out, "") << shown << ": no ready line";
    }
}

// --help (or -h) anywhere on the line prints the usage on standard output and ends with 0, before
// anything is opened; each simulator names itself and its own options.
TEST(SimBaseCommandLine, HelpPrintsTheUsageAndEndsWithStatusZero) {
    struct TCase {
        const char* Program;
        std::vector<std::string> Args;
        const char* Own; // an option of the simulator's own in its usage
    };
    // The row "--tcp --help" matters most: --help stands where the value of --tcp is expected, and
    // it must still win over the "wants a value" error.
    const TCase cases[] = {
        {QV_SIM_DRIVE, {"--help"}, "--unit ADDRESS:base"},
        {QV_SIM_DRIVE, {"--tcp", "0", "-h"}, "--unit ADDRESS:base"},
        {QV_SIM_DRIVE, {"--tcp", "--help"}, "--unit ADDRESS:base"},
        {QV_SIM_KTR7R, {"--help"}, "--firmware YYYYMMDD"},
        {QV_SIM_KTR9, {"--help"}, "--model KTR-9A|KTR-9B"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> argv = {c.Program};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        // Keeps what follows the last slash. Without a slash rfind gives npos, npos + 1 wraps to
        // 0, and the whole name is kept.
        const std::string name = std::string(c.Program).substr(std::string(c.Program).rfind('/') + 1);
        const TSimRun run = RunToEnd(argv);
        SCOPED_TRACE(name + " " + c.Args.back());
        EXPECT_EQ(run.Status, 0);
        // rfind with position 0 can match only at the start of the text, so this reads as "starts
        // with".
        EXPECT_EQ(run.Out.rfind("usage: " + name + " ", 0), 0u) << run.Out;
        EXPECT_NE(run.Out.find(c.Own), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("--help"), std::string::npos) << run.Out;
        EXPECT_EQ(run.Err, "");
    }
}

// These command lines are well formed, but what they name cannot be opened, hence status 1 instead
// of 2. The busy port and the other simulator must stay alive through the whole loop, as their
// destructors would free the very things the cases need taken.
TEST(SimBaseCommandLine, ALineOrControlSocketThatCannotBeOpenedEndsWithStatusOne) {
    TTempFolder folder("qvsimbase");
    const TBusyPort busy;
    ASSERT_GT(busy.Port, 0);
    const std::string file = (folder.path / "plain").string();
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // any simulator runs.
    std::ofstream(file) << "not a socket\n";
    TDriveSim other(TLine::Tcp, {});
    ASSERT_TRUE(other.Ready());
    struct TCase {
        std::vector<std::string> Args;
        const char* What;
    };
    const TCase cases[] = {
        {{"--tcp", std::to_string(busy.Port)}, "a port another program listens on"},
        {{"--tty", "/nonexistent/tty"}, "a terminal that does not exist"},
        {{"--tcp", "0", "--control", "/nonexistent/dir/control"}, "a control path in no folder"},
        {{"--tcp", "0", "--control", file}, "a control path that is a plain file"},
        {{"--tcp", "0", "--control", other.ControlPath()}, "a control socket another simulator serves"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> argv = {QV_SIM_DRIVE};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        const TSimRun run = RunToEnd(argv);
        EXPECT_EQ(run.Status, 1) << c.What << "\n" << run.Err;
        EXPECT_EQ(run.Out, "") << c.What;
    }
    // Replacing a stale socket must not go so far as to remove whatever stands at the control
    // path, so the content is read back after the refused run.
    std::ifstream kept(file);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not a socket") << "the plain file is left as it was";
    EXPECT_EQ(other.Control().Command("state").substr(0, 1), "{") << "the other simulator still serves";
}

// The parameter is the line, so each TEST_P of this fixture runs once over TCP and once over RTU.
class SimBaseLine : public ::testing::TestWithParam<TLine> {};

TEST_P(SimBaseLine, ReadyLineNamesTheLineAndTermOrIntEndWithStatusZero) {
    // Each signal gets a simulator of its own, because the one before has already ended.
    for (const int signal : {SIGTERM, SIGINT}) {
        TDriveSim sim(GetParam(), {}, false);
        ASSERT_TRUE(sim.Ready()) << sim.Process().ReadyLine();
        if (GetParam() == TLine::Tcp) {
            EXPECT_TRUE(
                std::regex_match(sim.Process().ReadyLine(), std::regex("ready tcp 127\\.0\\.0\\.1:[0-9]+")))
                << sim.Process().ReadyLine();
            EXPECT_GT(sim.TcpPort(), 0) << "port 0 picks a free port and the line names it";
        } else {
            EXPECT_EQ(sim.Process().ReadyLine().rfind("ready tty ", 0), 0u) << sim.Process().ReadyLine();
            // A is the end of the socat pair that the simulator opens; the test's client opens B.
            EXPECT_NE(sim.Process().ReadyLine().find("/A"), std::string::npos) << sim.Process().ReadyLine();
        }
        // It answers before it is stopped.
        auto client = sim.Client();
        ASSERT_TRUE(client->Ok());
        EXPECT_TRUE(client->Ask(1, ReadPdu(4, 0x66, 2)));
        // Stop gives -1 for a child killed by a signal, so 0 shows that the simulator caught the
        // signal and ended by itself.
        EXPECT_EQ(sim.Process().Stop(signal), 0) << "signal " << signal;
        struct stat st;
        EXPECT_NE(lstat(sim.ControlPath().c_str(), &st), 0) << "the control socket is removed at the end";
    }
}

// First a stale socket is made with a killed simulator, then a second simulator is started on the
// same path and must take it over with owner-only access.
TEST_P(SimBaseLine, ControlSocketIsTheUsersOnlyAndAStaleOneIsReplaced) {
    TTempFolder folder("qvsimstale");
    const std::string path = (folder.path / "control").string();
    {
        // A socket nobody listens on any more, as a killed simulator leaves it.
        TDriveSim first(GetParam(), {}, false);
        ASSERT_TRUE(first.Ready());
        // SIGKILL cannot be caught, so the simulator has no chance to remove its socket file. The
        // Stop that follows reaps the child; its status is of no interest here.
        kill(first.Process().Pid(), SIGKILL);
        first.Process().Stop();
        // The file moves to this test's own folder, so that it does not depend on the folder of
        // first, whose object ends with this block.
        std::rename(first.ControlPath().c_str(), path.c_str());
    }
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // Without a socket at the path beforehand, the rest would test a plain first start and not a
    // replacement.
    ASSERT_TRUE(S_ISSOCK(st.st_mode));
    // The child inherits the mask. With 0 no permission bit is taken away, so the mode 0600
    // checked below has to come from the simulator itself.
    const mode_t old = umask(0); // the simulator must not rely on the caller's mask
    // Started without TDriveSim, since that class chooses its own control path. The constructor
    // waits for the ready line, so the socket has been created under the mask 0 before the old
    // mask returns.
    TSimProcess sim({QV_SIM_DRIVE, "--tcp", "0", "--control", path});
    umask(old);
    ASSERT_TRUE(sim.Ready());
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, getuid());
    TControlClient control(path);
    ASSERT_TRUE(control.Connected());
    EXPECT_EQ(control.Command("state").substr(0, 1), "{");
}

TEST(SimBaseListener, IsOnLoopbackOnly) {
    TDriveSim sim(TLine::Tcp, {}, false);
    ASSERT_TRUE(sim.Ready());
    // The kernel's tables of listening sockets show where the simulator's port is bound.
    char wanted[16];
    // The kernel prints the port as four upper-case hex digits after a colon: port 15021 becomes
    // ":3AAD".
    std::snprintf(wanted, sizeof wanted, ":%04X", sim.TcpPort());
    std::vector<std::string> bound;
    for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream table(file);
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream words(line);
            std::string slot, local, remote, state;
            words >> slot >> local >> remote >> state;
            // State 0A is a listening socket. The heading line of the table has other text in that
            // column and drops out here, and the size check keeps the subtraction from going below
            // zero.
            if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted)
                bound.push_back(local.substr(0, local.size() - 5));
        }
    }
    EXPECT_EQ(bound, std::vector<std::string>{"0100007F"}) << "listening on 127.0.0.1 only";
}

TEST_P(SimBaseLine, ControlCommandsAnswerOneLineEach) {
    TDriveSim sim(GetParam(), {"--unit", "1:base", "--unit", "2:A"});
    ASSERT_TRUE(sim.Ready());
    TControlClient& control = sim.Control();
    const bool tcp = GetParam() == TLine::Tcp;
    struct TCase {
        std::string Command;
        std::string Answer; // the answer, or its start for errors
    };
    // The commands run in this order on one connection, and the checks after the loop rely on
    // their sum. The refused clock values must add nothing, and "fault off" comes last so that no
    // fault stays set.
    const TCase cases[] = {
        {"", "error"},
        {"reboot", "error unknown command"},
        {"state now", "error"},
        {"log now", "error"},
        {"clock", "error"},
        {"clock -1", "error"},
        {"clock 3600001", "error"},
        {"clock 2.5", "error"},
        {"clock 0", "ok"},
        {"clock 250", "ok"},
        {"set limit+ 1", "ok"},
        {"set limit+ 1 2", "ok"},
        {"set limit+ 2", "error"},
        {"set limit+", "error"},
        {"set limit+ 1 9", "error no drive at address 9"},
        {"set alarm.over-heat 1 1", "ok"},
        {"set alarm.torque 1 2", "ok"},
        {"set warning.voltage 1 1", "ok"},
        {"set wobble 1", "error unknown signal"},
        {"fault", "error"},
        {"fault wobble", "error"},
        {"fault drop x", "error"},
        {"fault delay", "error"},
        {"fault delay 10 2", "ok"},
        {"fault drop 2", "ok"},
        {"fault exception", "ok"},
        {"fault garble 1", "ok"},
        {"fault short 1", "ok"},
        {"fault badcrc", tcp ? "error" : "ok"},
        {"fault silent", "ok"},
        {"fault off", "ok"},
    };
    for (const TCase& c : cases) {
        const std::string answer = control.Command(c.Command);
        // Only as many characters as the table gives are compared: "error" accepts any error text,
        // while a longer entry pins its wording.
        EXPECT_EQ(answer.substr(0, c.Answer.size()), c.Answer) << "'" << c.Command << "': " << answer;
        // The comparison of the start alone would let "ok" followed by more text pass, so a
        // success is compared whole.
        if (c.Answer == "ok") {
            EXPECT_EQ(answer, "ok") << c.Command;
        }
    }
    // The state of what the commands set: the manual clock, the signals of each unit.
    const QJsonObject state = control.State();
    // 0 and 250 were accepted, so the clock stands at 250.
    EXPECT_EQ(state.value("clock_ms").toInt(), 250);
    const QJsonObject one = control.Unit(1);
    const QJsonObject two = control.Unit(2);
    EXPECT_EQ(one.value("series").toString(), "base");
    EXPECT_EQ(two.value("series").toString(), "A");
    EXPECT_TRUE(one.value("inputs").toArray().contains("limit+"));
    EXPECT_TRUE(two.value("inputs").toArray().contains("limit+"));
    EXPECT_EQ(one.value("alarms").toArray(), QJsonArray({"over-heat"}));
    EXPECT_EQ(two.value("alarms").toArray(), QJsonArray({"torque"}));
    EXPECT_EQ(one.value("warnings").toArray(), QJsonArray({"voltage"}));
    EXPECT_TRUE(one.value("outputs").toArray().contains("alarm"));
    // The command moves the clock by an amount and does not set it: 250 + 1 gives 251.
    EXPECT_EQ(control.Command("clock 1"), "ok");
    EXPECT_EQ(control.State().value("clock_ms").toInt(), 251);
    // With the real clock, the control socket does not move the time.
    TDriveSim real(GetParam(), {}, false);
    ASSERT_TRUE(real.Ready());
    EXPECT_EQ(real.Control().Command("clock 10").substr(0, 5), "error");
}

TEST_P(SimBaseLine, LogListsEachRequestOnceWithItsArrivalUnitAndPdu) {
    TDriveSim sim(GetParam(), {"--unit", "1:base", "--unit", "7:A"});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());
    // Reading the log also empties it, so each later read shows only what arrived since.
    EXPECT_EQ(sim.Control().Log(), std::vector<std::string>{}) << "nothing before the first request";
    const TBytes requests[] = {ReadPdu(4, 0x66, 12), ReadPdu(3, 2, 6), WriteCoilPdu(45, true)};
    const uint8_t units[] = {1, 7, 1};
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(client->Ask(units[i], requests[i])) << i;
    // Send does not wait for a reply, where Ask would spend its whole bound on one that cannot
    // come.
    client->Send(9, ReadPdu(3, 2, 1)); // no drive answers it, the line still hears it
    // The unanswered request gives no sign that it has arrived, so Logged asks until four lines
    // are there.
    const std::vector<std::string> lines = Logged(sim.Control(), 4);
    ASSERT_EQ(lines.size(), 4u);
    // The unit is decimal and the PDU is in hex. Writing coil 45 gives 05 for the function, 002D
    // for the address and FF00 for on.
    const std::string expected[] = {"1 040066000C", "7 0300020006", "1 05002DFF00", "9 0300020001"};
    int64_t before = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t blank = lines[i].find(' ');
        ASSERT_NE(blank, std::string::npos) << lines[i];
        const int64_t us = std::stoll(lines[i].substr(0, blank));
        // Equal times are allowed, since two requests may fall on the same tick.
        EXPECT_GE(us, before) << "arrival times do not go back";
        before = us;
        EXPECT_EQ(lines[i].substr(blank + 1), expected[i]);
    }
    EXPECT_EQ(sim.Control().Log(), std::vector<std::string>{}) << "each request is listed once";
}

// The faults of the control socket, each against a read of the identification (answered with
// the project and the version) and a write of register 10 (the index number).
TEST_P(SimBaseLine, EachFaultDoesWhatItSays) {
    // 4660 is 0x1234 and 22136 is 0x5678, so the four data bytes of the reply all differ and a
    // swapped or lost byte shows.
    TDriveSim sim(GetParam(), {"--project", "4660", "--version", "22136"});
    ASSERT_TRUE(sim.Ready());
    TFaultProbe probe;
    probe.Ident = ReadPdu(4, 0x66, 2);
    probe.IdentReply = {4, 4, 0x12, 0x34, 0x56, 0x78};
    // Reads only the second of the two registers. Its reply is shorter than the one above, so a
    // leftover answer to the first read cannot be taken for it.
    probe.Other = ReadPdu(4, 0x67, 1);
    probe.OtherReply = {4, 2, 0x56, 0x78};
    probe.Register = 10;
    probe.PowerOn = 0;
    CheckEachFault(sim, probe);
}

// A fault counts the requests the line answers only: a request to an address without a drive
// passes it by.
TEST_P(SimBaseLine, FaultsCountOnlyAnsweredRequests) {
    TDriveSim sim(GetParam(), {});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());
    ASSERT_EQ(sim.Control().Command("fault drop 1"), "ok");
    client->Send(5, ReadPdu(4, 0x66, 2));
    // Waiting for the log keeps the two requests apart on the line and empties the log, so the
    // next wait counts from nothing.
    ASSERT_EQ(Logged(sim.Control(), 1).size(), 1u);
    client->Send(1, ReadPdu(4, 0x66, 2)); // the one dropped
    ASSERT_EQ(Logged(sim.Control(), 1).size(), 1u);
    // If the request to address 5 had used up the fault, the read before this one would have been
    // answered. Its reply, with four data bytes, would then be first in the stream and fail the
    // comparison.
    const auto reply = client->Ask(1, ReadPdu(4, 0x67, 1));
    EXPECT_TRUE(reply && *reply == (TBytes{4, 2, 0x41, 0x31})) << "the third request is answered";
}

INSTANTIATE_TEST_SUITE_P(Lines, SimBaseLine, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         SimLineName<::testing::TestParamInfo<TLine>>);

} // namespace
