// Tag-type files (.tmf manual, .ptf PLC): written to disk and read back, their form, the cross
// reading of the two kinds, and files that must not read.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>

#include "../common/TempFolder.h"
#include "ClsTagTypeFile.h"
#include "ClsTagTypeManager.h"

namespace {

// Tests that a tag-type file keeps its tags through writing and reading, has a fixed XML form,
// reads in the other kind, and drops every tag when it fails. Most tests start from the three tags
// built here: one without a list, one with three items, one whose list is present but empty. They
// pass them through Text and then Load, Parse or pugixml. The tests rely on the order and on the
// values, such as Station 3, so a change here reaches several of them.
std::vector<TTagTypeEntry> ThreeTags() {
    TTagTypeEntry level;
    level.Source = "D020";
    level.TagName = "Tank level";
    level.Station = 3;
    level.Device = "D";
    level.Address = 20;
    level.Access = srtRead;
    level.ParamType = patUInt16;
    level.ByteOrder = 1;
    level.Unit = "mm";
    level.Decimals = 1;
    // The umlaut, angle brackets, ampersand and quotes make the round trip depend on correct
    // encoding and XML escaping.
    level.Description = "Füllstand <oben> & \"unten\"";
    TTagTypeEntry mode = level;
    mode.Source = "D004";
    mode.TagName = "Mode";
    mode.ParamType = patList;
    mode.HasList = true;
    // The negative item stays last because the form test reads the last child of List and expects
    // "-1".
    mode.List = {{nullptr, "Off", 0}, {nullptr, "Auto", 2}, {nullptr, "Hand", -1}};
    TTagTypeEntry emptyList = level;
    emptyList.TagName = "Empty list";
    emptyList.ParamType = patList;
    emptyList.HasList = true;
    return {level, mode, emptyList};
}

std::string Write(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller loads the path.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace

TEST(TagTypeFile, AFileWrittenToDiskReadsBackTheSameTags) {
    TTempFolder folder("qvsp-tagfile");
    for (const bool plc : {true, false}) {
        TTagTypeFile file(plc);
        std::vector<TTagTypeEntry> tags = ThreeTags();
        if (!plc)
            for (TTagTypeEntry& t : tags) {
                t.Device.clear(); // a manual file carries neither
                t.Address = 0;
            }
        const std::string path = Write(folder.path / (plc ? "a.ptf" : "a.tmf"), file.Text(tags, "2021.03.05"));
        ASSERT_TRUE(file.Load(path)) << file.Error();
        // Must come after Text: cleared earlier, the flag would keep the empty List out of the
        // file and that case would go untested.
        tags[2].HasList = false; // an empty list reads back as none
        EXPECT_EQ(file.Entries(), tags) << (plc ? "PLC" : "manual");
    }
}

TEST(TagTypeFile, TheFormOfAFile) {
    const std::string text = TTagTypeFile(true).Text(ThreeTags(), "2021.03.05");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    const pugi::xml_node root = doc.document_element();
    // STREQ because pugixml returns C strings; EXPECT_EQ would compare pointers.
    EXPECT_STREQ(root.name(), "ParamSet");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2001/XMLSchema-instance");
    const pugi::xml_node params = root.child("Params");
    EXPECT_STREQ(params.attribute("CreateDate").value(), "2021.03.05");
    std::vector<std::string> children;
    for (pugi::xml_node child : params.first_child().children())
        children.push_back(child.name());
    // Compared as an ordered sequence, so an added, missing or moved element fails the test.
    const std::vector<std::string> plcOrder = {"Source", "TagName", "Station", "Device", "Address", "RWType",
                                               "VarType", "ByteOrder", "Unit", "DecimalPoint", "Description"};
    EXPECT_EQ(children, plcOrder) << "a tag without a list has no List";
    const pugi::xml_node mode = *std::next(params.children().begin());
    EXPECT_STREQ(mode.child("List").last_child().attribute("Value").value(), "-1");
    // Needed beside the next check: a missing List is a null node whose first child is null too,
    // so that check alone would pass without any List.
    EXPECT_TRUE(std::next(params.children().begin(), 2)->child("List")) << "an empty list is written";
    EXPECT_FALSE(std::next(params.children().begin(), 2)->child("List").first_child());

    pugi::xml_document manual;
    manual.load_string(TTagTypeFile(false).Text(ThreeTags(), "2021.03.05").c_str());
    const pugi::xml_node io = manual.document_element().child("Params").first_child();
    EXPECT_FALSE(io.child("Device"));
    EXPECT_FALSE(io.child("Address"));
    // Also guards the two absence checks above, which would hold on a document that failed to
    // load; here a missing node gives "" instead of "3".
    EXPECT_STREQ(io.child_value("Station"), "3") << "the offset is carried";

    pugi::xml_document empty;
    empty.load_string(TTagTypeFile(false).Text(std::vector<TTagTypeEntry>{}, "2024.12.31").c_str());
    const pugi::xml_node bare = empty.document_element().child("Params");
    EXPECT_FALSE(bare.first_child());
    EXPECT_STREQ(bare.attribute("CreateDate").value(), "2024.12.31");
    // Only the shape is checked, so the test doesn't depend on the day it runs; 2021.13.99 would
    // match as well.
    EXPECT_TRUE(QRegularExpression("^\\d{4}\\.\\d{2}\\.\\d{2}$")
                    .match(QString::fromStdString(TTagTypeFile::Today()))
                    .hasMatch());
}

TEST(TagTypeFile, EachKindReadsTheOthersFile) {
    const std::string plcText = TTagTypeFile(true).Text(ThreeTags(), "2021.03.05");
    TTagTypeFile manual(false);
    ASSERT_TRUE(manual.Parse(plcText.data(), plcText.size()));
    ASSERT_EQ(manual.Entries().size(), 3u);
    EXPECT_EQ(manual.Entries()[0].Device, "") << "the manual manager ignores Device and Address";
    EXPECT_EQ(manual.Entries()[0].Address, 0);
    EXPECT_EQ(manual.Entries()[0].Station, 3);

    const std::string manualText = TTagTypeFile(false).Text(ThreeTags(), "2021.03.05");
    TTagTypeFile plc(true);
    ASSERT_TRUE(plc.Parse(manualText.data(), manualText.size()));
    // The tags given to the manual writer had "D" and 20, but it leaves both elements out, so the
    // PLC reader falls back to "" and 0.
    EXPECT_EQ(plc.Entries()[0].Device, "");
    EXPECT_EQ(plc.Entries()[0].Address, 0);
    EXPECT_EQ(plc.Entries()[1].List.size(), 3u);
}

TEST(TagTypeFile, FilesThatDoNotReadLeaveNoEntriesAndSayWhy) {
    // A prefix with one complete tag and with Params and ParamSet still open. Failing cases append
    // to it, so their expected count of 0 shows that tag A is discarded too.
    const std::string good = "<ParamSet><Params><IOList><TagName>A</TagName></IOList>";
    struct TCase {
        const char* What;
        std::string Text;
        bool Reads;
        std::size_t Tags;
    };
    // Bad numbers are treated in two ways: an item Value of "one" rejects the whole file, while a
    // Station of "1x" becomes 0 and the tag stays.
    const TCase cases[] = {
        {"not XML", "this is no tag file", false, 0},
        {"cut short", good + "<IOList><TagName>B</TagName>", false, 0},
        {"an item without a name", good + "<IOList><List><Item Value=\"1\"/></List></IOList></Params></ParamSet>",
         false, 0},
        {"an item whose value is no number",
         good + "<IOList><List><Item Name=\"x\" Value=\"one\"/></List></IOList></Params></ParamSet>", false, 0},
        {"numbers that are not numbers read as 0",
         "<ParamSet><Params><IOList><VarType>abc</VarType><Station>1x</Station></IOList></Params></ParamSet>",
         true, 1},
        {"no Params: no tags", "<ParamSet/>", true, 0},
        {"any element name is a tag", "<ParamSet><Params><Other/><IOList/></Params></ParamSet>", true, 2},
    };
    for (const TCase& c : cases) {
        TTagTypeFile file(true);
        file.Parse(good.data(), 0); // a former read leaves nothing behind either
        EXPECT_EQ(file.Parse(c.Text.data(), c.Text.size()), c.Reads) << c.What;
        EXPECT_EQ(file.Entries().size(), c.Tags) << c.What;
        // Error must be empty exactly when Parse returned true, so a message from the zero-length
        // read may not linger after a success.
        EXPECT_EQ(file.Error().empty(), c.Reads) << c.What << ": " << file.Error();
    }
    const std::string numbers =
        "<ParamSet><Params><IOList><VarType>abc</VarType><Station>1x</Station><Address> 12 </Address>"
        "</IOList></Params></ParamSet>";
    // The PLC kind, as the manual one ignores Address. "1x" gives 0, not its leading 1, while the
    // blanks around " 12 " do no harm.
    TTagTypeFile file(true);
    ASSERT_TRUE(file.Parse(numbers.data(), numbers.size()));
    EXPECT_EQ(file.Entries()[0].ParamType, 0);
    EXPECT_EQ(file.Entries()[0].Station, 0);
    EXPECT_EQ(file.Entries()[0].Address, 12);
    // The same object has just read successfully, so the message checked next must come from this
    // failed Load.
    EXPECT_FALSE(file.Load("/nonexistent/folder/tags.ptf"));
    EXPECT_FALSE(file.Error().empty());
}

TEST(TagTypeFile, SavingRecordsWritesTheirTags) {
    TTempFolder folder("qvsp-tagsave");
    TIOList tag;
    tag.TagName = "Counter";
    tag.SourceName = "D001";
    tag.Access = srtReadWrite;
    tag.ParamType = patInt32;
    TTList<TListTypeValue> values;
    values.Add({nullptr, "Zero", 0});
    // The records are linked by raw pointers to locals: record to tag, tag to values. All of them
    // must outlive Save and the later call to Of.
    tag.ValueList = &values;
    TPLCTagData record;
    record.Tag = &tag;
    record.Station = 2;
    record.Device = "D";
    record.Address = 1;
    TTList<TPLCTagData*> records;
    records.Add(&record);
    TTagTypeFile file(true);
    const std::string path = (folder.path / "saved.ptf").string();
    ASSERT_TRUE(file.Save(path, records, "2020.01.02")) << file.Error();
    ASSERT_TRUE(file.Load(path));
    ASSERT_EQ(file.Entries().size(), 1u);
    // The expected entry comes from Of, so this shows that the saved file agrees with that
    // conversion, not that each field has a given value.
    EXPECT_EQ(file.Entries()[0], TTagTypeEntry::Of(record));
    // The parent folders don't exist; Save has to report that instead of creating them.
    EXPECT_FALSE(file.Save((folder.path / "no/such/folder/x.ptf").string(), records, "2020.01.02"));
    EXPECT_FALSE(file.Error().empty());
}
