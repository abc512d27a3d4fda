// The test driver of modal windows: a window that opens after the bound is still answered, and a
// window nobody waits for is closed after the bound while the one waited for is answered later;
// an action a test left waiting never answers the box of the same test's next run.
#include <QCoreApplication>
#include <QDialog>
#include <QProcess>

#include "../common/ModalDriver.h"

#include <gtest/gtest.h>

namespace {
int ExecNamed(const QString& name) {
    QDialog dialog;
    dialog.setObjectName(name);
    return dialog.exec();
}
} // namespace

TEST(ModalDriver, AWindowThatOpensAfterTheBoundIsStillAnswered) {
    int answered = 0;
    // A bound of 0 ms has passed at the first look.
    WhenModalNamed(
        "frmLate",
        [&](QWidget* modal) {
            ++answered;
            static_cast<QDialog*>(modal)->accept();
        },
        0);
    EXPECT_EQ(ExecNamed("frmLate"), QDialog::Accepted);
    EXPECT_EQ(answered, 1);
}

TEST(ModalDriver, AWindowNobodyWaitsForIsClosedAndTheActionKeepsWaiting) {
    int answered = 0;
    WhenModalNamed(
        "frmWanted",
        [&](QWidget* modal) {
            ++answered;
            static_cast<QDialog*>(modal)->accept();
        },
        0);
    EXPECT_EQ(ExecNamed("frmStray"), QDialog::Rejected) << "closed, so the test goes on";
    EXPECT_EQ(answered, 0);
    EXPECT_EQ(ExecNamed("frmWanted"), QDialog::Accepted);
    EXPECT_EQ(answered, 1);
}

// Each run first opens the box the run before left an action waiting for: a leftover would accept
// it; unanswered, it is closed as a stray window (the other action's bound is 0 ms).
TEST(ModalDriver, DISABLED_RepeatedChild) {
    WhenModalNamed("frmOther", [](QWidget*) {}, 0);
    EXPECT_EQ(ExecNamed("frmBox"), QDialog::Rejected) << "answered by the run before";
    WhenModalNamed("frmBox", [](QWidget* modal) { static_cast<QDialog*>(modal)->accept(); });
}

TEST(ModalDriver, AnActionLeftWaitingIsNotCarriedIntoTheNextRunOfItsTest) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ModalDriver.DISABLED_RepeatedChild", "--gtest_also_run_disabled_tests",
                 "--gtest_repeat=3"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.count("[       OK ] ModalDriver.DISABLED_RepeatedChild"), 3) << output.toStdString();
}
