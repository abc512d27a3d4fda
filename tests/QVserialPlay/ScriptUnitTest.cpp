// A scripted unit on the Pascal sample: its project element, connect and run, its page, its tag
// manager and its value log. No line is needed: the maps are made and read on this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "../common/ChannelBlocks.h"
#include "../datamap/DataMapPeers.h"
#include "SerialPlayConst.h"
#include "SerialPlayRig.h"

namespace {

// Each test gets its own running device. The units are locals of the test bodies, so they are
// destroyed before the device they point to.
class ScriptUnit : public testing::Test {
protected:
    void SetUp() override {
        SerialPlayApp();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a device
        // whose script did not run.
        ASSERT_TRUE(Device.ScriptRun(true, true, true));
    }
    // The unit keeps to the fixture's device and starts with the seven tags the sample defines, so
    // indexes 0 to 6 are valid without any project element.
    std::unique_ptr<TScriptUnit> NewUnit() { return std::make_unique<TScriptUnit>(&Device); }

    // Members are initialised in the order of declaration, so this one must stay above Device for
    // the application to exist first. The comma expression is there only to make the call inside
    // an initialiser.
    bool AppMade = (SerialPlayApp(), true); // the device's menus are widgets
    TScriptDevice Device{"SampleAscii.pas", false};
};

// Raw format leaves out indentation and line breaks, so two documents can be compared as plain
// strings.
std::string Xml(pugi::xml_node node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// A Unit element with the given Tag elements (text of each Tag's IO children).
pugi::xml_node UnitElement(pugi::xml_document& doc, const std::string& tags, const char* interval = "500",
                           const char* frame = "40") {
    // The arguments are pasted in without escaping, so they must already be valid XML text.
    const std::string text = std::string("<Unit Interval=\"") + interval +
                             "\" UnitName=\"7\" FrameInterval=\"" + frame + "\" IOType=\"0\" UseUnit=\"1\">" +
                             tags + "</Unit>";
    // The document owns the nodes and the returned node is only a handle, so the caller must keep
    // doc alive while using it.
    doc.load_string(text.c_str());
    return doc.child("Unit");
}

// DecimalPoint is always added because reading a tag without it throws. Cases about a missing or
// bad DecimalPoint therefore write their Tag element by hand.
std::string TagElement(const std::string& io, const char* station = "3") {
    return std::string("<Tag Station=\"") + station + "\" Address=\"12\" Device=\"D\"><IO>" + io +
           "<DecimalPoint>1</DecimalPoint></IO></Tag>";
}

} // namespace

// Writes a changed unit, reads it into a fresh one and writes that again. Equal texts show that
// nothing written is lost on reading. A field the writer left out both times would still pass, so
// some values are checked directly as well.
TEST_F(ScriptUnit, TheProjectElementRoundTrips) {
    auto unit = NewUnit();
    unit->SetName("Boiler 1");
    unit->SetInterval(750);
    unit->SetFrameTime(55);
    unit->SetUse(false);
    TIOList& tag = *unit->Tag(1);
    tag.InUse = 1;
    tag.TagName = "P1";
    tag.Guid = NewGuid();
    tag.HasGuid = true;
    tag.ScriptName = "pressure";
    tag.ByteOrder = 2;
    tag.ReadExpression = "x*2";
    tag.WriteExpression = "x/2";
    tag.ReadDecimals = 3;
    tag.WriteDecimals = 0;
    tag.UserUnit = "ignored";
    unit->TagRecord(1)->Station = 9;
    unit->TagRecord(1)->Address = 44;
    unit->TagRecord(1)->Device = "M";
    // Index 7 is the first one after the sample's seven tags. No definition has this Source, so
    // the reader has to create the tag from the access and type in its element.
    TIOList* extra = unit->CreateIO(7);
    extra->SourceName = "Extra";
    extra->Access = srtReadWrite;
    extra->ParamType = patInt16;
    unit->Tags().Add(extra);
    // Tags and records are paired by index, so a tag added to one list needs a record added to the
    // other, pointing back at it.
    TPLCTagData* record = new TPLCTagData();
    record->Tag = extra;
    unit->TagData().Add(record);
    // A tag read without a usable MapID is given a new GUID, so a tag left without one here could
    // make the two texts differ.
    for (TIOList* t : unit->Tags())
        if (!t->HasGuid) { // the host's tag list gives every tag its GUID
            t->Guid = NewGuid();
            t->HasGuid = true;
        }

    pugi::xml_document first;
    unit->WriteConfig(first.append_child("Device"));
    auto fresh = NewUnit();
    fresh->ReadConfig(first.child("Device").child("Unit"));
    pugi::xml_document second;
    fresh->WriteConfig(second.append_child("Device"));
    EXPECT_EQ(Xml(first), Xml(second));
    // Seven defined tags and the added one. A higher count would mean that elements were added
    // beside the definitions they belong to.
    EXPECT_EQ(fresh->Tags().count, 8);
    EXPECT_EQ(fresh->Tag(1)->ByteOrder, 2) << "the byte order comes back";
    EXPECT_EQ(fresh->Tag(7)->Access, srtReadWrite);
    EXPECT_FALSE(fresh->Use());
}

// The Source text decides which tag an element fills: a known one updates that tag, an unknown one
// adds a tag at the end.
TEST_F(ScriptUnit, ProjectTagsAreReadByTheirSource) {
    const GUID known = NewGuid();
    const std::string knownText = GuidToText(known);
    const struct TCase {
        const char* Name;
        std::string Tags;
        // The check runs on a unit that has just read this case's tags. A fatal assertion inside
        // it only leaves the lambda, so the next case still runs.
        std::function<void(TScriptUnit&)> Check;
    } cases[] = {
        {"a Source of a definition keeps the definition's access and type",
         TagElement(
             "<Source>Pressure</Source><RWType>1</RWType><VarType>8</VarType><Use>1</Use><TagName>P</TagName>"
             "<Unit>kPa</Unit><RDecimal>x</RDecimal>"),
         [](TScriptUnit& u) {
             // The count stays at 7 because the element was matched to tag 1 and not added. Its
             // RDecimal of "x" does not end the reading, as a bad DecimalPoint would, but becomes
             // -1.
             ASSERT_EQ(u.Tags().count, 7);
             EXPECT_EQ(u.Tag(1)->Access, srtRead);
             EXPECT_EQ(u.Tag(1)->ParamType, patFloat);
             EXPECT_EQ(u.Tag(1)->InUse, 1);
             EXPECT_EQ(u.Tag(1)->TagName, "P");
             EXPECT_EQ(u.Tag(1)->Unit, "kPa");
             EXPECT_EQ(u.Tag(1)->ReadDecimals, -1) << "not a number";
             EXPECT_EQ(u.TagRecord(1)->Station, 3);
             EXPECT_EQ(u.TagRecord(1)->Address, 12);
         }},
        {"an unknown Source adds a tag of the element's access and type",
         TagElement("<Source>New</Source><RWType>3</RWType><VarType>4</VarType><Unit></Unit>"),
         [](TScriptUnit& u) {
             // The new tag follows indexes 0 to 6, so it is number 7. With no definition to go by,
             // RWType 3 becomes read and write, and VarType 4 an unsigned 16-bit value.
             ASSERT_EQ(u.Tags().count, 8);
             EXPECT_EQ(u.Tag(7)->SourceName, "New");
             EXPECT_EQ(u.Tag(7)->Access, srtReadWrite);
             EXPECT_EQ(u.Tag(7)->ParamType, patUInt16);
             EXPECT_EQ(u.TagData().count, 8) << "its record beside it";
         }},
        {"two elements of one Source land on one tag, the second winning",
         TagElement("<Source>New</Source><TagName>first</TagName>") +
             TagElement("<Source>New</Source><TagName>second</TagName>", "5"),
         [](TScriptUnit& u) {
             // The first element adds "New" at index 7. The second finds it by its Source and
             // overwrites the name and the station, 3 becoming 5, so there are 8 tags and not 9.
             ASSERT_EQ(u.Tags().count, 8);
             EXPECT_EQ(u.Tag(7)->TagName, "second");
             EXPECT_EQ(u.TagRecord(7)->Station, 5);
         }},
        {"a valid MapID names the map",
         TagElement("<Source>Counter</Source><MapID>" + knownText + "</MapID>"),
         [known](TScriptUnit& u) { EXPECT_EQ(u.Tag(2)->Guid, known); }},
        {"an invalid, empty or missing MapID gives a new GUID",
         TagElement("<Source>Counter</Source><MapID>{bad}</MapID>") +
             TagElement("<Source>Running</Source><MapID/>") + TagElement("<Source>Mode</Source>"),
         [](TScriptUnit& u) {
             // Tags 2, 3 and 4 had the malformed, the empty and the missing MapID, in that order.
             // Comparing two of them shows that the GUIDs are made per tag and not shared.
             for (const int i : {2, 3, 4}) {
                 EXPECT_TRUE(u.Tag(i)->HasGuid) << i;
                 EXPECT_NE(u.Tag(i)->Guid, GUID()) << i;
             }
             EXPECT_NE(u.Tag(2)->Guid, u.Tag(3)->Guid);
         }},
        {"a ByteOrder is read", TagElement("<Source>Mode</Source><ByteOrder>1</ByteOrder>"),
         [](TScriptUnit& u) { EXPECT_EQ(u.Tag(4)->ByteOrder, 1); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new unit for each case, since tags added by an earlier case would shift the counts and
        // indexes that are checked.
        auto unit = NewUnit();
        pugi::xml_document doc;
        unit->ReadConfig(UnitElement(doc, c.Tags));
        EXPECT_EQ(unit->Interval(), 500);
        EXPECT_EQ(unit->Name(), "7");
        c.Check(*unit);
    }
    // A tag that had a GUID keeps it when the element's is unusable.
    auto unit = NewUnit();
    unit->Tag(2)->Guid = known;
    unit->Tag(2)->HasGuid = true;
    pugi::xml_document doc;
    unit->ReadConfig(UnitElement(doc, TagElement("<Source>Counter</Source><MapID></MapID>")));
    EXPECT_EQ(unit->Tag(2)->Guid, known);
}

// Interval, FrameInterval and DecimalPoint are strict: letters, an empty text, a fraction or a
// missing element throw std::invalid_argument instead of falling back to a default.
TEST_F(ScriptUnit, NumbersThatMustBeNumbersEndTheReading) {
    const struct {
        const char* Interval;
        const char* Frame;
        std::string Tags;
    } cases[] = {
        {"abc", "40", ""},
        {"500", "", ""},
        {"500", "40", "<Tag><IO><Source>Pressure</Source><DecimalPoint>1.5</DecimalPoint></IO></Tag>"},
        {"500", "40", "<Tag><IO><Source>Pressure</Source></IO></Tag>"}, // DecimalPoint missing
    };
    for (const auto& c : cases) {
        auto unit = NewUnit();
        pugi::xml_document doc;
        EXPECT_THROW(unit->ReadConfig(UnitElement(doc, c.Tags, c.Interval, c.Frame)), std::invalid_argument)
            << c.Interval << " " << c.Frame << " " << c.Tags;
        // The exception can come in the middle of a tag. The two lists must have equal lengths
        // even then, because the rest of the unit pairs them by index.
        EXPECT_EQ(unit->Tags().count, unit->TagData().count) << "the lists stay parallel";
    }
    auto unit = NewUnit();
    pugi::xml_document doc;
    // A leading dollar sign marks a hexadecimal number, so "$10" is 16, and blanks around a number
    // are accepted.
    EXPECT_NO_THROW(unit->ReadConfig(UnitElement(doc, "", "$10", " 40 ")));
    EXPECT_EQ(unit->Interval(), 16);
    EXPECT_EQ(unit->FrameTime(), 40);
}

// Only tags that are in use and can be read are counted, and their names are joined with
// semicolons. Tags 1 and 2 qualify, while tag 5 is the set-point, which is only written.
TEST_F(ScriptUnit, ConnectCountsTheReadTagsAndAUnitOutOfUseDoesNothing) {
    auto unit = NewUnit();
    unit->Tag(1)->InUse = 1;
    unit->Tag(2)->InUse = 1;
    unit->Tag(5)->InUse = 1; // written only
    unit->SetConnect(true);
    EXPECT_EQ(unit->ConnectState(), 1);
    EXPECT_EQ(unit->ReadTagNames(), "Pressure;Counter");
    EXPECT_EQ(unit->ReadTagCount(), 2);
    unit->SetConnect(false);
    EXPECT_EQ(unit->ConnectState(), 0);

    auto none = NewUnit();
    none->SetConnect(true);
    EXPECT_EQ(none->ReadTagNames(), "");
    EXPECT_EQ(none->ReadTagCount(), 0);

    // Taking the unit out of use blocks both steps, connecting and running, even though one of its
    // tags is in use.
    auto unused = NewUnit();
    unused->SetUse(false);
    unused->Tag(1)->InUse = 1;
    unused->SetConnect(true);
    EXPECT_EQ(unused->ConnectState(), 0);
    EXPECT_EQ(unused->ReadTagCount(), 0);
    unused->SetDAQRun(true, drFirst);
    EXPECT_EQ(unused->MapCount(), 0);
}

// Pausing and resuming make no maps by themselves. Only drFirst does, one for each readable tag in
// use, and the DataMap of an unused tag stays null.
TEST_F(ScriptUnit, RunTypeZeroMakesOneMapPerReadTagAndTheArmingTypesNone) {
    auto unit = NewUnit();
    for (const int i : {0, 1, 4})
        unit->Tag(i)->InUse = 1;
    unit->SetDAQRun(true, drPause);
    unit->SetDAQRun(true, drResume);
    EXPECT_EQ(unit->MapCount(), 0);
    unit->SetDAQRun(true, drFirst);
    ASSERT_EQ(unit->MapCount(), 3);
    EXPECT_NE(unit->Tag(0)->DataMap, nullptr);
    EXPECT_EQ(unit->Tag(2)->DataMap, nullptr);
    // The maps are opened by the GUIDs of their tags. The test sets none, so the unit must have
    // supplied them by now. The reader numbers the maps in the order given here: 0 is tag 0 and 1
    // is tag 4.
    TMapDump reader({GuidToText(unit->Tag(0)->Guid), GuidToText(unit->Tag(4)->Guid)});
    for (const int map : {0, 1}) {
        const std::vector<std::string> header = reader.Command("newest " + std::to_string(map));
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header[0], "header 96 2048 0") << "writer 96, a 2048-byte ring";
    }
    // Stopping must also clear each tag's pointer, or the tag would still refer to a map the unit
    // has given up.
    unit->SetDAQRun(false, drFirst);
    EXPECT_EQ(unit->MapCount(), 0);
    EXPECT_EQ(unit->Tag(0)->DataMap, nullptr);

    auto idle = NewUnit();
    idle->SetDAQRun(true, drFirst);
    EXPECT_EQ(idle->MapCount(), 0) << "no read tag, no map";
}

// A run started again while the unit's maps are open, and a run after a stop while a reader still
// holds them: the same maps go on, the reader gets every record once.
TEST_F(ScriptUnit, ARunStartedAgainKeepsItsMapsForTheirReaders) {
    auto unit = NewUnit();
    unit->Tag(0)->InUse = 1;
    unit->SetDAQRun(true, drFirst);
    ASSERT_EQ(unit->MapCount(), 1);
    const GUID guid = unit->Tag(0)->Guid;
    TMapDump reader({"-r", GuidToText(guid)});
    // The reader must have the map open before the first record is written, since the test counts
    // what it receives from there on.
    ASSERT_EQ(reader.greeting, std::vector<std::string>{"open 1"});
    // DataMap is fetched anew on each call because starting a run again may replace the writer. A
    // null pointer makes the write fail instead of being used.
    auto write = [&](int n) {
        const TDAQData record = TestRecord(n);
        auto* writer = static_cast<TClsDaqMM*>(unit->Tag(0)->DataMap);
        return writer && writer->SetData(sizeof record, &record);
    };
    struct TStep {
        const char* Name;
        bool StopFirst;
    };
    int n = 0;
    // The first pass writes 0, starts again and writes 1. The second writes 2, stops, runs and
    // writes 3. The reader must get exactly two records each time, so none is lost at the restart
    // and none comes twice.
    for (const TStep step : {TStep{"started again while running", false}, TStep{"stopped and run", true}}) {
        ASSERT_TRUE(write(n)) << step.Name;
        if (step.StopFirst)
            unit->SetDAQRun(false, drFirst);
        unit->SetDAQRun(true, drFirst);
        ASSERT_EQ(unit->MapCount(), 1) << step.Name;
        // The GUID names the map, so a new one would leave the reader attached to a map that gets
        // no more records.
        EXPECT_EQ(unit->Tag(0)->Guid, guid) << step.Name;
        ASSERT_TRUE(write(n + 1)) << step.Name;
        std::vector<TRecordLine> records;
        reader.Read(0, records);
        ASSERT_EQ(records.size(), 2u) << step.Name;
        EXPECT_EQ(records[0].Value, n) << step.Name;
        EXPECT_EQ(records[1].Value, n + 1) << step.Name;
        n += 2;
    }
    unit->SetDAQRun(false, drFirst);
}

TEST_F(ScriptUnit, TheFixedRowsTakeTheirValuesAndDefaults) {
    auto unit = NewUnit();
    TPropList page;
    unit->BuildPropList(page);
    // Five fixed rows come first, then the three rows of the script's own page. Row 6 is therefore
    // the script's Filter.
    ASSERT_EQ(page.count, 8);
    EXPECT_FALSE(page[6]->Enabled) << "script rows only while connected";
    unit->SetConnect(true);
    // Whether a row is enabled is settled when the page is built, so the page is built again after
    // connecting.
    unit->BuildPropList(page);
    EXPECT_TRUE(page[6]->Enabled);
    unit->SetPropValues(page);
    EXPECT_STREQ(page[3]->Value, "40");
    // On the page, text that is not a number is accepted and replaced by the default of 1000,
    // whereas the same text in a project element throws.
    page[4]->SetValue("abc");
    EXPECT_EQ(unit->OnPropertyChange(page[4], 4, pcTextCommitted), crSuccess);
    EXPECT_EQ(unit->Interval(), 1000);
    page[3]->SetValue("");
    EXPECT_EQ(unit->OnPropertyChange(page[3], 3, pcTextCommitted), crSuccess);
    EXPECT_EQ(unit->FrameTime(), 40);
    page[1]->SetValue("North");
    EXPECT_EQ(unit->OnPropertyChange(page[1], 1, pcTextCommitted), crSuccess);
    EXPECT_EQ(unit->Name(), "North");
    // A button row changes no value. Its result tells the caller what to show.
    EXPECT_EQ(unit->OnPropertyChange(page[2], 2, pcValueButton), crShowAbout);

    // Indexes 31 to 35 must exist, so the table has 36 entries. Fixed row i takes its name from
    // entry 31 + i.
    std::vector<std::string> texts(36, "");
    for (int i = 31; i <= 35; ++i)
        texts[std::size_t(i)] = "row " + std::to_string(i);
    Device.SetTexts(&texts);
    EXPECT_STREQ(Device.FixedUnitItems()[0]->Name, "row 31");
    EXPECT_STREQ(Device.FixedUnitItems()[4]->Name, "row 35");
}

// The manager edits the unit's own lists, and the unit then puts them in order: numbers that
// follow the position, cleared marks and a write handler on each tag, including added ones.
TEST_F(ScriptUnit, TheTagManagerEditsTheListsAndTheTagsAreRenumbered) {
    // Stands in for the dialog: it counts its calls, keeps the last input for the checks and makes
    // one fixed edit on both lists.
    struct TStandIn : TTagTypeManager {
        int Shown = 0;
        TTagManagerInput Seen;
        void Edit(const TTagManagerInput& input) override {
            ++Shown;
            Seen = input;
            // Delete the first tag, add one at the end.
            delete (*input.Tags)[0];
            delete (*input.Records)[0];
            // Both lists lose the same index, so each remaining tag still sits beside its own
            // record.
            input.Tags->Delete(0);
            input.Records->Delete(0);
            // The count is taken after the deletion. With seven tags at the start the new one gets
            // number 6, its later position.
            TIOList* tag = input.NewTag(input.Tags->count);
            tag->SourceName = "Added";
            input.Tags->Add(tag);
            TPLCTagData* record = new TPLCTagData();
            record->Tag = tag;
            // Set so that the check for 0 after the edit proves that the unit clears the mark.
            record->ErrorMark = 1;
            input.Records->Add(record);
        }
    };
    auto unit = NewUnit();
    unit->SetName("U");
    std::vector<bool> asked;
    TStandIn* made = nullptr;
    unit->SetTagManagerFactory([&](bool plc) {
        asked.push_back(plc);
        auto manager = std::make_unique<TStandIn>();
        // The unique_ptr goes to the unit, and this plain pointer only looks at the object. It
        // stays usable because the unit keeps the manager for the second call.
        made = manager.get();
        return manager;
    });
    // The first call drops Temperature and the second drops Pressure, each adding one tag at the
    // end. Seven remain, with Counter now first and "Added" last.
    unit->OpenTagTypeEditor();
    unit->OpenTagTypeEditor();
    EXPECT_EQ(asked, std::vector<bool>{false}) << "the manual manager, made once";
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Shown, 2);
    EXPECT_EQ(made->Seen.UnitName, "U");
    EXPECT_EQ(made->Seen.Devices, nullptr);
    ASSERT_EQ(unit->Tags().count, 7);
    EXPECT_EQ(unit->Tag(0)->SourceName, "Counter");
    EXPECT_EQ(unit->Tag(6)->SourceName, "Added");
    for (int i = 0; i < unit->Tags().count; ++i) {
        EXPECT_EQ(unit->Tag(i)->IONumber, i);
        EXPECT_EQ(unit->TagRecord(i)->ErrorMark, 0);
        EXPECT_TRUE(bool(unit->Tag(i)->OnWrite));
        EXPECT_EQ(unit->TagRecord(i)->Tag, unit->Tag(i));
    }

    TScriptDevice plc("SampleAsciiPlc.pas", false);
    ASSERT_TRUE(plc.ScriptRun(true, true, true));
    TScriptUnit plcUnit(&plc);
    asked.clear();
    plcUnit.SetTagManagerFactory([&](bool p) {
        asked.push_back(p);
        return std::make_unique<TStandIn>();
    });
    TIOList* first = plcUnit.CreateIO(0);
    plcUnit.Tags().Add(first);
    TPLCTagData* record = new TPLCTagData();
    record->Tag = first;
    plcUnit.TagData().Add(record);
    plcUnit.OpenTagTypeEditor();
    EXPECT_EQ(asked, std::vector<bool>{true}) << "the PLC manager, with the device codes";
}

// The info holds pointers to the unit's own members and not copies, which is why addresses are
// compared. They are valid only as long as the unit lives.
TEST_F(ScriptUnit, TheUnitInfoPointsAtTheUnitsCells) {
    auto unit = NewUnit();
    TPinUnitInfo info;
    unit->GetUnitInfo(info);
    EXPECT_EQ(info.IOList, &unit->Tags());
    EXPECT_EQ(info.ConnectState, unit->ConnectStateCell());
    EXPECT_EQ(info.UnitName, &unit->Name());
    EXPECT_EQ(info.UnitMenu, Device.UnitMenu());
    EXPECT_TRUE(info.UseUnit);
    int node = 0;
    *info.Node = &node;
    EXPECT_EQ(unit->Node(), &node) << "the tree writes the unit's node into its slot";
    TLinkData link;
    info.SetTagList(info.Unit, &link);
    unit->SetInterval(333);
    EXPECT_EQ(unit->Interval(), 333);
}

// ---- the value log

namespace {

// Sets only the value and its decimals. The other fields keep what the record's constructor gives
// them.
TDAQData Sample(double value, int decimals = 1) {
    TDAQData record;
    record.Value = value;
    record.Decimals = decimals;
    return record;
}

} // namespace

// A split writes the buffers and drops what it wrote, a snapshot writes and keeps, and a save
// writes and empties. The order of commands here makes each of these visible in the next output.
TEST_F(ScriptUnit, TheLogWritesChannelBlocksAndASplitSaveDropsWhatItWrote) {
    auto unit = NewUnit();
    for (const int i : {1, 3})
        unit->Tag(i)->InUse = 1;
    unit->SetDAQRun(true, drFirst);
    // Start and stop write nothing and so pass a null stream. The other commands each get their
    // own stream, which lets their outputs be compared afterwards.
    const auto command = [&](int code, std::ostream* stream) {
        TLogCommandRecord record;
        record.Command = code;
        record.FileType = LogFileData;
        record.Stream = stream;
        unit->SetSaveDataFile(record);
    };
    // The collecting flag is read at the moment of the call, as the sample arrives. That is why
    // 0.5 before the start and 9.5 after the stop are not kept.
    const auto store = [&](int tag, double value) {
        TDAQData record = Sample(value);
        unit->StoreSample(tag, record, unit->Log().Collecting());
    };
    store(1, 0.5); // not collecting yet
    command(lcStart, nullptr);
    store(1, 1.5);
    store(1, 2.5);
    store(3, 1);
    std::ostringstream split;
    command(lcSplit, &split);
    store(1, 3.5);
    std::ostringstream snapshot;
    command(lcSnapshot, &snapshot);
    command(lcStop, nullptr);
    store(1, 9.5); // not collecting
    std::ostringstream saved;
    command(lcSave, &saved);

    const std::vector<TChannelBlock> first = ChannelBlocks(split.str());
    // A block is written for each tag that has records. Tags 1 and 3 both have some here, while
    // after the split only tag 1 gets a new one.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].Kind(), 96);
    EXPECT_EQ(first[0].Address(), 1);
    EXPECT_EQ(first[0].DeviceName(), "Script Device");
    EXPECT_EQ(first[0].SourceName(), "Pressure");
    ASSERT_EQ(first[0].Records.size(), 2u);
    EXPECT_DOUBLE_EQ(first[0].Records[0].Value, 1.5);
    EXPECT_DOUBLE_EQ(first[0].Records[1].Value, 2.5);
    EXPECT_EQ(first[1].SourceName(), "Running");

    const std::vector<TChannelBlock> second = ChannelBlocks(snapshot.str());
    ASSERT_EQ(second.size(), 1u) << "the split dropped exactly what it wrote";
    ASSERT_EQ(second[0].Records.size(), 1u);
    EXPECT_DOUBLE_EQ(second[0].Records[0].Value, 3.5);
    const std::vector<TChannelBlock> last = ChannelBlocks(saved.str());
    ASSERT_EQ(last.size(), 1u);
    // The snapshot left 3.5 in the buffer, so the save still finds it.
    EXPECT_EQ(last[0].Records.size(), 1u) << "nothing stored while stopped";
    EXPECT_EQ(unit->Log().BufferCount(1), 0) << "a save empties the buffers";
    unit->SetDAQRun(false, drFirst);
}

// For file types other than the channel data the log fills row lists with display texts instead of
// writing to a stream.
TEST_F(ScriptUnit, OtherFileTypesGiveRowListsWithTheNamesOfListAndBoolTags) {
    auto unit = NewUnit();
    for (const int i : {1, 3, 4})
        unit->Tag(i)->InUse = 1;
    unit->SetDAQRun(true, drFirst);
    TLogCommandRecord start;
    start.Command = lcStart;
    unit->SetSaveDataFile(start);
    const auto store = [&](int tag, double value) {
        // Only tag 1 needs a decimal place. The others hold whole numbers that are looked up in
        // their value lists.
        TDAQData record = Sample(value, tag == 1 ? 1 : 0);
        unit->StoreSample(tag, record, true);
    };
    store(1, 2.26);
    store(3, 1);
    store(3, 0);
    store(4, 2);
    store(4, 6); // no such mode
    // The caller provides the list and the unit adds one entry per tag with stored samples, in tag
    // order: tags 1, 3 and 4 become entries 0, 1 and 2.
    TTList<TLogDataList*> lists;
    TLogCommandRecord save;
    save.Command = lcSave;
    save.FileType = 1;
    save.RowLists = &lists;
    unit->SetSaveDataFile(save);
    ASSERT_EQ(lists.count, 3);
    auto texts = [](const TLogDataList* list) {
        std::vector<std::string> out;
        for (const TLogData& row : list->Rows)
            out.push_back(row.Text);
        return out;
    };
    EXPECT_STREQ(lists[0]->DeviceName, "Script Device");
    EXPECT_EQ(lists[0]->Address, 1);
    // The value 2.26 with one decimal is rounded to "2.3".
    EXPECT_EQ(texts(lists[0]), std::vector<std::string>{"2.3"}) << "a value with the record's decimals";
    EXPECT_EQ(texts(lists[1]), (std::vector<std::string>{"On", "Off"}));
    // Value 2 is the third of the mode's three names. Value 6 has no name and gives an empty text,
    // but its row is kept.
    EXPECT_EQ(texts(lists[2]), (std::vector<std::string>{"Auto", ""}));
    // The row lists belong to the caller after the save, so they are deleted here.
    for (TLogDataList* list : lists)
        delete list;
    unit->SetDAQRun(false, drFirst);
}
