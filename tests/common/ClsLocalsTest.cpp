/*
 * Exercises TClsLocals, which finds the language files in lang/, loads one by index into a text
 * list per section, and keeps the chosen language's name in config.ini. Each test works in a
 * program folder of its own, filled with files made from one template. Files must be in place
 * before the object is constructed, because construction scans the folder; texts exist only after
 * LoadLanguage. The tests then follow a load through to its results: lists, XML nodes, the
 * OnChange call and the bytes of config.ini, and check that a failed load changes none of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClsLocals.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Every section the host knows, each text naming its section so that a wrong list shows.
const char* const FullLanguage = R"(<?xml version="1.0" encoding="UTF-8"?>
<Language>
  <local>%NAME%</local>
  <Quorvista>
    <Main><a>%P%Main0</a><b>%P%Main1</b></Main>
    <Project><a>%P%Project0</a></Project>
    <MySystem><a>%P%MySystem0</a></MySystem>
    <SupportDevice><a>%P%SupportDevice0</a></SupportDevice>
    <IOList><a>%P%IOList0</a></IOList>
    <Message><a>%P%Message0</a></Message>
    %PROPERTY%
    <DAQList><a>%P%DAQList0</a></DAQList>
    <ProjectList><a>%P%ProjectList0</a></ProjectList>
  </Quorvista>
  <RunUI><a>%P%RunUI0</a></RunUI>
  <AddUnit><a>%P%AddUnit0</a></AddUnit>
  <Interface><a>%P%Interface0</a></Interface>
  <Schedule><a>%P%Schedule0</a></Schedule>
  <opVestral><HMIMain><a>%P%HMIMain0</a></HMIMain><Project><a>%P%HMIProject0</a></Project></opVestral>
  <opTrevane><a>%P%Trevane0</a></opTrevane>
  <opSkelda><a>%P%Skelda0</a></opSkelda>
  <DevicePin><QVportLink><a>%P%Port0</a><b>%P%Port1</b></QVportLink></DevicePin>
  <RUI><QVplotPane><a>%P%Plot0</a></QVplotPane></RUI>
  <QLens><Main><a>%P%Lens0</a></Main></QLens>
</Language>
)";

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not expanded again. The searched text must not be empty.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// %PROPERTY% has to be filled before %P%, because its replacement contains %P% itself. With prefix
// "a" the first main text becomes "aMain0", so a text shows both its file and its section.
std::string Language(const std::string& name, const std::string& prefix, bool withProperty = true) {
    std::string text = Replace(FullLanguage, "%NAME%", name);
    text = Replace(text, "%PROPERTY%", withProperty ? "<Property><a>%P%Property0</a></Property>" : "");
    return Replace(text, "%P%", prefix);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A program folder of its own with lang/ and config.ini.
class LocalsTest : public testing::Test {
protected:
    // Creates no config.ini, so a test that writes none starts without one.
    void SetUp() override { fs::create_directory(folder / "lang"); }

    // An existing file of the same name is replaced, which lets a test break a file after it has
    // been scanned.
    void AddLanguage(const std::string& fileName, const std::string& text) {
        WriteFile(folder / "lang" / fileName, text);
    }
    std::string Config() const { return ReadFile(folder / "config.ini"); }
    // The trailing slash belongs to the folder argument; a test appends "nowhere/" directly to it.
    std::string Folder() const { return folder.string() + "/"; }

    // Must stay ahead of folder, which is initialised from it.
    TTempFolder temp{"qvlocals"};
    fs::path folder = temp.path;
};

int Count(const TClsLocals& locals, TLocalSection section) {
    return locals.Texts(section).count;
}

} // namespace

TEST_F(LocalsTest, ShippedLanguageFilesLoad) {
    // Copies the real files from the build's QV_BIN_DIR, so the checks below depend on their
    // content.
    for (const char* name : {"English.lang", "Korean.lang"})
        fs::copy_file(fs::path(QV_BIN_DIR) / "lang" / name, folder / "lang" / name);
    TClsLocals locals(0, Folder());
    ASSERT_EQ(locals.Files().count, 2);
    EXPECT_EQ(locals.Files()[0].DisplayName, "English");
    EXPECT_EQ(locals.Files()[1].DisplayName, "Korean");
    EXPECT_EQ(locals.Files()[1].FileName, "Korean.lang");

    locals.LoadLanguage(0);
    // Texts are addressed by position alone. An entry inserted or removed ahead of these shifts
    // every later index, which these fixed pairs of index and text bring to light.
    EXPECT_EQ(locals.Text(lsMain, 80), "Select WorkSpace");
    EXPECT_EQ(locals.Text(lsMain, 67), "OK");
    EXPECT_EQ(locals.Text(lsMain, 81), "No");
    EXPECT_EQ(locals.Text(lsMain, 82), "WorkSpace Name");
    std::vector<std::string> motion; // the motion module's main texts
    // These texts are read straight from the XML tree, counting the children of the node from 0.
    for (const pugi::xml_node text : locals.RootNode().child("opKinara").child("main").children())
        motion.push_back(text.text().get());
    // Stops the test here if the list is too short, since the indexes below are not checked by the
    // vector.
    ASSERT_GE(motion.size(), 240u);
    EXPECT_EQ(motion[66], "Ok");
    EXPECT_EQ(motion[238], "Delete Layout");

    locals.LoadLanguage(1);
    EXPECT_EQ(locals.Text(lsMain, 72), "없음");
    EXPECT_EQ(locals.Text(lsMain, 80), "작업 공간 선택");
    // The count itself is the first index out of range.
    EXPECT_THROW(locals.Text(lsMain, locals.Texts(lsMain).count), EArrayBounds);
}

// The run mode given to the constructor selects which sections are loaded; the others stay empty
// although the file contains them all.
TEST_F(LocalsTest, RunModeDecidesTheLists) {
    AddLanguage("a.lang", Language("Alpha", "a"));
    struct {
        int runMode;
        bool product; // lists 0 to 12 and the view node
        bool hmi;     // lists 13 and 14
        const char* edition;
    } const cases[] = {{0, true, false, ""},
                       {1, true, true, ""},
                       {2, true, false, ""},
                       {3, true, true, ""},
                       {14, false, false, "aTrevane0"},
                       {15, true, false, "aSkelda0"}};
    for (const auto& c : cases) {
        TClsLocals locals(c.runMode, Folder());
        locals.LoadLanguage(0);
        SCOPED_TRACE(c.runMode);
        // Walks the list numbers from lsMain to lsSchedule. The template has two texts in Main and
        // one in each other section, so a product mode expects 2 and then 1.
        for (int list = lsMain; list <= lsSchedule; ++list)
            EXPECT_EQ(Count(locals, TLocalSection(list)), c.product ? (list == lsMain ? 2 : 1) : 0) << list;
        EXPECT_EQ(bool(locals.RuiNode()), c.product);
        EXPECT_EQ(Count(locals, lsHMIMain), c.hmi ? 1 : 0);
        EXPECT_EQ(Count(locals, lsHMIProject), c.hmi ? 1 : 0);
        if (*c.edition)
            EXPECT_EQ(locals.Text(lsEdition, 0), c.edition);
        else
            EXPECT_EQ(Count(locals, lsEdition), 0);
        // The pin node is there in every mode tested, even in 14, which has no product lists.
        EXPECT_TRUE(locals.PinNode());
        EXPECT_STREQ(locals.PinNode().first_child().name(), "QVportLink");
    }
    // The file has two sections called Project, one under Quorvista and one under opVestral. Each
    // must reach its own list.
    TClsLocals product(3, Folder());
    product.LoadLanguage(0);
    EXPECT_EQ(product.Text(lsHMIProject, 0), "aHMIProject0");
    EXPECT_EQ(product.Text(lsProject, 0), "aProject0");
    EXPECT_EQ(product.Text(lsRunUI, 0), "aRunUI0");
    EXPECT_EQ(product.Text(lsMain, 1), "aMain1");
}

TEST_F(LocalsTest, MissingSectionsAndEntries) {
    AddLanguage("a.lang", Language("Alpha", "a", false));
    TClsLocals locals(0, Folder());
    // Constructing the object only lists the files; no language is loaded yet.
    EXPECT_EQ(locals.LanguageIndex(), -1);
    EXPECT_FALSE(locals.RootNode());
    EXPECT_THROW(locals.Text(lsMain, 0), EArrayBounds) << "nothing before the first load";
    locals.LoadLanguage(0);
    // An absent section leaves its list empty and must not shift the next ones: DAQList still has
    // its own text.
    EXPECT_EQ(Count(locals, lsProperty), 0);
    EXPECT_EQ(Count(locals, lsDAQList), 1);
    EXPECT_EQ(locals.Text(lsMain, 1), "aMain1");
    // Caught by hand because the index and count carried by the exception are checked too.
    try {
        locals.Text(lsMain, 2);
        FAIL() << "an entry beyond the list is an error";
    } catch (const EArrayBounds& error) {
        EXPECT_EQ(error.Index, 2);
        EXPECT_EQ(error.Count, 2);
    }
    // With one file, index 1 is out of range, and the refused load keeps the current language.
    EXPECT_THROW(locals.LoadLanguage(1), EArrayBounds);
    EXPECT_EQ(locals.LanguageIndex(), 0);
}

TEST_F(LocalsTest, LoadingReplacesTextsAndRemembersTheLanguage) {
    // The Language key in [Other] is a decoy: only the one in the config section may be read or
    // changed, whatever its case.
    WriteFile(folder / "config.ini", "; settings\n[Other]\nLanguage=Keep\n\n[CONFIG]\nlanguage = Old\n"
                                     "JapaneseFontName= Noto Sans CJK JP \nDateRule=2\n");
    AddLanguage("b.lang", Language("Beta", "b"));
    // The extension is matched without regard to case, and the list is sorted, so this file comes
    // first although it was added second. notes.txt is left out.
    AddLanguage("A.LANG", Language("Alpha", "a"));
    AddLanguage("notes.txt", "not a language");
    TClsLocals locals(0, Folder());
    // Before the first load the name comes from config.ini, even if no file has it.
    EXPECT_EQ(locals.Language(), "Old");
    ASSERT_EQ(locals.Files().count, 2);
    EXPECT_EQ(locals.Files()[0].FileName, "A.LANG");

    int changes = 0;
    // Called once per successful load, with a null argument.
    locals.OnChange = [&](void* argument) {
        EXPECT_EQ(argument, nullptr);
        ++changes;
    };
    locals.LoadLanguage(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(locals.Language(), "Beta");
    EXPECT_EQ(locals.Text(lsMain, 0), "bMain0");
    EXPECT_EQ(locals.JapaneseFontName(), "Noto Sans CJK JP");
    // Without an entry in config.ini a font name falls back to its default.
    EXPECT_EQ(locals.ChineseFontName(), "Microsoft YaHei");
    // Only the value of the one language line changes; the key's spelling, the comment and the
    // other lines stay.
    EXPECT_EQ(Config(), "; settings\n[Other]\nLanguage=Keep\n\n[CONFIG]\nlanguage =Beta\n"
                        "JapaneseFontName= Noto Sans CJK JP \nDateRule=2\n");

    locals.LoadLanguage(0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(locals.LanguageIndex(), 0);
    // The first letter tells which file a text is from, so a list left over from "Beta" would show
    // as "b".
    for (int list = lsMain; list <= lsSchedule; ++list)
        EXPECT_EQ(locals.Text(TLocalSection(list), 0).substr(0, 1), "a") << list;
    EXPECT_STREQ(locals.PinNode().first_child().first_child().text().get(), "aPort0");
    EXPECT_EQ(TClsLocals(0, Folder()).GetConfigLanguage(), "Alpha") << "the display name, not the file name";
}

TEST_F(LocalsTest, ConfigIsCreatedWithDefaults) {
    AddLanguage("a.lang", Language("Alpha", "a"));
    TClsLocals locals(0, Folder());
    // Without a config.ini the name is "English", although no such file is in the folder. The file
    // is expected to hold only the loaded name, none of the font defaults.
    EXPECT_EQ(locals.GetConfigLanguage(), "English");
    locals.LoadLanguage(0);
    EXPECT_EQ(Config(), "[Config]\nLanguage=Alpha\n");
    EXPECT_EQ(locals.JapaneseFontName(), "Yu Gothic UI");
    EXPECT_EQ(locals.GetLanguageFont("Japanese"), "Yu Gothic UI");
    EXPECT_EQ(locals.GetLanguageFont("Simplified Chinese"), "Microsoft YaHei");
    EXPECT_EQ(locals.GetLanguageFont("Korean"), "Malgun Gothic");
}

TEST_F(LocalsTest, MalformedFilesAreReported) {
    // An empty or absent language folder is no error, just a list of zero files.
    TClsLocals empty(0, Folder());
    EXPECT_EQ(empty.Files().count, 0);
    EXPECT_EQ(TClsLocals(0, Folder() + "nowhere/").Files().count, 0);

    AddLanguage("a.lang", Language("Alpha", "a"));
    AddLanguage("b.lang", Language("Beta", "b"));
    TClsLocals locals(0, Folder());
    locals.LoadLanguage(0);
    int changes = 0;
    locals.OnChange = [&](void*) { ++changes; };
    // Replaced after the scan with XML whose elements are never closed, so the fault is met by
    // LoadLanguage and not by the constructor.
    AddLanguage("b.lang", "<Language><local>Beta</local><Quorvista>");
    EXPECT_THROW(locals.LoadLanguage(1), ELanguageFile);
    // A load that throws must change nothing: no OnChange call, and index, name, texts, nodes and
    // config.ini stay those of "Alpha". New content may therefore replace the old only after it
    // has been parsed completely.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(locals.LanguageIndex(), 0) << "a failed load keeps the loaded language";
    EXPECT_EQ(locals.Language(), "Alpha");
    EXPECT_EQ(locals.Text(lsMain, 0), "aMain0");
    EXPECT_STREQ(locals.PinNode().first_child().name(), "QVportLink");
    EXPECT_EQ(locals.GetConfigLanguage(), "Alpha");
    // The broken file is still there, so now construction itself fails, even though a.lang is
    // fine.
    EXPECT_THROW(TClsLocals(0, Folder()), ELanguageFile) << "the scan reads every file";
}

// config.ini cannot hold a name with a line break: the language loads all the same, the file stays.
TEST_F(LocalsTest, NameThatCannotBeStoredLeavesTheConfigAlone) {
    WriteFile(folder / "config.ini", "[Config]\nLanguage=Old\n");
    AddLanguage("a.lang",
                "<Language><local>a\nb</local><Quorvista><Main><a>line</a></Main></Quorvista></Language>");
    AddLanguage("b.lang", Language("Beta", "b"));
    TClsLocals locals(0, Folder());
    int changes = 0;
    locals.OnChange = [&](void*) { ++changes; };
    EXPECT_NO_THROW(locals.LoadLanguage(0));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(locals.LanguageIndex(), 0);
    EXPECT_EQ(locals.Language(), "a\nb");
    EXPECT_EQ(locals.Text(lsMain, 0), "line") << "the name and the texts are of one file";
    EXPECT_EQ(Config(), "[Config]\nLanguage=Old\n");
    // Saving a name directly follows the same rule: no exception and no change to the file.
    EXPECT_NO_THROW(locals.SaveLanguage("x\r"));
    EXPECT_EQ(Config(), "[Config]\nLanguage=Old\n");

    // The earlier refusal leaves nothing behind; the next name that can be stored is written as
    // usual.
    locals.LoadLanguage(1);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Config(), "[Config]\nLanguage=Beta\n");
}

TEST_F(LocalsTest, TextTableListsEverySectionAndQuotesFields) {
    // The root is called L here, so its name does not matter. The texts hold a comma, quotes and a
    // line break, the cases that need quoting.
    AddLanguage("a.lang", R"(<L><local>Alpha</local>
<Quorvista><Main><t>a</t><t>b</t></Main><Project><t>one, two</t></Project>
<Property><t>say "hi"</t><t>two
lines</t></Property></Quorvista>
<Interface><t>last</t></Interface>
<DevicePin><Port><t>p0</t><t>p1</t></Port><Empty/></DevicePin>
<RUI><Plot><t>r0</t></Plot></RUI>
<QLens><Main><t>q0</t></Main></QLens></L>)");
    TClsLocals locals(0, Folder());
    locals.LoadLanguage(0);
    const fs::path dump = folder / "texts.csv";
    ASSERT_TRUE(locals.SaveTextTable(dump.string()));
    // Each section gives its name, then one line of index and text per entry; an empty section
    // still gets its name. Fields with a comma, quote or line break are quoted and inner quotes
    // doubled, so say "hi" becomes "say ""hi""". The children of the node sections follow under
    // joined names such as DevicePin-Port.
    EXPECT_EQ(ReadFile(dump), "Main\n0,a\n1,b\n\n"
                              "Project\n0,\"one, two\"\n\n"
                              "MySystem\n\nSupportDevice\n\nIOList\n\nDAQList\n\nRunUI\n\nMessage\n\n"
                              "Property\n0,\"say \"\"hi\"\"\"\n1,\"two\nlines\"\n\n"
                              "ProjectList\n\nAddUnit\n\n"
                              "Interface\n0,last\n"
                              "\nDevicePin-Port\n0,p0\n1,p1\n"
                              "\nDevicePin-Empty\n"
                              "\nRUI-Plot\n0,r0\n"
                              "\nQLens-Main\n0,q0\n");
    // An absent target folder gives false and is not created.
    EXPECT_FALSE(locals.SaveTextTable((folder / "missing" / "texts.csv").string()));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}
