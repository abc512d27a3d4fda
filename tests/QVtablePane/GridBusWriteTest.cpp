// Writes on the real bus: the grid on the acquisition road as the host builds it (nodecell_slave on
// 127.0.0.1 serving several clients, QVwireLink, QVpollDeck, QVnodeHub with one unit of a test
// device holding a writable bit word, a list tag and an Int16 tag, the QVnodeCell poller writing the
// data maps). Typed values, list indexes, bit clicks and the bit editor's value go through the
// tags' write closures to the slave; libmodbus's own client reads the registers back.
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <modbus.h>

#include "../common/EventWait.h"
#include "FormBitData.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "HubHost.h"
#include "MbmPeers.h"
#include "NodeHubConst.h"
#include "QVPaths.h"

using namespace NodeHub;
using namespace TablePane;

namespace {

constexpr int BusWaitMs = 20000;
const std::string MeterFile = QV_TEST_DATA_DIR "/GridMeter.dev";
enum : int { regBits = 10, regMode = 11, regOffset = 12 };

// libmodbus's own client on the slave.
class TRegisters {
public:
    explicit TRegisters(int port) : ctx(modbus_new_tcp("127.0.0.1", port)) {
        connected = ctx && modbus_connect(ctx) == 0;
    }
    ~TRegisters() {
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
    int Read(int address) {
        uint16_t value = 0;
        return modbus_read_registers(ctx, address, 1, &value) == 1 ? value : -1;
    }
    bool Write(int address, uint16_t value) { return modbus_write_register(ctx, address, value) == 1; }
    bool WaitFor(int address, int value) {
        return WaitForEvents([&] { return Read(address) == value; }, BusWaitMs);
    }
    bool connected = false;

private:
    modbus_t* ctx;
};

TEST(GridBusWrite, TypedValuesListIndexesAndBitsReachTheSlavesRegisters) {
    for (const char* file : {"QVwireLink.so", "QVpollDeck.so", "QVnodeHub.so", "QVnodeCell.so"})
        if (!std::filesystem::exists(ProgramFile(std::string("Plugin/") + file)))
            GTEST_SKIP() << file << " is not built";
    TPeerProcess slave({QV_NODECELL_SLAVE, "multi"}, "ready");
    ASSERT_TRUE(slave.Ready());
    const std::string port = slave.ReadyLine().substr(6);
    TRegisters registers(std::stoi(port));
    ASSERT_TRUE(registers.connected);
    ASSERT_TRUE(registers.Write(regBits, 0x0100));

    THubHost host;
    TPinzQV* portPin = nullptr;
    TPinzQV* master = nullptr;
    ASSERT_TRUE(host.LoadTcpMaster(port, &portPin, &master));
    host.Hub = host.Load("QVnodeHub.so", master);
    ASSERT_NE(host.Hub, nullptr);
    host.Send(cdOwner37, &host.Tree);
    void* deviceNode = nullptr;
    void* unitNode = nullptr;
    ASSERT_EQ(host.AddDevice(MeterFile, &deviceNode), 0);
    ASSERT_EQ(host.AddUnit(deviceNode, MeterFile, 1, &unitNode), 0);
    TLinkData* unitLink = host.Links.back().get();
    unitLink->Pinz = host.Hub;
    unitLink->Name = "Meter 1";
    unitLink->DeviceData = host.Records.back().get();
    const auto* state = static_cast<const int32_t*>(host.Send(cdUnitTree, unitNode).Param3);
    unitLink->ConnectState = state;
    ASSERT_EQ(host.Hub->Connect(nullptr), 1);
    ASSERT_TRUE(WaitForEvents([&] { return std::atomic_ref<const int32_t>(portPin->Connected).load() == 1; },
                              BusWaitMs));
    ASSERT_EQ(host.Hub->Connect(nullptr), 1);
    ASSERT_TRUE(WaitForEvents([&] { return std::atomic_ref<const int32_t>(*state).load() == 1; }, BusWaitMs));
    auto& ios = *static_cast<TTList<TIOList*>*>(host.Send(cdIOList, unitNode).Param3);
    ASSERT_EQ(ios.count, 4);
    const char* names[4] = {"Reads", "Valves", "Mode", "Offset"};
    for (int i = 0; i < 4; ++i) {
        ios[i]->InUse = 1; // the host's tag list switches the tags on and names them
        ios[i]->TagName = names[i];
    }
    EXPECT_EQ(ios[1]->ParamType, patWordBit);
    EXPECT_EQ(ios[1]->Access, srtReadWrite);
    EXPECT_EQ(ios[2]->ParamType, patList);
    EXPECT_EQ(ios[3]->ParamType, patInt16);
    ASSERT_TRUE(host.Hub->DAQRun(drFirst));
    ASSERT_TRUE(WaitForEvents([&] { return ios[1]->DataMap && ios[3]->DataMap; }, BusWaitMs));

    THostTagTree tags;
    std::vector<const TLinkIOData*> records;
    for (TIOList* io : ios)
        records.push_back(tags.AddIO(io, unitLink));
    TGridWindow w(&tags, {900, 400});
    TfrmGridView& grid = *w.Window;
    tags.Select(records);
    grid.AddRows(&tags.View);
    ASSERT_EQ(grid.RowCount(), 4);
    grid.SetUpdateInterval(100);
    ASSERT_TRUE(grid.DAQRun());
    TLinkIOData2& bits = *grid.Row(1);
    ASSERT_TRUE(WaitForEvents([&] { return bits.Value == 0x0100 && bits.LinkState == 1; }, BusWaitMs));
    EXPECT_EQ(Cell(grid, 1, colDevice), "Grid Meter");

    // A typed Int16 value; "abc" and 70000 write nothing.
    grid.ValueTyped(3, "-1234");
    EXPECT_TRUE(registers.WaitFor(regOffset, uint16_t(-1234)));
    ASSERT_TRUE(WaitForEvents([&] { return Cell(grid, 3, colValue) == "-1234"; }, BusWaitMs))
        << "read back by the poller";
    for (const char* refused : {"abc", "70000"}) {
        TBoxAnswer answer(false);
        grid.ValueTyped(3, refused);
        EXPECT_EQ(answer.Asked, 1) << refused;
        EXPECT_EQ(grid.PendingWrites(), 0) << refused << " is not handed to the device";
    }
    // An index of the list tag writes its entry's value.
    grid.ValueTyped(2, "1");
    EXPECT_TRUE(registers.WaitFor(regMode, 5));
    ASSERT_TRUE(WaitForEvents([&] { return Cell(grid, 2, colValue) == "Manual"; }, BusWaitMs));
    EXPECT_EQ(registers.Read(regOffset), uint16_t(-1234)) << "the refused texts changed nothing";

    // Bits: the third box of the top half, then, on 0x0100 again, the first box of the bottom half.
    const QRect cell = grid.vst->visualRect(grid.vst->model()->index(1, colValue));
    EXPECT_EQ(cell.height(), 40);
    const double before = bits.Time;
    QTest::mouseClick(grid.vst->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(2 * 8 + 6, 10));
    EXPECT_TRUE(registers.WaitFor(regBits, 0x0120));
    ASSERT_TRUE(WaitForEvents([&] { return bits.Value == 0x0120 && grid.PendingWrites() == 0; }, BusWaitMs));
    EXPECT_GT(bits.Time, before) << "the answer updates the row's time";
    ASSERT_TRUE(registers.Write(regBits, 0x0100));
    ASSERT_TRUE(WaitForEvents([&] { return bits.Value == 0x0100; }, BusWaitMs));
    QTest::mouseClick(grid.vst->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(6, 30));
    EXPECT_TRUE(registers.WaitFor(regBits, 0x8100));

    // The bit editor's decimal value.
    QTest::mouseClick(grid.vst->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(70, 10));
    ASSERT_TRUE(grid.OpenBitEditorArmed());
    RunDialog<TfrmBitData>(
        [&] {
            QTest::mouseDClick(grid.vst->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(70, 10));
        },
        [](TfrmBitData& d) { d.edtValue->setText("65282"); }, true);
    EXPECT_TRUE(registers.WaitFor(regBits, 65282));
    ASSERT_TRUE(WaitForEvents([&] { return bits.Value == 65282; }, BusWaitMs));
    ASSERT_TRUE(w.Host.grab().save(QString::fromStdString(ScreenshotPath("grid_end_to_end.png"))));

    grid.DAQStop();
    host.Hub->DAQStop(drFirst);
    host.Hub->Disconnect();
}

} // namespace
