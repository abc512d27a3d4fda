// The program's language texts: the twelve sections of the real language files, a file lacking a
// section, a language no file carries, a file that is not XML, and the main window's captions when
// texts are missing.
#include <QDockWidget>
#include <QTabWidget>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QFileDialog>
#include <QLineEdit>

#include "ClsDBModule.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "FormAlarmSpread.h"
#include "FormDAQList.h"
#include "FormDBGraph.h"
#include "FormDBGrid.h"
#include "FormDBList.h"
#include "FormDataFiles.h"
#include "FormLensPrevReport.h"
#include "FormSpread.h"
#include "FormStatistic.h"
#include "FormWindows.h"
#include "LanguageWalk.h"
#include "LensDatabases.h"
#include "LensFixture.h"
#include "LensTrendRig.h"

namespace lens {
namespace fs = std::filesystem;

namespace {

// The tests below loop over this table both to write language files and to check what was loaded,
// so a section missing here is tested by none of those loops.
constexpr TLensSection AllSections[] = {
    TLensSection::Main,      TLensSection::DAQList,     TLensSection::DataFile, TLensSection::Spread,
    TLensSection::Calculate, TLensSection::AlarmSpread, TLensSection::Graph,    TLensSection::DBConfig,
    TLensSection::DBList,    TLensSection::DBGrid,      TLensSection::DBGraph,  TLensSection::VerticalGraph};

// A program folder whose lang/ is a copy the test may change (the copy links the build's).
class TLanguageFolder {
public:
    // The link has to go first: fs::remove deletes the link itself and not the folder it points
    // to, while copying through it would write into the build's own files.
    TLanguageFolder() {
        fs::remove(fs::path(Folder.Path()) / "lang");
        fs::copy(fs::path(QV_BIN_DIR) / "lang", fs::path(Folder.Path()) / "lang",
                 fs::copy_options::recursive);
    }
    std::string Lang(const std::string& name) const { return Folder.Path() + "/lang/" + name; }
    TProgramCopy Folder;
};

// Only direct children that are elements count; comments and text do not. A null node has no
// children and gives 0.
size_t ElementCount(pugi::xml_node node) {
    size_t n = 0;
    for (const pugi::xml_node child : node.children())
        n += child.type() == pugi::node_element ? 1 : 0;
    return n;
}

} // namespace

// Reads each language file a second time with pugixml, so the expected counts come from the file
// itself and stay right when texts are added to a section.
TEST(LensShellLanguage, TheRealFilesFillTheTwelveSectionsInTheirOrder) {
    for (const char* language : {"English", "Korean"}) {
        TLanguageFolder folder;
        folder.Folder.WriteConfig(std::string("[Config]\nLanguage=") + language + "\n");
        const TClsLocals locals(folder.Folder.Path() + "/");
        ASSERT_TRUE(locals.Loaded()) << language;
        EXPECT_EQ(locals.Language(), language);
        pugi::xml_document document;
        ASSERT_TRUE(document.load_file(folder.Lang(std::string(language) + ".lang").c_str()));
        const pugi::xml_node product = document.document_element().child("QuorLens");
        for (const TLensSection section : AllSections) {
            const pugi::xml_node element = product.child(SectionName(section));
            // A missing element would count 0 and agree with an empty list in the next check, so
            // its presence is checked on its own.
            EXPECT_TRUE(element) << language << " has " << SectionName(section);
            EXPECT_EQ(size_t(locals.Section(section).count), ElementCount(element)) << SectionName(section);
        }
        EXPECT_GE(locals.GetMainList().count, 47) << "every text the main window names";
        // Addresses are compared: the getter has to return the same list object as Section, not an
        // equal copy.
        EXPECT_EQ(&locals.GetDBGridList(), &locals.Section(TLensSection::DBGrid));
    }
}

TEST(LensShellLanguage, EachSectionTakesItsOwnElementAndAMissingOneIsEmpty) {
    TLanguageFolder folder;
    folder.Folder.WriteConfig("[Config]\nLanguage=Probe\n");
    // A language of the test's own: every section holds its own name, DBGrid is missing.
    std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Language><local>Probe</local><QuorLens>";
    // For Main this writes T0 with the text Main, a comment, and X with the text second: two
    // elements, so the expected count is 2 and the comment must add nothing.
    for (const TLensSection section : AllSections)
        if (section != TLensSection::DBGrid)
            file += std::string("<") + SectionName(section) + "><T0>" + SectionName(section) +
                    "</T0><!-- a note -->" + "<X>second</X></" + SectionName(section) + ">";
    // The DBGrid outside QuorLens is a decoy: a search by name through the whole document would
    // find it and give one text where none is expected.
    file += "</QuorLens><DBGrid><T0>not inside QuorLens</T0></DBGrid></Language>";
    std::ofstream(folder.Lang("Probe.lang")) << file;
    const TClsLocals locals(folder.Folder.Path() + "/");
    ASSERT_TRUE(locals.Loaded());
    for (const TLensSection section : AllSections) {
        const TTList<std::string>& list = locals.Section(section);
        if (section == TLensSection::DBGrid) {
            EXPECT_EQ(list.count, 0);
            continue;
        }
        ASSERT_EQ(list.count, 2) << SectionName(section);
        EXPECT_EQ(list[0], SectionName(section));
        EXPECT_EQ(list[1], "second") << "the element names do not count, only their order";
    }
}

// Writes no config, so it relies on the one TProgramCopy provides selecting English; with another
// language the edited file would not be the one loaded.
TEST(LensShellLanguage, ACopyOfARealFileWithoutASectionLoadsTheOthers) {
    TLanguageFolder folder;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(folder.Lang("English.lang").c_str()));
    document.document_element().child("QuorLens").remove_child("Main");
    ASSERT_TRUE(document.save_file(folder.Lang("English.lang").c_str()));
    const TClsLocals locals(folder.Folder.Path() + "/");
    ASSERT_TRUE(locals.Loaded());
    EXPECT_EQ(locals.GetMainList().count, 0);
    // Index 18 is beyond the empty list and -1 lies before any list; TextAt answers both with a
    // null pointer, which a caller can tell from an empty text.
    EXPECT_EQ(TextAt(locals.GetMainList(), 18), nullptr);
    EXPECT_EQ(TextAt(locals.GetMainList(), -1), nullptr);
}

TEST(LensShellLanguage, ALanguageNoFileCarriesOrABrokenFileLeavesTheListsEmpty) {
    const struct {
        const char* What;
        const char* Ini;
        // Cuts English.lang off in the middle of a tag. The last two rows both do so: asking for
        // English then fails, while Korean still loads, so one unreadable file does not spoil the
        // others.
        bool BreakEnglish;
        bool Loaded;
        // The name is reported as configured even when nothing loads; without a Language key it is
        // eng.
        const char* Language;
    } cases[] = {
        {"no Language key: the default name eng", "[Config]\n", false, false, "eng"},
        {"a name no file carries", "[Config]\nLanguage=Klingon\n", false, false, "Klingon"},
        {"the named file is not XML", "[Config]\nLanguage=English\n", true, false, "English"},
        {"the other file is fine", "[Config]\nLanguage=Korean\n", true, true, "Korean"},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps the broken English.lang of one row out of the next.
        TLanguageFolder folder;
        folder.Folder.WriteConfig(c.Ini);
        if (c.BreakEnglish)
            std::ofstream(folder.Lang("English.lang"), std::ios::trunc)
                << "<Language><local>English</local><Quor";
        const TClsLocals locals(folder.Folder.Path() + "/");
        EXPECT_EQ(locals.Loaded(), c.Loaded) << c.What;
        EXPECT_EQ(locals.Language(), c.Language) << c.What;
        if (!c.Loaded) {
            for (const TLensSection section : AllSections)
                EXPECT_EQ(locals.Section(section).count, 0) << c.What;
        }
    }
}

TEST_F(LensShellMainWindow, WithoutTextsEveryControlKeepsItsDesignedCaption) {
    fs::remove(fs::path(Folder->Path()) / "lang");
    fs::copy(fs::path(QV_BIN_DIR) / "lang", fs::path(Folder->Path()) / "lang", fs::copy_options::recursive);
    // Main holds three texts only: the rest of the indices lie beyond its list.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file((Folder->Path() + "/lang/English.lang").c_str()));
    pugi::xml_node main = document.document_element().child("QuorLens").child("Main");
    // The last child may be a comment or text, which leaves the count as it is; the loop still
    // ends because each pass removes a node.
    while (ElementCount(main) > 3)
        main.remove_child(main.last_child());
    ASSERT_TRUE(document.save_file((Folder->Path() + "/lang/English.lang").c_str()));
    StartMain();
    EXPECT_EQ(Main->pgMainMenu->tabText(0).toStdString(), "File");
    EXPECT_EQ(Main->pgMainMenu->tabText(1).toStdString(), "Database") << "text 32 is missing";
    EXPECT_EQ(Main->btnNewProject->text().toStdString(), "새로하기");
    EXPECT_EQ(Main->pnlAnalSpace->windowTitle().toStdString(), "DAQ 스페이스");
    EXPECT_EQ(Main->windowTitle().toStdString(), "데이터 분석") << "the designed caption is the title";
    EXPECT_EQ(Main->frmWindows->vst->model()->headerData(0, Qt::Horizontal).toString().toStdString(),
              "윈도우");
    // After SetModified(0) the title carries the mark " - *" behind the designed caption, so the
    // argument 0 does not mean unchanged here.
    Main->SetModified(0);
    EXPECT_EQ(Main->windowTitle().toStdString(), "데이터 분석 - *");
}

TEST_F(LensShellMainWindow, InEnglishNoShownTextIsLeftInKorean) {
    StartMain();
    TLanguageWalk walk;
    walk.Widget(Main.get());
    // A walk that visited nothing would also find no Korean, so one text known to be shown has to
    // be found first.
    ASSERT_TRUE(walk.Holds(QStringLiteral("Graph"))) << "the trend chart's button takes its text";
    EXPECT_TRUE(walk.Hangul().empty()) << ShownList(walk.Hangul()).toStdString();
}

} // namespace lens

namespace lens {

// Every window of the program, its menus and the dialogs its commands open, with the sources of
// every kind loaded: in English no text is left in Korean.
TEST_F(LensShellMainWindow, InEnglishEveryWindowMenuAndDialogIsEnglish) {
    using namespace trendrig;
    TTempFolder files{"qv-lens-walk-"};
    const auto file = [&](const std::string& name) { return (files.path / name).string(); };
    StartMain();
    Main->resize(1280, 800);
    // The writers' results serve as the paths to open. host.csv has no writer call of its own; a
    // braced list is evaluated left to right, so the four writers have run before it is named.
    Main->OpenDataFiles({WriteHostLog(file("plant.qdf")), WriteRecorder(file("r160.lrd"), false),
                         WriteRecorder(file("r1600.lrd"), true), WriteH4ls(file("line.h4d")),
                         file("host.csv")});
    MakeSampleDatabase(file("plant.db"));
    {
        TDBModule module;
        module.Connection.Provider = "SQLite";
        module.Connection.Database = file("plant.db");
        module.Connect();
        module.GetTableList();
        module.OpenTable(0);
        ASSERT_TRUE(Main->frmDataFiles->OpenDBSource(module, nullptr));
        Main->frmDBList->SetDataList(Main->frmDataFiles->Sources.Entries());
    }
    TLanguageWalk walk;
    // The body stays blocked while its dialog is open, so the walk runs in the callback. A dialog
    // that never appears fails the test under the name given in what.
    const auto modal = [&](const char* what, const std::function<void()>& body) {
        EXPECT_TRUE(WithModal(body, [&](QWidget* window) { walk.Widget(window); })) << what;
    };
    // every channel of the channel list, selected
    const auto selectAll = [&](TLensTreeView* tree) {
        // Select adds to what is already selected, hence the clearing first; Rows widens each
        // index to its whole row.
        tree->selectionModel()->clearSelection();
        for (TTreeNode* node : static_cast<TNodeTreeModel*>(tree->model())->InTreeOrder())
            tree->selectionModel()->select(static_cast<TNodeTreeModel*>(tree->model())->IndexOf(node),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    selectAll(Main->frmDAQList->vst);

    // NewWindow returns a common type and static_cast checks nothing at run time, so each kind
    // must be paired with its own class; Graph and VerticalGraph share TfrmGraph.
    auto* spread = static_cast<TfrmSpread*>(Main->NewWindow(TWindowKind::Spread));
    spread->DropChannels(Main->frmDAQList->vst);
    auto* chart = static_cast<TfrmGraph*>(Main->NewWindow(TWindowKind::Graph));
    chart->AddChannels(Main->frmDAQList->vst);
    auto* vertical = static_cast<TfrmGraph*>(Main->NewWindow(TWindowKind::VerticalGraph));
    vertical->AddChannels(Main->frmDAQList->vst);
    auto* alarms = static_cast<TfrmAlarmSpread*>(Main->NewWindow(TWindowKind::AlarmSpread));
    alarms->DropChannels(Main->frmDAQList->vst);
    auto* statistic = static_cast<TfrmStatistic*>(Main->NewWindow(TWindowKind::Statistic));
    statistic->AddSelectedChannels(Main->frmDAQList->vst);
    auto* grid = static_cast<TfrmDBGrid*>(Main->NewWindow(TWindowKind::DBGrid));
    QApplication::processEvents();
    walk.Widget(Main.get());

    // the charts' dialogs
    for (TfrmGraph* c : {chart, vertical}) {
        modal("chart settings", [&] { c->SetCfgClick(); });
        c->SetCursorMode(2);
        c->SetBand(c->DataStart, c->DataEnd);
        modal("the statistics window's choice", [&] { c->DataCalculate2Click(); });
        c->PrintClick();
        // The preview is not modal: PrintClick returns while it is open, so it is walked directly
        // and closed by hand before the next chart.
        ASSERT_NE(c->PictureReportPreview(), nullptr);
        walk.Widget(c->PictureReportPreview());
        c->PictureReportPreview()->close();
    }
    // the tables' dialogs
    modal("user time format", [&] { spread->btnUserFormatClick(); });
    modal("spreadsheet print", [&] { spread->btnPrintClick(); });
    modal("alarm list print", [&] { alarms->btnPrintClick(); });
    modal("statistics report", [&] { statistic->N1Click(); });
    statistic->edtStart->setText(QStringLiteral("x"));
    modal("a range that is no number", [&] { statistic->btnRunClick(); });
    // the database windows
    modal("grid connection", [&] { grid->btnDBConfigClick(); });
    // Asking for this window brings up its settings dialog before NewWindow returns, so it needs
    // the modal wrapper; the window itself is walked in the next block.
    modal("database chart settings", [&] { Main->NewWindow(TWindowKind::DBGraph); });
    {
        auto* dbChart = new TfrmDBGraph(Box(0));
        dbChart->setLocals(Main->Locals->GetDBGraphList());
        walk.Widget(dbChart);
        delete dbChart;
    }
    // the main window's dialogs
    modal("database connection", [&] { Main->btnDBConnectClick(); });
    modal("work-space name", [&] { Main->btnAddScreenClick(); });
    const std::string project = file("walk.qlp");
    ASSERT_TRUE(Main->SaveProject(project));
    // Both handlers are set before btnOpenProjectClick, which blocks in its dialogs: first the
    // file dialog, then the question how to open the project.
    WhenModal(QString::fromLatin1(TfrmMain::OpenDialogName), [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        dialog->selectFile(QString::fromStdString(project));
        // QFileDialog declares accept as protected; through QDialog it is public, and the virtual
        // call still reaches the override.
        static_cast<QDialog*>(dialog)->accept();
    });
    // The rejected question leaves nothing else to check, so the flag proves that it appeared and
    // was walked.
    bool asked = false;
    WhenModal(QStringLiteral("frmProjectOpenMode"), [&](QWidget* modal) {
        asked = true;
        walk.Widget(modal);
        static_cast<QDialog*>(modal)->reject();
    });
    Main->btnOpenProjectClick();
    EXPECT_TRUE(asked);

    EXPECT_TRUE(walk.Hangul().empty()) << ShownList(walk.Hangul()).toStdString();
}

} // namespace lens
