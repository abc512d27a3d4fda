// The device plug-in's project section: written, read into a fresh object and written again.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sstream>

#include "HubHost.h"
#include "NodeHubConst.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "QVPaths.h"

using namespace NodeHub;
namespace fs = std::filesystem;

namespace {

// Raw format adds no indentation or line breaks, so two documents can be compared as plain
// strings.
std::string Xml(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Host.Hub is the object that writes first; the objects from Fresh stand beside it in the same
// host and are all unloaded together when the host goes.
class HubConfig : public ::testing::Test {
protected:
    void SetUp() override {
        Host.Hub = Host.Load("QVnodeHub.so", nullptr);
        ASSERT_NE(Host.Hub, nullptr);
        Host.Send(cdOwner37, &Host.Tree);
        Host.Send(cdRunMode, nullptr, nullptr, {}, &RunMode);
    }
    // A second plug-in object that reads what the first wrote.
    TPinzQV* Fresh() {
        // Host.Send would reach Host.Hub, so the run mode is sent to the new object directly.
        // Host.Hub itself stays unchanged.
        TPinzQV* hub = Host.Load("QVnodeHub.so", nullptr);
        TPinDevice c(cdRunMode, nullptr, nullptr, {}, 0, &RunMode);
        PinzSendCommand(hub, c);
        return hub;
    }
    // The plug-ins get the address of this value. It is declared before Host and so destroyed
    // after it, which keeps the address valid while the host unloads them.
    int RunMode = 1;
    THubHost Host;
};

TEST_F(HubConfig, RoundTripKeepsDevicesUnitsAndTheirSettings) {
    void* dev = nullptr;
    void* u1 = nullptr;
    void* u2 = nullptr;
    ASSERT_EQ(Host.AddDevice("SampleMeter.dev", &dev), 0);
    ASSERT_EQ(Host.AddUnit(dev, "SampleMeter.dev", 3, &u1), 0);
    ASSERT_EQ(Host.AddUnit(dev, "SampleMeter.dev", 9, &u2), 0);
    Host.Send(cdInterval, u1, nullptr, "250");
    Host.Send(cdUseUnit, u2, nullptr, "0");
    // This is the unit's own list, not a copy: the edits to entry 1 below are what WriteConfig
    // saves.
    auto* ios = static_cast<TTList<TIOList*>*>(Host.Send(cdIOList, u1).Param3);
    ASSERT_NE(ios, nullptr);
    ASSERT_GE(ios->count, 2);
    (*ios)[1]->InUse = 1;
    (*ios)[1]->TagName = "Current L1";
    (*ios)[1]->Description = "first phase";
    (*ios)[1]->ReadDecimals = 2;
    (*ios)[1]->Guid = NewGuid();
    (*ios)[1]->HasGuid = true;

    pugi::xml_document first;
    Host.Hub->WriteConfig(first.append_child("Pin"));
    const pugi::xml_node device = first.child("Pin").child("Device");
    EXPECT_STREQ(device.attribute("File").value(), "SampleMeter.dev");
    const pugi::xml_node unit = device.child("Unit");
    EXPECT_STREQ(unit.attribute("Address").value(), "3");
    EXPECT_STREQ(unit.attribute("Interval").value(), "250");
    const pugi::xml_node io = unit.child("IO");
    // Source is the entry's index in the list. The first IO element belongs to entry 1, so the
    // untouched entry 0 is not written ahead of it; the second unit, with no entry changed, has no
    // IO element at all.
    EXPECT_STREQ(io.attribute("Source").value(), "1");
    EXPECT_STREQ(io.child_value("TagName"), "Current L1");
    EXPECT_EQ(io.child_value("MapID"), GuidToText((*ios)[1]->Guid));
    EXPECT_FALSE(unit.next_sibling("Unit").child("IO"));
    EXPECT_STREQ(unit.next_sibling("Unit").attribute("UseUnit").value(), "0");

    TPinzQV* copy = Fresh();
    copy->ReadConfig(first.child("Pin"), prDevice);
    pugi::xml_document second;
    copy->WriteConfig(second.append_child("Pin"));
    // Comparing the whole text also catches a changed order, a lost attribute or a new map id,
    // none of which the single checks above would show for the copy.
    EXPECT_EQ(Xml(second), Xml(first));

    // An I/O read without a map id gets a new one.
    pugi::xml_document third;
    // The damage is done to a copy, so the first document keeps its valid map id.
    third.append_copy(first.child("Pin"));
    third.child("Pin").child("Device").child("Unit").child("IO").child("MapID").text().set("not a guid");
    TPinzQV* again = Fresh();
    again->ReadConfig(third.child("Pin"), prDevice);
    pugi::xml_document fourth;
    again->WriteConfig(fourth.append_child("Pin"));
    const std::string fresh =
        fourth.child("Pin").child("Device").child("Unit").child("IO").child_value("MapID");
    // A GUID in text form has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all. The bad
    // text "not a guid" has 10 and could not pass.
    EXPECT_EQ(fresh.size(), 38u);
    EXPECT_NE(fresh, GuidToText((*ios)[1]->Guid));
}

TEST_F(HubConfig, MissingAttributesTakeTheirDefaults) {
    pugi::xml_document doc;
    // Only the address carries a usable value. Interval, UseUnit and SWVer are absent, while
    // FrameInterval is present as -1 and must still end as the model's 20.
    doc.load_string(
        "<Pin><Device File='SampleMeter.dev'><Unit Address='5' FrameInterval='-1'/></Device></Pin>");
    TPinzQV* hub = Fresh();
    hub->ReadConfig(doc.child("Pin"), prDevice);
    pugi::xml_document out;
    hub->WriteConfig(out.append_child("Pin"));
    const pugi::xml_node unit = out.child("Pin").child("Device").child("Unit");
    EXPECT_STREQ(unit.attribute("Address").value(), "5");
    EXPECT_STREQ(unit.attribute("Interval").value(), "1000");
    EXPECT_STREQ(unit.attribute("UseUnit").value(), "1");
    EXPECT_STREQ(unit.attribute("SWVer").value(), "-1");
    EXPECT_STREQ(unit.attribute("FrameInterval").value(), "20") << "the model's frame time stays";
}

TEST_F(HubConfig, UnreadableEntries) {
    TPinzQV* hub = Fresh();
    pugi::xml_document doc;
    // A device file that does not load is skipped with its units.
    doc.load_string("<Pin><Device File='Nowhere.dev'><Unit Address='1'/></Device>"
                    "<Device File='..\\..\\SampleMeter.dev'><Unit Address='2'/></Device></Pin>");
    // The first entry is dropped together with unit 1. The second has a path with backslashes and
    // parent folders, yet its device must be found, so the only unit saved is 2.
    hub->ReadConfig(doc.child("Pin"), prDevice);
    pugi::xml_document out;
    hub->WriteConfig(out.append_child("Pin"));
    ASSERT_TRUE(out.child("Pin").child("Device"));
    EXPECT_FALSE(out.child("Pin").child("Device").next_sibling());
    EXPECT_STREQ(out.child("Pin").child("Device").child("Unit").attribute("Address").value(), "2");

    // Numbers outside their ranges, or no numbers, are refused one by one: the unit keeps its
    // defaults and the host hears of each.
    const struct {
        // The unit text is what gets read; address, interval and frame are the texts expected
        // after saving, and refused is the number of messages. The third row is just past the
        // limits: 256 against 255 and 5001 against 5000, while 4294967296 is 2 to the 32nd and
        // would turn into a valid 0 if cut to 32 bits. The last two rows sit on the limits and
        // must pass unchanged.
        const char* unit;
        const char* address;
        const char* interval;
        const char* frame;
        size_t refused;
    } cases[] = {
        {"<Unit Address='x1'/>", "1", "1000", "20", 1},
        {"<Unit Address='-5' Interval='-1' FrameInterval='3'/>", "1", "1000", "20", 3},
        {"<Unit Address='256' Interval='4294967296' FrameInterval='5001'/>", "1", "1000", "20", 3},
        {"<Unit Address='255' Interval='0' FrameInterval='5000'/>", "255", "0", "5000", 0},
        {"<Unit Address='0' Interval='2147483647' FrameInterval='4'/>", "0", "2147483647", "4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // A new object for each case keeps devices and refusal messages of earlier cases out of
        // the counts.
        TPinzQV* fresh = Fresh();
        doc.load_string(
            ("<Pin><Device File='SampleMeter.dev'>" + std::string(c.unit) + "</Device></Pin>").c_str());
        // A bad number must not end the reading, unlike a missing user device file, which throws.
        EXPECT_NO_THROW(fresh->ReadConfig(doc.child("Pin"), prDevice));
        pugi::xml_document saved;
        fresh->WriteConfig(saved.append_child("Pin"));
        const pugi::xml_node unit = saved.child("Pin").child("Device").child("Unit");
        EXPECT_STREQ(unit.attribute("Address").value(), c.address);
        EXPECT_STREQ(unit.attribute("Interval").value(), c.interval);
        EXPECT_STREQ(unit.attribute("FrameInterval").value(), c.frame);
        std::vector<std::string> refused;
        // The plug-in adds its messages to this vector. The command goes straight to the new
        // object, since Host.Send would ask Host.Hub instead.
        TPinDevice ask(pcmRefusedSettings, nullptr, nullptr, {}, 0, &refused);
        PinzSendCommand(fresh, ask);
        EXPECT_EQ(refused.size(), c.refused);
        for (const std::string& text : refused)
            EXPECT_NE(text.find("refused"), std::string::npos) << text;
    }
}

TEST_F(HubConfig, UserDeviceFileFoundOrReadingStops) {
    TPinzQV* hub = Fresh();
    pugi::xml_document doc;
    doc.load_string("<Pin><Device File='SampleIO.udv'><Unit Address='4'/></Device></Pin>");
    hub->ReadConfig(doc.child("Pin"), prDevice);
    pugi::xml_document out;
    hub->WriteConfig(out.append_child("Pin"));
    EXPECT_STREQ(out.child("Pin").child("Device").attribute("File").value(), "SampleIO.udv");

    // A missing user file shows the message box and ends the reading; what was read stays.
    QTimer closer;
    int shown = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The plug-in's own message box (its copy of the widgets library is not this one's).
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++shown;
            box->done(1);
        }
    });
    // ReadConfig does not return while its modal box is open. The box's own event loop keeps the
    // timer firing every 10 ms, and the handler closes the box; without it the test would hang.
    closer.start(10);
    doc.load_string("<Pin><Device File='SampleMeter.dev'/><Device File='Missing.udv'/>"
                    "<Device File='SampleMeter.dev'/></Pin>");
    EXPECT_THROW(hub->ReadConfig(doc.child("Pin"), prDevice), std::exception);
    EXPECT_EQ(shown, 1);
    // Without the reset a second Pin would be appended, and child("Pin") would still return the
    // one from the first half of the test.
    out.reset();
    hub->WriteConfig(out.append_child("Pin"));
    EXPECT_TRUE(out.child("Pin").child("Device"));
    // One device is expected in all: the entry before Missing.udv. The entry after it is not
    // reached, and SampleIO.udv from the earlier read must not be left beside it.
    EXPECT_FALSE(out.child("Pin").child("Device").next_sibling());
}

} // namespace
