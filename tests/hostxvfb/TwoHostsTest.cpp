// Two hosts on two copies of one project (the same map names), each copy pointed at a simulator of
// its own: the first host runs as a program of its own, the second in this process. Each shows its
// own simulator's values; the second's maps are its own, the first's are not taken over, and the
// second's message window names the first host's process.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTreeView>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <unistd.h>

#include "../datamap/DataMapPeers.h"
#include "../sim/SimPeers.h"
#include "ClsTagListModel.h"
#include "FormMain.h"
#include "HostRig.h"
#include "QVGuid.h"
#include "QVIOList.h"

namespace {

constexpr int PairBoundMs = 30000;
constexpr int PairValueColumn = 4;

// A sample tag's value as the simulator holds it, in the tag's units.
double ServedByMeter(TMeterReader& reader, const std::string& source) {
    static const std::map<std::string, std::pair<char, int>> Sources = {
        {"L1.Voltage", {'i', 10}}, {"L2.Voltage", {'i', 110}}, {"L3.Voltage", {'i', 210}},
        {"L1.Current", {'i', 20}}, {"L2.Current", {'i', 120}}, {"L3.Current", {'i', 220}},
        {"Energy", {'l', 30}},     {"Over Voltage", {'c', 40}}, {"Phase Loss", {'c', 41}},
        {"Demand Period", {'h', 50}},
    };
    const auto [kind, address] = Sources.at(source);
    switch (kind) {
    case 'i':
        return reader.InputRegister(address) * 0.1;
    case 'l':
        return double(reader.InputLong(address)) * 0.1;
    case 'c':
        return reader.Coil(address);
    default:
        return reader.HoldingRegister(address);
    }
}

// The newest value of each map, in the order of the GUIDs; NaN before a map's first sample.
std::vector<double> NewestOfMaps(TMapDump& maps, size_t count) {
    std::vector<double> values;
    for (size_t i = 0; i < count; ++i) {
        const std::vector<TRecordLine> records = TMapDump::Records(maps.Command("newest " + std::to_string(i)));
        values.push_back(records.empty() || records[0].Time == 0 ? NAN : records[0].Value);
    }
    return values;
}

bool SameValue(double a, double b) {
    return std::abs(a - b) < 1e-6;
}

TEST(TwoHosts, EachHostOnACopyOfOneProjectShowsItsOwnSimulator) {
    THostFolder folder;
    // Two meters that hold different values and keep them: manual clocks moved apart, and a
    // demand period and alarm pattern of each one's own.
    TSimulator simA(TSimulator::TManualClock{}), simB(TSimulator::TManualClock{});
    ASSERT_TRUE(simA.Control() && simB.Control()) << simA.Output() << simB.Output();
    ASSERT_TRUE(simA.Control()->Clock(3000));
    ASSERT_TRUE(simB.Control()->Clock(7000));
    TMeterReader readerA(simA.Port), readerB(simB.Port);
    ASSERT_TRUE(readerA.Connected() && readerB.Connected());
    ASSERT_TRUE(readerA.WriteRegister(50, 15) && readerB.WriteRegister(50, 42));
    ASSERT_TRUE(readerA.WriteCoil(40, true) && readerA.WriteCoil(41, false));
    ASSERT_TRUE(readerB.WriteCoil(40, false) && readerB.WriteCoil(41, true));

    std::map<std::string, std::string> names;
    const std::string projectA = CopySampleProject(folder, simA.Port, "Sample/A.qvp", &names);
    const std::string projectB = CopySampleProject(folder, simB.Port, "Sample/B.qvp", &names);
    ASSERT_EQ(names.size(), 10u) << "the same map names in both copies";

    // The first host, a program of its own.
    QProcess hostA;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    hostA.setProcessEnvironment(environment);
    hostA.setProcessChannelMode(QProcess::ForwardedChannels);
    hostA.start(QStringLiteral(QV_BIN_DIR "/Quorvista"), {QStringLiteral("-pquorvista"), QString::fromStdString(projectA)});
    ASSERT_TRUE(hostA.waitForStarted(20000));

    struct TStop {
        QProcess& Host;
        ~TStop() {
            if (Host.state() == QProcess::NotRunning)
                return;
            Host.terminate(); // SIGTERM: the host closes as from the window manager
            if (!Host.waitForFinished(30000))
                Host.kill();
        }
    } stopA{hostA};

    // The first host's maps carry the project's names (tag name to map name, from the copy).
    std::map<std::string, std::string> mapOf;
    const std::string textA = folder.Read("Sample/A.qvp");
    static const std::regex tagMap(R"(<TagName>([^<]*)</TagName>\s*<MapID>([^<]*)</MapID>)");
    for (std::sregex_iterator it(textA.begin(), textA.end(), tagMap), end; it != end; ++it)
        mapOf[(*it)[1]] = (*it)[2];
    ASSERT_EQ(mapOf.size(), 10u);
    std::vector<std::string> tagNames, argsA{"-r"};
    for (const auto& [tag, map] : mapOf) {
        tagNames.push_back(tag);
        argsA.push_back(map);
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            for (size_t i = 1; i < argsA.size(); ++i)
                if (access(("/dev/shm/" + argsA[i]).c_str(), F_OK) != 0)
                    return false;
            return true;
        },
        PairBoundMs))
        << "the first host's maps";
    TMapDump mapsA(argsA);
    ASSERT_EQ(mapsA.greeting, std::vector<std::string>{"open 10"});
    const auto source = [](const std::string& tag) { return tag.substr(tag.find("_1_") + 3); };
    const auto followsA = [&] {
        const std::vector<double> shown = NewestOfMaps(mapsA, tagNames.size());
        for (size_t i = 0; i < tagNames.size(); ++i)
            if (!SameValue(shown[i], ServedByMeter(readerA, source(tagNames[i]))))
                return false;
        return true;
    };
    ASSERT_TRUE(WaitFor(followsA, PairBoundMs)) << "the first host shows meter A";

    // The second host, in this process, on the copy with the same map names.
    THost hostB({"-pquorvista", projectB});
    ASSERT_TRUE(hostB.Started());
    ASSERT_TRUE(WaitFor([&] { return hostB.Main().connectState == 2 && hostB.Main().actDAQRun->isChecked(); },
                        PairBoundMs))
        << hostB.Messages();
    const std::vector<TTagRow*> tags = hostB.Tags();
    ASSERT_EQ(tags.size(), 10u);
    std::vector<std::string> argsB{"-r"};
    for (TTagRow* tag : tags) {
        ASSERT_TRUE(mapOf.count(tag->IO->TagName)) << tag->IO->TagName;
        EXPECT_NE(GuidToText(tag->IO->Guid), mapOf[tag->IO->TagName]) << tag->IO->TagName << ": a map of its own";
        argsB.push_back(GuidToText(tag->IO->Guid));
    }
    const std::string named = "process " + std::to_string(hostA.processId());
    EXPECT_TRUE(WaitFor([&] { return hostB.Messages().find(named) != std::string::npos; })) << hostB.Messages();
    EXPECT_EQ(hostB.Messages().find("MakeMapFile fail"), std::string::npos) << hostB.Messages();

    // Each host shows its own meter: the second's maps and grid meter B, the first's maps still A.
    TMapDump mapsB(argsB);
    ASSERT_EQ(mapsB.greeting, std::vector<std::string>{"open 10"});
    const auto followsB = [&] {
        const std::vector<double> shown = NewestOfMaps(mapsB, tags.size());
        for (size_t i = 0; i < tags.size(); ++i)
            if (!SameValue(shown[i], ServedByMeter(readerB, tags[i]->IO->SourceName)))
                return false;
        return true;
    };
    EXPECT_TRUE(WaitFor(followsB, PairBoundMs)) << "the second host shows meter B";
    EXPECT_TRUE(followsA()) << "the first host's maps are not taken over";
    QTreeView* grid = nullptr;
    for (QTreeView* view : hostB.Main().findChildren<QTreeView*>())
        if (view->model() && view->model()->headerData(PairValueColumn, Qt::Horizontal).toString() == "Value")
            grid = view;
    ASSERT_NE(grid, nullptr);
    const auto cell = [&](const std::string& sourceName) {
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (grid->model()->index(row, 2).data().toString().toStdString().find(sourceName) != std::string::npos)
                return grid->model()->index(row, PairValueColumn).data().toString().toStdString();
        return std::string();
    };
    EXPECT_TRUE(WaitFor([&] {
        return cell("Demand Period") == "42" && cell("Over Voltage") == "Off" && cell("Phase Loss") == "On";
    })) << "grid: " << cell("Demand Period") << ", " << cell("Over Voltage") << ", " << cell("Phase Loss");
    hostB.Disconnect();
}

} // namespace
