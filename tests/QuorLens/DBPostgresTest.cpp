// The server path on a private PostgreSQL server started by each case: a user with a password over
// 127.0.0.1 through the connection dialog, the server's database names, the field types, names
// that would break a statement kept as one name, and no password in any text the user sees.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsDBChartRows.h"
#include "ClsDBModule.h"
#include "ClsDBSource.h"
#include "FormDBConfig.h"
#include "FormDataFiles.h"
#include "LensDatabases.h"
#include "common/TempFolder.h"

namespace lens {

namespace {

// The password holds a semicolon, a closing brace and a single quote, the characters that could
// end a value early in a connection string or an SQL literal. SetUp writes the same password as an
// SQL literal with the quote doubled (Pw}''4711), so the two spellings have to change together.
constexpr const char* UserPassword = "Lens;Pw}'4711";

// The server with a user of its own, a database of it and a table named to break a statement.
class LensSourcePostgres : public ::testing::Test {
protected:
    void SetUp() override {
        // A server that did not start ends the set-up here with its own error text. A fatal
        // failure in SetUp makes googletest skip the test body, so the cases need no check of
        // their own.
        ASSERT_TRUE(Server.Running()) << Server.Error();
        std::string error;
        // The statements run in the postgres database because CREATE DATABASE needs a connection
        // to a database that exists already. The database archive holds no tables here; it gives
        // the name lists an entry that sorts before plantdb.
        ASSERT_TRUE(Server.Exec("postgres",
                                {"CREATE ROLE lens_reader LOGIN PASSWORD 'Lens;Pw}''4711'",
                                 "CREATE DATABASE plantdb OWNER lens_reader", "CREATE DATABASE archive"},
                                &error))
            << error;
        // SET ROLE makes lens_reader the owner of the tables that follow, so the later login can
        // read them without a GRANT; this holds only while the statements share one session. The
        // first table is called Line "1".data, with its quotes doubled for SQL, and its ten
        // columns give the first case one column for each field type it expects.
        ASSERT_TRUE(
            Server.Exec("plantdb",
                        {"SET ROLE lens_reader",
                         "CREATE TABLE \"Line \"\"1\"\".data\" (id int4, taken timestamp, note varchar(20), "
                         "amount numeric(8,2), small int2, big int8, flag bool, day date, at time, t text)",
                         "INSERT INTO \"Line \"\"1\"\".data\" (id, note) VALUES (1, 'a'), (2, 'b')",
                         "CREATE TABLE keep (k int4)", "INSERT INTO keep VALUES (1)",
                         "CREATE TABLE \"x\"\"; DROP TABLE keep; --\" (v int4)", "CREATE TABLE log (v int4)",
                         "INSERT INTO log VALUES (7)", "CREATE TABLE meter_log (m int4)",
                         "INSERT INTO meter_log VALUES (1), (2)",
                         "CREATE TABLE \"na\\me\" (\"va\\lue\" int4)", "INSERT INTO \"na\\me\" VALUES (5)"},
                        &error))
            << error;
    }

    // The dialog's page 0 filled for the user.
    void Fill(TfrmDBConfig& dialog, const std::string& password) {
        // The provider comes first because a change of provider empties the inputs below it. The
        // database edit is left to the caller, who has to set it after this call for the same
        // reason.
        dialog.cbbDBProvider->setCurrentIndex(ProviderIndex("PostgreSQL"));
        dialog.cbbDBServer->setEditText(QStringLiteral("127.0.0.1"));
        dialog.edtDBPort->setText(QString::number(Server.Port()));
        dialog.edtDBUserName->setText(QStringLiteral("lens_reader"));
        dialog.edtDBPassword->setText(QString::fromStdString(password));
    }

    // googletest builds a new fixture object for each case, so the server is constructed before
    // SetUp runs and goes after the test body.
    TPostgresServer Server;
};

} // namespace

// One dialog goes through the whole path: a refused login, the list of databases, the connection,
// the choice of fields and the source made from it. Each step starts from the state the step
// before left in the dialog.
TEST_F(LensSourcePostgres, AUserWithAPasswordConnectsOverTheLoopbackAndListsTheDatabases) {
    TfrmDBConfig dialog;
    Fill(dialog, "wrong");
    dialog.edtDatabase->setText(QStringLiteral("plantdb"));
    dialog.btnOk->click();
    EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.tsConnect);
    // The text searched for is the server's own wording passed on in the status, so this check
    // needs a server that answers in English.
    EXPECT_NE(dialog.lblStatus->text().toStdString().find("authentication failed"), std::string::npos)
        << dialog.lblStatus->text().toStdString();
    // The typed password is the word "wrong" itself, so finding it in the status would mean that
    // the password is on show.
    EXPECT_EQ(dialog.lblStatus->text().toStdString().find("wrong"), std::string::npos);

    Fill(dialog, UserPassword);
    dialog.edtDatabase->setText(QStringLiteral("postgres"));
    dialog.LMDButton1->click(); // the server's database names
    std::vector<std::string> names;
    for (int i = 0; i < dialog.lbxDatabase->count(); ++i)
        names.push_back(dialog.lbxDatabase->itemText(i).toStdString());
    // The names come in alphabetical order and without template0 and template1, which a new
    // PostgreSQL server holds as well.
    EXPECT_EQ(names, (std::vector<std::string>{"archive", "plantdb", "postgres"}));
    EXPECT_EQ(dialog.lbxDatabase->currentIndex(), 0);
    EXPECT_EQ(dialog.edtDatabase->text(), QStringLiteral("archive")) << "the chosen name goes to the edit";
    // A change of the list's index has to copy the name into the edit too. The OK click below
    // depends on it: plantdb is not typed again after the listing replaced the text.
    dialog.lbxDatabase->setCurrentIndex(1);
    EXPECT_EQ(dialog.edtDatabase->text(), QStringLiteral("plantdb"));
    EXPECT_EQ(dialog.lblStatus->text().toStdString().find(UserPassword), std::string::npos);

    dialog.btnOk->click();
    ASSERT_EQ(dialog.PageControl->currentWidget(), dialog.tsTableField)
        << dialog.lblStatus->text().toStdString();
    // The combo box shows the bare name without SQL quoting, so the search text has single inner
    // quotes. findText gives -1 for a missing name, which the assertion stops before it is used as
    // an index.
    const int table = dialog.cbbTableList->findText(QStringLiteral("Line \"1\".data"));
    ASSERT_GE(table, 0);
    dialog.cbbTableList->setCurrentIndex(table);
    dialog.cbbTableListChange();
    // This is fatal on a mismatch because the loops below read ten items, and topLevelItem gives a
    // null pointer past the end.
    ASSERT_EQ(dialog.vstFields->topLevelItemCount(), 10);
    std::vector<std::string> types;
    for (int i = 0; i < 10; ++i)
        types.push_back(dialog.vstFields->topLevelItem(i)->text(2).toStdString());
    // The names follow the order of the columns in SetUp: int4 is Integer, timestamp is DateTime,
    // varchar(20) is String, numeric(8,2) is FMTBcd, and so on to text, which is a Memo where
    // varchar is a String.
    EXPECT_EQ(types, (std::vector<std::string>{"Integer", "DateTime", "String", "FMTBcd", "Smallint",
                                               "Largeint", "Boolean", "Date", "Time", "Memo"}));
    // Rows 3 to 9 lose their tick, which leaves id, taken and note. The statement below names just
    // these three, in the table's order.
    for (int i = 3; i < 10; ++i)
        dialog.vstFields->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    dialog.btnOk->click();
    EXPECT_EQ(dialog.DBModule->SQL, "SELECT \"id\",\"taken\",\"note\" FROM \"Line \"\"1\"\".data\"");

    // The source: its fields from the statement, its name by provider and database.
    TfrmDataFiles files;
    // The messages are collected so that a failed OpenDBSource can print its reason in the
    // assertion.
    std::vector<std::string> messages;
    files.ShowMessage = [&](const std::string& text) { messages.push_back(text); };
    ASSERT_TRUE(files.OpenDBSource(*dialog.DBModule, nullptr)) << (messages.empty() ? "" : messages[0]);
    const auto* source = static_cast<TDBData_List*>(files.Sources.Entries()[0].Object);
    EXPECT_EQ(source->Name, "PostgreSQL:plantdb");
    ASSERT_EQ(source->Fields.size(), 3u);
    EXPECT_EQ(source->Fields[1]->FieldType, ftDateTime);
    // The password has to arrive in the source exactly as typed, with its semicolon, brace and
    // quote unchanged.
    EXPECT_EQ(source->Connection.Password, UserPassword);
    EXPECT_EQ(source->Connection.Port, Server.Port());
}

// A user whose name is no database lists the server's databases with the database field empty or
// naming none yet, through the server's maintenance database; a wrong password is told, unshown.
TEST_F(LensSourcePostgres, DbListWithoutADatabaseOfTheUsersNameListsThroughTheMaintenanceDatabase) {
    // PostgreSQL clients take the user's name as the database when none is given, and SetUp makes
    // no database called lens_reader. Both the empty text and the unknown name therefore fail as a
    // first address, and a new dialog for each keeps one round from helping the next.
    for (const char* typed : {"", "not_yet_there"}) {
        TfrmDBConfig dialog;
        Fill(dialog, UserPassword);
        dialog.edtDatabase->setText(QString::fromLatin1(typed));
        dialog.LMDButton1->click();
        std::vector<std::string> names;
        for (int i = 0; i < dialog.lbxDatabase->count(); ++i)
            names.push_back(dialog.lbxDatabase->itemText(i).toStdString());
        EXPECT_EQ(names, (std::vector<std::string>{"archive", "plantdb", "postgres"}))
            << "\"" << typed << "\": " << dialog.lblStatus->text().toStdString();
        // The status has to be empty as well: an attempt that failed on the way to the list must
        // not stay on show once the names are there.
        EXPECT_TRUE(dialog.lblStatus->text().isEmpty()) << dialog.lblStatus->text().toStdString();
    }
    TfrmDBConfig dialog;
    Fill(dialog, "wrong");
    dialog.LMDButton1->click();
    EXPECT_EQ(dialog.lbxDatabase->count(), 0);
    EXPECT_NE(dialog.lblStatus->text().toStdString().find("The database names cannot be read"),
              std::string::npos)
        << dialog.lblStatus->text().toStdString();
    EXPECT_EQ(dialog.lblStatus->text().toStdString().find("wrong"), std::string::npos) << "no password shown";
}

// The table chosen in the dialog is the source's table, saved and reopened with its statement; a
// table and a field whose names hold a backslash open as any other.
TEST_F(LensSourcePostgres, TheChosenTableComesBackWithItsStatementAndNamesWithABackslashOpen) {
    // The key for stored passwords lies under XDG_CONFIG_HOME, so the case points that at a folder
    // of its own and leaves the user's key alone. The folder is declared first and therefore
    // outlives the variable that names it.
    TTempFolder keys{"qv-lens-pg-keys-"};
    TEnvScope config("XDG_CONFIG_HOME", (keys.path / "config").string());
    TfrmDBConfig dialog;
    Fill(dialog, UserPassword);
    dialog.edtDatabase->setText(QStringLiteral("plantdb"));
    dialog.btnOk->click();
    ASSERT_EQ(dialog.PageControl->currentWidget(), dialog.tsTableField)
        << dialog.lblStatus->text().toStdString();
    // A failed ASSERT inside the lambda leaves the lambda and not the test, so the checks after
    // each call have to show that the choice took effect.
    auto choose = [&](const char* table) {
        const int index = dialog.cbbTableList->findText(QString::fromUtf8(table));
        ASSERT_GE(index, 0) << table;
        dialog.cbbTableList->setCurrentIndex(index);
        dialog.cbbTableListChange();
        // The result of the previous choice would still be Accepted, so it is reset to let the
        // check below speak for this click alone.
        dialog.setResult(0);
        dialog.btnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted)
            << table << ": " << dialog.lblStatus->text().toStdString();
    };
    choose("meter_log");
    EXPECT_EQ(dialog.DBModule->TableName, "meter_log");
    EXPECT_EQ(dialog.DBModule->SQL, "SELECT \"m\" FROM \"meter_log\"");
    TfrmDataFiles files;
    std::vector<std::string> messages;
    files.ShowMessage = [&](const std::string& text) { messages.push_back(text); };
    ASSERT_TRUE(files.OpenDBSource(*dialog.DBModule, nullptr)) << (messages.empty() ? "" : messages[0]);
    // The same dialog and module now move on to the second table. The first source must be
    // unaffected, which the saved table names and the reopened rows show further down.
    choose("na\\me");
    ASSERT_EQ(dialog.vstFields->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.vstFields->topLevelItem(0)->text(1), QStringLiteral("va\\lue"));
    ASSERT_TRUE(files.OpenDBSource(*dialog.DBModule, nullptr)) << (messages.empty() ? "" : messages[0]);
    ASSERT_EQ(files.Sources.Count(), 2) << "two tables of one database";

    pugi::xml_document document;
    std::string error;
    ASSERT_TRUE(files.SaveDataFiles(document.append_child("DataFiles"), &error)) << error;
    // The names are kept in document order because the loop over the reopened sources uses them by
    // index.
    std::vector<std::string> tables;
    for (pugi::xml_node data : document.child("DataFiles").children())
        tables.push_back(data.attribute("Table").value());
    EXPECT_EQ(tables, (std::vector<std::string>{"meter_log", "na\\me"}));
    TfrmDataFiles reopened;
    // The copied function still refers to the same messages vector, so errors from the reopened
    // list show up in the assertion below.
    reopened.ShowMessage = files.ShowMessage;
    reopened.LoadDataFiles(document.child("DataFiles"), true);
    ASSERT_EQ(reopened.Sources.Count(), 2) << (messages.empty() ? "" : messages[0]);
    // These are the rows SetUp inserted: 1 and 2 in meter_log, 5 in na\me.
    const std::vector<int> expected[2] = {{1, 2}, {5}};
    for (int i = 0; i < 2; ++i) {
        auto* source = static_cast<TDBData_List*>(reopened.Sources.Entries()[i].Object);
        EXPECT_EQ(source->Table, tables[size_t(i)]);
        const std::string field = source->Fields.at(0)->FieldName;
        // The empty text stands in the place of the time field, since neither table has one; the
        // table's one column is asked for as the value.
        const TDBChartRows rows =
            LoadDBChartRows(*source->Module, source->Module->SQL, {}, "", {field}, 0, 1);
        ASSERT_TRUE(rows.Complete) << rows.Error;
        std::vector<int> values;
        for (double v : rows.Values[0])
            values.push_back(int(v));
        EXPECT_EQ(values, expected[i]) << source->Module->SQL;
    }
}

TEST_F(LensSourcePostgres, ANameThatWouldBreakAStatementStaysOneName) {
    TDBModule module;
    module.Connection = {"PostgreSQL", "127.0.0.1", Server.Port(), "lens_reader", UserPassword, "plantdb"};
    module.Connect();
    module.GetTableList();
    const std::string hostile = "x\"; DROP TABLE keep; --";
    const auto at = std::find(module.TableList.begin(), module.TableList.end(), hostile);
    ASSERT_NE(at, module.TableList.end());
    // OpenTable takes a position in TableList, which is why the name has to be found first. The
    // list holds the bare name, and quoting happens when the statement is built.
    module.OpenTable(int32_t(at - module.TableList.begin()));
    EXPECT_EQ(module.SQL, "SELECT * FROM \"x\"\"; DROP TABLE keep; --\"");
    ASSERT_EQ(module.Fields().size(), 1u);
    // Getting the field v back shows that the server read the whole text as one table name.
    EXPECT_EQ(module.Fields()[0].Name, "v");
    // A copied statement that would write runs nowhere, and the table is still there.
    module.SQL = "SELECT 1; DROP TABLE keep";
    TDBModule copy;
    // The assignment succeeds although the statement is refused: the copy is connected and holds
    // the text, but no result is open.
    ASSERT_TRUE(copy.AssignFrom(module));
    EXPECT_FALSE(copy.Active());
    EXPECT_EQ(copy.StatementFields("SELECT k FROM keep").size(), 1u);
    // A name that is not in the table list is refused with an exception and never quoted into a
    // statement.
    EXPECT_THROW(copy.SelectOf(hostile + "x", {}), EDatabase);
    // A server that is gone: a clear error, never the password.
    TDBModule closed;
    // Port 1 is expected to have no listener; if the test server itself was given port 1, port 2
    // is used.
    closed.Connection = {"PostgreSQL",  "127.0.0.1",  Server.Port() == 1 ? 2 : 1,
                         "lens_reader", UserPassword, "plantdb"};
    try {
        closed.Connect();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const EDatabase& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot connect to the PostgreSQL database"),
                  std::string::npos);
        EXPECT_EQ(std::string(error.what()).find(UserPassword), std::string::npos) << error.what();
    }
}

} // namespace lens
