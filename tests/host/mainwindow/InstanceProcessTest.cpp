// The single-instance mark between real host processes: while one opRemora instance runs, a
// second is told so and ends without a main window; a first instance killed with SIGKILL leaves
// nothing behind that blocks the next start; SIGTERM, SIGINT and SIGHUP end it with status 0.
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

#include "../../common/ProgramFolderCopy.h"
#include "../../common/TraceListener.h"
#include "../pinz/PinzHost.h"
#include "ProgramPeer.h"

namespace {

// The host program of the build on a copy of its program folder (it writes config.ini when it
// ends), its per-user folders away from the user's own.
class THost : public TProgramPeer {
public:
    explicit THost(const QStringList& arguments)
        : TProgramPeer(QV_QUORVISTA_PROGRAM, arguments,
                       {"QV_BIN_DIR=" + QString::fromStdString(ProgramCopy().path.string()),
                        "XDG_DATA_HOME=" + QString::fromStdString(DataHome().path.string())}) {}
    // Waits for the line that says what the program starts: it has passed the single-instance test.
    bool Started() { return !WaitForLine("Quorvista: run mode").empty(); }

private:
    static const TTempFolder& ProgramCopy() {
        static const struct TCopy {
            TTempFolder Folder{"qv-instance-bin-"};
            TCopy() { MakeProgramFolderCopy(QV_BIN_DIR, Folder.path, false); }
        } copy;
        return copy.Folder;
    }
    static const TTempFolder& DataHome() {
        static TTempFolder folder("qv-instance-home-");
        return folder;
    }
};

// Waits (bounded) for a trace line of a child process that holds text.
bool TraceSaw(TTraceListener& listener, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TProgramPeer::WaitMs);
    while (std::chrono::steady_clock::now() < deadline)
        if (listener.WaitFor(text))
            return true;
    return false;
}

TEST(SingleInstance, ASecondInstanceIsRefusedUntilTheFirstIsKilled) {
    HostApp();
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());
    THost first({"-popremora"});
    ASSERT_TRUE(first.Started()) << first.Output() << first.Errors();
    EXPECT_NE(first.Output().find("run mode 12 \"opRemora\""), std::string::npos) << first.Output();

    THost second({"-POPREMORA", "Plants/Line A.qvp"});
    ASSERT_TRUE(TraceSaw(listener, "already running : opRemoraApp")) << "the second instance found the mark";
    second.Signal(SIGTERM); // closes the message box, as a user's OK does
    ASSERT_TRUE(second.Ended());
    EXPECT_TRUE(second.NormalExit());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_EQ(second.Output().find("run mode"), std::string::npos) << "no main window: " << second.Output();
    EXPECT_TRUE(first.Running()) << "the first instance is unaffected";

    first.Signal(SIGKILL);
    ASSERT_TRUE(first.Ended());
    THost third({"-popremora"});
    ASSERT_TRUE(third.Started()) << "the killed holder's mark is gone: " << third.Output() << third.Errors();
    third.Signal(SIGTERM);
    ASSERT_TRUE(third.Ended());
    EXPECT_TRUE(third.NormalExit());
    EXPECT_EQ(third.ExitCode(), 0);
}

TEST(SingleInstance, ModesWithoutAMarkStartTwiceAndEndOnEachSignal) {
    HostApp();
    THost first({"-pquorvista"});
    THost second({"-pquorvista"});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());
    first.Signal(SIGINT);
    second.Signal(SIGHUP);
    ASSERT_TRUE(first.Ended());
    ASSERT_TRUE(second.Ended());
    EXPECT_TRUE(first.NormalExit() && second.NormalExit());
    EXPECT_EQ(first.ExitCode(), 0);
    EXPECT_EQ(second.ExitCode(), 0);
}

} // namespace
