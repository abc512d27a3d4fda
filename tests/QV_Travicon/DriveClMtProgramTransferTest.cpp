// The CL and MT drives' program against qvsim-drive: the 32 reads, a read that fails, the clear's
// and the download's 64 blocks with their request addresses, a write that keeps failing, and Cancel;
// after each job the simulator's program memory (read on a connection of its own) is the witness.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <cstdio>
#include <unistd.h>
#include <QProgressBar>
#include <QPushButton>
#include <fstream>
#include <gtest/gtest.h>

#include "../common/ModalDriver.h"
#include "../common/QVTestApp.h"
#include "ClsMDeviceNuvCC.h"
#include "ClsMDeviceNuvMT.h"
#include "ClsProgramTransfer.h"
#include "ClsStepImageClMt.h"
#include "FormMsg.h"
#include "MotionRoad.h"

namespace clmt_program {

using TValues = std::array<int32_t, 12>;

struct TProgramSeries {
    const char* Name;
    const char* Model;
    int Bytes; // of a step
    std::vector<TProgramTransfer::TPasteData> Steps;
};

// A few steps of every field layout of the series, the rest of the program END.
const TProgramSeries Cl{"CL",
                        "NuvCL.dev",
                        16,
                        {{scABS, {-1, 50, 100, 1000, 1000, 1}},
                         {scOPT, {2, 1, 1500}},
                         {scTIM, {2500}},
                         {scICJ, {7, 12}},
                         {scEmpty, {}},
                         {scPOS, {-200}}}};
const TProgramSeries Mt{"MT",
                        "NuvMT.dev",
                        20,
                        {{scABS, {-5, 1, 50, 6, 500000, 2, 300, 5, 400, 1, 500, 1}},
                         {scCMP, {1000, 1, 3, 5, 70000}},
                         {scTIM, {3, 2500}},
                         {scICJ, {8, 12}},
                         {scEmpty, {}},
                         {scPOS, {-200}}}};

std::vector<uint8_t> StepBytes(const TProgramSeries& s, int32_t command, const TValues& values) {
    std::vector<uint8_t> b(size_t(s.Bytes), 0xFF);
    (s.Bytes == 16 ? ClStepFormat() : MtStepFormat()).Encode(command, values, b.data());
    return b;
}

class DriveClMtProgram : public ::testing::TestWithParam<TProgramSeries> {
protected:
    void SetUp() override {
        const TProgramSeries& s = GetParam();
        const std::string path = QDir::tempPath().toStdString() + "/qv_clmt_program_" +
                                 std::to_string(getpid()) + "_" + s.Name + ".hex";
        made = path;
        {
            std::ofstream out(path);
            for (int n = 0; n < 256; ++n) {
                const auto& step =
                    n < int(s.Steps.size()) ? s.Steps[size_t(n)] : TProgramTransfer::TPasteData{scEND, {}};
                out << TestHex(StepBytes(s, step.Command, step.Value)) << "\n";
            }
        }
        road = std::make_unique<TMotionRoad>(
            TMotionRoad::TLine::Tcp,
            std::vector<std::string>{"--unit", std::string("1:") + s.Name, "--program", path}, s.Model);
        ASSERT_EQ(road->Error(), "");
        device = dynamic_cast<TDriveBase*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_TRUE(WaitIdle([&] { return device->LinkState() == 1 && !device->m_Transferring; }, 20000));
        device->SetNodePolling(2); // only the program's requests meet the injected faults
        client = TRawModbus::Tcp(road->Road.Sim->TcpPort());
        ASSERT_TRUE(client && client->Ok());
    }
    void TearDown() override {
        UpdateWaitMsg(-1, "");
        road.reset();
        if (!made.empty())
            std::remove(made.c_str());
    }
    TProgramTransfer& Transfer() {
        if (auto* cl = dynamic_cast<TVX_DeviceNuv_CC*>(device))
            return cl->Transfer();
        return dynamic_cast<TVX_DeviceNuv_MT*>(device)->Transfer();
    }
    bool Idle(int ms = 30000) {
        return WaitIdle([&] { return !Transfer().Running() && !IsMsgShowing(); }, ms);
    }
    std::string Fault(const std::string& words) {
        return road->Road.Sim->Control().Command("fault " + words);
    }
    std::vector<std::string> Log() { return PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1); }
    std::vector<std::string> LoggedWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& p : Log())
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p);
        return out;
    }
    // The simulator's program memory, step n at bytes × n.
    std::vector<uint8_t> Memory() {
        std::vector<uint8_t> bytes;
        for (int b = 0; b < 64; ++b) {
            const auto reply = client->Ask(1, ReadPdu(3, uint16_t(50 + 40 * b), 40));
            for (uint16_t w : reply ? ReplyRegisters(*reply) : std::vector<uint16_t>{}) {
                bytes.push_back(uint8_t(w >> 8));
                bytes.push_back(uint8_t(w));
            }
        }
        bytes.resize(size_t(256 * GetParam().Bytes));
        return bytes;
    }
    TProgData DriveStep(const std::vector<uint8_t>& memory, int n) {
        TProgData step;
        (GetParam().Bytes == 16 ? ClStepFormat() : MtStepFormat())
            .Decode(memory.data() + GetParam().Bytes * n, step);
        return step;
    }
    void ExpectStepsMatchMemory(int from = 0, int to = 256) {
        const std::vector<uint8_t> memory = Memory();
        ASSERT_EQ(memory.size(), size_t(256 * GetParam().Bytes));
        for (int n = from; n < to; ++n) {
            const TProgData drive = DriveStep(memory, n);
            const TProgData* shown = Transfer().Step(n);
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->Command, drive.Command) << "step " << n;
            if (drive.Command != 0) {
                ASSERT_EQ(shown->Value, drive.Value) << "step " << n;
            }
        }
    }
    void AnswerMessage() {
        WhenModalNamed("frmMsg", [this](QWidget* box) {
            messages.push_back(static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString());
            box->close();
        });
    }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TDriveBase* device = nullptr;
    std::unique_ptr<TRawModbus> client;
    std::vector<std::string> messages;
    std::string made;
};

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
    ASSERT_EQ(Fault("delay 100 64"), "ok");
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
