// The rule that names data files, at a set time and with data files on disk; the name-rule dialog;
// the CSV time rule dialog and the options dialog with config.ini.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <fstream>

#include "../../common/BinDirScope.h"
#include "../../common/TempFolder.h"
#include "ClsDataFileName.h"
#include "ClsIniFile.h"
#include "ClsLocals.h"
#include "FormConfig.h"
#include "FormCsvTimeRule.h"
#include "FormDataDir.h"
#include "FormGenRule.h"
#include "TagsHost.h"

namespace fs = std::filesystem;

namespace {
// A rule list of the items.
struct TRule {
    // Used as a temporary in a call: its List lives until the end of the full expression, long
    // enough for the function to read it.
    explicit TRule(std::initializer_list<int> items) {
        for (int i : items)
            List.Add(i);
    }
    TTList<int> List;
};

// One row of the table below. Rule and Files do not own their items: the arrays behind them last
// as long as the table they are written in, so a case must not be copied out of it.
struct TNameCase {
    // Item codes as the cases show them: 1 the sequence number, 2 month, day and time, 3 the
    // project, 4 an underscore, 5 a space, 6 the date. Item 0 alone gives "noname".
    std::initializer_list<int> Rule;
    // Decides which files on disk count for the sequence: .qdf for 0, .csv for 1.
    int FileType;
    const char* Lead;
    const char* Project;
    std::initializer_list<const char*> Files; // data files already in the folder
    const char* Expected;
};

class DataFileNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SystemTestApp(); }
    // Only the names matter to the search, so each file gets a single character.
    void Place(std::initializer_list<const char*> files) {
        for (const char* f : files)
            std::ofstream(Folder.path / f) << "x";
    }
    TTempFolder Folder{"qvtags-names-"};
};

class RuleDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SystemTestApp(); }
    void SetUp() override {
        fs::create_directory_symlink(fs::path(QV_BIN_DIR) / "lang", Folder.path / "lang");
        // Copied, unlike the linked lang folder, because the tests write to config.ini and must
        // not change the original.
        fs::copy_file(fs::path(QV_BIN_DIR) / "config.ini", Folder.path / "config.ini");
        Locals = std::make_unique<TClsLocals>(0, Folder.path.string() + "/");
        for (int i = 0; i < Locals->Files().count; ++i)
            if (Locals->Files()[i].DisplayName == "English")
                Locals->LoadLanguage(i);
    }
    TTempFolder Folder{"qvtags-rules-"};
    // The options dialog is given no path. This scope makes it use the config.ini in the temporary
    // folder.
    TBinDirScope BinDir{Folder.path.string()};
    std::unique_ptr<TClsLocals> Locals;
};
} // namespace

TEST_F(DataFileNames, TheRuleBuildsTheNameFromItsItemsAndTheFilesOnDisk) {
    const QDateTime march(QDate(2024, 3, 5), QTime(14, 30, 0));
    // Single-digit parts show the padding: 12 January, 7:08:09 gives 0112070809.
    const QDateTime january(QDate(2024, 1, 12), QTime(7, 8, 9));
    // The next number is the highest one found plus 1, among files of the right type. With
    // 0000.qdf, 0001.qdf and 0009.csv, type 0 gives 0002. For type 1, 0007.CSV counts in spite of
    // its capitals while 0009.qdf and abcd.csv do not, so 0008 follows. Four digits are a minimum:
    // 9999 leads to 10000 and that to 10001. Slashes and a tab in the project become underscores,
    // and a name that is empty or only dots becomes "noname".
    const TNameCase cases[] = {
        {{6, 4, 1},
         0,
         "",
         "P",
         {"20240305_0000.qdf", "20240305_0001.qdf", "20240305_0009.csv"},
         "20240305_0002"},
        {{3, 5, 2}, 0, "", "P", {}, "P 0112070809"},
        {{1}, 1, "", "P", {}, "0000"},
        {{1}, 1, "", "P", {"0000.csv", "0007.CSV", "0009.qdf", "abcd.csv"}, "0008"},
        {{1}, 1, "T", "P", {}, "T0000"},
        {{1, 4, 3}, 1, "T", "P", {"T0003_P.csv"}, "T0004_P"},
        {{}, 0, "", "P", {}, "noname"},
        {{0}, 0, "", "P", {}, "noname"},
        {{3}, 0, "", "a/b\\c\td", {}, "a_b_c_d"},
        {{}, 0, "..", "P", {}, "noname"},
        {{3}, 0, "", ".", {}, "noname"},
        {{1}, 0, "", "P", {"9999.qdf"}, "10000"},
        {{1}, 0, "", "P", {"9999.qdf", "10000.qdf"}, "10001"},
    };
    for (const TNameCase& c : cases) {
        // Files of the case before would raise the sequence number of this one.
        for (const fs::directory_entry& e : fs::directory_iterator(Folder.path))
            fs::remove(e.path());
        Place(c.Files);
        const QDateTime& now = std::string(c.Expected) == "P 0112070809" ? january : march;
        const std::string name =
            MakeDataFileName(c.FileType, TRule(c.Rule).List, c.Lead, Folder.path.string(), c.Project, now);
        EXPECT_EQ(name, c.Expected) << "rule of " << c.Rule.size() << " items, lead \"" << c.Lead << "\"";
        // The name is joined to a folder, so a slash from the project text would lead to another
        // folder.
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
    // -1 stands for "no number found", so that adding 1 gives the first name, 0000.
    EXPECT_EQ(FindMaxFileSequence((Folder.path / "missing").string(), "*.qdf", 1), -1);
    EXPECT_EQ(MakeDataFileName(0, TRule({1}).List, "", "", "P", march), "0000") << "no folder, no search";
}

TEST_F(RuleDialogs, TheNameRuleDialogBuildsTheRuleInPlace) {
    std::string name = "Plant", folder = "";
    TTList<int> rule;
    rule.Add(6);
    int32_t fileType = 1;
    TfrmGenRule dialog;
    // The dialog gets addresses and edits the caller's rule directly. The checks can therefore
    // read rule after each step without an OK.
    dialog.SetRule({&name, &folder, &rule, &fileType});
    EXPECT_EQ(dialog.cbxFileType->currentIndex(), 1);
    EXPECT_EQ(dialog.lbxShow->count(), 1);
    // A row of lbxRule has the same number as the item code it adds: row 4 appends 4.
    const auto add = [&](int item) {
        dialog.lbxRule->setCurrentRow(item);
        dialog.lbxRuleDblClick();
    };
    // The rule already holds item 6, so item 0 is refused.
    add(0);
    EXPECT_EQ(rule.count, 1) << "asking the user only as the first item";
    add(4);
    add(1);
    add(1);
    EXPECT_EQ(rule.count, 3) << "the sequence only once";
    add(3);
    std::vector<int> items(rule.begin(), rule.end());
    EXPECT_EQ(items, (std::vector<int>{6, 4, 1, 3}));
    // This dialog gets no SetLocals call, so the item names appear in its built-in Korean.
    EXPECT_EQ(dialog.edtRule->text().toStdString(), "[날짜(년월일)] + [_] + [자동 순차번호] + [프로젝트명]");
    const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString();
    // Items 6, 4, 1 and 3 in turn: today's date, "_", "0000" and "Plant". The project follows the
    // number directly because no separator was added between them.
    EXPECT_EQ(dialog.edtSample->text().toStdString(), today + "_0000Plant") << "no folder is searched";
    dialog.show();
    SaveShot(dialog, "name_rule.png");
    // A double-click in the list of chosen items takes that item out: {6, 4, 1, 3} becomes {4, 1,
    // 3}.
    dialog.lbxShow->setCurrentRow(0);
    dialog.lbxShowDblClick();
    items.assign(rule.begin(), rule.end());
    EXPECT_EQ(items, (std::vector<int>{4, 1, 3}));
    dialog.btnResetClick();
    EXPECT_EQ(rule.count, 0);
    EXPECT_EQ(dialog.edtSample->text().toStdString(), "noname");
    // The rule is empty after the reset, so item 0 is accepted now, and it then keeps out the
    // sequence added next.
    add(0);
    add(1);
    EXPECT_EQ(rule.count, 1) << "after item 0 no sequence";

    TfrmDataDir folders;
    folders.SetFolder(Folder.path.string());
    EXPECT_EQ(folders.Folder(), Folder.path.string());
    folders.show();
    SaveShot(folders, "data_folder.png");
}

TEST_F(RuleDialogs, TheCsvRuleDialogShowsAndTakesThePatterns) {
    TfrmCsvTimeRule dialog;
    TTList<std::string> project;
    for (const std::string& t : Locals->Texts(lsProject))
        project.Add(t);
    dialog.SetLocals(project);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "CSV Time Rule");
    TQVCSVRule rule;
    // Time rule 5 and date rule 1 are the ones with a pattern typed by the user, so their boxes
    // can be edited. The fixed rules chosen later fill in their own pattern and lock the box.
    rule.TimeRule = 5;
    rule.TimeUserRule = "hh:nn";
    rule.DateRule = 1;
    rule.DateUserRule = "dd.mm.yyyy";
    dialog.SetRule(rule);
    // Both the field and the tick are cleared first, so the tick seen after show() can only come
    // from showing the dialog.
    dialog.ProjectAll = false;
    dialog.cbxProjectAll->setChecked(false);
    dialog.show();
    EXPECT_TRUE(dialog.cbxProjectAll->isChecked()) << "ticked on every showing";
    EXPECT_EQ(dialog.edtTimeRule->text().toStdString(), "hh:nn");
    EXPECT_FALSE(dialog.edtTimeRule->isReadOnly());
    EXPECT_EQ(dialog.edtDateRule->text().toStdString(), "dd.mm.yyyy");
    SaveShot(dialog, "csv_time_rule.png");
    dialog.cbxTimeRule->setCurrentIndex(1);
    dialog.cbxTimeRuleChange();
    EXPECT_EQ(dialog.edtTimeRule->text().toStdString(), "hh.nn.ss");
    EXPECT_TRUE(dialog.edtTimeRule->isReadOnly());
    dialog.cbxDateRule->setCurrentIndex(0);
    dialog.cbxDateRuleChange();
    EXPECT_TRUE(dialog.edtDateRule->isReadOnly());
    // Moves the state of the controls into Rule and ProjectAll; the checks below read those fields
    // and not the boxes.
    dialog.accept();
    EXPECT_EQ(dialog.Rule.DateRule, 0);
    EXPECT_EQ(dialog.Rule.DateUserRule, "yyyy/mm/dd");
    EXPECT_EQ(dialog.Rule.TimeRule, 1);
    EXPECT_EQ(dialog.Rule.TimePattern(), "hh.nn.ss");
    EXPECT_TRUE(dialog.ProjectAll);

    // The default rule in config.ini, as the project window keeps it.
    {
        // In a block of its own, so the writing object is gone before the file is read back.
        TIniFile ini((Folder.path / "config.ini").string());
        dialog.Rule.WriteDefault(ini);
    }
    TQVCSVRule back;
    back.ReadDefault(TIniFile((Folder.path / "config.ini").string()));
    EXPECT_EQ(back, dialog.Rule);
    TQVCSVRule defaults;
    // The file does not exist, so the patterns come from the defaults, where the time includes
    // milliseconds.
    defaults.ReadDefault(TIniFile((Folder.path / "none.ini").string()));
    EXPECT_EQ(defaults.DatePattern(), "yyyy/mm/dd");
    EXPECT_EQ(defaults.TimePattern(), "hh.nn.ss.zzz");
}

// The choice goes two ways on OK: into the options object for the running program and into
// config.ini for the next start.
TEST_F(RuleDialogs, TheOptionsChoiceIsKeptInConfigIni) {
    TConfigOptions options;
    {
        TfrmConfig dialog;
        dialog.SetLocals(Locals->Texts(lsMain));
        dialog.SetOptions(&options);
        dialog.show();
        EXPECT_EQ(dialog.cbxProjectOpen->currentIndex(), 0) << "nothing, at first";
        EXPECT_EQ(dialog.cbxProjectOpen->itemText(2).toStdString(), "Run");
        SaveShot(dialog, "options.png");
        dialog.cbxProjectOpen->setCurrentIndex(2);
        dialog.accept();
    }
    EXPECT_EQ(options.ProjectOpen, 2);
    // The default -1 cannot be a list index, so a missing key would not pass for a stored choice.
    EXPECT_EQ(TIniFile((Folder.path / "config.ini").string()).ReadInteger("Config", "ProjectOpen", -1), 2);
    // Gets no options object: the preselected entry must come from config.ini.
    TfrmConfig again;
    again.show();
    EXPECT_EQ(again.cbxProjectOpen->currentIndex(), 2) << "preselected when it opens again";
    again.cbxProjectOpen->setCurrentIndex(3);
    again.reject();
    // Read from the file again after entry 3 was chosen and rejected; the 2 from the first dialog
    // must still be there.
    EXPECT_EQ(TfrmConfig::StoredProjectOpen(), 2) << "Cancel keeps the choice";
}
