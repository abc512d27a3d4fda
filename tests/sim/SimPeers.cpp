/*
 * Runs simulator programs as child processes and talks to them over a Unix control socket and over
 * raw Modbus, on TCP or on a serial pair. TDriveSim ties the parts together: it builds the command
 * line, lets TSimProcess spawn the program and wait for its ready line, and only then connects the
 * control client, because the TCP port is learned from that line. RunToEnd is the shorter path for
 * programs expected to end by themselves. Failures come back as empty values, nullopt or -1 and
 * not as test failures, so callers have to check them. Teardown runs from the control client
 * through the process to the serial pair.
 */
#include "SimPeers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn, so the child runs with the environment of the test.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The time left in whole milliseconds, cut off at 0. A negative timeout would make poll wait
// without end, while 0 makes it look once and return.
int LeftMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

Clock::time_point After(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Waits for the child's end on its process descriptor; its exit status, -1 when it was killed by
// a signal or outlived the bound (it is then killed).
int Reap(pid_t pid, int boundMs) {
    // The descriptor becomes readable when the process ends, which gives a wait with a bound and
    // needs no SIGCHLD handler.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, boundMs);
        close(fd);
    }
    int status = 0;
    // With WNOHANG the result is 0 while the child still runs, which here means that it outlived
    // the bound. SIGKILL cannot be ignored, so the blocking waitpid after it comes back and leaves
    // no zombie.
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts argv[0] with its standard output and error on the given descriptors and returns its pid,
// or -1 on failure. The list must not be empty, and its first entry is a path: posix_spawn does
// not search PATH.
pid_t Spawn(const std::vector<std::string>& argv, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so the child keeps 1 and 2
    // while the pipe ends made with O_CLOEXEC close at the exec.
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<char*> args;
    // The pointers refer to the strings of argv, which outlive the call; the cast is there because
    // the interface takes char* without const.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Appends what the descriptors deliver until both end or the deadline passes.
void Collect(int out, int err, std::string& outText, std::string& errText, Clock::time_point deadline) {
    // Both pipes are watched together, since a child blocked on one full pipe would never get to
    // close the other. An ended stream gets the descriptor -1, which poll skips.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, LeftMs(deadline)) <= 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive while data is still in the pipe, so reading goes on until read
            // itself reports the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[1024];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? outText : errText).append(buffer, size_t(n));
            else
                fds[i].fd = -1;
        }
    }
}

} // namespace

TSimRun RunToEnd(const std::vector<std::string>& argv, int boundMs) {
    TSimRun run;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return run;
    const pid_t pid = Spawn(argv, out[1], err[1]);
    // The parent's copies of the write ends must close, or the pipes would stay open after the
    // child's end and Collect would run to its deadline.
    close(out[1]);
    close(err[1]);
    // One deadline covers both steps: if collecting takes 3000 ms of a bound of 5000, Reap gets
    // the remaining 2000.
    const auto deadline = After(boundMs);
    if (pid > 0) {
        Collect(out[0], err[0], run.Out, run.Err, deadline);
        run.Status = Reap(pid, LeftMs(deadline));
    }
    close(out[0]);
    close(err[0]);
    return run;
}

// ---- the simulator process ----

TSimProcess::TSimProcess(const std::vector<std::string>& argv) {
    // Returns when a first line has come, when the program has closed its output, or when
    // SimWaitMs has passed. Callers tell these apart with Ready().
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        return;
    FPid = Spawn(argv, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    FOut = out[0];
    FErr = err[0];
    if (FPid <= 0)
        return;
    // The ready line, or the end of the program (its standard error is read meanwhile).
    const auto deadline = After(SimWaitMs);
    std::string outText;
    pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    while (!FReady && fds[0].fd >= 0 && poll(fds, 2, LeftMs(deadline)) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[512];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // The end of standard output also ends the outer loop, since no ready line can follow;
            // the end of standard error only stops its own reading.
            if (n <= 0) {
                fds[i].fd = -1;
                continue;
            }
            (i == 0 ? outText : FErrText).append(buffer, size_t(n));
        }
        // Only the first line counts. One that does not start with "ready " is kept for messages
        // but leaves the process not ready.
        const size_t end = outText.find('\n');
        if (end != std::string::npos) {
            FReadyLine = outText.substr(0, end);
            FReady = FReadyLine.rfind("ready ", 0) == 0;
            break;
        }
    }
    // Whatever it writes later is read, so that it never blocks on a full pipe.
    FDrain = std::thread([this] {
        // The thread gathers into strings of its own and touches FErrText once, at its end. The
        // deadline of a day, 86,400,000 ms, still fits an int.
        std::string out, err;
        Collect(FOut, FErr, out, err, After(24 * 3600 * 1000));
        FErrText += err;
    });
}

// A std::thread destroyed while joinable ends the whole program, so the drain thread has to be
// joined here at the latest.
TSimProcess::~TSimProcess() {
    Stop();
}

int TSimProcess::TcpPort() const {
    const std::string head = "ready tcp 127.0.0.1:";
    return FReadyLine.rfind(head, 0) == 0 ? std::atoi(FReadyLine.c_str() + head.size()) : -1;
}

// The order matters: the child's end closes its pipe ends, that lets the drain thread finish, and
// only after the join may the descriptors it reads be closed. A second call finds nothing left to
// do and returns -1, so the destructor may follow an explicit Stop.
int TSimProcess::Stop(int signal) {
    int status = -1;
    if (FPid > 0) {
        kill(FPid, signal);
        status = Reap(FPid, SimWaitMs);
        FPid = -1;
    }
    if (FDrain.joinable())
        FDrain.join();
    if (FOut >= 0)
        close(FOut);
    if (FErr >= 0)
        close(FErr);
    FOut = FErr = -1;
    return status;
}

std::string TSimProcess::Err() {
    // Empty until Stop has run, because the drain thread may still be adding to the text. Stop
    // clears the pid and joins the thread, after which the text is complete.
    return FPid > 0 ? std::string() : FErrText;
}

// ---- the control socket ----

TControlClient::TControlClient(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the closing zero, which the zeroed address supplies. With the
    // 108 bytes Linux gives, 107 characters is the longest path.
    if (path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FFd >= 0 && connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(FFd);
        FFd = -1;
    }
}

TControlClient::~TControlClient() {
    if (FFd >= 0)
        close(FFd);
}

// Returns the next line without its newline and keeps bytes beyond it for the next call: if
// "ok\n{" arrives, "ok" is returned and "{" waits. An empty result may be a blank line, a timeout
// or a closed connection.
std::string TControlClient::Line(int boundMs) {
    const auto deadline = After(boundMs);
    for (;;) {
        const size_t end = FPending.find('\n');
        if (end != std::string::npos) {
            std::string line = FPending.substr(0, end);
            FPending.erase(0, end + 1);
            return line;
        }
        pollfd p = {FFd, POLLIN, 0};
        if (poll(&p, 1, LeftMs(deadline)) <= 0)
            return {};
        char buffer[4096];
        const ssize_t n = read(FFd, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        FPending.append(buffer, size_t(n));
    }
}

// Returns the first line of the answer only; for a longer answer the caller goes on with Line, as
// Log does.
std::string TControlClient::Command(const std::string& line) {
    if (FFd < 0)
        return {};
    const std::string text = line + "\n";
    if (write(FFd, text.data(), text.size()) != ssize_t(text.size()))
        return {};
    return Line(SimWaitMs);
}

std::vector<std::string> TControlClient::Log() {
    std::vector<std::string> lines;
    std::string line = Command("log");
    // A blank line closes the list, so an empty log is a single blank line and gives an empty
    // vector. A timeout ends the loop in the same way.
    while (!line.empty()) {
        lines.push_back(line);
        line = Line(SimWaitMs);
    }
    return lines;
}

QJsonObject TControlClient::State() {
    const std::string text = Command("state");
    // Text that is not a JSON object gives an empty object, so lookups in it yield defaults.
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

// Asks for a fresh state on each call; an empty object means that no drive has this address.
QJsonObject TControlClient::Unit(int unit) {
    for (const QJsonValue& u : State().value("units").toArray())
        if (u.toObject().value("unit").toInt() == unit)
            return u.toObject();
    return {};
}

bool TControlClient::Clock(int ms) {
    return Command("clock " + std::to_string(ms)) == "ok";
}

// ---- the raw Modbus client ----

uint16_t TestCrc16(const uint8_t* data, size_t length) {
    // The CRC of Modbus RTU, lowest bit first, starting from 0xFFFF. A single zero byte gives
    // 0x40BF, and no bytes at all give 0xFFFF.
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::string TestHex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::vector<uint8_t> TestBytes(const std::string& hex) {
    std::vector<uint8_t> bytes;
    // Takes two digits at a time, so an odd last digit is left out: "04F" gives the one byte 04.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TRawModbus::TBytes ReadPdu(uint8_t function, uint16_t address, uint16_t count) {
    // Address and count go high byte first: function 4, address 0x66 and count 2 give 04 00 66 00
    // 02.
    return {function, uint8_t(address >> 8), uint8_t(address), uint8_t(count >> 8), uint8_t(count)};
}

TRawModbus::TBytes WriteRegistersPdu(uint16_t address, const std::vector<uint16_t>& values) {
    // Writing 5 to register 10 gives 10 00 0A 00 01 02 00 05 in hex. The byte count has a single
    // byte, so at most 127 values fit.
    TRawModbus::TBytes pdu = {16,
                              uint8_t(address >> 8),
                              uint8_t(address),
                              uint8_t(values.size() >> 8),
                              uint8_t(values.size()),
                              uint8_t(2 * values.size())};
    for (uint16_t v : values) {
        pdu.push_back(uint8_t(v >> 8));
        pdu.push_back(uint8_t(v));
    }
    return pdu;
}

TRawModbus::TBytes WriteCoilPdu(uint16_t address, bool on) {
    return {5, uint8_t(address >> 8), uint8_t(address), uint8_t(on ? 0xFF : 0), 0};
}

std::vector<uint16_t> ReplyRegisters(const TRawModbus::TBytes& pdu) {
    std::vector<uint16_t> values;
    // Exceptions, other functions and replies whose byte count does not match their size give an
    // empty list. 04 02 56 78 passes, as 2 + 2 is its size, and yields 0x5678.
    if (pdu.size() < 2 || (pdu[0] != 3 && pdu[0] != 4) || pdu.size() != size_t(2 + pdu[1]))
        return values;
    for (size_t i = 2; i + 1 < pdu.size(); i += 2)
        values.push_back(uint16_t(pdu[i] << 8 | pdu[i + 1]));
    return values;
}

// Returns a client even when the connection fails; its writes then do nothing and its reads give
// no bytes, so tests check Ok() first.
std::unique_ptr<TRawModbus> TRawModbus::Tcp(int port) {
    auto client = std::unique_ptr<TRawModbus>(new TRawModbus);
    client->FTcp = true;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const int one = 1;
        // Small frames are sent at once and not held back to be joined with later ones, which
        // would blur the timing of the tests.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        client->FFd = fd;
    } else if (fd >= 0) {
        close(fd);
    }
    return client;
}

std::unique_ptr<TRawModbus> TRawModbus::Rtu(const std::string& path) {
    auto client = std::unique_ptr<TRawModbus>(new TRawModbus);
    client->FFd = OpenRawPeer(path);
    return client;
}

TRawModbus::~TRawModbus() {
    if (FFd >= 0)
        close(FFd);
}

// Frames with the current transaction number without changing it, so after a request it yields the
// exact bytes its reply should have.
TRawModbus::TBytes TRawModbus::ReplyFrame(uint8_t unit, const TBytes& pdu) const {
    TBytes wire;
    if (FTcp) {
        // The length field counts the unit byte as well: a PDU of 6 bytes gives 7.
        const size_t length = pdu.size() + 1;
        wire = {uint8_t(FTransaction >> 8), uint8_t(FTransaction), 0,   0,
                uint8_t(length >> 8),       uint8_t(length),       unit};
        wire.insert(wire.end(), pdu.begin(), pdu.end());
        return wire;
    }
    wire.push_back(unit);
    wire.insert(wire.end(), pdu.begin(), pdu.end());
    // The check value covers the unit and the PDU and goes out low byte first, unlike the register
    // values.
    const uint16_t crc = TestCrc16(wire.data(), wire.size());
    wire.push_back(uint8_t(crc & 0xFF));
    wire.push_back(uint8_t(crc >> 8));
    return wire;
}

TRawModbus::TBytes TRawModbus::Frame(uint8_t unit, const TBytes& pdu) {
    // A new number for each request lets Reply tell its answer from a late one; on RTU the number
    // does not reach the wire.
    ++FTransaction;
    return ReplyFrame(unit, pdu);
}

void TRawModbus::Write(const TBytes& bytes) {
    if (FFd >= 0)
        WriteAllTo(FFd, bytes.data(), bytes.size());
}

// The result may be shorter than asked for, so callers compare its size before using it.
TRawModbus::TBytes TRawModbus::Read(size_t count, int boundMs) {
    return FFd >= 0 ? ReadFor(FFd, count, std::chrono::milliseconds(boundMs)) : TBytes{};
}

// All reads of one reply share one deadline. A short reply, another unit or a bad frame gives
// nullopt, while an exception reply is returned like any other PDU.
std::optional<TRawModbus::TBytes> TRawModbus::Reply(uint8_t unit, int boundMs) {
    const auto deadline = After(boundMs);
    if (FTcp) {
        const TBytes head = Read(7, LeftMs(deadline));
        if (head.size() != 7)
            return std::nullopt;
        const size_t length = size_t(head[4] << 8 | head[5]);
        if (length < 2)
            return std::nullopt;
        // The unit was read with the header, so one byte less than the length field remains.
        TBytes pdu = Read(length - 1, LeftMs(deadline));
        if (pdu.size() != length - 1 || head[6] != unit || uint16_t(head[0] << 8 | head[1]) != FTransaction ||
            head[2] != 0 || head[3] != 0)
            return std::nullopt;
        return pdu;
    }
    // RTU: the length follows from the function (and the byte count of reads).
    TBytes wire = Read(2, LeftMs(deadline));
    if (wire.size() != 2)
        return std::nullopt;
    const uint8_t function = wire[1];
    size_t rest = 0;
    // An exception has one code byte and two check bytes left.
    if (function & 0x80) {
        rest = 3;
    } else if (function >= 1 && function <= 4) {
        const TBytes count = Read(1, LeftMs(deadline));
        if (count.size() != 1)
            return std::nullopt;
        wire.push_back(count[0]);
        // The data and two check bytes remain: a byte count of 4 leaves 6 to read.
        rest = size_t(count[0]) + 2;
    } else if (function == 5 || function == 6 || function == 15 || function == 16) {
        // Write replies repeat the address and a value or count, two bytes each, before the check
        // value.
        rest = 6;
    } else {
        return std::nullopt;
    }
    const TBytes tail = Read(rest, LeftMs(deadline));
    wire.insert(wire.end(), tail.begin(), tail.end());
    // The sizes are compared first, so that the last two bytes are known to be the check value.
    if (tail.size() != rest || wire[0] != unit ||
        TestCrc16(wire.data(), wire.size() - 2) != uint16_t(wire[wire.size() - 2] | wire.back() << 8))
        return std::nullopt;
    // Unit and check value are dropped, so both kinds of line return the same bare PDU.
    return TBytes(wire.begin() + 1, wire.end() - 2);
}

std::optional<TRawModbus::TBytes> TRawModbus::Ask(uint8_t unit, const TBytes& pdu, int boundMs) {
    Send(unit, pdu);
    return Reply(unit, boundMs);
}

// ---- the drive simulator of a test ----

TDriveSim::TDriveSim(TLine line, const std::vector<std::string>& extra, bool manual,
                     const std::string& program)
    : FLine(line), FProgram(program), FManual(manual), FFolder("qvsim"),
      FControlPath((FFolder.path / "control").string()) {
    // The serial pair has to stand before Start, which puts its end A on the command line.
    if (line == TLine::Rtu) {
        FSocat = std::make_unique<TSocatPair>(FFolder.path);
        FSocat->Start();
    }
    Start(extra);
}

void TDriveSim::Start(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {FProgram};
    if (FLine == TLine::Tcp)
        argv.insert(argv.end(), {"--tcp", std::to_string(FPort)});
    else
        argv.insert(argv.end(), {"--tty", FSocat->A, "--baud", "115200"});
    argv.insert(argv.end(), {"--control", FControlPath, "--clock", FManual ? "manual" : "real"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    FProcess = std::make_unique<TSimProcess>(argv);
    // The port from the ready line replaces the one asked for, so a later Start asks for the same
    // port again.
    if (FLine == TLine::Tcp && FProcess->Ready())
        FPort = FProcess->TcpPort();
    if (FProcess->Ready())
        FControl = std::make_unique<TControlClient>(FControlPath);
}

// SIGKILL gives the simulator no chance to tidy up, so its control socket file stays behind for
// the next one to replace.
void TDriveSim::Kill(bool line) {
    FControl.reset();
    if (FProcess)
        FProcess->Stop(SIGKILL);
    if (line && FSocat)
        FSocat->Stop();
}

void TDriveSim::Restart(const std::vector<std::string>& extra) {
    Kill();
    // The pair is started again only if it was stopped with the line; otherwise its ends stay open
    // for the clients that hold them.
    if (FSocat && !FSocat->Running())
        FSocat->Start();
    Start(extra);
}

// The simulator ends before the serial pair, so it does not lose its terminal while it still runs.
TDriveSim::~TDriveSim() {
    FControl.reset();
    FProcess.reset();
    FSocat.reset();
}

std::unique_ptr<TRawModbus> TDriveSim::Client() {
    return FLine == TLine::Tcp ? TRawModbus::Tcp(TcpPort()) : TRawModbus::Rtu(FSocat->B);
}

// Gathers log lines until at least count are there or SimWaitMs has passed. The result may be
// longer or shorter than count, and the lines are gone from the simulator's log.
std::vector<std::string> Logged(TControlClient& control, size_t count) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SimWaitMs);
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> more = control.Log();
        lines.insert(lines.end(), more.begin(), more.end());
        if (more.empty()) // not yet: a pause, so that the simulator has the processor to log it
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return lines;
}

std::vector<uint16_t> Words32(std::initializer_list<int64_t> values) {
    std::vector<uint16_t> words;
    for (int64_t v : values) {
        // Keeps the low 32 bits and puts the high word first: 70000 gives 0x0001 0x1170, and -2
        // gives 0xFFFF 0xFFFE.
        const uint32_t u = uint32_t(int32_t(v));
        words.push_back(uint16_t(u >> 16));
        words.push_back(uint16_t(u));
    }
    return words;
}

TRawModbus::TBytes Registers(uint8_t function, const std::vector<uint16_t>& values) {
    // Builds the reply to a register read, the reverse of ReplyRegisters.
    TRawModbus::TBytes pdu = {function, uint8_t(2 * values.size())};
    for (uint16_t v : values) {
        pdu.push_back(uint8_t(v >> 8));
        pdu.push_back(uint8_t(v));
    }
    return pdu;
}

std::vector<uint16_t> TextRegisters(const std::string& text, size_t count) {
    std::vector<uint16_t> words(count, 0);
    // The first character of a pair takes the high byte: "ABC" in two registers gives 0x4142
    // 0x4300. Text beyond the count is cut off, and the cast to uint8_t keeps characters above 127
    // from spilling into other bits.
    for (size_t i = 0; i < text.size() && i < 2 * count; ++i)
        words[i / 2] |= uint16_t(uint8_t(text[i]) << (i % 2 ? 0 : 8));
    return words;
}

std::vector<uint16_t> Joined(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Chosen by the function that reads the table; function 2 falls under "none" like any other
// number.
const char* SimTableName(int function) {
    switch (function) {
    case 1:
        return "coil";
    case 3:
        return "holding";
    case 4:
        return "input";
    default:
        return "none";
    }
}
