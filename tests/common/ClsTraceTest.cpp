/*
 * Checks the trace client against a real viewer socket in a temporary runtime folder. A test binds
 * a TraceListener at the path the client sends to, writes lines and compares the received
 * datagrams byte for byte, including the suffix that tells where a line came from. The fixture
 * points the environment at its folder before a test and sets it back afterwards. A place set with
 * TraceSetPlace belongs to the calling thread and is used up by the next line, so the order of
 * these calls matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <latch>
#include <optional>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ClsTrace.h"
#include "TempFolder.h"
#include "TestRuntime.h"

namespace {

// The viewer's end: a datagram socket bound where the trace client sends.
class TraceListener {
public:
    explicit TraceListener(const std::string& path) : path(path) {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // bind fails on a path that already exists, so a socket file left there is removed first.
        unlink(path.c_str());
        // A failure is only recorded here, since a constructor cannot use ASSERT; tests must ask
        // Bound() before they rely on the socket.
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                chmod(path.c_str(), 0600) == 0;
    }
    ~TraceListener() {
        close(fd);
        unlink(path.c_str());
    }
    bool Bound() const { return bound; }

    // The next datagram, waiting at most 5 s.
    std::optional<std::string> Receive() {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1)
            return std::nullopt;
        return ReceiveNow();
    }
    // A datagram already queued, or nothing.
    std::optional<std::string> ReceiveNow() {
        std::string buffer(70000, '\0');
        // MSG_TRUNC returns the full length of the datagram even if the buffer is shorter, so an
        // oversized line shows up as a wrong length instead of passing as a cut one. MSG_DONTWAIT
        // makes an empty queue return -1 at once.
        const ssize_t length = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (length < 0)
            return std::nullopt;
        buffer.resize(static_cast<std::size_t>(length));
        return buffer;
    }

private:
    std::string path;
    int fd = -1;
    bool bound = false;
};

// A private runtime folder for the test binary, given to the trace client through XDG_RUNTIME_DIR.
class TraceTest : public testing::Test {
protected:
    void SetUp() override {
        // This must come before TraceSocketPath, which builds the path from the variable.
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        char path[256];
        ASSERT_TRUE(TraceSocketPath(path, sizeof path));
        socketPath = path;
        ASSERT_EQ(socketPath, folder + "/TFormTrace");
    }
    void TearDown() override {
        setenv("XDG_RUNTIME_DIR", TestRuntimeDir().c_str(), 1);
        if (savedTemp)
            setenv("TMPDIR", savedTemp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Must stay above folder, which is initialised from its path.
    TTempFolder temp{"qvtrace"};
    std::string folder = temp.path.string();
    std::string socketPath;
    // Read while the fixture is built, before a test can change TMPDIR, and copied because setenv
    // may invalidate the pointer from getenv.
    std::optional<std::string> savedTemp =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
};

std::string Suffix(int category, int level, int line, const char* function, const char* file) {
    char text[600];
    std::snprintf(text, sizeof text, "|14|Quorvista %x|%d|%d|-1|%d|%s|%s", static_cast<unsigned>(getpid()),
                  category, level, line, function, file);
    return text;
}

// A received line: the text and its terminating zero.
std::string Line(const std::string& text) {
    // The zero is part of the datagram, so it has to be part of the string compared with it.
    return text + '\0';
}

} // namespace

TEST_F(TraceTest, LinesCarryTheirPlaceOnce) {
    TraceListener viewer(socketPath);
    ASSERT_TRUE(viewer.Bound());

    TraceWrite(2, "%s", "x");
    EXPECT_EQ(viewer.Receive(), Line("x")) << "no place, no suffix";

    TraceSetPlace(10, "A::B", "c");
    TraceWrite(2, "%s", "x");
    EXPECT_EQ(viewer.Receive(), Line("x" + Suffix(0, 2, 10, "A::B", "c")));
    TraceWrite(2, "second %d", 2);
    EXPECT_EQ(viewer.Receive(), Line("second 2")) << "a place serves one line";

    TraceSetPlace(10, "A::B", "c");
    // The arguments are level, then category; the suffix carries them the other way round.
    TraceWriteCat(0, 1, "x");
    EXPECT_EQ(viewer.Receive(), Line("x" + Suffix(1, 0, 10, "A::B", "c")));

    for (const int line : {0, -5}) {
        TraceSetPlace(line, "A::B", "c");
        TraceWrite(2, "no place");
        EXPECT_EQ(viewer.Receive(), Line("no place")) << "line " << line;
    }

    const std::string longName(300, 'f');
    // A function name is cut to 200 characters, and a null file name gives an empty last field.
    TraceSetPlace(7, longName.c_str(), nullptr);
    TraceWrite(3, "m");
    EXPECT_EQ(viewer.Receive(), Line("m" + Suffix(0, 3, 7, longName.substr(0, 200).c_str(), "")));

    // QV_TRACE records the line it stands on, so it must stay directly below this one.
    const int traceLine = __LINE__ + 1;
    QV_TRACE(4, "Q::M", "bars|in|%s", "text");
    EXPECT_EQ(viewer.Receive(), Line("bars|in|text" + Suffix(0, 4, traceLine, "Q::M", __FILE_NAME__)));
    EXPECT_FALSE(viewer.ReceiveNow());
}

TEST_F(TraceTest, LongLinesAreCutAtTheBufferKeepingTheSuffixWhole) {
    TraceListener viewer(socketPath);
    ASSERT_TRUE(viewer.Bound());
    const std::string suffix = Suffix(0, 1, 42, "Long::Line", "long.cpp");
    // A line holds 65534 characters before its zero. The suffix is kept whole, so the message gets
    // what remains; the cases below lie far above, just above, at and just below that limit.
    const int room = 65534 - static_cast<int>(suffix.size());

    struct {
        int messageLength;
        int keptLength;
    } const cases[] = {{65534, room}, {100000, room}, {room + 1, room}, {room, room}, {room - 1, room - 1}};
    for (const auto& c : cases) {
        const std::string message(static_cast<std::size_t>(c.messageLength), 'a');
        TraceSetPlace(42, "Long::Line", "long.cpp");
        TraceWrite(1, "%s", message.c_str());
        const std::optional<std::string> received = viewer.Receive();
        ASSERT_TRUE(received) << c.messageLength;
        EXPECT_EQ(*received, Line(message.substr(0, static_cast<std::size_t>(c.keptLength)) + suffix))
            << c.messageLength;
    }

    const std::string huge(70000, 'b');
    // No place is set here, so the message may fill all the room.
    TraceWrite(1, "%s", huge.c_str());
    const std::optional<std::string> plain = viewer.Receive();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 65535u) << "65,534 characters and the zero";
    EXPECT_EQ(*plain, Line(huge.substr(0, 65534)));
}

TEST_F(TraceTest, EachThreadKeepsItsOwnPlace) {
    TraceListener viewer(socketPath);
    ASSERT_TRUE(viewer.Bound());
    // The latches fix the order: the first thread sets its place, the second writes both its
    // lines, then the first writes. The datagrams are therefore queued in a known order and can be
    // read after both threads have ended.
    std::latch placed(1), otherDone(1);
    std::thread first([&] {
        TraceSetPlace(1, "First::Run", "first.cpp");
        placed.count_down();
        otherDone.wait();
        TraceWrite(0, "first");
    });
    std::thread second([&] {
        placed.wait();
        TraceWrite(0, "unplaced");
        TraceSetPlace(2, "Second::Run", "second.cpp");
        TraceWrite(0, "second");
        otherDone.count_down();
    });
    first.join();
    second.join();
    EXPECT_EQ(viewer.Receive(), Line("unplaced")) << "another thread's place is not taken";
    EXPECT_EQ(viewer.Receive(), Line("second" + Suffix(0, 0, 2, "Second::Run", "second.cpp")));
    EXPECT_EQ(viewer.Receive(), Line("first" + Suffix(0, 0, 1, "First::Run", "first.cpp")));
}

TEST_F(TraceTest, WithoutAViewerLinesAreDroppedAndErrnoIsKept) {
    // Any value that a failing socket call would not leave behind will do; it must survive the
    // failed send.
    errno = EDOM;
    TraceSetPlace(5, "No::Viewer", "none.cpp");
    TraceWrite(2, "nobody listens");
    EXPECT_EQ(errno, EDOM);
    {
        TraceListener viewer(socketPath);
        ASSERT_TRUE(viewer.Bound());
        errno = ERANGE;
        TraceWrite(2, "heard");
        EXPECT_EQ(errno, ERANGE);
        // No suffix is expected: the place set above was used up by the line that was dropped.
        EXPECT_EQ(viewer.Receive(), Line("heard"));
    }
    // A socket file left behind by a viewer that has gone.
    const int gone = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound socket leaves its file in place, so the path exists but nobody receives
    // there.
    close(gone);
    errno = EDOM;
    TraceWrite(2, "to a closed viewer");
    EXPECT_EQ(errno, EDOM);
}

// The question whether a viewer listens looks for a new one at most once a second; a line looks
// every time.
TEST_F(TraceTest, AViewerIsFoundByTheNextLineAndDroppedWhenItStopsTakingLines) {
    // This first look finds no viewer and starts the second in which the question is not looked
    // into again.
    EXPECT_FALSE(TraceViewerListens());
    {
        TraceListener viewer(socketPath);
        ASSERT_TRUE(viewer.Bound());
        EXPECT_FALSE(TraceViewerListens()) << "looked for within the second";
        TraceWrite(2, "seen");
        EXPECT_EQ(viewer.Receive(), Line("seen"));
        EXPECT_TRUE(TraceViewerListens());
    }
    TraceWrite(2, "lost"); // the viewer has gone: this line finds out
    EXPECT_FALSE(TraceViewerListens());
}

TEST_F(TraceTest, AFullViewerNeverBlocksTheCaller) {
    TraceListener viewer(socketPath);
    ASSERT_TRUE(viewer.Bound());
    const std::string message(60000, 'z');
    // 200 lines of 60,000 bytes are about 12 MB, meant to be more than the socket queue takes.
    // Nothing is read while they are written, so a blocking send would hang the test here.
    constexpr int lines = 200;
    for (int i = 0; i < lines; ++i)
        TraceWrite(0, "%s", message.c_str());
    int received = 0;
    while (const std::optional<std::string> line = viewer.ReceiveNow()) {
        // Lines that do not fit are dropped whole; those that arrive are complete.
        EXPECT_EQ(*line, Line(message));
        ++received;
    }
    EXPECT_GT(received, 0);
    EXPECT_LT(received, lines) << "the viewer's queue was expected to fill";
}

TEST_F(TraceTest, FallbackFolderMustBePrivate) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string privateFolder = folder + "/quorvista-" + std::to_string(getuid());
    char path[256];
    // The path can be asked for before its folder exists; the folder is made below.
    ASSERT_TRUE(TraceSocketPath(path, sizeof path));
    EXPECT_EQ(path, privateFolder + "/TFormTrace");

    ASSERT_EQ(mkdir(privateFolder.c_str(), 0755), 0);
    // mkdir applies the umask, so the mode is set again to be sure that others may enter.
    ASSERT_EQ(chmod(privateFolder.c_str(), 0755), 0);
    TraceListener viewer(path);
    ASSERT_TRUE(viewer.Bound());
    TraceWrite(2, "open folder");
    EXPECT_FALSE(viewer.ReceiveNow()) << "a folder others may enter gets no lines";

    ASSERT_EQ(chmod(privateFolder.c_str(), 0700), 0);
    // The same viewer now gets the line, so the folder's mode is looked at again after a refusal.
    TraceWrite(2, "private folder");
    EXPECT_EQ(viewer.Receive(), Line("private folder"));
}
