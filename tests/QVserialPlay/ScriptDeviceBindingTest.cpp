// The script device's binding on the shipped samples: what ScriptRun declares, the library scan,
// the device information, a script that does not compile, the dialects and where scripts are found.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <filesystem>
#include <fstream>

#include "../common/BinDirScope.h"
#include "../common/MessageLogProbe.h"
#include "../common/TempFolder.h"
#include "../common/TraceListener.h"
#include "SerialPlayRig.h"

namespace {

// One row of expected results for a shipped sample. Tags is also used as a switch: a row with 7
// tags is checked for the streaming tag at index 6 as well.
struct TSampleCase {
    const char* File;
    const char* Dialect;
    const char* DeviceName;
    int Tags;
};

// The Pascal sample has one tag more than the other three, so checks on indexes 0 to 5 hold for
// each row and index 6 may be read only for the first.
const TSampleCase Samples[] = {
    {"SampleAscii.pas", "PascalScript", "Sample ASCII Device (Pascal)", 7},
    {"SampleAscii.cpp", "C++Script", "Sample ASCII Device (C++)", 6},
    {"SampleAscii.bas", "BasicScript", "Sample ASCII Device (Basic)", 6},
    {"SampleAscii.js", "JScript", "Sample ASCII Device (JScript)", 6},
};

// Collects the texts in menu order, so that one comparison catches a missing, extra or moved
// entry. The menu is dereferenced unchecked, which is why callers assert that it is not null
// first.
std::vector<std::string> MenuTexts(const QMenu* menu) {
    std::vector<std::string> texts;
    for (const QAction* action : menu->actions())
        texts.push_back(action->text().toStdString());
    return texts;
}

// The folders are made first because an ofstream does not create them. The stream is a temporary,
// so the text is flushed and the file closed by the end of the statement, before a device looks
// for it.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

} // namespace

// Runs each sample with all three ScriptRun flags set and then reads the lists the run left in the
// device. The four dialects must declare the same tags, page and menus, apart from the extra
// Pascal tag.
TEST(ScriptDeviceBinding, EachSampleDeclaresItsTagsPageMenusAndWizardType) {
    SerialPlayApp();
    for (const TSampleCase& sample : Samples) {
        SCOPED_TRACE(sample.File);
        TScriptDevice device(sample.File, false);
        // Nothing but the constructor has been called yet, so the script is already looked up
        // there. Running it is a separate step.
        ASSERT_TRUE(device.HasScript()) << "found in the program's Device/Script";
        EXPECT_EQ(device.Engine()->Dialect(), sample.Dialect);
        // A failed run must end the test here, since the checks below index into lists that only a
        // run fills. The engine's message and position are printed to show where the script
        // stopped.
        ASSERT_TRUE(device.ScriptRun(true, true, true))
            << device.Engine()->ErrorMessage() << " at " << device.Engine()->ErrorPosition();
        EXPECT_EQ(device.IOWizardType(), 0);

        const TTList<TIOList*>& tags = device.TagDefinitions();
        // This has to be fatal: the lines below read up to index 5 without another check.
        ASSERT_EQ(tags.count, sample.Tags);
        EXPECT_EQ(tags[0]->SourceName, "Temperature");
        EXPECT_EQ(tags[0]->Decimals, 1);
        EXPECT_EQ(tags[0]->Access, srtRead);
        EXPECT_EQ(tags[3]->ParamType, patBool);
        // The value list is optional, so the pointer is asserted before it is used. The index is
        // the tag's value: 1 of the bool tag reads "On", and 2 of the three-entry list below reads
        // "Auto".
        ASSERT_NE(tags[3]->ValueList, nullptr);
        EXPECT_EQ((*tags[3]->ValueList)[1].Name, "On");
        EXPECT_EQ(tags[4]->ParamType, patList);
        ASSERT_NE(tags[4]->ValueList, nullptr);
        EXPECT_EQ(tags[4]->ValueList->count, 3);
        EXPECT_EQ((*tags[4]->ValueList)[2].Name, "Auto");
        EXPECT_EQ(tags[5]->Access, srtWrite) << "the set-point is written only";
        if (sample.Tags == 7) {
            EXPECT_EQ(tags[6]->Access, srtReadContinue) << "the streaming tag";
        }

        // The unit page: a category, the list-type Filter, an edit property with its range.
        TPropList& page = device.PropPage();
        // Row 0 is the category, row 1 the Filter and row 2 the edit property. The count is fatal
        // because all three are read by index.
        ASSERT_EQ(page.count, 3);
        EXPECT_EQ(page[0]->Kind, ptCategory);
        EXPECT_EQ(page[1]->Kind, ptCombobox);
        EXPECT_STREQ(page[1]->Name, "Filter");
        ASSERT_NE(page[1]->List, nullptr);
        EXPECT_EQ(page[1]->List->size(), 4u);
        EXPECT_EQ(page[2]->Kind, ptEdit);
        // The limits are kept as text, so they are compared as strings and not as numbers.
        EXPECT_STREQ(page[2]->Min, "50");
        EXPECT_STREQ(page[2]->Max, "5000");
        EXPECT_STREQ(page[2]->Unit, "msec");
        EXPECT_EQ(page[1]->Category, 1);
        // A page row is turned into an index of PropIOs. The category has no entry there, so rows
        // 1 and 2 become 0 and 1. Asking for the category row itself gives 1, the index of the
        // last property under it.
        EXPECT_EQ(device.PropIndexToIO(1), 0);
        EXPECT_EQ(device.PropIndexToIO(2), 1);
        EXPECT_EQ(device.PropIndexToIO(0), 1) << "a category counts to the end of the page";
        // Entry 0 of PropIOs is the Filter, and its four values match the four choices in the list
        // of page row 1.
        EXPECT_EQ(device.PropIOs()[0]->ValueList->count, 4);

        ASSERT_NE(device.DeviceMenu(), nullptr);
        ASSERT_NE(device.UnitMenu(), nullptr);
        EXPECT_EQ(MenuTexts(device.DeviceMenu()), std::vector<std::string>{"Trace Settings"});
        EXPECT_EQ(MenuTexts(device.UnitMenu()), std::vector<std::string>{"Trace Station"});
        EXPECT_EQ(device.FixedUnitItems().count, 5);
    }
}

// With all three flags off the script still has to run successfully, but it leaves no tags, page
// rows, menu or fixed rows behind. The device information must be available all the same.
TEST(ScriptDeviceBinding, TheLibraryScanAsksForNoListsAndReadsTheDeviceInformation) {
    SerialPlayApp();
    for (const TSampleCase& sample : Samples) {
        SCOPED_TRACE(sample.File);
        TScriptDevice device(sample.File, true);
        ASSERT_TRUE(device.ScriptRun(false, false, false));
        EXPECT_EQ(device.TagDefinitions().count, 0);
        EXPECT_EQ(device.PropPage().count, 0);
        EXPECT_EQ(device.DeviceMenu(), nullptr) << "no forms";
        EXPECT_EQ(device.FixedUnitItems().count, 0);

        // The checks inside the callback would pass unnoticed if it were never called, so the
        // calls are counted and exactly one is required.
        int calls = 0;
        device.GetDeviceInfo([&](TDeviceXMLData* record, bool copy, bool user) {
            ++calls;
            EXPECT_TRUE(copy);
            EXPECT_FALSE(user);
            EXPECT_EQ(record->File, sample.File);
            EXPECT_EQ(record->ProductName, sample.DeviceName);
            EXPECT_EQ(record->Vendor, "Quorvista");
            EXPECT_EQ(record->Revision, "1.2");
            EXPECT_EQ(record->MajorRev, "1");
            EXPECT_EQ(record->ICON, "") << "the icon lies beside the PLC sample only";
            // Copied into a vector so that the whole sequence is compared at once. Each of the two
            // placements, 0 and 1, is followed by 96 and -1, which makes six numbers.
            const std::vector<int> placements(record->Supported.begin(), record->Supported.end());
            EXPECT_EQ(placements, (std::vector<int>{0, 96, -1, 1, 96, -1}))
                << "RS-232 and TCP/IP, then this kind";
        });
        EXPECT_EQ(calls, 1);
    }
}

// The wizard type decides whether the device codes are asked for: type 1 fills them with D and M,
// while type 2 leaves the list empty.
TEST(ScriptDeviceBinding, ThePlcSampleBringsItsIconAndDeviceCodes) {
    SerialPlayApp();
    TScriptDevice device("SampleAsciiPlc.pas", false);
    ASSERT_TRUE(device.ScriptRun(true, true, true))
        << device.Engine()->ErrorMessage() << " at " << device.Engine()->ErrorPosition();
    EXPECT_EQ(device.IOWizardType(), 1);
    EXPECT_EQ(device.IOPLCDevice().Items(), (std::vector<std::string>{"D", "M"}));
    // The text is copied out inside the callback, so the checks do not depend on how long the
    // record lives. If the callback never ran, the string would stay empty and the assertion below
    // would fail.
    std::string icon;
    device.GetDeviceInfo([&](TDeviceXMLData* record, bool, bool) { icon = record->ICON; });
    ASSERT_FALSE(icon.empty());
    // A search from position 0 that must return 0 is a test for the start of the text. The bytes
    // 0x42 and 0x4D give the six-bit groups 16 and 36, which are Q and k. The third character
    // already depends on the next byte, so only two are checked.
    EXPECT_EQ(icon.rfind("Qk", 0), 0u) << "Base64 of a file that starts with BM";

    TScriptDevice manual("SampleAsciiManual.js", false);
    ASSERT_TRUE(manual.ScriptRun(true, true, true));
    EXPECT_EQ(manual.IOWizardType(), 2);
    EXPECT_EQ(manual.IOPLCDevice().Count(), 0) << "GetPLCDeviceInfo is not asked for type 2";
}

// When the count is absent or is not a number, only SupportDevice1 is used. Its numbers are split
// at the semicolon and closed with 96 and -1, so '0;2' gives 0, 2, 96, -1 and no entry at all
// gives just 96, -1.
TEST(ScriptDeviceBinding, PlacementsWithoutACountTakeTheFirstEntryAndThisKind) {
    SerialPlayApp();
    TTempFolder folder("qvsp-placement");
    const struct {
        // Pascal statements that are pasted into the body of GetDeviceInfo, so each must end with
        // its own semicolon.
        const char* Info;
        std::vector<int> Supported;
    } cases[] = {
        {"", {96, -1}},
        {"DevInfo.Values['SupportDevice1'] := '0';", {0, 96, -1}},
        {"DevInfo.Values['SupportDevice1'] := '0;2';", {0, 2, 96, -1}},
        {"DevInfo.Values['SupportDeviceNum'] := 'x'; DevInfo.Values['SupportDevice1'] := '1';", {1, 96, -1}},
    };
    std::filesystem::create_directories(folder.path / "Device/Script");
    TBinDirScope bin(folder.path.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Info);
        // Each pass overwrites the same file, and a new device is made afterwards so that it
        // compiles the new text.
        WriteFile(folder.path / "Device/Script/Placed.pas",
                  std::string("procedure GetDeviceInfo; begin ") + c.Info + " end; begin end.");
        TScriptDevice device("Placed.pas", true);
        ASSERT_TRUE(device.ScriptRun(false, false, false));
        std::vector<int> supported;
        device.GetDeviceInfo([&](TDeviceXMLData* record, bool, bool) {
            supported.assign(record->Supported.begin(), record->Supported.end());
        });
        EXPECT_EQ(supported, c.Supported);
    }
}

// The device is made while the script cannot be found, and the trace listener and the log are
// attached before the script is put in place. The single compile, started by ReadConfig, therefore
// falls wholly within what they record.
TEST(ScriptDeviceBinding, AScriptThatDoesNotCompileIsTracedOnceAndLoggedOnce) {
    SerialPlayApp();
    TTraceListener listener;
    // Without a live listener the trace would be empty and the count of errors below would say
    // nothing about the device.
    ASSERT_TRUE(listener.Live());
    TMessageLog log;
    TScriptDevice device("SampleBroken.pas", false);
    ASSERT_FALSE(device.HasScript()) << "not in the program folder";
    TTempFolder folder("qvsp-broken");
    std::filesystem::copy_file(TestScript("SampleBroken.pas"), folder.path / "SampleBroken.pas");
    device.SetDocumentsFolder(folder.path.parent_path().string());
    device.SetHostFolder(folder.path.string());
    // The target folder must exist before the rename. Only after this move does the script lie in
    // a Device/Script folder, where the lookup searches.
    std::filesystem::create_directories(folder.path / "Device/Script");
    std::filesystem::rename(folder.path / "SampleBroken.pas", folder.path / "Device/Script/SampleBroken.pas");
    device.SetMessageLog(&log.Sender);
    pugi::xml_document project;
    pugi::xml_node element = project.append_child("Device");
    element.append_attribute("File") = "SampleBroken.pas";
    device.ReadConfig(element); // found below the host folder, then run

    // Finding a script and running it are separate states: after a compile error HasScript is true
    // while Running stays false, and the lists remain empty.
    ASSERT_TRUE(device.HasScript());
    EXPECT_FALSE(device.Running());
    EXPECT_EQ(device.TagDefinitions().count, 0);
    EXPECT_EQ(device.PropPage().count, 0);
    EXPECT_TRUE(device.DeviceMenu()->actions().isEmpty());
    const std::vector<std::string> lines = listener.Drain();
    int errors = 0;
    // Only lines with this message and file name are counted, so other trace output does not
    // disturb the result.
    for (const std::string& line : lines)
        if (line.find("Script Device Error : SampleBroken.pas") != std::string::npos) {
            ++errors;
            EXPECT_NE(line.find("4:"), std::string::npos) << line << ": the line:column of the error";
        }
    EXPECT_EQ(errors, 1);
    const std::vector<std::string> records = log.Records();
    ASSERT_EQ(records.size(), 1u) << log.All();
    EXPECT_EQ(records[0].rfind("4|Script Device|", 0), 0u) << records[0];
    EXPECT_NE(records[0].find("SampleBroken.pas"), std::string::npos);
    EXPECT_FALSE(device.Call_DAQIO(1, 0, 1, "1", {})) << "entry points of a script that does not run fail";
}

// The letter case of the extension does not matter, and an unknown or missing extension gives an
// empty dialect. DialectOf is static, so neither a device nor the application is needed.
TEST(ScriptDeviceBinding, TheExtensionChoosesTheDialect) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.c", "C++Script"},     {"a.cpp", "C++Script"}, {"a.CPP", "C++Script"}, {"a.pas", "PascalScript"},
        {"a.bas", "BasicScript"}, {"a.js", "JScript"},    {"a.Js", "JScript"},    {"a.txt", ""},
        {"noextension", ""},
    };
    for (const auto& [file, dialect] : cases)
        EXPECT_EQ(TScriptDevice::DialectOf(file), dialect) << file;
}

// The program folder is searched before the host folder, as Everywhere.pas lies in both and the
// program's copy wins. Names match without regard to case, and the path returned has the spelling
// on disk. A name with a folder part finds nothing.
TEST(ScriptDeviceBinding, ScriptsAreFoundInTheProgramTheHostAndTheDocumentsFolders) {
    SerialPlayApp();
    TTempFolder program("qvsp-program"), host("qvsp-host"), documents("qvsp-docs");
    // Declared after the folders, so it is destroyed before them and the program folder is
    // redirected only while the temporary one exists.
    TBinDirScope bin(program.path.string());
    WriteFile(program.path / "device/SCRIPT/InProgram.pas", "begin end.");
    WriteFile(program.path / "device/SCRIPT/Everywhere.pas", "begin end.");
    WriteFile(host.path / "Device/Script/Everywhere.pas", "begin end.");
    WriteFile(host.path / "Device/Script/InHost.PAS", "begin end.");
    WriteFile(documents.path / "Quorvista/Device/Script/InDocs.pas", "begin end.");
    WriteFile(documents.path / "opVestral/Device/Script/InDocs2.pas", "begin end.");
    WriteFile(documents.path / "Device/Script/AtRoot.pas", "begin end.");
    const std::string hostProgram = (host.path / "Quorvista").string(); // the host path is its program file
    const struct {
        const char* File;
        // The mode selects the subfolder of the documents folder: 0 selects one name, 1 and 2 the
        // other, and for 5, 7 or no mode the scripts there are not found. A script directly below
        // the documents folder is not found either.
        int RunMode; // -1: no run mode
        std::string Found;
    } cases[] = {
        {"InProgram.pas", 0, (program.path / "device/SCRIPT/InProgram.pas").string()},
        {"inprogram.PAS", 0, (program.path / "device/SCRIPT/InProgram.pas").string()},
        {"Everywhere.pas", 0, (program.path / "device/SCRIPT/Everywhere.pas").string()},
        {"inhost.pas", 0, (host.path / "Device/Script/InHost.PAS").string()},
        {"InDocs.pas", 0, (documents.path / "Quorvista/Device/Script/InDocs.pas").string()},
        {"InDocs.pas", 2, ""},
        {"InDocs2.pas", 2, (documents.path / "opVestral/Device/Script/InDocs2.pas").string()},
        {"InDocs2.pas", 1, (documents.path / "opVestral/Device/Script/InDocs2.pas").string()},
        {"InDocs2.pas", 5, ""},
        {"InDocs.pas", -1, ""},
        {"AtRoot.pas", 5, ""},
        {"AtRoot.pas", 7, ""},
        {"../Device/Script/Everywhere.pas", 0, ""},
        {"Script/Everywhere.pas", 0, ""},
        {"Device\\Script\\Everywhere.pas", 0, ""},
        {"", 0, ""},
        {"0", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " in run mode " + std::to_string(c.RunMode));
        // The name "0" finds no script, so the device starts empty and only FindScriptFile is
        // tested.
        TScriptDevice device("0", true);
        // SetRunMode takes a pointer, so the value needs a variable that is still there during the
        // lookup. A null pointer stands for having no run mode.
        const int32_t mode = c.RunMode;
        device.SetRunMode(c.RunMode >= 0 ? &mode : nullptr);
        device.SetHostFolder(hostProgram);
        device.SetDocumentsFolder(documents.path.string());
        EXPECT_EQ(device.FindScriptFile(c.File), c.Found);
    }
}

// The first ReadConfig finds the script and runs it without a call to ScriptRun. Once a script is
// running, a second one only replaces the file name, and that name is what WriteConfig saves.
TEST(ScriptDeviceBinding, AProjectElementLoadsItsScriptOnceAndWritesItsFile) {
    SerialPlayApp();
    TScriptDevice device("0", false);
    EXPECT_FALSE(device.HasScript()) << "the project's placeholder name finds nothing";
    pugi::xml_document project;
    pugi::xml_node element = project.append_child("Device");
    element.append_attribute("File") = "SampleAscii.js";
    device.ReadConfig(element);
    ASSERT_TRUE(device.Running());
    EXPECT_EQ(device.TagDefinitions().count, 6);
    // The second sample has another dialect on purpose: the engine still reporting JScript proves
    // that nothing was loaded again.
    element.attribute("File") = "SampleAscii.bas";
    device.ReadConfig(element);
    EXPECT_EQ(device.FileName(), "SampleAscii.bas") << "a running script only takes the new name";
    EXPECT_EQ(device.Engine()->Dialect(), "JScript");
    pugi::xml_document saved;
    pugi::xml_node out = saved.append_child("Device");
    device.WriteConfig(out);
    EXPECT_STREQ(out.attribute("File").value(), "SampleAscii.bas");
}
