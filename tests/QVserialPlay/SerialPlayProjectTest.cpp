// The plug-in's section of a project file through QVserialPlay.so: written, read into a fresh
// plug-in object and written again; an empty section; scripts found below the documents folder by
// the host's run mode.
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "QVGuid.h"
#include "SerialPlayHost.h"

namespace {

std::string IndentedXml(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "  ");
    return out.str();
}

// HOME (and with it the documents folder) points at a folder while it lives.
class THomeScope {
public:
    // Both old values are saved before either variable is overwritten. An unset variable is kept
    // as nullopt, apart from one set to an empty string, so the destructor can tell which to unset
    // again.
    explicit THomeScope(const std::string& home) {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            Saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.c_str(), 1);
        // By the XDG convention this variable takes precedence over HOME/.config, so an inherited
        // value would still lead to the user's real configuration.
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    }
    ~THomeScope() {
        for (const auto& [name, value] : Saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

} // namespace

TEST(SerialPlayProject, WrittenReadIntoAFreshObjectAndWrittenAgainIsTheSame) {
    TSerialPlayHost host;
    ASSERT_TRUE(host.Ready());
    void* ascii = host.AddDevice("SampleAscii.pas");
    void* one = host.AddUnit(ascii, "1");
    void* two = host.AddUnit(ascii, "2");
    host.Send(70, one, nullptr, "250");
    host.Send(pcmUsePin, two, nullptr, "0");
    host.UseTags(one, {0, 2});
    (*host.Tags(one))[0]->TagName = "Oven temperature";
    void* plc = host.AddDevice("SampleAsciiPlc.pas");
    void* seven = host.AddUnit(plc, "7");
    // The host's tag list gives every tag its GUID.
    for (void* unit : {one, two, seven})
        for (TIOList* tag : *host.Tags(unit))
            if (!tag->HasGuid) {
                tag->Guid = NewGuid();
                tag->HasGuid = true;
            }

    pugi::xml_document first;
    host.Plugin->WriteConfig(first.append_child("Pin"));
    const pugi::xml_node section = first.child("Pin").child("ScriptDevice");
    // There is one child per script device, not per unit: the three units sit on two devices, so
    // the count is 2.
    ASSERT_EQ(std::distance(section.children().begin(), section.children().end()), 2);
    EXPECT_STREQ(section.first_child().attribute("File").value(), "SampleAscii.pas");

    // A second object on the same port starts without the first one's devices, so what it writes
    // below must come from the section it reads.
    TPinzQV* fresh = host.Host.Load("QVserialPlay.so", host.Port);
    ASSERT_NE(fresh, nullptr);
    fresh->ReadConfig(first.child("Pin"), prDevice);
    pugi::xml_document second;
    fresh->WriteConfig(second.append_child("Pin"));
    // Comparing the whole text makes the order of nodes and attributes count as well as their
    // values.
    EXPECT_EQ(IndentedXml(second), IndentedXml(first));

    // An empty section leaves no device, in place of the ones read before.
    pugi::xml_document empty;
    // The section is present but has no children.
    empty.append_child("Pin").append_child("ScriptDevice");
    fresh->ReadConfig(empty.child("Pin"), prDevice);
    TTList<std::string> files;
    TPinDevice paths(pcmDevicePaths, nullptr, nullptr, {}, 0, &files);
    PinzSendCommand(fresh, paths);
    EXPECT_EQ(files.count, 0);
    pugi::xml_document after;
    fresh->WriteConfig(after.append_child("Pin"));
    // pugixml returns an empty node for a missing child, so this holds whether the section is
    // written empty or left out.
    EXPECT_FALSE(after.child("Pin").child("ScriptDevice").first_child());
}

TEST(SerialPlayProject, AScriptBelowTheDocumentsFolderIsFoundByTheRunMode) {
    TSerialPlayHost host;
    ASSERT_TRUE(host.Ready());
    TTempFolder home("qvsp-home");
    const std::filesystem::path scripts = home.path / "Documents/Quorvista/Device/Script";
    std::filesystem::create_directories(scripts);
    // The copy gets a new name, so SampleAscii.pas in the program's script folder cannot satisfy
    // the lookup.
    std::filesystem::copy_file(SampleScript("SampleAscii.pas"), scripts / "DocOnly.pas");
    // Declared after the temporary folder, so the environment is restored before that folder is
    // removed.
    THomeScope scope(home.path.string());
    pugi::xml_document project;
    project.append_child("Pin").append_child("ScriptDevice").append_child("Device").append_attribute("File") =
        "DocOnly.pas";

    struct TCase {
        int32_t RunMode;
        bool Found;
    };
    // Only run mode 0 finds the script; 7 shows that other values than 1 also leave the documents
    // folder out.
    for (const TCase c : {TCase{0, true}, TCase{1, false}, TCase{7, false}}) {
        int32_t runMode = c.RunMode;
        // The mode goes out before ReadConfig, so it is already set when the section names the
        // script.
        host.Send(60, nullptr, nullptr, home.path.string(), &runMode);
        host.Plugin->ReadConfig(project.child("Pin"), prDevice);
        int node = 0;
        TTList<TDeviceRecordPair> items;
        TDeviceXMLData record;
        items.Add({&record, &node});
        host.Send(pcmDeviceList, nullptr, nullptr, {}, &items);
        // The address of node is the key that the device list paired with the record, so node must
        // outlive this request.
        auto* menu = static_cast<QMenu*>(host.Send(pcmPopupMenu, &node).Param3);
        ASSERT_NE(menu, nullptr) << "run mode " << c.RunMode;
        // A menu comes back in either case; its actions tell whether the script ran.
        EXPECT_EQ(!menu->actions().isEmpty(), c.Found) << "run mode " << c.RunMode << ": the script ran";
    }
}
