// The bundled sample project (data/Sample/Sample.qvp) is what the host itself writes for the
// simulator's meter: built here with the real windows and plug-ins, saved, and compared with the
// shipped file (the I/Os' map GUIDs aside, which are new in every build). The saved file is kept in
// build/tests/kept/sample/ to replace the shipped one when the host's format changes.
#include <QDir>
#include <QItemSelectionModel>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <regex>
#include <sstream>

#include "../common/MainWindowStart.h"
#include "ClsDeviceLibraryModel.h"
#include "ClsIOListModel.h"
#include "ClsSystemTreeModel.h"
#include "ClsRunUI.h"
#include "ClsTagListModel.h"
#include "ClsTagProperties.h"
#include "FormDAQList.h"
#include "FormIOList.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "FormRegister.h"
#include "HostRig.h"
#include "QVIOList.h"
#include "_HPinDevice.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* SampleTcpRowPort = "15020";
constexpr int TcpPortRow = 7;      // the TCP/IP port's "Port" row
constexpr int UnitIntervalCommand = 70; // the device plug-in's repeat interval of a unit
constexpr int ConnectAndRun = 2;   // the project's run mode
constexpr int MasterProtocolRow = 5;
constexpr int ModbusTcp = 2;
constexpr int NewTcpPort = 1;
constexpr int ViewDropCommand = 78; // tags dropped on a view
constexpr int GridNameRow = 1, GridWidthRow = 5, GridHeightRow = 6;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file with every GUID text replaced by one mark.
std::string WithoutGuids(const std::string& text) {
    static const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    return std::regex_replace(text, guid, "{GUID}");
}

void Change(TPinzQV* plugin, int row, const std::string& value) {
    TPropValue* item = (*plugin->PropList)[row];
    item->SetValue(value);
    ASSERT_EQ(plugin->PropertyChange(item, row, pcTextCommitted, nullptr), crSuccess) << row;
}

TEST(SampleProject, ShippedSampleIsTheProjectTheHostWritesForTheSimulatorsMeter) {
    THostFolder folder;
    THost host({"-pquorvista"});
    ASSERT_TRUE(host.Started());
    TfrmMain& main = host.Main();

    // The port, master, device and one unit of the sample meter.
    TLinkData* item = nullptr;
    for (const TLinkDevice* d : main.frmRegister->LibraryDevices())
        if (d->Header->ProductName == "Sample Power Meter")
            item = d->Link.get();
    ASSERT_NE(item, nullptr);
    TTList<TDAQUseUnit> units;
    units.Add(TDAQUseUnit{"1", -1}); // unit address 1
    ASSERT_NE(main.frmMySystem->AddDevice(item, NewTcpPort, &units), nullptr);
    TSystemTreeModel& tree = main.frmMySystem->Model();
    ASSERT_EQ(tree.Root()->Children.size(), 1u);
    TSystemNode* port = tree.Root()->Children[0].get();
    TSystemNode* device = port->Children.at(0)->Children.at(0).get();
    TSystemNode* unit = device->Children.at(0).get();
    Change(port->Data->Pinz, TcpPortRow, SampleTcpRowPort);

    // The unit polls as fast as its frame time lets it: the device plug-in's repeat interval
    // command for the unit.
    TPinDevice interval(UnitIntervalCommand, unit, nullptr, "0");
    PinzSendCommand(device->Data->Pinz, interval);

    // The master below the TCP/IP port frames Modbus TCP, as the meter's model asks.
    TPinzQV* master = port->Children.at(0)->Data->Pinz;
    EXPECT_EQ((*master->PropList)[MasterProtocolRow]->ItemIndex, ModbusTcp);

    // Every I/O of the unit in the tag list: the unit's row of the I/O list chosen and added.
    TfrmIOList& ioList = *main.frmIOList;
    TIODeviceRow* ios = ioList.Model().FindDevice(unit->Data);
    ASSERT_NE(ios, nullptr);
    ASSERT_FALSE(ios->Channels.empty());
    ioList.vst->selectionModel()->select(ioList.Model().IndexOf(ios),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ioList.AddSelected();
    EXPECT_EQ(host.Tags().size(), ios->Channels.size());
    // The meter's model scales its analog values itself: no expression and no decimals to set.
    int analog = 0;
    for (TTagRow* tag : host.Tags())
        if (tag->IO->SignalType == stAnalog) {
            EXPECT_TRUE(tag->IO->ReadExpression.empty()) << tag->IO->TagName;
            ++analog;
        }
    EXPECT_EQ(analog, 8) << "three voltages, three currents, the energy, the demand period";

    // A grid view in the work space with every tag: the tags chosen in the tag list and dropped on it.
    TRunPluginUI* grid = nullptr;
    for (TRunPluginUI& entry : main.runUI->PluginUIList)
        if (entry.TypeText == "Grid")
            grid = &entry;
    ASSERT_NE(grid, nullptr);
    const size_t views = main.runUI->RunPinList.size();
    main.runUI->AddRui(grid);
    ASSERT_EQ(main.runUI->RunPinList.size(), views + 1);
    QTreeView* tagTree = main.frmDAQList->Tree();
    TTagListModel& tags = main.frmDAQList->Model();
    tagTree->expandAll();
    tagTree->selectionModel()->clearSelection();
    for (TTagRow* tag : host.Tags())
        tagTree->selectionModel()->select(tags.IndexOf(tag), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QAbstractItemView* source = tagTree;
    TPinDevice drop(ViewDropCommand, nullptr, nullptr, {}, 0, &source);
    TPinzQV* view = main.runUI->RunPinList.back()->Pinz;
    PinzSendCommand(view, drop);
    // Named for the meter and sized to the work space of a 1600 x 1000 screen.
    for (const auto& [row, value] : {std::pair{GridNameRow, "Sample Meter"}, std::pair{GridWidthRow, "580"},
                                     std::pair{GridHeightRow, "400"}})
        Change(view, row, value);

    TPropValue* name = main.frmProject->PropList()[TfrmProject::rowName];
    name->SetValue("Sample");
    main.frmProject->OnChangeProp(name, TfrmProject::rowName, pcTextCommitted, nullptr);
    TPropValue* runMode = main.frmProject->PropList()[TfrmProject::rowRunMode];
    runMode->ItemIndex = ConnectAndRun;
    main.frmProject->OnChangeProp(runMode, TfrmProject::rowRunMode, pcChoicePicked, nullptr);

    const fs::path kept = fs::path(QV_KEPT_DIR) / "sample";
    fs::create_directories(kept);
    const std::string saved = (kept / "Sample.qvp").string();
    main.FileDialog = [&](const std::string&, const std::string&, const std::string&, const std::string&, bool) {
        return saved;
    };
    ASSERT_TRUE(main.SaveCurrentProject());

    // What the sample promises, read back from the file.
    pugi::xml_document file;
    ASSERT_TRUE(file.load_file(saved.c_str()));
    const std::string text = ReadFile(saved);
    EXPECT_NE(text.find("<Address>127.0.0.1</Address>"), std::string::npos);
    EXPECT_NE(text.find("<Port>15020</Port>"), std::string::npos);
    EXPECT_NE(text.find("Interval=\"0\""), std::string::npos);

    EXPECT_EQ(WithoutGuids(ReadFile(QV_SOURCE_DIR "/data/Sample/Sample.qvp")), WithoutGuids(text))
        << "the shipped sample differs from what the host writes now: " << saved
        << " is the new one (check it, then copy it to data/Sample/Sample.qvp)";
}

} // namespace
