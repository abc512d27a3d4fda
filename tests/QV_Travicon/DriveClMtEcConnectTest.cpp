// The MT drive's parameter read while it connects, against qvsim-drive: the five blocks in order,
// their words as the simulator holds them, and a block that never answers ends the read.
#include <QApplication>
#include <gtest/gtest.h>

#include "../common/QVTestApp.h"
#include "ClsMDeviceNuvMT.h"
#include "MotionRoad.h"

namespace clmtec_connect {

using TLine = TMotionRoad::TLine;

class DriveClMtEcConnect : public ::testing::TestWithParam<TLine> {
protected:
    void SetUp() override {
        road = std::make_unique<TMotionRoad>(GetParam(), std::vector<std::string>{"--unit", "1:MT"},
                                             "NuvMT.dev");
        ASSERT_EQ(road->Error(), "");
        mt = dynamic_cast<TVX_DeviceNuv_MT*>(road->Add());
        ASSERT_TRUE(mt);
        ASSERT_TRUE(WaitIdle([&] { return mt->LinkState() == 1; }, 10000));
    }
    void Read() {
        mt->m_ReadParamStep = 0;
        mt->m_Transferring = true;
        while (mt->m_Transferring)
            if (!WaitIdle(
                    [&] {
                        mt->ReadParameters();
                        return !mt->m_Transferring;
                    },
                    40000))
                break;
    }

    QApplication* app = TestApp();
    std::unique_ptr<TMotionRoad> road;
    TVX_DeviceNuv_MT* mt = nullptr;
};

TEST_P(DriveClMtEcConnect, TheFiveBlocksAreReadInOrder) {
    road->Road.Sim->Control().Log();
    Read();
    EXPECT_FALSE(mt->m_Transferring);
    EXPECT_EQ(mt->m_ReadParamStep, 5);
    std::vector<std::string> reads;
    for (const TDriveLogged& l : road->Until("0314500014"))
        if (l.Unit == 1 &&
            (l.Pdu == "030001000C" || l.Pdu.rfind("0313", 0) == 0 || l.Pdu.rfind("0314", 0) == 0))
            reads.push_back(l.Pdu);
    EXPECT_EQ(reads, (std::vector<std::string>{"030001000C", "031388002E", "0313BA000F", "0313EE0044",
                                               "0314500014"}));
    const int counts[5] = {12, 46, 15, 68, 20};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(int(mt->m_ParamWords[b].size()), counts[b]) << b;
}

TEST_P(DriveClMtEcConnect, ABlockThatNeverAnswersEndsTheRead) {
    auto& control = road->Road.Sim->Control();
    ASSERT_EQ(control.Command("fault silent"), "ok");
    Read();
    EXPECT_FALSE(mt->m_Transferring);
    EXPECT_EQ(mt->m_ErrCnt, 0);
    EXPECT_TRUE(mt->m_ParamWords[0].empty());
    ASSERT_EQ(control.Command("fault off"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Line, DriveClMtEcConnect, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const auto& info) { return SimLineName(info); });

} // namespace clmtec_connect
