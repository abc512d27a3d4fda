// The device library: the folders it reads and their order, vendor groups, icons, project
// reloads, the search box, self-registering plug-ins, details, bad files and planted libraries.
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>

#include "ClsDeviceLibraryModel.h"
#include "ClsLocals.h"
#include "QVPaths.h"
#include "SystemFixture.h"

namespace fs = std::filesystem;

namespace {
// Writes a small but complete definition and creates the missing parent folders. An empty icon
// leaves out the ICON element altogether. The texts go in unescaped, so vendor and product must
// hold no XML special characters, while extra is meant to be markup and lands inside Device.
void WriteDefinition(const fs::path& path, const std::string& vendor, const std::string& product,
                     const std::string& icon = {}, const std::string& extra = {}) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed when this statement ends and a
    // load right after the call reads it whole.
    std::ofstream(path)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QVDevice><Params>"
        << "<File><Descript>" << product << " description</Descript><CreateDate>2024-06-01"
        << "</CreateDate><ModifyDate>2024-06-02</ModifyDate><Revision>7</Revision></File>"
        << "<Device><Vendor>" << vendor << "</Vendor><ProductName>" << product
        << "</ProductName><MajorRev>3</MajorRev><MinorRev>1</MinorRev><MaxAddress>4</MaxAddress>" << extra
        << "<Supported><Codes>911</Codes></Supported></Device>"
        << (icon.empty() ? std::string() : "<ICON><Bitmap>" + icon + "</Bitmap></ICON>")
        << "</Params></QVDevice>\n";
}

// Adds to the system fixture a temporary project folder and helpers that look at the library
// through its model and tree. A test writes definitions into the folder, loads them, and then
// checks groups, texts and hidden rows.
class DeviceLibrary : public SystemTest {
protected:
    TfrmRegister& Library() { return *Host->Library; }
    // Keeps the order of the list, which the load-order test relies on.
    std::vector<std::string> Files(const TTList<TLinkDevice*>& list) {
        std::vector<std::string> files;
        for (const TLinkDevice* d : list)
            files.push_back(d->Header->File);
        return files;
    }
    // Compares the vendor exactly, case included, so a test can tell which spelling a merged group
    // took. The pointer belongs to the model, so groups are looked up again after a load.
    const TLibraryNode* Group(const std::string& vendor) {
        for (const auto& g : Library().Model().Groups())
            if (g->Vendor == vendor)
                return g.get();
        return nullptr;
    }
    // Asks the model for its display text, which carries the device count, as in "ACME Tools (2)".
    std::string GroupText(const TLibraryNode* group) {
        return Library()
            .Model()
            .data(Library().Model().IndexOf(group), Qt::DisplayRole)
            .toString()
            .toStdString();
    }
    // The view keeps hidden rows by row number and parent index, so both are taken from the node's
    // model index.
    bool Hidden(const TLibraryNode* node) {
        const QModelIndex i = Library().Model().IndexOf(node);
        return Library().Tree()->isRowHidden(i.row(), i.parent());
    }
    TTempFolder Project{"qvproject"};
};
} // namespace

TEST_F(DeviceLibrary, FullLoadReadsTheFoldersInOrderAndGroupsVendorsWithoutRegardToCase) {
    WriteDefinition(Project.path / "Device" / "ProjA.dev", "ACME Tools", "Acme Gauge");
    // The same vendor in lower case, in the User folder. It is read after ProjA.dev, so the group
    // keeps the spelling "ACME Tools".
    WriteDefinition(Project.path / "Device" / "User" / "ProjU.udv", "acme tools", "Acme User Gauge");
    WriteDefinition(Project.path / "Device" / "ProjB.dev", "Beta Instruments", "Beta Logger",
                    TSystemFolder::IconText(0xC02020));
    Library().LoadDeviceList(Project.path.string(), true);
    const std::vector<std::string> files = Files(Library().LibraryDevices());
    // Where each file came from, in load order.
    std::vector<std::string> places;
    // Sorts each path into one of four places. A rfind from position 0 that answers 0 is a prefix
    // test; names beginning with "registered/" count as program devices.
    for (const std::string& f : files) {
        const std::string place = f.rfind(Project.path.string(), 0) == 0
                                      ? (f.find(".udv") != std::string::npos ? "project udv" : "project dev")
                                  : f.rfind("registered/", 0) == 0
                                      ? "program dev"
                                      : (f.find(".udv") != std::string::npos ? "program udv" : "program dev");
        // Adjacent repeats collapse, so two project .dev files give one entry. A place that was
        // read again later would show up a second time and fail the comparison.
        if (places.empty() || places.back() != place)
            places.push_back(place);
    }
    EXPECT_EQ(places, (std::vector<std::string>{"program dev", "project dev", "project udv", "program udv"}));
    EXPECT_TRUE(Library().UserDevices().count == 0)
        << "a full load keeps the project's devices in the library";

    const TLibraryNode* acme = Group("ACME Tools");
    ASSERT_NE(acme, nullptr) << "named as the first one loaded";
    EXPECT_EQ(Group("acme tools"), nullptr);
    EXPECT_EQ(acme->Children.size(), 2u);
    EXPECT_EQ(GroupText(acme), "ACME Tools (2)");
    const TLinkData* gauge = Host->Item("Acme Gauge");
    const TLinkData* logger = Host->Item("Beta Logger");
    // Both pointers are read below, so a missing item has to end the test here.
    ASSERT_TRUE(gauge && logger);
    EXPECT_EQ(gauge->Index, 4) << "no ICON: the designed device image";
    // Checked as a lower bound, because icons added earlier would shift the exact number.
    EXPECT_GE(logger->Index, 6) << "an ICON is added after the designed images";
    EXPECT_EQ(acme->Data->Index, 0) << "a group's image";
}

TEST_F(DeviceLibrary, ProjectReloadReplacesOnlyTheProjectsDevices) {
    WriteDefinition(Project.path / "Device" / "Old.dev", "Old Works", "Old Meter");
    // A full load without a project gives the count of library devices that both project loads
    // below must leave alone.
    Library().LoadDeviceList({}, true);
    const int library = Library().LibraryDevices().count;
    // With false the project's devices go to UserDevices, and the library list keeps its count.
    Library().LoadDeviceList(Project.path.string(), false);
    EXPECT_EQ(Library().LibraryDevices().count, library);
    ASSERT_EQ(Library().UserDevices().count, 1);
    EXPECT_NE(Host->Item("Old Meter"), nullptr);

    // The second project holds one .udv file in Device/User and no .dev file, so the reload also
    // has to manage with user definitions alone.
    TTempFolder next{"qvproject"};
    WriteDefinition(next.path / "Device" / "User" / "New.udv", "New Works", "New Meter");
    Library().LoadDeviceList(next.path.string(), false);
    EXPECT_EQ(Host->Item("Old Meter"), nullptr) << "the previous project's devices go";
    EXPECT_EQ(Group("Old Works"), nullptr) << "with their group";
    EXPECT_NE(Host->Item("New Meter"), nullptr);
    EXPECT_NE(Host->Item("Sample Power Meter"), nullptr) << "the built-in devices stay";
    EXPECT_EQ(Library().LibraryDevices().count, library);
}

TEST_F(DeviceLibrary, SearchShowsMatchesEnterAddsTheFirstEscapeRestores) {
    // Stands in for the tree's add entry. It keeps the item when the mode is -1 and a null
    // otherwise, so the recorded entry also vouches for the mode.
    struct THook {
        std::vector<TLinkData*> Items;
        TLinkData* Add(TLinkData* item, int mode, TTList<TDAQUseUnit>*) {
            Items.push_back(mode == -1 ? item : nullptr);
            return nullptr;
        }
    } hook;
    // The closure holds the address of the local hook, so the hook must exist whenever the library
    // calls it.
    Library().AddHook = MakeClosure<TAddDeviceEntry, &THook::Add>(&hook);
    Library().show();
    QLineEdit* box = Library().SearchBox();
    box->setFocus();
    // Typed in lower case, yet it has to find "Sample Power Meter", so the search disregards case.
    QTest::keyClicks(box, "meter");
    // The groups are looked up after typing: the search hides rows in the view, and the nodes stay
    // in the model.
    const TLibraryNode* tests = Group("Quorvista Tests");
    const TLibraryNode* probes = Group("Probe Works");
    const TLibraryNode* samples = Group("Quorvista Samples");
    ASSERT_TRUE(tests && probes && samples);
    EXPECT_TRUE(Hidden(probes));
    EXPECT_EQ(GroupText(probes), "Probe Works (0)") << "a group the search hides shows no device";
    EXPECT_FALSE(Hidden(tests));
    EXPECT_TRUE(Library().Tree()->isExpanded(Library().Model().IndexOf(tests)));
    EXPECT_EQ(GroupText(samples), "Quorvista Samples (1)") << "only the power meter matches";
    // Checks both directions: the power meter must be visible and its siblings hidden.
    for (const auto& d : samples->Children)
        EXPECT_EQ(Hidden(d.get()), d->Data->DeviceData->ProductName != "Sample Power Meter")
            << d->Data->DeviceData->ProductName;
    // The search itself makes the first match current; Enter then adds that node.
    ASSERT_NE(Library().CurrentNode(), nullptr);
    const std::string first = Library().CurrentNode()->Data->DeviceData->ProductName;
    EXPECT_EQ(first, "Sample Power Meter");

    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(hook.Items.size(), 1u);
    EXPECT_EQ(hook.Items[0]->DeviceData->ProductName, first);

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(Hidden(probes));
    // The number counts shown devices: 1 of the 3 samples during the search, 3 again after Escape.
    EXPECT_EQ(GroupText(samples), "Quorvista Samples (3)");
    // text() returns the content of the box, so "Search Library" is real text here and not Qt's
    // placeholder property.
    EXPECT_EQ(box->text().toStdString(), "Search Library") << "the placeholder again";
}

TEST_F(DeviceLibrary, ConnectedTreeTakesNoModelAndReloadFollowsTheTree) {
    int added = 0;
    struct THook {
        int* Count;
        TLinkData* Add(TLinkData*, int, TTList<TDAQUseUnit>*) {
            ++*Count;
            return nullptr;
        }
    } hook{&added};
    Library().AddHook = MakeClosure<TAddDeviceEntry, &THook::Add>(&hook);
    // Makes the first device of the probe group current, because AddSelected works on the current
    // row.
    for (const auto& g : Library().Model().Groups())
        if (g->Vendor == "Probe Works")
            Library().Tree()->setCurrentIndex(Library().Model().IndexOf(g->Children.front().get()));
    QMenu* menu = Library().PopupMenu();
    Library().SetDAQRun(true);
    // Tried with a device selected, so the connected state is what stops the add; the same call
    // adds once after SetDAQRun(false).
    Library().AddSelected();
    EXPECT_EQ(added, 0) << "nothing is added while the tree is connected";
    // Read without opening the menu: SetDAQRun has to switch this action itself.
    EXPECT_FALSE(menu->actions()[1]->isEnabled());
    Library().SetDAQRun(false);
    Library().AddSelected();
    EXPECT_EQ(added, 1);

    // The reload action is brought up to date when the menu is about to show. Emitting the signal
    // does that without opening a popup, and it has to be repeated after the tree changes.
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions()[0]->isEnabled()) << "reload while the device tree is empty";
    ASSERT_NE(Add("Probe Only", -1), nullptr);
    emit menu->aboutToShow();
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "no reload under a tree that uses the library";
}

TEST_F(DeviceLibrary, SelfRegisteringPluginListsItsModelsWithoutMovingTheIds) {
    // Listing the models loads the plug-in for a while. The counter must read 42 again afterwards,
    // or devices added later would get other ids.
    Tree().PinzMgr().LastDynamicID = 42;
    Library().LoadDeviceList({}, true);
    EXPECT_NE(Host->Item("Probe Model A"), nullptr);
    EXPECT_NE(Host->Item("Probe Model B"), nullptr);
    EXPECT_EQ(Host->Item("Probe Self"), nullptr) << "a self-registering definition is not shown itself";
    EXPECT_EQ(Tree().PinzMgr().LastDynamicID, 42);
    EXPECT_TRUE(Objects().empty()) << "the plug-in is unloaded again";
}

TEST_F(DeviceLibrary, DetailsShowTheSelectedHeader) {
    // Remembers the arguments of the latest call; the next call overwrites them.
    struct TDetails {
        TDeviceXMLData* Header = nullptr;
        TTList<TPropValue*>* List = nullptr;
        void Show(TDeviceXMLData* h, TTList<TPropValue*>* l) {
            Header = h;
            List = l;
        }
    } details;
    Library().DetailsCallback = MakeClosure<TDetailsEvent, &TDetails::Show>(&details);
    const TLinkData* live = Host->Item("Live Meter");
    ASSERT_NE(live, nullptr);
    // ShowDetails takes a library node while Item gives the record, so the groups are searched for
    // the node that holds this record.
    for (const auto& g : Library().Model().Groups())
        for (const auto& d : g->Children)
            if (d->Data == live)
                Library().ShowDetails(d.get());
    ASSERT_EQ(details.Header, live->DeviceData);
    ASSERT_EQ(details.List, &Library().Details());
    // One value per row, in display order. Rows 0, 4 and 6 have no value of their own.
    const std::vector<std::string> expected{"",           "Meter served by the test slave",
                                            "2024-05-02", "2024-05-03",
                                            "",           "4",
                                            "",           "Quorvista Tests",
                                            "Live Meter", "1",
                                            "3"};
    // DetailRows must not exceed the eleven expected values, or the index runs past the end of the
    // vector.
    for (int row = 0; row < TfrmRegister::DetailRows; ++row)
        EXPECT_EQ(std::string(Library().Details()[row]->Value), expected[size_t(row)]) << "row " << row;
    EXPECT_EQ(std::string(Library().Details()[8]->Name), "Product Name") << "named from the Property texts";

    // Header still points to the live meter before this loop, so the null below must have come
    // from a call for a group.
    for (const auto& g : Library().Model().Groups())
        Library().ShowDetails(g.get());
    EXPECT_EQ(details.Header, nullptr) << "a group shows no details";
}

TEST_F(DeviceLibrary, UnreadableFilesAreReportedAndTheRestLoads) {
    // Two kinds of bad input: text that is no XML at all, and a definition that breaks off inside
    // its Vendor element.
    std::ofstream(Folder->Device("Notes.dev")) << "this is not a definition\n";
    std::ofstream(Folder->Device("Cut.dev"))
        << "<?xml version=\"1.0\"?>\n<QVDevice><Params><Device><Vendor>Cut";
    Library().LoadDeviceList({}, true);
    // Pins the complete log entry with level, source and path; the check for the second file looks
    // for the message and path alone.
    EXPECT_TRUE(Host->Log.Saw("4|Device Library|device file not read : " + Folder->Device("Notes.dev") + "|"))
        << Host->Log.All();
    EXPECT_TRUE(Host->Log.Saw("device file not read : " + Folder->Device("Cut.dev")));
    EXPECT_NE(Host->Item("Sample Power Meter"), nullptr);
    EXPECT_NE(Host->Item("Live Meter"), nullptr);
}

TEST_F(DeviceLibrary, LibraryPlantedInTheProjectFolderIsNeverLoaded) {
    // The test library creates this file when it is loaded, and learns the path from the
    // environment variable. A missing file therefore means that no copy was loaded.
    const fs::path marker = Project.path / "loaded.marker";
    setenv("QV_PLANTED_MARKER", marker.c_str(), 1);
    fs::create_directories(Project.path / "Plugin");
    // Both copies bear names of the program's own plug-ins, so a lookup that searched the project
    // folder would find them.
    fs::copy_file(QV_PLANTED_LIB, Project.path / "Plugin" / "QVtapNode.so");
    fs::copy_file(QV_PLANTED_LIB,
                  Project.path / "Plugin" / "SysProbeDevice.so"); // the kind Planted.dev names
    // SelfRegister gives the library a reason to load a plug-in while it is just reading
    // definitions.
    WriteDefinition(Project.path / "Device" / "Planted.dev", "Plant", "Planted", {},
                    "<SelfRegister>1</SelfRegister>");
    // Three routes are tried: a full load, a project reload, and opening a system whose project
    // file lies in the same folder.
    Library().LoadDeviceList(Project.path.string(), true);
    Library().LoadDeviceList(Project.path.string(), false);
    pugi::xml_document project;
    pugi::xml_node system = project.append_child("System");
    pugi::xml_node node = system.append_child("Node");
    node.append_attribute("ID") = 912;
    node.append_attribute("PID") = -1;
    node.append_attribute("DID") = 0;
    // The system is built in memory. The path names a file this test does not create and serves to
    // place the project in the planted folder.
    Tree().LoadSystem((Project.path / "Planted.qvp").string(), system);
    EXPECT_FALSE(fs::exists(marker)) << "a library of the project folder was loaded";

    // The planted library does write its marker when something loads it.
    void* module = dlopen((Project.path / "Plugin" / "QVtapNode.so").c_str(), RTLD_NOW);
    // The counter-check: without it, a library that could not load or write its marker would make
    // the test pass for the wrong reason.
    ASSERT_NE(module, nullptr);
    dlclose(module);
    EXPECT_TRUE(fs::exists(marker));
    // The environment belongs to the whole process, so the variable is removed before other tests
    // run.
    unsetenv("QV_PLANTED_MARKER");
}

// Uses a library of its own, filled from one folder, so the picture holds these four devices and
// no others.
TEST(DeviceLibraryPicture, TwoVendorGroupsWithTheirIcons) {
    SystemTestApp();
    TSystemFolder folder;
    TTempFolder devices{"qvlibrary"};
    // The three arrays are read by the same index: entry 1 is the "NW Level Sensor" of Northwind
    // Instruments with the icon colour 0x20A020.
    const unsigned colours[] = {0xD02020, 0x20A020, 0x2040D0, 0xE0A000};
    const char* vendors[] = {"Northwind Instruments", "Northwind Instruments", "Harbor Controls",
                             "Harbor Controls"};
    const char* products[] = {"NW Flow Meter", "NW Level Sensor", "HC Drive", "HC Relay Module"};
    for (int i = 0; i < 4; ++i)
        WriteDefinition(devices.path / (std::string(products[i]) + ".dev"), vendors[i], products[i],
                        TSystemFolder::IconText(colours[i]));
    TfrmRegister library;
    library.LoadFolder(devices.path.string(), "*.dev", false);
    library.resize(479, 360);
    library.show();
    // Devices must be on show to be painted: a collapsed group would leave its rows without a
    // rectangle to sample.
    library.Tree()->expandAll();
    library.Tree()->selectionModel()->clear(); // a selected row tints its icon
    ASSERT_EQ(library.Model().Groups().size(), 2u);
    EXPECT_EQ(library.Model().Groups()[0]->Vendor, "Harbor Controls") << "groups sort by vendor";
    // The window is painted once, and the colour checks below read this image.
    const QImage picture = library.grab().toImage();
    QDir().mkpath(QV_SCREENSHOT_DIR);
    EXPECT_TRUE(picture.save(QV_SCREENSHOT_DIR "/device_library.png"));
    // Each device row shows its own icon: the square's colour in the middle of its picture.
    for (const auto& g : library.Model().Groups())
        for (const auto& d : g->Children) {
            const QModelIndex i = library.Model().IndexOf(d.get());
            const QRect row = library.Tree()->visualRect(i);
            // visualRect is relative to the tree's viewport but the picture covers the whole
            // window, so the corner is mapped before sampling. This takes one image pixel per
            // widget pixel.
            const QPoint inTree = library.Tree()->viewport()->mapTo(&library, row.topLeft());
            // Maps the product back to its colour index, since groups and devices may stand in
            // another order than the arrays.
            const int wanted = d->Data->DeviceData->ProductName == "NW Flow Meter"     ? 0
                               : d->Data->DeviceData->ProductName == "NW Level Sensor" ? 1
                               : d->Data->DeviceData->ProductName == "HC Drive"        ? 2
                                                                                       : 3;
            bool found = false;
            // Scans up to 48 pixels from the row's left edge at half its height and stops at the
            // first exact match. The icon's precise position does not matter as long as its square
            // crosses that line.
            for (int x = inTree.x(); x < inTree.x() + 48 && !found; ++x)
                found =
                    picture.pixelColor(x, inTree.y() + row.height() / 2) == QColor::fromRgb(colours[wanted]);
            EXPECT_TRUE(found) << d->Data->DeviceData->ProductName;
        }
}
