// One running copy of the analysis program per user: real processes of bin/QuorLens in this test
// process's private runtime folder, their traces read from the trace socket there.
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ClsHandOver.h"
#include "ClsInstanceMark.h"
#include "ClsLensEntry.h"
#include "LensFixture.h"
#include "LensProcess.h"
#include "common/TraceListener.h"

namespace lens {

namespace {

QStringList Arguments(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    return list;
}

size_t CountHolding(const std::vector<std::string>& lines, const std::string& text) {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

QByteArray CountBytes(uint32_t n) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((n >> (8 * i)) & 0xFF);
    return bytes;
}

// What a peer of another user gets: 0 the acknowledgement, 1 the end of the connection without
// one (also when the instance has dropped it before the text goes out), above 1 a step that failed
// before (the child's exit status).
int ForeignPeer(const std::string& socketPath, uid_t user) {
    const pid_t child = fork();
    if (child == 0) {
        if (setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0)
            _exit(2);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(3);
        const char text[] = {1, 0, 0, 0, 'x'};
        if (send(fd, text, sizeof text, MSG_NOSIGNAL) != ssize_t(sizeof text))
            _exit(errno == EPIPE || errno == ECONNRESET ? 1 : 4);
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, TLensProcess::WaitMs) <= 0)
            _exit(5);
        char answer = 0;
        const ssize_t n = read(fd, &answer, 1);
        _exit(n == 1 && answer == HandOverAck ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class LensShellSingleInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Traces.Live());
        ASSERT_FALSE(HandOverSocketPath().empty());
    }
    void TearDown() override {
        First.reset();
        QLocalServer::removeServer(QString::fromStdString(HandOverSocketPath()));
    }
    // The first instance, shown and listening.
    void StartFirst(const std::vector<std::string>& arguments = {}) {
        First = std::make_unique<TLensProcess>(Arguments(arguments), Folder.Path());
        ASSERT_TRUE(First->Ready()) << First->Output() << First->Errors();
    }
    // A second start run to its end; its exit status must be 1 after a normal end.
    void RunSecond(const std::vector<std::string>& arguments) {
        TLensProcess second(Arguments(arguments), Folder.Path());
        ASSERT_TRUE(second.Ended());
        EXPECT_TRUE(second.NormalExit());
        EXPECT_EQ(second.ExitCode(), 1) << second.Errors();
        EXPECT_EQ(second.Output(), "") << "a second start builds no main window";
    }

    TProgramCopy Folder;
    TTraceListener Traces;
    std::unique_ptr<TLensProcess> First;
};

TEST_F(LensShellSingleInstance, ASecondStartHandsItsArgumentsOverAsOnePathAndEndsWithOne) {
    StartFirst();
    const struct {
        const char* Name;
        std::vector<std::string> Arguments;
        std::string Path;
    } cases[] = {
        {"a quoted path with blanks", {"/data/run 7/pressure log.qdf"}, "/data/run 7/pressure log.qdf"},
        {"an unquoted path in two arguments", {"/data/run", "7.qdf"}, "/data/run 7.qdf"},
        {"blanks and controls at the ends", {" \t/data/a.lrd\r\n "}, "/data/a.lrd"},
        {"a blank argument between", {"/data/a", "", "b.h4d"}, "/data/a  b.h4d"},
        {"a path of other scripts", {"/데이터/측정 1.qdf"}, "/데이터/측정 1.qdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Traces.Drain();
        RunSecond(c.Arguments);
        // The first instance has taken the text when the second start ends; it opens the file on a
        // timer of its own, which may have run by then too.
        const std::vector<std::string> before = Traces.Drain();
        EXPECT_EQ(CountHolding(before, "hand-over taken "), 1u);
        EXPECT_EQ(CountHolding(before, "hand-over taken " + c.Path), 1u);
        EXPECT_TRUE(CountHolding(before, "pending file " + c.Path) == 1 ||
                    Traces.WaitFor("pending file " + c.Path));
        EXPECT_TRUE(First->Running());
    }
}

TEST_F(LensShellSingleInstance, ASecondStartWithoutArgumentsSendsNothing) {
    StartFirst();
    Traces.Drain();
    RunSecond({});
    RunSecond({"/data/after.qdf"});
    const std::vector<std::string> lines = Traces.Collect("", "pending file /data/after.qdf");
    EXPECT_EQ(CountHolding(lines, "hand-over connection"), 1u);
    EXPECT_EQ(CountHolding(lines, "pending file"), 1u);
}

TEST_F(LensShellSingleInstance, AFirstStartOpensItsArgumentAfterTheStartUpTimer) {
    StartFirst({"/data/first", "start.qdf"});
    EXPECT_TRUE(Traces.WaitFor("pending file /data/first start.qdf"));
}

TEST_F(LensShellSingleInstance, TextsLongerThanTheBoundAreRefusedUnread) {
    StartFirst();
    const std::string path = HandOverSocketPath();
    const struct {
        const char* Name;
        uint32_t Count; // the byte count the peer announces
        int Sent;       // the bytes that follow it
        bool Acknowledged;
        std::string Trace;
    } cases[] = {
        {"the longest text", uint32_t(MaxHandOverBytes), MaxHandOverBytes, true, "hand-over taken "},
        {"one byte more", uint32_t(MaxHandOverBytes) + 1, 16, false,
         "hand-over refused: a text of 32769 bytes"},
        {"a count near 4 GiB", 0xFFFFFFF0u, 16, false, "hand-over refused: a text of 4294967280 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Traces.Drain();
        QLocalSocket peer;
        peer.connectToServer(QString::fromStdString(path));
        ASSERT_TRUE(peer.waitForConnected(TLensProcess::WaitMs));
        peer.write(CountBytes(c.Count) + QByteArray(c.Sent, 'a'));
        ASSERT_TRUE(peer.waitForBytesWritten(TLensProcess::WaitMs));
        QByteArray answer;
        while (peer.state() == QLocalSocket::ConnectedState && answer.isEmpty() &&
               peer.waitForReadyRead(TLensProcess::WaitMs))
            answer += peer.readAll();
        answer += peer.readAll();
        EXPECT_EQ(answer, c.Acknowledged ? QByteArray(1, HandOverAck) : QByteArray());
        EXPECT_TRUE(Traces.WaitFor(c.Trace));
    }
    // The sending side never sends what the first instance would refuse.
    Traces.Drain();
    EXPECT_FALSE(SendHandOver(path, std::string(size_t(MaxHandOverBytes) + 1, 'a')));
    EXPECT_TRUE(SendHandOver(path, "/data/b.qdf"));
    const std::vector<std::string> lines = Traces.Collect("", "hand-over taken /data/b.qdf");
    EXPECT_EQ(CountHolding(lines, "hand-over connection"), 1u);
}

TEST_F(LensShellSingleInstance, APeerOfAnotherUserIsRefusedEvenWhereItCanConnect) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    StartFirst();
    const std::string path = HandOverSocketPath();
    const std::string folder = TInstanceMark::RuntimeFolder();
    // The folder and the socket opened to everyone: only the peer check is left to refuse.
    ASSERT_EQ(chmod(folder.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    Traces.Drain();
    const int outcome = ForeignPeer(path, 65534);
    chmod(path.c_str(), 0700);
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(outcome, 1) << "connected, then dropped without an acknowledgement";
    const std::vector<std::string> lines = Traces.Collect("", "hand-over refused: a peer of user 65534");
    EXPECT_EQ(CountHolding(lines, "hand-over refused: a peer of user 65534"), 1u);
    EXPECT_EQ(CountHolding(lines, "hand-over taken"), 0u);
    // The instance still takes its own user's hand-over.
    Traces.Drain();
    RunSecond({"/data/own.qdf"});
    EXPECT_EQ(CountHolding(Traces.Drain(), "hand-over taken /data/own.qdf"), 1u);
}

TEST_F(LensShellSingleInstance, AKilledInstanceLeavesItsFilesButNotItsPlace) {
    StartFirst();
    First->Signal(SIGKILL);
    ASSERT_TRUE(First->Ended());
    const std::string socket = HandOverSocketPath();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(socket))) << "the socket file stays behind";
    EXPECT_TRUE(QFileInfo::exists(
        QString::fromStdString(TInstanceMark::RuntimeFolder() + "/" + InstanceMarkName + ".lock")));
    // The next start is the first one again and listens where the killed one did.
    StartFirst();
    Traces.Drain();
    RunSecond({"/data/again.qdf"});
    EXPECT_EQ(CountHolding(Traces.Drain(), "hand-over taken /data/again.qdf"), 1u);
}

TEST_F(LensShellSingleInstance, WithNobodyListeningASecondStartStillEndsWithOne) {
    // The mark held by this process, as a first instance that has not listened yet would hold it.
    TInstanceMark mark;
    ASSERT_EQ(mark.Take(InstanceMarkName), TInstanceMark::TResult::Taken);
    Traces.Drain();
    RunSecond({"/data/lost.qdf"});
    EXPECT_EQ(CountHolding(Traces.Drain(), "second start: the path was not handed over"), 1u);
}

} // namespace lens
