// What a crash leaves behind: a child process (this test binary again) logs on the probes, saves two
// split files and is killed with SIGKILL while it collects, or while a save writes its temporary
// file. Every earlier final file still reads back complete, and nothing but temporary files is left
// half-written.
#include <QProcess>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

#include "../../common/EventWait.h"
#include "LogHost.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* ChildScenario = "QV_LOG_CRASH_CHILD";
constexpr const char* ChildHome = "QV_LOG_CRASH_HOME";

// The child's part: two split files, more samples, then it waits where the scenario says.
TEST(LogCrashChild, Run) {
    const char* scenario = std::getenv(ChildScenario);
    if (!scenario)
        GTEST_SKIP() << "run by LogCrash as its child";
    TLogRig rig{fs::path(std::getenv(ChildHome))};
    ASSERT_TRUE(rig.Run(lmStart));
    rig.Probes->Collect("A", 50);
    rig.Probes->Collect("B", 20);
    ASSERT_TRUE(rig.Run(lmSplit, "K1_"));
    rig.Probes->Collect("A", 30);
    rig.Now = rig.Now.addSecs(1);
    ASSERT_TRUE(rig.Run(lmSplit, "K2_"));
    rig.Probes->Collect("A", 500);
    rig.Probes->Collect("B", 500);
    if (std::string(scenario) == "collecting") {
        std::cout << "collecting" << std::endl;
        WaitForEvents([] { return false; }, 60000); // until the parent kills it
        return;
    }
    // The next save stops after the first channel block of probe A until stdin says go.
    rig.Probes->BlockNextWrite("A", 0);
    rig.Now = rig.Now.addSecs(1);
    rig.Log->StartLogThread(lmStop, "K3_", rig.States.Event());
    WaitForEvents([] { return false; }, 60000);
}

class LogCrash : public ::testing::TestWithParam<const char*> {};

TEST_P(LogCrash, EarlierFilesStayWholeAndOnlyTemporaryFilesAreCut) {
    const std::string scenario = GetParam();
    TTempFolder home("qvlogcrash");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildScenario, QString::fromStdString(scenario));
    environment.insert(ChildHome, QString::fromStdString(home.path.string()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                {QStringLiteral("--gtest_filter=LogCrashChild.Run")});
    ASSERT_TRUE(child.waitForStarted(15000));
    const QByteArray marker = scenario == "collecting" ? "collecting" : "probe-blocked";
    QByteArray output;
    while (!output.contains(marker)) {
        ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child did not get there:\n"
                                                   << output.toStdString();
        output += child.readAll();
    }
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(15000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const fs::path data = home.path / "Documents" / "data";
    EXPECT_EQ(FilesIn(data), (std::vector<std::string>{"K1_Plant North.qdf", "K2_Plant North.qdf"}));
    const TQdfFile first = TQdfFile::Read(data / "K1_Plant North.qdf");
    const TQdfFile second = TQdfFile::Read(data / "K2_Plant North.qdf");
    ASSERT_TRUE(first.Ok) << first.Problem;
    ASSERT_TRUE(second.Ok) << second.Problem;
    ASSERT_NE(first.Channel("Probe A.ch0"), nullptr);
    EXPECT_EQ(first.Channel("Probe A.ch0")->Values.size(), 50u);
    EXPECT_EQ(first.Channel("Probe B.ch1")->Values.size(), 20u);
    ASSERT_NE(second.Channel("Probe A.ch0"), nullptr);
    EXPECT_EQ(second.Channel("Probe A.ch0")->Values.front(), 50.0);
    EXPECT_EQ(second.Channel("Probe A.ch0")->Values.size(), 30u);

    const fs::path tempLog = home.path / "Documents" / "opKinara" / "TempLog";
    if (scenario == "collecting") {
        EXPECT_EQ(FilesIn(tempLog), std::vector<std::string>{}) << "nothing was being written";
    } else {
        EXPECT_EQ(FilesIn(tempLog), std::vector<std::string>{"temp.qdf"}) << "only the temporary file is cut";
        const TQdfFile cut = TQdfFile::Read(tempLog / "temp.qdf");
        EXPECT_FALSE(cut.Ok) << "the save was killed in the middle of its first block set";
    }
}

INSTANTIATE_TEST_SUITE_P(Kill, LogCrash, ::testing::Values("collecting", "saving"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
