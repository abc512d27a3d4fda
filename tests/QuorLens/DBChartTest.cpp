// The database chart on real databases: an SQLite file made by the test and a private PostgreSQL
// server; fields dropped from a real database list, the rows read once per reload, the period
// search, the time window, the settings dialog and the layout through the real project writer.
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPicture>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsDBChartRows.h"
#include "ClsDBModule.h"
#include "ClsDBSource.h"
#include "ClsLensTreeView.h"
#include "ClsLogTime.h"
#include "ClsPasswordBox.h"
#include "ClsProgramConfig.h"
#include "ClsProjectFile.h"
#include "FormDBGraph.h"
#include "FormDBGraphConfig.h"
#include "FormDBList.h"
#include "FormDBTagList.h"
#include "FormDataFiles.h"
#include "LensDatabases.h"
#include "LensFixture.h"
#include "LensTrendRig.h"
#include "QVDateTime.h"
#include "common/TempFolder.h"

namespace lens {

namespace {

// Time keys count in days, so one second is 1/86400, about 0.0000116. Tests divide a difference of
// keys by it to get seconds: three rows at one second each give 3.0.
constexpr double OneSecond = 1.0 / 86400.0;

// Makes the expected key with the same conversion the charts' times are compared in. It parses one
// form, date, blank and time with seconds; a text in another form gives an invalid QDateTime, so a
// new expected time has to be written out in full.
double DbKey(const char* text) {
    return DateTimeFromQt(
        QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// The DBGraph texts of the English language file.
void EnglishTexts(TTList<std::string>& texts) {
    // The texts are added in the order T0 to T77, so the position in the list is the number in the
    // file. pugixml answers a missing node with an empty text, which keeps the later texts at
    // their positions.
    pugi::xml_document document;
    document.load_file(QV_SOURCE_DIR "/data/lang/English.lang");
    const pugi::xml_node section = document.first_element_by_path("Language/QuorLens/DBGraph");
    for (int i = 0; i < 78; ++i)
        texts.Add(section.child(("T" + std::to_string(i)).c_str()).text().get());
}

// log: ts text, v real, s text; other: ts text, w real; nums: k, n (no time-axis field).
void MakeChartDatabase(const std::string& path) {
    // The rows are picked for what the tests tell apart. The column s holds one numeric text and
    // three values that chart as 0: a word, an empty text and NULL. The times 10:00 and 10:30
    // share an hour, which a search from 10:15 must separate, and the last row lies on the next
    // day, so it falls behind an end bound of 12:30.
    SqliteExec(path, {"CREATE TABLE log (ts TEXT, v REAL, s TEXT)",
                      "INSERT INTO log VALUES ('2024-03-05 10:00:00', 1.5, '12.5'), "
                      "('2024-03-05 10:30:00', 2.5, 'abc'), ('2024-03-05 12:00:00', 3.5, ''), "
                      "('2024-03-06 08:00:00', 4.5, NULL)",
                      "CREATE TABLE other (ts TEXT, w REAL)",
                      "INSERT INTO other VALUES ('2024-03-05 10:00:00', 7), ('2024-03-05 10:00:01', 8)",
                      "CREATE TABLE nums (k INTEGER, n REAL)", "INSERT INTO nums VALUES (1, 2)"});
}

// Opens a connected module on one table found by its name. The caller owns the module, and an
// unknown table is thrown as EDatabase, so a mistyped name in a test stops there and not at a
// later check.
std::unique_ptr<TDBModule> TableModule(const TDBConnection& connection, const std::string& table) {
    auto module = std::make_unique<TDBModule>();
    module->Connection = connection;
    module->Connect();
    const auto& tables = module->GetTableList();
    const auto found = std::find(tables.begin(), tables.end(), table);
    if (found == tables.end())
        throw EDatabase("no table " + table);
    // OpenTable takes the position in the table list and not the name, so the distance from the
    // list's start is handed over. The check above keeps the end iterator from becoming an index
    // one past the last table.
    module->OpenTable(int32_t(found - tables.begin()));
    return module;
}

TDBConnection SqliteAt(const std::string& path) {
    TDBConnection c;
    c.Provider = "SQLite";
    c.Database = path;
    return c;
}

// The chart in a work space, with the file list and the database list its drops come from.
class TChartRig {
public:
    // Messages are collected in a vector in place of being shown, so a test can compare their text
    // and number, and no message box waits for a click. The work space takes ownership of the
    // widget put into it.
    TChartRig() {
        Box.setWidget(new QWidget);
        Box.resize(1000, 700);
        Files.ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
        EnglishTexts(Texts);
    }
    // The body of a destructor runs before the members go, so the chart is deleted while the file
    // list, the database list, the palette and the work space it was given still exist. After a
    // test has closed the chart and set the pointer to null, this does nothing.
    ~TChartRig() { delete Window; }

    // Sets the chart up in the order texts, services, message handler, then shows it. The palette
    // is handed over as a pointer into the rig, so the chart must not outlive the rig. Call it
    // once for a rig, since the pointer to an earlier chart would be overwritten.
    TfrmDBGraph& Open() {
        Window = new TfrmDBGraph(&Box);
        Window->setLocals(Texts);
        TWindowServices services;
        services.Config = &Palette;
        Window->TakeServices(services);
        Window->ShowMessage = [this](const std::string& text) { Messages.push_back(text); };
        Box.show();
        Window->resize(900, 600);
        Window->show();
        // Lets the pending show and resize events run, so the plot has its real size before a test
        // turns keys into pixels or sends mouse events.
        QApplication::processEvents();
        return *Window;
    }
    // The module is a temporary that ends with the statement, so nothing may keep a pointer to it.
    // The database list is then filled again from the whole file list, which makes a source's
    // number the order in which it was added. The assertion leaves just this function when it
    // fails; the test itself goes on.
    void AddSource(const TDBConnection& connection, const std::string& table) {
        ASSERT_TRUE(Files.OpenDBSource(*TableModule(connection, table), nullptr));
        List.SetDataList(Files.Sources.Entries());
    }
    // The number is not checked: it must be below the count of sources added so far, 0 for the
    // first.
    TTreeNode* SourceNode(int source) const { return List.Model->TopLevel()[size_t(source)].get(); }
    // Compares the field name exactly, letter case included, and gives null when the source has no
    // such field.
    TTreeNode* FieldNode(int source, const std::string& field) const {
        for (const auto& child : SourceNode(source)->Children)
            if (Record<TDAQData_Info>(child.get())->DBRecord()->FieldName == field)
                return child.get();
        return nullptr;
    }
    // Gives the record behind the tree node and not a copy. Tests rely on this when they compare
    // it by address with the chart's time field, or change its connection in place.
    TDBData_Info* Field(int source, const std::string& field) const {
        TTreeNode* node = FieldNode(source, field);
        return node ? Record<TDAQData_Info>(node)->DBRecord() : nullptr;
    }
    // Clears the selection first, so that exactly the given nodes are selected afterwards. The
    // nodes are then added one by one as whole rows, which lets source nodes and field nodes be
    // mixed in one drop.
    void Select(const std::vector<TTreeNode*>& nodes) {
        QItemSelectionModel* selection = List.vst->selectionModel();
        selection->clearSelection();
        for (TTreeNode* node : nodes)
            selection->select(List.Model->IndexOf(node),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Stands for dragging the nodes onto the rig's own chart: AddFields is called directly with
    // the tree as its source and takes what is selected there. A test with a second chart has to
    // call Select and that chart's AddFields itself.
    void Drop(const std::vector<TTreeNode*>& nodes) {
        Select(nodes);
        Window->AddFields(List.vst, true);
    }
    // Setting the field changes the settings record; the chart takes it over in ApplyConfig.
    // Depending on the field's table this keeps or clears the rows, so tests call it before the
    // first drop. The record must be one of the sources in this rig's list.
    void UseTimeField(TDBData_Info* field) {
        Window->Config.TimeField = field;
        Window->ApplyConfig();
    }
    // Reads what the plot really holds, as pairs of time key and value. QCustomPlot keeps graph
    // data sorted by key, so the pairs come in time order.
    std::vector<std::pair<double, double>> Points(int row) const {
        std::vector<std::pair<double, double>> points;
        for (const QCPGraphData& p : *Window->SeriesOf(row)->data())
            points.emplace_back(p.key, p.value);
        return points;
    }
    std::vector<double> Values(int row) const {
        std::vector<double> values;
        for (const auto& p : Points(row))
            values.push_back(p.second);
        return values;
    }

    // The order of the members matters. The bin folder scope is built from the program copy's
    // path, so the copy stands before it. Members are destroyed from last to first, so the
    // temporary folder declared first is removed last, after the lists that opened database files
    // in it are gone.
    TTempFolder Folder{"qv-lens-dbchart-"};
    TProgramCopy Program;
    TBinDirScope Bin{Program.Path()};
    QScrollArea Box;
    TfrmDataFiles Files;
    TfrmDBList List;
    TProgramConfig Palette;
    TTList<std::string> Texts;
    std::vector<std::string> Messages;
    // Owned by the rig, whose destructor deletes it. A test that lets the chart close itself must
    // set this to null, or the chart would be deleted twice.
    TfrmDBGraph* Window = nullptr;
};

// The rig on the test's SQLite file with the sources log (0) and other (1).
class LensDbChartSqlite : public ::testing::Test {
protected:
    // Both files hold the same three tables, but each source uses a different file and a different
    // table. A test can therefore tell the sources apart by module, by table name and by fields: v
    // and s belong to source 0, w to source 1, and ts to both.
    void SetUp() override {
        Path = Rig.Folder.path.string() + "/plant.db";
        MakeChartDatabase(Path);
        MakeChartDatabase(Rig.Folder.path.string() + "/second.db");
        Rig.AddSource(SqliteAt(Path), "log");
        Rig.AddSource(SqliteAt(Rig.Folder.path.string() + "/second.db"), "other");
        Rig.Open();
    }
    static void SetUpTestSuite() {}
    TChartRig Rig;
    std::string Path;
};

} // namespace

// ---- values and statements

TEST(LensDbChartRows, ValuesOfEveryKindAndTheSearchStatementWithQuotedNamesAndBoundTimes) {
    // What a value of the database becomes on the chart: numbers pass, a numeric text is read with
    // blanks around it ignored, and a word, an empty text or NULL becomes 0. A row with such a
    // value thus still has a point.
    const struct {
        QVariant Value;
        double Expected;
    } values[] = {{QVariant(12.5), 12.5},
                  {QVariant(qlonglong(7)), 7},
                  {QVariant(QStringLiteral("12.5")), 12.5},
                  {QVariant(QStringLiteral(" -3.25 ")), -3.25},
                  {QVariant(QStringLiteral("abc")), 0},
                  {QVariant(QString()), 0},
                  {QVariant(QMetaType(QMetaType::QString)), 0},
                  {QVariant(), 0}};
    for (const auto& c : values)
        EXPECT_DOUBLE_EQ(DBChartValue(c.Value), c.Expected) << c.Value.toString().toStdString();
    // the locale's decimal point as well
    const QLocale saved;
    // The default locale belongs to the whole process, so it is put back right after the check;
    // otherwise later tests would read and write numbers with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_DOUBLE_EQ(DBChartValue(QVariant(QStringLiteral("2,75"))), 2.75);
    QLocale::setDefault(saved);

    // time values: texts in the common form, other ISO forms and date-times; anything else fails
    const struct {
        QVariant Value;
        const char* Expected; // null: no date-time
    } times[] = {{QVariant(QStringLiteral("2024-03-05 14:07:09")), "2024-03-05 14:07:09"},
                 {QVariant(QStringLiteral("2024-03-05T14:07:09")), "2024-03-05 14:07:09"},
                 {QVariant(QStringLiteral("2024-03-05 14:07:09.250")), "2024-03-05 14:07:09"},
                 {QVariant(QStringLiteral("2024-03-05")), "2024-03-05 00:00:00"},
                 {QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), "2024-03-05 14:07:09"},
                 {QVariant(QStringLiteral("2024-02-30 14:07:09")), nullptr},
                 {QVariant(QStringLiteral("2024-03-05 24:07:09")), nullptr},
                 {QVariant(QStringLiteral("yesterday")), nullptr},
                 {QVariant(), nullptr}};
    for (const auto& c : times) {
        // The key starts at a value no row of the table expects, and it is compared just where a
        // time was both read and expected. The tolerance of half a second lets the row with .250
        // match its expected whole second, as it is off by a quarter.
        double key = -1;
        const bool read = DBChartKey(c.Value, key);
        EXPECT_EQ(read, c.Expected != nullptr) << c.Value.toString().toStdString();
        if (read && c.Expected) {
            EXPECT_NEAR(key, DbKey(c.Expected), 0.5 / 86400.0) << c.Value.toString().toStdString();
        }
    }

    // The two bounds differ in the date's time part alone, and both have seconds other than zero,
    // so a form that drops seconds or the whole time of day shows in the texts below.
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QDateTime end(QDate(2024, 3, 5), QTime(23, 59, 59));
    // a bound in the form of the column's own values, so that texts compare as times
    const struct {
        const char* Sample;
        const char* Text;
    } forms[] = {{"", "2024-03-05 14:07:09"},
                 {"2024-03-05 10:00:00", "2024-03-05 14:07:09"},
                 {"2024-03-05T10:00:00.250", "2024-03-05T14:07:09.000"},
                 {"2024-03-05 10:00:00.123456", "2024-03-05 14:07:09.000000"},
                 {"2024/03/05 10:00", "2024/03/05 14:07"},
                 {"2024-03-05", "2024-03-05"},
                 {"2024-03-05 10:00:00+09", "2024-03-05 14:07:09+09"},
                 {"2024-03-05 10-00-00", "2024-03-05 14-07-09"},
                 {"05.03.2024 10:00", "2024-03-05 14:07:09"},
                 {"1709632800", "2024-03-05 14:07:09"}};
    // The sample decides separators, precision and offset. A sample with T and three decimals
    // turns 14:07:09 into T14:07:09.000, six decimals give .000000, a sample without seconds gives
    // 14:07, and a bare date cuts the time off. A trailing +09 is copied as it stands. A sample
    // that does not begin with the year, such as 05.03.2024 or a plain number, and an empty one
    // get the common form.
    for (const auto& f : forms)
        EXPECT_EQ(SearchTimeText(start, f.Sample), f.Text) << f.Sample;
    // The module has a provider but is not connected: building the statement needs no database.
    TDBModule module;
    module.Connection.Provider = "SQLite";
    const struct {
        const QDateTime* Start;
        const QDateTime* End;
        const char* Statement;
        std::vector<std::string> Values;
    } searches[] = {
        {&start,
         &end,
         "select * from \"log\" where \"ts\" >= ? and \"ts\" <= ?",
         {"2024-03-05 14:07:09", "2024-03-05 23:59:59"}},
        {&start, nullptr, "select * from \"log\" where \"ts\" >= ?", {"2024-03-05 14:07:09"}},
        {nullptr, &end, "select * from \"log\" where \"ts\" <= ?", {"2024-03-05 23:59:59"}},
        {nullptr, nullptr, "select * from \"log\"", {}},
    };
    // Placeholders and values must keep the same order, start before end. A bound that is left out
    // takes its condition and its value along, and with neither bound the where clause goes too.
    for (const auto& c : searches) {
        const TPeriodSearch search = PeriodSearch(module, "log", "ts", c.Start, c.End);
        EXPECT_EQ(search.Statement, c.Statement);
        EXPECT_EQ(search.Values, c.Values);
    }
    // names from a project file stay names
    EXPECT_EQ(PeriodSearch(module, "log\"; DROP TABLE log; --", "t\"s", nullptr, nullptr).Statement,
              "select * from \"log\"\"; DROP TABLE log; --\"");
    // A double quote inside a name is doubled, so t"s becomes "t""s" and cannot end the quoted
    // name early. The time field appears in the statement when there is a bound, which is why this
    // case gives a start.
    EXPECT_EQ(PeriodSearch(module, "log", "t\"s", &start, nullptr).Statement,
              "select * from \"log\" where \"t\"\"s\" >= ?");
}

// The pass on SQLite steps the statement itself; it reads every kind of stored value as the pass
// over Qt's query does, and a rejected statement fails the same way.
TEST(LensDbChartRows, TheSqlitePassReadsWhatQtsQueryReads) {
    TTempFolder folder("qv-lens-dbrows-");
    const std::string path = folder.path.string() + "/kinds.db";
    // SQLite stores a type with each value and not with the column, so the rows put texts into
    // number columns. Where the text is a number the column's affinity converts it, so '1e3' in
    // the REAL column is stored as 1000 and '8' in the INTEGER column as 8, while 'x' stays a
    // text. The time texts also differ in form from row to row.
    SqliteExec(path, {"CREATE TABLE k (ts TEXT, r REAL, i INTEGER, t TEXT, b BLOB, \"q\"\"x\" REAL)",
                      "INSERT INTO k VALUES ('2024-03-05 10:00:00', 1.5, 7, ' 12.5 ', x'31322e35', 1), "
                      "('2024-03-05T10:00:01', NULL, NULL, 'abc', NULL, 2), "
                      "('2024-03-05 10:00:02.250', 2.5, -3, '', x'', 3), "
                      "('2024-03-06', 3.5, 9, '2,75', x'78', 4), "
                      "('2024-03-06 00:00:03', 'x', '8', 'nan', 'inf', 5), "
                      "('2024-03-06 00:00:04', '1e3', 4.0, '-0.5e1', NULL, 6)"});
    TDBModule module;
    module.Connection = SqliteAt(path);
    module.Connect();
    module.SQL = "select * from k";
    const std::vector<std::string> fields = {"r", "I", "t", "b", "missing"};
    // The reference: it runs the statement through Qt's query and reads the rows from there. The
    // query is finished afterwards, since an SQLite statement left in the middle of its rows would
    // stay active and could keep the file locked against the later inserts.
    auto viaQt = [&](const std::string& timeField, int interval) {
        module.Execute();
        TDBChartRows rows = ReadDBChartRows(module.Query(), timeField, fields, 45000, interval);
        module.Query().finish();
        return rows;
    };
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German)); // "2,75" by the locale's decimal point
    // Runs the comparison once with a time column and once without. Both passes get the same start
    // 45000 and the same interval 2, so their times can be compared for equality in the second
    // case as well; a start taken from the clock would differ between the two.
    for (const char* timeField : {"ts", ""}) {
        const TDBChartRows qt = viaQt(timeField, 2);
        const TDBChartRows own = LoadDBChartRows(module, module.SQL, {}, timeField, fields, 45000, 2);
        ASSERT_TRUE(qt.Complete) << qt.Error;
        ASSERT_TRUE(own.Complete) << own.Error;
        EXPECT_EQ(own.Count(), 6);
        EXPECT_EQ(own.Times, qt.Times) << timeField;
        EXPECT_EQ(own.Found, qt.Found);
        ASSERT_EQ(own.Values.size(), qt.Values.size());
        for (size_t k = 0; k < fields.size(); ++k) {
            ASSERT_EQ(own.Values[k].size(), qt.Values[k].size()) << fields[k];
            // The values are compared one by one because NaN is not equal to itself: the text
            // 'nan' would make two identical columns compare as different. Two NaN in the same
            // place count as equal.
            for (size_t i = 0; i < own.Values[k].size(); ++i)
                EXPECT_TRUE(own.Values[k][i] == qt.Values[k][i] ||
                            (std::isnan(own.Values[k][i]) && std::isnan(qt.Values[k][i])))
                    << fields[k] << " row " << i << ": " << own.Values[k][i] << " against "
                    << qt.Values[k][i];
        }
        // The copy gets -1 in place of the NaN so that the rest of the column can be compared in
        // one step. The row '2,75' gives 2.75 just because the German locale is still set here.
        std::vector<double> texts = own.Values[2];
        EXPECT_TRUE(std::isnan(texts[4])) << "nan";
        texts[4] = -1;
        EXPECT_EQ(texts, (std::vector<double>{12.5, 0, 0, 2.75, -1, -5}));
        EXPECT_EQ(own.Values[3], (std::vector<double>{12.5, 0, 0, 0, HUGE_VAL, 0})) << "blobs as texts";
        // Row by row: NULL gives 0, the text 'x' gives 0, and the text '1e3' gives 1000, beside
        // the three plain numbers.
        EXPECT_EQ(own.Values[0], (std::vector<double>{1.5, 0, 2.5, 3.5, 0, 1000}));
    }
    QLocale::setDefault(saved);
    // a column whose name holds a double quote: Qt's driver drops the quote, this pass keeps it
    const TDBChartRows quoted = LoadDBChartRows(module, module.SQL, {}, "ts", {"q\"x"}, 0, 1);
    // Asserted, not just expected, because the next line reads the first column of values and
    // needs it to be there.
    ASSERT_EQ(quoted.Found, std::vector<bool>{true});
    EXPECT_EQ(quoted.Values[0], (std::vector<double>{1, 2, 3, 4, 5, 6}));

    // bound texts; a rejected statement, a wrong count of values and two statements fail as Execute
    module.SQL = "select * from k where ts >= ?";
    // The bound is compared as text. '2024-03-06' equals the fourth row's time, and the two longer
    // texts that begin with it sort after it, so three rows come back: 3.5, the 0 of 'x', and
    // 1000.
    const TDBChartRows bound = LoadDBChartRows(module, module.SQL, {"2024-03-06"}, "ts", {"r"}, 0, 1);
    EXPECT_EQ(bound.Values[0], (std::vector<double>{3.5, 0, 1000}));
    // Each statement is given to both ways of running it, and both must throw EDatabase, so a
    // caller needs one handler. The second has a placeholder but no value for it. The third would
    // delete the rows if its second half ran, which the row count further down rules out.
    for (const auto& [sql, values] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"select * from nowhere", {}},
             {"select * from k where ts >= ?", {}},
             {"select * from k; delete from k", {}}}) {
        module.SQL = sql;
        EXPECT_THROW(LoadDBChartRows(module, module.SQL, values, "ts", {"r"}, 0, 1), EDatabase) << sql;
        EXPECT_THROW(module.Execute(module.SQL, values), EDatabase) << sql;
    }
    module.SQL = "select * from k";
    EXPECT_EQ(viaQt("", 1).Count(), 6) << "nothing was deleted";
    // a time that is no date-time ends the pass, the rows before it kept
    SqliteExec(path, {"INSERT INTO k (ts, r) VALUES ('yesterday', 1)",
                      "INSERT INTO k (ts, r) VALUES ('2024-03-07', 2)"});
    // The table now has eight rows. The seventh has the time 'yesterday', so the pass stops there
    // with six rows read and the eighth, whose time is fine, is not reached. The result reports
    // this through Complete and Error and does not throw.
    const TDBChartRows broken = LoadDBChartRows(module, module.SQL, {}, "ts", {"r"}, 0, 1);
    EXPECT_FALSE(broken.Complete);
    EXPECT_EQ(broken.Count(), 6);
    EXPECT_NE(broken.Error.find("no date and time"), std::string::npos) << broken.Error;
    // A missing time column is an error of the whole pass, unlike a missing value column, which is
    // just marked in Found.
    EXPECT_EQ(LoadDBChartRows(module, module.SQL, {}, "nope", {"r"}, 0, 1).Error,
              "The query has no column nope.");
}

// ---- drops and loading

TEST_F(LensDbChartSqlite, DropsTakeOnlyFieldsSkipTheTimeFieldAndTheLastSourceBindsTheWindow) {
    // The drops build on each other: first a source node alone, then a mixed selection, then
    // fields of the second source. The expected row counts therefore run on from 0 to 2 and to 3.
    TfrmDBGraph& w = *Rig.Window;
    Rig.Drop({Rig.SourceNode(0)});
    EXPECT_EQ(w.RowCount(), 0) << "a source node adds nothing";
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.SourceNode(0), Rig.FieldNode(0, "v"), Rig.FieldNode(0, "s"), Rig.FieldNode(0, "ts")});
    ASSERT_EQ(w.RowCount(), 2) << "the two fields, not the source, not the time field";
    EXPECT_EQ(w.RowAt(0)->DBRecord()->FieldName, "v");
    EXPECT_EQ(w.RowAt(1)->DBRecord()->FieldName, "s");
    // The chart is bound to the source's module itself, compared by address, and not to a
    // connection of its own with equal settings.
    EXPECT_EQ(w.BoundSource(), Rig.Field(0, "v")->Module);
    EXPECT_EQ(w.SeriesOf(0)->name(), QStringLiteral("SQLite:plant.db"));
    EXPECT_NE(w.SeriesOf(0)->pen().color(), w.SeriesOf(1)->pen().color()) << "the palette's colours in turn";
    for (int row = 0; row < 2; ++row) {
        // The legend entry is looked up by its series and not by position, so the check holds
        // whatever order the legend keeps.
        QCPPlottableLegendItem* entry = w.Chart1->legend->itemWithPlottable(w.SeriesOf(row));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->plottable()->name(), QStringLiteral("SQLite:plant.db"))
            << "the source's name for every field";
        EXPECT_EQ(entry->textColor(), w.SeriesOf(row)->pen().color()) << "in the series' colour";
    }
    // the time field of the other table is skipped by its name too
    Rig.Drop({Rig.FieldNode(1, "ts")});
    // The time field in use is the one of log, yet ts of the other table adds no row: the
    // comparison is by field name and not by record.
    EXPECT_EQ(w.RowCount(), 2);
    // a field of the second source binds the window to that source; its field is not in log's rows
    Rig.Drop({Rig.FieldNode(1, "w")});
    EXPECT_EQ(w.BoundSource(), Rig.Field(1, "w")->Module);
    EXPECT_EQ(w.RowCount(), 3);
    // deleting all keeps the first and last times
    const double first = w.FirstTime, last = w.LastTime;
    // Compared with the values noted just before and not with fixed times, because the last drop
    // has read the rows again from the second source.
    w.ClearFields();
    EXPECT_EQ(w.RowCount(), 0);
    EXPECT_EQ(w.FirstTime, first);
    EXPECT_EQ(w.LastTime, last);
}

// Covers both ways a point gets its time: from the time column, where the keys must match the
// stored texts, and from the moment of loading plus a multiple of the interval.
TEST_F(LensDbChartSqlite, RowsLoadAgainstTheTimeFieldOrAtTheIntervalAndValuesFollowTheRule) {
    TfrmDBGraph& w = *Rig.Window;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v"), Rig.FieldNode(0, "s")});
    ASSERT_EQ(w.RowCount(), 2);
    const std::vector<std::pair<double, double>> v = Rig.Points(0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0].first, DbKey("2024-03-05 10:00:00"), 1e-9);
    EXPECT_NEAR(v[3].first, DbKey("2024-03-06 08:00:00"), 1e-9);
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(Rig.Values(1), (std::vector<double>{12.5, 0, 0, 0})) << "12.5, abc, empty, NULL";
    // The range comes from the first and the last row, so it spans the night to the next day and
    // is not limited to what the axis shows.
    EXPECT_NEAR(w.FirstTime, DbKey("2024-03-05 10:00:00"), 1e-9);
    EXPECT_NEAR(w.LastTime, DbKey("2024-03-06 08:00:00"), 1e-9);
    EXPECT_EQ(w.Rows().Count(), 4);

    // without a time field: one interval after the moment of loading, then every interval
    w.Config.TimeField = nullptr;
    w.Config.Interval = 1;
    w.ApplyConfig();
    Rig.Drop({Rig.FieldNode(0, "v")});
    SqliteExec(Path, {"DELETE FROM log WHERE ts > '2024-03-05 12:00:00'"});
    // The clock is read on both sides of the drop because the exact moment of loading is not
    // known. Point i must then lie between the two readings, each moved on by i + 1 intervals: the
    // first point one second after loading, the third three seconds. The slack of 1e-9 days is
    // less than a tenth of a millisecond.
    const double before = DateTimeNow();
    Rig.Drop({Rig.FieldNode(0, "v")});
    const double after = DateTimeNow();
    // The newest series is taken by counting from the end, so the check does not depend on how
    // many rows were on the chart before.
    const std::vector<std::pair<double, double>> points = Rig.Points(w.RowCount() - 1);
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(points[i].first, before + double(i + 1) * OneSecond - 1e-9);
        EXPECT_LE(points[i].first, after + double(i + 1) * OneSecond + 1e-9);
    }
    EXPECT_NEAR(points[1].first - points[0].first, OneSecond, 1e-9);
    // first time: the present, last time: n × interval later
    EXPECT_NEAR((w.LastTime - w.FirstTime) / OneSecond, 3.0, 1e-6);
}

TEST_F(LensDbChartSqlite, TheSettingsBindingClearsForAnotherTableAndKeepsAndReloadsForTheSame) {
    TfrmDBGraph& w = *Rig.Window;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v")});
    ASSERT_EQ(w.RowCount(), 1);
    // The row is written past the chart, through a call of its own on the file. Setting the same
    // time field again must keep the series, and the value 9 can appear just when the reload has
    // read the table anew.
    SqliteExec(Path, {"INSERT INTO log VALUES ('2024-03-07 00:00:00', 9, '1')"});
    Rig.UseTimeField(Rig.Field(0, "ts"));
    w.ReloadAll();
    ASSERT_EQ(w.RowCount(), 1) << "the same time field keeps the rows";
    EXPECT_EQ(Rig.Values(0).back(), 9) << "and a reload reads the new row";
    // A field of another table binds the chart to that table's source. The rows on the chart
    // belong to log and have no column there, so they go, and the binding is in place before a new
    // field is dropped.
    Rig.UseTimeField(Rig.Field(1, "ts"));
    EXPECT_EQ(w.RowCount(), 0) << "a time field of another table clears them";
    EXPECT_EQ(w.BoundSource(), Rig.Field(1, "ts")->Module);
    EXPECT_EQ(w.TableName, "other");
}

TEST_F(LensDbChartSqlite,
       ThePeriodSearchComparesTimesWithinTheHourAndARejectedStatementEmptiesTheNextReload) {
    TfrmDBGraph& w = *Rig.Window;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v")});
    // Kept to show after each search that the statement of the shared source is untouched. Other
    // charts on that source read with it.
    const std::string sourceStatement = w.BoundSource()->SQL;
    // Stored as "2024-03-05 10:00:00" texts: the bounds are bound in that form, so 10:15 comes
    // after 10:00 and 12:30 after 12:00 (hyphens in the time of day sorted 10:00 after 10-15).
    w.dtStart->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0)));
    w.dtEnd->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 30, 0)));
    // The rows stand at 10:00, 10:30, 12:00 and 08:00 the next day, with the values 1.5 to 4.5. A
    // start of 10:15 drops the first, an end of 12:30 drops the last, and both together leave 2.5
    // and 3.5. The cases change one check box at a time on the same chart, and the date edits keep
    // their values while unchecked.
    const struct {
        bool Start, End;
        const char* Statement;
        std::vector<std::string> Values;
        std::vector<double> Rows;
    } cases[] = {
        {true,
         true,
         "select * from \"log\" where \"ts\" >= ? and \"ts\" <= ?",
         {"2024-03-05 10:15:00", "2024-03-05 12:30:00"},
         {2.5, 3.5}},
        {true, false, "select * from \"log\" where \"ts\" >= ?", {"2024-03-05 10:15:00"}, {2.5, 3.5, 4.5}},
        {false, true, "select * from \"log\" where \"ts\" <= ?", {"2024-03-05 12:30:00"}, {1.5, 2.5, 3.5}},
        {false, false, "select * from \"log\"", {}, {1.5, 2.5, 3.5, 4.5}},
    };
    for (const auto& c : cases) {
        w.chkStart->setChecked(c.Start);
        w.chkEnd->setChecked(c.End);
        w.LMDSpeedButton3->click();
        // The statement and its values are checked apart, because the times are bound and do not
        // appear in the text of the statement.
        EXPECT_EQ(w.LastSearchStatement(), c.Statement);
        EXPECT_EQ(w.LastSearchValues(), c.Values);
        EXPECT_EQ(Rig.Values(0), c.Rows) << c.Statement;
        EXPECT_EQ(w.BoundSource()->SQL, sourceStatement) << "the source's statement stays";
    }
    EXPECT_TRUE(Rig.Messages.empty());
    // a search that finds nothing leaves the time axis where it was
    const QCPRange shown = w.Chart1->xAxis->range();
    w.dtStart->setDateTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    w.chkStart->setChecked(true);
    w.LMDSpeedButton3->click();
    EXPECT_TRUE(Rig.Values(0).empty());
    EXPECT_EQ(w.Chart1->xAxis->range(), shown);

    // a statement the database rejects: its message; the series keep their points until a reload
    w.chkStart->setChecked(false);
    // Fills the series with four points again, since the search for 2030 left it empty. Without
    // this the check that a rejected search keeps its points would prove nothing.
    w.LMDSpeedButton3->click();
    ASSERT_EQ(Rig.Values(0).size(), 4u);
    // Renaming the table makes the next search fail while the file and the connection stay usable,
    // so the same chart can recover once the name is back. The click reports the error and leaves
    // the points; ReloadAll then runs into the same missing table and empties the series.
    SqliteExec(Path, {"ALTER TABLE log RENAME TO gone"});
    w.LMDSpeedButton3->click();
    ASSERT_EQ(Rig.Messages.size(), 1u);
    EXPECT_NE(Rig.Messages[0].find("no such table"), std::string::npos) << Rig.Messages[0];
    EXPECT_EQ(Rig.Values(0).size(), 4u);
    w.ReloadAll();
    EXPECT_TRUE(Rig.Values(0).empty()) << "the next reload finds no rows";
    SqliteExec(Path, {"ALTER TABLE gone RENAME TO log"});
    w.LMDSpeedButton3->click();
    EXPECT_EQ(Rig.Values(0).size(), 4u) << "a following search fills them again";
}

// ---- the time window

// Two charts on one source: a search is the searching chart's own statement; the other chart
// reloads and takes dropped fields as before, also after the searching chart has closed.
TEST_F(LensDbChartSqlite, ASearchIsTheChartsOwnAndEveryOtherChartOnTheSourceReadsOn) {
    TfrmDBGraph& searching = *Rig.Window;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v")});
    // The second chart is built by hand because the rig holds just one. It is set up with texts
    // and a message handler that writes to the same list, so an error of either chart shows at the
    // end. The test deletes it itself.
    auto* other = new TfrmDBGraph(&Rig.Box);
    other->setLocals(Rig.Texts);
    other->ShowMessage = [this](const std::string& text) { Rig.Messages.push_back(text); };
    other->show();
    other->Config.TimeField = Rig.Field(0, "ts");
    other->ApplyConfig();
    // The rig's Drop would add the field to the first chart, so the selection and AddFields are
    // called apart here.
    Rig.Select({Rig.FieldNode(0, "v")});
    other->AddFields(Rig.List.vst, true);
    ASSERT_EQ(other->RowCount(), 1);
    // The same module by address. This is what makes the test meaningful: with two modules a
    // search could not disturb the other chart anyway.
    ASSERT_EQ(searching.BoundSource(), other->BoundSource()) << "one source";
    const std::string statement = other->BoundSource()->SQL;
    // Reads the values of whichever chart it is given, as the rig's own helper looks at the rig's
    // chart.
    auto values = [](const TfrmDBGraph& chart, int row) {
        std::vector<double> v;
        for (const QCPGraphData& p : *chart.SeriesOf(row)->data())
            v.push_back(p.value);
        return v;
    };

    searching.dtStart->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0)));
    searching.chkStart->setChecked(true);
    searching.LMDSpeedButton3->click();
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{2.5, 3.5, 4.5}));
    EXPECT_EQ(other->BoundSource()->SQL, statement);
    // The search on the first chart has just left out the row of 10:00. The reload must bring 1.5
    // back as the first value, which it does when it runs the source's statement and not the
    // latest one run on the shared connection.
    other->ReloadAll();
    EXPECT_EQ(other->Rows().Error, "");
    EXPECT_EQ(values(*other, 0), (std::vector<double>{1.5, 2.5, 3.5, 4.5})) << "the source's statement";
    // A new field makes the chart read the rows again, a second way in which the neighbour's
    // search could have leaked in.
    Rig.Select({Rig.FieldNode(0, "s")});
    other->AddFields(Rig.List.vst, true);
    ASSERT_EQ(other->RowCount(), 2) << "a field dropped on the other chart stays";
    EXPECT_EQ(values(*other, 1), (std::vector<double>{12.5, 0, 0, 0}));
    // The searching chart reloads its own search.
    searching.ReloadAll();
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{2.5, 3.5, 4.5}));
    // Closed, it leaves the source as it found it.
    Rig.Window->close();
    Rig.Window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    other->ReloadAll();
    EXPECT_EQ(values(*other, 0), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(other->BoundSource()->SQL, statement);
    EXPECT_TRUE(Rig.Messages.empty()) << Rig.Messages.front();
    delete other;
}

TEST_F(LensDbChartSqlite, SpansWithDaysWheelStepsByFormatYStepsPanningAndUndoZoom) {
    TfrmDBGraph& w = *Rig.Window;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v")});
    // spans
    const struct {
        // A span is given as days, hours, minutes and seconds. The shown range begins at the first
        // row, 10:00, so 30 minutes and 15 seconds end it at 10:30:15, and one day ends it at
        // 10:00 on the next.
        TDBSpan Span;
        const char* End;
    } spans[] = {{{0, 1, 0, 0}, "2024-03-05 11:00:00"},
                 {{1, 0, 0, 0}, "2024-03-06 10:00:00"},
                 {{0, 0, 30, 15}, "2024-03-05 10:30:15"}};
    for (const auto& c : spans) {
        w.Span = c.Span;
        w.RefreshTimeRange();
        EXPECT_NEAR(w.Chart1->xAxis->range().lower, DbKey("2024-03-05 10:00:00"), 1e-9);
        EXPECT_NEAR(w.Chart1->xAxis->range().upper, DbKey(c.End), 1e-9) << c.End;
        // The second time axis has to show the same range as the first; it is checked after each
        // kind of change in this test.
        EXPECT_EQ(w.Chart1->xAxis2->range(), w.Chart1->xAxis->range());
    }
    // wheel steps by modifier state and format type
    const struct {
        // With state 0 the wheel changes the span and the Y maximum, with 1 the span alone, with 3
        // the maximum alone, and with 2 or 4 neither. The steps carry and borrow: 59 minutes and
        // one step up make one hour, and one hour and one step down make 59 minutes, the two days
        // untouched. With the formats 5 and 7 these rows change the maximum alone, to 51 and 49.
        int Format;
        TDBSpan Before;
        int Keys;
        int Delta;
        TDBSpan After;
        double YMaxAfter;
    } wheels[] = {
        {2, {0, 0, 59, 0}, 0, 120, {0, 1, 0, 0}, 51},  {2, {0, 0, 59, 0}, 1, 120, {0, 1, 0, 0}, 50},
        {2, {0, 0, 59, 0}, 3, 120, {0, 0, 59, 0}, 51}, {2, {0, 0, 59, 0}, 2, 120, {0, 0, 59, 0}, 50},
        {2, {0, 0, 59, 0}, 4, 120, {0, 0, 59, 0}, 50}, {3, {0, 0, 0, 1}, 1, -120, {0, 0, 0, 1}, 50},
        {3, {0, 1, 0, 0}, 1, -120, {0, 1, 0, 1}, 50},  {0, {2, 1, 0, 0}, 1, -120, {2, 0, 59, 0}, 50},
        {5, {0, 0, 1, 0}, 0, 120, {0, 0, 1, 0}, 51},   {7, {0, 0, 1, 0}, 0, -120, {0, 0, 1, 0}, 49},
    };
    for (const auto& c : wheels) {
        // Each case sets the span, both Y limits and the axis afresh, because WheelZoom changes
        // them and a case must not start from the result of the one before.
        w.FormatType = c.Format;
        w.Span = c.Before;
        w.YMin = 0;
        w.YMax = 50;
        w.Chart1->yAxis->setRange(0, 50);
        w.KeyState = c.Keys;
        w.WheelZoom(c.Delta);
        EXPECT_EQ(w.Span, c.After) << "format " << c.Format << " keys " << c.Keys;
        EXPECT_EQ(w.YMax, c.YMaxAfter) << "format " << c.Format << " keys " << c.Keys;
    }
    // a Y step down that would reach the minimum is undone
    w.YMin = 0;
    w.YMax = 1;
    w.KeyState = 3;
    w.WheelZoom(-120);
    EXPECT_EQ(w.YMax, 1);
    EXPECT_EQ(w.Chart1->yAxis->range(), QCPRange(0, 1));

    // panning with Ctrl moves the value axis only and makes its range the manual Y range
    w.Span = {0, 1, 0, 0};
    w.YMin = -50;
    w.YMax = 50;
    // Goes back to a known page of one hour. The Y limits and the axis are set alike and the plot
    // is drawn again, so that the pan of 40 by 30 pixels below starts from a settled state.
    w.RefreshTimeRange();
    w.Chart1->yAxis->setRange(-50, 50);
    w.Chart1->replot();
    const QCPRange keys = w.Chart1->xAxis->range();
    w.KeyState = 1;
    w.PanBy(40, 30);
    EXPECT_EQ(w.Chart1->xAxis->range(), keys);
    EXPECT_NE(w.Chart1->yAxis->range().lower, -50);
    EXPECT_EQ(w.YMin, w.Chart1->yAxis->range().lower);
    EXPECT_EQ(w.YMax, w.Chart1->yAxis->range().upper);
    // Noted because the undo at the end has to return to this panned range and not to -50 to 50,
    // which shows that the pan has become the manual range.
    const double panMin = w.YMin, panMax = w.YMax;
    w.KeyState = 0;
    w.PanBy(40, 0);
    EXPECT_NE(w.Chart1->xAxis->range(), keys) << "without Ctrl the time axis moves too";
    // zoom, then undo: the first page and the manual Y range
    w.Chart1->xAxis->setRange(keys.lower + 0.1 * keys.size(), keys.lower + 0.2 * keys.size());
    w.Chart1->yAxis->setRange(1, 2);
    w.Chart1Zoom();
    EXPECT_EQ(w.Chart1->xAxis2->range(), w.Chart1->xAxis->range());
    w.Chart1UndoZoom();
    EXPECT_NEAR(w.Chart1->xAxis->range().lower, DbKey("2024-03-05 10:00:00"), 1e-9);
    EXPECT_NEAR(w.Chart1->xAxis->range().upper, DbKey("2024-03-05 11:00:00"), 1e-9);
    EXPECT_EQ(w.Chart1->yAxis->range(), QCPRange(panMin, panMax));
}

TEST_F(LensDbChartSqlite, WithoutATimeFieldTheWindowStartsNowAndEndsNRowsOfTheIntervalLater) {
    TfrmDBGraph& w = *Rig.Window;
    // The recursive query fills the table with the numbers 1 to 100, enough rows for the length of
    // the window to come from the count and not from the four rows of log.
    SqliteExec(Path,
               {"CREATE TABLE many (v REAL)", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                              "FROM c WHERE x < 100) INSERT INTO many SELECT x FROM c"});
    w.Config.Interval = 2;
    w.ApplyConfig();
    Rig.Drop({Rig.FieldNode(0, "v")});
    // The source's statement is exchanged after the field is dropped. The new table has a column v
    // too, so the series still finds its values, and the reload must take the new statement: 100
    // rows at 2 seconds each give the 200 seconds checked below.
    w.BoundSource()->SQL = "select v from many";
    const double before = DateTimeNow();
    w.ReloadAll();
    const double after = DateTimeNow();
    EXPECT_EQ(w.Rows().Count(), 100);
    EXPECT_GE(w.FirstTime, before);
    EXPECT_LE(w.FirstTime, after);
    EXPECT_NEAR((w.LastTime - w.FirstTime) / OneSecond, 200.0, 1e-6);
    // The axis begins at the moment of loading, while the first point lies one interval further
    // on.
    EXPECT_NEAR(w.Chart1->xAxis->range().lower, w.FirstTime, 1e-12);
}

// ---- the settings dialog

TEST_F(LensDbChartSqlite, TheSettingsDialogPicksATimeFieldClearsItAndKeepsCancelledEdits) {
    TfrmDBGraph& w = *Rig.Window;
    TfrmDBGraphCfg& dialog = *w.ConfigDialog();
    // The dialog takes its choice of fields from the database list at this moment, so the call has
    // to come after the sources are added.
    dialog.LoadTimeFields(*Rig.List.Model);
    // only string, date, time and date-time fields: log's ts and s, other's ts
    const TNodeTreeModel& picker = *dialog.Picker->Model;
    // Two sources, and under them just the fields that may hold a time: the numeric columns v and
    // w are left out, while s is offered because its type is text.
    ASSERT_EQ(picker.TopLevel().size(), 2u);
    std::vector<std::string> fields;
    for (const auto& source : picker.TopLevel())
        for (const auto& child : source->Children)
            fields.push_back(Record<TDAQData_Info>(child.get())->DBRecord()->FieldName);
    EXPECT_EQ(fields, (std::vector<std::string>{"ts", "s", "ts"}));
    // a source loaded afterwards is not in the picker
    MakeChartDatabase(Rig.Folder.path.string() + "/third.db");
    Rig.AddSource(SqliteAt(Rig.Folder.path.string() + "/third.db"), "other");
    EXPECT_EQ(dialog.Picker->Model->TopLevel().size(), 2u);

    // OK without a time field opens the picker; picking fills table:field; the second OK closes
    int pickerShown = 0;
    std::vector<std::string> said;
    dialog.ShowMessage = [&](const std::string& text) { said.push_back(text); };
    // exec blocks until the dialog closes, so what is to happen inside has to be registered
    // beforehand. The same holds one level down: the step for the picker is set before the OK
    // click that opens it, and the click returns when the picker has closed.
    WhenModal(QString::fromLatin1(TfrmDBGraphCfg::DialogName), [&](QWidget*) {
        WhenModal(dialog.Picker->objectName(), [&](QWidget*) {
            ++pickerShown;
            dialog.Picker->vst->selectionModel()->select(
                dialog.Picker->Model->IndexOf(dialog.Picker->Model->TopLevel()[0]->Children[0].get()),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            dialog.Picker->btnOk->click();
        });
        dialog.btnOk->click();
        // Picking a field fills the edit but leaves the settings dialog open, so the edits below
        // can go on in the same showing. The text joins table and field with a colon.
        EXPECT_EQ(dialog.lbeTimeField->text(), QStringLiteral("log:ts"));
        // a Y limit that is no number is refused, said, and its edit takes the focus
        dialog.lbYMax->setText(QStringLiteral("12,5 V"));
        dialog.btnOk->click();
        EXPECT_TRUE(dialog.isVisible()) << "not closed on a Y limit that is no number";
        EXPECT_EQ(said, std::vector<std::string>{"The Y axis maximum \"12,5 V\" is not a number."});
        EXPECT_EQ(dialog.focusWidget(), dialog.lbYMax);
        dialog.lbYMax->setText(QStringLiteral("12.5"));
        // The limit, the width and the format are put in before the last OK, and the checks after
        // exec show which of them reach the record. The change handler is called by hand after the
        // index is set.
        dialog.edtWidth->setText(QStringLiteral("8"));
        dialog.cbxType->setCurrentIndex(5);
        dialog.cbxTypeChange(5);
        dialog.btnOk->click();
    });
    ASSERT_EQ(w.ConfigDialog()->exec(), QDialog::Accepted);
    EXPECT_EQ(pickerShown, 1);
    // One message in the whole showing: the refused Y limit. Opening the picker for the missing
    // time field is no message.
    EXPECT_EQ(said.size(), 1u);
    // Accepting fills the record; the chart's own numeric YMax follows in ApplyConfig further
    // down. The record holds the limit as text, the chart holds it as a number.
    EXPECT_EQ(w.Config.TimeField, Rig.Field(0, "ts"));
    EXPECT_EQ(w.Config.YMax, "12.5") << "a decimal Y limit is kept";
    w.ApplyConfig();
    EXPECT_DOUBLE_EQ(w.YMax, 12.5);
    EXPECT_EQ(w.Config.LineWidth, 8) << "typed past the up-down's limit";
    EXPECT_EQ(w.Config.TimeFormat, 5);
    EXPECT_EQ(w.Config.TimeType, "nn.ss.zzz");

    // six choices once the texts are applied, the same one selected
    dialog.setLocals(Rig.Texts);
    EXPECT_EQ(dialog.cbxType->count(), 6);
    EXPECT_EQ(dialog.cbxType->currentIndex(), 5);
    EXPECT_EQ(dialog.cbxType->itemText(1), QStringLiteral("Day.Hour.Minute.Second"));

    // "X" clears the time field, and OK opens the picker again (cancelled here)
    dialog.Button1->click();
    EXPECT_TRUE(dialog.lbeTimeField->text().isEmpty());
    EXPECT_EQ(dialog.TimeField(), nullptr);
    // Reset so that the count after the second showing stands for that showing alone.
    pickerShown = 0;
    WhenModal(QString::fromLatin1(TfrmDBGraphCfg::DialogName), [&](QWidget*) {
        WhenModal(dialog.Picker->objectName(), [&](QWidget*) {
            ++pickerShown;
            dialog.Picker->reject();
        });
        dialog.btnOk->click();
        EXPECT_TRUE(dialog.isVisible()) << "OK without a time field never closes";
        // Typed after the refused OK and before Cancel, so it is an edit that never reached the
        // record: the record keeps 12.5 while the edit still shows 77.
        dialog.lbYMax->setText(QStringLiteral("77"));
        dialog.btnCancel->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(pickerShown, 1);
    EXPECT_EQ(w.Config.YMax, "12.5") << "Cancel leaves the record";
    EXPECT_EQ(dialog.lbYMax->text(), QStringLiteral("77")) << "and keeps the edit for the next showing";
}

// ---- layout

namespace {

// Writes the layout through the chart's own SaveLayout and gives it back twice: as nodes in the
// caller's document, for single attributes, and as text, for comparing two saves. The document
// should be empty, as the text is that of the whole document.
std::string SaveUI(TfrmDBGraph& w, pugi::xml_document& document) {
    pugi::xml_node ui = document.append_child("UI");
    w.SaveLayout(ui);
    std::ostringstream text;
    document.save(text);
    return text.str();
}

} // namespace

TEST_F(LensDbChartSqlite, TheLayoutComesBackWithItsSourceWithoutItAndFromOlderFiles) {
    TfrmDBGraph& w = *Rig.Window;
    // The settings are written into the record first and take effect with the ApplyConfig inside
    // UseTimeField. Values unlike the usual ones are used, so that a setting lost on the way
    // cannot look restored.
    w.Config.Span = {1, 2, 3, 4};
    w.Config.Caption = "Line 1";
    w.Config.YMin = "-5";
    w.Config.YMax = "25";
    w.Config.ShowTagName = true;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v"), Rig.FieldNode(0, "s")});
    w.YAutoScale1->setChecked(true);
    w.vst->header()->resizeSection(4, 133);
    pugi::xml_document document;
    const std::string saved = SaveUI(w, document);
    // The node belongs to the document above. The blocks below load from it again and again, so
    // the document must stay alive and unchanged; the older form is made on a copy.
    const pugi::xml_node ui = document.child("UI");
    EXPECT_STREQ(ui.child("ID").text().get(), "4");
    const pugi::xml_node config = ui.child("Config");
    EXPECT_STREQ(config.attribute("Day").value(), "1");
    EXPECT_STREQ(config.attribute("ShowTagName").value(), "true");
    EXPECT_STREQ(config.attribute("PointShow").value(), "false");
    EXPECT_STREQ(config.child("TimeField").attribute("table").value(), "log");
    EXPECT_EQ(ui.child("DAQList").select_nodes("DAQInfo").size(), 2u);

    // with the source loaded: the same settings, time field and rows, the lines empty
    {
        // A second rig has its own lists and its own records. The restored time field and rows
        // must therefore point into that rig's list, found by what the layout says about them, and
        // not at records of the first rig.
        TChartRig again;
        again.AddSource(SqliteAt(Path), "log");
        again.AddSource(SqliteAt(Rig.Folder.path.string() + "/second.db"), "other");
        TfrmDBGraph& r = again.Open();
        r.LoadLayout(ui, again.List.vst, true);
        EXPECT_EQ(r.windowTitle(), QStringLiteral("Line 1"));
        EXPECT_EQ(r.Config.Span, (TDBSpan{1, 2, 3, 4}));
        EXPECT_EQ(r.Config.TimeField, again.Field(0, "ts"));
        EXPECT_EQ(r.TimeFieldName, "ts");
        ASSERT_EQ(r.RowCount(), 2);
        EXPECT_EQ(r.RowAt(1)->DBRecord(), again.Field(0, "s"));
        EXPECT_TRUE(again.Points(0).empty()) << "empty until the next search";
        EXPECT_TRUE(r.YAutoScale1->isChecked());
        EXPECT_EQ(r.vst->header()->sectionSize(4), 133);
        EXPECT_TRUE(r.Chart1->legend->visible());
        // The layout restores the rows without reading the database; this first search fills them.
        r.LMDSpeedButton3->click();
        EXPECT_EQ(again.Values(0).size(), 4u);
        pugi::xml_document second;
        // Comparing the whole text catches a setting that is read but not written back, or changed
        // on the way, without naming each one.
        EXPECT_EQ(SaveUI(r, second), saved) << "saved again, the same layout";
    }
    // without the source: the settings, no rows, no time field
    {
        TChartRig bare;
        TfrmDBGraph& r = bare.Open();
        r.LoadLayout(ui, bare.List.vst, false);
        EXPECT_EQ(r.RowCount(), 0);
        EXPECT_EQ(r.Config.TimeField, nullptr);
        EXPECT_EQ(r.Config.Span, (TDBSpan{1, 2, 3, 4}));
        EXPECT_EQ(r.Config.YMax, "25");
        EXPECT_TRUE(r.LayoutNotes.empty()) << "sources left out by the user are not missing";
    }
    // opened with the project's sources, of which its own is not among them: said
    {
        TChartRig others;
        others.AddSource(SqliteAt(Rig.Folder.path.string() + "/second.db"), "other");
        TfrmDBGraph& r = others.Open();
        r.LoadLayout(ui, others.List.vst, true);
        EXPECT_EQ(r.RowCount(), 0);
        // One note for the time field and one for each of the two rows, v and s. The chart still
        // opens with its settings.
        ASSERT_EQ(r.LayoutNotes.size(), 3u);
        EXPECT_EQ(r.LayoutNotes[0], "its time field \"log:ts\" is not among the loaded sources.");
        EXPECT_NE(r.LayoutNotes[2].find("the field \"s\" of the table \"log\" of SQLite:"), std::string::npos)
            << r.LayoutNotes[2];
    }
    // an older file: no "Day", flags as "1"/"0", the password in the clear; two identical sources
    pugi::xml_document older;
    older.append_copy(ui);
    pugi::xml_node oldUI = older.child("UI");
    oldUI.child("Config").remove_attribute("Day");
    oldUI.child("Config").attribute("ShowTagName").set_value("0");
    oldUI.child("Config").attribute("PointShow").set_value("1");
    for (pugi::xpath_node info : oldUI.select_nodes("//info"))
        info.node().attribute("Password").set_value("");
    {
        TChartRig twins;
        twins.AddSource(SqliteAt(Path), "log");
        twins.Files.Sources.Entries(); // the second copy goes in by hand: the file list takes a file once
        auto copy = BuildDBSource(*TableModule(SqliteAt(Path), "log"), nullptr);
        TDBData_List* first = static_cast<TDBData_List*>(twins.Files.Sources.Entries()[0].Object);
        ASSERT_EQ(copy->Fields.size(), first->Fields.size());
        TfrmDBGraph& r = twins.Open();
        r.LoadLayout(oldUI, twins.List.vst, true);
        // A missing attribute for the days reads as 0, and the flags are read as "1" and "0" as
        // well as in the words written today.
        EXPECT_EQ(r.Config.Span.Day, 0);
        EXPECT_FALSE(r.Config.ShowTagName);
        EXPECT_TRUE(r.Config.PointShow);
        ASSERT_EQ(r.RowCount(), 2) << "a plain password still matches";
        EXPECT_EQ(r.RowAt(0)->DBRecord(), twins.Field(0, "v")) << "the first source listed wins";
        pugi::xml_document resaved;
        SaveUI(r, resaved);
        for (pugi::xpath_node info : resaved.select_nodes("//info"))
            EXPECT_TRUE(std::string(info.node().attribute("Password").value()).empty() ||
                        IsProtectedForm(info.node().attribute("Password").value()));
    }
}

TEST_F(LensDbChartSqlite, AYLimitOfALayoutThatIsNoNumberIsSaidAndTheDefaultStays) {
    // Starts from a real saved layout and spoils one attribute, so the rest of the file is known
    // to load. The lower limit is changed too, to show that one bad limit does not stop the other
    // from being taken.
    pugi::xml_document document;
    SaveUI(*Rig.Window, document);
    pugi::xml_node config = document.child("UI").child("Config");
    config.attribute("YMax").set_value("high");
    config.attribute("YMin").set_value("-12.5");
    // A chart of the test's own on the same work space. As a local variable it goes before the
    // rig, and Qt then takes it off its parent.
    TfrmDBGraph back(&Rig.Box);
    back.LoadLayout(document.child("UI"), Rig.List.vst, true);
    EXPECT_EQ(back.Config.YMax, "50");
    EXPECT_EQ(back.Config.YMin, "-12.5");
    EXPECT_DOUBLE_EQ(back.YMin, -12.5);
    EXPECT_EQ(back.LayoutNotes, std::vector<std::string>{"its YMax \"high\" is not a number; it stays 50."});
}

TEST_F(LensDbChartSqlite, PasswordsAreWrittenProtectedAndAPlainOneIsProtectedAtTheNextSave) {
    TfrmDBGraph& w = *Rig.Window;
    // Each field record carries its own connection. Both records end up in the layout, one as the
    // row and one as the time field, so both need the password.
    Rig.Field(0, "v")->Connection.Password = "Pw;4711";
    Rig.Field(0, "ts")->Connection.Password = "Pw;4711";
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v")});
    pugi::xml_document document;
    const std::string text = SaveUI(w, document);
    EXPECT_EQ(text.find("Pw;4711"), std::string::npos);
    for (pugi::xpath_node info : document.select_nodes("//info"))
        EXPECT_TRUE(IsProtectedForm(info.node().attribute("Password").value()));
    // a layout with the password in the clear finds its field and saves it protected
    for (pugi::xpath_node info : document.select_nodes("//info"))
        info.node().attribute("Password").set_value("Pw;4711");
    TChartRig again;
    // The source is opened without a password, and the two records get it afterwards. Matching
    // compares what the layout holds with the records in the list, and both the row and the time
    // field must be found.
    again.AddSource(SqliteAt(Path), "log");
    again.Field(0, "v")->Connection.Password = "Pw;4711";
    again.Field(0, "ts")->Connection.Password = "Pw;4711";
    TfrmDBGraph& r = again.Open();
    r.LoadLayout(document.child("UI"), again.List.vst, true);
    ASSERT_EQ(r.RowCount(), 1);
    EXPECT_EQ(r.Config.TimeField, again.Field(0, "ts"));
    pugi::xml_document resaved;
    EXPECT_EQ(SaveUI(r, resaved).find("Pw;4711"), std::string::npos);
    // another password does not match
    again.Field(0, "v")->Connection.Password = "other";
    // The fields of this rig have no password, so they do not match the ones in the layout
    // although file, table and names are the same. Neither the row nor the time field comes back.
    TChartRig third;
    third.AddSource(SqliteAt(Path), "log");
    TfrmDBGraph& t = third.Open();
    t.LoadLayout(document.child("UI"), third.List.vst, true);
    EXPECT_EQ(t.RowCount(), 0);
    EXPECT_EQ(t.Config.TimeField, nullptr);
}

// ---- image menu, data cursor, panning and the hint

TEST_F(LensDbChartSqlite, TheImageMenuTheDataCursorRightDragPanningAndTheHint) {
    TfrmDBGraph& w = *Rig.Window;
    w.Config.Span = {0, 2, 0, 0};
    w.Config.ShowTagName = true;
    w.Config.ShowTagCheckbox = true;
    w.Config.TimeType = "hh:nn";
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v"), Rig.FieldNode(0, "s")});
    // Fixed dates in the two edits, because the window is compared with a stored screenshot
    // further down and a date of today would change it.
    w.dtStart->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    w.dtEnd->setDateTime(QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    w.Chart1->replot();
    QApplication::processEvents();

    // the image drop-down with its texts; files under the replaced extension, the clipboard
    ASSERT_EQ(w.btnSaveImage->menu(), w.PopupMenu3);
    EXPECT_EQ(w.btnSaveImage->text(), QStringLiteral("Save Image"));
    EXPECT_EQ(w.miSaveRun->text(), QStringLiteral("Save to File"));
    EXPECT_EQ(w.miMetaFile1->text(), QStringLiteral("Copy to Clipboard (Metafile)"));
    EXPECT_FALSE(w.miPrint->isVisible());
    const std::string folder = Rig.Folder.path.string();
    // The file dialog is replaced by a function that gives back the chosen filter and the name.
    // Filter 0 saves a bitmap and 1 a PDF, and an empty name stands for a cancelled dialog. The
    // variables are captured by reference, so each step just sets them before triggering the menu.
    int filter = 0;
    std::string asked;
    w.AskSaveName = [&](int& index) {
        index = filter;
        return asked;
    };
    // The extension follows the filter and not the typed name: chart.wmf is written as chart.bmp,
    // and vector.bmp as vector.pdf, with no file under the typed name.
    asked = folder + "/chart.wmf";
    w.miSaveRun->trigger();
    const QImage bmp(QString::fromStdString(folder + "/chart.bmp"));
    ASSERT_FALSE(bmp.isNull());
    EXPECT_EQ(bmp.size(), w.Chart1->size());
    filter = 1;
    asked = folder + "/vector.bmp";
    w.miSaveRun->trigger();
    EXPECT_FALSE(std::filesystem::exists(folder + "/vector.bmp"));
    QFile pdf(QString::fromStdString(folder + "/vector.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // No folder can be made under /proc, so saving fails whoever runs the test. The message has to
    // name the file, and the cancelled save after it must add no second one.
    asked = "/proc/no-such-folder/chart.bmp";
    filter = 0;
    w.miSaveRun->trigger();
    ASSERT_EQ(Rig.Messages.size(), 1u);
    EXPECT_NE(Rig.Messages[0].find("/proc/no-such-folder/chart.bmp"), std::string::npos) << Rig.Messages[0];
    asked.clear(); // cancelled
    w.miSaveRun->trigger();
    EXPECT_EQ(Rig.Messages.size(), 1u);
    w.miBitmap1->trigger();
    ASSERT_NE(QGuiApplication::clipboard()->mimeData(), nullptr);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    w.miMetaFile1->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()
                    ->mimeData()
                    ->data(QStringLiteral("application/pdf"))
                    .startsWith("%PDF-"));

    // data-analysis mode: the cursor at the middle, the list's time column, moved by the mouse
    const QRect plot = w.Chart1->axisRect()->rect();
    // A function and not a value, since the middle moves whenever the axis range changes.
    auto middle = [&] { return w.Chart1->xAxis->range().center(); };
    EXPECT_FALSE(w.ChartTool1->visible());
    // Column 8 of the list shows the time at the cursor, so it is empty outside this mode and
    // filled while the cursor is visible.
    EXPECT_TRUE(w.Model->index(0, 8).data().toString().isEmpty());
    w.DataView1->trigger();
    EXPECT_TRUE(w.ChartTool1->visible());
    EXPECT_DOUBLE_EQ(w.CursorKey(), middle());
    EXPECT_EQ(w.Chart1->selectionRectMode(), QCP::srmNone);
    EXPECT_FALSE(w.Model->index(0, 8).data().toString().isEmpty());
    EXPECT_EQ(w.CursorLabel->text(), w.TimeTicker()->KeyText(middle()));
    // A quarter of the way across, well away from the middle where the cursor starts, so a cursor
    // that did not follow the press would be noticed.
    const QPoint at(plot.left() + plot.width() / 4, plot.center().y());
    Mouse(w.Chart1, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    EXPECT_NEAR(w.CursorKey(), w.Chart1->xAxis->pixelToCoord(at.x()), 1e-12);
    const QPoint on(at + QPoint(60, 0));
    // For a move Qt reports no changed button and gives the held ones apart, hence NoButton
    // together with the left button. Without the held button this would be a plain move and not a
    // drag.
    Mouse(w.Chart1, QEvent::MouseMove, on, Qt::NoButton, Qt::LeftButton);
    Mouse(w.Chart1, QEvent::MouseButtonRelease, on, Qt::LeftButton, Qt::NoButton);
    EXPECT_NEAR(w.CursorKey(), w.Chart1->xAxis->pixelToCoord(on.x()), 1e-12);
    // The span was set to two hours, which is 2/24 of a day. A selection rectangle of 60 pixels
    // would have made the range smaller.
    EXPECT_NEAR(w.Chart1->xAxis->range().size(), 2.0 / 24, 1e-9) << "no zoom in this mode";
    CheckScreenshot(w.grab().toImage(), QStringLiteral("lens_db_chart_cursor.png"));
    Rig.Drop({Rig.FieldNode(0, "v")});
    EXPECT_DOUBLE_EQ(w.CursorKey(), middle()) << "loading a series centres the cursor again";
    // Leaving the mode undoes what entering it changed: the cursor, the selection rectangle and
    // the time column.
    w.Zoom1->trigger();
    EXPECT_FALSE(w.ChartTool1->visible());
    EXPECT_EQ(w.Chart1->selectionRectMode(), QCP::srmZoom);
    EXPECT_TRUE(w.Model->index(0, 8).data().toString().isEmpty());

    // right drag pans both ways, with Ctrl only the values, which become the manual Y range; no menu
    w.Chart1->yAxis->setRange(-50, 50);
    // The pointer goes 40 pixels right and 30 down. Dragging right brings earlier times into view,
    // so the lower end falls; pixels count downwards while values count upwards, so dragging down
    // raises the value range.
    const QPoint a(plot.center()), b(plot.center() + QPoint(40, 30));
    const QCPRange keys = w.Chart1->xAxis->range();
    Mouse(w.Chart1, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
    Mouse(w.Chart1, QEvent::MouseMove, b, Qt::NoButton, Qt::RightButton);
    Mouse(w.Chart1, QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton);
    EXPECT_LT(w.Chart1->xAxis->range().lower, keys.lower) << "the times follow the pointer";
    EXPECT_GT(w.Chart1->yAxis->range().lower, -50);
    EXPECT_EQ(w.Chart1->xAxis2->range(), w.Chart1->xAxis->range());
    EXPECT_FALSE(w.pm1->isVisible()) << "no menu after a pan";
    const QCPRange panned = w.Chart1->xAxis->range();
    // The same drag with Ctrl held. The time axis is compared with the range after the first pan,
    // which must not move any more.
    Mouse(w.Chart1, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
    Mouse(w.Chart1, QEvent::MouseMove, b, Qt::NoButton, Qt::RightButton, Qt::ControlModifier);
    Mouse(w.Chart1, QEvent::MouseButtonRelease, b, Qt::RightButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(w.Chart1->xAxis->range(), panned);
    EXPECT_EQ(w.YMin, w.Chart1->yAxis->range().lower);
    EXPECT_EQ(w.YMax, w.Chart1->yAxis->range().upper);
    // a right click without a drag opens the chart menu
    Mouse(w.Chart1, QEvent::MouseButtonPress, a, Qt::RightButton, Qt::RightButton);
    Mouse(w.Chart1, QEvent::MouseButtonRelease, a, Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(w.pm1->isVisible());
    // Closed again, because an open popup menu would take the mouse events sent below.
    w.pm1->hide();

    // the hint over a point names its source; away from the points it goes
    w.Chart1UndoZoom();
    w.Chart1->replot();
    const QCPGraphData first = *w.SeriesOf(0)->data()->constBegin();
    const QPoint point(int(w.Chart1->xAxis->coordToPixel(first.key)),
                       int(w.Chart1->yAxis->coordToPixel(first.value)));
    // Two pixels right and one down from the point, so the hint must appear near a point and not
    // just exactly on it. The far corner used below has no point close by.
    Mouse(w.Chart1, QEvent::MouseMove, point + QPoint(2, 1), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(w.ChartTool3->visible());
    EXPECT_EQ(w.ChartTool3->text(), QStringLiteral("SQLite:plant.db"));
    Mouse(w.Chart1, QEvent::MouseMove, QPoint(plot.right() - 2, plot.top() + 2), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(w.ChartTool3->visible());

    // a legend check box shows and hides its series
    const auto* entry = static_cast<TCheckLegendItem*>(w.Chart1->legend->item(0));
    ASSERT_TRUE(entry->ShowsCheck());
    Mouse(w.Chart1, QEvent::MouseButtonPress, entry->BoxRect().center(), Qt::LeftButton, Qt::LeftButton);
    Mouse(w.Chart1, QEvent::MouseButtonRelease, entry->BoxRect().center(), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(w.SeriesOf(0)->visible());
}

// ---- pictures

TEST_F(LensDbChartSqlite, PicturesOfTheChartWithTwoSeriesAndOfTheSettingsDialog) {
    TfrmDBGraph& w = *Rig.Window;
    w.Config.Span = {0, 2, 0, 0};
    w.Config.ShowTagName = true;
    w.Config.TimeType = "hh.nn";
    // Fixed Y limits that hold the values of both series, from 0 to 12.5, with room on either
    // side; together with the fixed dates they keep the screenshot the same from run to run.
    w.Config.YMin = "-5";
    w.Config.YMax = "15";
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v"), Rig.FieldNode(0, "s")});
    w.dtStart->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    w.dtEnd->setDateTime(QDateTime(QDate(2024, 3, 6), QTime(0, 0)));
    w.Chart1->replot();
    QApplication::processEvents();
    CheckScreenshot(w.grab().toImage(), QStringLiteral("lens_db_chart.png"));
    // the picture: a vector picture of the chart at its size
    const std::unique_ptr<QPicture> picture = w.GetPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->size(), 0u);
    // The frame of two pixels on each side allows for lines whose pen reaches just over the edge.
    // The width check after it rules out a picture that fits because it is nearly empty.
    EXPECT_TRUE(QRect(QPoint(-2, -2), w.Chart1->size() + QSize(4, 4)).contains(picture->boundingRect()));
    EXPECT_GT(picture->boundingRect().width(), w.Chart1->width() / 2);
    TfrmDBGraphCfg& dialog = *w.ConfigDialog();
    // The dialog is shown here without exec, so the texts and the time field it should display are
    // set by hand.
    dialog.setLocals(Rig.Texts);
    dialog.ShowTimeField(w.Config.TimeField);
    dialog.show();
    QApplication::processEvents();
    CheckScreenshot(dialog.grab().toImage(), QStringLiteral("lens_db_chart_settings.png"));
    dialog.hide();
}

// A line of a million points drawn segment by segment covers what the one polyline covers.
TEST(LensDbChartLines, ADenseLineDrawnBySegmentsLooksAsThePolyline) {
    // Draws the same three curves with either kind of graph and gives back the image. The kind of
    // graph is the one thing that differs, so a difference between two images comes from the way
    // of drawing.
    auto picture = [](bool fast, int points) {
        TChartPlot plot(nullptr);
        plot.resize(600, 300);
        const QColor colours[3] = {Qt::blue, QColor(0, 128, 0), Qt::red};
        for (int k = 0; k < 3; ++k) {
            QCPGraph* series =
                fast ? new TFastLineGraph(plot.xAxis, plot.yAxis) : new TSeriesGraph(plot.xAxis, plot.yAxis);
            series->setAdaptiveSampling(true);
            series->setPen(QPen(colours[k], 2));
            QVector<QCPGraphData> data(points);
            for (int i = 0; i < points; ++i) {
                // Three shapes that load a pixel column differently: a saw tooth from -50 to 49
                // that fills a broad band, a slow sine, and a narrow band that climbs by 10 over a
                // million points.
                const double v = k == 0   ? i % 100 - 50
                                 : k == 1 ? 40 * std::sin(i / 5000.0)
                                          : (i % 7) - 30 + i * 1e-5;
                // NaN breaks the line, so both kinds of graph have to leave the same gap. With a
                // million points it runs from 500001 to 519999, about 12 of the 600 pixels; with
                // 300 points it covers 151 to 155.
                data[i] = QCPGraphData(i, i > points / 2 && i < points / 2 + points / 50 ? qQNaN() : v);
            }
            // The keys are the loop index and so already ascending; the second argument tells
            // QCustomPlot to skip sorting.
            series->data()->set(data, true);
        }
        plot.xAxis->setRange(0, points);
        plot.yAxis->setRange(-60, 60);
        return plot.toPixmap(600, 300).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // A million points put well over a thousand into each pixel column of the 600; 300 points
    // leave about two pixels between neighbours, where no thinning is called for.
    for (int points : {1000000, 300}) {
        const QImage fast = picture(true, points), line = picture(false, points);
        int64_t inked = 0, differ = 0;
        for (int y = 0; y < line.height(); ++y)
            for (int x = 0; x < line.width(); ++x) {
                const QRgb a = fast.pixel(x, y), b = line.pixel(x, y);
                // Counts pixels that are not white in either image, and among them those where a
                // colour channel differs by more than 40. The threshold forgives slightly
                // different edge shading, and the share is taken of drawn pixels, so the white
                // background cannot hide a difference.
                inked += a != qRgb(255, 255, 255) || b != qRgb(255, 255, 255);
                differ += std::abs(qRed(a) - qRed(b)) > 40 || std::abs(qGreen(a) - qGreen(b)) > 40 ||
                          std::abs(qBlue(a) - qBlue(b)) > 40;
            }
        // Without enough drawn pixels the share below would mean nothing: two blank images would
        // divide zero by zero.
        ASSERT_GT(inked, 10000) << points;
        EXPECT_LT(double(differ) / double(inked), 0.01) << points << " points: " << differ << " of " << inked;
        if (points == 300) {
            EXPECT_EQ(fast, line) << "a sparse line is the same polyline";
        }
        QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
        if (points > 1000) {
            fast.save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_db_chart_dense_segments.png"));
            line.save(QStringLiteral(QV_SCREENSHOT_DIR "/lens_db_chart_dense_polyline.png"));
        }
    }
}

// ---- PostgreSQL

namespace {

class LensDbChartPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a server that does not
        // start is reported once, with its own message, and not as a row of failed checks.
        ASSERT_TRUE(Server.Running()) << Server.Error();
        std::string error;
        // The database is created from the one named postgres, because a connection belongs to a
        // single database; the tables then need a second call that connects to the new one.
        ASSERT_TRUE(Server.Exec("postgres", {"CREATE DATABASE plant"}, &error)) << error;
        ASSERT_TRUE(Server.Exec("plant",
                                {"CREATE TABLE log (ts text, v float8, s text)",
                                 "INSERT INTO log VALUES ('2024-03-05 10:00:00', 1.5, '12.5'), "
                                 "('2024-03-05 10:30:00', 2.5, 'abc'), ('2024-03-05 12:00:00', 3.5, ''), "
                                 "('2024-03-06 08:00:00', 4.5, NULL)",
                                 "CREATE TABLE stamped (at timestamp, w float8)",
                                 "INSERT INTO stamped VALUES ('2024-03-05 10:00:00', 1), "
                                 "('2024-03-05 10:30:00', 2), ('2024-03-05 12:00:00', 3)"},
                                &error))
            << error;
        // The port is asked from the running server and not fixed, and the rig's chart is opened
        // after the source is in the list.
        TDBConnection c;
        c.Provider = "PostgreSQL";
        c.Server = "127.0.0.1";
        c.Port = Server.Port();
        c.UserName = "postgres";
        c.Password = TPostgresServer::SuperPassword;
        c.Database = "plant";
        Rig.AddSource(c, "log");
        Rig.Open();
    }
    // Declared before the rig, so it is destroyed after it: the rig's connections are gone by the
    // time the server goes.
    TPostgresServer Server;
    TChartRig Rig;
};

} // namespace

TEST_F(LensDbChartPostgres, LoadingAndThePeriodSearchOnAServer) {
    TfrmDBGraph& w = *Rig.Window;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v"), Rig.FieldNode(0, "s")});
    ASSERT_EQ(w.RowCount(), 2);
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_EQ(Rig.Values(1), (std::vector<double>{12.5, 0, 0, 0}));
    EXPECT_NEAR(w.FirstTime, DbKey("2024-03-05 10:00:00"), 1e-9);
    // the bounds within the hour against times held as text
    w.dtStart->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0)));
    w.dtEnd->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 30, 0)));
    w.chkStart->setChecked(true);
    w.chkEnd->setChecked(true);
    w.LMDSpeedButton3->click();
    EXPECT_EQ(w.LastSearchStatement(), "select * from \"log\" where \"ts\" >= ? and \"ts\" <= ?");
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{2.5, 3.5}));
    // The end bound stays checked at 12:30, so the value 1.5 comes back and 4.5 stays out. The
    // last search of this test relies on the same state.
    w.chkStart->setChecked(false);
    w.LMDSpeedButton3->click();
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(w.BoundSource()->SQL, "SELECT * FROM \"log\"") << "the source's statement stays";
    // a rejected statement: the server's message, then empty at the next reload
    w.btnSQL->setChecked(true);
    w.smmSQL->setText(QStringLiteral("select * from missing"));
    w.btnSQLExec->click();
    ASSERT_EQ(Rig.Messages.size(), 1u);
    EXPECT_NE(Rig.Messages[0].find("missing"), std::string::npos) << Rig.Messages[0];
    w.ReloadAll();
    EXPECT_TRUE(Rig.Values(0).empty());
    // The expected message is removed, so the check after the next search sees just what that
    // search says. It gives three rows because the end bound is still set.
    Rig.Messages.clear();
    w.LMDSpeedButton3->click();
    EXPECT_EQ(Rig.Values(0).size(), 3u);
    EXPECT_TRUE(Rig.Messages.empty());
}

TEST_F(LensDbChartPostgres, ASearchOnOneChartLeavesTheOtherChartOnTheSourceReading) {
    TfrmDBGraph& searching = *Rig.Window;
    Rig.UseTimeField(Rig.Field(0, "ts"));
    Rig.Drop({Rig.FieldNode(0, "v")});
    // A local chart that is never shown. Being declared in the test body, it goes before the
    // fixture's rig and server.
    TfrmDBGraph other(&Rig.Box);
    other.ShowMessage = [this](const std::string& text) { Rig.Messages.push_back(text); };
    other.Config.TimeField = Rig.Field(0, "ts");
    other.ApplyConfig();
    searching.dtEnd->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 30, 0)));
    searching.chkEnd->setChecked(true);
    searching.LMDSpeedButton3->click();
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{1.5, 2.5, 3.5}));
    Rig.Select({Rig.FieldNode(0, "v")});
    // The field is added after the other chart's search has run on the same connection. Four
    // values, with 4.5 among them, show that this chart reads the source's statement without the
    // end bound.
    other.AddFields(Rig.List.vst, true);
    ASSERT_EQ(other.RowCount(), 1) << other.Rows().Error;
    EXPECT_EQ(other.Rows().Values[0], (std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    EXPECT_TRUE(Rig.Messages.empty()) << Rig.Messages.front();
}

TEST_F(LensDbChartPostgres, ThePeriodSearchOnATimestampColumnComparesTimes) {
    // Takes the connection of the source the fixture added, so the second table is read from the
    // same server and database. The empty connection covers a fixture that added no source;
    // AddSource would then fail on it.
    TDBConnection c = Rig.Files.Sources.Count() > 0
                          ? static_cast<TDBData_List*>(Rig.Files.Sources.Entries()[0].Object)->Connection
                          : TDBConnection{};
    Rig.AddSource(c, "stamped");
    TfrmDBGraph& w = *Rig.Window;
    Rig.UseTimeField(Rig.Field(1, "at"));
    Rig.Drop({Rig.FieldNode(1, "w")});
    ASSERT_EQ(Rig.Values(0), (std::vector<double>{1, 2, 3}));
    w.dtStart->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 15, 0)));
    w.dtEnd->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 30, 0)));
    w.chkStart->setChecked(true);
    w.chkEnd->setChecked(true);
    w.LMDSpeedButton3->click();
    // The column holds real timestamps and not texts, but the bounds are still handed over as
    // texts in the common form, for the server to compare as times. Between 10:15 and 12:30 lie
    // the rows of 10:30 and 12:00, with the values 2 and 3.
    EXPECT_EQ(w.LastSearchValues(), (std::vector<std::string>{"2024-03-05 10:15:00", "2024-03-05 12:30:00"}));
    EXPECT_EQ(Rig.Values(0), (std::vector<double>{2, 3}));
    EXPECT_TRUE(Rig.Messages.empty()) << Rig.Messages.front();
}

} // namespace lens
