// The tag managers driven offscreen on a unit of the PLC sample and one of the manual sample: New,
// Open, Save, Add, Delete and Edit with the host's callbacks, files read back, the cross reading,
// a malformed file, Esc, and tags edited in a manager read by the cycle after it closes.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "../common/ModalDriver.h"
#include "ClsTagTypeFile.h"
#include "FormManualManager.h"
#include "FormPLCManager.h"
#include "FormTagEditor.h"
#include "QVGuid.h"
#include "SerialPlayConst.h"
#include "SerialPlayRig.h"

namespace {

// What the host hears: the tag callbacks (code, tag name) and the unit-changed calls.
struct THostLog {
    // Logs each callback in order: code 2 tells of a tag added, code 3 of one removed. The name is
    // copied during the call, so the log stays readable after a removed tag is gone. A null tag is
    // logged with an empty name.
    void OnTag(TLinkData* key, int code, void* io) {
        auto* tag = static_cast<TIOList*>(io);
        Tags.emplace_back(code, tag ? tag->TagName : std::string());
        Keys.push_back(key);
        if (code == 2 && tag) { // the host's tag list switches the tag on and names its map
            tag->InUse = 1;
            tag->Guid = NewGuid();
            tag->HasGuid = true;
        }
    }
    // Accepts any change; item and buffer play no part in the log.
    TPropChangeResult OnChange(TPropValue* item, int index, TPropChangeType type, void* buffer) {
        Changes.push_back(index * 100 + int(type));
        return crSuccess;
    }
    std::vector<std::pair<int, std::string>> Tags;
    // Grows together with Tags, so the same position in both belongs to one callback.
    std::vector<TLinkData*> Keys;
    std::vector<int> Changes; // index * 100 + type: -96 is (-1, 4)
};

// One unit of a sample with its manager, the host's callbacks installed.
struct TManagedUnit {
    // Runs the script first, as the wizard type read from the device afterwards decides which
    // manager is built. The host's closures are installed on device and unit before the manager
    // gets its input.
    explicit TManagedUnit(const char* script) : Device(script, false) {
        Device.ScriptRun(true, true, true);
        Device.SetMessageClosure(MakeClosure<TTagListEvent, &THostLog::OnTag>(&Log));
        Unit = std::make_unique<TScriptUnit>(&Device);
        Unit->SetLinkData(&Link);
        Unit->SetPropResult(MakeClosure<TPropChangeEvent, &THostLog::OnChange>(&Log));
        const bool plc = Device.IOWizardType() == SerialPlay::iwPLCTags;
        if (plc)
            Manager = std::make_unique<TfrmPLCType>();
        else
            Manager = std::make_unique<TfrmManualType>();
        // The manager works on the unit's own lists, so the tests can read its changes straight
        // from the unit.
        Manager->SetInput(Unit->TagManagerInput());
    }
    // Reads one column of the tree from top to bottom, as the user sees it.
    std::vector<std::string> RowTexts(int column) const {
        std::vector<std::string> texts;
        for (int r = 0; r < Manager->vst->topLevelItemCount(); ++r)
            texts.push_back(Manager->vst->topLevelItem(r)->text(column).toStdString());
        return texts;
    }
    // Reads the names from the unit and not from the tree, so a test can compare the two.
    std::vector<std::string> TagNames() const {
        std::vector<std::string> names;
        for (const TIOList* tag : Unit->Tags())
            names.push_back(tag->TagName);
        return names;
    }

    // Members are built in the order of declaration. Standing first, this one creates the
    // application before the device and the widgets that need it.
    struct TAppFirst {
        TAppFirst() { SerialPlayApp(); }
    } AppFirst;
    // The closures and the unit keep the addresses of Log and Link. Declared ahead of Device and
    // Unit, these two are destroyed after them.
    THostLog Log;
    TLinkData Link;
    TScriptDevice Device;
    std::unique_ptr<TScriptUnit> Unit;
    // Last, so it is destroyed before the unit whose lists it was given.
    std::unique_ptr<TfrmTagTypeManager> Manager;
};

// Fills the editor that Add or Edit opens, then presses OK (or Cancel).
void WhenEditor(const char* name, std::function<void(TfrmTagEditor&)> fill, bool ok = true) {
    WhenModalNamed(name, [fill, ok](QWidget* modal) {
        auto* editor = static_cast<TfrmTagEditor*>(modal);
        fill(*editor);
        (ok ? editor->btnOk : editor->LMDButton2)->click();
    });
}

// Adds a tag the way a user would, through the editor. With the manual manager the device and
// address arguments are ignored, as its editor is not given them.
void AddTag(TManagedUnit& m, const std::string& name, const std::string& device, int address) {
    const bool plc = m.Manager->PLC();
    WhenEditor(plc ? "frmPLCTag" : "frmManualTag", [=](TfrmTagEditor& e) {
        e.edtSource->setText(QString::fromStdString(name + "Src"));
        e.edtTagName->setText(QString::fromStdString(name));
        e.cbxRWType->setCurrentIndex(1); // Read
        e.cbxParamType->setCurrentIndex(patUInt16);
        if (plc) {
            e.cbxStation->setEditText("1");
            e.cbxDevice->setEditText(QString::fromStdString(device));
            e.edtAddress->setText(QString::number(address));
        }
    });
    // Opens the editor and returns when it has closed, so the tag can be checked right after.
    m.Manager->Add();
}

// Replaces the file dialog by a fixed answer. A question for a file to open gets an empty name,
// which counts as cancelled. The answer stays installed until another one replaces it.
std::string SavedTo(TManagedUnit& m, const std::filesystem::path& path) {
    m.Manager->ChooseFile = [path](bool save) { return save ? QString::fromStdString(path.string()) : QString(); };
    m.Manager->Save();
    return path.string();
}

// The counterpart for reading: here a question for a file to save is the one that gets the empty
// name.
void OpenFrom(TManagedUnit& m, const std::string& path) {
    m.Manager->ChooseFile = [path](bool save) { return save ? QString() : QString::fromStdString(path); };
    m.Manager->Open();
}

} // namespace

TEST(TagManager, AddDeleteEditSaveNewAndOpenOnThePLCManager) {
    TManagedUnit m("SampleAsciiPlc.pas");
    ASSERT_TRUE(m.Manager->PLC());
    // Positions below are relative to this count, so they hold whatever tags the sample brings
    // along.
    const int before = m.Unit->Tags().count;
    AddTag(m, "Level", "D", 20);
    AddTag(m, "Flow", "D", 21);
    AddTag(m, "Alarm", "M", 3);
    ASSERT_EQ(m.Unit->Tags().count, before + 3);
    ASSERT_EQ(m.Unit->TagData().count, before + 3);
    // The number counts from zero: the third new tag follows before + 2 others.
    EXPECT_EQ(m.Unit->Tag(before + 2)->IONumber, before + 2) << "a tag added after others takes their count";
    EXPECT_EQ(m.RowTexts(1).back(), "Alarm");
    EXPECT_EQ(m.RowTexts(3).back(), "Read");
    EXPECT_EQ(m.RowTexts(5).back(), "M");
    EXPECT_EQ(m.RowTexts(6).back(), "3");
    EXPECT_EQ(m.RowTexts(7).back(), "UInt16");
    const std::vector<std::pair<int, std::string>> added = {{2, "Level"}, {2, "Flow"}, {2, "Alarm"}};
    EXPECT_EQ(m.Log.Tags, added);
    EXPECT_EQ(m.Log.Keys.front(), &m.Link) << "the unit's record is the key";
    EXPECT_EQ(m.Log.Changes, (std::vector<int>{-96, -96, -96}));

    // Delete the second row: the first and third stay in both lists, numbered 1, 2.
    m.Manager->vst->setCurrentItem(m.Manager->vst->topLevelItem(before + 1));
    // Works on the current row, before + 1, which is Flow.
    m.Manager->Delete();
    EXPECT_EQ(m.TagNames().back(), "Alarm");
    EXPECT_EQ(m.Unit->Tags().count, before + 2);
    EXPECT_EQ(m.Unit->TagData()[before + 1]->Tag, m.Unit->Tag(before + 1)) << "the lists stay parallel";
    // The first column counts from one, so the last row shows the number of tags left.
    EXPECT_EQ(m.RowTexts(0).back(), std::to_string(before + 2));
    EXPECT_EQ(m.Log.Tags.back(), (std::pair<int, std::string>{3, "Flow"}));
    // The three entries are those of the adds.
    EXPECT_EQ(m.Log.Changes.size(), 3u) << "Delete does not tell the unit changed";

    // Edit: OK stores, Cancel leaves the tag as it was.
    WhenEditor("frmPLCTag", [](TfrmTagEditor& e) { e.edtParamDescript->setText("top sensor"); });
    // Takes the row counted from zero, so before is Level, the first tag added.
    m.Manager->EditRow(before);
    EXPECT_EQ(m.Unit->Tag(before)->Description, "top sensor");
    WhenEditor("frmPLCTag", [](TfrmTagEditor& e) { e.edtParamDescript->setText("lost"); }, false);
    m.Manager->EditRow(before);
    EXPECT_EQ(m.Unit->Tag(before)->Description, "top sensor");

    TTempFolder folder("qvsp-manager");
    const std::string file = SavedTo(m, folder.path / "tags.ptf");
    // A separate reader checks the file without the manager's help; true selects the PLC form.
    TTagTypeFile read(true);
    ASSERT_TRUE(read.Load(file));
    ASSERT_EQ(read.Entries().size(), std::size_t(m.Unit->TagData().count));
    // Compares by position, so the order of the tags in the file is checked along with their
    // fields.
    for (int i = 0; i < m.Unit->TagData().count; ++i)
        EXPECT_EQ(read.Entries()[i], TTagTypeEntry::Of(*m.Unit->TagData()[i])) << i;

    // New: a 3 for each tag, last first; then Open: the file's tags, each with a 2.
    const std::vector<std::string> names = m.TagNames();
    // Cleared here and again before Open, so the log holds the callbacks of one action at a time.
    m.Log.Tags.clear();
    m.Manager->New();
    EXPECT_EQ(m.Unit->Tags().count, 0);
    EXPECT_EQ(m.Manager->vst->topLevelItemCount(), 0);
    ASSERT_EQ(m.Log.Tags.size(), names.size());
    // Tags are removed from the end, so the last name is reported first.
    EXPECT_EQ(m.Log.Tags.front().second, names.back());
    m.Log.Tags.clear();
    OpenFrom(m, file);
    EXPECT_EQ(m.TagNames(), names);
    EXPECT_EQ(m.RowTexts(1), names);
    // The unit was empty when the file was opened, so no removals with a 3 come before the
    // additions.
    for (const auto& [code, name] : m.Log.Tags)
        EXPECT_EQ(code, 2) << name;
    // Level comes back with the register it was added with, D 20.
    EXPECT_EQ(m.Unit->TagData()[before]->Device, "D");
    EXPECT_EQ(m.Unit->TagData()[before]->Address, 20);
}

TEST(TagManager, OpenReplacesOldTagsWithTheFilesAndAMalformedFileChangesNothing) {
    TManagedUnit m("SampleAsciiManual.js");
    ASSERT_FALSE(m.Manager->PLC());
    AddTag(m, "Old one", "", 0);
    AddTag(m, "Old two", "", 0);
    TTempFolder folder("qvsp-open");

    // A PLC file read by the manual manager: Device and Address ignored.
    std::vector<TTagTypeEntry> entries(3);
    // Station and address differ from entry to entry, so a mixed-up row would show.
    for (int i = 0; i < 3; ++i) {
        entries[i].TagName = "New " + std::to_string(i);
        entries[i].Device = "D";
        entries[i].Address = 10 + i;
        entries[i].Station = i;
    }
    entries[1].ParamType = patList;
    entries[1].HasList = true; // empty: read back without a list
    const std::string plcFile = (folder.path / "plc.ptf").string();
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before the manager reads it.
    std::ofstream(plcFile) << TTagTypeFile(true).Text(entries, "2021.03.05");
    m.Log.Tags.clear();
    OpenFrom(m, plcFile);
    // The old tags go first, last one ahead, and the new ones follow in the order of the file.
    const std::vector<std::pair<int, std::string>> order = {
        {3, "Old two"}, {3, "Old one"}, {2, "New 0"}, {2, "New 1"}, {2, "New 2"}};
    EXPECT_EQ(m.Log.Tags, order);
    EXPECT_EQ(m.TagNames(), (std::vector<std::string>{"New 0", "New 1", "New 2"}));
    // The manual manager drops the file's D and 12 and stores an empty device and address 0, but
    // it keeps the station.
    EXPECT_EQ(m.Unit->TagData()[2]->Device, "");
    EXPECT_EQ(m.Unit->TagData()[2]->Address, 0);
    EXPECT_EQ(m.Unit->TagData()[2]->Station, 2) << "shown as the offset";
    // Column 5 holds the offset here, whereas the PLC manager shows the device in that column.
    EXPECT_EQ(m.RowTexts(5), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(m.Unit->Tag(1)->ValueList, nullptr);

    // A malformed file: a message, and the tags stay as they were.
    const std::string bad = (folder.path / "bad.tmf").string();
    // The text breaks off inside an element, so it cannot be parsed to the end.
    std::ofstream(bad) << "<ParamSet><Params><IOList><TagName>half";
    // A copy of the pointers, not of the tags: equality afterwards means that the very same
    // objects are still there, not tags rebuilt with equal contents.
    const std::vector<TIOList*> tags(m.Unit->Tags().begin(), m.Unit->Tags().end());
    m.Log.Tags.clear();
    bool shown = false;
    // Set up before Open because the message box is modal and would otherwise hold the test.
    WhenModalNamed("frmMsg", [&shown](QWidget* box) {
        shown = true;
        box->close();
    });
    OpenFrom(m, bad);
    EXPECT_TRUE(shown);
    EXPECT_EQ(std::vector<TIOList*>(m.Unit->Tags().begin(), m.Unit->Tags().end()), tags);
    EXPECT_TRUE(m.Log.Tags.empty());
    EXPECT_EQ(m.Manager->vst->topLevelItemCount(), 3);

    // A cancelled dialog changes nothing either.
    m.Manager->ChooseFile = [](bool) { return QString(); };
    m.Manager->Open();
    // New asks for no file, so the empty answer above does not stop it from removing the tags.
    m.Manager->New();
    EXPECT_EQ(m.Unit->Tags().count, 0);
}

TEST(TagManager, ThePLCManagerReadsAManualFileWithoutDevices) {
    TManagedUnit m("SampleAsciiPlc.pas");
    TTempFolder folder("qvsp-cross");
    std::vector<TTagTypeEntry> entries(2);
    entries[0].TagName = "A";
    entries[1].TagName = "B";
    entries[1].Station = 4;
    const std::string file = (folder.path / "manual.tmf").string();
    std::ofstream(file) << TTagTypeFile(false).Text(entries, "2021.03.05");
    // The file's two tags replace whatever the sample had, so the count is 2 and not a sum.
    OpenFrom(m, file);
    ASSERT_EQ(m.Unit->TagData().count, 2);
    // A manual file has no device and address, so the record gets an empty device and 0, while
    // station 4 is taken over.
    EXPECT_EQ(m.Unit->TagData()[1]->Device, "");
    EXPECT_EQ(m.Unit->TagData()[1]->Address, 0);
    EXPECT_EQ(m.Unit->TagData()[1]->Station, 4);
}

TEST(TagManager, EscClosesOnlyThePLCManager) {
    for (const char* script : {"SampleAsciiPlc.pas", "SampleAsciiManual.js"}) {
        TManagedUnit m(script);
        m.Manager->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m.Manager.get()));
        QTest::keyClick(m.Manager.get(), Qt::Key_Escape);
        // One expectation for both scripts: the window is still visible exactly when it is not the
        // PLC manager.
        EXPECT_EQ(m.Manager->isVisible(), !m.Manager->PLC()) << script;
        if (m.Manager->PLC()) {
            EXPECT_EQ(m.Manager->result(), QDialog::Rejected);
        }
        // The manual manager is still open at this point and is hidden before it is destroyed.
        m.Manager->hide();
    }
}

TEST(TagManager, TagsEditedInTheManagerAreReadByTheCycleAfterItCloses) {
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    TScriptDevice* device = rig.AddDevice("SampleAsciiPlc.pas");
    ASSERT_NE(device, nullptr);
    THostLog log;
    device->SetMessageClosure(MakeClosure<TTagListEvent, &THostLog::OnTag>(&log));
    // Starts without tags and with a cycle of 100 ms, so requests for a register can only come
    // from the tag added below.
    TScriptUnit* unit = rig.AddUnit(0, "1", {}, 100);
    TScriptCommExecute& comm = rig.Comm();
    // The unit hands each change of its tags to this guard as a function, and the guard has to
    // call it, or the change would not be made.
    unit->SetTagEditGuard([&comm](const std::function<void()>& change) {
        // The result needs a name: it has to live until change() has returned, and an unnamed
        // temporary would end with this statement.
        auto edit = comm.EditDevices();
        change();
    });
    // The unit builds its manager through this factory, and the flag tells which of the two kinds
    // it wants.
    unit->SetTagManagerFactory([](bool plc) -> std::unique_ptr<TTagTypeManager> {
        if (plc)
            return std::make_unique<TfrmPLCType>();
        return std::make_unique<TfrmManualType>();
    });
    ASSERT_TRUE(rig.Connect());
    rig.Run();

    // While the cycle runs, the manager adds a tag at D020 and closes.
    WhenModalNamed("frmPLCType", [](QWidget* modal) {
        auto* manager = static_cast<TfrmTagTypeManager*>(modal);
        // The steps are nested in the order the windows appear: the manager opens, its handler
        // prepares the editor's and clicks Add, and the editor's handler prepares the closing of
        // the manager before OK is pressed.
        WhenEditor("frmPLCTag", [manager](TfrmTagEditor& e) {
            e.edtTagName->setText("Level");
            e.cbxRWType->setCurrentIndex(1);
            e.cbxStation->setEditText("1");
            e.cbxDevice->setEditText("D");
            e.edtAddress->setText("20");
            // Back in the manager once the editor closed: close it too.
            WhenModalNamed("frmPLCType", [](QWidget* again) { static_cast<QDialog*>(again)->accept(); });
        });
        // Returns after the editor has closed, so the handler above has to be in place by now.
        manager->btnAddIO->click();
    });
    // Comes back when the manager has closed, while the cycle goes on running.
    unit->OpenTagTypeEditor();
    ASSERT_EQ(unit->Tags().count, 1);
    EXPECT_EQ(log.Tags, (std::vector<std::pair<int, std::string>>{{2, "Level"}}));
    // Station 1 with D and 20 goes out as 01RDD020, the address filled up to three digits. Two
    // such requests show that the tag is polled again and not read just once.
    EXPECT_TRUE(rig.PeerDevice().WaitLines(
        [](const TPeerLine& l) { return l.Rx && l.Text.find("$01RDD020") != std::string::npos; }, 2));
    rig.Stop();
}

TEST(TagManager, TheShippedSampleTagFilesRunAgainstThePeer) {
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    TScriptDevice* device = rig.AddDevice("SampleAsciiPlc.pas");
    THostLog log;
    device->SetMessageClosure(MakeClosure<TTagListEvent, &THostLog::OnTag>(&log));
    TScriptUnit* unit = rig.AddUnit(0, "1", {}, 200);
    TfrmPLCType manager;
    manager.SetInput(unit->TagManagerInput());
    // Whatever the manager asks for, it gets the sample's file, so this test must not call Save.
    manager.ChooseFile = [](bool) { return QString::fromStdString(SampleScript("SampleAsciiPlc.ptf")); };
    manager.Open();
    // The manager is driven directly and not through OpenTagTypeEditor(), so the test calls this
    // itself before it addresses tags by number.
    unit->Renumber();
    ASSERT_EQ(unit->Tags().count, 5);
    const TIOList* mode = unit->Tag(2);
    // Asserted and not merely expected, as the next line follows the pointer.
    ASSERT_NE(mode->ValueList, nullptr);
    EXPECT_EQ((*mode->ValueList)[2].Name, "Hand");

    ASSERT_TRUE(rig.Connect());
    rig.Run();
    // Reader positions 0 and 1 stand for tags 2 and 3. The log's callback gave them their map
    // names when the file was opened.
    TMapReader maps(rig.Guids(0, 0, {2, 3}));
    ASSERT_TRUE(maps.WaitRecords(0, 1));
    ASSERT_TRUE(maps.WaitRecords(1, 1));
    rig.Stop();
    EXPECT_DOUBLE_EQ(maps.Read(0)[0].Value, 2) << "D004";
    // Two decimals move the point two places: 867.5 becomes 8.675, and the half hundredth left
    // over is not rounded up.
    EXPECT_DOUBLE_EQ(maps.Read(1)[0].Value, 8.67) << "D020 867.5 with two decimals";

    // The manual file is only loaded and its entries looked at; it takes no part in the run. False
    // selects the manual form.
    TTagTypeFile manual(false);
    ASSERT_TRUE(manual.Load(SampleScript("SampleAsciiManual.tmf"))) << manual.Error();
    ASSERT_EQ(manual.Entries().size(), 5u);
    EXPECT_EQ(manual.Entries()[4].List.size(), 3u) << "the list-type tag with its named values";
}
