// The tree against a real slave: nodecell_slave (libmodbus) on 127.0.0.1 through QVwireLink, or in
// RTU mode on one end of a socat pty pair whose other end QVportLink opens; the master, the device
// plug-in and its unit pollers are the landed plug-ins.
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "../../QVportLink/PortLinkPty.h"
#include "FormDevNodeList.h"
#include "MbmPeers.h"
#include "QVPaths.h"
#include "SystemFixture.h"

namespace {
// Runs the device tree against a live Modbus slave process, once over TCP and once over a serial
// line, and checks what the tree shows while units connect, stay connected and disconnect. SetUp
// starts the slave, adds the device and points its port at the slave; the test then adds units
// through the dialog and polls until each unit's ConnectState reads 1. The enum value picks how
// the slave is started, which port kind is expected and how many units are added. TearDown
// disconnects the tree before it releases the objects both sides share.
enum class TLine { Tcp, Rtu };

class LiveTree : public SystemTest, public ::testing::WithParamInterface<TLine> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so neither the base fixture nor a slave is started.
        // TearDown still runs after a skip, hence its test of Host.
        for (const char* file :
             {"QVwireLink.so", "QVportLink.so", "QVpollDeck.so", "QVnodeCell.so", "QVnodeHub.so"})
            if (!std::filesystem::exists(QV_BIN_DIR "/Plugin/" + std::string(file)))
                GTEST_SKIP() << file << " is not built";
        SystemTest::SetUp();
        if (GetParam() == TLine::Tcp) {
            Slave = std::make_unique<TPeerProcess>(std::vector<std::string>{QV_NODECELL_SLAVE}, "ready");
            ASSERT_TRUE(Slave->Ready());
            Device = Add("Live Meter", 1);
            ASSERT_NE(Device, nullptr);
            TPinzQV* port = Host->Root(0)->Data->Pinz;
            // Row 7 below is picked by position, so the kind of the port is checked first.
            ASSERT_EQ(port->KindID, 1);
            TPropValue* row = (*port->PropList)[7];
            // Drops "ready" and the separator, six characters: "ready 1502" would leave "1502". A
            // line shorter than six characters makes substr throw.
            row->SetValue(Slave->ReadyLine().substr(6));
            ASSERT_EQ(port->PropertyChange(row, 7, pcTextCommitted, nullptr), crSuccess);
        } else {
            // The pair must exist first: the slave gets end A on its command line, and the port
            // opens end B.
            Pair = std::make_unique<TSerialPair>();
            Slave = std::make_unique<TPeerProcess>(
                std::vector<std::string>{QV_NODECELL_SLAVE, "rtu", Pair->A()}, "ready");
            ASSERT_TRUE(Slave->Ready());
            Device = Add("Live Meter", 0);
            ASSERT_NE(Device, nullptr);
            TPinzQV* port = Host->Root(0)->Data->Pinz;
            ASSERT_EQ(port->KindID, 0);
            ASSERT_TRUE(UsePtyLine(port, Pair->B(), PortSettings));
        }
    }
    // The order matters: disconnect, drop the tree, then stop the slave, so the peer still answers
    // while the tree lets go of the line.
    void TearDown() override {
        if (Host)
            Tree().ShowConnectProgress(false);
        Host.reset();
        Slave.reset();
        SystemTest::TearDown();
    }
    // The units through the add-units dialog (list path): rows are addresses - 1.
    void AddUnits(std::vector<int> rows) {
        Select(NodeOf(Device));
        ASSERT_TRUE(Tree().AddButton()->isEnabled());
        // Registered before btnAddClick, because the modal dialog blocks inside that call. A
        // failed ASSERT in the lambda leaves only the lambda, not the test.
        OnNextModal([rows](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmDevNodeList*>(modal);
            ASSERT_NE(dialog, nullptr);
            for (int r : rows)
                dialog->vst1->topLevelItem(r)->setSelected(true);
            dialog->btnRight->click();
            dialog->btnOk->click();
        });
        Tree().btnAddClick();
    }
    std::vector<TSystemNode*> Units() {
        std::vector<TSystemNode*> units;
        for (const auto& child : NodeOf(Device)->Children)
            units.push_back(child.get());
        return units;
    }
    // The answer comes back in the Text of the same command object that carried the question.
    static std::string AddressOf(TSystemNode* unit) {
        TPinDevice ask(71, unit);
        PinzSendCommand(unit->Data->Pinz, ask);
        return ask.Text;
    }

    // Declared before Slave and therefore destroyed after it, so the line outlives the process
    // that uses it.
    std::unique_ptr<TSerialPair> Pair;
    std::unique_ptr<TPeerProcess> Slave;
    // A member, not a local of SetUp, so that it lasts as long as the port set up from it.
    pugi::xml_document PortSettings;
    TLinkData* Device = nullptr;
};
} // namespace

TEST_P(LiveTree, UnitsConnectThroughThePassThroughObjectsAndShowTheirState) {
    const bool tcp = GetParam() == TLine::Tcp;
    const std::vector<std::string> names =
        tcp ? std::vector<std::string>{"LM1", "LM2", "LM5"} : std::vector<std::string>{"LM1"};
    // Leaves only the calls made for the units added next, so IOCalls[i] can be matched with
    // units[i].
    Host->IOCalls.clear();
    AddUnits(tcp ? std::vector<int>{0, 1, 4} : std::vector<int>{0}); // the RTU slave is address 1 only
    const std::vector<TSystemNode*> units = Units();
    ASSERT_EQ(units.size(), names.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(units[i]->Data->Name, names[i]);
        EXPECT_EQ(AddressOf(units[i]), names[i].substr(2)) << "the device plug-in reads the number after LM";
    }
    ASSERT_EQ(Host->IOCalls.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        EXPECT_EQ(Host->IOCalls[i].Link, units[i]->Data);
        EXPECT_EQ(Host->IOCalls[i].Flag, 0);
        EXPECT_EQ(Host->IOCalls[i].Count, 2) << "the unit's two I/Os";
    }
    // Two I/Os for each unit: 6 in the TCP run, 2 in the RTU run.
    EXPECT_EQ(Tree().AllIOs().count, int(2 * units.size()));

    ASSERT_TRUE(Tree().ShowConnectProgress(true));
    EXPECT_TRUE(Tree().ConnectProgress()->isVisibleTo(&Tree()));
    const auto connected = [&] {
        for (TSystemNode* u : units)
            if (LinkLoad(u->Data->ConnectState) != 1)
                return false;
        return true;
    };
    // connected() is evaluated first, so UpdateConnectProgress is called only once every unit
    // reads 1; its true result ends the wait.
    ASSERT_TRUE(WaitUntil([&] { return connected() && Tree().UpdateConnectProgress(); }))
        << "unit state " << LinkLoad(units[0]->Data->ConnectState);
    EXPECT_FALSE(Tree().ConnectProgress()->isVisibleTo(&Tree())) << "the progress panel goes when complete";

    const auto foreground = [&](TSystemNode* n) {
        return Model().data(Model().IndexOf(n, 2), Qt::ForegroundRole).value<QColor>();
    };
    const auto bold = [&](TSystemNode* n) {
        return Model().data(Model().IndexOf(n, 2), Qt::FontRole).value<QFont>().bold();
    };
    // The two levels above the device, port and master, are bold green when connected, while units
    // are blue.
    for (TSystemNode* link : {Host->Root(0), Host->Child(Host->Root(0), 0)}) {
        EXPECT_EQ(Host->Text(link, 2), "Connected");
        EXPECT_EQ(foreground(link), QColor(0, 128, 0));
        EXPECT_TRUE(bold(link));
    }
    for (TSystemNode* u : units) {
        EXPECT_EQ(Host->Text(u, 2), "Connected");
        EXPECT_EQ(foreground(u), QColor(0, 0, 255));
        EXPECT_EQ(Host->Text(u, 1), "NodeSlave") << "the model the slave identifies itself with";
    }

    // While connected nothing edits the tree.
    Select(units[0]);
    EXPECT_FALSE(Tree().DeleteButton()->isEnabled());
    EXPECT_FALSE(Tree().ChangeButton()->isEnabled());
    Model().setData(Model().IndexOf(units[0]), int(Qt::Unchecked), Qt::CheckStateRole);
    EXPECT_EQ(units[0]->Check, Qt::Checked);

    // The picture has a fixed file name, so a second run taking it would overwrite the first.
    if (tcp) {
        Tree().resize(330, 260);
        Tree().Tree().expandAll();
        Tree().show();
        Select(nullptr);
        QDir().mkpath(QV_SCREENSHOT_DIR);
        EXPECT_TRUE(Tree().grab().save(QV_SCREENSHOT_DIR "/device_tree_connected.png"));
    }
    Tree().ShowConnectProgress(false);
    // Disconnecting takes effect with a delay, so the state is polled until it falls back to 0.
    EXPECT_TRUE(WaitUntil([&] { return LinkLoad(units[0]->Data->ConnectState) == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Lines, LiveTree, ::testing::Values(TLine::Tcp, TLine::Rtu),
                         [](const ::testing::TestParamInfo<TLine>& info) {
                             // The name becomes part of the test name, where GoogleTest accepts
                             // only letters, digits and underscores, and it must differ for each
                             // value.
                             return info.param == TLine::Tcp ? std::string("ModbusTcp") : std::string("Rtu");
                         });
