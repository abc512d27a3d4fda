// The device plug-in's unit handed over with code 10: built from the sample device file, its I/Os
// become the acquisition's I/Os, run publishes each map's writer in the unit's I/O records and
// stop takes it back.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ClsDeviceBase.h"
#include "ClsDeviceUnit.h"
#include "ClsDeviceUnitLink.h"
#include "ClsDeviceXML.h"
#include "ClsInterface.h"
#include "ClsMbmCommProc.h"
#include "NodeCellConst.h"
#include "QVGuid.h"
#include "QVIOList.h"

namespace {

TEST(NodeCellUnitTest, CodeTenBindsTheUnitAndRunPublishesItsMaps) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
    TDeviceXML device;
    ASSERT_TRUE(device.Load(QV_SOURCE_DIR "/data/Device/SampleMeter.dev"));
    TMbmCommProc engine;
    TDeviceUnit unit(&device, 1, -1, -1, -1, "", nullptr, &engine);
    TTList<TIOList*>* ios = unit.SetDevice(true);
    ASSERT_NE(ios, nullptr);
    ASSERT_GT(ios->count, 0);
    int readable = 0;
    for (TIOList* io : *ios) {
        io->InUse = 1;
        readable += io->Access != srtWrite && io->Access != srtNone ? 1 : 0;
    }

    ClsInterface cell;
    TPinDevice hand(NodeCell::CodeSetUnit, nullptr, nullptr, {}, 0, &unit);
    cell.Command(hand);
    ASSERT_NE(hand.Param3, nullptr) << "the retry counter";
    ASSERT_NE(cell.Link(), nullptr);
    ASSERT_EQ(cell.Link()->IOs().size(), static_cast<std::size_t>(ios->count));
    EXPECT_EQ(cell.Link()->SlaveAddress(), 1);
    EXPECT_FALSE(cell.Link()->BranchConnected()) << "no master above the engine";

    // A project read after the binding gives the I/Os the map names it stored.
    for (TIOList* io : *ios)
        io->Guid = NewGuid();

    cell.Connect(nullptr);
    ASSERT_TRUE(cell.DAQRun(drFirst));
    int published = 0;
    for (TIOList* io : *ios) {
        EXPECT_TRUE(io->HasGuid);
        published += io->DataMap ? 1 : 0;
    }
    for (std::size_t i = 0; i < cell.Link()->IOs().size(); ++i)
        EXPECT_EQ(cell.Link()->IOs()[i].Guid, (*ios)[static_cast<int>(i)]->Guid) << "the map of I/O " << i;
    EXPECT_EQ(published, cell.MapCount());
    EXPECT_GE(published, 1);
    EXPECT_LE(published, readable);

    cell.DAQStop(drFirst);
    for (TIOList* io : *ios)
        EXPECT_EQ(io->DataMap, nullptr) << "stop takes the writer back from the unit's record";
}

// The model's script chooses the read step: its groups, else its block decoding.
TEST(NodeCellUnitTest, ModelScriptChoosesTheReadStep) {
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
    TDeviceXML device;
    ASSERT_TRUE(device.Load(QV_NODECELL_DATA "/ScriptUnit.dev"));
    ASSERT_EQ(device.Models.count, 4);
    TMbmCommProc engine;
    const std::vector<std::pair<const char*, TReadKind>> cases{{"SU-Places", TReadKind::ScriptGroups},
                                                               {"SU-Values", TReadKind::ScriptGroups},
                                                               {"SU-Block", TReadKind::Block},
                                                               {"SU-Bits", TReadKind::ScriptGroups}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        TDeviceUnit unit(&device, 1, 1, static_cast<int32_t>(i) + 1, -1, cases[i].first, nullptr, &engine);
        ASSERT_EQ(unit.FDeviceBase, device.Models[static_cast<int>(i)]) << cases[i].first;
        TDeviceUnitLink link(unit);
        EXPECT_EQ(link.ReadKind(), cases[i].second) << cases[i].first;
        EXPECT_EQ(link.ScriptModel(), unit.FDeviceBase);
    }
}

} // namespace
