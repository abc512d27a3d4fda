// The project's properties on the property grid: the rows the page edits and the project-changed
// calls, the schedule switch and summary, the CSV time rule's text, the name templates of
// config.ini, and the default name across a language change.
#include <filesystem>
#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ClsIniFile.h"
#include "ClsLocals.h"
#include "FormCsvTimeRule.h"
#include "FormDataDir.h"
#include "FormGenRule.h"
#include "FormMsg.h"
#include "ClsScheduleLink.h"
#include "FormSceduleLog.h"
#include "ClsValueList.h"
#include "../pinz/PinzHost.h"
#include "ProjectFixture.h"

namespace fs = std::filesystem;

namespace {
// Tests the project page by acting as the property grid would: a test changes a row's value, then
// calls OnChangeProp with the reason for the change. The effect is checked in the project record,
// in the rows' texts, in the host's count of project-changed calls, and in config.ini or the saved
// project where these matter. Value buttons open modal dialogs, so the answering handler is queued
// before the call. Each test calls Start itself, which leaves room to prepare config.ini first.
class ProjectProperties : public ProjectTest {
protected:
    TPropValue* Row(int row) { return Project().PropList()[row]; }
    // The value is put into the row first because OnChangeProp reads it from there. The result
    // tells the grid whether other rows need painting too.
    TPropChangeResult Edit(int row, const std::string& value) {
        Row(row)->SetValue(value);
        return Project().OnChangeProp(Row(row), row, pcTextCommitted, nullptr);
    }
    // A choice row carries its pick in ItemIndex, and the reason has to say so: the page ignores a
    // reason that does not fit the row's kind.
    TPropChangeResult Pick(int row, int index) {
        Row(row)->ItemIndex = index;
        return Project().OnChangeProp(Row(row), row, pcChoicePicked, nullptr);
    }
    // Finds a language by its display name, so the tests do not depend on the order of the
    // language files. The answer is -1 when none has that name.
    int LanguageIndex(const std::string& name) {
        const TClsLocals& locals = *Host->System->Locals;
        for (int i = 0; i < locals.Files().count; ++i)
            if (locals.Files()[i].DisplayName == name)
                return i;
        return -1;
    }
};
} // namespace

TEST_F(ProjectProperties, EachEditChangesTheRecordAndTellsTheProjectChanged) {
    Start();
    // A reference to the page's own record, so later edits are visible through it without fetching
    // it again.
    TProjectInfo& info = *Project().GetProjectInfo();
    struct TCase {
        int Row;
        const char* Value;
        std::function<std::string()> Field;
    };
    // Each Field is a function so that the record is read after the edit and not while the table
    // is built. The name row joins two fields because one edit must set both Name and Caption.
    const TCase texts[] = {
        {TfrmProject::rowName, "Boiler", [&] { return info.Name + "|" + info.Caption; }},
        {TfrmProject::rowCompany, "Harbor", [&] { return info.Company; }},
        {TfrmProject::rowWorker, "Kim", [&] { return info.Worker; }},
        {TfrmProject::rowDescription, "East", [&] { return info.Description; }},
        {TfrmProject::rowDataFolder, "/data/boiler", [&] { return info.DataFolder; }},
        {TfrmProject::rowRunStopDay, "7", [&] { return std::to_string(info.RunStopDay); }},
    };
    // Matched to the table above by index, so both have to change together.
    const std::string expected[] = {"Boiler|Boiler", "Harbor", "Kim", "East", "/data/boiler", "7"};
    int changed = Host->Changed;
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(texts[i].Row);
        EXPECT_EQ(Edit(texts[i].Row, texts[i].Value), crSuccess);
        EXPECT_EQ(texts[i].Field(), expected[i]);
        // The increment inside the comparison demands exactly one call per edit; a second call for
        // the same edit would fail here.
        EXPECT_EQ(Host->Changed, ++changed);
    }
    EXPECT_EQ(Cell(Root(0), TProjectTreeModel::colType), "Boiler") << "the project node follows the name";
    EXPECT_EQ(Pick(TfrmProject::rowRunMode, 3), crSuccess);
    EXPECT_EQ(info.RunMode, 3);
    EXPECT_EQ(Pick(TfrmProject::rowLayout, 1), crSuccess);
    EXPECT_EQ(info.Layout, 1);
    EXPECT_EQ(Host->Changed, changed + 2);
    // A typed text on a choice row, or a pick on a text row, changes nothing.
    Row(TfrmProject::rowRunMode)->ItemIndex = 1;
    // Calls OnChangeProp directly because Edit and Pick pass the fitting reason. ItemIndex was set
    // to 1 while the record holds 3, so a pick taken by mistake would show.
    Project().OnChangeProp(Row(TfrmProject::rowRunMode), TfrmProject::rowRunMode, pcTextCommitted, nullptr);
    Project().OnChangeProp(Row(TfrmProject::rowName), TfrmProject::rowName, pcChoicePicked, nullptr);
    EXPECT_EQ(info.RunMode, 3);
    EXPECT_EQ(Host->Changed, changed + 2);
}

TEST_F(ProjectProperties, ScheduleSwitchAndItsSummary) {
    Start();
    // The summary counts active entries against all entries, so an empty schedule reads 0/0.
    EXPECT_EQ(Row(TfrmProject::rowSchedule)->Value, ProjectText(37) + " : 0/0");
    EXPECT_EQ(Pick(TfrmProject::rowScheduleApply, 1), crSuccess);
    EXPECT_TRUE(Project().Schedule().Active());
    Pick(TfrmProject::rowScheduleApply, 0);
    EXPECT_FALSE(Project().Schedule().Active());
    // The value button opens the schedule editor: Cancel changes nothing, OK puts the entries in.
    const int changed = Host->Changed;
    // Queues the answer, then presses the value button, which returns only after the editor has
    // closed. An entry is added in both cases, so that Cancel has something to discard.
    const auto edit = [&](bool ok) {
        OnNextModal([ok](QWidget* modal) {
            auto* editor = qobject_cast<TfrmSceduleLog*>(modal);
            ASSERT_NE(editor, nullptr) << "the schedule editor";
            editor->LMDSpeedButton1Click(); // a new entry
            ok ? editor->accept() : editor->reject();
        });
        Project().OnChangeProp(Row(TfrmProject::rowSchedule), TfrmProject::rowSchedule, pcValueButton, nullptr);
    };
    edit(false);
    EXPECT_EQ(Host->Changed, changed) << "Cancel: nothing changed";
    EXPECT_EQ(Row(TfrmProject::rowSchedule)->Value, ProjectText(37) + " : 0/0");
    edit(true);
    EXPECT_EQ(Host->Changed, changed + 1);
    EXPECT_EQ(Row(TfrmProject::rowSchedule)->Value, ProjectText(37) + " : 0/1") << "a new entry is not active";
    EXPECT_FALSE(Row(TfrmProject::rowRealtimeLog)->Visible);
}

TEST_F(ProjectProperties, CsvRuleTextIsThePatternTheFilesAreWrittenWith) {
    Start();
    struct TCase {
        TQVCSVRule Rule;
        const char* Text;
    };
    // The text is the date part, a space and the time part. Rule {0, 4} gives "yyyy/mm/dd" and
    // "hh.nn.ss.zzz". In {1, 5} both parts are the user's own texts. The date rule -3 is outside
    // the known ones and falls back to "yyyy/mm/dd", so its user text "x" is not used.
    const TCase cases[] = {
        {{0, 4, "", ""}, "yyyy/mm/dd hh.nn.ss.zzz"}, {{0, 2, "", ""}, "yyyy/mm/dd nn.ss"},
        {{0, 0, "", ""}, "yyyy/mm/dd hh.nn"},        {{1, 5, "dd-mm", "hh:nn"}, "dd-mm hh:nn"},
        {{-3, 3, "x", ""}, "yyyy/mm/dd nn.ss.zzz"},
    };
    for (const TCase& c : cases) {
        const fs::path path = fs::path(Folder->Path()) / "rule.qvp";
        // Each case overwrites the same file. The stream is a temporary that closes at the
        // semicolon, so the load below reads the complete text.
        std::ofstream(path) << "<Quorvista><Project><General><CSVTimeRule DateRule=\"" << c.Rule.DateRule
                            << "\" TimeRule=\"" << c.Rule.TimeRule << "\" DateUserRule=\""
                            << c.Rule.DateUserRule << "\" TimeUserRule=\"" << c.Rule.TimeUserRule
                            << "\"/></General></Project></Quorvista>";
        Host->File->LoadFromFile(path.string());
        EXPECT_EQ(Project().GetCsvTimeRuleText(), c.Text);
        EXPECT_EQ(Row(TfrmProject::rowCsvRule)->Value, std::string(c.Text));
        EXPECT_EQ(Host->Tags->CSVRule.TimeRule, c.Rule.TimeRule)
            << "the tag list's record takes the project's rule";
    }
}

TEST_F(ProjectProperties, NameTemplatesOfConfigIniShowTheRule) {
    {
        // Opened for appending, so the settings already in config.ini stay. The enclosing block
        // closes the file before Start, and the templates are on disk by then.
        std::ofstream ini(Folder->Path() + "/config.ini", std::ios::app);
        ini << "\n[TempleteNameRule]\nfirst=Save dialog\nsecond=Number\n";
    }
    Start();
    EXPECT_EQ(Project().NameTemplates(), (std::vector<std::string>{"1. Save dialog", "2. Number"}));
    TProjectInfo& info = *Project().GetProjectInfo();
    // Codes count the templates from zero, while the shown numbers count from one: 1 becomes "2.
    // Number" and 0 becomes "1. Save dialog". Codes 4 and 5 have no template and show "-" and text
    // 27, and the unknown 9 shows its number.
    for (int code : {1, 4, 5, 0, 9})
        info.NameRule.Add(code);
    // The codes were added to the record behind the page's back, so the rows have to be filled
    // again before they are read.
    Project().ShowProjectInfo();
    EXPECT_EQ(Row(TfrmProject::rowNameRule)->Value,
              "[2. Number] + [-] + [" + ProjectText(27) + "] + [1. Save dialog] + [9]")
        << "a code without template shows its element's text";
}

TEST_F(ProjectProperties, DefaultNameFollowsTheLanguageOnlyUntilTheUserRenames) {
    Start();
    TClsLocals& locals = *Host->System->Locals;
    // A copy, because the text has to outlive the language change below.
    const std::string english = ProjectText(2);
    EXPECT_EQ(Project().GetProjectInfo()->Name, english);
    locals.LoadLanguage(LanguageIndex("Korean"));
    // The page receives the new language's texts here; this is the step that renames an untouched
    // project.
    Project().SetLocals(locals.Texts(lsProject));
    const std::string korean = locals.Text(lsProject, 2);
    // If both languages had the same default name, the next checks would pass without proving
    // anything.
    ASSERT_NE(korean, english);
    EXPECT_EQ(Project().GetProjectInfo()->Name, korean);
    EXPECT_EQ(Row(TfrmProject::rowName)->Value, korean);
    EXPECT_EQ(Cell(Root(0), 0), korean);
    EXPECT_EQ(Row(TfrmProject::rowName)->Name, locals.Text(lsProject, 7)) << "the row names follow too";

    // After this edit the name belongs to the user, so going back to English must not restore the
    // default.
    Edit(TfrmProject::rowName, "My Plant");
    locals.LoadLanguage(LanguageIndex("English"));
    Project().SetLocals(locals.Texts(lsProject));
    EXPECT_EQ(Project().GetProjectInfo()->Name, "My Plant");
}

TEST_F(ProjectProperties, NameRuleDialogTakesItsValuesThenWarnsOnceOfAnEmptyFolder) {
    Start();
    TProjectInfo& info = *Project().GetProjectInfo();
    info.DataFolder = Folder->Path();
    int boxes = 0;
    // Start values that the dialog cannot produce here, so a warning that never came is not
    // mistaken for a right result.
    std::string folderWhenWarned = "unset";
    int typeWhenWarned = -1;
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmGenRule*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), ProjectText(18));
        EXPECT_EQ(dialog->lbxRule->item(4)->text().toStdString(), "-");
        EXPECT_EQ(dialog->lbxRule->item(6)->text().toStdString(), ProjectText(40));
        EXPECT_EQ(dialog->edtFolder->text().toStdString(), Folder->Path());
        // Each double click appends the current item's code to the rule, so the order 6, 4, 1 must
        // come back unsorted in the record.
        for (int item : {6, 4, 1}) {
            dialog->lbxRule->setCurrentRow(item);
            dialog->lbxRuleDblClick();
        }
        dialog->cbxFileType->setCurrentIndex(1);
        // An empty folder is what brings up the warning once OK is clicked.
        dialog->edtFolder->clear();
        // Queued from inside the first handler, because the message opens while the dialog's OK
        // click is still running. It copies the record's values at that moment, which shows what
        // had been taken before the message.
        OnNextModal([&](QWidget* box) {
            auto* message = qobject_cast<TfrmMsg*>(box);
            ASSERT_NE(message, nullptr);
            ++boxes;
            folderWhenWarned = info.DataFolder;
            typeWhenWarned = info.FileType;
            message->btnOk->click();
        });
        dialog->btnOk->click();
    });
    const int changed = Host->Changed;
    EXPECT_EQ(Project().OnChangeProp(Row(TfrmProject::rowNameRule), TfrmProject::rowNameRule, pcValueButton,
                                     nullptr),
              crSuccessUpdate)
        << "the grid paints the data folder's row anew";
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(folderWhenWarned, "") << "the values were taken before the message";
    EXPECT_EQ(typeWhenWarned, 1);
    EXPECT_EQ(std::vector<int>(info.NameRule.begin(), info.NameRule.end()), (std::vector<int>{6, 4, 1}));
    // Without name templates in config.ini, code 1 shows its element's text, number 24, where the
    // template test shows "2. Number".
    EXPECT_EQ(Row(TfrmProject::rowNameRule)->Value,
              "[" + ProjectText(40) + "] + [-] + [" + ProjectText(24) + "]")
        << "the dialog's rule text";
    EXPECT_EQ(Row(TfrmProject::rowDataFolder)->Value, std::string());
    // Rule, file type and folder all changed, yet one confirmed dialog counts as one project
    // change.
    EXPECT_EQ(Host->Changed, changed + 1);
}

TEST_F(ProjectProperties, CsvRuleForAllProjectsGoesToConfigIniAndTheProjectFollowsIt) {
    Start();
    const fs::path ini = fs::path(Folder->Path()) / "config.ini";
    // Opens the rule dialog through the row's value button and confirms it. The user's date text
    // is filled in each time but shows only with date rule 1, as in the first call.
    const auto choose = [&](bool all, int date, int time) {
        OnNextModal([=](QWidget* modal) {
            auto* dialog = qobject_cast<TfrmCsvTimeRule*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->cbxDateRule->setCurrentIndex(date);
            dialog->edtDateRule->setText("dd.mm.yyyy");
            dialog->cbxTimeRule->setCurrentIndex(time);
            dialog->cbxProjectAll->setChecked(all);
            dialog->btnOk->click();
        });
        Project().OnChangeProp(Row(TfrmProject::rowCsvRule), TfrmProject::rowCsvRule, pcValueButton, nullptr);
    };
    const std::string before = ReadAll(ini);
    choose(false, 1, 2);
    EXPECT_EQ(ReadAll(ini), before) << "the project's own rule leaves config.ini alone";
    EXPECT_FALSE(Project().UsesGlobalCsvRule());
    // The tag list must follow at once, whichever place the rule is kept in.
    EXPECT_EQ(Host->Tags->CSVRule.DateRule, 1);
    EXPECT_EQ(Host->Tags->CSVRule.TimeRule, 2);
    EXPECT_EQ(std::string(Row(TfrmProject::rowCsvRule)->Value), "dd.mm.yyyy nn.ss");

    choose(true, 0, 3);
    EXPECT_TRUE(Project().UsesGlobalCsvRule()) << "the project drops its own rule";
    const TIniFile written(ini.string());
    // The default -1 tells a missing key from the stored 0.
    EXPECT_EQ(written.ReadInteger("Config", "DateRule", -1), 0);
    EXPECT_EQ(written.ReadInteger("Config", "TimeRule", -1), 3);
    // Only the presence of the two keys is checked, since a user text may be empty.
    EXPECT_TRUE(written.ValueExists("Config", "DateUserRule"));
    EXPECT_TRUE(written.ValueExists("Config", "TimeUserRule"));
    EXPECT_EQ(written.ReadString("Config", "Language", ""), "English") << "the other keys stay";
    EXPECT_EQ(Host->Tags->CSVRule.TimeRule, 3);
    const fs::path saved = fs::path(Folder->Path()) / "p.qvp";
    Host->File->SaveToFile(saved.string());
    // A project that follows the common rule writes no element of its own; a stored one would mark
    // the rule as the project's.
    EXPECT_EQ(ReadAll(saved).find("CSVTimeRule"), std::string::npos);
}

TEST_F(ProjectProperties, DataFolderDialogSetsTheRow) {
    Start();
    const fs::path chosen = fs::path(Folder->Path()) / "Device";
    // The handler may capture chosen by reference because it runs inside the OnChangeProp call
    // below, while the test's variables still exist.
    OnNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TfrmDataDir*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), ProjectText(28));
        dialog->SetFolder(chosen.string());
        dialog->btnOk->click();
    });
    EXPECT_EQ(Project().OnChangeProp(Row(TfrmProject::rowDataFolder), TfrmProject::rowDataFolder,
                                     pcValueButton, nullptr),
              crSuccessUpdate);
    // The record and the row are checked separately: the dialog's folder has to reach both.
    EXPECT_EQ(Project().GetProjectInfo()->DataFolder, chosen.string());
    EXPECT_EQ(Row(TfrmProject::rowDataFolder)->Value, chosen.string());
}
