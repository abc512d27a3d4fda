// The database grid window on real databases: an SQLite file made by the test (tables, Exec, the
// completion after ".", the syntax tree, Save as in four formats read back with Python, an export
// of a million rows cancelled through its progress dialog, the print-out rendered from PDF to text,
// scrolling a million rows), the layout round trip with a private PostgreSQL server for the
// password, and the window created by the main window and read back from a project.
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <unistd.h>

#include "ClsDBModule.h"
#include "ClsGridModel.h"
#include "ClsPasswordBox.h"
#include "ClsSqlTokens.h"
#include "ClsTableExport.h"
#include "FormDBGrid.h"
#include "FormLensPrevReport.h"
#include "FormReportGrid.h"
#include "LanguageWalk.h"
#include "LensDatabases.h"
#include "LensFixture.h"
#include "LensReports.h"
#include "common/CsvPython.h"
#include "common/FileDialogChoice.h"

namespace lens {
namespace fs = std::filesystem;

namespace {

// The sample database with "Wide": 4 columns, 24 rows, one cell holding a comma and quotes and
// one text beyond ASCII.
struct TGridDatabase {
    // Folder and Path are initialised before this body runs, so the file can be filled here. The
    // sample tables are made first and "Wide" is then added to the same file, which gives five
    // tables in all.
    TGridDatabase() {
        MakeSampleDatabase(Path);
        std::vector<std::string> sql{
            "CREATE TABLE \"Wide\" (\"id\" INTEGER, \"taken\" TEXT, \"level\" REAL, \"note\" TEXT)"};
        for (int i = 1; i <= 24; ++i)
            sql.push_back("INSERT INTO \"Wide\" VALUES (" + std::to_string(i) + ", '2026-03-14 08:" +
                          (i < 10 ? "0" : "") + std::to_string(i) + ":00', " + std::to_string(i) + ".5, '" +
                          (i == 3   ? "a, \"b\""
                           : i == 4 ? "Füllstand 수위"
                                    : "n" + std::to_string(i)) +
                          "')");
        SqliteExec(Path, sql);
    }
    // Folder must stay declared above Path, because Path's initialiser reads it and members are
    // initialised in the order of their declaration.
    TTempFolder Folder{"qv-lens-grid-"};
    std::string Path = (Folder.path / "grid.db").string();
};

// A million rows of four columns in a file of the case's own, copied from the build's cache (made
// there once).
void MakeMillion(const std::string& path) {
    // The statements also go into the cached file's name through StatementsKey, so both the key
    // and the file are made from one list. Row i holds i, i * 0.5 and "row i"; the scroll test
    // relies on this when it expects "row 1000000" in the last row.
    const std::vector<std::string> statements = {
        "CREATE TABLE \"t\" (\"id\" INTEGER, \"level\" REAL, \"note\" TEXT, \"taken\" TEXT)",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
        "INSERT INTO \"t\" SELECT i, i * 0.5, 'row ' || i, '2026-03-14' FROM n"};
    const std::string cached = CachedTestFile("grid-million-" + StatementsKey(statements) + ".db",
                                              [&](const std::string& made) { SqliteExec(made, statements); });
    // The case works on its copy and leaves the cached file as it is for the next one. Without an
    // overwrite option copy_file throws when the target exists, so path must name a new file.
    fs::copy_file(cached, path);
}

// The SQL is only set here and not run; running it is left to the window that gets the module.
// Callers pass *GridModule(...) straight to SetDBModule, so this module is destroyed at the end of
// that statement and the tests go on with the window's own DBModule.
std::unique_ptr<TDBModule> GridModule(const std::string& path, const std::string& sql) {
    auto module = std::make_unique<TDBModule>();
    module->Connection.Provider = "SQLite";
    module->Connection.Database = path;
    module->Connect();
    module->GetTableList();
    module->SQL = sql;
    return module;
}

// A second connection of its own reads the count, so the answer comes from the database file and
// not from what the grid's model holds. A failed query gives -1, which no expected count can
// equal.
int GridCountRows(const std::string& path, const std::string& table) {
    TDBModule module;
    module.Connection.Provider = "SQLite";
    module.Connection.Database = path;
    module.Connect();
    QSqlQuery query(module.Database());
    if (!query.exec(QString::fromStdString("SELECT COUNT(*) FROM \"" + table + "\"")) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// A grid window in a work-space box of its own, errors recorded instead of shown.
struct TGridWindow {
    TGridWindow() {
        Box.resize(900, 600);
        Window = new TfrmDBGrid(&Box);
        Window->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
    }
    // The window is deleted here while Box and Messages still exist, because its ShowMessage
    // handler writes to Messages through this. Deleting a child takes it off its parent in Qt, so
    // Box does not delete it a second time.
    ~TGridWindow() { delete Window; }
    QStringList Row(int row) const { return Window->TagSource->RowTexts(row); }
    int Rows() const { return Window->TagSource->rowCount(); }
    QStringList Tables() const {
        QStringList names;
        for (int i = 0; i < Window->cbxTable->count(); ++i)
            names.append(Window->cbxTable->itemText(i));
        return names;
    }
    QScrollArea Box;
    TfrmDBGrid* Window = nullptr;
    std::vector<std::string> Messages;
};

// Binary mode hands back the bytes as they were written, which the checks on CRLF, on a missing
// BOM and on pure ASCII depend on.
std::string GridFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Answers the grid's save dialog with a name.
void AnswerSave(const QString& name) {
    // This must be called before the action that opens the dialog, since a modal dialog blocks its
    // caller until it is closed. The name is captured by value because the handler runs after
    // AnswerSave has returned. The cast is unchecked and relies on the dialog's object name.
    WhenModal(QString::fromLatin1(TfrmDBGrid::SaveDialogName), [name](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        ChooseFile(dialog, name);
    });
}

// Two levels are read: each top item, then its children indented by two spaces, so one alias under
// the root gives "Tables", "  Alias = ( w )". Deeper items would not appear in the list.
QStringList TreeTexts(const QTreeWidget* tree) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree->topLevelItem(i);
        texts.append(top->text(0));
        for (int k = 0; k < top->childCount(); ++k)
            texts.append(QStringLiteral("  ") + top->child(k)->text(0));
    }
    return texts;
}

// The second number in statm is the resident size in pages. With pages of 4096 bytes the factor is
// 4, so 25600 pages give 102400 kB. If the file cannot be read the result is 0.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The last "-" sends the text to standard output, and -layout keeps the cells of a table row on
// one line, which the patterns in the print test need. If pdftotext cannot be started the text is
// empty and those checks fail.
QString PdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// ---- tables and statements

TEST(LensDbGridTable, ATableChoiceShowsItsRowsAndExecRunsTheEditorsStatement) {
    TGridDatabase db;
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    EXPECT_FALSE(w.Connected());
    EXPECT_EQ(w.cbxTable->count(), 0);
    EXPECT_EQ(grid.Rows(), 0);
    int modified = 0;
    // The counter is attached before the database, so the single change expected further down also
    // shows that connecting does not count as a modification while choosing a table does.
    w.OnModified = [&](int) { ++modified; };

    w.SetDBModule(*GridModule(db.Path, "SELECT * FROM \"A\""));
    EXPECT_TRUE(w.Connected());
    // The positions in this list are used as indexes below: 4 chooses "Wide" and 2 the table with
    // the odd name.
    EXPECT_EQ(grid.Tables(), (QStringList{"A", "AB", QString::fromLatin1(OddTableName), "Mixed", "Wide"}));
    EXPECT_EQ(w.cbxTable->currentIndex(), 0);
    ASSERT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.Row(1), (QStringList{"2", "two"}));

    w.cbxTable->setCurrentIndex(4);
    EXPECT_EQ(w.DBModule->SQL, "SELECT * FROM \"Wide\"");
    EXPECT_EQ(w.TagSource->Header(), (QStringList{"id", "taken", "level", "note"}));
    ASSERT_EQ(grid.Rows(), 24);
    EXPECT_EQ(grid.Row(2), (QStringList{"3", "2026-03-14 08:03:00", "3.5", "a, \"b\""}));
    EXPECT_EQ(modified, 1);
    w.cbxTable->setCurrentIndex(2);
    EXPECT_EQ(grid.Rows(), 1) << "a name with quotes and a dot is one quoted name";

    // Exec: nothing for an empty editor; else the text runs as it stands, the table choice stays.
    w.btnSQL->click();
    // isVisible is false as long as a parent is hidden, and this window has not been shown.
    // isVisibleTo asks whether the panel would appear once the window does, so the next line is
    // the one that really tests the button.
    EXPECT_TRUE(w.pnlSQL->isVisible() || !w.isVisible());
    EXPECT_TRUE(w.pnlSQL->isVisibleTo(&w));
    EXPECT_EQ(w.smmSQL->text().toStdString(), w.DBModule->SQL) << "the panel shows the current statement";
    // Blank text counts as an empty editor. The one row of the oddly named table is still there
    // afterwards, so the earlier result has not been cleared.
    w.smmSQL->setText(QStringLiteral("  \n"));
    w.btnSQLExecClick();
    EXPECT_EQ(grid.Rows(), 1);
    // The statement reads "A" while the box stays at index 2, so the table shown in the box need
    // not be the one the rows come from once Exec has been used.
    w.smmSQL->setText(QStringLiteral("SELECT \"name\" FROM \"A\" WHERE \"id\" = 2"));
    w.btnSQLExec->click();
    ASSERT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.Row(0), QStringList{"two"});
    EXPECT_EQ(w.cbxTable->currentIndex(), 2);
    // An INSERT has no result set, so the grid ends up with no rows while RowsAffected tells of
    // the one added. The count in the file goes from 2 to 3.
    w.smmSQL->setText(QStringLiteral("INSERT INTO \"A\" VALUES (3, 'three')"));
    w.btnSQLExecClick();
    EXPECT_EQ(GridCountRows(db.Path, "A"), 3) << "Exec runs what the user typed";
    EXPECT_EQ(grid.Rows(), 0);
    EXPECT_EQ(w.TagSource->RowsAffected(), 1);
    w.smmSQL->setText(QStringLiteral("SELECT nope FROM \"A\""));
    w.btnSQLExecClick();
    // Exactly one message by now also means that the blank text, the SELECT and the INSERT before
    // it reported nothing.
    ASSERT_EQ(grid.Messages.size(), 1u);
    EXPECT_NE(grid.Messages[0].find("no such column"), std::string::npos) << grid.Messages[0];
    w.btnSQL->click();
    EXPECT_FALSE(w.pnlSQL->isVisibleTo(&w));
}

TEST(LensDbGridTable, TheWindowWithItsSqlPanelOpen) {
    TGridDatabase db;
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    w.SetDBModule(*GridModule(db.Path, "SELECT * FROM \"Wide\""));
    w.setWindowTitle(QStringLiteral("Data Grid"));
    w.btnSQL->click();
    w.smmSQL->setText(
        QStringLiteral("SELECT w.\"id\", w.note /* the notes */ FROM \"Wide\" w WHERE w.level > 2.5"));
    // The analysis is called directly, so the tree is filled before the picture is taken.
    w.smmSQLFinishAnalysis();
    grid.Box.show();
    w.show();
    w.resize(860, 480);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid.Box));
    QCoreApplication::processEvents();
    const QImage shot = w.grab().toImage();
    EXPECT_TRUE(shot.save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_db_grid.png")));
    // A table with an alias is listed by the alias alone: "Wide" w gives one line for w and none
    // for the name.
    EXPECT_EQ(TreeTexts(w.stv), (QStringList{"Tables", "  Alias = ( w )"}));
}

// ---- completion and the syntax tree

TEST(LensDbGridCompletion, ADotAfterAnAliasOrATableInAnyCaseOffersItsFieldsAndNothingElseOffersAny) {
    TGridDatabase db;
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    const QStringList mixed{"*", "count", "level", "note", "taken"};
    const QStringList a{"*", "id", "name"};
    // The caret stands at the end of the first part: "SELECT m." has 9 characters, so the
    // completion is asked for at 9 with the FROM clause behind it. Aliases therefore have to be
    // found after the caret as well as before it.
    auto complete = [&](const QString& before, const QString& after = QString()) {
        w.smmSQL->setText(before + after);
        return w.CompletionAt(int(before.size()));
    };
    EXPECT_TRUE(complete("SELECT m.", " FROM \"Mixed\" m").Insert.isEmpty()) << "unconnected: nothing";
    w.SetDBModule(*GridModule(db.Path, "SELECT * FROM \"A\""));
    const struct {
        QString Before, After;
        QStringList Insert;
    } cases[] = {
        {"SELECT m.", " FROM \"Mixed\" m", mixed},
        {"SELECT x.", " FROM A a, Mixed AS x", mixed}, // the alias defined last
        {"SELECT a.", " FROM A a, Mixed AS x", a},     // and the first
        {"SELECT MIXED.", "", mixed},                  // a table in another letter case
        {"SELECT mixed.", " FROM \"Mixed\"", mixed},
        {"SELECT \"Mixed\".", "", mixed}, // a quoted name
        {"SELECT nope.", " FROM A", {}},  // neither alias nor table
        {"SELECT 'A'.", "", {}},          // a string is no name
        {"A.", "", {}},                   // the caret at 2
        {"SELECT A", "", {}},             // no dot
    };
    for (const auto& c : cases) {
        const TfrmDBGrid::TCompletion got = complete(c.Before, c.After);
        EXPECT_EQ(got.Insert, c.Insert) << c.Before.toStdString() << c.After.toStdString();
        if (!c.Insert.isEmpty()) {
            // Insert and Display are parallel lists: entry 0 is shown as <ALL> and inserted as *,
            // entry 1 is shown as a field name with "?" and an image number, which is how
            // QScintilla attaches an icon to an entry. value(1) gives an empty string where the
            // list is too short, so a wrong result fails the check without ending the program.
            EXPECT_EQ(got.Display.front(), "<ALL>");
            EXPECT_EQ(got.Display.value(1),
                      c.Insert.value(1) + QStringLiteral("?%1").arg(TfrmDBGrid::FieldImage));
        }
    }
    // Looking up the fields for all these texts has left the table with its two rows.
    EXPECT_EQ(GridCountRows(db.Path, "A"), 2);

    // Typed: the list opens after the dot, and a chosen entry is inserted.
    w.btnSQL->click();
    grid.Box.show();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid.Box));
    w.smmSQL->setText(QStringLiteral("SELECT m"));
    // Position 8 is right behind the m of "SELECT m", so the typed dot lands between the alias and
    // whatever follows.
    w.smmSQL->setCursorPosition(0, 8);
    w.smmSQL->setFocus();
    QTest::keyClick(w.smmSQL->viewport(), Qt::Key_Period);
    EXPECT_EQ(w.smmSQL->text(), "SELECT m.");
    ASSERT_TRUE(w.CompletionTimer->isActive()) << "the dot starts the completion's delay";
    // Waiting for the timer to stop makes the next check meaningful: before the delay is over no
    // list would be open in any case.
    ASSERT_TRUE(WaitUntil([&] { return !w.CompletionTimer->isActive(); }, 5000));
    EXPECT_FALSE(w.smmSQL->isListActive()) << "m is no alias of this text: no list";
    w.smmSQL->setText(QStringLiteral("SELECT m FROM \"Mixed\" m"));
    w.smmSQL->setCursorPosition(0, 8);
    // The last result is cleared so that the wait below cannot be satisfied by an older one.
    w.LastCompletion = {};
    QTest::keyClick(w.smmSQL->viewport(), Qt::Key_Period);
    ASSERT_TRUE(
        WaitUntil([&] { return w.smmSQL->isListActive() && !w.LastCompletion.Insert.isEmpty(); }, 5000));
    EXPECT_EQ(w.LastCompletion.Insert, mixed);
    // The list opens on its first entry, <ALL>. One step down reaches count, and Return inserts
    // that name behind the dot.
    QTest::keyClick(w.smmSQL->viewport(), Qt::Key_Down);
    QTest::keyClick(w.smmSQL->viewport(), Qt::Key_Return);
    EXPECT_EQ(w.smmSQL->text(), "SELECT m.count FROM \"Mixed\" m");
}

TEST(LensDbGridSyntaxTree, TheFromRangesListTablesOwnersRemoteTablesAndAliases) {
    const struct {
        QString Sql;
        QStringList Tree;
    } cases[] = {
        {"SELECT * FROM t", {"t"}},
        {"select * from owner.t", {"owner.t"}},
        {"SELECT * FROM owner.t@remotedb WHERE x = 1", {"owner.t@remotedb"}},
        {"SELECT * FROM owner@t", {"owner@t"}},
        {"SELECT * FROM t a", {"Alias = ( a )"}},
        {"SELECT * FROM t AS a, o.u, v b ORDER BY 1", {"Alias = ( a )", "o.u", "Alias = ( b )"}},
        {"SELECT * FROM t /* a comment */ , u", {"t", "u"}},
        {"SELECT * FROM t a JOIN u b ON a.k = b.k", {"Alias = ( a )", "Alias = ( b )"}},
        {"SELECT * FROM \"Odd name\" o", {"Alias = ( o )"}},
        {"SELECT * FROM t LIMIT 5", {"t"}},
        {"SELECT 1", {}},
        {"SELECT * FROM a WHERE k IN (SELECT k FROM b c)", {"a", "Alias = ( c )"}},
    };
    // One window serves all the cases, so each analysis must replace the tree of the one before;
    // entries left over would show up as extra lines.
    TGridWindow grid;
    for (const auto& c : cases) {
        grid.Window->smmSQL->setText(c.Sql);
        grid.Window->smmSQLFinishAnalysis();
        // The root is expected even where nothing was found: "SELECT 1" gives a tree of "Tables"
        // alone.
        QStringList expected{"Tables"};
        for (const QString& line : c.Tree)
            expected.append(QStringLiteral("  ") + line);
        EXPECT_EQ(TreeTexts(grid.Window->stv), expected) << c.Sql.toStdString();
    }
    // The tokens by the editor's rules.
    const std::vector<TSqlToken> tokens =
        TokenizeSql(QStringLiteral("select \"a b\" from t1 where x>=1.5e3 /* c"));
    std::vector<TSqlTokenKind> kinds;
    for (const TSqlToken& t : tokens)
        kinds.push_back(t.Kind);
    using K = TSqlTokenKind;
    // White space yields no token and ">=" is a single symbol. Keywords are Section, a name in
    // double quotes is String, and the comment that is never closed runs to the end of the text as
    // one token. That makes nine tokens for this line.
    EXPECT_EQ(kinds, (std::vector<K>{K::Section, K::String, K::Section, K::Identifier, K::Section,
                                     K::Identifier, K::Symbol, K::Float, K::Comment}));
    EXPECT_TRUE(InFromRangeAfterName(AnalyseSql(QStringLiteral("SELECT * FROM tab")), 17));
    EXPECT_FALSE(InFromRangeAfterName(AnalyseSql(QStringLiteral("SELECT tab FROM x")), 10));
}

// ---- Save as and print

TEST(LensDbGridSave, TheFourFormatsWithTheExtensionRuleAndACellWithACommaKeptForAReader) {
    TGridDatabase db;
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    w.SetDBModule(*GridModule(db.Path, "SELECT * FROM \"Wide\""));
    ASSERT_EQ(grid.Rows(), 24);
    const QString kept = QStringLiteral(QV_KEPT_DIR "/lens-report");
    QDir().mkpath(kept);
    // The menu's order is the format number: 0 txt, 1 csv, 2 html, 3 rtf. The loop uses the same
    // number for the menu item and for TableFormatRow, so the two orders have to stay in step.
    const QList<QAction*> items = w.PopupMenu1->actions();
    ASSERT_EQ(items.size(), 4);
    const char* names[] = {"*.txt", "*.csv", "*.html", "*.rtf"};
    for (int tag = 0; tag < 4; ++tag) {
        EXPECT_EQ(items[tag]->text(), names[tag]);
        // The folder outlives the run, so a file from an earlier one is removed first; otherwise
        // it could satisfy the exists checks below although nothing was written.
        QFile::remove(kept + QStringLiteral("/grid") + TableFormatRow(tag).Extension);
        AnswerSave(kept + QStringLiteral("/grid")); // no extension: the format's is appended
        items[tag]->trigger();
    }
    EXPECT_TRUE(grid.Messages.empty()) << grid.Messages.front();
    const fs::path folder = kept.toStdString();
    for (const char* name : {"grid.txt", "grid.csv", "grid.html", "grid.rtf"})
        ASSERT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_FALSE(fs::exists(folder / "grid"));

    // Both files are read back by an independent reader with their own delimiter. The 25 lines are
    // the header and 24 rows, and the comma inside a cell must not split it in either format.
    for (const auto& [name, delimiter] : {std::pair{"grid.csv", ','}, std::pair{"grid.txt", '\t'}}) {
        const TCsvRows rows = ReadCsvWithPython(folder / name, delimiter);
        ASSERT_TRUE(rows.Ok) << rows.Problem;
        ASSERT_EQ(rows.Rows.size(), 25u) << name;
        EXPECT_EQ(rows.Rows[0], (std::vector<std::string>{"id", "taken", "level", "note"}));
        EXPECT_EQ(rows.Rows[3], (std::vector<std::string>{"3", "2026-03-14 08:03:00", "3.5", "a, \"b\""}))
            << name;
        EXPECT_EQ(rows.Rows[4][3], "Füllstand 수위");
        EXPECT_EQ(rows.Rows[24][0], "24");
    }
    const std::string csv = GridFileText(folder / "grid.csv");
    EXPECT_NE(csv.find("\"a, \"\"b\"\"\""), std::string::npos) << "quoted, quotes doubled";
    // rfind with position 0 can only match at the very start, so this is a test for "begins with".
    // Three BOM bytes ahead of the header would make it fail, as would a line end other than CRLF.
    EXPECT_NE(csv.rfind("id,taken,level,note\r\n", 0), std::string::npos) << "no BOM";
    const std::string html = GridFileText(folder / "grid.html");
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<td>a, &quot;b&quot;</td>"), std::string::npos);
    EXPECT_NE(html.find("Füllstand 수위"), std::string::npos);
    const QString cells = HtmlReportTexts(QString::fromStdString((folder / "grid.html").string()));
    EXPECT_TRUE(cells.contains("\nid\ntaken\nlevel\nnote\n1\n")) << cells.left(300).toStdString();
    const std::string rtf = GridFileText(folder / "grid.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("a, \"b\""), std::string::npos);
    EXPECT_NE(rtf.find("F\\u252?llstand \\u-15848?\\u-14588?"), std::string::npos) << "beyond ASCII as \\u";
    for (char c : rtf)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is ASCII";

    // A name with an extension keeps it.
    AnswerSave(kept + QStringLiteral("/grid_copy.dat"));
    items[1]->trigger();
    EXPECT_TRUE(fs::exists(folder / "grid_copy.dat"));
    // The copy was needed only for the check above and is not meant to stay among the kept files.
    fs::remove(folder / "grid_copy.dat");
    // Only the last part of the path counts: the dot in the folder a.b is no extension, so .rtf is
    // appended. In the next line the name already has one, and it stays .csv although the format
    // is HTML.
    EXPECT_EQ(WithFormatExtension(QStringLiteral("/x/a.b/name"), TTableFormat::Rtf), "/x/a.b/name.rtf");
    EXPECT_EQ(WithFormatExtension(QStringLiteral("/x/name.csv"), TTableFormat::Html), "/x/name.csv");
    EXPECT_STREQ(TableFormatRow(2).Filter, "HTML File(*.html)|*.html");

    // A folder that cannot be written is reported and nothing is left.
    const TExportOutcome failed = w.SaveRows(QStringLiteral("/proc/qv-no/grid.csv"), TTableFormat::Csv);
    EXPECT_FALSE(failed.Written);
    // The failed export accounts for the one message, so the five exports before it reported
    // nothing.
    EXPECT_EQ(grid.Messages.size(), 1u);
}

TEST(LensDbGridSave, AMillionRowsShowTheProgressWhoseCancelLeavesNoFileAndTheEarlierOneAsItWas) {
    TTempFolder folder("qv-lens-grid-");
    const std::string path = (folder.path / "million.db").string();
    MakeMillion(path);
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    w.SetDBModule(*GridModule(path, "SELECT * FROM \"t\""));
    ASSERT_EQ(grid.Rows(), 1000000);
    grid.Box.show();
    w.show();
    const fs::path target = folder.path / "rows.csv";
    // The stream is a temporary and is closed at the end of this statement, so its text is on disk
    // before the export starts.
    std::ofstream(target) << "the earlier file\n";
    bool shown = false;
    int cancelledAt = -1;
    // The handler is set before SaveRows, which does not return until the export has ended. It
    // runs while rows are still being written, and the results are kept in variables of the test
    // so they can be checked afterwards.
    WhenModal(QString::fromLatin1(TfrmDBGrid::ProgressName), [&](QWidget* modal) {
        auto* progress = static_cast<QProgressDialog*>(modal);
        shown = progress->isVisible();
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), "Cancel");
        cancelledAt = progress->value();
        cancel->click();
    });
    const TExportOutcome outcome = w.SaveRows(QString::fromStdString(target.string()), TTableFormat::Csv);
    EXPECT_TRUE(shown) << "the progress dialog shows for a large grid";
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_FALSE(outcome.Written);
    // The value is still -1 if the dialog never came up and 0 if Cancel came before any progress.
    // Only above 0 does the case prove that an export under way was stopped.
    ASSERT_GT(cancelledAt, 0);
    EXPECT_LE(outcome.Rows - cancelledAt, ProgressStep) << "the export ends at the next step after Cancel";
    EXPECT_LT(outcome.Rows, 1000000);
    EXPECT_EQ(GridFileText(target), "the earlier file\n");
    // The two entries are million.db and rows.csv; a partly written file beside the target would
    // be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2)
        << "no temporary file is left";
    EXPECT_TRUE(grid.Messages.empty());
}

TEST(LensDbGridPrint, PrintHandsTheReportTheGridsRows) {
    TGridDatabase db;
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    w.SetDBModule(*GridModule(db.Path, "SELECT \"id\", \"note\" FROM \"Wide\""));
    TTempFolder folder("qv-lens-grid-");
    const QString pdf = QString::fromStdString((folder.path / "print.pdf").string());
    int pages = 0;
    WhenModal(QStringLiteral("frmPrevReport"), [&](QWidget* modal) {
        auto* preview = static_cast<TfrmPrevReport*>(modal);
        // The page count and the page label are read only once the preview's timer has stopped.
        ASSERT_TRUE(WaitUntil([&] { return !preview->TimerPrev->isActive(); }));
        pages = preview->QRPreview1->pageCount();
        EXPECT_EQ(preview->actPage->text(), QStringLiteral("Page : 1/%1").arg(pages));
        // The output is turned to a PDF file before printing is started, so the job ends up in the
        // test's folder and not at a printer. Escape then closes the preview, which lets the click
        // on Print return.
        preview->Report->Printer()->setOutputFormat(QPrinter::PdfFormat);
        preview->Report->Printer()->setOutputFileName(pdf);
        preview->actPrintExecute();
        QTest::keyClick(preview, Qt::Key_Escape);
    });
    w.btnPrint->click();
    // pages is set inside the handler, so it would still be 0 had the preview not opened.
    EXPECT_EQ(pages, 1);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QRegularExpression("id\\s+note"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("3\\s+a, \"b\""))) << "a cell with a comma stays whole";
    EXPECT_TRUE(text.contains(QRegularExpression("24\\s+n24")));
    EXPECT_TRUE(text.contains("Data Analysis"));
}

// ---- scrolling

TEST(LensDbGridScroll, AMillionRowsScrollEndToEndInBoundedMemory) {
    TTempFolder folder("qv-lens-grid-");
    const std::string path = (folder.path / "million.db").string();
    MakeMillion(path);
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    grid.Box.show();
    w.show();
    w.resize(800, 500);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid.Box));
    // The base value is taken with the window already on screen and before the data is attached,
    // so the growth measured at the end covers the model and the scrolling but not the window
    // itself.
    const long before = ResidentKb();
    w.SetDBModule(*GridModule(path, "SELECT * FROM \"t\""));
    ASSERT_TRUE(w.TagSource->Paged());
    ASSERT_EQ(grid.Rows(), 1000000) << "the count is known up front";
    QScrollBar* bar = w.LMDDBGrid1->verticalScrollBar();
    // The bar counts rows and not pixels, so its maximum is a million less about one page. It also
    // has to be at least 100 for the stride below to be more than zero, without which the loop
    // would not end.
    ASSERT_GT(bar->maximum(), 900000);
    // Page by page over the first rows, then in long strides to the end, then back to the top.
    for (int i = 0; i < 200; ++i) {
        bar->setValue(bar->value() + bar->pageStep());
        // repaint draws at once. With update, many moves of the bar could be merged into one
        // drawing and most pages would not be read at all.
        w.LMDDBGrid1->viewport()->repaint();
    }
    const int stride = bar->maximum() / 100;
    // setValue stops at the maximum, so the last stride lands exactly on the end even where the
    // strides do not divide the range evenly.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + stride);
        w.LMDDBGrid1->viewport()->repaint();
    }
    const QModelIndex last = w.TagSource->index(999999, 2);
    EXPECT_EQ(w.TagSource->data(last).toString(), "row 1000000");
    // Reading the cell proves only that the model can deliver it; this shows that the view has
    // really arrived at the last row.
    EXPECT_TRUE(w.LMDDBGrid1->viewport()->rect().intersects(w.LMDDBGrid1->visualRect(last)));
    bar->setValue(0);
    w.LMDDBGrid1->viewport()->repaint();
    EXPECT_EQ(w.TagSource->data(w.TagSource->index(0, 0)).toString(), "1");
    // The peak over the whole run is compared, not the number of blocks held now, so a surplus in
    // the middle of the scrolling would be noticed too.
    EXPECT_LE(w.TagSource->MostKeptBlocks(), TGridModel::KeptBlocks);
    EXPECT_TRUE(w.TagSource->ReadError().isEmpty()) << w.TagSource->ReadError().toStdString();
    // A million rows of these four columns held at once would take far more than this.
    EXPECT_LT(ResidentKb() - before, 96 * 1024)
        << "resident memory grew by " << ResidentKb() - before << " kB";
}

// ---- the layout

TEST(LensDbGridLayout, AnUnconnectedWindowWritesTheDesignProviderAndAnEmptySqlStaysUnconnected) {
    TGridDatabase db;
    TTempFolder config("qv-lens-grid-");
    // The configuration folder is moved into the test's own, so the case does not depend on the
    // user's settings or change them.
    TEnvScope home("XDG_CONFIG_HOME", (config.path / "config").string());
    pugi::xml_document doc;
    {
        TGridWindow grid;
        grid.Window->setWindowTitle(QStringLiteral("Grid 1"));
        grid.Window->Tag = 7;
        grid.Window->SaveLayout(doc.append_child("UI"));
    }
    const pugi::xml_node ui = doc.child("UI");
    std::vector<std::string> order;
    for (pugi::xml_node child : ui.children())
        order.emplace_back(child.name());
    EXPECT_EQ(order, (std::vector<std::string>{"ID", "Caption", "Align", "Height", "Width", "Left", "Top",
                                               "Tag", "Table", "DataModule"}));
    EXPECT_STREQ(ui.child("ID").text().get(), "3");
    EXPECT_STREQ(ui.child("Caption").text().get(), "Grid 1");
    EXPECT_STREQ(ui.child("Tag").text().get(), "7");
    // No table is chosen in an unconnected window, and the box's index of -1 is written as it is.
    EXPECT_STREQ(ui.child("Table").text().get(), "-1");
    const pugi::xml_node data = ui.child("DataModule");
    EXPECT_STREQ(data.attribute("ProviderName").value(), "Access");
    EXPECT_STREQ(data.attribute("Port").value(), "0");
    for (const char* empty : {"Server", "Username", "Password", "Database", "SQL"}) {
        // Both checks are needed: pugixml returns "" for a missing attribute as well, so only the
        // test on the attribute itself tells "written but empty" from "not written".
        EXPECT_FALSE(data.attribute(empty).empty()) << empty << " is written";
        EXPECT_STREQ(data.attribute(empty).value(), "") << empty;
    }

    // A reachable database without a statement: the window stays unconnected.
    pugi::xml_node copy = doc.append_copy(ui);
    copy.child("DataModule").attribute("ProviderName").set_value("SQLite");
    copy.child("DataModule").attribute("Database").set_value(db.Path.c_str());
    copy.child("Height").text().set("not a number");
    TGridWindow loaded;
    loaded.Window->LoadLayout(copy, nullptr, false);
    EXPECT_FALSE(loaded.Window->Connected());
    EXPECT_EQ(loaded.Window->cbxTable->count(), 0);
    EXPECT_EQ(loaded.Window->windowTitle(), "Grid 1");
    EXPECT_EQ(loaded.Window->ClientGeometry().height(), 300) << "the default of a height that is no number";
    EXPECT_TRUE(loaded.Messages.empty());
    pugi::xml_document again;
    loaded.Window->SaveLayout(again.append_child("UI"));
    // Although no connection was made, the database path from the file is written back. Opening
    // and saving a project must not lose the settings of a grid that could not connect.
    EXPECT_STREQ(again.child("UI").child("DataModule").attribute("Database").value(), db.Path.c_str())
        << "the stored settings survive the next save";
}

TEST(LensDbGridLayout, AStoredSelectRunsAtLoadAnyOtherStatementGoesToTheEditorUnrun) {
    TGridDatabase db;
    // The returned node is a handle into doc, so doc has to outlive it; that is why each caller
    // passes a document of its own by reference.
    auto layout = [&](pugi::xml_document& doc, const std::string& sql, int table) {
        pugi::xml_node ui = doc.append_child("UI");
        ui.append_child("ID").text().set("3");
        ui.append_child("Caption").text().set("Grid");
        ui.append_child("Table").text().set(table);
        pugi::xml_node data = ui.append_child("DataModule");
        data.append_attribute("ProviderName").set_value("SQLite");
        data.append_attribute("Server").set_value("");
        data.append_attribute("Port").set_value(0);
        data.append_attribute("Username").set_value("");
        data.append_attribute("Password").set_value("");
        data.append_attribute("Database").set_value(db.Path.c_str());
        data.append_attribute("SQL").set_value(sql.c_str());
        return ui;
    };
    {
        pugi::xml_document doc;
        TGridWindow grid;
        // Table 3 is "Mixed" in the list A, AB, the odd name, Mixed, Wide, so the stored index and
        // the stored statement agree here.
        grid.Window->LoadLayout(layout(doc, "SELECT * FROM \"Mixed\"", 3), nullptr, false);
        EXPECT_TRUE(grid.Window->Connected());
        EXPECT_EQ(grid.Rows(), 2);
        EXPECT_EQ(grid.Window->cbxTable->currentText(), "Mixed");
        pugi::xml_document saved;
        grid.Window->SaveLayout(saved.append_child("UI"));
        EXPECT_STREQ(saved.child("UI").child("Table").text().get(), "3");
        EXPECT_STREQ(saved.child("UI").child("DataModule").attribute("SQL").value(),
                     "SELECT * FROM \"Mixed\"");
    }
    // The third text begins with SELECT but has a second statement behind it, so looking at the
    // first word is not enough to decide what may run. Had a text been run, "A" would hold 3 rows
    // after the INSERT and none after either DELETE; 2 means that it was not.
    for (const std::string sql : {"INSERT INTO \"A\" VALUES (9, 'nine')", "DELETE FROM \"A\"",
                                  "SELECT * FROM \"A\"; DELETE FROM \"A\""}) {
        pugi::xml_document doc;
        TGridWindow grid;
        grid.Window->LoadLayout(layout(doc, sql, 0), nullptr, false);
        EXPECT_EQ(GridCountRows(db.Path, "A"), 2) << sql << " ran at load";
        EXPECT_TRUE(grid.Window->Connected());
        EXPECT_EQ(grid.Rows(), 0);
        EXPECT_EQ(grid.Window->smmSQL->text().toStdString(), sql) << "back in the editor";
        // The table dialog does not run it again either.
        WhenModal(QString::fromLatin1(TfrmDBGrid::DBConfigName),
                  [](QWidget* d) { static_cast<QDialog*>(d)->reject(); });
        // The dialog is opened and turned down by the handler set just above, so the call returns
        // with nothing chosen and the statement must still not have been run.
        grid.Window->btnDBConfigClick();
        EXPECT_EQ(GridCountRows(db.Path, "A"), 2) << sql << " ran by the dialog";
        EXPECT_TRUE(grid.Messages.empty()) << grid.Messages.front();
    }
    // A file that is not there: unconnected and reported, the settings kept.
    pugi::xml_document doc;
    pugi::xml_node ui = layout(doc, "SELECT * FROM \"A\"", 0);
    const std::string missing = db.Path + ".missing";
    ui.child("DataModule").attribute("Database").set_value(missing.c_str());
    TGridWindow grid;
    grid.Window->LoadLayout(ui, nullptr, false);
    EXPECT_FALSE(grid.Window->Connected());
    EXPECT_EQ(grid.Messages.size(), 1u);
    // SQLite by default creates a database file that does not exist, so a plain attempt to open it
    // could leave an empty one behind.
    EXPECT_FALSE(fs::exists(missing));
}

TEST(LensDbGridLayout,
     APlainPasswordConnectsAndIsProtectedAtTheNextSaveAndATableWithoutFieldsCompletesNothing) {
    TPostgresServer server;
    ASSERT_TRUE(server.Running()) << server.Error();
    std::string error;
    // The role and the database come first, in a call of their own, because the next call has to
    // connect to griddb.
    ASSERT_TRUE(server.Exec(
        "postgres",
        {"CREATE ROLE lens_grid LOGIN PASSWORD 'Grid-Pw;4711'", "CREATE DATABASE griddb OWNER lens_grid"},
        &error))
        << error;
    // SET ROLE makes lens_grid the owner of the tables, so the grid's login may read them.
    // PostgreSQL accepts a table without columns, which SQLite does not, and the last check of
    // this case needs one.
    ASSERT_TRUE(
        server.Exec("griddb",
                    {"SET ROLE lens_grid", "CREATE TABLE levels (id int4, level float8, note text)",
                     "INSERT INTO levels VALUES (1, 0.5, 'a'), (2, 1.5, 'b')", "CREATE TABLE nofields ()"},
                    &error))
        << error;
    TTempFolder config("qv-lens-grid-");
    TEnvScope home("XDG_CONFIG_HOME", (config.path / "config").string());
    pugi::xml_document doc;
    pugi::xml_node ui = doc.append_child("UI");
    ui.append_child("ID").text().set("3");
    ui.append_child("Caption").text().set("Levels");
    ui.append_child("Table").text().set(0);
    pugi::xml_node data = ui.append_child("DataModule");
    data.append_attribute("ProviderName").set_value("PostgreSQL");
    data.append_attribute("Server").set_value("127.0.0.1");
    data.append_attribute("Port").set_value(server.Port());
    data.append_attribute("Username").set_value("lens_grid");
    data.append_attribute("Password").set_value("Grid-Pw;4711"); // an older file's plain text
    data.append_attribute("Database").set_value("griddb");
    data.append_attribute("SQL").set_value("SELECT * FROM \"levels\"");
    TGridWindow grid;
    TfrmDBGrid& w = *grid.Window;
    w.LoadLayout(ui, nullptr, false);
    ASSERT_TRUE(w.Connected()) << (grid.Messages.empty() ? "" : grid.Messages.front());
    ASSERT_EQ(grid.Rows(), 2);
    EXPECT_EQ(grid.Row(1), (QStringList{"2", "1.5", "b"}));

    pugi::xml_document saved;
    w.SaveLayout(saved.append_child("UI"));
    const std::string stored = saved.child("UI").child("DataModule").attribute("Password").value();
    EXPECT_EQ(stored.find("Grid-Pw"), std::string::npos) << "never in the clear";
    std::string password;
    // The stored text must be recognised as protected and also turn back into the same password;
    // checking only that the plain text is gone would pass for a password that was lost.
    EXPECT_EQ(ReadStoredPassword(stored, password, &error), TStoredPassword::Protected);
    EXPECT_EQ(password, "Grid-Pw;4711");
    // A second window loads what the first one saved, so the protected form is shown to connect as
    // the plain one did.
    TGridWindow reopened;
    reopened.Window->LoadLayout(saved.child("UI"), nullptr, false);
    EXPECT_TRUE(reopened.Window->Connected());
    EXPECT_EQ(reopened.Rows(), 2);

    // Completion over the server: the fields of a table, nothing for one without fields.
    w.smmSQL->setText(QStringLiteral("SELECT LEVELS."));
    // 14 is the end of "SELECT LEVELS.", right behind the dot. The table was created as levels, so
    // the name is matched without regard to case on this server too.
    EXPECT_EQ(w.CompletionAt(14).Insert, (QStringList{"*", "id", "level", "note"}));
    w.smmSQL->setText(QStringLiteral("SELECT n. FROM nofields n"));
    const TfrmDBGrid::TCompletion none = w.CompletionAt(9);
    EXPECT_TRUE(none.Insert.isEmpty());
    EXPECT_TRUE(none.Display.isEmpty()) << "no <ALL> without fields";
}

// ---- created by the main window, read back from a project

class LensDbGridMain : public LensShellFixture {};

TEST_F(LensDbGridMain, TheMainWindowCreatesTheGridWithItsTextsAndAProjectBringsItBack) {
    TGridDatabase db;
    // The variable is set before StartMain, so the main window already starts with the test's
    // configuration folder.
    TEnvScope home("XDG_CONFIG_HOME", (db.Folder.path / "config").string());
    StartMain();
    std::vector<std::string> errors;
    Main->ShowError = [&](const std::string& text) { errors.push_back(text); };
    EXPECT_FALSE(Main->btnDBGrid->isEnabled()) << "the command waits for a database source";
    // The window is made by a direct call, because the button for it is disabled at this point.
    ASSERT_NE(Main->NewWindow(TWindowKind::DBGrid), nullptr);
    ASSERT_EQ(Main->Session.Windows.count, 1);
    auto* grid = dynamic_cast<TfrmDBGrid*>(Main->Session.Windows[0]);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->windowTitle(), "Data Grid");
    EXPECT_EQ(grid->btnSQL->text(), "SQL Script");
    EXPECT_EQ(grid->btnSQLExec->text(), "Exec");
    EXPECT_EQ(grid->btnPrint->text(), "Print");
    EXPECT_EQ(grid->LMDSpeedButton1->text(), "Save as");
    EXPECT_EQ(grid->btnDBConfig->text(), "Table / Fields");
    // The SQL panel is opened for the walk over the texts and closed again after it.
    grid->btnSQL->click();
    TLanguageWalk walk;
    walk.Widget(grid);
    walk.Menu(grid->PopupMenu1, QStringLiteral("frmDBGrid/PopupMenu1"));
    // Finding "*.rtf" proves that the walk reached the menu; without that, an empty list of Hangul
    // texts could simply mean that nothing had been read.
    EXPECT_TRUE(walk.Holds(QStringLiteral("*.rtf")));
    EXPECT_TRUE(walk.Hangul().empty()) << ShownList(walk.Hangul()).toStdString();
    grid->btnSQL->click();
    std::vector<std::string> messages;
    grid->ShowMessage = [&](const std::string& text) { messages.push_back(text); };
    grid->SetDBModule(*GridModule(db.Path, "SELECT * FROM \"Wide\""));
    // The title differs from the default "Data Grid", so finding it again after the project is
    // opened shows that it came from the file.
    grid->setWindowTitle(QStringLiteral("Wide rows"));
    const std::string project = (db.Folder.path / "grid.qlp").string();
    ASSERT_TRUE(Main->SaveProject(project)) << (errors.empty() ? "" : errors.front());
    Main->Session.SetSaved(project);
    ASSERT_TRUE(Main->OpenProject(project, false)) << (errors.empty() ? "" : errors.front());
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(Main->Session.Windows.count, 1);
    // The window is fetched anew from the session, since opening the project replaces the windows.
    // The count of 1 above shows that the old grid is not kept beside the new one, so grid must
    // not be used from here on.
    auto* back = dynamic_cast<TfrmDBGrid*>(Main->Session.Windows[0]);
    ASSERT_NE(back, nullptr) << "ID 3 is the database grid";
    EXPECT_EQ(back->windowTitle(), "Wide rows");
    EXPECT_TRUE(back->Connected());
    EXPECT_EQ(back->TagSource->rowCount(), 24);
    EXPECT_EQ(back->cbxTable->currentText(), "Wide");
    // Loading connects, runs the SELECT and sets the table box; none of this may mark the project
    // as changed.
    EXPECT_FALSE(Main->Session.Modified());
}

} // namespace lens
