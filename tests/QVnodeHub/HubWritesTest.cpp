// The write roads of a unit reached through the commands: refused writes tell their caller.
#include <QVariant>
#include <gtest/gtest.h>

#include "HubHost.h"
#include "NodeHubConst.h"
#include "QVIOList.h"

using namespace NodeHub;

namespace {

struct TResults {
    std::vector<int> Tag;
    std::vector<int> Block;
    void OnTag(int result, int, const QVariant&) { Tag.push_back(result); }
    void OnBlock(int length, int, const QVariant&) { Block.push_back(length); }
};

TEST(HubWrites, RefusedWritesCallTheCallerWithFailure) {
    THubHost host;
    host.Hub = host.Load("QVnodeHub.so", nullptr);
    ASSERT_NE(host.Hub, nullptr);
    void* dev = nullptr;
    void* unit = nullptr;
    ASSERT_EQ(host.AddDevice("SampleMeter.dev", &dev), 0);
    ASSERT_EQ(host.AddUnit(dev, "SampleMeter.dev", 3, &unit), 0);
    auto* ios = static_cast<TTList<TIOList*>*>(host.Send(cdIOList, unit).Param3);
    ASSERT_NE(ios, nullptr);
    ASSERT_GT(ios->count, 0);
    TIOList* io = (*ios)[ios->count - 1];
    ASSERT_TRUE(io->OnWrite);

    TResults results;
    const auto tag = MakeClosure<TIOWriteResult, &TResults::OnTag>(&results);
    const auto block = MakeClosure<TMBWriteResult, &TResults::OnBlock>(&results);
    // Not connected: nothing is queued and the caller learns it.
    EXPECT_EQ(io->OnWrite(io, 1, QVariant(5), tag), 0);
    EXPECT_EQ(io->OnWrite(nullptr, 1, QVariant(5), tag), 0);
    EXPECT_EQ(results.Tag, (std::vector<int>{0, 0}));

    auto* write = static_cast<TMBWriteEvent*>(host.Send(cdMBWrite, unit).Param3);
    ASSERT_NE(write, nullptr);
    const uint8_t data[] = {0, 7};
    EXPECT_EQ((*write)(3, 1050, 2, 2, data, block, 1, 0, 500), 0);
    EXPECT_EQ((*write)(99, 1050, 2, 2, data, block, 1, 0, 500), 0);
    EXPECT_EQ(results.Block, (std::vector<int>{0, 0}));
    EXPECT_EQ(host.Send(cdMBWrite, dev).Param3, nullptr);
}

} // namespace
