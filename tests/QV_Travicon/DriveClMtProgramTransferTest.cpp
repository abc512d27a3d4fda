// The CL and MT drives' program against qvsim-drive: the 32 reads, a read that fails, the clear's
// and the download's 64 blocks with their request addresses, a write that keeps failing, and Cancel;
// after each job the simulator's program memory (read on a connection of its own) is the witness.
#include <QImage>
#include <QProgressBar>
#include <QPushButton>

#include "DriveClMtProgramFixture.h"

namespace clmt_program {

TEST_P(DriveClMtProgram, TheReadTakesThirtyTwoRequestsAndHoldsTheDrivesSteps) {
    const TProgramSeries& s = GetParam();
    road->Road.Sim->Control().Log();
    device->ReadProgram();
    ASSERT_TRUE(Idle());
    const int registers = s.Bytes / 2;
    std::vector<std::string> want;
    for (int k = 0; k < 32; ++k)
        want.push_back("03" +
                       TestHex({uint8_t((50 + 8 * registers * k) >> 8), uint8_t(50 + 8 * registers * k)}) +
                       TestHex({0, uint8_t(8 * registers)}));
    EXPECT_EQ(LoggedWith("03"), want);
    ASSERT_EQ(Transfer().StepCount(), 256);
    for (size_t n = 0; n < s.Steps.size(); ++n) {
        EXPECT_EQ(Transfer().Step(int(n))->Command, s.Steps[n].Command) << n;
        if (s.Steps[n].Command != 0) {
            EXPECT_EQ(Transfer().Step(int(n))->Value, s.Steps[n].Value) << n;
        }
    }
    EXPECT_EQ(Transfer().Step(255)->Command, scEND);
    ExpectStepsMatchMemory();
}

TEST_P(DriveClMtProgram, AFailedReadIsRetriedByTheMtAndEndsTheClsReadWithAMessage) {
    const bool cl = GetParam().Bytes == 16;
    // The fifth request fails; the CL gives up at once, the MT repeats it.
    ASSERT_EQ(Fault("exception 1 after 4"), "ok");
    if (cl)
        AnswerMessage();
    device->ReadProgram();
    ASSERT_TRUE(Idle());
    Fault("off");
    if (cl) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.front().find("step 32"), std::string::npos) << messages.front();
        ExpectStepsMatchMemory(0, 32);
        EXPECT_EQ(Transfer().Step(40)->Command, scEmpty) << "the steps after the failed request are not read";
    } else {
        EXPECT_TRUE(messages.empty());
        ExpectStepsMatchMemory();
    }
}

TEST_P(DriveClMtProgram, DownloadWritesSixtyFourBlocksAndTheStepsFollowTheDrive) {
    const TProgramSeries& s = GetParam();
    device->ReadProgram();
    ASSERT_TRUE(Idle());
    // A program of 12 steps: the series' steps twice.
    std::vector<TProgramTransfer::TPasteData> program = s.Steps;
    program.insert(program.end(), s.Steps.begin(), s.Steps.end());
    road->Road.Sim->Control().Log();
    ASSERT_TRUE(Transfer().DownloadProgram(program));
    EXPECT_FALSE(Transfer().DownloadProgram(program)) << "a second job is refused while one runs";
    ASSERT_TRUE(Idle());
    const std::vector<std::string> writes = LoggedWith("10");
    ASSERT_EQ(writes.size(), 64u);
    std::vector<uint8_t> image(5120, 0xFF);
    for (size_t n = 0; n < program.size(); ++n) {
        const std::vector<uint8_t> b = StepBytes(s, program[n].Command, program[n].Value);
        std::copy(b.begin(), b.end(), image.begin() + long(n) * s.Bytes);
    }
    for (int b = 0; b < 64; ++b)
        EXPECT_EQ(writes[size_t(b)],
                  "10" + TestHex({uint8_t((50 + 40 * b) >> 8), uint8_t(50 + 40 * b)}) + "002850" +
                      TestHex(std::vector<uint8_t>(image.begin() + 80 * b, image.begin() + 80 * b + 80)))
            << "block " << b;
    const std::vector<uint8_t> memory = Memory();
    EXPECT_EQ(TestHex(memory), TestHex(std::vector<uint8_t>(image.begin(), image.begin() + 256 * s.Bytes)));
    ExpectStepsMatchMemory();
    EXPECT_EQ(Transfer().Step(12)->Command, scEmpty);
}

TEST_P(DriveClMtProgram, ClearErasesTheProgramAndAFailingWriteEndsTheJobWithTheDrivesContent) {
    const bool cl = GetParam().Bytes == 16;
    device->ReadProgram();
    ASSERT_TRUE(Idle());
    // Block 5 fails: four times ends the CL's job (three repeats), the first failure the MT's.
    ASSERT_EQ(Fault(std::string("exception ") + (cl ? "4" : "1") + " after 5"), "ok");
    AnswerMessage();
    device->ClearProgram(true, -1);
    ASSERT_TRUE(Idle());
    Fault("off");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.front().find("block 5"), std::string::npos) << messages.front();
    ExpectStepsMatchMemory();
    EXPECT_EQ(Transfer().Step(0)->Command, scEmpty);
    EXPECT_EQ(Transfer().Step(255)->Command, scEND) << "blocks after the failure kept their steps";

    // The next job's counters start at 0: block 5 failing three times on the CL is repeated.
    if (cl) {
        messages.clear();
        ASSERT_EQ(Fault("exception 3 after 5"), "ok");
        device->ClearProgram(true, -1);
        ASSERT_TRUE(Idle());
        Fault("off");
        EXPECT_TRUE(messages.empty());
    } else {
        device->ClearProgram(true, -1);
        ASSERT_TRUE(Idle());
    }
    EXPECT_EQ(TestHex(Memory()), std::string(size_t(256 * GetParam().Bytes * 2), 'F'));
    ExpectStepsMatchMemory();
}

TEST_P(DriveClMtProgram, CancelDuringADownloadLeavesTheStepsTheDriveHolds) {
    const TProgramSeries& s = GetParam();
    device->ReadProgram();
    ASSERT_TRUE(Idle());
    std::vector<TProgramTransfer::TPasteData> program(256, {scJMP, {3}});
    // The blocks from the 29th on answer late: the download still runs when its Cancel is clicked.
    ASSERT_EQ(Fault("delay 100 64 after 28"), "ok");
    ASSERT_TRUE(Transfer().DownloadProgram(program));
    ASSERT_TRUE(WaitIdle([] { return frmMsg && frmMsg->ElBiProgressBar1->value() >= 32; }, 30000));
    if (std::string(s.Name) == "CL") {
        const QImage shot = frmMsg->grab().toImage();
        QDir().mkpath(QV_SCREENSHOT_DIR);
        EXPECT_TRUE(shot.save(QString(QV_SCREENSHOT_DIR) + "/cl_download_wait.png"));
    }
    // The wait message's own Cancel button.
    QPushButton* cancel = nullptr;
    for (QPushButton* b : frmMsg->findChildren<QPushButton*>())
        if (b->isVisible() && b->text() == "Cancel")
            cancel = b;
    ASSERT_TRUE(cancel);
    cancel->click();
    ASSERT_TRUE(Idle());
    Fault("off");
    ExpectStepsMatchMemory();
    int written = 0;
    while (written < 256 && Transfer().Step(written)->Command == scJMP)
        ++written;
    EXPECT_GE(written, 32 * (80 / s.Bytes)) << "the blocks answered before the Cancel";
    EXPECT_LT(written, 256) << "the download stopped";
    EXPECT_EQ(Transfer().Step(255)->Command, scEND);
}

INSTANTIATE_TEST_SUITE_P(DriveClMtProgramSeries, DriveClMtProgram, ::testing::Values(Cl, Mt),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace clmt_program
