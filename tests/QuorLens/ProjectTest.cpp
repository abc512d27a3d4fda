// The analysis project file through the main window: saving and reopening work spaces, windows and
// sources (with and without "include Tags"), the DataFiles rules, protected passwords in the file,
// what the reader refuses or skips, a missing file, a failed save, New with its question, and the
// project kept for an outside reader.
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "ClsChartPlot.h"
#include "ClsLensImages.h"
#include "ClsLensTreeView.h"
#include "ClsPasswordBox.h"
#include "ClsProjectFile.h"
#include "ClsProjectSources.h"
#include "ClsWorkSpaceManager.h"
#include "FormDAQList.h"
#include "FormDBConfig.h"
#include "FormDBGraph.h"
#include "FormDBGraphConfig.h"
#include "FormDBList.h"
#include "FormDBTagList.h"
#include "FormDataFiles.h"
#include "FormMsg.h"
#include "FormProjectOpenMode.h"
#include "FormWindows.h"
#include "LensDataFiles.h"
#include "LensDatabases.h"
#include "LensFixture.h"
#include "common/FileDialogChoice.h"

namespace lens {
namespace fs = std::filesystem;
using namespace lensdata;

namespace {

// Qt gives 0 for a property that was not set, so a button without an ImageIndex looks the same as
// one showing image 0.
int ButtonImage(const QToolButton* button) {
    return button->property("ImageIndex").toInt();
}

// Reads in binary so that byte comparisons are exact. A file that cannot be opened gives an empty
// string, so comparing two reads proves nothing unless one of them is known to hold text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a host data file with one channel of five ramp records and hands the path back, so a test
// can create the file and name it in one expression.
std::string HostFile(const std::string& path) {
    TQdfFile file;
    TQdfChannel channel;
    channel.Records = Ramp(5);
    file.Channels.push_back(channel);
    file.Write(path);
    return path;
}

// The main window with the test window class under the spreadsheet's kind (ID 0), a folder of its
// own and a configuration folder of its own (the password key).
class LensProjectFixture : public LensShellFixture {
protected:
    // Files is built with the fixture object, so Path() already works here. The configuration
    // folder is redirected before Start() makes the main window.
    void SetUp() override {
        LensShellFixture::SetUp();
        Config = std::make_unique<TEnvScope>("XDG_CONFIG_HOME", Path("config"));
    }
    // The base class is torn down first, while the Config scope still exists; releasing Config
    // earlier would take the test's key folder away before the base has finished.
    void TearDown() override {
        LensShellFixture::TearDown();
        Config.reset();
    }
    // Each test calls this first. The two hooks collect texts in Errors (main window) and Messages
    // (data files form), so a test can count them and can also prove that nothing was reported.
    void Start() {
        StartMain();
        Main->AddWindowClass(TWindowKind::Spread, TestWindowClass(Main.get(), "0"));
        Main->ShowError = [this](const std::string& text) { Errors.push_back(text); };
        Main->frmDataFiles->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
    }
    std::string Path(const std::string& name) const { return (Files.path / name).string(); }
    TTestWindow* Window(const std::string& caption, int workSpace) {
        // The work space has to be shown before the window is made, because the new window belongs
        // to the one on display; that is what later gives it its TabIndex in the project file.
        ShowWorkSpace(workSpace);
        TTestWindow* window = NewTestWindow();
        window->setWindowTitle(QString::fromStdString(caption));
        return window;
    }
    // A database source as the connect command adds it.
    void AddSqliteSource(const std::string& path, const std::string& password = {}) {
        // The helper takes the steps of the connect command without its dialog: connect, read the
        // table list, then set statement and table. It returns void because ASSERT_TRUE needs
        // that, so a failure ends the helper but not the calling test.
        TDBModule module;
        module.Connection = {"SQLite", "", 0, "", password, path};
        module.Connect();
        module.GetTableList();
        // Two columns in this order: the saved source then has two fields, with "taken" at index
        // 1.
        module.SQL = "SELECT \"count\",\"taken\" FROM \"Mixed\"";
        module.TableName = "Mixed";
        ASSERT_TRUE(Main->frmDataFiles->OpenDBSource(module, nullptr))
            << (Messages.empty() ? "" : Messages.back());
        // Opening the source does not refresh the database list here, so the list is filled again
        // from the sources; tests that pick fields from frmDBList depend on it.
        Main->frmDBList->SetDataList(Main->frmDataFiles->Sources.Entries());
    }
    // Open through the dialogs as the user does.
    void OpenByDialogs(const std::string& path, bool includeTags) {
        // Handlers have to be waiting before the click, since a modal dialog holds up
        // btnOpenProjectClick until it is closed. They find their dialogs by object name, and the
        // path is captured by value because they run later.
        WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName), [path](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            ChooseFile(dialog, QString::fromStdString(path));
        });
        WhenModal(QString::fromLatin1(TfrmMain::ProjectOpenModeName),
                  [this, path, includeTags](QWidget* modal) {
                      auto* dialog = static_cast<TfrmProjectOpenMode*>(modal);
                      // The text and the tick are recorded before the handler sets the box itself,
                      // so the test sees the state in which the dialog came up.
                      OpenModeText = dialog->lbProjectFile->text().toStdString();
                      OpenModeTicked = dialog->cbxIncludeTags->isChecked();
                      dialog->cbxIncludeTags->setChecked(includeTags);
                      dialog->btnOk->click();
                  });
        Main->btnOpenProjectClick();
    }
    void SaveAsByDialog(const std::string& path) {
        WhenModal(QString::fromLatin1(TfrmMain::SaveDialogName), [path](QWidget* modal) {
            auto* dialog = static_cast<QFileDialog*>(modal);
            ChooseFile(dialog, QString::fromStdString(path));
        });
        Main->btnSaveasProjectClick();
    }
    // The cast is unchecked, so this may be used only while every session window is a TTestWindow.
    // Tests that open database charts walk the session with qobject_cast instead.
    std::vector<TTestWindow*> Windows() const {
        std::vector<TTestWindow*> windows;
        for (TFormRUI* window : Main->Session.Windows)
            windows.push_back(static_cast<TTestWindow*>(window));
        return windows;
    }
    // Runs what the events of the opening left pending, then tells whether anything marked the project.
    bool ModifiedAfterEvents() {
        // Several rounds are run because handling one event can post another, and a late one could
        // still mark the project as modified.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return Main->Session.Modified();
    }

    TTempFolder Files{"qv-lens-project-"};
    // A pointer rather than a plain member, so that SetUp and TearDown decide when the variable is
    // redirected and released.
    std::unique_ptr<TEnvScope> Config;
    std::vector<std::string> Errors, Messages;
    std::string OpenModeText;
    // Starts as true, so a handler that did not run cannot pass for a dialog that came up
    // unticked.
    bool OpenModeTicked = true;
};

// These three classes add no behaviour; they give the tests separate suite names, which a test
// filter can select.
class LensProjectFile : public LensProjectFixture {};
class LensProjectSources : public LensProjectFixture {};
class LensProjectNew : public LensProjectFixture {};

} // namespace

// A full round trip: one window in the first work space and two in the second are saved through
// the dialog, checked in the file itself, then opened again on a project marked as changed.
TEST_F(LensProjectFile, TwoWorkSpacesAndTheirWindowsAreSavedAndComeBackUnmodified) {
    Start();
    ASSERT_NE(AddWorkSpace("Second"), nullptr);
    Window("first", 0);
    Window("second a", 1);
    Window("second b", 1);
    const std::string path = Path("two.qlp");
    SaveAsByDialog(path);
    // The text after the assertion is evaluated only when it fails, that is when Errors is not
    // empty, so front() has an element to return.
    ASSERT_TRUE(Errors.empty()) << Errors.front();
    // A successful save clears the modified mark and takes over the chosen path as the project's
    // own.
    EXPECT_FALSE(Main->Session.Modified());
    EXPECT_EQ(Main->Session.ProjectPath(), path);
    EXPECT_TRUE(Main->btnSaveasProject->isEnabled());

    // The file: UTF-8 without a declaration, the namespace on the root, the elements in order.
    const std::string bytes = ReadFile(path);
    // rfind with position 0 tests for a prefix: the root element has to stand at byte 0, so
    // neither a declaration nor a byte-order mark may come before it.
    EXPECT_EQ(bytes.rfind("<QuorLens xmlns=\"http://www.w3.org/2001/XMLSchema-instance\">", 0), 0u) << bytes;
    TProjectDocument document;
    ASSERT_TRUE(document.Load(path, nullptr));
    const TProjectElements e = document.Elements();
    std::vector<std::string> order;
    // Takes the direct children in file order, so the comparison below fails on a missing or extra
    // element as well as on a changed order.
    for (pugi::xml_node child : e.Project.children())
        order.emplace_back(child.name());
    EXPECT_EQ(order, (std::vector<std::string>{"General", "DataFiles", "UserTag", "WorkSpace", "UIList"}));
    EXPECT_EQ(e.WorkSpace.attribute("WorkSpaceNum").as_int(), 2);
    EXPECT_EQ(ReadWorkSpaces(e.WorkSpace), (std::vector<std::string>{"Analysis Space", "Second"}));
    std::vector<std::pair<std::string, std::string>> ui;
    for (pugi::xml_node node : e.UIList.children("UI")) {
        // The ID must be the first child of a UI element; looking it up by name alone would not
        // notice a changed order.
        EXPECT_STREQ(node.first_child().name(), "ID");
        ui.emplace_back(node.attribute("TabIndex").value(), node.child("Caption").text().get());
    }
    // TabIndex is the index of the work space: "first" was made in space 0, both "second" windows
    // in space 1.
    EXPECT_EQ(ui, (std::vector<std::pair<std::string, std::string>>{
                      {"0", "first"}, {"1", "second a"}, {"1", "second b"}}));
    QByteArray layout;
    ASSERT_TRUE(ReadLayoutData(e.General, layout));
    // The decoded layout must equal the present one byte for byte, so nothing between the save and
    // this line may move or resize a dock.
    EXPECT_EQ(layout, Main->SaveDockLayout());

    // Reopened on a changed project: the work spaces, the windows in theirs, their layouts read
    // before the modified closure was set, nothing marked.
    Main->SetModified();
    // Set again just before the opening, so the later check passes only if the dialog handler has
    // written false.
    OpenModeTicked = true;
    WhenModal(QStringLiteral("frmMsg"), [](QWidget* box) { static_cast<TfrmMsg*>(box)->btnIgnore->click(); });
    OpenByDialogs(path, false);
    EXPECT_EQ(OpenModeText, path);
    EXPECT_FALSE(OpenModeTicked) << "include Tags starts unticked";
    ASSERT_EQ(Main->WorkSpaces->GetCount(), 2);
    EXPECT_EQ(Main->WorkSpaces->GetName(1), "Second");
    // Fetched after the opening, because the windows made earlier in this test have been replaced
    // by those from the file.
    const std::vector<TTestWindow*> windows = Windows();
    ASSERT_EQ(windows.size(), 3u);
    const char* captions[] = {"first", "second a", "second b"};
    const int spaces[] = {0, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(windows[i]->Loaded.Called);
        EXPECT_EQ(windows[i]->Loaded.Caption, captions[i]);
        EXPECT_EQ(windows[i]->WorkSpace(), Box(spaces[i]));
        // The window was loaded while it had no modified closure, so reading its layout could not
        // mark the project; OnModified, checked below, was attached afterwards.
        EXPECT_FALSE(windows[i]->Loaded.ModifiedClosureSet);
        EXPECT_FALSE(windows[i]->Loaded.IncludeSources);
        EXPECT_EQ(windows[i]->Loaded.Tree, Main->frmDAQList->vst);
        EXPECT_TRUE(windows[i]->OnModified);
    }
    EXPECT_EQ(Main->frmWindows->Tree()->WindowsOf(Main->frmWindows->Tree()->FindWorkSpaceNode(Box(1))).size(),
              2u);
    // Pending events are run first, so the title and button checks after this describe the settled
    // state and not one that a queued event could still change.
    EXPECT_FALSE(ModifiedAfterEvents());
    EXPECT_EQ(Main->windowTitle().toStdString(), Main->Session.TitleText + " - [" + path + "]");
    EXPECT_FALSE(Main->btnSaveProject->isEnabled());
    EXPECT_TRUE(Main->btnSaveasProject->isEnabled());
    EXPECT_TRUE(Errors.empty());
    // A change made after the opening marks it again.
    windows[0]->OnModified(0);
    EXPECT_TRUE(Main->Session.Modified());
}

// One host file, one CSV file and one database are opened, but two sources are saved. The project
// is then opened without and with its sources, and the window has to come back both times.
TEST_F(LensProjectSources, SourcesComeBackOnlyWithIncludeTagsAndACsvFileIsNeverSaved) {
    Start();
    const std::string db = Path("plant.db");
    MakeSampleDatabase(db);
    const std::string qdf = HostFile(Path("line.qdf"));
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // main window opens the file.
    std::ofstream(Path("table.csv")) << "a,b\n";
    Main->OpenDataFiles({qdf, Path("table.csv")});
    AddSqliteSource(db);
    Window("chart", 0);
    const std::string path = Path("sources.qlp");
    ASSERT_TRUE(Main->SaveProject(path));
    TProjectDocument document;
    ASSERT_TRUE(document.Load(path, nullptr));
    const std::vector<TProjectSource> saved = ReadDataFiles(document.Elements().DataFiles);
    // Two of the three opened sources are expected: type 0 is the host file and type 5 the
    // database, in the order in which they were added.
    ASSERT_EQ(saved.size(), 2u) << "the CSV file is not a source";
    EXPECT_EQ(saved[0].Type, 0);
    EXPECT_EQ(saved[0].File, qdf);
    EXPECT_EQ(saved[1].Type, 5);
    EXPECT_EQ(saved[1].Connection.Database, db);
    EXPECT_EQ(saved[1].Table, "Mixed");
    ASSERT_EQ(saved[1].Fields.size(), 2u);
    EXPECT_EQ(saved[1].Fields[1].Field, "taken");
    EXPECT_EQ(saved[1].Fields[1].Type, ftString);

    // The order matters: the second pass leaves the sources loaded, and the checks after the loop
    // read them.
    for (const bool include : {false, true}) {
        SCOPED_TRACE(include);
        // Declares the project saved, so the opening asks no question; no handler is waiting here
        // to answer one.
        Main->Session.SetSaved(path);
        ASSERT_TRUE(Main->OpenProject(path, include));
        EXPECT_EQ(Main->frmDataFiles->Sources.Count(), include ? 2 : 0);
        EXPECT_EQ(Main->frmDBList->HasRows(), include);
        // One top node stands for the host file. The database source is not counted here, as it
        // appears in frmDBList.
        EXPECT_EQ(Main->frmDAQList->Model->TopLevel().size(), include ? 1u : 0u);
        ASSERT_EQ(Windows().size(), 1u) << "the windows come back either way";
        EXPECT_EQ(Windows()[0]->Loaded.IncludeSources, include);
        EXPECT_FALSE(ModifiedAfterEvents());
        EXPECT_TRUE(Messages.empty()) << Messages.front();
    }
    // A field record of a reopened source carries the full database text; the source its file name.
    const auto* source = static_cast<TDBData_List*>(Main->frmDataFiles->Sources.Entries()[1].Object);
    EXPECT_EQ(source->Name, "SQLite:plant.db");
    EXPECT_EQ(source->Fields[0]->SourceName, "SQLite:" + db);
    EXPECT_EQ(source->Fields[0]->Alias, "count");
    EXPECT_TRUE(source->Module->Connected());
}

// Six elements are written and three survive: type 3 counts as host data and type 2 is a CSV file,
// while type 7, type 1 without a file and the first type 5 without a table are dropped. The last
// type 5 tests bad numbers.
TEST_F(LensProjectSources, TheDataFilesRulesOfTypesAttributesAndPorts) {
    Start();
    const std::string qdf = HostFile(Path("as type three.qdf"));
    std::ofstream(Path("t.csv")) << "x\n";
    const std::string db = Path("plant.db");
    MakeSampleDatabase(db);
    const std::string project = Path("rules.qlp");
    std::ofstream(project)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorLens><Project><DataFiles>"
        << "<DAQData DAQType=\"3\" file=\"" << qdf << "\"/>"
        << "<DAQData DAQType=\"7\" file=\"" << Path("t.csv") << "\"/>"
        << "<DAQData DAQType=\"2\" file=\"" << Path("t.csv") << "\"/>"
        << "<DAQData DAQType=\"1\"/>"
        << "<DAQData DAQType=\"5\" Provider=\"SQLite\" Server=\"\" Port=\"0\" UserName=\"\" "
           "Password=\"\" Database=\""
        << db << "\"/>"
        << "<DAQData DAQType=\"5\" Provider=\"SQLite\" Server=\"\" Port=\"abc\" UserName=\"\" "
           "Password=\"\" Database=\""
        << db << "\" Table=\"A\"><Fields><Field Field=\"id\" FieldAlias=\"Number\" FieldType=\"x\"/>"
        << "</Fields></DAQData></DataFiles></Project></QuorLens>";
    ASSERT_TRUE(Main->OpenProject(project, true));
    const TTList<TDAQData_List>& entries = Main->frmDataFiles->Sources.Entries();
    // Sources holds the host file and the database. The CSV file is read too, yet it is no source,
    // so it shows up only in the model count of three below.
    ASSERT_EQ(entries.count, 2) << "type 3 read as host data, type 7 and incomplete elements skipped";
    EXPECT_EQ(entries[0].Type, stHostData);
    EXPECT_EQ(entries[1].Type, stDatabase);
    EXPECT_EQ(Main->frmDataFiles->Model->TopLevel().size(), 3u) << "the CSV file is listed";
    const auto* source = static_cast<TDBData_List*>(entries[1].Object);
    // The port text "abc" is not a number and becomes -1, which keeps it apart from the 0 that
    // other elements write as a real value.
    EXPECT_EQ(source->Connection.Port, -1);
    ASSERT_EQ(source->Fields.size(), 1u);
    EXPECT_EQ(source->Fields[0]->Alias, "Number");
    // A field type that is not a number, here "x", falls back to 0 and the field itself is kept.
    EXPECT_EQ(source->Fields[0]->FieldType, 0);

    // The same rules read without a window.
    TProjectDocument document;
    ASSERT_TRUE(document.Load(project, nullptr));
    const std::vector<TProjectSource> read = ReadDataFiles(document.Elements().DataFiles);
    // The reader returns three entries where Sources had two, because it includes the CSV file. It
    // also leaves type 3 as written; turning that into host data happens later, when the main
    // window opens the source.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].Type, 3);
    EXPECT_EQ(read[1].Type, 2);
    EXPECT_EQ(read[2].Connection.Port, -1);
}

// Two databases that cannot be opened stand before a good host file, so a loader that stopped at
// the first failure would lose the host file, the work space name and the window.
TEST_F(LensProjectSources, AnUnreachableDatabaseIsReportedAndTheOtherSourcesAndWindowsStillLoad) {
    Start();
    const std::string qdf = HostFile(Path("after.qdf"));
    const std::string project = Path("unreachable.qlp");
    std::ofstream(project)
        << "<QuorLens><Project><DataFiles>"
        << "<DAQData DAQType=\"5\" Provider=\"SQLite\" Server=\"\" Port=\"0\" UserName=\"\" "
           "Password=\"\" Database=\""
        << Path("gone.db") << "\" Table=\"A\"><Fields/></DAQData>"
        << "<DAQData DAQType=\"5\" Provider=\"PostgreSQL\" Server=\"127.0.0.1\" Port=\"1\" "
           "UserName=\"u\" Password=\"plain-pw\" Database=\"plant\" Table=\"t\"/>"
        << "<DAQData DAQType=\"0\" file=\"" << qdf << "\"/></DataFiles>"
        << "<WorkSpace WorkSpaceNum=\"1\"><WorkSpace>Main</WorkSpace></WorkSpace>"
        << "<UIList><UI TabIndex=\"0\"><ID>0</ID><Caption>kept</Caption></UI></UIList>"
        << "</Project></QuorLens>";
    ASSERT_TRUE(Main->OpenProject(project, true));
    // One message for each failed database, in file order: first the SQLite file that is not
    // there, then the refused PostgreSQL connection.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_NE(Messages[0].find("does not exist"), std::string::npos) << Messages[0];
    EXPECT_NE(Messages[1].find("Cannot connect to the PostgreSQL database"), std::string::npos)
        << Messages[1];
    // The connection text goes into a message for the user, so the password from the project must
    // not appear in it.
    EXPECT_EQ(Messages[1].find("plain-pw"), std::string::npos);
    EXPECT_EQ(Main->frmDataFiles->Sources.Count(), 1);
    ASSERT_EQ(Windows().size(), 1u);
    EXPECT_EQ(Windows()[0]->Loaded.Caption, "kept");
    EXPECT_EQ(Main->WorkSpaces->GetName(0), "Main");
}

// Follows a password through a save, the upgrade of a plain one, a foreign key, a damaged value
// and a broken key file. Errors is not cleared in between, so the single error expected near the
// end also proves that the earlier steps reported none.
TEST_F(LensProjectSources, PasswordsAreStoredProtectedAndAPlainOneOfAnOlderFileIsProtectedAtTheNextSave) {
    Start();
    const std::string db = Path("plant.db");
    MakeSampleDatabase(db);
    AddSqliteSource(db, "Kept-Pw-4711");
    const std::string path = Path("pw.qlp");
    ASSERT_TRUE(Main->SaveProject(path));
    std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.find("Kept-Pw-4711"), std::string::npos);
    EXPECT_NE(bytes.find("Password=\"qlpw1:"), std::string::npos);
    // This also proves that the key file exists and has content: an empty string would be found at
    // position 0 and fail the check.
    EXPECT_EQ(bytes.find(ReadFile(PasswordKeyPath())), std::string::npos)
        << "the key never goes into a project";

    // An older file's plain password connects, and the next save protects it.
    const std::string older = Path("older.qlp");
    std::ofstream(older)
        << "<QuorLens><Project><DataFiles><DAQData DAQType=\"5\" Provider=\"SQLite\" Server=\"\" "
           "Port=\"0\" UserName=\"\" Password=\"Plain-Old-1\" Database=\""
        << db << "\" Table=\"A\"><Fields><Field Field=\"id\" FieldAlias=\"id\" FieldType=\"3\"/>"
        << "</Fields></DAQData></DataFiles></Project></QuorLens>";
    ASSERT_TRUE(Main->OpenProject(older, true));
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 1);
    // In memory the password is the plain text the database needs; protection applies to what is
    // written to the file.
    EXPECT_EQ(
        static_cast<TDBData_List*>(Main->frmDataFiles->Sources.Entries()[0].Object)->Connection.Password,
        "Plain-Old-1");
    // Saving over the same path must leave no trace of the plain password that stood there before.
    ASSERT_TRUE(Main->SaveProject(older));
    bytes = ReadFile(older);
    EXPECT_EQ(bytes.find("Plain-Old-1"), std::string::npos);
    EXPECT_NE(bytes.find("Password=\"qlpw1:"), std::string::npos);

    // Another user's key and a changed byte: no password, a clear message, the source not opened.
    std::string stored = bytes.substr(bytes.find("qlpw1:"));
    stored = stored.substr(0, stored.find('"'));
    std::string changed = stored;
    // Index 12 lies behind the six characters of the mark, so the value is still recognised as
    // protected and only its content is damaged. Choosing between A and B makes sure the character
    // really changes.
    changed[12] = changed[12] == 'A' ? 'B' : 'A';
    for (const std::string& value : {stored, changed}) {
        // The untouched value is read with another configuration folder, and so another key; the
        // damaged one is read with the test's own folder. Each run therefore has a single cause of
        // failure.
        TEnvScope other("XDG_CONFIG_HOME", Path(value == stored ? "other-user" : "config"));
        Messages.clear();
        std::string text = bytes;
        // Both runs start from the same saved bytes. For the untouched value the replacement
        // changes nothing, and the key folder alone makes the difference.
        text.replace(text.find(stored), stored.size(), value);
        std::ofstream(Path("other.qlp"), std::ios::trunc) << text;
        // The opening as a whole still succeeds; what fails is the source, which is reported once
        // and left out.
        ASSERT_TRUE(Main->OpenProject(Path("other.qlp"), true));
        EXPECT_EQ(Main->frmDataFiles->Sources.Count(), 0);
        ASSERT_EQ(Messages.size(), 1u);
        EXPECT_NE(Messages[0].find("cannot be read with this user's key"), std::string::npos) << Messages[0];
    }
    // A key file that cannot be read: the save is reported, nothing is written, the project stays changed.
    fs::remove(PasswordKeyPath());
    // Five bytes where the key needs 32. The file is present but useless, which is a different
    // case from having no key yet.
    std::ofstream(PasswordKeyPath()) << "short";
    // Opened without its sources, so no stored password has to be read with the broken key; the
    // source added next is what makes the save need the key.
    ASSERT_TRUE(Main->OpenProject(path, false));
    AddSqliteSource(db, "Kept-Pw-4711");
    Main->SetModified();
    const std::string before = ReadFile(path);
    Main->btnSaveProjectClick();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("32 bytes"), std::string::npos) << Errors[0];
    // The file is compared with its earlier bytes, so a save that emptied or half wrote it before
    // noticing the bad key would fail here.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(Main->Session.Modified());
    // The save must not replace the broken key file with a new key of its own.
    EXPECT_EQ(ReadFile(PasswordKeyPath()), "short");
}

// One damaged or unusual project per case, each opened over a window and a saved path. The table
// states whether an error is reported and how many windows and work spaces remain.
TEST_F(LensProjectFile, WhatTheReaderRefusesOrSkips) {
    Start();
    const struct {
        // Also steers the checks: the loop runs additional ones for texts that begin with
        // "LayoutData", so rewording such a text can switch them off.
        const char* What;
        std::string Bytes;
        bool Error;  // reported
        // A bad entry that stops the loading leaves the earlier windows open. With two work spaces
        // the valid indexes are 0 and 1, so of three windows with TabIndex 1, 2 and none, only the
        // first opens.
        int Windows; // after the opening
        // One work space remains when the project names none, so the count does not fall to 0 even
        // for a file that cannot be parsed.
        int WorkSpaces;
    } cases[] = {
        {"not well-formed", "<QuorLens><Project><UIList>", true, 0, 1},
        {"no document element", "<?xml version=\"1.0\"?>", true, 0, 1},
        {"LayoutData that is not Base64",
         "<QuorLens><Project><General><LayoutData>no*base64</LayoutData></General><UIList><UI><ID>0</ID></UI>"
         "</UIList></Project></QuorLens>",
         false, 1, 1},
        {"LayoutData naming a dock area beyond the four is reported, the windows open",
         ReadFile(QV_SOURCE_DIR "/tests/fuzz/lens_main/crashes/dock_area_out_of_range.qlp"), true, 1, 1},
        {"unknown, empty and missing IDs skipped",
         "<QuorLens><Project><UIList><UI><ID>7</ID></UI><UI><ID></ID></UI><UI><ID>x</ID></UI><UI/>"
         "<UI TabIndex=\"zz\"><ID> 0 </ID></UI></UIList></Project></QuorLens>",
         false, 1, 1},
        {"a database chart without its settings is reported and stops the windows after it",
         "<QuorLens><Project><UIList><UI><ID>0</ID></UI><UI><ID>4</ID></UI><UI><ID>0</ID></UI></UIList>"
         "</Project></QuorLens>",
         true, 1, 1},
        {"a TabIndex beyond the work spaces stops the windows after it",
         "<QuorLens><Project><WorkSpace><WorkSpace>a</WorkSpace><WorkSpace>b</WorkSpace></WorkSpace><UIList>"
         "<UI TabIndex=\"1\"><ID>0</ID></UI><UI TabIndex=\"2\"><ID>0</ID></UI><UI><ID>0</ID></UI></UIList>"
         "</Project></QuorLens>",
         true, 1, 2},
        {"no UIList: the work spaces come back",
         "<QuorLens><Project><WorkSpace WorkSpaceNum=\"9\"><WorkSpace>a</WorkSpace><WorkSpace>b</WorkSpace>"
         "</WorkSpace></Project></QuorLens>",
         false, 0, 2},
        {"a declaration, and UTF-16 with a byte-order mark",
         std::string("\xFF\xFE", 2) +
             [] {
                 const std::string text =
                     "<?xml version=\"1.0\" encoding=\"UTF-16\"?><QuorLens><Project><UIList><UI>"
                     "<ID>0</ID></UI></UIList></Project></QuorLens>";
                 std::string wide;
                 // Puts a zero byte after each ASCII character, which makes it UTF-16 in
                 // little-endian order: '<' becomes the bytes 3C 00. This matches the FF FE mark
                 // in front.
                 for (const char c : text)
                     wide += std::string(1, c) + '\0';
                 return wide;
             }(),
         false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Errors.clear();
        // A window from before each opening shows that the old project is closed even when the new
        // file is refused: the malformed cases expect 0 windows, not 1.
        Window("before", 0);
        Main->Session.SetSaved(Path("x.qlp"));
        // Taken just before the opening, so that a layout which cannot be used can be shown to
        // have left the docks as they were.
        const QByteArray layout = Main->SaveDockLayout();
        // The same file name serves all cases, so the old content is cut off; binary mode keeps
        // the UTF-16 bytes unchanged.
        std::ofstream(Path("case.qlp"), std::ios::binary | std::ios::trunc) << c.Bytes;
        // Returns true for damaged files as well. False means that the user stopped the opening,
        // as the test of New shows; damage is reported through ShowError.
        ASSERT_TRUE(Main->OpenProject(Path("case.qlp"), true));
        EXPECT_EQ(!Errors.empty(), c.Error) << (Errors.empty() ? "" : Errors[0]);
        EXPECT_EQ(int(Windows().size()), c.Windows);
        EXPECT_EQ(Main->WorkSpaces->GetCount(), c.WorkSpaces);
        // The path is taken over even when the content was refused, and the project then counts as
        // unmodified.
        EXPECT_EQ(Main->Session.ProjectPath(), Path("case.qlp"));
        EXPECT_FALSE(ModifiedAfterEvents());
        if (std::string(c.What).rfind("LayoutData", 0) == 0) {
            EXPECT_EQ(Main->SaveDockLayout(), layout) << "the layout stays as it was";
        }
        // Of the two layout cases only the one with a bad dock area is reported; text that is not
        // Base64 is ignored silently. The message must name the project file.
        if (c.Error && !Errors.empty() && std::string(c.What).rfind("LayoutData", 0) == 0) {
            EXPECT_NE(Errors[0].find("The project " + Path("case.qlp") + " has a damaged dock layout"),
                      std::string::npos)
                << Errors[0];
        }
    }
}

// With no file at the path the opening changes nothing on screen, but the session still takes the
// path. The second half shows what a later Save does with such a path.
TEST_F(LensProjectFile, AMissingFileLoadsNothingYetItsPathIsTakenAsSaved) {
    Start();
    Window("stays", 0);
    const std::string missing = Path("gone.qlp");
    ASSERT_TRUE(Main->OpenProject(missing, true));
    EXPECT_EQ(Windows().size(), 1u) << "no New without a file";
    EXPECT_EQ(Main->Session.ProjectPath(), missing);
    EXPECT_FALSE(Main->Session.Modified());
    EXPECT_TRUE(Errors.empty());
    // Save finds no file at the path: the save dialog comes instead of a silent write.
    Main->SetModified();
    bool asked = false;
    WhenModal(QString::fromLatin1(TfrmMain::SaveDialogName), [&](QWidget* dialog) {
        asked = true;
        // Rejecting the dialog means nothing is saved, so the project has to stay modified and no
        // file may appear at the path.
        static_cast<QFileDialog*>(dialog)->reject();
    });
    Main->btnSaveProjectClick();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Main->Session.Modified());
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(LensProjectFile, ASaveThatCannotBeWrittenIsReportedAndTheProjectStaysModified) {
    Start();
    Window("w", 0);
    const std::string path = Path("kept.qlp");
    ASSERT_TRUE(Main->SaveProject(path));
    const std::string before = ReadFile(path);
    // The member Path is the target of the save, while Path(...) in the initialisers calls the
    // fixture's method. The second target uses the project file just saved as if it were a folder.
    const struct {
        const char* What;
        std::string Path;
    } cases[] = {{"a folder that does not exist", Path("missing") + "/lens-project.qlp"},
                 {"a folder that is a file", path + "/inside.qlp"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Errors.clear();
        // Set again for each case, so the check after the save tests this failure and not a mark
        // left by the one before.
        Main->SetModified();
        SaveAsByDialog(c.Path);
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find(c.Path), std::string::npos) << Errors[0];
        EXPECT_TRUE(Main->Session.Modified());
        EXPECT_FALSE(fs::exists(c.Path));
    }
    // The good project must survive both failures, above all the second one, whose target path
    // runs through this very file.
    EXPECT_EQ(ReadFile(path), before);
}

// Runs three answers to the question twice, first for New and then for an opening, since both must
// stop in the same way when the user cancels or a chosen save does not take place.
TEST_F(LensProjectNew, TheQuestionOrASaveThatSavedNothingEndsNewAndAnOpeningWithIt) {
    Start();
    const std::string other = Path("other.qlp");
    std::ofstream(other) << "<QuorLens><Project><UIList><UI><ID>0</ID><Caption>theirs</Caption></UI></UIList>"
                            "</Project></QuorLens>";
    const struct {
        const char* What;
        // The object name of the button to press; the handler looks it up in the message box.
        const char* Button;
        bool SaveDialog;
        bool Done;
    } cases[] = {
        {"save chosen, its dialog cancelled: nothing changes", "btnOk", true, false},
        {"cancel: nothing changes", "btnCancel", false, false},
        {"the third button goes on without saving", "btnIgnore", false, true},
    };
    for (const bool opening : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (opening ? " (in an opening)" : ""));
            // Needed at the start and again after the third answer to New, which closes the
            // window. The last run, an opening, leaves the window "theirs", and the shortcut part
            // after the loops relies on it.
            if (Windows().empty())
                Window("mine", 0);
            // SetNew removes the path, so choosing to save has to go through the save dialog;
            // SetModified then makes the question appear.
            Main->Session.SetNew();
            Main->SetModified();
            std::string question;
            WhenModal(QStringLiteral("frmMsg"), [&](QWidget* box) {
                auto* message = static_cast<TfrmMsg*>(box);
                // The caption is read before the click closes the box. It also proves that the
                // question was asked at all, because the text would otherwise stay empty.
                question = message->btnIgnore->text().toStdString();
                box->findChild<QPushButton*>(c.Button)->click();
            });
            bool saveDialog = false;
            if (c.SaveDialog)
                WhenModal(QString::fromLatin1(TfrmMain::SaveDialogName), [&](QWidget* dialog) {
                    saveDialog = true;
                    static_cast<QFileDialog*>(dialog)->reject();
                });
            // The references captured by the handlers stay valid, since both calls return only
            // after their dialogs have closed.
            const bool done = opening ? Main->OpenProject(other, false) : Main->actNewExecute();
            EXPECT_EQ(done, c.Done);
            EXPECT_EQ(saveDialog, c.SaveDialog);
            EXPECT_EQ(question, "New without saving");
            if (!c.Done) {
                // A stopped New or opening must leave everything in place: the modified mark, the
                // empty path and the user's own window.
                EXPECT_TRUE(Main->Session.Modified());
                EXPECT_EQ(Main->Session.ProjectPath(), "");
                ASSERT_EQ(Windows().size(), 1u);
                EXPECT_EQ(Windows()[0]->windowTitle().toStdString(), "mine");
            } else if (opening) {
                ASSERT_EQ(Windows().size(), 1u);
                EXPECT_EQ(Windows()[0]->Loaded.Caption, "theirs");
                EXPECT_EQ(Main->Session.ProjectPath(), other);
            } else {
                EXPECT_TRUE(Windows().empty());
                EXPECT_FALSE(Main->Session.Modified());
                EXPECT_FALSE(Main->btnSaveasProject->isEnabled());
                EXPECT_EQ(ButtonImage(Main->btnSaveasProject), biSaveAsOff);
            }
        }
    // Ctrl+N starts New (an unmodified project asks nothing).
    Main->Session.SetSaved(other);
    ASSERT_FALSE(Windows().empty());
    Main->activateWindow();
    // Qt delivers a shortcut only in the active window, so the key press would have no effect
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
    QTest::keyClick(Main.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(Main->Session.ProjectPath(), "");
}

// Builds a small complete project in a folder that outlives the test: a host file, a database with
// a protected password, a second work space and two windows in it.
TEST_F(LensProjectFile, AProjectIsKeptForAnOutsideReader) {
    Start();
    const fs::path kept = fs::path(QV_KEPT_DIR) / "lens-project";
    fs::create_directories(kept);
    const std::string db = (kept / "plant.db").string();
    // The folder is still there from an earlier run, and CREATE TABLE would fail on a database
    // that already has the table.
    fs::remove(db);
    SqliteExec(db, {"CREATE TABLE \"Readings\" (\"taken\" DATETIME, \"level\" REAL, \"note\" TEXT)",
                    "INSERT INTO \"Readings\" VALUES ('2026-03-14 08:00:00', 1.5, 'start')"});
    const std::string qdf = HostFile((kept / "line.qdf").string());
    Main->OpenDataFiles({qdf});
    // The same steps as AddSqliteSource, written out because the table differs and the module
    // builds its own statement from three fields.
    TDBModule module;
    module.Connection = {"SQLite", "", 0, "", "Kept-Pw-4711", db};
    module.Connect();
    module.GetTableList();
    module.SQL = module.SelectOf("Readings", {"taken", "level", "note"});
    module.TableName = "Readings";
    ASSERT_TRUE(Main->frmDataFiles->OpenDBSource(module, nullptr));
    ASSERT_NE(AddWorkSpace("Review"), nullptr);
    Window("Review chart", 1);
    Window("Review table", 1);
    const std::string path = (kept / "project.qlp").string();
    ASSERT_TRUE(Main->SaveProject(path));
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes.find("Kept-Pw-4711"), std::string::npos);
    TProjectDocument document;
    ASSERT_TRUE(document.Load(path, nullptr));
    // The host file and the database. The count confirms that what was written can be read back by
    // the project's own reader.
    EXPECT_EQ(ReadDataFiles(document.Elements().DataFiles).size(), 2u);
    EXPECT_EQ(ReadUIEntries(document.Elements().UIList).size(), 2u);
}

// The database chart through the main window: its settings first (Cancel makes no window), its
// fields and time field saved by the project writer and found again by the reader.
class LensDbChartProject : public LensProjectFile {};

// The chart is cancelled once and accepted once, then given a field, saved and reopened. Both its
// field and its time field have to be found again among the reopened sources.
TEST_F(LensDbChartProject, TheNewChartShowsItsSettingsFirstAndComesBackFromTheProject) {
    Start();
    const std::string db = Path("plant.db");
    MakeSampleDatabase(db);
    AddSqliteSource(db, "Pw;4711");
    // The count before the first command serves twice: cancelling must return to it, and the
    // accepted chart then stands at this index.
    const size_t before = Main->Session.Windows.count;
    WhenModal(QString::fromLatin1(TfrmDBGraphCfg::DialogName),
              [](QWidget* modal) { static_cast<TfrmDBGraphCfg*>(modal)->btnCancel->click(); });
    Main->NewWindow(TWindowKind::DBGraph);
    EXPECT_EQ(size_t(Main->Session.Windows.count), before) << "Cancel frees the new chart";
    WhenModal(QString::fromLatin1(TfrmDBGraphCfg::DialogName), [](QWidget* modal) {
        auto* dialog = static_cast<TfrmDBGraphCfg*>(modal);
        // The picker's handler is set from inside the settings handler, because the picker opens
        // during the first OK click below and holds that click up until it closes.
        WhenModal(dialog->Picker->objectName(), [dialog](QWidget*) {
            TfrmDBTagList& picker = *dialog->Picker;
            ASSERT_EQ(picker.Model->TopLevel().size(), 1u);
            // The source has the fields "count" and "taken"; the picker offers one of them, since
            // "count" is not text.
            ASSERT_EQ(picker.Model->TopLevel()[0]->Children.size(), 1u) << "only the text field taken";
            picker.vst->selectionModel()->select(
                picker.Model->IndexOf(picker.Model->TopLevel()[0]->Children[0].get()),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            picker.btnOk->click();
        });
        dialog->btnOk->click(); // no time field yet: the picker
        // With the time field chosen, this second OK finds the settings complete and closes the
        // dialog.
        dialog->btnOk->click();
    });
    Main->NewWindow(TWindowKind::DBGraph);
    ASSERT_EQ(size_t(Main->Session.Windows.count), before + 1);
    auto* chart = qobject_cast<TfrmDBGraph*>(Main->Session.Windows[int(before)]);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->Config.TimeField, nullptr);
    EXPECT_EQ(chart->TimeFieldName, "taken");
    // The first child is "count", following the column order of the statement in AddSqliteSource.
    TTreeNode* source = Main->frmDBList->Model->TopLevel()[0].get();
    chart->AddFields({Record<TDAQData_Info>(source->Children[0].get())}, true);
    ASSERT_EQ(chart->RowCount(), 1);
    EXPECT_EQ(chart->RowAt(0)->DBRecord()->FieldName, "count");
    const std::string path = Path("chart.qlp");
    ASSERT_TRUE(Main->SaveProject(path));
    EXPECT_EQ(ReadFile(path).find("Pw;4711"), std::string::npos) << "the password protected";
    Main->Session.SetSaved(path);

    ASSERT_TRUE(Main->OpenProject(path, true));
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
    TfrmDBGraph* again = nullptr;
    // The session may hold other kinds of windows, so each is tested by type. One chart was saved,
    // so the one found is the reopened one.
    for (TFormRUI* window : Main->Session.Windows)
        if (auto* found = qobject_cast<TfrmDBGraph*>(window))
            again = found;
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->RowCount(), 1);
    EXPECT_EQ(again->RowAt(0)->DBRecord()->FieldName, "count");
    // saved as "SQLite:plant.db"; the reopened source names its fields with the whole database text
    EXPECT_EQ(again->RowAt(0)->DBRecord()->SourceName, "SQLite:" + db);
    ASSERT_NE(again->Config.TimeField, nullptr);
    EXPECT_EQ(again->Config.TimeField->FieldName, "taken");
    EXPECT_EQ(again->ConfigDialog()->Picker->Model->TopLevel().size(), 1u)
        << "the picker filled after loading";
    EXPECT_FALSE(ModifiedAfterEvents());
}

} // namespace lens

namespace lens {

namespace {

// An SQLite file of four tables: log and meter_log (a name that holds the other), canary, and one
// named to break a statement; each time table with rows a time field and a value.
constexpr const char* HostileTable = "evil'; DROP TABLE canary; --";

// The values tell the tables apart: log holds 7.5, meter_log 1.5 to 3.5 in m and 10 to 30 in n,
// and the oddly named table 42. A chart that reads the wrong table shows it at once. The canary
// table exists to prove that it was not dropped.
void MakeMeterDatabase(const std::string& path) {
    SqliteExec(path,
               {"CREATE TABLE log (ts TEXT, v REAL)", "INSERT INTO log VALUES ('2024-03-05 10:00:00', 7.5)",
                "CREATE TABLE meter_log (ts TEXT, m REAL, n REAL)",
                "INSERT INTO meter_log VALUES ('2024-03-05 10:00:00', 1.5, 10), "
                "('2024-03-05 10:30:00', 2.5, 20), ('2024-03-05 12:00:00', 3.5, 30)",
                "CREATE TABLE canary (c INTEGER)", "INSERT INTO canary VALUES (1)",
                "CREATE TABLE \"evil'; DROP TABLE canary; --\" (ts TEXT, e REAL)",
                "INSERT INTO \"evil'; DROP TABLE canary; --\" VALUES ('2024-03-05 09:00:00', 42)"});
}

// Drives the program through its own dialogs and drag and drop, unlike AddSqliteSource, so the
// choice of table and the statement built from it are part of what is tested.
class LensDbSourceProject : public LensProjectFixture {
protected:
    // The connect command with its dialog: SQLite, the file, the table; every field ticked.
    void Connect(const std::string& db, const std::string& table) {
        WhenModal(QString::fromLatin1(TfrmMain::DBConfigName), [&](QWidget* modal) {
            auto* dialog = static_cast<TfrmDBConfig*>(modal);
            dialog->cbbDBProvider->setCurrentIndex(ProviderIndex("SQLite"));
            dialog->edtDatabase->setText(QString::fromStdString(db));
            // The first OK connects and fills the table list, so the table can be looked up only
            // after it; the second OK accepts the chosen table.
            dialog->btnOk->click();
            const int index = dialog->cbbTableList->findText(QString::fromStdString(table));
            ASSERT_GE(index, 0) << table;
            dialog->cbbTableList->setCurrentIndex(index);
            dialog->cbbTableListChange();
            dialog->btnOk->click();
        });
        Main->btnDBConnectClick();
    }
    // Compares table and field, because "ts" occurs in several tables. Nodes without a database
    // record are passed over, and the result is null if nothing matches.
    TTreeNode* FieldNode(const std::string& table, const std::string& field) const {
        for (const auto& source : Main->frmDBList->Model->TopLevel())
            for (const auto& child : source->Children)
                if (const TDBData_Info* rec = Record<TDAQData_Info>(child.get())->DBRecord();
                    rec && rec->Table == table && rec->FieldName == field)
                    return child.get();
        return nullptr;
    }
    // A new chart by its command, the time field picked in its settings dialog.
    TfrmDBGraph* NewChart(const std::string& table) {
        WhenModal(QString::fromLatin1(TfrmDBGraphCfg::DialogName), [&](QWidget* modal) {
            auto* dialog = static_cast<TfrmDBGraphCfg*>(modal);
            WhenModal(dialog->Picker->objectName(), [&, dialog](QWidget*) {
                TfrmDBTagList& picker = *dialog->Picker;
                for (const auto& root : picker.Model->TopLevel())
                    for (const auto& child : root->Children)
                        if (Record<TDAQData_Info>(child.get())->DBRecord()->Table == table)
                            picker.vst->selectionModel()->select(picker.Model->IndexOf(child.get()),
                                                                 QItemSelectionModel::ClearAndSelect |
                                                                     QItemSelectionModel::Rows);
                picker.btnOk->click();
            });
            // As in the settings test: the first OK opens the picker for the missing time field,
            // the second closes the dialog.
            dialog->btnOk->click();
            dialog->btnOk->click();
        });
        const int before = Main->Session.Windows.count;
        Main->btnDBChart->click();
        // EXPECT and not ASSERT, because an assertion that returns early is not allowed in a
        // function with a result. The cast below gives null for a window of another type, which
        // callers check.
        EXPECT_EQ(Main->Session.Windows.count, before + 1);
        return qobject_cast<TfrmDBGraph*>(Main->Session.Windows[Main->Session.Windows.count - 1]);
    }
    bool Drop(TfrmDBGraph& chart, TTreeNode* field) {
        // The selection stands for what the user drags: the drop takes its fields from the source
        // tree, so the node has to be selected there first.
        Main->frmDBList->vst->selectionModel()->select(Main->frmDBList->Model->IndexOf(field),
                                                       QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        return chart.vst->DropFrom(Main->frmDBList->vst, QPoint(5, 5));
    }
    // The settings dialog confirmed as it stands: the rows read again.
    void Confirm(TfrmDBGraph& chart) {
        WhenModal(QString::fromLatin1(TfrmDBGraphCfg::DialogName),
                  [](QWidget* modal) { static_cast<TfrmDBGraphCfg*>(modal)->btnOk->click(); });
        chart.btnSetCfgClick();
    }
    static std::vector<double> Values(const TfrmDBGraph& chart, int row) {
        // The plot keeps its points sorted by time, so the values come out in time order whatever
        // order the rows were read in.
        std::vector<double> values;
        for (const QCPGraphData& p : *chart.SeriesOf(row)->data())
            values.push_back(p.value);
        return values;
    }
    std::vector<TfrmDBGraph*> Charts() const {
        std::vector<TfrmDBGraph*> charts;
        for (TFormRUI* window : Main->Session.Windows)
            if (auto* chart = qobject_cast<TfrmDBGraph*>(window))
                charts.push_back(chart);
        return charts;
    }
};

} // namespace

// Two tables of one file become two sources, each with a chart. The names are chosen so that
// searching a statement for a known table name would find the wrong one: log inside meter_log,
// canary inside the third name.
TEST_F(LensDbSourceProject, SourcesComeBackWithTheTableChosenAndTheirStatementAndTheirChartsLoad) {
    Start();
    const std::string db = Path("meter.db");
    MakeMeterDatabase(db);
    Connect(db, "meter_log");
    Connect(db, HostileTable); // a second table of the same file is a source of its own
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 2) << (Messages.empty() ? "" : Messages[0]);
    Connect(db, "meter_log"); // the same table again: not added
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 2);
    const auto* first = static_cast<TDBData_List*>(Main->frmDataFiles->Sources.Entries()[0].Object);
    const auto* second = static_cast<TDBData_List*>(Main->frmDataFiles->Sources.Entries()[1].Object);
    EXPECT_EQ(first->Table, "meter_log") << "the table chosen, not log, whose name it holds";
    EXPECT_EQ(second->Table, HostileTable) << "not canary, whose name its statement holds";
    ASSERT_NE(FieldNode("meter_log", "m"), nullptr);
    ASSERT_NE(FieldNode(HostileTable, "e"), nullptr);

    TfrmDBGraph* meter = NewChart("meter_log");
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(Drop(*meter, FieldNode("meter_log", "m")));
    EXPECT_EQ(Values(*meter, 0), (std::vector<double>{1.5, 2.5, 3.5}));
    TfrmDBGraph* hostile = NewChart(HostileTable);
    ASSERT_NE(hostile, nullptr);
    ASSERT_TRUE(Drop(*hostile, FieldNode(HostileTable, "e")));
    EXPECT_EQ(Values(*hostile, 0), (std::vector<double>{42}));
    const std::string path = Path("meters.qlp");
    ASSERT_TRUE(Main->SaveProject(path));
    Main->Session.SetSaved(path);
    {
        // Parsed directly and not through the project reader, so the check covers the attributes
        // as they stand in the file, with the quotes of the odd table name intact.
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(path.c_str()));
        std::vector<std::string> tables, statements;
        for (pugi::xpath_node data : document.select_nodes("//DAQData")) {
            tables.push_back(data.node().attribute("Table").value());
            statements.push_back(data.node().attribute("SQL").value());
        }
        EXPECT_EQ(tables, (std::vector<std::string>{"meter_log", HostileTable}));
        EXPECT_EQ(statements,
                  (std::vector<std::string>{"SELECT \"ts\",\"m\",\"n\" FROM \"meter_log\"",
                                            "SELECT \"ts\",\"e\" FROM \"evil'; DROP TABLE canary; --\""}));
    }

    // Reopened, and reopened from a project of an older version that saved no statement: the
    // charts read their own tables again, and a field dropped now loads at once.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "without statements" : "with statements");
        if (older) {
            pugi::xml_document document;
            ASSERT_TRUE(document.load_file(path.c_str()));
            // Removing the attribute leaves the table name and the fields as the only description
            // of what to read, and the charts must still find their own tables.
            for (pugi::xpath_node data : document.select_nodes("//DAQData"))
                data.node().remove_attribute("SQL");
            ASSERT_TRUE(document.save_file(path.c_str()));
        }
        Errors.clear();
        Messages.clear();
        Main->Session.SetSaved(path); // what the charts changed is not saved
        ASSERT_TRUE(Main->OpenProject(path, true));
        EXPECT_TRUE(Errors.empty()) << Errors.front();
        EXPECT_TRUE(Messages.empty()) << Messages.front();
        ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 2);
        // Collected again in each pass, because the opening replaced the chart windows and the
        // earlier pointers no longer apply.
        const std::vector<TfrmDBGraph*> charts = Charts();
        ASSERT_EQ(charts.size(), 2u);
        ASSERT_EQ(charts[0]->RowCount(), 1);
        ASSERT_EQ(charts[1]->RowCount(), 1);
        // Confirming the settings makes the chart read its rows again, so the values checked below
        // come from the database and not from the project file.
        Confirm(*charts[0]);
        Confirm(*charts[1]);
        EXPECT_EQ(Values(*charts[0], 0), (std::vector<double>{1.5, 2.5, 3.5}));
        EXPECT_EQ(Values(*charts[1], 0), (std::vector<double>{42}));
        ASSERT_TRUE(Drop(*charts[0], FieldNode("meter_log", "n")));
        ASSERT_EQ(charts[0]->RowCount(), 2) << "the dropped field stays";
        // These are the three values of column n, present right after the drop without another
        // confirmation.
        EXPECT_EQ(Values(*charts[0], 1), (std::vector<double>{10, 20, 30}));
    }
    // Selecting from a dropped table would make SqliteExec throw, so this shows that the odd table
    // name was not run as a statement of its own.
    EXPECT_NO_THROW(SqliteExec(db, {"SELECT c FROM canary"})) << "the table is still there";
}

} // namespace lens
