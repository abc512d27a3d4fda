// The CL and MT drives' program against qvsim-drive: the series' test programs, the road with
// the simulator's program memory read on a connection of its own as the witness.
#pragma once
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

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

// One series as the parameter of every test: Name selects the simulator's unit and names the test
// instance, Model goes to TMotionRoad, and Bytes decides both the codec and where a step lies in
// the program memory. Steps may hold fewer than 256 entries.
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
// At 20 bytes a step, a block of 40 registers (80 bytes) holds four MT steps, against five of the
// CL's 16-byte steps.
const TProgramSeries Mt{"MT",
                        "NuvMT.dev",
                        20,
                        {{scABS, {-5, 1, 50, 6, 500000, 2, 300, 5, 400, 1, 500, 1}},
                         {scCMP, {1000, 1, 3, 5, 70000}},
                         {scTIM, {3, 2500}},
                         {scICJ, {8, 12}},
                         {scEmpty, {}},
                         {scPOS, {-200}}}};

// The buffer starts as FF, so bytes the codec leaves alone read like erased memory. A size of 16
// picks the CL codec, and any other size the MT's.
inline std::vector<uint8_t> StepBytes(const TProgramSeries& s, int32_t command, const TValues& values) {
    std::vector<uint8_t> b(size_t(s.Bytes), 0xFF);
    (s.Bytes == 16 ? ClStepFormat() : MtStepFormat()).Encode(command, values, b.data());
    return b;
}

class DriveClMtProgram : public ::testing::TestWithParam<TProgramSeries> {
protected:
    // The order matters: the program file must be complete before the simulator starts with its
    // path, and the device must be linked and idle before polling is slowed and a test starts its
    // own job.
    void SetUp() override {
        const TProgramSeries& s = GetParam();
        // The process id and the series name keep test processes that run side by side from
        // sharing a file.
        const std::string path = QDir::tempPath().toStdString() + "/qv_clmt_program_" +
                                 std::to_string(getpid()) + "_" + s.Name + ".hex";
        // Noted before the first ASSERT, so TearDown removes the file even when SetUp stops early.
        made = path;
        {
            // The inner block closes the stream, which flushes the file before the simulator is
            // given its path.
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
        // The cast gives null for a device that is not a TProgramDrive; the ASSERT below stops
        // before the pointer is used.
        device = dynamic_cast<TProgramDrive*>(road->Add());
        ASSERT_TRUE(device);
        ASSERT_TRUE(road->SetFrameTimeMs(4)); // the program's blocks go out at the unit's least pause
        // Waiting for the link alone is not enough: a transfer still under way would mix with the
        // test's own job.
        ASSERT_TRUE(WaitIdle([&] { return device->LinkState() == 1 && !device->m_Transferring; }, 20000));
        device->SetNodePolling(2); // only the program's requests meet the injected faults
        client = TRawModbus::Tcp(road->Road.Sim->TcpPort());
        ASSERT_TRUE(client && client->Ok());
    }
    // Also runs after a SetUp that failed halfway, so it copes with an unset road and an empty
    // path.
    void TearDown() override {
        UpdateWaitMsg(-1, "");
        road.reset();
        if (!made.empty())
            std::remove(made.c_str());
    }
    TProgramTransfer& Transfer() { return device->Transfer(); }
    // A job that ended with a message still on screen does not count as idle. False means the time
    // ran out.
    bool Idle(int ms = 30000) {
        return WaitIdle([&] { return !Transfer().Running() && !IsMsgShowing(); }, ms);
    }
    std::string Fault(const std::string& words) {
        return road->Road.Sim->Control().Command("fault " + words);
    }
    std::vector<std::string> Log() { return PdusOf(ParsedDriveLog(road->Road.Sim->Control().Log()), 1); }
    // Matches only at the start of the PDU, where the function code stands: "03" keeps the reads,
    // "10" the writes.
    std::vector<std::string> LoggedWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& p : Log())
            if (p.rfind(prefix, 0) == 0)
                out.push_back(p);
        return out;
    }
    // The simulator's program memory, step n at bytes × n.
    std::vector<uint8_t> Memory() {
        // 64 reads of 40 registers give 5120 bytes, from register 50 to the block at 50 + 40 × 63
        // = 2570.
        std::vector<uint8_t> bytes;
        for (int b = 0; b < 64; ++b) {
            const auto reply = client->Ask(1, ReadPdu(3, uint16_t(50 + 40 * b), 40));
            for (uint16_t w : reply ? ReplyRegisters(*reply) : std::vector<uint16_t>{}) {
                // Registers carry the high byte first: 0x0132 becomes 01, 32.
                bytes.push_back(uint8_t(w >> 8));
                bytes.push_back(uint8_t(w));
            }
        }
        // The MT's program fills all 5120 bytes; the CL's ends at 256 × 16 = 4096, and the rest is
        // cut off.
        bytes.resize(size_t(256 * GetParam().Bytes));
        return bytes;
    }
    TProgData DriveStep(const std::vector<uint8_t>& memory, int n) {
        TProgData step;
        (GetParam().Bytes == 16 ? ClStepFormat() : MtStepFormat())
            .Decode(memory.data() + GetParam().Bytes * n, step);
        return step;
    }
    // Compares the steps from `from` up to but not including `to`, all against one reading of the
    // memory. A test of an interrupted read passes 0 and 32 to check only the steps that arrived.
    void ExpectStepsMatchMemory(int from = 0, int to = 256) {
        const std::vector<uint8_t> memory = Memory();
        ASSERT_EQ(memory.size(), size_t(256 * GetParam().Bytes));
        for (int n = from; n < to; ++n) {
            const TProgData drive = DriveStep(memory, n);
            const TProgData* shown = Transfer().Step(n);
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->Command, drive.Command) << "step " << n;
            // Decoding an empty step leaves Value untouched, so only the command can be compared.
            if (drive.Command != 0) {
                ASSERT_EQ(shown->Value, drive.Value) << "step " << n;
            }
        }
    }
    // Call it before starting the job that is to fail: the handler keeps the message's text for
    // the test and closes the box, without which Idle() would not come true.
    void AnswerMessage() {
        WhenModalNamed("frmMsg", [this](QWidget* box) {
            messages.push_back(static_cast<TfrmMsg*>(box)->lbMsg->text().toStdString());
            box->close();
        });
    }

    // Declared first so that the application exists before the other members and before SetUp
    // builds the road.
    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    // Obtained from road, so not to be used once TearDown has reset it.
    TProgramDrive* device = nullptr;
    std::unique_ptr<TRawModbus> client;
    std::vector<std::string> messages;
    std::string made;
};

} // namespace clmt_program
