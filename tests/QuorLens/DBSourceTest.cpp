// Database sources on real databases: the SQL texts the program makes or copies, the connection
// module and the connection dialog on an SQLite file made by the test, the ODBC path through the
// SQLite ODBC driver with a data-source file of the test's own, the protected passwords, the
// database sources of the file list, the database list and the field picker, and their pictures.
#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "ClsDBListCells.h"
#include "ClsDBChartRows.h"
#include "ClsDBModule.h"
#include "ClsLensTreeView.h"
#include "ClsOdbcNames.h"
#include "ClsPasswordBox.h"
#include "ClsSqlText.h"
#include "FormDBConfig.h"
#include "FormDBList.h"
#include "FormDBTagList.h"
#include "FormDataFiles.h"
#include "LensDatabases.h"
#include "LensFixture.h"

namespace lens {
namespace fs = std::filesystem;

namespace {

struct TDatabaseFolder {
    // An empty name gives the folder itself with a separator at the end, which some cases use as a
    // path that is no file.
    std::string Path(const std::string& name) const { return (Folder.path / name).string(); }
    std::string Sample(const std::string& name = "sample.db") const {
        // The file is made on the first call for a name. Later calls return the same path with
        // whatever the case has changed in it since, so two calls with one name mean one database.
        const std::string path = Path(name);
        if (!fs::exists(path))
            MakeSampleDatabase(path);
        return path;
    }
    TTempFolder Folder{"qv-lens-db-"};
};

// The count is read over a connection of its own, so it shows what is stored in the file and not
// what a module under test believes. It stays -1 when the file cannot be opened or the table is
// missing, which keeps a dropped table apart from an empty one.
int CountRows(const std::string& path, const std::string& table) {
    int rows = -1;
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase is called; Qt warns about a connection still in use otherwise. The fixed
        // connection name can be reused because it is removed at the end of every call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lens-count"));
        db.setDatabaseName(QString::fromStdString(path));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QString::fromStdString("SELECT COUNT(*) FROM " +
                                                  QuoteIdentifier(table, TQuoteRule::DoubleQuotes))) &&
                query.next())
                rows = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lens-count"));
    return rows;
}

// The table list is read after the connection is made, and no table is opened yet. A failed
// connection leaves by the exception of Connect.
std::unique_ptr<TDBModule> SqliteModule(const std::string& path) {
    auto module = std::make_unique<TDBModule>();
    module->Connection.Provider = "SQLite";
    module->Connection.Database = path;
    module->Connect();
    module->GetTableList();
    return module;
}

std::vector<std::string> Names(const std::vector<TDBField>& fields) {
    std::vector<std::string> names;
    for (const TDBField& f : fields)
        names.push_back(f.Name);
    return names;
}

// The dialog on the sample file, past OK on page 0.
void ConnectDialog(TfrmDBConfig& dialog, const std::string& path) {
    // The provider is set before the path because a change of provider empties the database edit.
    // On a new dialog, which starts on SQLite, the index does not change and nothing is emptied.
    dialog.cbbDBProvider->setCurrentIndex(ProviderIndex("SQLite"));
    dialog.edtDatabase->setText(QString::fromStdString(path));
    // Nothing is checked here, so a caller that needs the second page has to test PageControl or
    // the status itself.
    dialog.btnOk->click();
}

void ChooseTable(TfrmDBConfig& dialog, const std::string& table) {
    const int index = dialog.cbbTableList->findText(QString::fromStdString(table));
    // A failure here leaves this helper but not the calling test, which then goes on with the
    // table chosen before.
    ASSERT_GE(index, 0) << table;
    dialog.cbbTableList->setCurrentIndex(index);
    // The handler is called directly after the index change, so the field list is filled for this
    // table before the caller reads it.
    dialog.cbbTableListChange();
}

// The vector needs at least one entry for each row of the field list, for example four for Mixed,
// because the index is not checked.
void Tick(TfrmDBConfig& dialog, const std::vector<bool>& ticks) {
    for (int i = 0; i < dialog.vstFields->topLevelItemCount(); ++i)
        dialog.vstFields->topLevelItem(i)->setCheckState(0, ticks[size_t(i)] ? Qt::Checked : Qt::Unchecked);
}

// The names come in the order of the field list, whatever order the ticks were set in.
std::vector<std::string> TickedNames(const TfrmDBConfig& dialog) {
    std::vector<std::string> names;
    for (int i = 0; i < dialog.vstFields->topLevelItemCount(); ++i)
        if (dialog.vstFields->topLevelItem(i)->checkState(0) == Qt::Checked)
            names.push_back(dialog.vstFields->topLevelItem(i)->text(1).toStdString());
    return names;
}

// The window is shown and exposed before the grab so that its layout has its final sizes. It stays
// visible afterwards.
QImage Shot(QWidget& widget) {
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    return widget.grab().toImage();
}

} // namespace

// ---- SQL texts

TEST(LensSourceSqlText, EveryNameIsQuotedByTheProviderRuleWhateverItHolds) {
    // The rule is to wrap the name and double only the character that closes it: a]; DROP TABLE t
    // becomes [a]]; DROP TABLE t], while [a] in double quotes stays as it is. An empty name still
    // gives a pair of quotes.
    const struct {
        std::string Name;
        TQuoteRule Rule;
        std::string Quoted;
    } cases[] = {
        {"plain", TQuoteRule::DoubleQuotes, "\"plain\""},
        {"\"; DROP TABLE t; --", TQuoteRule::DoubleQuotes, "\"\"\"; DROP TABLE t; --\""},
        {"[a]", TQuoteRule::DoubleQuotes, "\"[a]\""},
        {"a.b", TQuoteRule::DoubleQuotes, "\"a.b\""},
        {"we\"ird", TQuoteRule::DoubleQuotes, "\"we\"\"ird\""},
        {"x`y", TQuoteRule::BackQuotes, "`x``y`"},
        {"a]; DROP TABLE t", TQuoteRule::Brackets, "[a]]; DROP TABLE t]"},
        {"", TQuoteRule::DoubleQuotes, "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuoteIdentifier(c.Name, c.Rule), c.Quoted) << c.Name;
    // Without any field the statement selects NULL, so it stays a valid statement on the table
    // rather than an empty field list.
    EXPECT_EQ(SelectStatement({}, "t", TQuoteRule::DoubleQuotes), "SELECT NULL FROM \"t\"");
    // The dot in a.b stays inside the quotes, so it is part of the table's name and does not
    // separate a schema from a table.
    EXPECT_EQ(SelectStatement({"b", "c\"d"}, "a.b", TQuoteRule::DoubleQuotes),
              "SELECT \"b\",\"c\"\"d\" FROM \"a.b\"");
    EXPECT_EQ(SelectStatement({"b"}, "t", TQuoteRule::Brackets), "SELECT [b] FROM [t]");
    // The quoting rule comes from the provider's row: back quotes for MySQL, brackets for Access
    // and SQL Server.
    EXPECT_EQ(QuoteIdentifier("n", ProviderRow(ProviderIndex("MySQL")).Quote), "`n`");
    EXPECT_EQ(QuoteIdentifier("n", ProviderRow(ProviderIndex("Access")).Quote), "[n]");
    EXPECT_EQ(QuoteIdentifier("n", ProviderRow(ProviderIndex("SQL Server")).Quote), "[n]");
}

TEST(LensSourceSqlText, OnlyOnePlainSelectIsACopiedStatementThatRuns) {
    // Semicolons count only outside literals, quoted names, brackets and comments. After the first
    // statement nothing may follow but more semicolons, blanks and comments. An open literal or
    // comment is refused, and so is a text that starts with WITH, because the first word has to be
    // SELECT as a whole word.
    const struct {
        const char* Sql;
        bool Single;
    } cases[] = {
        {"SELECT \"a\",\"b\" FROM \"t\"", true},
        {"  select*from t;  ", true},
        {"/* why */ SELECT 1 -- done\n", true},
        {"SELECT 'a;b' FROM t WHERE c = 'it''s'", true},
        {"SELECT \"x;y\" FROM [z;w];;", true},
        {"SELECT 1; DELETE FROM t", false},
        {"SELECT 1; -- a comment after the end\n", true},
        {"SELECT 1; /* open", false},
        {"INSERT INTO t VALUES (1)", false},
        {"DELETE FROM t", false},
        {"SELECTED FROM t", false},
        {"WITH x AS (SELECT 1) DELETE FROM t", false},
        {"SELECT 'open", false},
        {"SELECT 'x\\'; DELETE FROM t; -- '", false}, // a backslash escape on some servers
        {"SELECT \"x\\\"\"; DELETE FROM t; -- \"", false},
        {"", false},
    };
    // The form without a second argument has to hold for any server, so it refuses the two texts
    // with a backslash. One reading sees a single literal or name there and the other sees a
    // DELETE after it.
    for (const auto& c : cases)
        EXPECT_EQ(IsSingleSelect(c.Sql), c.Single) << c.Sql;
    // A backslash is an escape only where the provider's server takes it as one: a name in double
    // quotes holds it as a character on SQLite, PostgreSQL and through ODBC (MySQL's names stand
    // in back quotes); a string literal may take it as an escape on every server but SQLite.
    const TBackslashEscapes sqlite = BackslashEscapesOf(TProviderRoute::Sqlite),
                            postgres = BackslashEscapesOf(TProviderRoute::Postgres),
                            odbc = BackslashEscapesOf(TProviderRoute::OdbcDsn),
                            mysql = BackslashEscapesOf(TProviderRoute::MySql);
    // The columns give the expected answer for each kind of server. 'a\b' is refused outside
    // SQLite although both readings of it are harmless: a backslash in a literal is enough for a
    // refusal there.
    const struct {
        const char* Sql;
        bool Sqlite, Postgres, Odbc, MySql;
    } escapes[] = {
        {"SELECT \"va\\lue\" FROM \"na\\me\"", true, true, true, false},
        {"SELECT `va\\lue` FROM `na\\me`", true, true, true, true},
        {"SELECT 'a\\b' FROM t", true, false, false, false},
        // 'x\' closes at its second quote on SQLite: then a second statement follows
        {"SELECT 'x\\'; DELETE FROM t; -- '", false, false, false, false},
        // on SQLite one name "x\""; DELETE FROM t; -- "
        {"SELECT \"x\\\"\"; DELETE FROM t; -- \"", true, true, true, false},
    };
    // The text with 'x\' is refused four times but for two reasons: SQLite ends the literal there
    // and sees a second statement, and the others refuse the backslash in the literal.
    for (const auto& c : escapes) {
        EXPECT_EQ(IsSingleSelect(c.Sql, sqlite), c.Sqlite) << c.Sql;
        EXPECT_EQ(IsSingleSelect(c.Sql, postgres), c.Postgres) << c.Sql;
        EXPECT_EQ(IsSingleSelect(c.Sql, odbc), c.Odbc) << c.Sql;
        EXPECT_EQ(IsSingleSelect(c.Sql, mysql), c.MySql) << c.Sql;
    }
    // The statement is wrapped as a derived table with a condition that is never true, so it
    // yields the columns and no rows. The semicolon and what follows it are cut off, since they
    // would break the brackets.
    EXPECT_EQ(ShapeStatement("SELECT 1; -- x"), "SELECT * FROM (\nSELECT 1\n) lens_shape WHERE 1=0");
    // This comment has no semicolon before it and stays. The line break before the closing bracket
    // ends the comment; on the same line the bracket would become part of it.
    EXPECT_EQ(ShapeStatement("SELECT a FROM t -- note"),
              "SELECT * FROM (\nSELECT a FROM t -- note\n) lens_shape WHERE 1=0");
}

// ---- the module on SQLite

TEST(LensSourceModule, TheSampleFileListsItsTablesFieldTypesAndQuotedStatements) {
    TDatabaseFolder folder;
    const std::string path = folder.Sample();
    auto module = SqliteModule(path);
    // The positions in this list are used as numbers below: OpenTable(3) is Mixed, OpenTable(2) is
    // the table with the odd name and 1 is AB.
    EXPECT_EQ(module->TableList, (std::vector<std::string>{"A", "AB", OddTableName, "Mixed"}));
    module->OpenTable(3);
    EXPECT_EQ(module->SQL, "SELECT * FROM \"Mixed\"");
    EXPECT_EQ(Names(module->Fields()), (std::vector<std::string>{"count", "level", "note", "taken"}));
    std::vector<int32_t> types;
    for (const TDBField& f : module->Fields())
        types.push_back(f.Type);
    // A DATETIME column reads as text on this driver: a String, which the picker still offers.
    EXPECT_EQ(types, (std::vector<int32_t>{ftInteger, ftFloat, ftString, ftString}));
    module->OpenTable(2);
    // Both quotes inside the name are doubled and the dot stays within the outer pair, so the
    // server sees one name.
    EXPECT_EQ(module->SQL, "SELECT * FROM \"we\"\"ird.na\"\"me\"");
    EXPECT_EQ(Names(module->Fields()), (std::vector<std::string>{"co\"l", "n"}));
    EXPECT_EQ(module->SelectOf(OddTableName, {"co\"l"}), "SELECT \"co\"\"l\" FROM \"we\"\"ird.na\"\"me\"");
    // SelectOf checks the table and the fields against what the database has and throws on an
    // unknown one. Quoting alone would turn the mistake into a statement that fails later.
    EXPECT_THROW(module->SelectOf("Nope", {}), EDatabase);
    EXPECT_THROW(module->SelectOf("Mixed", {"count", "nope\"; DROP TABLE A; --"}), EDatabase);
    EXPECT_EQ(CountRows(path, "A"), 2);

    // The table after FROM, by the quoting rule: a statement on AB gives AB, not A; a name
    // without quotes in any letter case; a quoted name exactly.
    const struct {
        const char* Sql;
        int32_t Before;
        int32_t Index;
    } finds[] = {
        {"SELECT \"k\" FROM \"AB\"", 3, 1},
        {"SELECT * FROM \"Mixed\"", 0, 3},
        {"SELECT 1", 2, 2}, // no listed table: unchanged
        {"select * from mixed", 1, 3},
        {"select * from \"mixed\"", 1, 1},
        {"SELECT \"A\" FROM \"we\"\"ird.na\"\"me\" -- FROM \"A\"", 0, 2},
        {"SELECT 'FROM A' AS \"x\", \"k\" FROM /* FROM A */ AB WHERE \"k\" IN (SELECT 1 FROM A)", 0, 1},
        {"SELECT * FROM (SELECT * FROM \"A\") t", 3, 3}}; // a derived table: unchanged
    // In the row with AB the words FROM A occur in a literal, in a comment and in a subquery. None
    // of them counts, because the first real FROM of the statement names AB, at index 1.
    for (const auto& f : finds) {
        module->SQL = f.Sql;
        module->TableIndex = f.Before;
        EXPECT_EQ(module->FindTableIndex(), f.Index) << f.Sql;
    }
}

TEST(LensSourceModule, AMissingFileAnUnknownProviderOrAFolderIsReportedAndNothingIsMade) {
    TDatabaseFolder folder;
    // Says is a part of the expected message, so each row also proves which check refused it. The
    // folder's own path exists and therefore needs a different answer from the missing file.
    const struct {
        std::string Provider, Database;
        const char* Says;
    } cases[] = {
        {"SQLite", folder.Path("missing.db"), "does not exist"},
        {"SQLite", "", "No SQLite database file"},
        {"SQLite", folder.Path(""), "not a file"},
        {"Paradox", folder.Path("x.db"), "not a database provider"},
        {"Oracle", "", "No ODBC driver for Oracle"},
    };
    // The driver manager looks for its list of drivers in this folder, which has none. The Oracle
    // row then gives the same message on a machine where an Oracle driver is installed.
    TEnvScope noDrivers("ODBCSYSINI", folder.Path(""));
    for (const auto& c : cases) {
        TDBModule module;
        module.Connection.Provider = c.Provider;
        module.Connection.Database = c.Database;
        try {
            module.Connect();
            ADD_FAILURE() << c.Provider << " " << c.Database << " connected";
        } catch (const EDatabase& error) {
            EXPECT_NE(std::string(error.what()).find(c.Says), std::string::npos) << error.what();
        }
        // A failed Connect must not leave the module half open, whichever check stopped it.
        EXPECT_FALSE(module.Connected());
    }
    EXPECT_FALSE(fs::exists(folder.Path("missing.db"))) << "the driver would have made an empty file";
}

TEST(LensSourceModule, ACopyOpensASelectWithoutRowsAndNeverRunsAnotherStatementAgain) {
    TDatabaseFolder folder;
    const std::string path = folder.Sample();
    auto source = SqliteModule(path);
    // Active tells whether the copy opened the statement. Only the last row is a single SELECT;
    // the third starts with one but carries a DELETE behind it.
    const struct {
        std::string Sql;
        bool Active;
    } cases[] = {
        {"INSERT INTO \"A\" VALUES (9, 'nine')", false},
        {"DELETE FROM \"A\"", false},
        {"SELECT \"id\" FROM \"A\"; DELETE FROM \"A\"", false},
        {"DROP TABLE \"A\"", false},
        {"SELECT \"name\",\"id\" FROM \"A\"", true},
    };
    for (const auto& c : cases) {
        source->SQL = c.Sql;
        TDBModule copy;
        // A refused statement is not an error of the assignment: the text and the table list are
        // copied and the result simply stays closed.
        ASSERT_TRUE(copy.AssignFrom(*source)) << c.Sql;
        EXPECT_EQ(copy.SQL, c.Sql);
        EXPECT_EQ(copy.Active(), c.Active) << c.Sql;
        EXPECT_EQ(copy.TableList.size(), 4u);
        TDBModule second; // a copy of the copy, as a window copies a source
        ASSERT_TRUE(second.AssignFrom(copy));
        // The count tells the statements apart if one did run: the INSERT would give 3, a DELETE 0
        // and the DROP -1.
        EXPECT_EQ(CountRows(path, "A"), 2) << c.Sql;
    }
    TDBModule copy;
    ASSERT_TRUE(copy.AssignFrom(*source));
    // The source still holds the last statement of the loop. Its fields come in the order of the
    // statement, name before id, and not in the order of the table.
    EXPECT_EQ(Names(copy.Fields()), (std::vector<std::string>{"name", "id"}));
    EXPECT_EQ(copy.TableIndex, 0);
    source->SQL = "SELECT \"id\" FROM \"Nope\"";
    TDBModule failing;
    // This statement passes as a single SELECT and fails in the database, so it comes back as an
    // exception and not as a quietly inactive copy.
    EXPECT_THROW(failing.AssignFrom(*source), EDatabase) << "the statement's error reaches the caller";
}

TEST(LensSourceModule, ConnectionOptionsAreRecordedByTheDatabaseTextAndTheProvider) {
    // A database text ending in .accdb adds the driver version for whichever provider is set, and
    // it goes before the Oracle option. The ending is compared in its letter case, so .ACCDB on
    // Oracle gives the direct option instead. The paths need not exist, because the options are
    // only recorded here.
    const struct {
        const char* Provider;
        const char* Database;
        std::vector<std::string> Options;
    } cases[] = {
        {"SQLite", "/data/plant.db", {TDBModule::DesignOption}},
        {"SQLite", "/data/plant.accdb", {TDBModule::DesignOption, "DriverVersion=dvAuto"}},
        {"Oracle", "/data/plant.accdb", {TDBModule::DesignOption, "DriverVersion=dvAuto"}},
        {"Oracle", "/data/plant.ACCDB", {TDBModule::DesignOption, "Oracle.Direct=True"}},
        {"Oracle", "", {TDBModule::DesignOption, "Oracle.Direct=True"}},
        {"Access", "/data/plant.mdb", {TDBModule::DesignOption}},
    };
    for (const auto& c : cases) {
        TDBModule module;
        module.Connection.Provider = c.Provider;
        module.Connection.Database = c.Database;
        module.ApplyConnectionOptions();
        module.ApplyConnectionOptions(); // every connect applies them again
        // The lists are compared as a whole, so a second call that appended the options again
        // would fail here.
        EXPECT_EQ(module.SpecificOptions, c.Options) << c.Provider << " " << c.Database;
    }
    // Through the dialog's connect, on an SQLite file that is named like one.
    TDatabaseFolder folder;
    TfrmDBConfig dialog;
    // The name decides the option and not the content: the file is an ordinary SQLite database and
    // still connects.
    ConnectDialog(dialog, folder.Sample("plant.accdb"));
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.tsTableField);
    EXPECT_EQ(dialog.DBModule->SpecificOptions,
              (std::vector<std::string>{TDBModule::DesignOption, "DriverVersion=dvAuto"}));
}

// ---- the dialog

TEST(LensSourceDialog, ItStartsOnSQLiteAndAProviderChangeClearsTheInputsAndSetsTheControls) {
    TfrmDBConfig dialog;
    EXPECT_EQ(dialog.cbbDBProvider->currentText(), QStringLiteral("SQLite"));
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.tsConnect);
    // The rows below are matched to the combo box by position, so a different number of providers
    // has to stop the case.
    ASSERT_EQ(dialog.cbbDBProvider->count(), 12);
    // The columns tell which inputs are enabled, whether the database list shows, and the filter
    // of the file dialog. Index counts the filters from one: 2 picks the DB Files entry, and
    // Access and ODBC, which have one entry, use 1.
    const struct {
        const char* Name;
        bool Server, Port, Login, Database, List;
        const char* Filter;
        int Index;
    } rows[] = {
        {"Access", false, false, true, true, false, "All Files (*.*)", 1},
        {"Advantage", false, false, true, true, true,
         "All Files (*.*);;DB Files (*.adi *.add *.adt *.adm *.ai)", 2},
        {"ASE", true, true, true, true, false, "All Files (*.*);;DB Files (*.ase)", 2},
        {"DB2", true, true, true, true, true, "All Files (*.*);;DB Files (*.db2)", 2},
        {"DBF", false, false, true, true, true, "All Files (*.*);;DB Files (*.dbf)", 2},
        {"InterBase", true, false, true, true, true, "All Files (*.*);;DB Files (*.gdb *.fdb)", 2},
        {"MySQL", true, true, true, true, true, "All Files (*.*);;DB Files (*.isd *.ism *.frm *.myi *.myd)",
         2},
        {"ODBC", true, false, true, false, true, "All Files (*.*)", 1},
        {"Oracle", true, false, true, false, false, "All Files (*.*);;DB Files (*.dat *.dbf)", 2},
        {"PostgreSQL", true, true, true, true, true, "All Files (*.*);;DB Files (*.sql)", 2},
        {"SQL Server", true, true, true, true, false, "All Files (*.*);;DB Files (*.mdf *.ldf *.ndf)", 2},
        {"SQLite", false, false, false, true, false, "All Files (*.*);;DB Files (*.db *.sqlite)", 2},
    };
    // The dialog has to be visible because isVisible is false for a child of a hidden window,
    // whatever its own setting.
    dialog.show();
    const QColor silver(0xC0, 0xC0, 0xC0);
    for (int i = 0; i < 12; ++i) {
        const auto& r = rows[i];
        SCOPED_TRACE(r.Name);
        // A combo box reports a change only when the index really changes, so each round starts
        // from a neighbour: row 11 from 0, row 0 from 1. The inputs are filled after that step, so
        // only the change to row i can have emptied them.
        dialog.cbbDBProvider->setCurrentIndex(i == 11 ? 0 : i + 1); // from another provider
        dialog.cbbDBServer->setEditText(QStringLiteral("srv"));
        dialog.edtDBPort->setText(QStringLiteral("5432"));
        dialog.edtDBUserName->setText(QStringLiteral("u"));
        dialog.edtDBPassword->setText(QStringLiteral("p"));
        dialog.edtDatabase->setText(QStringLiteral("d"));
        dialog.cbbDBProvider->setCurrentIndex(i);
        EXPECT_EQ(dialog.cbbDBProvider->currentText().toStdString(), r.Name);
        for (const QString& text :
             {dialog.cbbDBServer->currentText(), dialog.edtDBPort->text(), dialog.edtDBUserName->text(),
              dialog.edtDBPassword->text(), dialog.edtDatabase->text()})
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        EXPECT_EQ(dialog.cbbDBServer->isEnabled(), r.Server);
        EXPECT_EQ(dialog.edtDBPort->isEnabled(), r.Port);
        // The port's background is silver exactly when the provider takes no port, so the colour
        // has to change in both directions.
        EXPECT_EQ(dialog.edtDBPort->palette().color(QPalette::Base) == silver, !r.Port);
        EXPECT_EQ(dialog.edtDBUserName->isEnabled(), r.Login);
        EXPECT_EQ(dialog.edtDBPassword->isEnabled(), r.Login);
        EXPECT_EQ(dialog.edtDatabase->isEnabled(), r.Database);
        EXPECT_EQ(dialog.lbxDatabase->isVisible(), r.List);
        EXPECT_EQ(dialog.OpenFilter, r.Filter);
        EXPECT_EQ(dialog.OpenFilterIndex, r.Index);
    }
    // The port takes digits and Backspace only.
    dialog.cbbDBProvider->setCurrentIndex(ProviderIndex("PostgreSQL"));
    dialog.edtDBPort->setFocus();
    // The text is sent as key presses, since setText is not held back by an input check. Of 54a-3
    // 2 the letter, the dash and the blank are dropped and 5432 is left.
    QTest::keyClicks(dialog.edtDBPort, QStringLiteral("54a-3 2"));
    EXPECT_EQ(dialog.edtDBPort->text(), QStringLiteral("5432"));
    QTest::keyClick(dialog.edtDBPort, Qt::Key_Backspace);
    EXPECT_EQ(dialog.edtDBPort->text(), QStringLiteral("543"));
    EXPECT_EQ(dialog.edtDBPassword->echoMode(), QLineEdit::Password);
}

TEST(LensSourceDialog, OkConnectsListsTheTablesAndBuildsTheSelectOfTheTickedFields) {
    TDatabaseFolder folder;
    const std::string path = folder.Sample();
    TfrmDBConfig dialog;
    // The provider is not set here because a new dialog starts on SQLite.
    dialog.edtDatabase->setText(QString::fromStdString(folder.Path("missing.db")));
    dialog.btnOk->click();
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.tsConnect) << "a failed connect keeps the page";
    EXPECT_NE(dialog.lblStatus->text().toStdString().find("does not exist"), std::string::npos);
    ConnectDialog(dialog, path);
    ASSERT_EQ(dialog.PageControl->currentWidget(), dialog.tsTableField);
    EXPECT_EQ(dialog.btnOk->text(), QStringLiteral("OK"));
    // The error of the failed attempt has to be gone once the second connect succeeds.
    EXPECT_TRUE(dialog.lblStatus->text().isEmpty());
    ASSERT_EQ(dialog.cbbTableList->count(), 4);
    // No table is chosen in advance, so the user has to pick one before OK does anything on this
    // page.
    EXPECT_EQ(dialog.cbbTableList->currentIndex(), -1);
    dialog.btnOk->click();
    EXPECT_FALSE(dialog.result() == QDialog::Accepted) << "no table chosen: nothing happens";
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.tsTableField);

    ChooseTable(dialog, "Mixed");
    ASSERT_EQ(dialog.vstFields->topLevelItemCount(), 4);
    EXPECT_EQ(dialog.vstFields->topLevelItem(0)->text(0), QStringLiteral("Use"));
    EXPECT_EQ(dialog.vstFields->topLevelItem(3)->text(1), QStringLiteral("taken"));
    EXPECT_EQ(dialog.vstFields->topLevelItem(3)->text(2), QStringLiteral("String"));
    EXPECT_EQ(dialog.vstFields->topLevelItem(0)->text(2), QStringLiteral("Integer"));
    // The fields appear in the table's order, and no tick at all still gives a statement, with
    // NULL in place of the fields.
    const struct {
        std::vector<bool> Ticks;
        const char* Sql;
    } cases[] = {
        {{false, false, false, false}, "SELECT NULL FROM \"Mixed\""},
        {{false, true, true, false}, "SELECT \"level\",\"note\" FROM \"Mixed\""},
        {{true, true, true, true}, "SELECT \"count\",\"level\",\"note\",\"taken\" FROM \"Mixed\""},
    };
    for (const auto& c : cases) {
        Tick(dialog, c.Ticks);
        // The result would stay Accepted from the round before, so it is cleared to test this
        // click.
        dialog.setResult(0);
        dialog.btnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.DBModule->SQL, c.Sql);
        EXPECT_EQ(dialog.DBModule->TableName, "Mixed");
        EXPECT_EQ(dialog.DBModule->TableIndex, 3);
    }
    EXPECT_EQ(dialog.vstFields->topLevelItem(0)->text(0), QStringLiteral("Use"));
    // The word in the first column follows the tick of its row: it reads Use after the last round
    // ticked everything and changes as soon as the tick goes.
    Tick(dialog, {false, true, true, true});
    EXPECT_EQ(dialog.vstFields->topLevelItem(0)->text(0), QStringLiteral("No Use"));

    // AB is chosen and is the table, though the name A occurs in its statement first.
    ChooseTable(dialog, "AB");
    dialog.btnOk->click();
    EXPECT_EQ(dialog.DBModule->SQL, "SELECT \"k\",\"stamp\",\"label\" FROM \"AB\"");
    EXPECT_EQ(dialog.DBModule->TableIndex, 1);
    EXPECT_EQ(dialog.DBModule->TableName, "AB");
    ChooseTable(dialog, OddTableName);
    dialog.btnOk->click();
    EXPECT_EQ(dialog.DBModule->SQL, "SELECT \"co\"\"l\",\"n\" FROM \"we\"\"ird.na\"\"me\"");
    EXPECT_EQ(CountRows(path, OddTableName), 1);
}

TEST(LensSourceDialog, MarkFieldsOfSQLTicksTheStatementsColumnsAndRunsNothingElse) {
    TDatabaseFolder folder;
    const std::string path = folder.Sample();
    TfrmDBConfig dialog;
    ConnectDialog(dialog, path);
    ChooseTable(dialog, "Mixed");
    // Each call replaces the ticks of the one before. The first row asks for note before count,
    // but the ticks are read in the order of the field list.
    const struct {
        const char* Sql;
        std::vector<std::string> Ticked;
    } cases[] = {
        {"SELECT \"note\", \"count\" FROM \"Mixed\"", {"count", "note"}},
        {"SELECT count AS Count FROM Mixed", {}}, // names compare case-sensitively
        {"SELECT * FROM \"Mixed\"", {"count", "level", "note", "taken"}},
        {"DELETE FROM \"Mixed\"", {}},
        {"INSERT INTO \"Mixed\" VALUES (9, 9, 'x', 'y')", {}},
    };
    for (const auto& c : cases) {
        dialog.MarkFieldsOfSQL(c.Sql);
        // A statement that is no single SELECT clears the ticks without an exception, unlike the
        // SELECT with an unknown column below.
        EXPECT_EQ(TickedNames(dialog), c.Ticked) << c.Sql;
    }
    // Mixed starts with two rows; the DELETE would have left none and the INSERT three.
    EXPECT_EQ(CountRows(path, "Mixed"), 2);
    EXPECT_THROW(dialog.MarkFieldsOfSQL("SELECT nope FROM Mixed"), EDatabase);
}

TEST(LensSourceDialog, ThePicturesOfBothPages) {
    TDatabaseFolder folder;
    TfrmDBConfig dialog;
    // setLocals receives the texts as a plain list, so their order carries the meaning and "Use"
    // has to stand in it twice.
    TTList<std::string> texts;
    for (const char* t : {"Database Connection", "Connection", "Provider", "Server", "Port", "User Name",
                          "Password", "Database", "Table and Fields", "Table", "Fields", "Use", "OK",
                          "Cancel", "Use", "No Use", "Connect"})
        texts.Add(t);
    dialog.setLocals(texts);
    // A fixed path is typed for the first picture because the name of the temporary folder would
    // differ from run to run.
    dialog.edtDatabase->setText(QStringLiteral("/data/plant/sample.db"));
    CheckScreenshot(Shot(dialog), QStringLiteral("lens_db_connect_0.png"));
    ConnectDialog(dialog, folder.Sample());
    ChooseTable(dialog, "Mixed");
    // One field is left without a tick so that the picture holds both words of the first column.
    Tick(dialog, {true, false, true, true});
    CheckScreenshot(Shot(dialog), QStringLiteral("lens_db_connect_1.png"));
}

// ---- names the database holds, whatever their characters

// A table and a field whose names hold a backslash (and the other characters a statement could
// trip on) are chosen in the dialog, become a source and load in a chart's pass.
TEST(LensSourceNames, ATableAndFieldsWhoseNamesHoldABackslashOpenThroughTheDialog) {
    TDatabaseFolder folder;
    const std::string path = folder.Path("names.db");
    // Undoing the C++ and SQL quoting, the third column is called q'\"x, with a single quote, a
    // backslash and a double quote. The table is na\me and the others are t\s and va\lue.
    SqliteExec(path, {"CREATE TABLE \"na\\me\" (\"t\\s\" TEXT, \"va\\lue\" REAL, \"q'\\\"\"x\" REAL)",
                      "INSERT INTO \"na\\me\" VALUES ('2024-03-05 10:00:00', 1.5, 7), "
                      "('2024-03-05 10:30:00', 2.5, 8)"});
    TfrmDBConfig dialog;
    dialog.cbbDBProvider->setCurrentIndex(ProviderIndex("SQLite"));
    dialog.edtDatabase->setText(QString::fromStdString(path));
    dialog.btnOk->click();
    ASSERT_EQ(dialog.PageControl->currentWidget(), dialog.tsTableField)
        << dialog.lblStatus->text().toStdString();
    ChooseTable(dialog, "na\\me");
    EXPECT_TRUE(dialog.lblStatus->text().isEmpty()) << dialog.lblStatus->text().toStdString();
    ASSERT_EQ(dialog.vstFields->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.vstFields->topLevelItem(1)->text(1), QStringLiteral("va\\lue"));
    dialog.btnOk->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.lblStatus->text().toStdString();
    // Only the double quote is doubled. The backslashes and the single quote go into the statement
    // as they are, since they have no meaning inside a quoted SQLite name.
    EXPECT_EQ(dialog.DBModule->SQL, "SELECT \"t\\s\",\"va\\lue\",\"q'\\\"\"x\" FROM \"na\\me\"");
    EXPECT_EQ(dialog.DBModule->TableName, "na\\me");
    TfrmDataFiles files;
    std::vector<std::string> messages;
    files.ShowMessage = [&](const std::string& text) { messages.push_back(text); };
    ASSERT_TRUE(files.OpenDBSource(*dialog.DBModule, nullptr)) << (messages.empty() ? "" : messages[0]);
    const auto* source = static_cast<TDBData_List*>(files.Sources.Entries()[0].Object);
    EXPECT_EQ(source->Table, "na\\me");
    ASSERT_EQ(source->Fields.size(), 3u);
    EXPECT_EQ(source->Fields[2]->FieldName, "q'\\\"x");
    // The fields are asked for by their bare names, with t\s as the time field. The values come
    // back as one vector for each requested field, in the order of the request.
    const TDBChartRows rows =
        LoadDBChartRows(*source->Module, source->Module->SQL, {}, "t\\s", {"va\\lue", "q'\\\"x"}, 0, 1);
    ASSERT_TRUE(rows.Complete) << rows.Error;
    EXPECT_EQ(rows.Values[0], (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(rows.Values[1], (std::vector<double>{7, 8}));
}

// ---- ODBC

TEST(LensSourceOdbc, TheUserDataSourcesAreListedAndOneConnectsAsDoesAnInstalledDriver) {
    // One folder for the whole run: the driver manager keeps what it read of its ini files for a
    // while under their short names, so a repeat must find the same files with the same paths.
    static const TDatabaseFolder folder;
    const std::string path = folder.Sample();
    // The file of LensOther is not created: listing the data sources reads their names and does
    // not open them.
    TOdbcSetup odbc(folder.Path("odbc"), {"Lens SQLite", "InterBase Lens Driver"},
                    {{"LensPlant", path}, {"LensOther", folder.Path("other.db")}});
    // The order is that of the data-source setup and not the alphabet, which would put LensOther
    // first.
    EXPECT_EQ(UserDataSourceNames(), (std::vector<std::string>{"LensPlant", "LensOther"}));
    EXPECT_EQ(FindOdbcDriver("InterBase"), "InterBase Lens Driver");
    EXPECT_EQ(FindOdbcDriver("Base"), "") << "a whole word of the driver's name";
    TfrmDBConfig dialog;
    dialog.cbbDBProvider->setCurrentIndex(ProviderIndex("ODBC"));
    ASSERT_EQ(dialog.cbbDBServer->count(), 2);
    EXPECT_EQ(dialog.cbbDBServer->itemText(0), QStringLiteral("LensPlant"));
    dialog.cbbDBServer->setCurrentIndex(0);
    dialog.edtDBUserName->setText(QStringLiteral("reader"));
    // A semicolon ends an attribute in an ODBC connection string and a brace ends a quoted value,
    // so the connect succeeds only if the password is written as one value. SQLite itself asks for
    // no login.
    dialog.edtDBPassword->setText(QStringLiteral("se;cr}et"));
    dialog.btnOk->click();
    ASSERT_EQ(dialog.PageControl->currentWidget(), dialog.tsTableField)
        << dialog.lblStatus->text().toStdString();
    EXPECT_EQ(dialog.DBModule->TableList, (std::vector<std::string>{"A", "AB", OddTableName, "Mixed"}));
    ChooseTable(dialog, OddTableName);
    EXPECT_EQ(dialog.vstFields->topLevelItemCount(), 2);
    dialog.btnOk->click();
    EXPECT_EQ(dialog.DBModule->SQL, "SELECT \"co\"\"l\",\"n\" FROM \"we\"\"ird.na\"\"me\"");

    // The database list beside the password: the database the data source reaches (the SQLite
    // driver lists no catalogs), chosen into the database edit.
    TfrmDBConfig names;
    names.cbbDBProvider->setCurrentIndex(ProviderIndex("ODBC"));
    names.cbbDBServer->setCurrentIndex(0);
    // This dialog has not connected through OK; the list button makes its own connection from the
    // inputs. With one name found, it is selected and copied to the edit.
    names.LMDButton1->click();
    ASSERT_EQ(names.lbxDatabase->count(), 1) << names.lblStatus->text().toStdString();
    EXPECT_EQ(names.lbxDatabase->itemText(0).toStdString(), path);
    EXPECT_EQ(names.edtDatabase->text().toStdString(), path);

    // Another provider through the installed driver of its name, its database list the same way.
    TDBModule driver;
    // The fields are the provider, the server, the port, the user, the password and the database.
    // Only the provider and the file are needed here, because the driver is found by the
    // provider's name.
    driver.Connection = {"InterBase", "", 0, "", "", path};
    driver.Connect();
    EXPECT_EQ(driver.GetTableList().size(), 4u);
    EXPECT_EQ(driver.DatabaseNames(), std::vector<std::string>{path});
    // An SQLite connection names its file.
    TDBModule sqlite;
    sqlite.Connection = {"SQLite", "", 0, "", "", path};
    sqlite.Connect();
    EXPECT_EQ(sqlite.DatabaseNames(), std::vector<std::string>{path});
    // A data-source name that would carry attributes of its own is refused.
    TDBModule bad;
    bad.Connection = {"ODBC", "LensPlant;DRIVER=/tmp/x.so", 0, "", "", ""};
    EXPECT_THROW(bad.Connect(), EDatabase);
}

// The options reach the driver: DriverVersion=dvAuto takes the installed Access driver of .accdb
// files, Oracle.Direct=True hands the server over as the database's address.
TEST(LensSourceOdbc, TheProviderOptionsChooseTheDriverAndTheServerAttribute) {
    TDatabaseFolder folder;
    // Both Access drivers contain *.mdb in their names, so a search for the provider's name alone
    // could not tell them apart.
    TOdbcSetup odbc(
        folder.Path("odbc-options"),
        {"Microsoft Access Driver (*.mdb)", "Microsoft Access Driver (*.mdb, *.accdb)", "Oracle Lens"}, {});
    // The expected pieces end with the semicolon, so "(*.mdb);" cannot match the driver whose name
    // goes on with *.accdb.
    const struct {
        const char* Provider;
        std::string Server, Database;
        const char* Holds;
    } cases[] = {
        {"Access", "", folder.Path("plant.accdb"), "DRIVER=Microsoft Access Driver (*.mdb, *.accdb);"},
        {"Access", "", folder.Path("plant.mdb"), "DRIVER=Microsoft Access Driver (*.mdb);"},
        {"Oracle", "db.example:1521/XE", "", "DBQ=db.example:1521/XE;"},
    };
    for (const auto& c : cases) {
        TDBModule module;
        module.Connection = {c.Provider, c.Server, 0, "", "", c.Database};
        module.ApplyConnectionOptions();
        try {
            // Whether the connection opens does not matter here. The exception is dropped and the
            // test reads the connection string that was handed to the database object before the
            // attempt.
            module.Connect(); // the SQLite driver under these names takes none of their attributes
        } catch (const EDatabase&) {
        }
        const std::string text = module.Database().databaseName().toStdString();
        EXPECT_NE(text.find(c.Holds), std::string::npos) << text;
    }
}

TEST(LensSourceOdbc, WithoutDataSourcesTheListIsEmpty) {
    TDatabaseFolder folder;
    // ODBCINI names the user's file of data sources. Pointing it at a file that does not exist
    // keeps the machine's own entries out, and the dialog has to take that as an empty list.
    TEnvScope user("ODBCINI", folder.Path("none.ini"));
    TfrmDBConfig dialog;
    dialog.cbbDBProvider->setCurrentIndex(ProviderIndex("ODBC"));
    EXPECT_EQ(dialog.cbbDBServer->count(), 0);
}

// ---- passwords

namespace {

// The result holds only the permission bits and is 0 when the file cannot be examined, so a
// missing key cannot pass for one with mode 0600.
unsigned ModeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0;
}

} // namespace

TEST(LensSourcePassword, TheKeyIsMadeOnceInPrivateModesAndEachValueHasItsOwnNonce) {
    TDatabaseFolder folder;
    TEnvScope config("XDG_CONFIG_HOME", folder.Path("config"));
    EXPECT_EQ(PasswordKeyPath(), folder.Path("config") + "/opKinara/QuorLens/password.key");
    std::string stored, error;
    // The empty password comes first because the check that no key was written makes sense only
    // before the first real password creates one.
    ASSERT_TRUE(ProtectPassword("", stored, &error));
    EXPECT_EQ(stored, "");
    EXPECT_FALSE(fs::exists(PasswordKeyPath())) << "an empty password needs no key";
    ASSERT_TRUE(ProtectPassword("Kept-Pw-4711", stored, &error)) << error;
    // The prefix marks a protected value. ReadStoredPassword goes by it, and a text without it is
    // returned unchanged as Plain further down.
    EXPECT_EQ(stored.rfind("qlpw1:", 0), 0u);
    EXPECT_EQ(stored.find("Kept-Pw-4711"), std::string::npos);
    // The key is readable and writable by its owner alone and its folder is closed to others,
    // since whoever reads the key can open the stored passwords.
    EXPECT_EQ(ModeOf(PasswordKeyPath()), 0600u);
    EXPECT_EQ(ModeOf(PasswordKeyFolder()), 0700u);
    EXPECT_EQ(fs::file_size(PasswordKeyPath()), 32u);
    std::string again;
    ASSERT_TRUE(ProtectPassword("Kept-Pw-4711", again, &error));
    EXPECT_NE(again, stored) << "a fresh nonce per value";
    // The two texts differ although the password is the same, so each has to carry what its own
    // decryption needs beside the key.
    for (const std::string& text : {stored, again}) {
        std::string password;
        EXPECT_EQ(ReadStoredPassword(text, password, &error), TStoredPassword::Protected);
        EXPECT_EQ(password, "Kept-Pw-4711");
    }
    std::string password;
    EXPECT_EQ(ReadStoredPassword("plain from an older file", password, &error), TStoredPassword::Plain);
    EXPECT_EQ(password, "plain from an older file");
}

TEST(LensSourcePassword, AnotherUsersKeyOrAChangedByteGivesNoPasswordAndSaysSo) {
    TDatabaseFolder folder;
    std::string first, error;
    {
        // The block limits the first configuration folder to this one call. The value is then read
        // under another folder, as it would be by another user.
        TEnvScope config("XDG_CONFIG_HOME", folder.Path("first"));
        ASSERT_TRUE(ProtectPassword("s3cret", first, &error));
    }
    TEnvScope config("XDG_CONFIG_HOME", folder.Path("second"));
    // The variable starts with a text so that the empty value checked below can only come from
    // ReadStoredPassword clearing it.
    std::string password = "left over";
    EXPECT_EQ(ReadStoredPassword(first, password, &error), TStoredPassword::Unreadable) << "no key yet";
    std::string own;
    // This call makes the second folder's key. From here on the first value fails because the key
    // is a different one and no longer because there is none.
    ASSERT_TRUE(ProtectPassword("mine", own, &error));
    std::string changed = own;
    // Index 10 lies behind the six characters of the prefix, in the encoded part. Swapping in A or
    // B always gives a different character that is still valid base64, so the value decodes and
    // has to be refused for its content.
    changed[10] = changed[10] == 'A' ? 'B' : 'A';
    // The cases are a value of another key, a changed one, a prefix with nothing after it, text
    // that is no base64, and AAAA, which decodes to three bytes and is too short to hold a value.
    const std::string cases[] = {first, changed, "qlpw1:", "qlpw1:not base64!", "qlpw1:AAAA"};
    for (const std::string& stored : cases) {
        // The message is emptied each round so that the text found below belongs to this value and
        // not to the one before.
        error.clear();
        EXPECT_EQ(ReadStoredPassword(stored, password, &error), TStoredPassword::Unreadable) << stored;
        EXPECT_EQ(password, "") << stored;
        EXPECT_NE(error.find("cannot be read with this user's key"), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
    }
}

TEST(LensSourcePassword, AKeyFileThatCannotBeReadIsReportedAndLeftAsItIs) {
    TDatabaseFolder folder;
    TEnvScope config("XDG_CONFIG_HOME", folder.Path("config"));
    std::string stored, error;
    // This first call creates the folder and a good key, which the two parts below replace in
    // turn.
    ASSERT_TRUE(ProtectPassword("s3cret", stored, &error));
    // A key of the wrong size: reported, kept.
    fs::remove(PasswordKeyPath());
    std::ofstream(PasswordKeyPath()) << "short";
    EXPECT_FALSE(ProtectPassword("other", stored, &error));
    // stored still held the protected value from above, so a failed call has to empty it; a caller
    // could otherwise save the old value as the new password.
    EXPECT_EQ(stored, "");
    EXPECT_NE(error.find(PasswordKeyPath()), std::string::npos) << error;
    EXPECT_NE(error.find("32 bytes"), std::string::npos) << error;
    // The file still has the five bytes of "short". Writing a new key over it would make the
    // passwords protected with a previous key unreadable for good.
    EXPECT_EQ(fs::file_size(PasswordKeyPath()), 5u);
    // One that cannot be read at all (a folder in its place: unreadable even to root).
    fs::remove(PasswordKeyPath());
    fs::create_directory(PasswordKeyPath());
    EXPECT_FALSE(ProtectPassword("other", stored, &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(PasswordKeyPath()));
    std::string password;
    // The prefix marks this as a protected value, so reading it needs the key, and the message has
    // to name the key file that stands in the way.
    EXPECT_EQ(ReadStoredPassword("qlpw1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", password,
                                 &error),
              TStoredPassword::Unreadable);
    EXPECT_NE(error.find(PasswordKeyPath()), std::string::npos) << error;
}

// ---- database sources, the database list and the picker

namespace {

// A dialog module on the sample's table, past OK.
std::unique_ptr<TfrmDBConfig> DialogOn(const std::string& path, const std::string& table,
                                       const std::vector<bool>& ticks = {}) {
    auto dialog = std::make_unique<TfrmDBConfig>();
    ConnectDialog(*dialog, path);
    ChooseTable(*dialog, table);
    // With no ticks given the dialog keeps its own, which means all fields of the table.
    if (!ticks.empty())
        Tick(*dialog, ticks);
    // The result is not checked. A caller that uses the module in the same statement can do so
    // because the returned dialog lives until the end of that statement.
    dialog->btnOk->click();
    return dialog;
}

// The two hooks keep the address of this object, so it must stay where it was built. Files stands
// before List and is therefore destroyed after it, which matters because the list shows records
// that belong to the sources in Files.
struct TSourceLists {
    TSourceLists() {
        Files.ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
        List.OnAliasChanged = [this](TfrmDBList*) { ++AliasChanges; };
    }
    TfrmDataFiles Files;
    TfrmDBList List;
    std::vector<std::string> Messages;
    int AliasChanges = 0;
};

// The text is read through the model's display role, so the checks see what a view would show.
std::string CellText(const TNodeTreeModel& model, const TTreeNode* node, int column) {
    return model.data(model.IndexOf(node, column), Qt::DisplayRole).toString().toStdString();
}

} // namespace

TEST(LensSourceList, ASourceFromTheDialogIsNamedListedWithItsLinesAndFieldsAndOncePerFile) {
    TDatabaseFolder folder;
    const std::string path = folder.Sample();
    TSourceLists lists;
    auto dialog = DialogOn(path, "Mixed", {true, false, true, true});
    ASSERT_TRUE(lists.Files.OpenDBSource(*dialog->DBModule, nullptr));
    ASSERT_EQ(lists.Files.Sources.Count(), 1);
    const auto* source = static_cast<TDBData_List*>(lists.Files.Sources.Entries()[0].Object);
    // The source's name uses the file name alone, while the connection below it keeps the full
    // path needed to open the file again.
    EXPECT_EQ(source->Name, "SQLite:sample.db");
    EXPECT_EQ(source->Table, "Mixed");
    EXPECT_EQ(source->Connection.Database, path);
    // The table has four fields, and level was left without a tick in the dialog, so three become
    // fields of the source.
    ASSERT_EQ(source->Fields.size(), 3u);
    const struct {
        const char* Name;
        int32_t Type;
    } fields[] = {{"count", ftInteger}, {"note", ftString}, {"taken", ftString}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(source->Fields[i]->FieldName, fields[i].Name);
        // An alias starts as the field's own name and changes only when the user edits it.
        EXPECT_EQ(source->Fields[i]->Alias, fields[i].Name);
        EXPECT_EQ(source->Fields[i]->FieldType, fields[i].Type);
        EXPECT_EQ(source->Fields[i]->SourceName, "SQLite:sample.db");
        EXPECT_EQ(source->Fields[i]->Table, "Mixed");
        // Each field points to the module owned by its source, not to the dialog's, which is
        // destroyed further down.
        EXPECT_EQ(source->Fields[i]->Module, source->Module.get());
    }
    const TTreeNode* node = lists.Files.Model->TopLevel()[0].get();
    EXPECT_EQ(CellText(*lists.Files.Model, node, 0), "SQLite:sample.db");
    std::vector<std::string> lines;
    for (const auto& child : node->Children)
        lines.push_back(CellText(*lists.Files.Model, child.get(), 0));
    EXPECT_EQ(lines, (std::vector<std::string>{"Provider : SQLite", "Server : ", "Port : 0",
                                               "Database : sample.db", "Table : Mixed", "Description : "}));
    // The source's own connection: a copy that stays when the dialog goes.
    dialog.reset();
    EXPECT_TRUE(source->Module->Connected());
    EXPECT_EQ(source->Module->SQL, "SELECT \"count\",\"note\",\"taken\" FROM \"Mixed\"");

    // The same table of the same file again: not added, and no message; a second table of that
    // file is a source of its own, its fields from its own table.
    auto again = DialogOn(path, "Mixed");
    // A repeated table returns false like a failure, but without a message. Its different set of
    // ticked fields makes no difference: the file and the table decide.
    EXPECT_FALSE(lists.Files.OpenDBSource(*again->DBModule, nullptr));
    EXPECT_EQ(lists.Files.Sources.Count(), 1);
    EXPECT_TRUE(lists.Messages.empty());
    auto second = DialogOn(path, "A");
    EXPECT_TRUE(lists.Files.OpenDBSource(*second->DBModule, nullptr));
    ASSERT_EQ(lists.Files.Sources.Count(), 2);
    const auto* tableA = static_cast<TDBData_List*>(lists.Files.Sources.Entries()[1].Object);
    EXPECT_EQ(tableA->Table, "A");
    ASSERT_FALSE(tableA->Fields.empty());
    EXPECT_EQ(tableA->Fields[0]->Table, "A");
    EXPECT_EQ(tableA->Fields[0]->FieldName, "id");
    // Another file is another source.
    auto other = DialogOn(folder.Sample("other.db"), "A");
    EXPECT_TRUE(lists.Files.OpenDBSource(*other->DBModule, nullptr));
    EXPECT_EQ(lists.Files.Sources.Count(), 3);
    // A source whose database went meanwhile is reported and leaves the list as it was.
    auto gone = DialogOn(folder.Sample("gone.db"), "A");
    // The dialog connected while the file was there. OpenDBSource makes a connection of its own,
    // so it notices that the file has gone and reports it.
    fs::remove(folder.Path("gone.db"));
    EXPECT_FALSE(lists.Files.OpenDBSource(*gone->DBModule, nullptr));
    EXPECT_EQ(lists.Files.Sources.Count(), 3);
    ASSERT_EQ(lists.Messages.size(), 1u);
    EXPECT_NE(lists.Messages[0].find("does not exist"), std::string::npos) << lists.Messages[0];
}

TEST(LensSourceList, RowsAreNumberedPerSourceTheFileNameShowsAndOnlyTheAliasIsEdited) {
    TDatabaseFolder folder;
    TSourceLists lists;
    // The dialog is a temporary that goes at the end of this statement; the source lives on
    // through its own copy of the module.
    lists.Files.OpenDBSource(*DialogOn(folder.Sample(), "Mixed")->DBModule, nullptr);
    lists.List.SetDataList(lists.Files.Sources.Entries());
    lists.Files.OpenDBSource(*DialogOn(folder.Sample("line2.db"), "AB")->DBModule, nullptr);
    // The whole list is handed over again, and only sources without a row are added. The row of
    // the first source therefore stays the same node.
    lists.List.SetDataList(lists.Files.Sources.Entries());
    lists.List.SetDataList(lists.Files.Sources.Entries()); // shown sources are not listed again
    const TDBListModel& model = *lists.List.Model;
    ASSERT_EQ(model.TopLevel().size(), 2u);
    const TTreeNode* first = model.TopLevel()[0].get();
    const TTreeNode* second = model.TopLevel()[1].get();
    ASSERT_EQ(first->Children.size(), 4u);
    ASSERT_EQ(second->Children.size(), 3u);
    EXPECT_EQ(CellText(model, first, 0), "1");
    EXPECT_EQ(CellText(model, second, 0), "2");
    EXPECT_EQ(CellText(model, second->Children[0].get(), 0), "1") << "numbers restart under each source";
    EXPECT_EQ(CellText(model, first->Children[3].get(), 0), "4");
    // A source row leaves the table, field, type and alias cells empty or blank, and a field row
    // repeats its source's provider, port and file name. Both lists have nine entries because the
    // loop reads one for each column.
    const std::vector<std::string> sourceRow = {"1", "SQLite", "", "0", "sample.db", "", "", "", ""};
    const std::vector<std::string> fieldRow = {"2",     "SQLite", "",      "0", "sample.db",
                                               "Mixed", "level",  "Float", ""};
    for (int column = 0; column < DBListColumns; ++column) {
        EXPECT_EQ(CellText(model, first, column), sourceRow[size_t(column)]) << column;
        EXPECT_EQ(CellText(model, first->Children[1].get(), column), fieldRow[size_t(column)]) << column;
    }
    EXPECT_EQ(model.data(model.IndexOf(first, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model.data(model.IndexOf(first, 2), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    EXPECT_TRUE(model.data(model.IndexOf(first, 3), Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(model.flags(model.IndexOf(first->Children[0].get(), 0)) & Qt::ItemIsDragEnabled);

    // Editing: column 6 of a field row only, through the list's own editor.
    lists.List.resize(900, 300);
    lists.List.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists.List));
    for (int column = 0; column < DBListColumns; ++column) {
        EXPECT_EQ(bool(model.flags(model.IndexOf(first->Children[0].get(), column)) & Qt::ItemIsEditable),
                  column == DBAliasColumn)
            << column;
        EXPECT_FALSE(model.flags(model.IndexOf(first, column)) & Qt::ItemIsEditable);
    }
    const QModelIndex alias = model.IndexOf(first->Children[2].get(), DBAliasColumn);
    lists.List.vst->setCurrentIndex(alias);
    lists.List.vst->edit(alias);
    // The editor is a child of the viewport while the edit lasts, and it is the one line edit to
    // be found there.
    auto* editor = lists.List.vst->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Remark"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's delegate hands over the text through the event queue after Return, so the change
    // arrives a moment after the key and has to be waited for.
    EXPECT_TRUE(WaitUntil([&] { return lists.AliasChanges == 1; })) << "the editor commits after its key";
    const auto* source = static_cast<TDBData_List*>(lists.Files.Sources.Entries()[0].Object);
    EXPECT_EQ(source->Fields[2]->Alias, "Remark");
    EXPECT_EQ(source->Fields[2]->FieldName, "note");
    EXPECT_EQ(CellText(model, first->Children[2].get(), DBAliasColumn), "Remark");
    EXPECT_EQ(lists.AliasChanges, 1);
    // The model refuses the edit on a source row itself, and the count below shows that the hook
    // is not called for a refused edit.
    EXPECT_FALSE(
        lists.List.Model->setData(model.IndexOf(first, DBAliasColumn), QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(lists.AliasChanges, 1);
    lists.List.vst->setCurrentIndex(model.IndexOf(first->Children[2].get()));
    CheckScreenshot(lists.List.grab().toImage(), QStringLiteral("lens_db_list.png"));
    lists.List.ClearList();
    EXPECT_FALSE(lists.List.HasRows());
    // ClearList removes rows and not records, so the source can be listed again with its edited
    // alias.
    EXPECT_EQ(source->Fields.size(), 4u) << "the records stay with their source";
}

// The class adds nothing to the fixture; it gives the cases on the main window a suite name of
// their own.
class LensSourceMain : public LensShellFixture {};

TEST_F(LensSourceMain, TheConnectCommandAddsASourceShowsTheListAndAnAliasMarksTheProject) {
    TDatabaseFolder folder;
    const std::string path = folder.Sample();
    StartMain();
    // The action is registered before the click because btnDBConnectClick does not return while
    // the modal dialog is open. It finds the dialog by its object name, and the cast relies on
    // that name.
    WhenModal(QString::fromLatin1(TfrmMain::DBConfigName), [&](QWidget* modal) {
        auto* dialog = static_cast<TfrmDBConfig*>(modal);
        ConnectDialog(*dialog, path);
        ChooseTable(*dialog, "Mixed");
        dialog->btnOk->click();
    });
    Main->btnDBConnectClick();
    ASSERT_EQ(Main->frmDataFiles->Sources.Count(), 1);
    EXPECT_TRUE(Main->frmDBList->HasRows());
    EXPECT_TRUE(Main->pnlToolDBList->isVisible());
    EXPECT_TRUE(Main->Session.Modified());
    EXPECT_TRUE(Main->btnDBGrid->isEnabled()) << "with a source the grid window can be made";
    // Saving resets the modified mark that the new source had set, so the check below answers for
    // the alias alone.
    Main->Session.SetSaved("/data/a.qlp");
    const TTreeNode* field = Main->frmDBList->Model->TopLevel()[0]->Children[1].get();
    // Setting the data on the model stands in for the editor and takes the same path to the alias
    // hook.
    ASSERT_TRUE(Main->frmDBList->Model->setData(Main->frmDBList->Model->IndexOf(field, DBAliasColumn),
                                                QStringLiteral("Level"), Qt::EditRole));
    EXPECT_TRUE(Main->Session.Modified());
    // A cancelled dialog changes nothing.
    WhenModal(QString::fromLatin1(TfrmMain::DBConfigName),
              [](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    Main->btnDBConnectClick();
    EXPECT_EQ(Main->frmDataFiles->Sources.Count(), 1);
}

TEST(LensSourcePicker, ItOffersOnlyTimeFieldsAndClosesWithOkOnAFieldRowOnly) {
    TDatabaseFolder folder;
    const std::string path = folder.Sample();
    SqliteExec(path, {"CREATE TABLE \"NoTime\" (\"n\" INTEGER, \"r\" REAL)"});
    TSourceLists lists;
    lists.Files.OpenDBSource(*DialogOn(path, "Mixed")->DBModule, nullptr);
    lists.Files.OpenDBSource(*DialogOn(folder.Sample("second.db"), "AB")->DBModule, nullptr);
    lists.Files.OpenDBSource(*DialogOn(path, "Mixed")->DBModule, nullptr); // the same table: not added
    SqliteExec(folder.Path("third.db"), {"CREATE TABLE \"NoTime\" (\"n\" INTEGER, \"r\" REAL)"});
    lists.Files.OpenDBSource(*DialogOn(folder.Path("third.db"), "NoTime")->DBModule, nullptr);
    // A damaged project's type code shows an empty cell.
    static_cast<TDBData_List*>(lists.Files.Sources.Entries()[1].Object)->Fields[1]->FieldType = 42;
    lists.List.SetDataList(lists.Files.Sources.Entries());
    TfrmDBTagList picker;
    picker.FillFrom(*lists.List.Model);
    const TDBTagListModel& model = *picker.Model;
    // Four calls gave three sources, since the repeated table was not added. The fatal check
    // protects the indexes used below.
    ASSERT_EQ(model.TopLevel().size(), 3u);
    std::vector<std::string> first, second;
    for (const auto& node : model.TopLevel()[0]->Children)
        first.push_back(CellText(model, node.get(), 6));
    for (const auto& node : model.TopLevel()[1]->Children)
        second.push_back(CellText(model, node.get(), 6));
    // Both fields are of type String, which counts because this driver delivers times as text. The
    // Integer count and the Float level are left out.
    EXPECT_EQ(first, (std::vector<std::string>{"note", "taken"}));
    EXPECT_EQ(second, (std::vector<std::string>{"label"})) << "stamp's type 42 is no time field";
    EXPECT_TRUE(model.TopLevel()[2]->Children.empty()) << "a source without time fields stays";
    EXPECT_EQ(CellText(model, model.TopLevel()[0]->Children[0].get(), 7), "String");
    EXPECT_EQ(DBListCell(*static_cast<TDBData_List*>(lists.Files.Sources.Entries()[1].Object)->Fields[1], 7,
                         2, false),
              "");
    // The same node records as the list's, never owned.
    EXPECT_EQ(model.TopLevel()[0]->Data, lists.List.Model->TopLevel()[0]->Data);
    // Looks: filled source rows and every second row, navy and maroon texts, pictures 1 to 3.
    const TTreeNode* source = model.TopLevel()[0].get();
    const TTreeNode* note = source->Children[0].get();
    const TTreeNode* taken = source->Children[1].get();
    EXPECT_EQ(model.data(model.IndexOf(source, 3), Qt::BackgroundRole).value<QColor>(),
              QColor(244, 243, 234));
    // The filling alternates: the source row has it, the first field row has none and the second
    // has it again.
    EXPECT_FALSE(model.data(model.IndexOf(note, 3), Qt::BackgroundRole).isValid());
    EXPECT_EQ(model.data(model.IndexOf(taken, 3), Qt::BackgroundRole).value<QColor>(), QColor(244, 243, 234));
    EXPECT_EQ(model.data(model.IndexOf(note, 4), Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
    EXPECT_EQ(model.data(model.IndexOf(note, 5), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 128));
    EXPECT_TRUE(model.data(model.IndexOf(source, 1), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(model.data(model.IndexOf(note, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.data(model.IndexOf(note, 1), Qt::DecorationRole).isValid());

    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // OK on a source row keeps the picker open; on a field row it closes with OK.
    picker.vst->setCurrentIndex(model.IndexOf(source));
    picker.btnOk->click();
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.SelectedField(), nullptr);
    QTest::keyClick(picker.vst, Qt::Key_Return);
    EXPECT_TRUE(picker.isVisible());
    picker.vst->setCurrentIndex(model.IndexOf(taken));
    CheckScreenshot(picker.grab().toImage(), QStringLiteral("lens_field_picker.png"));
    QTest::keyClick(picker.vst, Qt::Key_Return);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    ASSERT_NE(picker.SelectedField(), nullptr);
    EXPECT_EQ(picker.SelectedField()->DBRecord()->FieldName, "taken");
    // A double click on a field row closes with OK; Esc closes without.
    picker.setResult(0);
    picker.show();
    // The rectangle is taken after the picker is shown again, because the position of a row is
    // known only once the view has a layout.
    const QRect row = picker.vst->visualRect(model.IndexOf(note, 6));
    QTest::mouseClick(picker.vst->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(picker.vst->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(picker.result(), QDialog::Accepted);
    EXPECT_EQ(picker.SelectedField()->DBRecord()->FieldName, "note");
    picker.setResult(0);
    picker.show();
    QTest::keyClick(picker.vst, Qt::Key_Escape);
    // QDialog::Rejected has the value 0, the same that setResult stored, so the proof that Esc
    // closed the picker lies in this check and not in the result.
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Rejected);
}

TEST(LensSourcePicker, AHeaderClickSortsByThatColumnsTextAndASecondReverses) {
    TDatabaseFolder folder;
    TSourceLists lists;
    lists.Files.OpenDBSource(*DialogOn(folder.Sample("b.db"), "Mixed")->DBModule, nullptr);
    lists.Files.OpenDBSource(*DialogOn(folder.Sample("a.db"), "AB")->DBModule, nullptr);
    lists.List.SetDataList(lists.Files.Sources.Entries());
    TfrmDBTagList picker;
    picker.FillFrom(*lists.List.Model);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // A source gives the text of the chosen column, and its fields always give their names from
    // column 6. The leading blank keeps the two kinds apart in one flat list.
    const auto order = [&](int column) {
        std::vector<std::string> texts;
        for (const auto& node : picker.Model->TopLevel()) {
            texts.push_back(CellText(*picker.Model, node.get(), column));
            for (const auto& child : node->Children)
                texts.push_back(" " + CellText(*picker.Model, child.get(), 6));
        }
        return texts;
    };
    const auto click = [&](int column, Qt::MouseButton button = Qt::LeftButton) {
        QHeaderView* header = picker.vst->header();
        // The click goes to the middle of the section, in the coordinates of the header's
        // viewport, so it does not land on the border where a section is resized.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), button, {}, at);
    };
    // Before the first click the rows stand in the order in which the sources were opened, b.db
    // before a.db.
    EXPECT_EQ(order(4), (std::vector<std::string>{"b.db", " note", " taken", "a.db", " stamp", " label"}));
    click(4);
    EXPECT_EQ(picker.SortColumn, 4);
    EXPECT_EQ(picker.SortDirection, Qt::AscendingOrder);
    EXPECT_EQ(picker.vst->header()->sortIndicatorSection(), 4);
    // The fields of one source all show the same file name in column 4, so the sort moves the
    // sources and leaves the fields in place.
    EXPECT_EQ(order(4), (std::vector<std::string>{"a.db", " stamp", " label", "b.db", " note", " taken"}));
    click(4);
    EXPECT_EQ(picker.SortDirection, Qt::DescendingOrder);
    EXPECT_EQ(picker.vst->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Descending order is a sort of its own and not the list turned round: note still comes before
    // taken, since their texts in column 4 are equal.
    EXPECT_EQ(order(4), (std::vector<std::string>{"b.db", " note", " taken", "a.db", " stamp", " label"}))
        << "rows of equal text keep their order";
    click(6, Qt::RightButton);
    EXPECT_EQ(picker.SortColumn, 4) << "only the left button counts";
    click(6);
    EXPECT_EQ(picker.SortColumn, 6);
    // A different column starts in ascending order again, although the last sort was descending.
    EXPECT_EQ(picker.SortDirection, Qt::AscendingOrder);
    // Source rows have no text in column 6 and so keep the order of the last sort, b.db before
    // a.db. Within a.db label now comes before stamp.
    EXPECT_EQ(order(4), (std::vector<std::string>{"b.db", " note", " taken", "a.db", " label", " stamp"}))
        << "rows sort under their own source";
    click(6);
    // The second click on column 6 turns the fields round under their sources, while the sources,
    // equal in this column, again stay where they are.
    EXPECT_EQ(order(4), (std::vector<std::string>{"b.db", " taken", " note", "a.db", " stamp", " label"}));
}

} // namespace lens
